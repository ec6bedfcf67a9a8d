/*
 * Builds and drives the reminder rows and the repeat panel of the to-do editor. Each reminder row
 * keeps a pointer to its reminder in the to-do's own list, and the rows are thrown away and
 * rebuilt from that list when it grows. The repeat controls write into the to-do's repeat rule,
 * and the panel and its summary label are filled from the rule. Blocked signals and the flags
 * FShowing, FIgnoreReminderChanges and FIgnoreRepeatChanges keep such filling from passing for an
 * edit. Real edits are recorded in FReminderModified, FRepeatModified and FModified.
 */
#include "app/calendar/ToDoDialog.h"

#include "app/calendar/EventTimes.h"
#include "app/calendar/RepeatPanel.h"
#include "app/calendar/RepeatTaskDialog.h"
#include "controls/CheckDateEdit.h"
#include "controls/MyTimeCombo.h"
#include "controls/RemAdvDialog.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/StockIcon.h"
#include "foundation/text/DateUtils.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/ToDo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// The reminder rows, which follow moves of the start or due while reminders are on, and the
// repeat panel: the common shapes of a rule in place, the others through the rule dialog.
namespace
{
constexpr int RemindersText = /*lang*/ 866;
constexpr int AddReminderText = /*lang*/ 894;
constexpr int AdvancedHintText = /*lang*/ 1123;
}  // namespace

using RepeatPanel::DefaultCount;
using RepeatPanel::EndKindsText;
using RepeatPanel::MaxInterval;
using RepeatPanel::RepeatTypesText;

void TToDoDialog::CreateReminderPanel(QVBoxLayout* pane)
{
  ReminderPan = new QWidget;
  ReminderPan->setObjectName("ReminderPan");
  auto* column = new QVBoxLayout(ReminderPan);
  column->setContentsMargins(0, SPix(this, 6), 0, 0);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  ReminderCB = NewLangCheckBox(ReminderPan, "ReminderCB", RemindersText);
  ReminderAddBtn = new QPushButton(ReminderPan);
  ReminderAddBtn->setObjectName("ReminderAddBtn");
  ReminderAddBtn->setFlat(true);
  SetTag(ReminderAddBtn, -AddReminderText);
  top->addWidget(ReminderCB);
  top->addStretch();
  top->addWidget(ReminderAddBtn);
  column->addLayout(top);
  // Stays empty here; UpdateReminders puts one row panel into it for each reminder.
  FReminderRowsLayout = new QVBoxLayout;
  FReminderRowsLayout->setSpacing(0);
  column->addLayout(FReminderRowsLayout);
  pane->addWidget(ReminderPan);
  // A click is a user's action only: setting the check box from code does not emit clicked, so
  // loading a to-do does not run the handler.
  connect(ReminderCB, &QCheckBox::clicked, this, [this] { ReminderCBClick(); });
  connect(ReminderAddBtn, &QPushButton::clicked, this, [this] { ReminderAddClick(); });
}

void TToDoDialog::CreateRepeatPanel(QVBoxLayout* pane)
{
  // The build has to come first, as the lines below fill and connect the panel's controls.
  RepeatPanel::Build<TCheckDateEdit>(this, pane);
  // The order of the entries is part of the logic: RepeatPanelIndex and RepeatPanelType translate
  // between an entry's index and the rule's type.
  for (int i = 0; i < 4; ++i)
    RepeatTypeCB->addItem(GetLangSubStr(RepeatTypesText, i));
  // Entry i stands for the end type 2 - i, so these texts cannot be reordered without changing
  // that arithmetic in UpdateRepeatInfo and NeverOnAfterCBChange.
  for (int i = 0; i < 3; ++i)
    NeverOnAfterCB->addItem(GetLangSubStr(EndKindsText, i));
  // Connected after the entries are in, because the first entry added to an empty combo box
  // changes its current index and would run RepeatInfoChange.
  connect(RepeatCB, &QCheckBox::clicked, this, [this] { RepeatCBClick(); });
  connect(RepeatEd, &QSpinBox::valueChanged, this, [this] { RepeatInfoChange(); });
  connect(RepeatTypeCB, &QComboBox::currentIndexChanged, this, [this] { RepeatInfoChange(); });
  // The activated signal comes only from a choice by the user, which is why the handler may be
  // told so with true.
  connect(NeverOnAfterCB, &QComboBox::activated, this, [this] { NeverOnAfterCBChange(true); });
  connect(ExpiresDTP, &QDateEdit::dateChanged, this, [this] { ExpiresDTPChange(); });
  connect(OccurEd, &QSpinBox::valueChanged, this, [this] { OccurEdChange(); });
  connect(RepeatAdvBtn, &QPushButton::clicked, this, [this] { RepeatAdvBtnClick(); });
}

