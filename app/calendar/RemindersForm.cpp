/*
 * Lists the due reminders of a queue and lets the user open, dismiss or snooze them. The queue
 * holds the state: dismissing and snoozing change it and then call Refresh, which rebuilds the
 * rows and shows or hides the window, as a timer also does every 30 seconds. A row carries just
 * its reminder's id, by which selection, current row and notes are found again after a rebuild.
 * Reminders without a message get no row.
 */
#include "app/calendar/RemindersForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/ReminderQueue.h"
#include "relations/links/ModuleIcon.h"

namespace
{
constexpr int RemindersCaptionText = /*lang*/ 8532;
constexpr int OpenText = /*lang*/ 9461;
constexpr int DismissText = /*lang*/ 9462;
constexpr int DismissAllText = /*lang*/ 9463;
constexpr int SnoozeText = /*lang*/ 9464;
constexpr int StartsInText = /*lang*/ 9465;
constexpr int StartsNowText = /*lang*/ 9466;
constexpr int OverdueText = /*lang*/ 9467;
constexpr int SnoozeIntervalsText = /*lang*/ 9468;
constexpr int ColumnsText = /*lang*/ 9469;
constexpr int SnoozeForText = /*lang*/ 9472;

constexpr int IDRole = Qt::UserRole;
constexpr int ColumnCount = 4;
// Esc hides the window for this long when no reminder comes due meanwhile.
constexpr double HiddenForDays = 5.0 / (24 * 60);
constexpr int TimesEveryMSecs = 30000;

// Chooses the module whose icon the row shows; whatever is neither a task nor a to-do gets that of
// the contacts.
int KindModule(int ItemType)
{
  switch (ItemType)
  {
    case itTask:
      return Params::mCalendar;
    case itToDo:
      return Params::mToDo;
    default:
      return Params::mContacts;
  }
}

// Whole minutes up to a day, whole hours beyond.
QString RoundedDuration(double Days)
{
  // The sign is dropped, since StartText expresses it in words. 90 minutes stay 90, while 1510
  // minutes, a little over 25 hours, become 1500.
  const double Minutes = std::round(std::fabs(Days) * 24 * 60);
  const double Rounded = Minutes >= 24 * 60 ? std::round(Minutes / 60) * 60 : Minutes;
  return FormatDuration(Rounded / (24 * 60), false);
}
}

TRemindersForm::TRemindersForm(TReminderQueue& Queue, QWidget* Parent)
  : TLanguageForm(Parent, Qt::Window | Qt::WindowStaysOnTopHint), FQueue(Queue)
{
  setObjectName(QStringLiteral("RemindersForm"));
  SetTag(this, -RemindersCaptionText);
  List = new QTreeWidget(this);
  List->setObjectName(QStringLiteral("RemindersVT"));
  List->setColumnCount(ColumnCount);
  List->setRootIsDecorated(false);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List->setUniformRowHeights(true);
  List->setTextElideMode(Qt::ElideRight);
  // The title and the message take the room; the start and the place as much as they need.
  List->header()->setStretchLastSection(false);
  List->header()->setSectionResizeMode(QHeaderView::Stretch);
  List->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  List->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  // Enter and Delete act on the rows only while the list has the focus; see eventFilter.
  List->installEventFilter(this);

  // The snooze comes first after the list, so that one Tab reaches its interval.
  SnoozeLbl = new QLabel(this);
  SnoozeLbl->setObjectName(QStringLiteral("SnoozeLbl"));
  SetTag(SnoozeLbl, -SnoozeForText);
  SnoozeCB = new QComboBox(this);
  SnoozeCB->setObjectName(QStringLiteral("SnoozeCB"));
  SnoozeLbl->setBuddy(SnoozeCB);
  SnoozeBtn = new QPushButton(this);
  SnoozeBtn->setObjectName(QStringLiteral("SnoozeBtn"));
  SetTag(SnoozeBtn, -SnoozeText);
  OpenBtn = new QPushButton(this);
  OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
  SetTag(OpenBtn, -OpenText);
  DismissBtn = new QPushButton(this);
  DismissBtn->setObjectName(QStringLiteral("DismissBtn"));
  SetTag(DismissBtn, -DismissText);
  DismissAllBtn = new QPushButton(this);
  DismissAllBtn->setObjectName(QStringLiteral("DismissAllBtn"));
  SetTag(DismissAllBtn, -DismissAllText);
  // No button may take Enter as a default button, because Enter in the list opens the selected
  // reminder.
  for (QPushButton* Button : {SnoozeBtn, OpenBtn, DismissBtn, DismissAllBtn})
    Button->setAutoDefault(false);

  auto* Buttons = new QHBoxLayout;
  Buttons->setSpacing(DialogLayout::Gap());
  Buttons->addWidget(SnoozeLbl);
  Buttons->addWidget(SnoozeCB);
  Buttons->addWidget(SnoozeBtn);
  Buttons->addStretch(1);
  Buttons->addWidget(OpenBtn);
  Buttons->addWidget(DismissBtn);
  Buttons->addWidget(DismissAllBtn);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(DialogLayout::Margin(), DialogLayout::Margin(), DialogLayout::Margin(), DialogLayout::Margin());
  Layout->setSpacing(DialogLayout::Gap());
  Layout->addWidget(List, 1);
  Layout->addLayout(Buttons);

  connect(OpenBtn, &QPushButton::clicked, this, &TRemindersForm::OpenSelected);
  connect(DismissBtn, &QPushButton::clicked, this, &TRemindersForm::DismissSelected);
  connect(DismissAllBtn, &QPushButton::clicked, this, &TRemindersForm::DismissAll);
  connect(SnoozeBtn, &QPushButton::clicked, this, &TRemindersForm::SnoozeSelected);
  connect(List, &QTreeWidget::itemSelectionChanged, this, &TRemindersForm::UpdateButtons);
  connect(List, &QTreeWidget::itemDoubleClicked, this, &TRemindersForm::OpenSelected);
  // The signal comes only from a choice by the user, not from setCurrentIndex, so refilling the
  // box in LanguageChanged leaves the remembered interval alone.
  connect(SnoozeCB, &QComboBox::activated, this, [](int Index) { LastSnoozeIndex = Index; });
  auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(Escape, &QShortcut::activated, this, &TRemindersForm::HideUntilLater);

  // "in 15 minutes" goes on counting while the window is open.
  FTimesTimer = new QTimer(this);
  FTimesTimer->setInterval(TimesEveryMSecs);
  connect(FTimesTimer, &QTimer::timeout, this, [this] { Refresh(false); });
  FTimesTimer->start();

  // Label and buttons have only their tags so far and get their texts here. LanguageChanged then
  // fills headers, intervals and rows, so all controls must exist by now.
  SetLangStr(this);
  LanguageChanged();
  resize(SPix(this, 620), SPix(this, 260));
  UpdateButtons();
}

