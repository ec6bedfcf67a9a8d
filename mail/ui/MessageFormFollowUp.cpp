#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "mail/FollowUp.h"
#include "mail/ui/FollowForm.h"
#include "mail/ui/MessageForm.h"
#include "mail/ui/ReportedStep.h"
#include "model/mail/Message.h"
#include "model/types/Reminder.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

namespace
{
constexpr int FollowUpMenuText = /*lang*/ 4700;
constexpr int StartText = /*lang*/ 4713;
constexpr int DueText = /*lang*/ 4714;
constexpr int CompletedOnText = /*lang*/ 4717;
constexpr int RemindersText = /*lang*/ 866;

struct TFollowUpItem
{
  const char* Name;
  TFollowUpAction Action;
};
const TFollowUpItem FollowUpItems[] = {
  {"FolTodayMI", faToday},     {"FolTomorMI", faTomorrow},       {"FolThisWMI", faThisWeek},
  {"FolNextWMI", faNextWeek},  {"FolNoDateMI", faNoDate},        {"FolCustMI", faCustom},
  {"FolSetRemMI", faSetReminder}, {"MarkCompleteMI", faComplete}, {"ClearFlagMI", faClear},
};

QString LongDate(TDateTime Value)
{
  return DateForm(DefaultFormatSettings().LongDateFormat, Value);
}

QString LongDateTime(TDateTime Value)
{
  return LongDate(Value) + u' ' + DateForm(DefaultFormatSettings().ShortTimeFormat, Value);
}
}

void TMessageForm::CreateFollowUp()
{
  FollowUpSMI = CommandsPM->addMenu(QString());
  FollowUpSMI->setObjectName(QStringLiteral("FollowUpSMI"));
  SetLangTag(FollowUpSMI->menuAction(), FollowUpMenuText);
  for (const TFollowUpItem& Item : FollowUpItems)
  {
    if (Item.Action == faCustom || Item.Action == faComplete)
      FollowUpSMI->addSeparator();
    QAction* Action = FollowUpSMI->addAction(QString());
    Action->setObjectName(QLatin1String(Item.Name));
    Action->setData(int(Item.Action));
    Action->setCheckable(Item.Action != faCustom && Item.Action != faSetReminder && Item.Action != faClear);
    SetLangTag(Action, int(Item.Action));
    connect(Action, &QAction::triggered, this, [this, Action] { Reported([this, Action] { FolTodayCMIClick(Action); }); });
  }
  connect(FollowUpSMI, &QMenu::aboutToShow, this, [this] { FollowUpSMIPopup(); });

  FollowPan = new QWidget(this);
  FollowPan->setObjectName(QStringLiteral("FollowPan"));
  FollowPan->setAutoFillBackground(true);
  QPalette White = FollowPan->palette();
  White.setColor(QPalette::Window, White.color(QPalette::Base));
  FollowPan->setPalette(White);
  auto* Layout = new QHBoxLayout(FollowPan);
  Layout->setContentsMargins(SPix(this, 6), SPix(this, 2), SPix(this, 6), SPix(this, 2));
  FollowBtn = new QToolButton(FollowPan);
  FollowBtn->setObjectName(QStringLiteral("FollowBtn"));
  FollowBtn->setAutoRaise(true);
  FollowBtn->setText(QStringLiteral("\u2691"));
  FollowBtn->setMenu(FollowUpSMI);
  FollowBtn->setPopupMode(QToolButton::InstantPopup);
  FollowLab = new QLabel(FollowPan);
  FollowLab->setObjectName(QStringLiteral("FollowLab"));
  FollowLab->setTextFormat(Qt::PlainText);
  FollowLab->setWordWrap(true);
  Layout->addWidget(FollowBtn);
  Layout->addWidget(FollowLab, 1);
  // Directly above the pages.
  auto* Window = static_cast<QVBoxLayout*>(layout());
  Window->insertWidget(Window->indexOf(PageControl1), FollowPan);
  FollowPan->hide();
}

void TMessageForm::FollowUpSMIPopup()
{
  const bool Stored = FMessage && !FKey.isEmpty();
  std::unique_ptr<TToDoList> FollowUps;
  if (Stored)
  {
    FollowUps = std::make_unique<TToDoList>(FDB);
    FollowUps->LoadFollowUpFor(FMessage->GetidItem());
  }
  TToDo* FollowUp = FollowUps && FollowUps->Count() > 0 ? FollowUps->Items(0) : nullptr;
  const TFollowUpAction Checked = CheckedFollowUp(FollowUp, FollowUpDay(Clock::Now()));
  for (QAction* Action : FollowUpSMI->actions())
  {
    if (Action->isSeparator())
      continue;
    Action->setChecked(Action->data().toInt() == int(Checked));
    Action->setEnabled(Stored && (Action->data().toInt() != faClear || FollowUp));
  }
}

void TMessageForm::FolTodayCMIClick(QAction* Item)
{
  if (!FMessage || FKey.isEmpty())
    return;
  const auto Action = TFollowUpAction(Item->data().toInt());
  TFollowUpValues Values;
  if (Action == faCustom || Action == faSetReminder)
  {
    TToDoList FollowUps(FDB);
    FollowUps.LoadFollowUpFor(FMessage->GetidItem());
    Values = FollowUpDialogStart(FollowUps.Count() == 1 ? FollowUps.Items(0) : nullptr, Action,
                                 FollowUpDay(Clock::Now()));
    if (!CustomFollowUp(this, Values))
    {
      UpdateFollowUp();
      return;
    }
  }
  FollowUpMessage(*FMessage, Action, &Values);
  UpdateFollowUp();
}

void TMessageForm::UpdateFollowUp()
{
  if (!FollowPan)
    return;
  if (!FMessage || FKey.isEmpty())
  {
    FollowPan->hide();
    return;
  }
  TToDoList FollowUps(FDB);
  FollowUps.LoadFollowUpFor(FMessage->GetidItem());
  if (FollowUps.Count() == 0)
  {
    FollowPan->hide();
    return;
  }
  TToDo& FollowUp = *FollowUps.Items(0);
  QString Title = FollowUpTitleText(FollowUp.GetTitleHTML());
  if (Title.isEmpty())
    Title = DefaultFollowUpTitle();
  QString Text = Title + u'.';
  const bool Complete = FollowUp.FCompletion == 100;
  FollowBtn->setText(Complete ? QStringLiteral("\u2713") : QStringLiteral("\u2691"));
  if (Complete)
    Text += QStringLiteral("  ") + FormatText(GetLangStr(CompletedOnText), {LongDateTime(FollowUp.FCompleted)});
  else
  {
    if (!FollowUp.FStartTime.IsNone())
      Text += QStringLiteral("  ") + GetLangStr(StartText) + u' ' + LongDate(FollowUp.FStartTime) + u'.';
    if (!FollowUp.FEndTime.IsNone())
      Text += QStringLiteral("  ") + GetLangStr(DueText) + u' ' + LongDate(FollowUp.GetDueDate()) + u'.';
    const TDateTime Reminder = FollowUp.GetReminder().GetTime();
    if (!Reminder.IsNone())
      Text += QStringLiteral("  ") + GetLangStr(RemindersText).remove(u'&').remove(u':') + QStringLiteral(": ") +
              LongDateTime(Reminder) + u'.';
  }
  FollowLab->setText(Text);
  FollowPan->show();
}
