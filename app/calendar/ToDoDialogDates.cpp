/*
 * Builds the left pane of the to-do editor and keeps its fields consistent with each other and
 * with FToDo. A changed start runs TimeDTPChange, a changed due day runs EndDateDTPChange, and
 * both end in EndTimeDTPChange, which refreshes the clear buttons, the schedule and floating boxes
 * and the distance FDurationMs. TimeDTPChange then uses that distance to carry the due along when
 * the start moves. While FShowing is set, this chain neither shifts the due nor sets FModified.
 * CreateLeftPane has to run before the Load methods, since they fill the controls it creates.
 * ReadOnlyCBClick works out FReadOnly and passes it on to the controls.
 */
#include "app/calendar/ToDoDialog.h"

#include "app/calendar/AssigneeFrame2.h"
#include "app/calendar/LocationBox.h"
#include "app/calendar/ParticipantsBox.h"
#include "app/calendar/EventTimes.h"
#include "controls/CheckDateEdit.h"
#include "controls/MyTimeCombo.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/db/AccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/ComboLoaders.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeForm.h"
#include "foundation/core/ItemType.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TreeInfo.h"
#include "model/types/Participant.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/views/ToDoView.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/dialogs/CategoryDialog.h"
#include "relations/dialogs/TemplatePanelFrame.h"
#include "relations/links/LinksFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// The left pane's dates, times and properties: start and due with their couplings, schedule
// and floating, priority, completion, category, list, parent, sharing and read-only.
namespace
{
constexpr int StartText = /*lang*/ 878;
constexpr int DueText = /*lang*/ 879;
constexpr int ShowInScheduleText = /*lang*/ 17143;
constexpr int FloatingText = /*lang*/ 17144;
// One text with several entries, read by index through GetLangSubStr; the status entries and the
// caption of the more-options button work the same way.
constexpr int PrioritiesText = /*lang*/ 865;
constexpr int PriorityText = /*lang*/ 1915;
constexpr int NoPriorityText = /*lang*/ 861;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int CompletionText = /*lang*/ 1927;
constexpr int NoneText = /*lang*/ 899;
constexpr int EditCategoriesText = /*lang*/ 2003;
constexpr int ListText = /*lang*/ 17147;
constexpr int NewNoParentText = /*lang*/ 895;
constexpr int NoParentText = /*lang*/ 896;
constexpr int StatusCaptionText = /*lang*/ 17148;
constexpr int StatusEntriesText = /*lang*/ 239;
constexpr int AccessRightsText = /*lang*/ 3464;
// The status entries: public, private, shared with the users of the default read mask.
constexpr int SharedEntry = 2;
constexpr int ReadOnlyText = /*lang*/ 17150;
constexpr int MoreOptionsText = /*lang*/ 1967;
constexpr int ClearHintText = /*lang*/ 17151;

// The entries of the list combo: accounts as headers, lists behind their colours.
class TToDoListsDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    ToDoListsComboBoxDrawItem(painter, option, index);
  }
};

// The parent owns the button. Its tooltip and the rule that it keeps its space when hidden are set
// in CreateLeftPane.
QToolButton* ClearButton(QWidget* parent, const char* name)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setText(QString(QChar(0x2715)));
  return button;
}
}  // namespace

