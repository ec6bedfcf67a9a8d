/*
 * Changes the dates of the selected calendar items, either by setting a new start or end or by
 * shifting both by an amount of time. The constructor builds the controls, restores the choices
 * kept from the last OK and adapts the dialog to the item types selected. UpdateEnabled works out
 * which controls count, and Apply reads that enabled state, so it has to be current when OK is
 * pressed. Apply computes new dates item by item, moves the reminders along, sends meeting updates
 * where agreed and finally has Remember store the choices.
 */
#include "app/calendar/TasksMoveDialog.h"

#include "app/calendar/DayEdit.h"

#include "controls/MyTimeCombo.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "model/items/ItemUtils.h"
#include "model/types/Reminder.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"
#include "services/sendmail/MeetingInvites.h"
#include "services/sendmail/SendMail.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace
{
constexpr int OKText = /*lang*/ 10;
constexpr int NowText = /*lang*/ 63;
constexpr int StartText = /*lang*/ 878;
constexpr int EndOfEventText = /*lang*/ 879;
constexpr int EndText = /*lang*/ 886;
constexpr int AllDayText = /*lang*/ 887;
constexpr int NoneTimeText = /*lang*/ 899;
constexpr int HoursText = /*lang*/ 902;
constexpr int MinutesText = /*lang*/ 903;
constexpr int UnitsText = /*lang*/ 904;
constexpr int SetDateText = /*lang*/ 981;
constexpr int KeepDurationText = /*lang*/ 982;
constexpr int MoveText = /*lang*/ 983;
constexpr int ByText = /*lang*/ 984;
constexpr int DirectionsText = /*lang*/ 985;
constexpr int CaptionText = /*lang*/ 986;
constexpr int NoneText = /*lang*/ 987;
constexpr int DateText = /*lang*/ 2505;
constexpr int TimeText = /*lang*/ 2506;

// The choices of the last OK, for the rest of the run.
struct TKept
{
  // False until an OK has gone through; the constructor then leaves its own defaults for the mode
  // and the ticks in place.
  bool Known = false;
  int Mode = 0;  // 0 shifting; else 1 start, 2 end, 4 keep duration, 8 all-day (3 for none of them)
  // Object names of the ticked boxes that are direct children of the dialog.
  QStringList Ticked;
  int Amount = 1;
  // An index into the unit list, in the order MoveDate switches on: 1 is hours.
  int Unit = 1;
  int Direction = 0;
};

// One value shared by every dialog of the run, returned by reference so that Remember and
// ResetTasksMoveChoices can write to it.
TKept& Kept()
{
  static TKept Value;
  return Value;
}

bool HasTimeOfDay(TDateTime Value)
{
  return Value.Value() != std::trunc(Value.Value());
}

// The result is a fraction of a day from 0 up to but not including 1, so 0.25 is 06:00. Rounding
// down rather than towards zero keeps it from going negative.
double TimeOfDay(TDateTime Value)
{
  return Value.Instant() - std::floor(Value.Instant());
}

TDateTime DayOf(TDateTime Value)
{
  return TDateTime(std::trunc(Value.Value()));
}

// The time of day of a time box; its "none" is no time of day, a whole day.
double ComboTime(const TMyTimeCombo* Combo)
{
  // Apply depends on this 0 for to-dos, where a due time of 0 means the whole day.
  return Combo->IsNone() ? 0 : TimeOfDay(Combo->Time());
}

TDateTime PickedDay(const QDateEdit* Edit)
{
  return TDateTime::FromQDate(Edit->date());
}

QToolButton* ClearButton(QWidget* Parent, const char* Name)
{
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(Name);
  Button->setText(QStringLiteral("×"));
  Button->setFocusPolicy(Qt::NoFocus);
  return Button;
}

QDateEdit* DatePicker(QWidget* Parent, const char* Name)
{
  // Tab leaves the date, as in the editors, instead of stepping through its parts.
  auto* Edit = new TDayEdit(Parent);
  Edit->setObjectName(Name);
  Edit->setCalendarPopup(true);
  Edit->setDate(Clock::Today());
  return Edit;
}

TMyTimeCombo* TimeCombo(QWidget* Parent, const char* Name)
{
  auto* Combo = new TMyTimeCombo(Parent);
  Combo->setObjectName(Name);
  Combo->SetHoursText(GetLangStr(HoursText));
  Combo->SetMinutesText(GetLangStr(MinutesText));
  Combo->OKString = GetLangStr(OKText);
  Combo->NowString = GetLangStr(NowText);
  return Combo;
}

QRadioButton* LangRadio(QWidget* Parent, const char* Name, int Text)
{
  auto* Button = new QRadioButton(Parent);
  Button->setObjectName(Name);
  SetTag(Button, -Text);
  return Button;
}
}

