/*
 * Builds the common body of a wizard dialog: a page stack, the page builders and the button row. A
 * derived wizard fills Pages through NewPage and AddField, then passes ArrangeWizard a layout that
 * has to contain Pages, because nothing here adds the stack to the window. The buttons exist only
 * from that call on, so ShowNextOrFinish must come after it. Nothing here turns a page or
 * refreshes the Next caption by itself; that is left to the derived class.
 */
#include "sync/ui/WizardFrameDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

namespace
{
constexpr int NextText = /*lang*/ 4612;
constexpr int FinishText = /*lang*/ 4510;
constexpr int BackText = /*lang*/ 4660;
constexpr int CancelText = /*lang*/ 11;
constexpr int OnStartText = /*lang*/ 4209;
constexpr int OnExitText = /*lang*/ 4210;
constexpr int RunEveryText = /*lang*/ 4223;
constexpr int MinutesText = /*lang*/ 1409;
}  // namespace

TWizardFrameDialog::TWizardFrameDialog(QWidget* owner) : TCloudFrameDialog(owner, true)
{
  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");
}

int TWizardFrameDialog::PageIndex() const
{
  return Pages->currentIndex();
}

// Runs at every show, not just the first; a wizard that leaves FFirstField null keeps the default
// focus.
void TWizardFrameDialog::showEvent(QShowEvent* event)
{
  TCloudFrameDialog::showEvent(event);
  if (PageIndex() == 0 && FFirstField)
    FFirstField->setFocus();
}

void TWizardFrameDialog::ShowNextOrFinish()
{
  // With three pages, index 2 equals 3 - 1 and gives Finish, while 0 and 1 give Next.
  NextBtn->setText(GetLangStr(PageIndex() == Pages->count() - 1 ? FinishText : NextText));
}

QWidget* TWizardFrameDialog::NewPage(QVBoxLayout*& layout)
{
  auto* page = new QWidget(Pages);
  layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // The stack takes ownership, and the first page added becomes the current one, index 0.
  Pages->addWidget(page);
  return page;
}

TEdit* TWizardFrameDialog::AddField(QWidget* page, QVBoxLayout* layout, const char* name, int labelText)
{
  // The edit is made before its label because the label's constructor call takes it; the layout
  // still puts the label on top.
  TEdit* edit = NewCloudEdit(page, name);
  layout->addWidget(NewLangLabel(page, labelText, edit));
  layout->addWidget(edit);
  return edit;
}

void TWizardFrameDialog::AddSchedule(QWidget* parent, QVBoxLayout* layout, int minutes, int minutesWhenTicked)
{
  OnStartCB = NewLangCheckBox(parent, "OnStartCB", OnStartText);
  OnExitCB = NewLangCheckBox(parent, "OnExitCB", OnExitText);
  RunEveryCB = NewLangCheckBox(parent, "RunEveryCB", RunEveryText);
  RunEveryUD = new QSpinBox(parent);
  RunEveryUD->setObjectName("RunEveryUD");
  // The special text appears at the minimum, so the lower bound has to stay 0. Values above 1000
  // are clamped.
  RunEveryUD->setRange(0, 1000);
  // An interval of 0 shows an empty box.
  RunEveryUD->setSpecialValueText(QStringLiteral(" "));
  RunEveryUD->setValue(minutes);
  for (QCheckBox* box : {OnStartCB, OnExitCB, RunEveryCB})
    box->setChecked(true);
  layout->addWidget(OnStartCB);
  layout->addWidget(OnExitCB);
  auto* every = new QHBoxLayout;
  every->addWidget(RunEveryCB);
  every->addWidget(RunEveryUD);
  every->addWidget(NewLangLabel(parent, MinutesText));
  every->addStretch();
  layout->addLayout(every);
  // Uses clicked, which setChecked does not emit, so the two handlers cannot loop. With
  // minutesWhenTicked 30, ticking over 0 sets 30, and valueChanged then finds the box already
  // ticked.
  connect(RunEveryCB, &QCheckBox::clicked, this, [this, minutesWhenTicked] {
    if (RunEveryCB->isChecked() && RunEveryUD->value() == 0)
      RunEveryUD->setValue(minutesWhenTicked);
    else if (!RunEveryCB->isChecked())
      RunEveryUD->setValue(0);
  });
  connect(RunEveryUD, &QSpinBox::valueChanged, this, [this](int value) { RunEveryCB->setChecked(value > 0); });
}

void TWizardFrameDialog::ArrangeWizard(QLayout* content)
{
  PrevBtn = new TCloudButton(this, "PrevBtn", BackText, true);
  NextBtn = new TCloudButton(this, "NextBtn", NextText, false);
  NextBtn->setDefault(true);
  CancelBtn = new TCloudButton(this, "CancelBtn", CancelText, true);
  auto* layout = new QVBoxLayout(this);
  const int margin = SPix(this, 24);
  layout->setContentsMargins(margin, StripHeight() + SPix(this, 8), margin, margin);
  // The stretch of 1 gives spare height to the content, not the buttons.
  layout->addLayout(content, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(PrevBtn);
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  buttons->addWidget(NextBtn);
  layout->addSpacing(SPix(this, 12));
  layout->addLayout(buttons);
  connect(NextBtn, &QPushButton::clicked, this, &TWizardFrameDialog::NextBtnClick);
  connect(PrevBtn, &QPushButton::clicked, this, &TWizardFrameDialog::PrevBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}