// Creates the controls first and connects them last. Filling the combos therefore triggers no
// handler, and the handlers can count on controls from the later panels, such as ReadOnlyCB, which
// EndTimeDTPChange reads.
QWidget* TToDoDialog::CreateLeftPane()
{
  auto* pane = new QWidget;
  pane->setObjectName("LeftPane");
  auto* column = new QVBoxLayout(pane);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(SPix(this, 4));
  DateDTP = new TCheckDateEdit(pane);
  DateDTP->setObjectName("DateDTP");
  DateClearBtn = ClearButton(pane, "DateClearBtn");
  TimeDTP = new TMyTimeCombo(pane);
  TimeDTP->setObjectName("TimeDTP");
  TimeClearBtn = ClearButton(pane, "TimeClearBtn");
  EndDateDTP = new TCheckDateEdit(pane);
  EndDateDTP->setObjectName("EndDateDTP");
  EndDateClearBtn = ClearButton(pane, "EndDateClearBtn");
  EndTimeDTP = new TMyTimeCombo(pane);
  EndTimeDTP->setObjectName("EndTimeDTP");
  EndTimeClearBtn = ClearButton(pane, "EndTimeClearBtn");
  grid->addWidget(NewLangLabel(pane, StartText, DateDTP), 0, 0);
  grid->addWidget(DateDTP, 0, 1);
  grid->addWidget(DateClearBtn, 0, 2);
  grid->addWidget(TimeDTP, 0, 3);
  grid->addWidget(TimeClearBtn, 0, 4);
  grid->addWidget(NewLangLabel(pane, DueText, EndDateDTP), 1, 0);
  grid->addWidget(EndDateDTP, 1, 1);
  grid->addWidget(EndDateClearBtn, 1, 2);
  grid->addWidget(EndTimeDTP, 1, 3);
  grid->addWidget(EndTimeClearBtn, 1, 4);
  // A hidden clear button keeps its room, so the fields do not jump.
  for (QToolButton* button : {DateClearBtn, TimeClearBtn, EndDateClearBtn, EndTimeClearBtn})
  {
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    button->setToolTip(GetLangStr(ClearHintText));
  }
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(3, 2);
  column->addLayout(grid);
  auto* flags = new QHBoxLayout;
  ShowInSchCB = NewLangCheckBox(pane, "ShowInSchCB", ShowInScheduleText);
  FloatingCB = NewLangCheckBox(pane, "FloatingCB", FloatingText);
  flags->addWidget(ShowInSchCB);
  flags->addWidget(FloatingCB);
  flags->addStretch();
  column->addLayout(flags);

  auto* fields = new QGridLayout;
  PriorityCB = new QComboBox(pane);
  PriorityCB->setObjectName("PriorityCB");
  CategoryCB = new QComboBox(pane);
  CategoryCB->setObjectName("CategoryCB");
  CompletionCB = new QComboBox(pane);
  CompletionCB->setObjectName("CompletionCB");
  // Editable, so a percentage outside the five offered can be typed; NoInsert keeps typed texts
  // from being added to the list on Enter.
  CompletionCB->setEditable(true);
  CompletionCB->setInsertPolicy(QComboBox::NoInsert);
  CompletionCB->addItem(GetLangStr(NoneText));
  for (const char* entry : {"0%", "25%", "50%", "75%", "100%"})
    CompletionCB->addItem(QString::fromLatin1(entry));
  // Entry i is priority 3 - i, as in the event editor; the last is none.
  const int iconSize = SPix(this, 12);
  for (int i = 0; i < 3; ++i)
    PriorityCB->addItem(PriorityIcon(3 - i, iconSize), GetLangSubStr(PrioritiesText, i));
  // Combo entries do not turn an ampersand into a shortcut underline, so it would be shown as a
  // character.
  PriorityCB->addItem(PriorityIcon(0, iconSize), GetLangStr(NoPriorityText).remove(u'&'));
  for (QComboBox* combo : {PriorityCB, CategoryCB})
    combo->setIconSize(QSize(iconSize, iconSize));
  fields->addWidget(NewLangLabel(pane, CompletionText, CompletionCB), 0, 0);
  fields->addWidget(CompletionCB, 0, 1);
  fields->addWidget(NewLangLabel(pane, CategoryText, CategoryCB), 1, 0);
  fields->addWidget(CategoryCB, 1, 1);
  fields->addWidget(NewLangLabel(pane, PriorityText, PriorityCB), 2, 0);
  fields->addWidget(PriorityCB, 2, 1);
  fields->setColumnStretch(1, 1);
  column->addLayout(fields);
  // The box asks for the database when it needs it, so FDB is read at the time of the call and not
  // when the pane is built.
  LocationBox = new TLocationBox([this]() -> TDB& { return *FDB; }, pane);
  LocationBox->OnModified = [this] { FModified = true; };
  column->addWidget(LocationBox);
  CreateRepeatPanel(column);
  CreateReminderPanel(column);
  CreateParticipantPanel(column);
  CreateMoreOptions(column);
  column->addStretch();

  // The day and the check mark have separate signals, and a change of either has to run the same
  // chain.
  connect(DateDTP, &QDateEdit::dateChanged, this, [this] {
    if (!FShowing)
      TimeDTPChange();
  });
  connect(DateDTP, &TCheckDateEdit::CheckedChanged, this, [this](bool checked) {
    // Checked by its calendar or a typed digit: the time and the clear button come with it.
    if (checked)
      TimeDTP->setEnabled(!FReadOnly);
    if (!FShowing)
      TimeDTPChange();
  });
  // OnChange is a callback member and not a Qt signal, which is why TimeClearBtnClick silences it
  // by taking it out instead of using a QSignalBlocker.
  TimeDTP->OnChange = [this] {
    if (!FShowing)
      TimeDTPChange();
  };
  connect(EndDateDTP, &QDateEdit::dateChanged, this, [this] {
    if (!FShowing)
      EndDateDTPChange();
  });
  connect(EndDateDTP, &TCheckDateEdit::CheckedChanged, this, [this](bool checked) {
    if (checked)
      EndTimeDTP->setEnabled(!FReadOnly);
    if (!FShowing)
      EndDateDTPChange();
  });
  EndTimeDTP->OnChange = [this] {
    if (!FShowing)
      EndTimeDTPChange();
  };
  connect(DateClearBtn, &QToolButton::clicked, this, [this] { DateClearBtnClick(); });
  connect(EndDateClearBtn, &QToolButton::clicked, this, [this] { EndDateClearBtnClick(); });
  connect(TimeClearBtn, &QToolButton::clicked, this, [this] { TimeClearBtnClick(); });
  connect(EndTimeClearBtn, &QToolButton::clicked, this, [this] { EndTimeClearBtnClick(); });
  const auto changed = [this] {
    if (!FShowing)
      FModified = true;
  };
  // These signals also fire when code sets the value, so the handler checks FShowing to keep
  // loading a to-do from marking it as modified.
  connect(ShowInSchCB, &QCheckBox::toggled, this, changed);
  connect(FloatingCB, &QCheckBox::toggled, this, changed);
  connect(PriorityCB, &QComboBox::currentIndexChanged, this, changed);
  connect(CompletionCB, &QComboBox::editTextChanged, this, [this] {
    if (FShowing)
      return;
    FModified = true;
    // Done to-dos do not float: the box follows the completion as typed.
    EndTimeDTPChange();
  });
  // The percent sign is added when editing ends and not on each keystroke, where it would get in
  // the way of typing.
  connect(CompletionCB->lineEdit(), &QLineEdit::editingFinished, this, [this] { CompletionCBExit(); });
  // The activated signal comes from a user's choice alone, so refilling the combo in
  // LoadCategoryCB cannot start CategoryCBClick.
  connect(CategoryCB, &QComboBox::activated, this, [this] { CategoryCBClick(); });
  return pane;
}