// ---------------------------------------------------------------------------------------------
// Reminders

int TToDoDialog::RowOf(const QObject* sender) const
{
  // The row is searched by its widgets and not remembered by number, since a deletion moves the
  // later rows up: once row 0 is gone, the controls of the former row 1 give 0.
  for (size_t i = 0; i < FReminderRows.size(); ++i)
    if (FReminderRows[i].Panel->isAncestorOf(qobject_cast<const QWidget*>(sender)))
      return static_cast<int>(i);
  // Callers check for this value before they index the rows.
  return -1;
}

// Deleting a panel deletes the row's controls with it, as they are its children. The reminders
// belong to the to-do's list and stay.
void TToDoDialog::FreeReminderRows()
{
  for (TReminderRow& row : FReminderRows)
    delete row.Panel;
  FReminderRows.clear();
}

// Rebuilds all rows from the to-do's reminders, adding a first reminder to an empty list so that
// there is a row to show. With storeRows the dates and times in the old rows are saved first;
// without it they are replaced by what the reminders hold.
void TToDoDialog::UpdateReminders(bool storeRows)
{
  TReminderList& reminders = FToDo->GetReminders();
  if (reminders.Count() == 0)
    reminders.AddNew();
  // The rows' times reach their reminders before the rows go.
  if (storeRows && ReminderCB->isChecked())
    for (auto row = FReminderRows.rbegin(); row != FReminderRows.rend(); ++row)
      row->Reminder->SetTime(TEventTimes::DayAt(row->Date->date(), TEventTimes::MSecOfDay(row->Time->Time())));
  FreeReminderRows();
  for (int i = 0; i < reminders.Count(); ++i)
  {
    TReminderRow row;
    row.Reminder = reminders.Items(i);
    row.Panel = new QWidget(ReminderPan);
    row.Panel->setObjectName(QStringLiteral("ReminderRow%1").arg(i));
    row.Panel->setFixedHeight(SPix(this, 34));
    auto* line = new QHBoxLayout(row.Panel);
    line->setContentsMargins(SPix(this, 20), SPix(this, 4), 0, SPix(this, 4));
    row.Date = new TCheckDateEdit(row.Panel);
    row.Date->setObjectName("Date");
    row.Time = new TMyTimeCombo(row.Panel);
    row.Time->setObjectName("Time");
    row.AdvBtn = new QToolButton(row.Panel);
    row.AdvBtn->setObjectName("AdvBtn");
    row.AdvBtn->setText(QStringLiteral("..."));
    row.AdvBtn->setAutoRaise(true);
    row.AdvBtn->setToolTip(GetLangStr(AdvancedHintText));
    line->addWidget(row.Date, 3);
    line->addWidget(row.Time, 2);
    line->addWidget(row.AdvBtn);
    // A single reminder gets no delete button, so the last row cannot be removed.
    if (reminders.Count() > 1)
    {
      row.DelBtn = new QToolButton(row.Panel);
      row.DelBtn->setObjectName("DelBtn");
      row.DelBtn->setAutoRaise(true);
      row.DelBtn->setIcon(StockIcon("cross1"));
      line->addWidget(row.DelBtn);
      connect(row.DelBtn, &QToolButton::clicked, this, [this] { ReminderDelClick(RowOf(sender())); });
    }
    // Without its own time a reminder is shown at the start, else at the due.
    const TDateTime shown = !row.Reminder->GetTime().IsNone() ? row.Reminder->GetTime()
                            : DateDTP->Checked()
                              ? PickedStart()
                              : TEventTimes::DayAt(EndDateDTP->date(), TEventTimes::MSecOfDay(EndTimeDTP->Time()));
    {
      const QSignalBlocker blocker(row.Date);
      row.Date->setDate(shown.ToQDate());
    }
    row.Time->SetTime(shown);
    // The handlers are attached only after the row has its date and time. Otherwise showing the
    // start for a reminder without a time would store that start as the reminder's own time.
    connect(row.Date, &QDateEdit::dateChanged, this, [this] { ReminderChange(RowOf(sender())); });
    // OnChange is assigned as a callback and not connected as a signal, so sender() cannot
    // identify the control and the callback carries it along.
    row.Time->OnChange = [this, time = row.Time] { ReminderChange(RowOf(time)); };
    // The dialog works on the reminder itself; the to-do counts as changed only when the dialog
    // returns true.
    connect(row.AdvBtn, &QToolButton::clicked, this, [this] {
      const int index = RowOf(sender());
      if (index >= 0 && ShowRemAdv(this, *FReminderRows[index].Reminder))
        FReminderModified = true;
    });
    FReminderRowsLayout->addWidget(row.Panel);
    FReminderRows.push_back(row);
  }
  ReminderAddBtn->setVisible(reminders.Count() < MaxReminders);
  for (const TReminderRow& row : FReminderRows)
    row.Panel->setEnabled(ReminderCB->isChecked() && !FReadOnly);
}

