/*
 * Lets the user set and see the follow-up of one mail message, through a menu of actions and a bar
 * that describes the result. Both work in one of two modes, chosen by FollowUpsAreToDos: the
 * follow-up is either the message's own flag or a to-do looked up by the message's item id. The
 * menu asks its owner for the current message each time it opens or an item is chosen, writes
 * through FollowUpMessage and then reports back. The bar watches nothing by itself, so
 * UpdateFollowUp has to be called again to show a new state.
 */
#include "mail/ui/FollowUpControls.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/TagText.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "mail/FollowUp.h"
#include "mail/runs/Outbox.h"
#include "mail/ui/FollowForm.h"
#include "mail/ui/ReportedStep.h"
#include "model/mail/Message.h"
#include "model/types/Reminder.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "richtext/TagTextConverters.h"

namespace
{
constexpr int FollowUpMenuText = /*lang*/ 4700;
constexpr int StartText = /*lang*/ 4713;
constexpr int DueText = /*lang*/ 4714;
constexpr int CompletedOnText = /*lang*/ 4717;
constexpr int RemindersText = /*lang*/ 866;

struct TFollowUpMenuItem
{
  const char* Name;
  TFollowUpAction Action;
};
// The order here is the order in the menu; the constructor puts separators before faCustom and
// faComplete.
const TFollowUpMenuItem FollowUpMenuItems[] = {
  {"FolTodayMI", faToday},     {"FolTomorMI", faTomorrow},       {"FolThisWMI", faThisWeek},
  {"FolNextWMI", faNextWeek},  {"FolNoDateMI", faNoDate},        {"FolCustMI", faCustom},
  {"FolSetRemMI", faSetReminder}, {"MarkCompleteMI", faComplete}, {"ClearFlagMI", faClear},
};

QString FollowUpLongDate(TDateTime Value)
{
  return DateForm(DefaultFormatSettings().LongDateFormat, Value);
}

QString FollowUpLongDateTime(TDateTime Value)
{
  return FollowUpLongDate(Value) + u' ' + DateForm(DefaultFormatSettings().ShortTimeFormat, Value);
}
}

// The HTML converter is installed only where none is set yet, so one put in place earlier stays in
// use.
TFollowUpMenu::TFollowUpMenu(QWidget* Parent, std::function<TMessage*()> CurrentMessage,
                             std::function<void(bool Written)> Changed)
  : QMenu(Parent), FCurrentMessage(std::move(CurrentMessage)), FChanged(std::move(Changed))
{
  // A new follow-up keeps an HTML body's formatting as the formatted text of to-dos.
  if (!FollowUpTextFromHTML)
    FollowUpTextFromHTML = [](const QString& HTML) { return OptimizeTagText(MSHTMLToTagText(HTML, false), false, true); };
  setObjectName(QStringLiteral("FollowUpSMI"));
  SetLangTag(menuAction(), FollowUpMenuText);
  for (const TFollowUpMenuItem& Item : FollowUpMenuItems)
  {
    if (Item.Action == faCustom || Item.Action == faComplete)
      addSeparator();
    QAction* Action = addAction(QString());
    Action->setObjectName(QLatin1String(Item.Name));
    Action->setData(int(Item.Action));
    // Custom, set reminder and clear are commands without a state of their own, so they take no
    // check mark.
    Action->setCheckable(Item.Action != faCustom && Item.Action != faSetReminder && Item.Action != faClear);
    // The action's value doubles as the number of its language text, so renumbering
    // TFollowUpAction would also change the captions.
    SetLangTag(Action, int(Item.Action));
    connect(Action, &QAction::triggered, this, [this, Action] { Reported([this, Action] { FolTodayCMIClick(Action); }); });
  }
  connect(this, &QMenu::aboutToShow, this, [this] { FollowUpSMIPopup(); });
}

void TFollowUpMenu::FollowUpSMIPopup()
{
  TMessage* Message = FCurrentMessage();
  if (!FollowUpsAreToDos())
  {
    // The message's own flag: no dates to check, nothing for the dialog to keep.
    for (QAction* Action : actions())
    {
      const int Command = Action->data().toInt();
      Action->setVisible(Command != faCustom && Command != faSetReminder);
      Action->setChecked(false);
      // An unflagged message can be given a follow-up but has none to clear or complete; with no
      // message every item is off.
      Action->setEnabled(Message && (Message->GetFlagged() || (Command != faClear && Command != faComplete)));
    }
    return;
  }
  // Declared outside the block because FollowUp points into this list and is needed until the loop
  // below ends.
  std::unique_ptr<TToDoList> FollowUps;
  if (Message)
  {
    FollowUps = std::make_unique<TToDoList>(Message->GetDB());
    FollowUps->LoadFollowUpFor(Message->GetidItem());
  }
  TToDo* FollowUp = FollowUps && FollowUps->Count() > 0 ? FollowUps->Items(0) : nullptr;
  const TFollowUpAction Checked = CheckedFollowUp(FollowUp, FollowUpDay(Clock::Now()));
  for (QAction* Action : actions())
  {
    // Brings back the items that the flag mode hides, in case the mode changed since the menu last
    // opened.
    Action->setVisible(true);
    if (Action->isSeparator())
      continue;
    Action->setChecked(Action->data().toInt() == int(Checked));
    // Unlike in the flag mode, complete stays available without an existing follow-up; only clear
    // needs one.
    Action->setEnabled(Message && (Action->data().toInt() != faClear || FollowUp));
  }
}