TRemindersForm::~TRemindersForm() = default;

void TRemindersForm::LanguageChanged()
{
  TLanguageForm::LanguageChanged();
  QStringList Headers;
  for (int I = 0; I < ColumnCount; ++I)
    Headers << GetLangSubStr(ColumnsText, I);
  List->setHeaderLabels(Headers);
  // Read before clear() loses it. On the first call the box is still empty and the remembered
  // interval is used.
  const int Chosen = SnoozeCB->count() > 0 ? SnoozeCB->currentIndex() : LastSnoozeIndex;
  SnoozeCB->clear();
  for (int I = 0; I < SnoozeIntervals::Count; ++I)
    SnoozeCB->addItem(GetLangSubStr(SnoozeIntervalsText, I));
  SnoozeCB->setCurrentIndex(std::clamp(Chosen, 0, SnoozeIntervals::Count - 1));
  // The rows hold language texts too, such as the time to the start.
  FillRows();
}

// Times are counted in days, so 1.0 / (24 * 60) is one minute. A start 30 seconds away on either
// side reads as now, one 15 minutes ahead uses StartsInText, and one 15 minutes past uses
// OverdueText.
QString TRemindersForm::StartText(TDateTime Start, TDateTime Now)
{
  const double Ahead = Start - Now;
  if (std::fabs(Ahead) < 1.0 / (24 * 60))
    return GetLangStr(StartsNowText);
  return FormatText(GetLangStr(Ahead > 0 ? StartsInText : OverdueText), {RoundedDuration(Ahead)});
}

// Notes are kept by reminder id outside the rows, so each rebuild can show them again; an empty
// note removes the entry.
void TRemindersForm::SetNote(int64_t idReminder, const QString& Note)
{
  if (Note.isEmpty())
    FNotes.remove(idReminder);
  else
    FNotes.insert(idReminder, Note);
  FillRows();
}

// Makes all rows anew from the queue and restores selection and current row by id; ids that are no
// longer due simply drop out.
void TRemindersForm::FillRows()
{
  // Both must be read before clear() destroys the rows that hold them.
  const std::vector<int64_t> Selected = SelectedIDs();
  const int64_t Current = List->currentItem() ? List->currentItem()->data(0, IDRole).toLongLong() : 0;
  const TDateTime Now = Clock::Now();
  List->clear();
  QTreeWidgetItem* CurrentRow = nullptr;
  for (const TDueReminder& Due : FQueue.Due())
  {
    if (!Due.HasMessage())
      continue;
    auto* Row = new QTreeWidgetItem(List);
    Row->setData(0, IDRole, QVariant::fromValue<qlonglong>(Due.idReminder));
    Row->setIcon(0, ModuleIcon(KindModule(Due.ItemType)));
    Row->setText(0, Due.Title);
    Row->setToolTip(0, Due.Title);
    Row->setText(1, StartText(Due.Start, Now));
    Row->setText(2, Due.Location);
    QStringList Message;
    // The reminder's own text is shown only for this type; a note follows it after two spaces or
    // stands alone.
    if (Due.MessageType == 2)
      Message << Due.MessageText;
    if (FNotes.contains(Due.idReminder))
      Message << FNotes.value(Due.idReminder);
    Row->setText(3, Message.join(QStringLiteral("  ")));
    Row->setSelected(std::find(Selected.begin(), Selected.end(), Due.idReminder) != Selected.end());
    if (Due.idReminder == Current)
      CurrentRow = Row;
  }
  // When the current reminder is gone, the first row takes its place, and below it is also
  // selected if nothing else is, so the buttons and keys have something to act on.
  if (!CurrentRow && List->topLevelItemCount() > 0)
    CurrentRow = List->topLevelItem(0);
  if (CurrentRow)
  {
    // NoUpdate keeps the selection just restored; a plain setCurrentItem would reduce it to this
    // row.
    List->setCurrentItem(CurrentRow, 0, QItemSelectionModel::NoUpdate);
    if (List->selectedItems().isEmpty())
      CurrentRow->setSelected(true);
  }
  UpdateButtons();
}

