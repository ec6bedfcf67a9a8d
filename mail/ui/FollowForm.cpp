/*
 * Edits the flag text, the start and due dates and the reminder of a follow-up in a modal dialog.
 * Prepare loads the values into the controls, the change handlers keep the dates in step while the
 * user edits, and CustomFollowUp reads Values back after IDOK. The date handlers share FChanging,
 * which makes them ignore the signals raised by the code's own changes. They also share FDaysRem,
 * the distance that FollowDue applies whenever the start or due handler has run.
 */
#include "mail/ui/FollowForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/MyTimeCombo.h"
#include "controls/RemAdvDialog.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/PickMenus.h"
#include "model/types/Reminder.h"

namespace
{
constexpr int FollowUpText = /*lang*/ 4700;
constexpr int FlagText = /*lang*/ 4709;
constexpr int StartText = /*lang*/ 4710;
constexpr int DueText = /*lang*/ 4711;
constexpr int ReminderText = /*lang*/ 4712;
constexpr int HoursText = /*lang*/ 902;
constexpr int MinutesText = /*lang*/ 903;
constexpr int OKText = /*lang*/ 10;
constexpr int NowText = /*lang*/ 63;
constexpr int ReminderDetailsHintText = /*lang*/ 1123;

QDateEdit* DateBox(QWidget* Parent, const char* Name)
{
  auto* Box = new QDateEdit(Parent);
  Box->setObjectName(QLatin1String(Name));
  Box->setCalendarPopup(true);
  return Box;
}

QCheckBox* SwitchBox(QWidget* Parent, const char* Name, int Text)
{
  auto* Box = new QCheckBox(Parent);
  Box->setObjectName(QLatin1String(Name));
  SetTag(Box, -Text);
  return Box;
}
}

TFollowForm::TFollowForm(QWidget* Owner) : TParentModalForm(Owner)
{
  setObjectName(QStringLiteral("FollowForm"));
  SetTag(this, -FollowUpText);
  FlagToCB = new QComboBox(this);
  FlagToCB->setObjectName(QStringLiteral("FlagToCB"));
  FlagToCB->setEditable(true);
  // Typed text is not added to the list; Values reads the edit text, so it comes back all the
  // same.
  FlagToCB->setInsertPolicy(QComboBox::NoInsert);
  StartCB = SwitchBox(this, "StartCB", StartText);
  StartDTP = DateBox(this, "StartDTP");
  DueCB = SwitchBox(this, "DueCB", DueText);
  DueDTP = DateBox(this, "DueDTP");
  ReminderCB = SwitchBox(this, "ReminderCB", ReminderText);
  ReminderDateDTP = DateBox(this, "ReminderDateDTP");
  ReminderTimeDTP = new TMyTimeCombo(this);
  ReminderTimeDTP->setObjectName(QStringLiteral("ReminderTimeDTP"));
  RemAdvBtn = new QToolButton(this);
  RemAdvBtn->setObjectName(QStringLiteral("RemAdvBtn"));
  RemAdvBtn->setText(QStringLiteral("..."));
  RemAdvBtn->setToolTip(GetLangStr(ReminderDetailsHintText));
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  auto* Form = new QFormLayout;
  auto* FlagLbl = new QLabel(this);
  SetTag(FlagLbl, -FlagText);
  FlagLbl->setBuddy(FlagToCB);
  Form->addRow(FlagLbl, FlagToCB);
  Form->addRow(StartCB, StartDTP);
  Form->addRow(DueCB, DueDTP);
  auto* Reminder = new QHBoxLayout;
  Reminder->addWidget(ReminderDateDTP, 1);
  Reminder->addWidget(ReminderTimeDTP);
  Reminder->addWidget(RemAdvBtn);
  Form->addRow(ReminderCB, Reminder);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Form);
  Layout->addStretch(1);
  Layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));

  SetLangStr(this);
  UpdateDTPFormat(this);
  ReminderTimeDTP->SetHoursText(GetLangStr(HoursText));
  ReminderTimeDTP->SetMinutesText(GetLangStr(MinutesText));
  ReminderTimeDTP->OKString = GetLangStr(OKText);
  ReminderTimeDTP->NowString = GetLangStr(NowText);

  connect(StartDTP, &QDateEdit::dateChanged, this, [this] { StartDTPChange(); });
  connect(StartCB, &QCheckBox::toggled, this, [this] { StartDTPChange(); });
  connect(DueDTP, &QDateEdit::dateChanged, this, [this] { DueDTPChange(); });
  connect(DueCB, &QCheckBox::toggled, this, [this] { DueDTPChange(); });
  connect(ReminderDateDTP, &QDateEdit::dateChanged, this, [this] { ReminderDateDTPChange(); });
  connect(ReminderCB, &QCheckBox::toggled, this, [this] { ReminderCBClick(); });
  connect(RemAdvBtn, &QToolButton::clicked, this, [this] { RemAdvBtnClick(); });
  // The dialog sees Enter and Escape before its controls: the flag box would take Enter.
  for (QWidget* Child : findChildren<QWidget*>())
    Child->installEventFilter(this);
}