// The callbacks look up FToDo when they are called, so the box follows whichever to-do the window
// holds then. Excluded is a plain pointer into FExclParticipants: the window keeps ownership, and
// the list has to live as long as the box uses it.
void TToDoDialog::CreateParticipantPanel(QVBoxLayout* pane)
{
  FExclParticipants = std::make_unique<TParticipantList>(nullptr);
  ParticBox = new TParticipantsBox([this]() -> TDB& { return *FDB; }, QStringLiteral("ToDoDlg"), this);
  ParticBox->Participants = [this]() -> TParticipantList& { return FToDo->GetParticipants(); };
  ParticBox->Excluded = FExclParticipants.get();
  ParticBox->IsStored = [this] { return FToDo->GetIsStored(); };
  ParticBox->OnModified = [this] { FModified = true; };
  ParticBox->OnEscape = [this] { close(); };
  pane->addWidget(ParticBox);
}

void TToDoDialog::CreateMoreOptions(QVBoxLayout* pane)
{
  // Created without a parent; adding it to the pane's layout gives it one, and with it an owner.
  MoreOptBtn = new QPushButton;
  MoreOptBtn->setObjectName("MoreOptBtn");
  MoreOptBtn->setFlat(true);
  pane->addWidget(MoreOptBtn, 0, Qt::AlignLeft);
  MoreFieldsPan = new QWidget;
  MoreFieldsPan->setObjectName("MoreFieldsPan");
  auto* grid = new QGridLayout(MoreFieldsPan);
  grid->setContentsMargins(0, 0, 0, 0);
  ListCB = new QComboBox(MoreFieldsPan);
  ListCB->setObjectName("ListCB");
  ParentBtn = new QPushButton(MoreFieldsPan);
  ParentBtn->setObjectName("ParentBtn");
  StatusCB = new QComboBox(MoreFieldsPan);
  StatusCB->setObjectName("StatusCB");
  ReadOnlyCB = NewLangCheckBox(MoreFieldsPan, "ReadOnlyCB", ReadOnlyText);
  grid->addWidget(NewLangLabel(MoreFieldsPan, ListText, ListCB), 0, 0);
  grid->addWidget(ListCB, 0, 1);
  grid->addWidget(ParentBtn, 1, 1);
  grid->addWidget(NewLangLabel(MoreFieldsPan, StatusCaptionText, StatusCB), 2, 0);
  grid->addWidget(StatusCB, 2, 1);
  grid->addWidget(ReadOnlyCB, 3, 1);
  grid->setColumnStretch(1, 1);
  pane->addWidget(MoreFieldsPan);
  MoreFieldsPan->setVisible(MoreOptionsOpen);
  connect(MoreOptBtn, &QPushButton::clicked, this, [this] { MoreOptBtnClick(); });
  connect(ListCB, &QComboBox::activated, this, [this] { ListCBSelect(); });
  connect(ParentBtn, &QPushButton::clicked, this, [this] { ParentBtnClick(); });
  connect(StatusCB, &QComboBox::activated, this, [this] { StatusCBChange(); });
  // Connected to clicked and not to toggled, so setting the box from code does not run
  // ReadOnlyCBClick; code that needs the locking has to call it.
  connect(ReadOnlyCB, &QCheckBox::clicked, this, [this] { ReadOnlyCBClick(); });
}

// The first entries stand at the index equal to their status value, so the index serves as the
// status. The access rights entry has no fixed place: it is at 3 when the shared entry is present
// and at 2 when that was removed. It therefore carries its text number as item data, by which
// StatusCBChange recognises it.
void TToDoDialog::LoadStatusCB()
{
  const QSignalBlocker blocker(StatusCB);
  StatusCB->clear();
  for (int i = 0; i <= SharedEntry; ++i)
    StatusCB->addItem(GetLangSubStr(StatusEntriesText, i));
  // Sharing with chosen users needs other users and a default set of them, unless the to-do is
  // shared already.
  const int64_t mask = Access::DefReadAccess;
  if (FToDo->GetStatus() != SharedEntry && (mask == 0 || mask == -1 || !Access::MultiUser))
    StatusCB->removeItem(SharedEntry);
  if (Access::IsNetworked && !FToDo->GetNetworkReadOnly())
    StatusCB->addItem(GetLangStr(AccessRightsText), AccessRightsText);
  // The status may be higher than the last index after an entry was removed, so it is capped at
  // the last one present.
  StatusCB->setCurrentIndex(std::min<int>(FToDo->GetStatus(), StatusCB->count() - 1));
}