// Types below 32 are collected in FItemTypes, on which OnlyToDos and OnlyEvents decide; an item of
// a higher type does not count against either.
TTasksMoveDialog::TTasksMoveDialog(QWidget* owner, TBaseTaskList& Tasks, const QString& Selected)
  : TParentModalForm(owner), FTasks(Tasks), FSelected(Selected)
{
  setObjectName("TasksMoveDialog");
  SetTag(this, -CaptionText);
  for (const QString& ID : SplitIDs(Selected))
    if (const int Type = GetItemType(ID.toLongLong()); Type < 32)
      FItemTypes.insert(Type);

  SetDateRB = LangRadio(this, "SetDateRB", SetDateText);
  SetDateRB->setChecked(true);
  StartCB = NewLangCheckBox(this, "StartCB", StartText);
  StartCB->setChecked(true);
  StartNoneCB = NewLangCheckBox(this, "StartNoneCB", NoneText);
  StartDateCB = NewLangCheckBox(this, "StartDateCB", DateText);
  StartDateCB->setChecked(true);
  StartDateDTP = DatePicker(this, "StartDateDTP");
  StartTimeCB = NewLangCheckBox(this, "StartTimeCB", TimeText);
  StartTimeCB->setChecked(true);
  StartTimeDTP = TimeCombo(this, "StartTimeDTP");
  StartTimeClearBtn = ClearButton(this, "StartTimeClearBtn");
  EndCB = NewLangCheckBox(this, "EndCB", EndText);
  EndNoneCB = NewLangCheckBox(this, "EndNoneCB", NoneText);
  AllDayCB = NewLangCheckBox(this, "AllDayCB", AllDayText);
  // Boxes on this panel are not direct children of the dialog, so the searches by
  // FindDirectChildrenOnly pass them over. KeepDurationCB is remembered through the mode bits
  // instead.
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  EndDateCB = NewLangCheckBox(Panel1, "EndDateCB", DateText);
  EndDateCB->setChecked(true);
  EndDateDTP = DatePicker(Panel1, "EndDateDTP");
  EndTimeCB = NewLangCheckBox(Panel1, "EndTimeCB", TimeText);
  EndTimeCB->setChecked(true);
  EndTimeDTP = TimeCombo(Panel1, "EndTimeDTP");
  EndTimeClearBtn = ClearButton(Panel1, "EndTimeClearBtn");
  KeepDurationCB = NewLangCheckBox(Panel1, "KeepDurationCB", KeepDurationText);
  KeepDurationCB->setChecked(true);
  // The shift's boxes stand on the dialog beside the set-date button, so that the arrow keys
  // go from one mode to the other.
  MoveRB = LangRadio(this, "MoveRB", MoveText);
  Label1 = NewLangLabel(this, ByText);
  Label1->setObjectName("Label1");
  MoveEd = new QSpinBox(this);
  MoveEd->setObjectName("MoveEd");
  // The amount is at least 1; the direction box supplies the sign.
  MoveEd->setRange(1, 1000);
  MoveEd->setValue(1);
  MoveCB = new QComboBox(this);
  MoveCB->setObjectName("MoveCB");
  // The entries have to stand in the order of the cases in MoveDate: minutes, hours, days, months,
  // years.
  MoveCB->addItems(GetLangStr(UnitsText).split(u'\r'));
  DirectionCB = new QComboBox(this);
  DirectionCB->setObjectName("DirectionCB");
  DirectionCB->addItems(GetLangStr(DirectionsText).split(u'\r'));
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  // Existing connections from the button to the dialog are dropped first, so that a click ends
  // with IDNO alone and runs no second handler.
  CancelBtn->disconnect(this);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(IDNO); });
  OKBtn->disconnect(this);
  // The dialog stays open when Apply returns false, which happens when its question is cancelled.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (Apply())
      done(IDOK);
  });

  // The start's row and the end's, then the panel of the end's date and time and the shift.
  auto* Grid = new QGridLayout;
  Grid->addWidget(SetDateRB, 0, 0, 1, 4);
  Grid->addWidget(StartCB, 1, 0);
  Grid->addWidget(StartNoneCB, 1, 1);
  Grid->addWidget(StartDateCB, 2, 1);
  Grid->addWidget(StartDateDTP, 2, 2);
  Grid->addWidget(StartTimeCB, 3, 1);
  auto* StartTimeRow = new QHBoxLayout;
  StartTimeRow->addWidget(StartTimeDTP, 1);
  StartTimeRow->addWidget(StartTimeClearBtn);
  Grid->addLayout(StartTimeRow, 3, 2);
  Grid->addWidget(EndCB, 4, 0);
  Grid->addWidget(EndNoneCB, 4, 1);
  Grid->addWidget(AllDayCB, 4, 2);
  auto* PanelGrid = new QGridLayout(Panel1);
  PanelGrid->setContentsMargins(0, 0, 0, 0);
  PanelGrid->addWidget(EndDateCB, 0, 1);
  PanelGrid->addWidget(EndDateDTP, 0, 2);
  PanelGrid->addWidget(EndTimeCB, 1, 1);
  auto* EndTimeRow = new QHBoxLayout;
  EndTimeRow->addWidget(EndTimeDTP, 1);
  EndTimeRow->addWidget(EndTimeClearBtn);
  PanelGrid->addLayout(EndTimeRow, 1, 2);
  PanelGrid->addWidget(KeepDurationCB, 2, 0, 1, 3);
  PanelGrid->setColumnMinimumWidth(0, 20);
  auto* MoveRow = new QHBoxLayout;
  MoveRow->addSpacing(20);
  MoveRow->addWidget(Label1);
  MoveRow->addWidget(MoveEd);
  MoveRow->addWidget(MoveCB, 1);
  MoveRow->addWidget(DirectionCB, 1);
  auto* Column = new QVBoxLayout(this);
  Column->addLayout(Grid);
  Column->addWidget(Panel1);
  Column->addWidget(MoveRB);
  Column->addLayout(MoveRow);
  Column->addStretch();
  Column->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  // The dialog keeps to the size its layout asks for, so it follows the controls hidden further
  // down.
  Column->setSizeConstraint(QLayout::SetFixedSize);
  SetLangStr(this);

  // The remembered choices, then the layout for what is selected.
  const TKept& Choices = Kept();
  if (Choices.Known)
  {
    (Choices.Mode == 0 ? MoveRB : SetDateRB)->setChecked(true);
    // Mode 5, for example, is 1 + 4: start and keep duration are ticked, end and all-day unticked.
    // Mode 0 carries no such bits, so these boxes are left alone.
    if (Choices.Mode != 0)
    {
      StartCB->setChecked(Choices.Mode & 1);
      EndCB->setChecked(Choices.Mode & 2);
      KeepDurationCB->setChecked(Choices.Mode & 4);
      AllDayCB->setChecked(Choices.Mode & 8);
    }
    for (const QString& Name : Choices.Ticked)
      if (auto* Box = findChild<QCheckBox*>(Name, Qt::FindDirectChildrenOnly))
        Box->setChecked(true);
  }
  StartNoneCB->setVisible(OnlyToDos());
  EndNoneCB->setVisible(OnlyToDos());
  if (!OnlyToDos())
  {
    // Kept from a run over to-dos, a "none" would take away the dates it cannot show.
    StartNoneCB->setChecked(false);
    EndNoneCB->setChecked(false);
  }
  AllDayCB->setVisible(!OnlyToDos());
  // A tick kept from a run over events must not survive here, as the box is for selections of
  // events alone.
  if (!OnlyEvents())
    AllDayCB->setChecked(false);
  if (OnlyToDos())
  {
    for (TMyTimeCombo* Combo : {StartTimeDTP, EndTimeDTP})
    {
      Combo->NoneString = GetLangStr(NoneTimeText);
      Combo->SetNone();
    }
  }
  else
  {
    // SetLangStr has already run, so the new wording is also put on the box directly.
    SetTag(EndCB, -EndOfEventText);
    EndCB->setText(GetLangStr(EndOfEventText).remove(u'&'));
    StartTimeClearBtn->hide();
    EndTimeClearBtn->hide();
    const double Now = Clock::Now().Value();
    // A day has 144 steps of ten minutes, and adding 0.5 before rounding goes on to the next step:
    // 10:03 is step 60.3, becomes 60.8 and rounds to 61, which is 10:10. The end is preset an hour
    // after that.
    const double Rounded = std::round(Now * 144 + 0.5) / 144;
    StartTimeDTP->SetTime(TDateTime(Rounded - std::floor(Rounded)));
    EndTimeDTP->SetTime(TDateTime(Rounded - std::floor(Rounded) + 1.0 / 24));
  }

  // The clicked signal does not fire for setChecked calls, so the state restored above needs the
  // explicit UpdateEnabled call below.
  for (QAbstractButton* Button : std::initializer_list<QAbstractButton*>{
         SetDateRB, MoveRB, StartCB, StartNoneCB, StartDateCB, StartTimeCB, EndCB, EndNoneCB, AllDayCB, EndDateCB,
         EndTimeCB, KeepDurationCB})
    connect(Button, &QAbstractButton::clicked, this, [this] { UpdateEnabled(); });
  connect(StartTimeClearBtn, &QToolButton::clicked, this, [this] { StartTimeDTP->SetNone(); });
  connect(EndTimeClearBtn, &QToolButton::clicked, this, [this] { EndTimeDTP->SetNone(); });
  UpdateEnabled();
  // These apply even when nothing has been kept yet; the defaults in TKept then give one hour in
  // the first direction.
  MoveEd->setValue(Choices.Amount);
  MoveCB->setCurrentIndex(Choices.Unit);
  DirectionCB->setCurrentIndex(Choices.Direction);
}