void TFollowForm::Prepare(const TFollowUpValues& Values)
{
  // Holds the date handlers off while the controls are half filled. Otherwise setting the due date
  // while its box is still unticked would run DueDTPChange, which would untick the start box set
  // just before.
  FChanging = true;
  // A reminder without details gets a new object, so FDetails is not null once this has run, and
  // Values passes on the same object.
  FDetails = Values.Details ? Values.Details : std::make_shared<TReminder>(nullptr);
  const QDate Today = Clock::Now().ToQDate();
  FlagToCB->clear();
  FlagToCB->addItems(FollowUpFlagNames());
  // With no title the third flag name is chosen, or the last one when there are fewer: two names
  // give index 1, and an empty list gives -1, no selection.
  if (!Values.Title.isEmpty())
    FlagToCB->setEditText(Values.Title);
  else
    FlagToCB->setCurrentIndex(std::min(2, FlagToCB->count() - 1));
  StartDTP->setDate(Values.Start.IsNone() ? Today : Values.Start.ToQDate());
  StartCB->setChecked(!Values.Start.IsNone());
  DueDTP->setDate(Values.Due.IsNone() ? Today : Values.Due.ToQDate());
  DueCB->setChecked(!Values.Due.IsNone());
  ReminderCB->setChecked(!Values.Reminder.IsNone());
  if (!Values.Reminder.IsNone())
  {
    ReminderDateDTP->setDate(Values.Reminder.ToQDate());
    ReminderTimeDTP->SetTime(Values.Reminder);
  }
  else
  {
    // The to-do settings' reminder time of day is not kept: midnight.
    ReminderDateDTP->setDate(DueDTP->date());
    ReminderTimeDTP->SetTime(TDateTime::FromQDate(DueDTP->date()));
  }
  // Measured by hand, because ReminderDateDTPChange does nothing while FChanging is set. A due
  // date of 10 May with a reminder on 8 May gives -2; without a reminder the distance is 0.
  FDaysRem = int(DueDTP->date().daysTo(ReminderDateDTP->date()));
  FChanging = false;
  // toggled fires only on a change, so a reminder box that was unticked and stays so would
  // otherwise leave its pickers enabled.
  ReminderCBClick();
}

TFollowUpValues TFollowForm::Values() const
{
  TFollowUpValues Values;
  Values.Title = FlagToCB->currentText();
  Values.Start = StartCB->isChecked() ? TDateTime::FromQDate(StartDTP->date()) : TDateTime();
  Values.Due = DueCB->isChecked() ? TDateTime::FromQDate(DueDTP->date()) : TDateTime();
  Values.Reminder = ReminderCB->isChecked()
                      ? TDateTime::FromQDate(ReminderDateDTP->date(), ReminderTimeDTP->Time().ToQTime())
                      : TDateTime();
  Values.Details = FDetails;
  return Values;
}

// Pushes the due date forward when the start passes it, whether or not the boxes are ticked. With
// a due date of 10 May and a distance of -2, a start of 12 May moves the due date to 12 May and
// the reminder from 8 to 10 May.
void TFollowForm::StartDTPChange()
{
  if (FChanging)
    return;
  FChanging = true;
  if (StartDTP->date() > DueDTP->date())
    DueDTP->setDate(StartDTP->date());
  FChanging = false;
  FollowDue();
}

void TFollowForm::DueDTPChange()
{
  if (FChanging)
    return;
  // Changing the start date or its box below fires StartDTPChange at once; the flag stops it from
  // adjusting the dates in its turn.
  FChanging = true;
  if (DueCB->isChecked())
  {
    // The start moves back with an earlier due date, and stays off when it was.
    if (StartDTP->date() > DueDTP->date())
      StartDTP->setDate(DueDTP->date());
  }
  else
    StartCB->setChecked(false);
  FChanging = false;
  FollowDue();
}

// Leaves FChanging false, so call it only after the caller's own guarded part has ended. The
// reminder day moves even while its box is unticked, ready for when it is ticked.
void TFollowForm::FollowDue()
{
  FChanging = true;
  ReminderDateDTP->setDate(DueDTP->date().addDays(FDaysRem));
  FChanging = false;
}

// Only a change made outside the guarded parts sets a new distance, which is negative for a
// reminder before the due date.
void TFollowForm::ReminderDateDTPChange()
{
  if (!FChanging)
    FDaysRem = int(DueDTP->date().daysTo(ReminderDateDTP->date()));
}

void TFollowForm::ReminderCBClick()
{
  ReminderDateDTP->setEnabled(ReminderCB->isChecked());
  ReminderTimeDTP->setEnabled(ReminderCB->isChecked());
  RemAdvBtn->setEnabled(ReminderCB->isChecked());
}

void TFollowForm::RemAdvBtnClick()
{
  // FDetails is null until Prepare has run.
  if (FDetails)
    ShowRemAdv(this, *FDetails);
}

// Watches the child widgets that existed at the end of the constructor, the inner edit fields
// included. Enter accepts even when the Cancel button has the focus, since the key is taken here
// before the button sees it.
bool TFollowForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Event->type() == QEvent::KeyPress)
  {
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    // A calendar or time list that is open takes its own keys.
    const bool Popup = qobject_cast<QWidget*>(Watched) && static_cast<QWidget*>(Watched)->window() != this;
    if (!Popup && (Key == Qt::Key_Return || Key == Qt::Key_Enter))
    {
      done(IDOK);
      return true;
    }
    if (!Popup && Key == Qt::Key_Escape)
    {
      done(IDCANCEL);
      return true;
    }
  }
  return TParentModalForm::eventFilter(Watched, Event);
}

bool CustomFollowUp(QWidget* Owner, TFollowUpValues& Values)
{
  TFollowForm Dialog(Owner);
  Dialog.Prepare(Values);
  if (Dialog.ShowParentModal() != IDOK)
    return false;
  // Replaces the whole structure, so after a cancel the caller's title and dates are as they were.
  Values = Dialog.Values();
  return true;
}