void TToDoDialog::StatusCBChange()
{
  const int index = StatusCB->currentIndex();
  // Tested before the index, because without the shared entry the access rights entry takes index
  // 2, the value of SharedEntry, and would be taken for sharing.
  if (StatusCB->itemData(index).toInt() == AccessRightsText)
  {
    // The rights of single users are not edited in this edition: the choice stays as it was.
    const QSignalBlocker blocker(StatusCB);
    StatusCB->setCurrentIndex(std::min<int>(FToDo->GetStatus(), StatusCB->count() - 1));
    return;
  }
  // Sharing gives the to-do the default read mask at once; for the entries before it nothing is
  // written to the to-do here.
  if (index == SharedEntry)
    FToDo->SetAccess(Access::DefReadAccess);
  if (!FShowing)
    FModified = true;
}

// Gives an empty time when the start is unchecked. A start without a time counts as 00:00 of its
// day, so the two cannot be told apart in the result.
TDateTime TToDoDialog::PickedStart() const
{
  return DateDTP->Checked()
           ? TEventTimes::DayAt(DateDTP->date(), TimeDTP->IsNone() ? 0 : TEventTimes::MSecOfDay(TimeDTP->Time()))
           : TDateTime();
}

// The due as it is stored. With 14 May and 09:30 picked it is 14 May 09:30; with 14 May and no
// time it is 15 May 00:00. Code that compares it with the start has to take that extra day off
// again, as EndTimeDTPChange does.
TDateTime TToDoDialog::PickedEnd() const
{
  if (!EndDateDTP->Checked())
    return TDateTime();
  // A due day without a time is stored as the following midnight.
  if (EndTimeDTP->IsNone())
    return TEventTimes::DayAt(EndDateDTP->date().addDays(1), 0);
  return TEventTimes::DayAt(EndDateDTP->date(), TEventTimes::MSecOfDay(EndTimeDTP->Time()));
}

// Fills the pickers from the to-do or from the times the caller gives. It does not set the clear
// buttons, the earliest due day or FDurationMs; these come from TimeDTPChange and
// EndDateDTPChange.
void TToDoDialog::LoadDates(const TToDoDialogOpen& open)
{
  // Unchecked pickers show this time, so checking one starts from a near, round value instead of
  // an arbitrary one.
  const TDateTime next = TEventTimes::NextTenMinuteStep(Clock::Now());
  TDateTime start = FToDo->FStartTime;
  TDateTime due = FToDo->GetDueDate();
  // Whether the due has a time is read from the stored FEndTime, while the day shown comes from
  // GetDueDate.
  bool dueWholeDay = !due.IsNone() && TEventTimes::MSecOfDay(FToDo->FEndTime) == 0;
  // One given time is enough to replace both: with a start alone, the due is empty and its picker
  // unchecked, even if the to-do has a due date.
  if (!open.Start.IsNone() || !open.End.IsNone())
  {
    // The caller's times: given ones check their pickers and show the to-do in the schedule.
    start = open.Start;
    due = open.End;
    // A due without a time of day is a whole day.
    dueWholeDay = !due.IsNone() && TEventTimes::MSecOfDay(due) == 0;
    ShowInSchCB->setChecked(true);
  }
  else
    ShowInSchCB->setChecked(FToDo->GetShowInSchedule());
  // Held until the method returns, so that setting one date picker cannot run the chain while the
  // others still show old values.
  const QSignalBlocker startBlocker(DateDTP), dueBlocker(EndDateDTP);
  DateDTP->SetChecked(!start.IsNone());
  DateDTP->setDate((start.IsNone() ? next : start).ToQDate());
  TimeDTP->SetTime(start.IsNone() ? next : start);
  TimeDTP->setEnabled(!start.IsNone());
  EndDateDTP->SetChecked(!due.IsNone());
  EndDateDTP->setDate((due.IsNone() ? next : due).ToQDate());
  if (dueWholeDay)
    EndTimeDTP->SetNone();
  else
    EndTimeDTP->SetTime(due.IsNone() ? next : due);
  EndTimeDTP->setEnabled(!due.IsNone());
  // Midnight stands for "no time", so a start at exactly 00:00 shows an empty time field.
  if (!start.IsNone() && TEventTimes::MSecOfDay(start) == 0)
    TimeDTP->SetNone();
  FStartTime = start;
  FEndTime = due;
}

// Takes the start from the pickers into FStartTime and then runs the chain as if the start had
// been edited.
void TToDoDialog::StartTimeCBClick()
{
  FStartTime = TEventTimes::DayAt(DateDTP->date(), TimeDTP->IsNone() ? 0 : TEventTimes::MSecOfDay(TimeDTP->Time()));
  TimeDTPChange();
}

void TToDoDialog::EndTimeCBClick()
{
  // Without a time this is 00:00 of the due day itself, unlike PickedEnd, which gives the
  // following midnight.
  FEndTime =
    TEventTimes::DayAt(EndDateDTP->date(), EndTimeDTP->IsNone() ? 0 : TEventTimes::MSecOfDay(EndTimeDTP->Time()));
  EndDateDTPChange();
}

