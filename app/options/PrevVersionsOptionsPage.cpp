/*
 * Lets the user limit how long previous versions are kept, by days and by steps, and delete them
 * all at once. Each limit is a check box tied to a number by LinkBoxAndValue, with 0 standing for
 * no limit. Load and Store move the limits between the controls and Params, while the delete
 * button works on the open database directly.
 */
#include "app/options/PrevVersionsOptionsPage.h"

#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"
#include "model/types/DeletedItem.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int PrevVersionLimitsText = /*lang*/ 2635;  // days|steps
constexpr int DeleteVersionsQuestionText = /*lang*/ 2638;
}  // namespace

TPrevVersionsOptionsPage::TPrevVersionsOptionsPage(TOptionsState& state) : TOptionsPage(state)
{
  // Made without a text tag, unlike the boxes from NewCheckBox: one language text holds both
  // captions, and Load splits it.
  PrevVerDaysCB = new QCheckBox(this);
  PrevVerDaysCB->setObjectName("PrevVerDaysCB");
  PrevVerDaysUD = NewSpinBox("PrevVerDaysUD", 0, 1000);
  PrevVerStepsCB = new QCheckBox(this);
  PrevVerStepsCB->setObjectName("PrevVerStepsCB");
  PrevVerStepsUD = NewSpinBox("PrevVerStepsUD", 0, 1000);
  PrevVerDelBtn = NewButton("PrevVerDelBtn", /*lang*/ 2636);
  // Ticking an empty limit proposes 90 days or 100 steps.
  LinkBoxAndValue(PrevVerDaysCB, PrevVerDaysUD, 90);
  LinkBoxAndValue(PrevVerStepsCB, PrevVerStepsUD, 100);
  connect(PrevVerDelBtn, &QPushButton::clicked, this, &TPrevVersionsOptionsPage::PrevVerDelBtnClick);
  auto* grid = new QGridLayout;
  grid->addWidget(PrevVerDaysCB, 0, 0);
  grid->addWidget(PrevVerDaysUD, 0, 1);
  grid->addWidget(PrevVerStepsCB, 1, 0);
  grid->addWidget(PrevVerStepsUD, 1, 1);
  grid->setColumnStretch(2, 1);
  auto* layout = new QVBoxLayout(this);
  auto* hint = NewLabel(/*lang*/ 2637);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addLayout(grid);
  layout->addSpacing(SPix(this, 8));
  layout->addWidget(PrevVerDelBtn, 0, Qt::AlignLeft);
  layout->addStretch();
}

void TPrevVersionsOptionsPage::PrevVerDelBtnClick()
{
  if (!FState.DB || !FState.DB->Connected())
    return;
  if (PromptMessageBox(GetLangStr(DeleteVersionsQuestionText), GetLangStr(QuestionCaptionText),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Takes effect at once, without waiting for OK, and Cancel does not bring the versions back. The
  // button is then disabled, as nothing is left to delete.
  DeleteAllItemsHistory(*FState.DB);
  PrevVerDelBtn->setEnabled(false);
}

void TPrevVersionsOptionsPage::Load()
{
  // Values outside the range are brought into it: -5 shows as 0 with the box off, 2000 as 1000
  // with the box on, and Store would then write 1000.
  PrevVerDaysUD->setValue(std::clamp(Params::Options.PrevVersionsDays, 0, 1000));
  PrevVerDaysCB->setChecked(Params::Options.PrevVersionsDays > 0);
  PrevVerStepsUD->setValue(std::clamp(Params::Options.PrevVersionsSteps, 0, 1000));
  PrevVerStepsCB->setChecked(Params::Options.PrevVersionsSteps > 0);
  PrevVerDaysCB->setText(GetLangSubStr(PrevVersionLimitsText, 0));
  PrevVerStepsCB->setText(GetLangSubStr(PrevVersionLimitsText, 1));
  const bool open = FState.DB && FState.DB->Connected();
  PrevVerDelBtn->setVisible(open);
  // The history is counted only when a database is open; the test before it keeps a null DB from
  // being dereferenced.
  PrevVerDelBtn->setEnabled(open && GetHistoryCount(*FState.DB) > 0);
}

void TPrevVersionsOptionsPage::Store()
{
  Params::Options.PrevVersionsDays = PrevVerDaysCB->isChecked() ? PrevVerDaysUD->value() : 0;
  Params::Options.PrevVersionsSteps = PrevVerStepsCB->isChecked() ? PrevVerStepsUD->value() : 0;
}