void TFollowUpMenu::FolTodayCMIClick(QAction* Item)
{
  TMessage* Message = FCurrentMessage();
  if (!Message)
    return;
  const auto Action = TFollowUpAction(Item->data().toInt());
  TFollowUpValues Values;
  if ((Action == faCustom || Action == faSetReminder) && FollowUpsAreToDos())
  {
    TToDoList FollowUps(Message->GetDB());
    FollowUps.LoadFollowUpFor(Message->GetidItem());
    // The dialog starts from the stored follow-up only when there is exactly one; with none or
    // several it gets null.
    Values = FollowUpDialogStart(FollowUps.Count() == 1 ? FollowUps.Items(0) : nullptr, Action,
                                 FollowUpDay(Clock::Now()));
    if (!CustomFollowUp(parentWidget() ? parentWidget()->window() : nullptr, Values))
    {
      FChanged(false);
      return;
    }
  }
  // Values still holds its defaults for the actions that ask nothing, and for all actions in the
  // flag mode.
  const bool Written = FollowUpMessage(*Message, Action, &Values);
  if (Written)
    // The mail view's follow-up column.
    TellFolderChanged(Message->GetidFolder());
  FChanged(Written);
}

TFollowUpBar::TFollowUpBar(QWidget* Parent, QMenu* Menu) : QWidget(Parent)
{
  setObjectName(QStringLiteral("FollowPan"));
  setAutoFillBackground(true);
  // The automatic fill paints with the Window role, so giving that role the Base colour makes the
  // bar look like the text area.
  QPalette White = palette();
  White.setColor(QPalette::Window, White.color(QPalette::Base));
  setPalette(White);
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(SPix(this, 6), SPix(this, 2), SPix(this, 6), SPix(this, 2));
  FollowBtn = new QToolButton(this);
  FollowBtn->setObjectName(QStringLiteral("FollowBtn"));
  FollowBtn->setAutoRaise(true);
  FollowBtn->setText(QStringLiteral("\u2691"));
  FollowBtn->setMenu(Menu);
  FollowBtn->setPopupMode(QToolButton::InstantPopup);
  FollowLab = new QLabel(this);
  FollowLab->setObjectName(QStringLiteral("FollowLab"));
  // The title comes from the user's to-do, so plain text keeps characters such as < from being
  // read as markup.
  FollowLab->setTextFormat(Qt::PlainText);
  FollowLab->setWordWrap(true);
  Layout->addWidget(FollowBtn);
  Layout->addWidget(FollowLab, 1);
  hide();
}

void TFollowUpBar::UpdateFollowUp(TMessage* Message)
{
  if (!Message)
  {
    hide();
    return;
  }
  if (!FollowUpsAreToDos())
  {
    // An earlier call in the to-do mode may have left the check mark on the button.
    FollowBtn->setText(QStringLiteral("\u2691"));
    FollowLab->setText(DefaultFollowUpTitle() + u'.');
    setVisible(Message->GetFlagged());
    return;
  }
  TToDoList FollowUps(Message->GetDB());
  FollowUps.LoadFollowUpFor(Message->GetidItem());
  if (FollowUps.Count() == 0)
  {
    hide();
    return;
  }
  // The reference points into FollowUps and is valid only while that local list lives. Where
  // several follow-ups exist, the first is shown.
  TToDo& FollowUp = *FollowUps.Items(0);
  QString Title = FollowUpTitleText(FollowUp.GetTitleHTML());
  if (Title.isEmpty())
    Title = DefaultFollowUpTitle();
  QString Text = Title + u'.';
  // Completed means exactly 100 percent; at 99 the bar still shows the flag with the start, due
  // and reminder parts.
  const bool Complete = FollowUp.FCompletion == 100;
  FollowBtn->setText(Complete ? QStringLiteral("\u2713") : QStringLiteral("\u2691"));
  if (Complete)
    Text += QStringLiteral("  ") + FormatText(GetLangStr(CompletedOnText), {FollowUpLongDateTime(FollowUp.FCompleted)});
  else
  {
    if (!FollowUp.FStartTime.IsNone())
      Text += QStringLiteral("  ") + GetLangStr(StartText) + u' ' + FollowUpLongDate(FollowUp.FStartTime) + u'.';
    if (!FollowUp.FEndTime.IsNone())
      Text += QStringLiteral("  ") + GetLangStr(DueText) + u' ' + FollowUpLongDate(FollowUp.GetDueDate()) + u'.';
    const TDateTime Reminder = FollowUp.GetReminder().GetTime();
    // The shared caption may carry an accelerator mark and a colon, so both are taken out before
    // the bar adds its own: "&Reminders:" would become "Reminders: ".
    if (!Reminder.IsNone())
      Text += QStringLiteral("  ") + GetLangStr(RemindersText).remove(u'&').remove(u':') + QStringLiteral(": ") +
              FollowUpLongDateTime(Reminder) + u'.';
  }
  FollowLab->setText(Text);
  show();
}