// Head of the chain for the start. FDurationMs still holds the distance from before the change
// while this runs; EndTimeDTPChange measures it anew at the end, so the due has to be moved before
// that call.
void TToDoDialog::TimeDTPChange()
{
  const bool startSet = DateDTP->Checked();
  DateClearBtn->setVisible(startSet);
  TimeDTP->setEnabled(startSet && !FReadOnly);
  if (startSet)
  {
    const QDate startDay = DateDTP->date();
    const int64_t startTime = TimeDTP->IsNone() ? 0 : TEventTimes::MSecOfDay(TimeDTP->Time());
    {
      const QSignalBlocker blocker(EndDateDTP);
      // Set before the due is moved. If the start goes from 10 May back to 1 May with a due two
      // days later, the old minimum of 10 May would hold the due there instead of letting it reach
      // 3 May.
      EndDateDTP->setMinimumDate(startDay);
    }
    // The due keeps its distance from the start.
    if (!FShowing && EndDateDTP->Checked() && FDurationMs >= 0)
    {
      // With a start of 10 May 09:00 and a due of 12 May 10:00 the distance is 49 hours; moving
      // the start to 15 May makes the due 17 May 10:00. A negative distance is not applied.
      const TDateTime due = TDateTime::FromMSecs(TEventTimes::DayAt(startDay, startTime).ToMSecs() + FDurationMs);
      {
        const QSignalBlocker blocker(EndDateDTP);
        EndDateDTP->setDate(due.ToQDate());
      }
      // Whole days stay whole days. From 10 May to 12 May without times the distance is 48 hours,
      // so a new start day leaves the empty due time alone. Once the start gets 09:00, the due
      // gets a time too: 12 May 09:00.
      if (startTime != 0 || FDurationMs % (24 * 3600 * 1000) != 0)
        EndTimeDTP->SetTime(due);
    }
  }
  else
  {
    const QSignalBlocker blocker(EndDateDTP);
    // Without a start nothing limits the due, so the bound taken from the last start is lifted.
    EndDateDTP->setMinimumDate(QDate(1900, 1, 1));
  }
  EndTimeDTPChange();
  // Noted for a stored, repeating to-do alone; a new one has no saved start that could differ.
  if (RepeatCB->isChecked() && FToDo && FToDo->GetIsStored())
    FStartDateChanged = true;
}

// Chain for the due day. It may correct the day, then lets EndTimeDTPChange check the time, and
// afterwards brings the repeat in line with the corrected dates.
void TToDoDialog::EndDateDTPChange()
{
  EndDateClearBtn->setVisible(EndDateDTP->Checked());
  EndTimeDTP->setEnabled(EndDateDTP->Checked() && !FReadOnly);
  if (DateDTP->Checked() && EndDateDTP->Checked() && EndDateDTP->date() < DateDTP->date())
  {
    const QSignalBlocker blocker(EndDateDTP);
    // A due day before the start day is moved up to it. The signal is blocked because this method
    // would otherwise call itself.
    EndDateDTP->setDate(DateDTP->date());
  }
  EndTimeDTPChange();
  // ReadOnlyCBClick sets FIgnoreRepeatChanges while it merely refreshes the controls, so that the
  // refresh neither rewrites the start of the repeat nor switches it off.
  if (!FIgnoreRepeatChanges && FToDo)
  {
    if (DateDTP->Checked() || EndDateDTP->Checked())
      FToDo->GetRepeatInfo().SetStartDate(
        TDateTime::FromQDate(DateDTP->Checked() ? DateDTP->date() : EndDateDTP->date()));
    else if (RepeatCB->isChecked())
    {
      // Nothing to repeat from: the repeat goes with the last date.
      RepeatCB->setChecked(false);
      RepeatCBClick();
    }
  }
  if (RepeatCB->isChecked() && FToDo && FToDo->GetIsStored())
    FStartDateChanged = true;
  UpdateRepeatInfo();
}

// Common end of the chain, also run when the completion text changes. It depends on both dates
// already being final, as it compares them and measures the distance between them.
void TToDoDialog::EndTimeDTPChange()
{
  const bool startSet = DateDTP->Checked();
  const bool dueSet = EndDateDTP->Checked();
  // On one day a due time before the start time moves up to it.
  if (startSet && dueSet && !EndTimeDTP->IsNone() && DateDTP->date() == EndDateDTP->date() && !TimeDTP->IsNone() &&
      TEventTimes::MSecOfDay(TimeDTP->Time()) > TEventTimes::MSecOfDay(EndTimeDTP->Time()))
    EndTimeDTP->SetTime(TEventTimes::DayAt(EndDateDTP->date(), TEventTimes::MSecOfDay(TimeDTP->Time())));
  UpdateRemindersTime();
  ShowInSchCB->setEnabled(!ReadOnlyCB->isChecked() && (startSet || dueSet) && !FReadOnly);
  // The text is compared as it stands, so a typed "100" does not yet rule out floating.
  // CompletionCBExit turns it into "100%" when the field is left, and that text change brings
  // control back here.
  const bool canFloat =
    !ReadOnlyCB->isChecked() && dueSet && CompletionCB->currentText() != QLatin1String("100%") && !FReadOnly;
  FloatingCB->setEnabled(canFloat);
  if (!canFloat)
  {
    const QSignalBlocker blocker(FloatingCB);
    FloatingCB->setChecked(false);
  }
  TimeClearBtn->setVisible(startSet && !TimeDTP->IsNone());
  EndTimeClearBtn->setVisible(dueSet && !EndTimeDTP->IsNone());
  // The extra day PickedEnd adds to a due without a time is taken off: 10 May to 10 May without
  // times gives 0, not 24 hours. A start at 09:00 with a due on the same day and no time gives
  // minus 9 hours, which TimeDTPChange does not apply. If either date is missing, the last
  // distance is kept.
  if (startSet && dueSet)
    FDurationMs = PickedEnd().ToMSecs() - (EndTimeDTP->IsNone() ? 24 * 3600 * 1000 : 0) - PickedStart().ToMSecs();
  if (!FShowing)
    FModified = true;
}

