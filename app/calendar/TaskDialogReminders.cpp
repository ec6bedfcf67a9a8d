/*
 * Shows the event's reminders as rows of controls and writes the user's choices back into them.
 * UpdateReminders is the centre: it can first store the rows' choices, then destroys all rows and
 * builds one per reminder, with SetReminder filling each list. Adding and deleting change the
 * reminder list and then call it, while a choice within a row changes just that reminder. Rows
 * hold plain pointers to the reminders in FTask, so a row must not outlive its reminder while
 * times are being stored. Changes are recorded in FReminderModified, apart from FModified.
 */
#include "app/calendar/TaskDialog.h"

#include "controls/ACEdit.h"
#include "controls/RemAdvDialog.h"
#include "controls/RemBeforeDialog.h"
#include "foundation/core/LangTexts.h"
#include "foundation/net/UsageReport.h"
#include "foundation/text/DateUtils.h"
#include "foundation/ui/ComboLoaders.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/Reminder.h"
#include "model/types/Task.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

// The reminder rows: up to five reminders, each a time before the start or a fixed moment.
namespace
{
constexpr int RemindersText = /*lang*/ 866;
constexpr int AddReminderText = /*lang*/ 894;
constexpr int AdvancedHintText = /*lang*/ 1123;
constexpr int RowHeight = 34;
constexpr int ComboWidth = 160;
}

void TTaskDialog::CreateReminderPanel(QVBoxLayout* pane)
{
  ReminderPan = new QWidget;
  ReminderPan->setObjectName("ReminderPan");
  auto* row = new QHBoxLayout(ReminderPan);
  row->setContentsMargins(0, SPix(this, 6), 0, 0);
  FReminderLbl = NewLangLabel(ReminderPan, RemindersText);
  FReminderLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FReminderLbl->setFixedWidth(SPix(this, 100));
  row->addWidget(FReminderLbl, 0, Qt::AlignTop);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(0);
  FReminderRowsLayout = new QVBoxLayout;
  FReminderRowsLayout->setSpacing(0);
  rows->addLayout(FReminderRowsLayout);
  ReminderAddBtn = new QPushButton(ReminderPan);
  ReminderAddBtn->setObjectName("ReminderAddBtn");
  ReminderAddBtn->setAutoDefault(true);
  SetTag(ReminderAddBtn, -AddReminderText);
  rows->addWidget(ReminderAddBtn, 0, Qt::AlignLeft);
  row->addLayout(rows, 1);
  pane->addWidget(ReminderPan);
  connect(ReminderAddBtn, &QPushButton::clicked, this, [this] { ReminderAddClick(); });
}

// Handlers find their row by the control that sent the signal, because a row's index changes when
// an earlier row is deleted. The result is -1 for a control that belongs to no row.
int TTaskDialog::RowOf(const QObject* sender) const
{
  for (size_t i = 0; i < FReminderRows.size(); ++i)
    if (FReminderRows[i].Combo == sender || FReminderRows[i].AdvBtn == sender || FReminderRows[i].DelBtn == sender)
      return static_cast<int>(i);
  return -1;
}

void TTaskDialog::FreeReminderRows()
{
  // The combo box and buttons are children of the panel and are deleted with it, so the row
  // pointers are invalid until the vector is cleared.
  for (TReminderRow& row : FReminderRows)
    delete row.Panel;
  FReminderRows.clear();
}