// The set must hold exactly this one type, so a mixed or empty selection gives false.
bool TTasksMoveDialog::OnlyToDos() const
{
  return FItemTypes == std::set<int>{itToDo};
}

bool TTasksMoveDialog::OnlyEvents() const
{
  return FItemTypes == std::set<int>{itTask};
}

// Has to run after every change of a button or box, because Apply skips a start, end or all-day
// box that is disabled even if it is ticked.
void TTasksMoveDialog::UpdateEnabled()
{
  const bool SetDate = SetDateRB->isChecked();
  AllDayCB->setEnabled(OnlyEvents() && SetDate);
  for (QWidget* Control : std::initializer_list<QWidget*>{Label1, MoveEd, MoveCB, DirectionCB})
    Control->setEnabled(!SetDate);
  // With both ends set, the length follows from them and there is nothing to keep.
  KeepDurationCB->setEnabled(SetDate && !(StartCB->isChecked() && EndCB->isChecked()));
  // A ticked start locks the end and a ticked end alone locks the start. To change over, the user
  // unticks the one in use, which leads to the other branch and frees both.
  if (KeepDurationCB->isChecked() && (StartCB->isChecked() || EndCB->isChecked()))
  {
    // With the length kept only one end can be set.
    StartCB->setEnabled(SetDate && StartCB->isChecked());
    EndCB->setEnabled(SetDate && !StartCB->isChecked());
  }
  else
  {
    StartCB->setEnabled(SetDate);
    EndCB->setEnabled(SetDate);
  }
  const bool AllDay = AllDayCB->isChecked() && AllDayCB->isEnabled();
  const struct
  {
    QCheckBox* Main;
    QCheckBox* None;
    QCheckBox* Date;
    QCheckBox* Time;
    QDateEdit* Picker;
    TMyTimeCombo* Combo;
    QToolButton* Clear;
  } Ends[] = {{StartCB, StartNoneCB, StartDateCB, StartTimeCB, StartDateDTP, StartTimeDTP, StartTimeClearBtn},
              {EndCB, EndNoneCB, EndDateCB, EndTimeCB, EndDateDTP, EndTimeDTP, EndTimeClearBtn}};
  for (const auto& End : Ends)
  {
    // Each line reads the enabled state set by the lines before it, so their order matters: none
    // needs the main box, the date needs none unticked, the time needs the date to be available.
    // For selections other than to-dos the none box is hidden but still a link in this chain,
    // which works because the constructor unticks it.
    End.None->setEnabled(End.Main->isEnabled() && End.Main->isChecked());
    End.Date->setEnabled(End.None->isEnabled() && !End.None->isChecked());
    End.Time->setEnabled(End.Date->isEnabled() && !AllDay);
    End.Picker->setEnabled(End.Date->isEnabled() && End.Date->isChecked());
    End.Combo->setEnabled(End.Time->isEnabled() && End.Time->isChecked());
    End.Clear->setEnabled(End.Combo->isEnabled());
  }
}