void TToDoDialog::ReminderCBClick()
{
  for (const TReminderRow& row : FReminderRows)
    row.Panel->setEnabled(ReminderCB->isChecked() && !FReadOnly);
  ReminderAddBtn->setEnabled(ReminderCB->isChecked() && !FReadOnly);
  if (!FShowing)
    FReminderModified = true;
  // With the box now checked, this also gives a reminder without a time the one its row shows.
  UpdateRemindersTime();
}

void TToDoDialog::ReminderAddClick()
{
  if (FToDo->GetReminders().Count() >= MaxReminders)
    return;
  FToDo->GetReminders().AddNew();
  // The list already has one reminder more than there are rows here. That does no harm, because
  // each row saves through its own reminder pointer and not by position.
  UpdateReminders(true);
  FReminderModified = true;
}

void TToDoDialog::ReminderDelClick(int row)
{
  if (row < 0 || row >= static_cast<int>(FReminderRows.size()))
    return;
  TReminderList& reminders = FToDo->GetReminders();
  // The reminder is taken out first, while the row that points to it still exists; the row's entry
  // is erased last.
  reminders.Remove(FReminderRows[row].Reminder);
  delete FReminderRows[row].Panel;
  FReminderRows.erase(FReminderRows.begin() + row);
  ReminderAddBtn->setVisible(true);
  // Brings the remaining row in line with UpdateReminders, which builds no delete button for a
  // single reminder.
  if (FReminderRows.size() == 1 && FReminderRows[0].DelBtn)
    FReminderRows[0].DelBtn->hide();
  FReminderModified = true;
}

