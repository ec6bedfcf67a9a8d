/*
 * Leads through three pages, the account, the kinds with the schedule, and an end page, and then
 * creates a cloud profile and starts it. The page index drives everything: NextBtnClick and
 * PrevBtnClick change it, and UpdateButtons must follow each change to set the buttons and repaint
 * the steps. On the last page the Next button finishes: the login is tested, and CreateSync
 * gathers the fields of the earlier pages only when it was accepted.
 */
#include "sync/ui/CloudWizardDialog.h"

#include <QCheckBox>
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
constexpr int LoginLabelText = /*lang*/ 97;
constexpr int PasswordLabelText = /*lang*/ 91;
// Only the picture uses this count. It has to match the number of NewPage calls in the
// constructor, and the page numbers 1 and 2 tested in the methods below have to follow as well.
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
    // Centres the row of discs. With a width of 400 and a step of 64 the first centre is (400 - 2
    // * 64) / 2 = 136, and the others are at 200 and 264.
    const int left = (width() - (PageCount - 1) * step) / 2;
    const int y = height() / 2;
    painter.setPen(QPen(accent, SPix(this, 2)));
    // Drawn before the discs, which then cover the line where they stand.
    painter.drawLine(left, y, left + (PageCount - 1) * step, y);
    for (int page = 0; page < PageCount; ++page)
    {
      const QRect disc(left + page * step - radius, y - radius, 2 * radius, 2 * radius);
      // Steps already passed stay filled as well: on page index 1 the discs 1 and 2 are filled and
      // 3 is empty.
      const bool done = page <= FPages->currentIndex();
      painter.setBrush(done ? accent : palette().color(QPalette::Window));
      painter.drawEllipse(disc);
      painter.setPen(done ? palette().color(QPalette::HighlightedText) : accent);
      painter.drawText(disc, Qt::AlignCenter, QString::number(page + 1));
      // The number was drawn with another pen, so the outline pen is put back for the next disc.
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

TCloudWizardDialog::TCloudWizardDialog(TDB& DB, QWidget* owner) : TWizardFrameDialog(owner), FDB(DB)
{
  setObjectName("CloudWizardDialog");
  SetTitle(CloudServiceName());
  FPicture = new TStepsPicture(this, Pages);

  // 0: the account.
  QVBoxLayout* accountLayout;
  // The order of the NewPage calls gives the pages their indices, which the methods below rely on.
  QWidget* account = NewPage(accountLayout);
  accountLayout->addWidget(Note(account, AccountNoteText));
  accountLayout->addSpacing(SPix(this, 8));
  LoginEd = AddField(account, accountLayout, "LoginEd", LoginLabelText);
  PasswordEd = AddField(account, accountLayout, "PasswordEd", PasswordLabelText);
  PasswordEd->setEchoMode(QLineEdit::Password);
  FFirstField = LoginEd;
  accountLayout->addSpacing(SPix(this, 8));
  accountLayout->addWidget(Note(account, AccountNote2Text));
  accountLayout->addWidget(Note(account, AccountNote3Text));
  accountLayout->addStretch();

  // 1: the kinds and the schedule, all ticked.
  QVBoxLayout* optionsLayout;
  QWidget* options = NewPage(optionsLayout);
  Kinds.Make(options, optionsLayout, CloudItemTypes());
  // Sets the ticks only after Make has created the boxes. The local account starts ticked, so no
  // kind box is disabled at first.
  Kinds.Set(CloudItemTypes(), true);
  AddSchedule(options, optionsLayout, 60, 60);
  // Make has already put this box below the kinds; adding it again moves it under the schedule.
  optionsLayout->addWidget(Kinds.LocalAccCB);
  optionsLayout->addStretch();

  // 2: the end.
  QVBoxLayout* endLayout;
  QWidget* end = NewPage(endLayout);
  EndTextTT = Note(end, EndText);
  EndTextTT->setObjectName("EndTextTT");
  QFont large = EndTextTT->font();
  large.setBold(true);
  // A font of 10 points becomes one of 13.
  large.setPointSizeF(large.pointSizeF() * 1.3);
  EndTextTT->setFont(large);
  endLayout->addWidget(EndTextTT);
  endLayout->addWidget(Note(end, EndNoteText));
  endLayout->addWidget(Note(end, EndNote2Text));
  endLayout->addStretch();

  // The steps above the pages.
  auto* content = new QVBoxLayout;
  content->addWidget(FPicture);
  content->addSpacing(SPix(this, 8));
  content->addWidget(Pages, 1);
  ArrangeWizard(content);
  setFixedSize(SPix(this, 440), SPix(this, 440));

  // Next depends on the login being filled in, so the buttons are worked out again at each change
  // of its text.
  connect(LoginEd, &QLineEdit::textChanged, this, &TCloudWizardDialog::UpdateButtons);
  SetLangStr(this);
  UpdateButtons();
}

void TCloudWizardDialog::UpdateButtons()
{
  const int page = PageIndex();
  // Going back is possible from the middle page only. The last page has neither Back nor Cancel,
  // and returns to the first page only through a refused login.
  PrevBtn->setVisible(page == 1);
  CancelBtn->setVisible(page != 2);
  ShowNextOrFinish();
  // An empty login holds the user on the first page; an empty password does not.
  NextBtn->setEnabled(page != 0 || !LoginEd->text().isEmpty());
  // The picture reads the page index only while painting and is not told of a change, so it is
  // repainted from here.
  FPicture->update();
}

void TCloudWizardDialog::NextBtnClick()
{
  if (PageIndex() == 2)
  {
    // The profile would sync with a login the service refuses: it is tested first, and a
    // refused one is typed again on the first page.
    const TCloudLoginTest tested = TestCloudLogin(this, LoginEd->text(), PasswordEd->text());
    // A cancelled test matches neither this case nor the next, so the wizard stays on the last
    // page and Next can be pressed again.
    if (tested == cltRefused)
    {
      // The page is switched first, so the password field is on screen when it takes the focus.
      // The login and the choices on the second page are kept.
      Pages->setCurrentIndex(0);
      UpdateButtons();
      PasswordEd->setFocus();
      PasswordEd->selectAll();
    }
    if (tested == cltAccepted)
      CreateSync();
    return;
  }
  // The index is 0 or 1 here, as the last page has returned above, so it cannot run past the end.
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
  // A kind disabled because the local account is unticked is left out here, even if its box still
  // shows a tick.
  setup.ItemTypes = Kinds.ItemTypes();
  setup.LocalAccount = Kinds.LocalAccount();
  setup.OnStart = OnStartCB->isChecked();
  setup.OnExit = OnExitCB->isChecked();
  setup.RunEvery = RunEveryUD->value();
  const int32_t id = CreateCloudProfile(FDB, setup);
  RunThread(FDB, id);
  ThreadsUpdate();
  // Closes the wizard last, after the profile has been stored and its run started.
  done(IDOK);
}

void ShowCloudWizard(TDB& DB)
{
  TCloudWizardDialog wizard(DB, ApplicationMainForm());
  // The result is not needed, since CreateSync has done all the work before the wizard closes with
  // IDOK.
  wizard.ShowParentModal();
}