// A missing date stays missing, so shifting never gives an item an end it did not have.
TDateTime TTasksMoveDialog::MoveDate(TDateTime Value) const
{
  if (Value.IsNone())
    return Value;
  // The second direction turns the amount negative: 3 becomes -3, and with the first unit the date
  // moves by -3/1440 of a day, three minutes back. The divisors are floating-point because integer
  // division would turn such small shifts into 0.
  const int N = MoveEd->value() * (DirectionCB->currentIndex() == 1 ? -1 : 1);
  switch (MoveCB->currentIndex())
  {
  case 0: return IncDays(Value, N / 1440.0);
  case 1: return IncDays(Value, N / 24.0);
  case 2: return IncDays(Value, N);
  case 3: return IncMonth(Value, N);
  default: return IncMonth(Value, 12 * N);
  }
}

bool TTasksMoveDialog::Apply()
{
  const QStringList IDs = SplitIDs(FSelected);
  // The items are asked in turn until one gives something other than -1, and that answer then
  // holds for the whole selection. Asking before the main loop means a cancel leaves all items
  // untouched.
  int Answer = -1;
  for (const QString& ID : IDs)
    if (auto* Item = dynamic_cast<TBaseTask*>(FTasks.FindItem(ID.toLongLong())))
      if (Answer = AskForUpdate(*Item, false); Answer != -1)
        break;
  if (Answer == IDCANCEL)
    return false;

  for (const QString& ID : IDs)
  {
    auto* Item = dynamic_cast<TBaseTask*>(FTasks.FindItem(ID.toLongLong()));
    if (!Item)
      continue;
    const bool IsToDo = dynamic_cast<TToDo*>(Item) != nullptr;
    // Both old dates are copied before any setter runs, since the length, the comparison and the
    // reminder shift are worked out from them.
    const TDateTime S = Item->FStartTime;
    const TDateTime E = Item->FEndTime;
    TDateTime NewStart = S;
    TDateTime NewEnd = E;
    if (SetDateRB->isChecked())
    {
      // The old length in days, or -1 if either end is missing; the tests for D >= 0 then leave
      // the other end alone.
      double D = !S.IsNone() && !E.IsNone() ? DaysBetween(S, E) : -1;
      // While the box is enabled its state is applied both ways, so an unticked box takes the
      // all-day mark off.
      if (auto* Event = dynamic_cast<TTask*>(Item); Event && AllDayCB->isEnabled())
        Event->SetAllDay(AllDayCB->isChecked());
      if (StartCB->isEnabled() && StartCB->isChecked())
      {
        // Whatever is not ticked comes from the old start: 5 March 09:00 with only the date set to
        // 8 March becomes 8 March 09:00. A time alone needs an old start to supply the day.
        if (StartNoneCB->isChecked())
          NewStart = TDateTime();
        else if (StartDateCB->isChecked())
          NewStart = IncDays(PickedDay(StartDateDTP), StartTimeCB->isChecked() ? ComboTime(StartTimeDTP) : TimeOfDay(S));
        else if (StartTimeCB->isChecked() && !S.IsNone())
          NewStart = IncDays(DayOf(S), ComboTime(StartTimeDTP));
        if (KeepDurationCB->isChecked() && D >= 0 && !NewStart.IsNone())
        {
          // An event from 09:00 to 10:30 moved to 14:00 ends at 15:30. A to-do from 10 March 09:00
          // to 11 March 09:00 set to 12 March without a time would end at 13 March 00:00, and the
          // step below makes that 14 March 00:00.
          NewEnd = IncDays(NewStart, D);
          // A to-do due on a whole day keeps being due at a midnight only when it was before.
          if (IsToDo && !HasTimeOfDay(NewEnd) && HasTimeOfDay(S))
            NewEnd = IncDays(NewEnd, 1);
        }
      }
      if (EndCB->isEnabled() && EndCB->isChecked())
      {
        if (EndNoneCB->isChecked())
          NewEnd = TDateTime();
        else
        {
          const TDateTime Day = EndDateCB->isChecked() ? PickedDay(EndDateDTP) : DayOf(E);
          const double Time = EndTimeCB->isChecked() ? ComboTime(EndTimeDTP) : TimeOfDay(E);
          // Events take the time as it is, even midnight; a to-do with time 0 goes to the other
          // branch.
          if (!IsToDo || Time != 0)
            NewEnd = IncDays(Day, Time);
          else
          {
            // A due date without a time is the next midnight.
            NewEnd = IncDays(Day, 1);
            // The extra day cancels the one just added to the end. A to-do from 5 March 09:00 to
            // 17:00 set due on 8 March without a time ends at 9 March 00:00; D grows from 8 to 32
            // hours, so the start becomes 7 March 16:00, still 8 hours before 8 March begins.
            if (HasTimeOfDay(E) && D >= 0)
              D += 1;
          }
          if (KeepDurationCB->isChecked() && D >= 0)
            NewStart = IncDays(NewEnd, -D);
        }
      }
    }
    else
    {
      NewStart = MoveDate(S);
      NewEnd = MoveDate(E);
    }
    // With both dates as before, the setters, the reminders and the invitations are passed over.
    if (NewStart == S && NewEnd == E)
      continue;
    // The start decides how far the reminders move; the end stands in when there is no start
    // before or after. A to-do with just an end going from 5 to 7 March gives 2.
    const double Shift = !S.IsNone() && !NewStart.IsNone() ? DaysBetween(S, NewStart)
                         : !E.IsNone() && !NewEnd.IsNone() ? DaysBetween(E, NewEnd)
                                                           : 0;
    // Set so that neither end is held at the other's old place on the way.
    if (auto* ToDo = dynamic_cast<TToDo*>(Item))
    {
      // The flag is read before the dates are cleared and put back afterwards, but an item left
      // with neither date is not shown in the schedule.
      const bool Shown = ToDo->GetShowInSchedule();
      ToDo->SetStartTime(TDateTime());
      ToDo->SetEndTime(NewEnd);
      ToDo->SetStartTime(NewStart);
      ToDo->SetShowInSchedule(Shown && !(NewStart.IsNone() && NewEnd.IsNone()));
    }
    else
    {
      Item->SetStartTime(NewStart);
      Item->SetEndTime(NewEnd);
    }
    if (Shift != 0)
      Item->GetReminders().ChangeTime(Shift);

    if (Answer == IDYES && CheckNeedInviteUpdate(Item))
    {
      QString Recipients;
      PrepareTaskToUpdateInvite(*Item, true, Recipients);
      if (!Recipients.isEmpty())
      {
        // The mail call is given the database and the item's id, not the item, so the new dates
        // have to be stored first.
        Item->Store(false);
        SendTasksByEMail(Item->GetDB(), QString::number(Item->GetidItem()), Recipients, true,
                         Item->GetidParent() != 0, nullptr);
      }
    }
  }
  // Reached only when the changes went through, so a cancelled question leaves the earlier choices
  // as they were.
  Remember();
  return true;
}