// With storeTimes the choices in the old rows are saved before the rows are destroyed, counted
// from the current start time, so a reminder follows an event that was moved. Pass false when the
// reminders in FTask are newer than the rows, or the old choices would overwrite them.
void TTaskDialog::UpdateReminders(bool storeTimes, bool focus)
{
  TReminderList& reminders = FTask->GetReminders();
  // There is always a row, "none" when the event has no reminder.
  if (reminders.Count() == 0)
    reminders.AddNew();
  const TDateTime start = FTimes.GetStartTime();
  if (storeTimes)
    for (TReminderRow& row : FReminderRows)
    {
      const int index = row.Combo->currentIndex();
      row.Reminder->SetTime(index > 0 ? TEventTimes::ReminderTime(start, row.Combo->itemData(index).toLongLong())
                                      : TDateTime());
    }
  // Painting is held back so that the half-built rows do not flicker; it must be switched on again
  // below.
  setUpdatesEnabled(false);
  FreeReminderRows();
  for (int i = 0; i < reminders.Count(); ++i)
  {
    TReminderRow row;
    row.Reminder = reminders.Items(i);
    row.Panel = new QWidget(ReminderPan);
    row.Panel->setObjectName(QStringLiteral("ReminderRow%1").arg(i));
    row.Panel->setFixedHeight(SPix(this, RowHeight));
    auto* layout = new QHBoxLayout(row.Panel);
    layout->setContentsMargins(0, SPix(this, 4), 0, 0);
    row.Combo = new QComboBox(row.Panel);
    row.Combo->setObjectName("ReminderCB");
    row.Combo->setFixedWidth(SPix(this, ComboWidth));
    row.Combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(row.Combo);
    row.AdvBtn = new QToolButton(row.Panel);
    row.AdvBtn->setObjectName("ReminderAdvBtn");
    row.AdvBtn->setText(QStringLiteral("..."));
    row.AdvBtn->setAutoRaise(true);
    row.AdvBtn->setToolTip(GetLangStr(AdvancedHintText));
    layout->addWidget(row.AdvBtn);
    // A lone row gets no delete button, which is why the Tab order loop below tests each control
    // before using it.
    if (reminders.Count() > 1)
    {
      row.DelBtn = new QToolButton(row.Panel);
      row.DelBtn->setObjectName("ReminderDelBtn");
      row.DelBtn->setText(QString(QChar(0x2715)));
      row.DelBtn->setAutoRaise(true);
      layout->addWidget(row.DelBtn);
      connect(row.DelBtn, &QToolButton::clicked, this, [this] { ReminderDelClick(RowOf(sender())); });
    }
    layout->addStretch();
    FReminderRowsLayout->addWidget(row.Panel);
    connect(row.Combo, &QComboBox::activated, this, [this] { ReminderCBChange(RowOf(sender())); });
    connect(row.AdvBtn, &QToolButton::clicked, this, [this] { ReminderAdvBtnClick(RowOf(sender())); });
    FReminderRows.push_back(row);
    SetReminder(FReminderRows.back());
  }
  // The label's former buddy was deleted with its row. front() is valid because an empty reminder
  // list was given an entry above.
  FReminderLbl->setBuddy(FReminderRows.front().Combo);
  ReminderAddBtn->setVisible(reminders.Count() < MaxReminders);
  // The rows join the Tab order where the reminder area stands.
  QWidget* previous = OccurEd;
  for (const TReminderRow& row : FReminderRows)
    for (QWidget* control : {static_cast<QWidget*>(row.Combo), static_cast<QWidget*>(row.AdvBtn),
                             static_cast<QWidget*>(row.DelBtn)})
      if (control)
      {
        setTabOrder(previous, control);
        previous = control;
      }
  // OccurEd and ParticEd are the fixed ends of this chain, so both must exist before the first
  // call.
  setTabOrder(previous, ReminderAddBtn);
  // The participant field follows, a hidden add button passed over.
  setTabOrder(ReminderAddBtn, ParticEd);
  setUpdatesEnabled(true);
  if (focus)
    FReminderRows.back().Combo->setFocus();
}

void TTaskDialog::SetReminder(TReminderRow& row)
{
  const TDateTime start = FTimes.GetStartTime();
  const TDateTime time = row.Reminder->GetTime();
  // Both no reminder and a reminder at the start itself give 0 seconds, so the time is passed on
  // as well to tell them apart.
  const int64_t seconds = time.IsNone() ? 0 : TEventTimes::SecondsBefore(start, time);
  const QSignalBlocker blocker(row.Combo);
  UpdateReminderTimes(row.Combo, FTimes.AllDay, seconds, time);
  // The list opens wide enough for its texts, up to twice the box's width.
  const QFontMetrics metrics(row.Combo->view()->font());
  // With a box 160 pixels wide, a text of 150 gives 165, which is more than 160, so the list grows
  // to 175. However long the texts are, it stops at 320.
  int width = row.Combo->width();
  for (int i = 0; i < row.Combo->count(); ++i)
    if (const int text = metrics.horizontalAdvance(row.Combo->itemText(i)); text + 15 > width)
      width = text + 25;
  row.Combo->view()->setMinimumWidth(std::min(width, 2 * row.Combo->width()));
}

