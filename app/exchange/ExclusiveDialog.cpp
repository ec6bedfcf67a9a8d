/*
 * Asks the user what to do with an imported event that overlaps busy ones and turns the pressed
 * button into a number for the import. InstallExclusivePrompt hands over a function that opens the
 * window whenever it is called; ShowExclusiveDialog runs the window and reads its result
 * afterwards. The dialog copies titles and times into its controls and keeps no pointer to the
 * tasks.
 */
#include "app/exchange/ExclusiveDialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/Task.h"
#include "model/types/TaskOperations.h"
#include "services/ical/ExclusiveCheck.h"

namespace
{
constexpr int OverlapText = /*lang*/ 2701;
constexpr int QuestionText = /*lang*/ 2702;
// The four answer texts must keep these consecutive numbers, since BtnClick computes the result
// from them: SkipText arrives as -2703, and -2703 + 2701 = -2.
constexpr int SkipText = /*lang*/ 2703;
constexpr int SkipAllText = /*lang*/ 2704;
constexpr int ImportText = /*lang*/ 2705;
constexpr int ImportAllText = /*lang*/ 2706;
constexpr int CancelText = /*lang*/ 11;
}

TExclusiveDialog::TExclusiveDialog(QWidget* owner, TTask& Task, const std::vector<TTask*>& Conflicts)
  : TParentModalForm(owner), FTitle(Task.GetTitle()), FResult(erCancel)
{
  setObjectName("ExclusiveDialog");
  TitleLbl = new QLabel(this);
  TitleLbl->setObjectName("TitleLbl");
  TitleLbl->setWordWrap(true);
  EventsLB = new QListWidget(this);
  EventsLB->setObjectName("EventsLB");
  for (TTask* Busy : Conflicts)
    EventsLB->addItem(FormatTaskTime(Busy->FStartTime, Busy->FEndTime) + QStringLiteral("  ") + Busy->GetTitle());
  QuestionLbl = new QLabel(this);
  QuestionLbl->setObjectName("QuestionLbl");
  QuestionLbl->setWordWrap(true);
  SetTag(QuestionLbl, -QuestionText);

  const auto MakeButton = [this](const char* Name, int Text)
  {
    auto* Button = new QPushButton(this);
    Button->setObjectName(Name);
    SetTag(Button, -Text);
    connect(Button, &QPushButton::clicked, this, [this, Text] { BtnClick(-Text); });
    return Button;
  };
  SkipBtn = MakeButton("SkipBtn", SkipText);
  SkipAllBtn = MakeButton("SkipAllBtn", SkipAllText);
  ImportBtn = MakeButton("ImportBtn", ImportText);
  ImportAllBtn = MakeButton("ImportAllBtn", ImportAllText);
  CancelBtn = DialogLayout::AddButton(this, "CancelBtn", -CancelText, IDCANCEL);
  // Enter skips just this one event, so no busy event is freed by a hasty key press.
  SkipBtn->setDefault(true);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(TitleLbl);
  Layout->addWidget(EventsLB, 1);
  Layout->addWidget(QuestionLbl);
  Layout->addLayout(DialogLayout::ButtonRow({SkipBtn, SkipAllBtn, ImportBtn, ImportAllBtn, CancelBtn}));
  SetLangStr(this);
  setWindowTitle(GetLangSubStr(ImportText, 0).remove(QLatin1Char('&')));
  // Set by hand because the text takes the event's title; the label therefore has no tag.
  TitleLbl->setText(FormatText(GetLangStr(OverlapText), {FTitle}));
  resize(SPix(441), SPix(224));
}

void TExclusiveDialog::BtnClick(int Tag)
{
  // The buttons' texts 2703 .. 2706 stand for the results -2 .. -5.
  FResult = Tag + 2701;
  // All four answers close with IDOK, so callers must read Result() and not the dialog's closing
  // code.
  done(IDOK);
}

int ShowExclusiveDialog(QWidget* owner, TTask& Task, const std::vector<TTask*>& Conflicts)
{
  TExclusiveDialog Dialog(owner, Task, Conflicts);
  Dialog.ShowParentModal();
  return Dialog.Result();
}

void InstallExclusivePrompt()
{
  // The active window is looked up at each conflict, not at installation; it can be null, and the
  // dialog then has no owner.
  SetExclusivePrompt([](TTask& Task, const std::vector<TTask*>& Conflicts)
                     { return ShowExclusiveDialog(QApplication::activeWindow(), Task, Conflicts); });
}