void TToDoDialog::ReminderChange(int row)
{
  // The flag is set while UpdateRemindersTime moves the rows; those changes must not reach the
  // reminders.
  if (FIgnoreReminderChanges || row < 0 || row >= static_cast<int>(FReminderRows.size()))
    return;
  TReminderRow& line = FReminderRows[row];
  line.Reminder->SetTime(TEventTimes::DayAt(line.Date->date(), TEventTimes::MSecOfDay(line.Time->Time())));
  // The start and due become the base from which UpdateRemindersTime measures the next move, since
  // the new reminder time was chosen against them. With the start at 10:00 and the reminder set to
  // 09:00, a later start of 11:00 shifts the row by one hour to 10:00.
  FStartTime = TEventTimes::DayAt(DateDTP->date(), TimeDTP->IsNone() ? 0 : TEventTimes::MSecOfDay(TimeDTP->Time()));
  FEndTime =
    TEventTimes::DayAt(EndDateDTP->date(), EndTimeDTP->IsNone() ? 0 : TEventTimes::MSecOfDay(EndTimeDTP->Time()));
  FReminderModified = true;
}

void TToDoDialog::UpdateRemindersTime()
{
  if (FIgnoreRepeatChanges || !FToDo || FReminderRows.empty())
    return;
  const TDateTime start =
    TEventTimes::DayAt(DateDTP->date(), TimeDTP->IsNone() ? 0 : TEventTimes::MSecOfDay(TimeDTP->Time()));
  const TDateTime due =
    TEventTimes::DayAt(EndDateDTP->date(), EndTimeDTP->IsNone() ? 0 : TEventTimes::MSecOfDay(EndTimeDTP->Time()));
  const TDateTime now = Clock::Now();
  for (auto row = FReminderRows.rbegin(); row != FReminderRows.rend(); ++row)
  {
    // A checked reminder with a time follows its date. An unchecked one gets only a proposal in
    // its row: the start if that is checked and still ahead, else the due on the same terms, else
    // a time derived from now.
    TDateTime shown;
    if (ReminderCB->isChecked() && !row->Reminder->GetTime().IsNone() && (DateDTP->Checked() || EndDateDTP->Checked()))
    {
      // The row moves with its date; the reminder keeps its time until the to-do is saved.
      const int64_t shift =
        DateDTP->Checked() ? start.ToMSecs() - FStartTime.ToMSecs() : due.ToMSecs() - FEndTime.ToMSecs();
      // A start moved from 10:00 to 11:30 gives a shift of 90 minutes, so a reminder at 09:45 is
      // shown at 11:15. Several moves do not add up wrongly, because both the base and the
      // reminder's time stay unchanged here.
      shown = TDateTime::FromMSecs(row->Reminder->GetTime().ToMSecs() + shift);
    }
    else if (ReminderCB->isChecked())
    {
      // With no time of its own, or with neither date checked, the reminder takes what the row
      // already shows, and the row stays as it is.
      row->Reminder->SetTime(TEventTimes::DayAt(row->Date->date(), TEventTimes::MSecOfDay(row->Time->Time())));
      continue;
    }
    else if (DateDTP->Checked() && start > now)
      shown = start;
    else if (EndDateDTP->Checked() && due > now)
      shown = due;
    else
      shown = TEventTimes::NextTenMinuteStep(now);
    // Without the flag, setting the date would call ReminderChange with the new date and the old
    // time, and store that mixture in the reminder.
    FIgnoreReminderChanges = true;
    try
    {
      row->Date->setDate(shown.ToQDate());
      row->Time->SetTime(shown);
    }
    catch (...)
    {
      // The flag must fall on an exception too, or later edits of the rows would be ignored.
      FIgnoreReminderChanges = false;
      throw;
    }
    FIgnoreReminderChanges = false;
  }
}

// ---------------------------------------------------------------------------------------------
// Repeat

bool TToDoDialog::SimpleRule() const
{
  // Tells whether the panel's type and interval can express the rule, which requires its day to be
  // the one the start date implies.
  const TRepeatInfo& rule = FToDo->GetRepeatInfo();
  if (rule.FRegenerate >= 1)
    return false;
  const QDate start = DateDTP->date();
  switch (rule.GetRepeatType())
  {
  case rtDaily: return true;
  // Qt counts weekdays from Monday as 1, so Monday is bit 0. A start on a Wednesday gives 1 << 2 =
  // 4; a rule for Wednesday and Friday has the mask 4 + 16 = 20 and is not simple.
  case rtWeekly: return rule.GetWeekMask() == (1 << (start.dayOfWeek() - 1));
  case rtMonthly1: return rule.GetDay() == start.day();
  case rtYearly1: return rule.GetDay() == start.day() && rule.GetMonth() == start.month();
  default: return false;
  }
}