// With NewlyDue the window comes up in any case. Otherwise only its contents change, unless Esc
// hid it at least five minutes ago: hidden at 10:00, it returns at the first refresh from 10:05
// on.
void TRemindersForm::Refresh(bool NewlyDue)
{
  FillRows();
  if (List->topLevelItemCount() == 0)
  {
    hide();
    // With nothing left to show, the pending return is dropped as well.
    FHiddenAt = TDateTime();
    return;
  }
  const bool ComeBack = !FHiddenAt.IsNone() && Clock::Now() - FHiddenAt >= HiddenForDays;
  if (NewlyDue || ComeBack)
  {
    FHiddenAt = TDateTime();
    // Read before show() changes it. Only a window that was hidden takes the focus; one already
    // open is raised without pulling the keyboard away from where the user is typing.
    const bool WasVisible = isVisible();
    // The first time in the middle of the screen, afterwards where the user left it.
    if (!FPlaced)
    {
      FPlaced = true;
      if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    if (!WasVisible)
    {
      activateWindow();
      List->setFocus();
    }
  }
}

// Gives ids instead of row pointers, because Refresh destroys the rows while the ids stay valid.
std::vector<int64_t> TRemindersForm::SelectedIDs() const
{
  std::vector<int64_t> IDs;
  for (int I = 0; I < List->topLevelItemCount(); ++I)
    if (List->topLevelItem(I)->isSelected())
      IDs.push_back(List->topLevelItem(I)->data(0, IDRole).toLongLong());
  return IDs;
}

// Opening needs exactly one selected row, dismissing and snoozing at least one; Dismiss all
// depends on the rows alone.
void TRemindersForm::UpdateButtons()
{
  const bool Any = !List->selectedItems().isEmpty();
  OpenBtn->setEnabled(List->selectedItems().size() == 1);
  DismissBtn->setEnabled(Any);
  SnoozeBtn->setEnabled(Any);
  DismissAllBtn->setEnabled(List->topLevelItemCount() > 0);
}

void TRemindersForm::OpenSelected()
{
  const std::vector<int64_t> IDs = SelectedIDs();
  if (IDs.size() != 1)
    return;
  // The queue may have changed since the rows were filled; a reminder no longer due opens nothing.
  if (const TDueReminder* Due = FQueue.FindDue(IDs.front()))
    OpenItem(Due->idItem);
}

void TRemindersForm::DismissSelected()
{
  const std::vector<int64_t> IDs = SelectedIDs();
  if (IDs.empty())
    return;
  FQueue.Dismiss(IDs);
  Refresh(false);
}

void TRemindersForm::DismissAll()
{
  // Only reminders that have a row are dismissed, as the user has not seen the others. The ids are
  // gathered first, so that the queue does not change under the loop.
  std::vector<int64_t> IDs;
  for (const TDueReminder& Due : FQueue.Due())
    if (Due.HasMessage())
      IDs.push_back(Due.idReminder);
  if (IDs.empty())
    return;
  FQueue.Dismiss(IDs);
  Refresh(false);
}

void TRemindersForm::SnoozeSelected()
{
  const std::vector<int64_t> IDs = SelectedIDs();
  if (IDs.empty())
    return;
  LastSnoozeIndex = SnoozeCB->currentIndex();
  // The position in the box is the interval itself, so the lines of SnoozeIntervalsText must
  // follow the order of SnoozeIntervals.
  FQueue.Snooze(IDs, LastSnoozeIndex);
  Refresh(false);
}

// The reminders stay due and untouched; the time noted here lets a later Refresh bring the window
// back.
void TRemindersForm::HideUntilLater()
{
  FHiddenAt = Clock::Now();
  hide();
}

// Handles Enter and Delete without modifiers; the keypad flag is let through so that the keypad's
// Enter and Delete work too. Returning true keeps the list from acting on the key as well.
bool TRemindersForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == List && Event->type() == QEvent::KeyPress)
  {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->modifiers() == Qt::NoModifier || Key->modifiers() == Qt::KeypadModifier)
    {
      if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)
      {
        OpenSelected();
        return true;
      }
      if (Key->key() == Qt::Key_Delete)
      {
        DismissSelected();
        return true;
      }
    }
  }
  return TLanguageForm::eventFilter(Watched, Event);
}