// Unchecks the start with its signal blocked and then calls TimeDTPChange itself, so the chain
// runs once and not twice.
void TToDoDialog::DateClearBtnClick()
{
  DateClearBtn->hide();
  TimeClearBtn->hide();
  TimeDTP->setEnabled(false);
  {
    const QSignalBlocker blocker(DateDTP);
    DateDTP->SetChecked(false);
  }
  TimeDTPChange();
}

// Mirrors DateClearBtnClick, but goes through EndDateDTPChange, because the repeat may lose its
// last date here.
void TToDoDialog::EndDateClearBtnClick()
{
  EndDateClearBtn->hide();
  EndTimeClearBtn->hide();
  EndTimeDTP->setEnabled(false);
  {
    const QSignalBlocker blocker(EndDateDTP);
    EndDateDTP->SetChecked(false);
  }
  EndDateDTPChange();
}

void TToDoDialog::TimeClearBtnClick()
{
  // Taken out so that clearing the time cannot run TimeDTPChange, which would shift the due: with
  // 09:00 to 10:00 on one day, a start of 00:00 plus the distance of one hour would turn the due
  // into 01:00.
  const auto handler = std::move(TimeDTP->OnChange);
  TimeDTP->OnChange = nullptr;
  TimeDTP->SetNone();
  TimeDTP->OnChange = handler;
  TimeClearBtn->hide();
  if (!FShowing)
    FModified = true;
}

void TToDoDialog::EndTimeClearBtnClick()
{
  // The callback stays in place here, since EndTimeDTPChange moves neither the start nor the due
  // day.
  EndTimeDTP->SetNone();
  EndTimeClearBtn->hide();
}

// Returns the number typed, with or without the percent sign: "75%" and "75" both give 75. A text
// that is not a number, or an empty one, gives -1.
int TToDoDialog::GetCompletion() const
{
  QString text = CompletionCB->currentText().trimmed();
  if (const int percent = text.indexOf(u'%'); percent >= 0)
    text.remove(percent, 1);
  bool number = false;
  const int value = text.toInt(&number);
  return number ? value : -1;
}

void TToDoDialog::CompletionCBExit()
{
  const QString text = CompletionCB->currentText().trimmed();
  // Holds just for a plain number in its usual form: "75" becomes "75%", while "75%" and "075"
  // differ from the number's own text and stay as they are.
  if (text == QString::number(GetCompletion()))
    CompletionCB->setEditText(text + u'%');
}

// Rebuilds the combo around the to-do's category, with 0 for none. CategoryCBClick also relies on
// it to move the selection off the editing entry.
void TToDoDialog::LoadCategoryCB()
{
  const QSignalBlocker blocker(CategoryCB);
  const int32_t selected = FToDo ? FToDo->GetCategory().FidCategory : 0;
  FCategories->LoadForPick(selected);
  QList<TComboCategory> categories;
  for (int i = 0; i < FCategories->Count(); ++i)
    categories.append({FCategories->Items(i)->FidCategory, FCategories->Items(i)->GetName()});
  LoadCategories(categories, CategoryCB, selected);
  // Each category shows its colour; "none" keeps the place of one, so that the names line up.
  const int iconSize = CategoryCB->iconSize().width();
  CategoryCB->setItemIcon(0, CategoryIcon(clNone, iconSize));
  // Entry 0 is "none", so category i stands at i + 1. The editing entry is added after this loop
  // and gets no colour.
  for (int i = 0; i < FCategories->Count(); ++i)
    CategoryCB->setItemIcon(i + 1, CategoryIcon(FCategories->Items(i)->FColor, iconSize));
  if (!Access::NoEditCategory)
    CategoryCB->addItem(GetLangStr(EditCategoriesText), -1);
}

