/*
 * Joins a drop-down calendar with the controls of a reminder for one date field. Load fills the
 * controls and remembers the date and days as a baseline; Store compares with that baseline,
 * writes the reminder and sets a new one. User changes leave as the signals DateChanged and
 * ReminderChanged, while FLoading and signal blockers silence changes made by code. FReminder
 * exists just for a field of a contact, and without it Store does nothing.
 */
#include "controls/DateFieldFrame.h"

#include "controls/RemAdvDialog.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/ContactDate.h"
#include "model/types/Reminder.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QWidgetAction>
#include <cmath>

namespace
{
constexpr int RemindText = /*lang*/ 612;
constexpr int DaysBeforeText = /*lang*/ 1807;
constexpr int FrameHeight = 20;
}

TDateFieldFrame::TDateFieldFrame(QWidget* Parent) : QWidget(Parent)
{
  setObjectName("DateFieldFrame");
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(SPix(4));
  CalendarDTP = new QToolButton(this);
  CalendarDTP->setObjectName("CalendarDTP");
  CalendarDTP->setArrowType(Qt::DownArrow);
  CalendarDTP->setPopupMode(QToolButton::InstantPopup);
  CalendarDTP->setFixedWidth(SPix(17));
  auto* Menu = new QMenu(CalendarDTP);
  Calendar = new QCalendarWidget(Menu);
  Calendar->setObjectName("Calendar");
  auto* Action = new QWidgetAction(Menu);
  Action->setDefaultWidget(Calendar);
  Menu->addAction(Action);
  CalendarDTP->setMenu(Menu);
  // A click on a widget inside a menu does not close the menu, so it is closed here before the
  // date is reported.
  const auto Pick = [this, Menu](const QDate& Date) {
    Menu->close();
    PickDate(Date);
  };
  connect(Calendar, &QCalendarWidget::clicked, this, Pick);
  connect(Calendar, &QCalendarWidget::activated, this, Pick);
  ReminderCB = new QCheckBox(this);
  ReminderCB->setObjectName("ReminderCB");
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  SetTag(Label2, -RemindText);
  Label2->setBuddy(ReminderCB);
  DaysUD = new QSpinBox(this);
  DaysUD->setObjectName("DaysUD");
  DaysUD->setRange(0, MaxDays);
  DaysUD->setValue(0);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  SetTag(Label1, -DaysBeforeText);
  RemAdvBtn = new QPushButton(QStringLiteral("..."), this);
  RemAdvBtn->setObjectName("RemAdvBtn");
  RemAdvBtn->setFixedWidth(SPix(FrameHeight + 4));
  Layout->addWidget(CalendarDTP);
  Layout->addSpacing(SPix(8));
  Layout->addWidget(ReminderCB);
  Layout->addWidget(Label2);
  Layout->addWidget(DaysUD);
  Layout->addWidget(Label1);
  Layout->addWidget(RemAdvBtn);
  Layout->addStretch();
  connect(ReminderCB, &QCheckBox::toggled, this, [this] { ReminderChange(); });
  // Changing the days means a reminder is wanted.
  connect(DaysUD, &QSpinBox::valueChanged, this, [this] {
    // Load sets the days too, and that must not tick the box.
    if (FLoading)
      return;
    // Ticking the box would report the change by itself; blocked, so one edit gives one signal.
    const QSignalBlocker Blocker(ReminderCB);
    ReminderCB->setChecked(true);
    ReminderChange();
  });
  connect(RemAdvBtn, &QPushButton::clicked, this, [this] { RemAdvBtnClick(); });
}

// Defined here because the header only declares TContFieldReminder, and the unique_ptr needs the
// complete type to delete it.
TDateFieldFrame::~TDateFieldFrame() = default;

void TDateFieldFrame::Load(TDB& DB, int32_t idField, TDateTime Date, int64_t idItem)
{
  SetLangStr(this);
  FidField = idField;
  // From here to the end of the load, setting the box and the days raises no ReminderChanged.
  FLoading = true;
  // An empty date opens the calendar at today.
  Calendar->setSelectedDate(Clock::Today());
  // Clears what an earlier load left, as the frame may be loaded again for another item.
  FReminder.reset();
  FDate = TDateTime();
  FDays = 0;
  const bool IsContact = GetItemType(idItem) == itContact;
  for (QWidget* Child : ReminderControls())
    Child->setVisible(IsContact);
  if (!IsContact)
  {
    FLoading = false;
    return;
  }
  FDate = Date;
  FReminder = std::make_unique<TContFieldReminder>(DB, idField, idItem);
  FReminder->Load();
  FReminder->FModified = false;
  // A reminder without a time means that none is set.
  ReminderCB->setChecked(!FReminder->GetTime().IsNone());
  if (!FReminder->GetTime().IsNone() && !Date.IsNone())
  {
    // The days from the reminder to the first anniversary on or after it.
    const TDateTime Time = FReminder->GetTime();
    // The years are added until the anniversary is no longer before the reminder. For 10 May 1980
    // and a reminder on 3 May 2024, Years ends at 44, and 10 May less 3 May 2024 gives 7 days.
    int Years = 0;
    while (IncMonth(Date, 12 * Years) < Time)
      ++Years;
    FDays = static_cast<int>(std::trunc(IncMonth(Date, 12 * Years) - Time));
  }
  DaysUD->setValue(FDays);
  // Moves the calendar from today to the date, if there is one, and enables or disables the
  // reminder controls.
  SetDate(Date);
  FLoading = false;
}