void TTaskDialog::ReminderAddClick()
{
  if (FTask->GetReminders().Count() >= MaxReminders)
    return;
  // The new reminder has no row yet, so the rebuild stores the choices of the existing rows first
  // and then gives the focus to the new, last row.
  FTask->GetReminders().AddNew();
  FReminderModified = true;
  UpdateReminders(true, true);
}

void TTaskDialog::ReminderDelClick(int row)
{
  if (row < 0)
    return;
  TReminder* reminder = FReminderRows[row].Reminder;
  // The row goes first: the rebuild below stores the remaining rows' times into their reminders.
  delete FReminderRows[row].Panel;
  FReminderRows.erase(FReminderRows.begin() + row);
  FTask->GetReminders().Remove(reminder);
  FReminderModified = true;
  UpdateReminders(true, false);
}

void TTaskDialog::ReminderCBChange(int row)
{
  if (row < 0)
    return;
  TReminderRow& reminderRow = FReminderRows[row];
  const int index = reminderRow.Combo->currentIndex();
  // The last entry is a command that opens the dialog for other times, so it is handled before its
  // data is read. Index 0 means no reminder, and the entries between carry their seconds before
  // the start.
  if (index == reminderRow.Combo->count() - 1)
  {
    ReminderOtherClick(row);
    return;
  }
  const int64_t seconds = reminderRow.Combo->itemData(index).toLongLong();
  reminderRow.Reminder->SetTime(index > 0 ? TEventTimes::ReminderTime(FTimes.GetStartTime(), seconds) : TDateTime());
  FReminderModified = true;
  // Which lengths users choose, in whole minutes (when the user shares usage statistics).
  if (!FShowing && index > 0)
    ReportUsage(QStringLiteral("ReminderTime"), QString::number(seconds / 60));
}

void TTaskDialog::ReminderOtherClick(int row)
{
  TReminderRow& reminderRow = FReminderRows[row];
  const TDateTime start = FTimes.GetStartTime();
  const TDateTime time = reminderRow.Reminder->GetTime();
  const bool fixed = !time.IsNone() && DateTimeHasOneSecond(time);
  // The dialog takes the lead time as a fraction of a day: 3600 seconds become 3600 / 86400, about
  // 0.0417. Rounding on the way back restores whole seconds.
  TDateTime before(time.IsNone() ? 0.0
                                 : double(TEventTimes::SecondsBefore(start, time)) / 86400);
  TDateTime exact = fixed ? DateTimeTruncTo10Seconds(time) : start;
  if (ReminderBefore(this, before, 0, fixed, exact))
  {
    // A moment chosen is marked by its second: cut to ten seconds, plus one.
    if (before.IsNone() && !exact.IsNone())
      reminderRow.Reminder->SetTime(TDateTime::FromMSecs(DateTimeTruncTo10Seconds(exact).ToMSecs() + 1000));
    else
      reminderRow.Reminder->SetTime(
        TEventTimes::ReminderTime(start, Round(before.Value() * 86400)));
    FReminderModified = true;
  }
  // This runs after a cancel too, because the box still stands on the command entry and has to
  // show the reminder's actual time again.
  SetReminder(reminderRow);
}

void TTaskDialog::ReminderAdvBtnClick(int row)
{
  // The dialog is given the reminder itself, not a copy made here, and a true result marks the
  // reminders as changed. The test of row comes first, as RowOf can give -1.
  if (row >= 0 && ShowRemAdv(this, *FReminderRows[row].Reminder))
    FReminderModified = true;
}