// Item data -1 marks the entry that opens the category editor; other values are category ids, with
// 0 for none.
void TToDoDialog::CategoryCBClick()
{
  const int32_t chosen = CategoryCB->currentData().toInt();
  if (chosen != -1)
  {
    // The category reaches the to-do at once.
    FToDo->GetCategory().Assign(FCategories->FindCategory(chosen), false);
    // For "none" the id is set outright and does not depend on what Assign took over.
    if (chosen == 0)
      FToDo->GetCategory().SetidCategory(0);
    FModified = true;
    return;
  }
  // A copy which EditCategory may change. A negative id afterwards leaves the to-do's category as
  // it was.
  int32_t idCategory = FToDo->GetCategory().FidCategory;
  if (EditCategory(this, *FDB, idCategory))
  {
    FModified = true;
    if (idCategory >= 0)
    {
      // Loaded again before the lookup, so that a category created or changed in the editor is
      // found with its new data.
      FCategories->LoadForPick(idCategory);
      FToDo->GetCategory().Assign(FCategories->FindCategory(idCategory), false);
    }
  }
  // Runs after a cancelled edit too; otherwise the combo would keep showing the editing entry as
  // the category.
  LoadCategoryCB();
}

// Works out whether the editor is locked and passes this to its parts. The order matters: the
// broad loops come first, and the date chain follows to switch off again what the dates do not
// allow.
void TToDoDialog::ReadOnlyCBClick()
{
  if (!FToDo)
    return;
  // In multi-user mode the check box alone does not lock the editor, though EndTimeDTPChange still
  // disables the schedule and floating boxes. A to-do that is read-only on the network, or a
  // history entry, is locked in either mode.
  FReadOnly = (ReadOnlyCB->isChecked() && !Access::MultiUser) || FToDo->GetNetworkReadOnly() || FHistory;
  // A locked to-do can still use this button if it is a deleted one, but not in the history.
  DeleteBtn->setEnabled(FToDo->GetIsStored() && (!FReadOnly || FDeleted) && !FHistory);
  StatusCB->setEnabled(!FReadOnly);
  AssigneeFrame2->SetReadOnly(FReadOnly);
  AssignBtn->setEnabled(!FReadOnly);
  UpdateAttachments(FReadOnly);
  // Disabling a widget disables its children too. MoreFieldsPan is therefore left out, so that
  // ReadOnlyCB inside it can still be unchecked, and MoreOptBtn, so that the area can still be
  // opened. The reminder and repeat panels are handled separately below.
  for (QWidget* child : Panel1->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != MoreOptBtn && child != MoreFieldsPan && child != ReminderPan && child != RepeatPan)
      child->setEnabled(!FReadOnly);
  ListCB->setEnabled(!FReadOnly);
  ParentBtn->setEnabled(!FReadOnly);
  ReadOnlyCB->setEnabled(!FToDo->GetNetworkReadOnly() && !FHistory);
  for (QWidget* child : ReminderPan->findChildren<QWidget*>())
    child->setEnabled(!FReadOnly);
  // The repeat fields are just switched off here. Enabling them all would ignore the state of the
  // repeat, so a writable to-do goes through UpdateRepeatInfo at the end instead.
  if (FReadOnly)
    for (QWidget* child : RepeatPan->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      child->setEnabled(false);
  TitleEd->RichViewEdit->setReadOnly(FReadOnly);
  TextMem->RichViewEdit->setReadOnly(FReadOnly);
  OKBtn->setEnabled(!FHistory);
  // Can turn the button off but never on, so a reason found elsewhere for disabling it is kept.
  SaveAndNewBtn->setEnabled(SaveAndNewBtn->isEnabled() && !FHistory);
  LinksFrame1->SetReadOnly(FReadOnly);
  UpdateFieldsButtons();
  UpdateTags();
  TemplatePanelFrame1->setEnabled(!FReadOnly);
  const bool wasIgnoring = FIgnoreRepeatChanges;
  // The chain runs here for its effect on the controls; the previous value is put back afterwards
  // in case a caller had set the flag already.
  FIgnoreRepeatChanges = true;
  // The loop above enabled the time fields and boxes regardless of the dates. This call and the
  // next disable those whose date is unchecked.
  TimeDTPChange();
  EndDateDTPChange();
  FIgnoreRepeatChanges = wasIgnoring;
  if (!FReadOnly)
  {
    ReminderCBClick();
    UpdateRepeatInfo();
  }
  if (!FShowing)
    FModified = true;
}

// Fills the combo from freshly loaded lists, each with its account and colour, and selects the
// to-do's list. FLists is replaced on each call, so pointers to its items do not survive another
// one.
void TToDoDialog::LoadListCB()
{
  FLists = std::make_unique<TToDoListInfoList>(*FDB);
  FLists->Load();
  QList<TComboToDoList> lists;
  for (int i = 0; i < FLists->Count(); ++i)
  {
    const TTreeInfo* list = FLists->Items(i);
    lists.append({static_cast<int32_t>(list->GetidItem()), list->GetName(), list->GetidAccount(),
                  GetAccountName(*FDB, list->GetidAccount(), itToDoList), static_cast<TColor>(list->GetColor())});
  }
  const QSignalBlocker blocker(ListCB);
  ListCB->clear();
  LoadToDoLists(ListCB, lists, FToDo->GetidList());
  // The combo is the delegate's parent and deletes it with itself.
  ListCB->setItemDelegate(new TToDoListsDelegate(ListCB));
  if (FHistory && ListCB->currentIndex() >= 0)
    ListCB->setItemText(ListCB->currentIndex(), QString());
}

// Headers carry 0 as their data. Choosing one moves the selection to the next entry, if there is
// one, before UpdateParent compares the parent's list with the chosen one.
void TToDoDialog::ListCBSelect()
{
  // An account's header is no list: the list below it is meant.
  if (ListCB->currentData().toInt() == 0 && ListCB->currentIndex() + 1 < ListCB->count())
    ListCB->setCurrentIndex(ListCB->currentIndex() + 1);
  if (!FShowing)
    FModified = true;
  UpdateParent();
}

// Brings the caption of the parent button in line with FidParent and drops a parent that does not
// belong to the chosen list. Run it after either of the two has changed.
void TToDoDialog::UpdateParent()
{
  if (FidParent != 0)
  {
    TToDo* parent = nullptr;
    for (int i = 0; i < FToDos->Count() && !parent; ++i)
      if (FToDos->Items(i)->GetidItem() == FidParent)
        parent = FToDos->Items(i);
    if (!parent)
    {
      // The count shows whether the load found the parent: if it grew, the parent is the last
      // item; if not, the parent stays null and is dropped below.
      const int before = FToDos->Count();
      FToDos->Load(QString::number(FidParent));
      if (FToDos->Count() > before)
      {
        parent = FToDos->Items(FToDos->Count() - 1);
        FToDos->LoadChilds(FidParent, FToDo->GetidItem(), false);
      }
    }
    if (parent && parent->GetidList() == ListCB->currentData().toInt())
    {
      ParentBtn->setText(parent->GetTitle());
      return;
    }
    // A parent in another list than the chosen one cannot hold the to-do.
    FidParent = 0;
    ParentBtn->setText(GetLangStr(NoParentText));
    return;
  }
  // Without a parent, a new to-do shows a different text from a stored one.
  ParentBtn->setText(GetLangStr(FToDo->GetIsStored() ? NoParentText : NewNoParentText));
}

void TToDoDialog::ParentBtnClick()
{
  // The click that closed the picker must not open it again.
  if (FTreeForm || Clock::Now().ToMSecs() - FTreeClosedTick < ParentReopenGuardMs)
    return;
  TTreeFormSource source;
  source.Kind = tfkToDo;
  const int32_t idList = ListCB->currentData().toInt();
  // A separate list for the picker, so that FToDos, which is saved with this to-do, does not fill
  // up with the whole list.
  auto view = std::make_unique<TToDoList>(*FDB);
  view->LoadList(idList);
  for (int i = 0; i < view->Count(); ++i)
    source.Items.push_back(view->Items(i));
  // The casts in these callbacks hold because Items is filled from a TToDoList alone.
  source.GetText = [](const ITreeItem& item) { return static_cast<const TToDo&>(item).GetTitle(); };
  source.GetHint = [](ITreeItem& item) { return static_cast<TToDo&>(item).GetFullText(); };
  source.IsCompleted = [](const ITreeItem& item) { return static_cast<const TToDo&>(item).FCompletion == 100; };
  // The list's view decides whether completed to-dos are offered, as in the to-do module.
  TToDoView settings(*FDB, TToDoView::ModuleViewID);
  settings.Load(idList);
  source.HideCompleted = settings.GetHideCompleted();
  // Items holds plain pointers into the view, so the view has to travel with the source and live
  // as long as the picker shows them. It is handed over last, after the loop that reads it.
  source.Owner = std::move(view);
  FTreeForm = OpenParentPicker(this, ParentBtn, ListCB->currentData().toInt(), FToDo->GetidItem(), std::move(source),
                               [this] { TreeFormClose(); });
}

// Called when the picker closes. Its result is taken over if it was confirmed, and UpdateParent
// then checks it against the chosen list.
void TToDoDialog::TreeFormClose()
{
  if (!FTreeForm)
    return;
  if (FTreeForm->ModalResultOK())
  {
    FidParent = FTreeForm->GetSelectedID();
    if (!FShowing)
      FModified = true;
    UpdateParent();
  }
  // ParentBtnClick measures from this moment and ignores clicks that come sooner than
  // ParentReopenGuardMs. Clearing FTreeForm afterwards lets a later click open the picker again.
  FTreeClosedTick = Clock::Now().ToMSecs();
  FTreeForm = nullptr;
}

void TToDoDialog::MoreOptBtnClick()
{
  MoreOptionsOpen = !MoreOptionsOpen;
  MoreFieldsPan->setVisible(MoreOptionsOpen);
  UpdateMoreBtn();
  // Opened by its key, the area's first field takes the keys that follow.
  if (MoreOptionsOpen && !FShowing && ListCB->isEnabled())
    ListCB->setFocus(Qt::ShortcutFocusReason);
}

void TToDoDialog::UpdateMoreBtn()
{
  const QString caption = GetLangSubStr(MoreOptionsText, MoreOptionsOpen ? 1 : 0);
  // The ampersand marks the shortcut key in the button's text, but a tooltip would show it as a
  // character. It is removed from a copy, because remove changes the string in place and the
  // caption is still needed.
  MoreOptBtn->setToolTip(QString(caption).remove(u'&'));
  MoreOptBtn->setText(caption + (MoreOptionsOpen ? QStringLiteral(" -") : QStringLiteral(" +")));
}