void TDateFieldFrame::Load(int32_t idField, TDateTime Date)
{
  SetLangStr(this);
  FidField = idField;
  // Drops a reminder from an earlier load, so Store has nothing to write.
  FReminder.reset();
  FDate = Date;
  FDays = 0;
  for (QWidget* Child : ReminderControls())
    Child->setVisible(false);
  Calendar->setSelectedDate(Clock::Today());
  SetDate(Date);
}

std::vector<QWidget*> TDateFieldFrame::ReminderControls() const
{
  return {ReminderCB, Label2, DaysUD, Label1, RemAdvBtn};
}

std::vector<QWidget*> TDateFieldFrame::TabChain() const
{
  return {CalendarDTP, ReminderCB, DaysUD, RemAdvBtn};
}

int TDateFieldFrame::Days() const
{
  return DaysUD->value();
}

void TDateFieldFrame::Store(TDateTime Date, bool InTransaction)
{
  if (!FReminder)
    return;
  // Covers the date and the days; the box and what the reminder does are looked at separately
  // below.
  const bool Unchanged = Date == FDate && Days() == FDays;
  // An unticked box is stored as a reminder without a time.
  if (!ReminderCB->isChecked())
    FReminder->SetTime(TDateTime());
  // The rows count from the field's date: a reminder about to be rewritten takes it, also when
  // only what it does changed (its loaded time is that of its first row, not the date).
  else if (!Unchanged || FReminder->GetTime().IsNone() || FReminder->FModified)
    FReminder->SetTime(Date);
  FReminder->Store(Days(), Unchanged, InTransaction);
  FReminder->FModified = false;
  if (!FReminder->GetTime().IsNone())
  {
    // Rewritten from the date; what stays in memory is the first row's time, as a load gives.
    FReminder->FTime = TDateTime();
    FReminder->Load();
    FReminder->FModified = false;
  }
  // What was just stored becomes the baseline for the next call.
  FDate = Date;
  FDays = Days();
}

void TDateFieldFrame::SetDate(TDateTime Date)
{
  // Setting the date by code raises neither clicked nor activated, so it is not mistaken for a
  // pick by the user.
  if (!Date.IsNone())
    Calendar->setSelectedDate(Date.ToQDate());
  // Without a date there is nothing to remind of, yet a date can be picked.
  for (QWidget* Child : ReminderControls())
    Child->setEnabled(!Date.IsNone());
}

void TDateFieldFrame::SetTextDate(const QString& Text)
{
  SetDate(StrToContactDate(Text));
}

void TDateFieldFrame::AssignReminder(const TDateFieldFrame& Other)
{
  // The earlier value is put back at the end, so a call made during a load does not end that
  // load's silence.
  const bool WasLoading = FLoading;
  FLoading = true;
  {
    const QSignalBlocker Box(ReminderCB);
    ReminderCB->setChecked(Other.ReminderCB->isChecked());
  }
  {
    const QSignalBlocker Days(DaysUD);
    DaysUD->setValue(Other.DaysUD->value());
  }
  // Either frame may have no reminder; then just the box and the days are taken over.
  if (FReminder && Other.FReminder)
    FReminder->Assign(*Other.FReminder, false);
  FLoading = WasLoading;
}

void TDateFieldFrame::PickDate(const QDate& Date)
{
  // A picked date is one that can be reminded of, so the controls are enabled at once. FDate stays
  // as it is: it holds the stored date, not the shown one.
  for (QWidget* Child : ReminderControls())
    Child->setEnabled(true);
  emit DateChanged(Date);
}

void TDateFieldFrame::RemAdvBtnClick()
{
  // When the dialog is not accepted, neither the box nor the signal is touched.
  if (!FReminder || !ShowRemAdv(window(), *FReminder))
    return;
  const QSignalBlocker Blocker(ReminderCB);
  ReminderCB->setChecked(true);
  ReminderChange();
}

void TDateFieldFrame::ReminderChange()
{
  if (!FLoading)
    emit ReminderChanged();
}