void TTasksMoveDialog::Remember()
{
  TKept& Choices = Kept();
  Choices.Known = true;
  if (MoveRB->isChecked())
    Choices.Mode = 0;
  else
  {
    Choices.Mode = (StartCB->isChecked() ? 1 : 0) | (EndCB->isChecked() ? 2 : 0) |
                   (KeepDurationCB->isChecked() ? 4 : 0) | (AllDayCB->isChecked() ? 8 : 0);
    // A 0 would read as shifting when the dialog opens again, so a set-date run with none of these
    // boxes ticked is kept as 3.
    if (Choices.Mode == 0)
      Choices.Mode = 3;
  }
  Choices.Ticked.clear();
  for (QCheckBox* Box : findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly))
    if (Box->isChecked())
      Choices.Ticked << Box->objectName();
  Choices.Amount = MoveEd->value();
  Choices.Unit = MoveCB->currentIndex();
  Choices.Direction = DirectionCB->currentIndex();
}

// Returns true only when the changes were applied. Without an owner the active window becomes the
// parent.
bool TasksMove(QWidget* owner, TBaseTaskList& Tasks, const QString& Selected)
{
  TTasksMoveDialog Dialog(owner ? owner : QApplication::activeWindow(), Tasks, Selected);
  return Dialog.ShowParentModal() == IDOK;
}

// Puts back the defaults, with Known false, so the next dialog opens as on the first use.
void ResetTasksMoveChoices()
{
  Kept() = TKept();
}
