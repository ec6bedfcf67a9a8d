#include "sync/ui/CloudWizardDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "sync/cloud/CloudAccount.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/CloudLoginDialog.h"

namespace
{
constexpr int AccountNoteText = /*lang*/ 2651;
constexpr int AccountNote2Text = /*lang*/ 4638;
constexpr int AccountNote3Text = /*lang*/ 4639;
constexpr int EndText = /*lang*/ 4646;
constexpr int EndNoteText = /*lang*/ 4642;
constexpr int EndNote2Text = /*lang*/ 4643;
constexpr int NextText = /*lang*/ 4612;
constexpr int FinishText = /*lang*/ 4510;
constexpr int BackText = /*lang*/ 4660;
constexpr int CancelText = /*lang*/ 11;
constexpr int LoginLabelText = /*lang*/ 97;
constexpr int PasswordLabelText = /*lang*/ 91;
constexpr int OnStartText = /*lang*/ 4209;
constexpr int OnExitText = /*lang*/ 4210;
constexpr int RunEveryText = /*lang*/ 4223;
constexpr int MinutesText = /*lang*/ 1409;
constexpr int PageCount = 3;

// The picture at the top: the wizard's steps, the current one filled.
class TStepsPicture : public QWidget
{
public:
  TStepsPicture(QWidget* parent, const QStackedWidget* pages) : QWidget(parent), FPages(pages)
  {
    setFixedHeight(SPix(this, 56));
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const int radius = SPix(this, 12);
    const int step = SPix(this, 64);
    const int left = (width() - (PageCount - 1) * step) / 2;
    const int y = height() / 2;
    painter.setPen(QPen(accent, SPix(this, 2)));
    painter.drawLine(left, y, left + (PageCount - 1) * step, y);
    for (int page = 0; page < PageCount; ++page)
    {
      const QRect disc(left + page * step - radius, y - radius, 2 * radius, 2 * radius);
      const bool done = page <= FPages->currentIndex();
      painter.setBrush(done ? accent : palette().color(QPalette::Window));
      painter.drawEllipse(disc);
      painter.setPen(done ? palette().color(QPalette::HighlightedText) : accent);
      painter.drawText(disc, Qt::AlignCenter, QString::number(page + 1));
      painter.setPen(QPen(accent, SPix(this, 2)));
    }
  }

private:
  const QStackedWidget* FPages;
};

QLabel* Note(QWidget* parent, int text)
{
  QLabel* label = NewLangLabel(parent, text);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TCloudWizardDialog::TCloudWizardDialog(TDB& DB, QWidget* owner) : TCloudFrameDialog(owner, true), FDB(DB)
{
  setObjectName("CloudWizardDialog");
  SetTitle(CloudServiceName());
  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");
  FPicture = new TStepsPicture(this, Pages);

  // 0: the account.
  auto* account = new QWidget(Pages);
  auto* accountLayout = new QVBoxLayout(account);
  accountLayout->setContentsMargins(0, 0, 0, 0);
  accountLayout->addWidget(Note(account, AccountNoteText));
  accountLayout->addSpacing(SPix(this, 8));
  LoginEd = NewCloudEdit(account, "LoginEd");
  PasswordEd = NewCloudEdit(account, "PasswordEd");
  PasswordEd->setEchoMode(QLineEdit::Password);
  accountLayout->addWidget(NewLangLabel(account, LoginLabelText, LoginEd));
  accountLayout->addWidget(LoginEd);
  accountLayout->addWidget(NewLangLabel(account, PasswordLabelText, PasswordEd));
  accountLayout->addWidget(PasswordEd);
  accountLayout->addSpacing(SPix(this, 8));
  accountLayout->addWidget(Note(account, AccountNote2Text));
  accountLayout->addWidget(Note(account, AccountNote3Text));
  accountLayout->addStretch();
  Pages->addWidget(account);

  // 1: the kinds and the schedule, all ticked.
  auto* options = new QWidget(Pages);
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->setContentsMargins(0, 0, 0, 0);
  Kinds.Make(options, optionsLayout);
  Kinds.Set(CloudItemTypes(), true);
  OnStartCB = NewLangCheckBox(options, "OnStartCB", OnStartText);
  OnExitCB = NewLangCheckBox(options, "OnExitCB", OnExitText);
  RunEveryCB = NewLangCheckBox(options, "RunEveryCB", RunEveryText);
  RunEveryUD = new QSpinBox(options);
  RunEveryUD->setObjectName("RunEveryUD");
  RunEveryUD->setRange(0, 1000);
  // An interval of 0 shows an empty box.
  RunEveryUD->setSpecialValueText(QStringLiteral(" "));
  RunEveryUD->setValue(60);
  for (QCheckBox* box : {OnStartCB, OnExitCB, RunEveryCB})
    box->setChecked(true);
  optionsLayout->addWidget(OnStartCB);
  optionsLayout->addWidget(OnExitCB);
  auto* every = new QHBoxLayout;
  every->addWidget(RunEveryCB);
  every->addWidget(RunEveryUD);
  every->addWidget(NewLangLabel(options, MinutesText));
  every->addStretch();
  optionsLayout->addLayout(every);
  optionsLayout->addWidget(Kinds.LocalAccCB);
  optionsLayout->addStretch();
  connect(RunEveryCB, &QCheckBox::clicked, this, [this] {
    if (RunEveryCB->isChecked() && RunEveryUD->value() == 0)
      RunEveryUD->setValue(60);
    else if (!RunEveryCB->isChecked())
      RunEveryUD->setValue(0);
  });
  connect(RunEveryUD, &QSpinBox::valueChanged, this, [this](int value) { RunEveryCB->setChecked(value > 0); });
  Pages->addWidget(options);

  // 2: the end.
  auto* end = new QWidget(Pages);
  auto* endLayout = new QVBoxLayout(end);
  endLayout->setContentsMargins(0, 0, 0, 0);
  EndTextTT = Note(end, EndText);
  EndTextTT->setObjectName("EndTextTT");
  QFont large = EndTextTT->font();
  large.setBold(true);
  large.setPointSizeF(large.pointSizeF() * 1.3);
  EndTextTT->setFont(large);
  endLayout->addWidget(EndTextTT);
  endLayout->addWidget(Note(end, EndNoteText));
  endLayout->addWidget(Note(end, EndNote2Text));
  endLayout->addStretch();
  Pages->addWidget(end);

  PrevBtn = new TCloudButton(this, "PrevBtn", BackText, true);
  NextBtn = new TCloudButton(this, "NextBtn", NextText, false);
  NextBtn->setDefault(true);
  CancelBtn = new TCloudButton(this, "CancelBtn", CancelText, true);
  auto* layout = new QVBoxLayout(this);
  const int margin = SPix(this, 24);
  layout->setContentsMargins(margin, StripHeight() + SPix(this, 8), margin, margin);
  layout->addWidget(FPicture);
  layout->addSpacing(SPix(this, 8));
  layout->addWidget(Pages, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(PrevBtn);
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  buttons->addWidget(NextBtn);
  layout->addSpacing(SPix(this, 12));
  layout->addLayout(buttons);
  setFixedSize(SPix(this, 440), SPix(this, 440));

  connect(NextBtn, &QPushButton::clicked, this, &TCloudWizardDialog::NextBtnClick);
  connect(PrevBtn, &QPushButton::clicked, this, &TCloudWizardDialog::PrevBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(LoginEd, &QLineEdit::textChanged, this, &TCloudWizardDialog::UpdateButtons);
  SetLangStr(this);
  UpdateButtons();
}

int TCloudWizardDialog::PageIndex() const
{
  return Pages->currentIndex();
}

void TCloudWizardDialog::showEvent(QShowEvent* event)
{
  TCloudFrameDialog::showEvent(event);
  if (PageIndex() == 0)
    LoginEd->setFocus();
}

void TCloudWizardDialog::UpdateButtons()
{
  const int page = PageIndex();
  PrevBtn->setVisible(page == 1);
  CancelBtn->setVisible(page != 2);
  NextBtn->setText(GetLangStr(page == 2 ? FinishText : NextText));
  NextBtn->setEnabled(page != 0 || !LoginEd->text().isEmpty());
  FPicture->update();
}

void TCloudWizardDialog::NextBtnClick()
{
  if (PageIndex() == 2)
  {
    // The profile would sync with a login the service refuses: it is tested first, and a
    // refused one is typed again on the first page.
    const TCloudLoginTest tested = TestCloudLogin(this, LoginEd->text(), PasswordEd->text());
    if (tested == cltRefused)
    {
      Pages->setCurrentIndex(0);
      UpdateButtons();
      PasswordEd->setFocus();
      PasswordEd->selectAll();
    }
    if (tested == cltAccepted)
      CreateSync();
    return;
  }
  Pages->setCurrentIndex(PageIndex() + 1);
  UpdateButtons();
}

void TCloudWizardDialog::PrevBtnClick()
{
  if (PageIndex() == 1)
  {
    Pages->setCurrentIndex(0);
    UpdateButtons();
  }
}

void TCloudWizardDialog::CreateSync()
{
  TCloudProfileSetup setup;
  setup.Login = LoginEd->text();
  setup.Password = PasswordEd->text();
  setup.ItemTypes = Kinds.ItemTypes();
  setup.LocalAccount = Kinds.LocalAccount();
  setup.OnStart = OnStartCB->isChecked();
  setup.OnExit = OnExitCB->isChecked();
  setup.RunEvery = RunEveryUD->value();
  const int32_t id = CreateCloudProfile(FDB, setup);
  RunThread(FDB, id);
  ThreadsUpdate();
  done(IDOK);
}

void ShowCloudWizard(TDB& DB)
{
  TCloudWizardDialog wizard(DB, ApplicationMainForm());
  wizard.ShowParentModal();
}