void TToDoDialog::UpdateRepeatInfo()
{
  if (FIgnoreRepeatChanges || !FExpiresSet || !FToDo)
    return;
  TRepeatInfo& rule = FToDo->GetRepeatInfo();
  const bool checked = RepeatCB->isChecked();
  const bool live = checked && !FReadOnly;
  // A rule that is not simple leaves the panel disabled, and RepeatInfoChange relies on that to
  // leave such a rule alone. The two lines after the loop make exceptions: the check box, so that
  // repeating can be switched on or off, and the button to the rule dialog.
  for (QWidget* child : RepeatPan->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->setEnabled(live && SimpleRule());
  RepeatCB->setEnabled(!FReadOnly);
  RepeatAdvBtn->setEnabled(live);
  {
    // Unblocked, setting the type would run RepeatInfoChange while the interval still shows its
    // old value, and write that value into the rule.
    const QSignalBlocker type(RepeatTypeCB), interval(RepeatEd), ends(NeverOnAfterCB);
    RepeatTypeCB->setCurrentIndex(RepeatPanelIndex(rule.GetRepeatType()));
    RepeatEd->setValue(std::max<int>(1, rule.GetNumber()));
    // Reverses the mapping in NeverOnAfterCBChange: end type 2 is entry 0, type 1 is entry 1 and
    // type 0 is entry 2.
    NeverOnAfterCB->setCurrentIndex(2 - rule.GetRepeatEndType());
  }
  NeverOnAfterCBChange(false);
  CustomizedPnl->setVisible(checked);
  CustomizedLbl->setText(rule.ToString());
}

void TToDoDialog::RepeatCBClick()
{
  if (FIgnoreRepeatChanges)
    return;
  TRepeatInfo& rule = FToDo->GetRepeatInfo();
  if (RepeatCB->isChecked())
  {
    // A rule needs a date to begin at, so the start is switched on if neither date is.
    if (!DateDTP->Checked() && !EndDateDTP->Checked())
    {
      DateDTP->SetChecked(true);
      TimeDTPChange();
    }
    rule.SetStartDate(TDateTime::FromQDate(DateDTP->Checked() ? DateDTP->date() : EndDateDTP->date()));
    rule.Reset();
    UpdateRepeatInfo();
  }
  else
  {
    {
      // The controls go back to their first values silently, so that their handlers do not write
      // these into the rule; the rule itself is not altered in this branch.
      const QSignalBlocker interval(RepeatEd), type(RepeatTypeCB), expires(ExpiresDTP);
      RepeatEd->setValue(1);
      RepeatTypeCB->setCurrentIndex(0);
      ExpiresDTP->setDate(DateDTP->date());
    }
    for (QWidget* child : RepeatPan->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      child->setEnabled(child == RepeatCB && !FReadOnly);
    CustomizedPnl->hide();
  }
  FModified = true;
  FRepeatModified = true;
}

void TToDoDialog::RepeatInfoChange()
{
  // A disabled type box means that repeating is off or the rule is not simple.
  if (FShowing || !FExpiresSet || !RepeatTypeCB->isEnabled() || FIgnoreRepeatChanges)
    return;
  TRepeatInfo& rule = FToDo->GetRepeatInfo();
  rule.SetRepeatType(RepeatPanelType(RepeatTypeCB->currentIndex()));
  // The interval is kept in eight bits, so the spin box must not offer more than 255.
  rule.SetNumber(static_cast<uint8_t>(RepeatEd->value()));
  UpdateRepeatInfo();
  FModified = true;
  FRepeatModified = true;
  CustomizedLbl->setText(rule.ToString());
}

void TToDoDialog::OccurEdChange()
{
  if (FShowing || !FToDo || !FToDo->HasRepeatInfo())
    return;
  FToDo->GetRepeatInfo().SetOccurCount(OccurEd->value());
  FModified = true;
  FRepeatModified = true;
  CustomizedLbl->setText(FToDo->GetRepeatInfo().ToString());
}

void TToDoDialog::ExpiresDTPChange()
{
  if (FShowing || !FExpiresSet || !FToDo)
    return;
  FToDo->GetRepeatInfo().SetEndDate(TDateTime::FromQDate(ExpiresDTP->date()));
  FModified = true;
  FRepeatModified = true;
  CustomizedLbl->setText(FToDo->GetRepeatInfo().ToString());
}

void TToDoDialog::NeverOnAfterCBChange(bool fromUser)
{
  if (!FToDo || !FToDo->HasRepeatInfo())
    return;
  TRepeatInfo& rule = FToDo->GetRepeatInfo();
  const int index = NeverOnAfterCB->currentIndex();
  // A rule without end counts the dates it makes, which the count field cannot show: given an
  // end, it starts from ten.
  if (index > 0 && rule.GetRepeatEndType() == retNoEnd &&
      (rule.GetOccurCount() <= 1 || rule.GetOccurCount() > MaxInterval))
    rule.SetOccurCount(DefaultCount);
  rule.SetRepeatEndType(static_cast<TRepeatEndType>(2 - index));
  const bool onDate = rule.GetRepeatEndType() == retDate;
  const bool afterCount = rule.GetRepeatEndType() == retOccurrence;
  ExpiresDTP->setVisible(onDate);
  OccurEd->setVisible(afterCount);
  OccurLbl->setVisible(afterCount);
  {
    // Without the blockers, showing the rule's date or count would run their handlers and mark the
    // to-do as modified.
    const QSignalBlocker expires(ExpiresDTP), count(OccurEd);
    if (onDate && !rule.GetEndDate().IsNone())
      ExpiresDTP->setDate(rule.GetEndDate().ToQDate());
    // The field shows at least 1 and at most MaxInterval; a stored count of 0 appears as 1 and
    // stays 0 in the rule.
    if (afterCount)
      OccurEd->setValue(std::clamp<int>(rule.GetOccurCount(), 1, MaxInterval));
  }
  // Only a control's change is the user's: the panel showing the rule again changes nothing,
  // and leaves the flags of changes made before as they are.
  if (fromUser)
  {
    FModified = true;
    FRepeatModified = true;
  }
  CustomizedLbl->setText(rule.ToString());
}

void TToDoDialog::RepeatAdvBtnClick()
{
  TRepeatInfo& rule = FToDo->GetRepeatInfo();
  rule.SetStartDate(TDateTime::FromQDate(DateDTP->Checked() ? DateDTP->date() : EndDateDTP->date()));
  // A cancelled dialog leaves the modified flags and the dates in the pickers as they were.
  if (!InputRepeatInfo(this, rule, FLocale))
    return;
  // While set, UpdateRepeatInfo, RepeatInfoChange and UpdateRemindersTime return at once, so
  // moving the picker does not act on the rule or the reminder rows. It has to be cleared before
  // the UpdateRepeatInfo below, which would otherwise show nothing.
  FIgnoreRepeatChanges = true;
  try
  {
    // The picker in use moves to the rule's first date.
    const QDate first = rule.GetDate(0).ToQDate();
    if (DateDTP->Checked())
      DateDTP->setDate(first);
    else
      EndDateDTP->setDate(first);
    TimeDTPChange();
  }
  catch (...)
  {
    FIgnoreRepeatChanges = false;
    throw;
  }
  FIgnoreRepeatChanges = false;
  UpdateRepeatInfo();
  FModified = true;
  FRepeatModified = true;
}
