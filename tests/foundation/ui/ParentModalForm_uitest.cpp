#include "foundation/ui/ParentModalForm.h"

#include "foundation/core/Prompt.h"
#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/ItemHint.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/ModalOwners.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace
{
// A window with one button that counts the clicks that reach it.
template <class TForm>
struct TClickable
{
  TClickable(QWidget* owner = nullptr) : Form(new TForm(owner))
  {
    auto* layout = new QVBoxLayout(Form);
    Button = new QPushButton("Click", Form);
    layout->addWidget(Button);
    QObject::connect(Button, &QPushButton::clicked, [this] { ++Clicks; });
    Form->resize(300, 200);
  }
  ~TClickable() { delete FormGuard; }

  // Clicks the button as the window system would deliver it, so a window blocked by a modal
  // dialog ignores it. True when the click arrived.
  bool Click()
  {
    const int before = Clicks;
    QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {}, Button->mapTo(Form, Button->rect().center()));
    return Clicks > before;
  }

  TForm* Form;
  QPointer<TForm> FormGuard{Form};
  QPushButton* Button;
  int Clicks = 0;
};

// The main window and two item windows, shown.
class ParentModalFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SetApplicationMainForm(Main.Form);
    // All on the screen (the offscreen one is 800x600): a dialog is kept on it.
    Main.Form->setGeometry(10, 30, 420, 300);
    Item1.Form->setGeometry(450, 30, 300, 200);
    Item2.Form->setGeometry(450, 300, 300, 200);
    for (QWidget* w : {Main.Form, static_cast<QWidget*>(Item1.Form), static_cast<QWidget*>(Item2.Form)})
    {
      w->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
  }
  void TearDown() override { SetApplicationMainForm(nullptr); }

  // Shows the dialog; While runs once it is up, then the dialog is answered with Answer.
  int RunDialog(TParentModalForm& dialog, const std::function<void()>& While, int Answer = IDOK,
                bool DoNotCentre = false)
  {
    QTimer::singleShot(0, [&] {
      While();
      dialog.done(Answer);
    });
    return dialog.ShowParentModal(DoNotCentre);
  }

  TClickable<QWidget> Main;
  TClickable<TAppWindowForm> Item1;
  TClickable<TAppWindowForm> Item2;
};

// The window frame is only known once a window is shown, so a centred window may sit off by the
// frame's width.
constexpr int FrameSlack = 8;

QPoint Centre(const QWidget* w)
{
  return w->frameGeometry().center();
}
}

TEST_F(ParentModalFixture, DialogOfAnItemWindowBlocksThatWindowOnly)
{
  TParentModalForm dialog(Item1.Button);
  bool item1Clicked = true, item2Clicked = false, mainClicked = false;
  QList<QWidget*> listed;
  EXPECT_EQ(IDOK, RunDialog(dialog, [&] {
              item1Clicked = Item1.Click();
              item2Clicked = Item2.Click();
              mainClicked = Main.Click();
              listed = ModalOwners().Windows();
            }));
  EXPECT_FALSE(item1Clicked);
  EXPECT_TRUE(item2Clicked);
  EXPECT_TRUE(mainClicked);
  EXPECT_EQ(QList<QWidget*>{Item1.Form}, listed);
  EXPECT_LE((Centre(&dialog) - Centre(Item1.Form)).manhattanLength(), FrameSlack);

  EXPECT_TRUE(ModalOwners().IsEmpty());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(Item1.Click());
}

TEST_F(ParentModalFixture, DialogOfTheMainWindowLeavesItemWindowsUsable)
{
  TParentModalForm dialog(Main.Button);
  bool mainClicked = true, itemClicked = false;
  RunDialog(dialog, [&] {
    mainClicked = Main.Click();
    itemClicked = Item1.Click();
  });
  EXPECT_FALSE(mainClicked);
  EXPECT_TRUE(itemClicked);
  EXPECT_LE((Centre(&dialog) - Centre(Main.Form)).manhattanLength(), FrameSlack);
}

// A window that is neither the main window nor an item window (here a plain tool window)
// cannot be blocked alone: its dialog blocks the whole program and sits over the main window.
TEST_F(ParentModalFixture, DialogOfAnotherWindowBlocksTheProgram)
{
  TClickable<QWidget> other;
  other.Form->setGeometry(50, 700, 200, 100);
  other.Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(other.Form));

  TParentModalForm dialog(other.Form);
  bool anyClicked = false;
  QList<QWidget*> listed;
  RunDialog(dialog, [&] {
    anyClicked = other.Click() || Main.Click() || Item1.Click();
    listed = ModalOwners().Windows();
  });
  EXPECT_FALSE(anyClicked);
  EXPECT_EQ(QList<QWidget*>{other.Form}, listed);
  EXPECT_LE((Centre(&dialog) - Centre(Main.Form)).manhattanLength(), FrameSlack);
}

// A hint or tooltip of the window a modal dialog blocks goes when the dialog opens.
TEST_F(ParentModalFixture, AModalDialogTakesTheHintsOfTheWindowsItBlocks)
{
  const QPoint Point = Main.Button->mapToGlobal(QPoint(5, 5));
  const struct
  {
    const char* Name;
    std::function<void(const std::function<void()>&)> Open;
  } Cases[] = {
    {"dialog", [&](const std::function<void()>& While) {
       TParentModalForm Dialog(Main.Form);
       RunDialog(Dialog, While);
     }},
    {"message box", [&](const std::function<void()>& While) {
       QTimer::singleShot(0, [While] {
         While();
         QApplication::activeModalWidget()->close();
       });
       MessageBox(Main.Form, "Text", "Caption", MB_OK);
     }},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    QCursor::setPos(Point);  // a hint opens only while the mouse rests where it was asked for
    SetHint(Point, "Shown");
    HintTimerProc();
    ASSERT_NE(VisibleHintWindow(), nullptr);
    QToolTip::showText(Point, "Tip", Main.Button);
    bool HintShown = true, TipShown = true;
    Case.Open([&] {
      HintShown = VisibleHintWindow() != nullptr;
      TipShown = QToolTip::isVisible();
    });
    EXPECT_FALSE(HintShown);
    EXPECT_FALSE(TipShown);
  }
}

TEST_F(ParentModalFixture, DoNotCentreKeepsTheDialogWhereItIs)
{
  TParentModalForm dialog(Item1.Form);
  dialog.resize(200, 100);
  dialog.move(20, 30);
  QPoint shownAt;
  RunDialog(
    dialog, [&] { shownAt = dialog.pos(); }, IDOK, true);
  EXPECT_EQ(QPoint(20, 30), shownAt);
}

TEST_F(ParentModalFixture, ClosingTheDialogAnswersCancel)
{
  struct TCase
  {
    const char* Name;
    std::function<void(TParentModalForm&)> Answer;
    int Expected;
  };
  const TCase cases[] = {
    {"answered", [](TParentModalForm& d) { d.done(IDYES); }, IDYES},
    {"closed by the window's close box", [](TParentModalForm& d) { d.close(); }, IDCANCEL},
    {"Escape", [](TParentModalForm& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
  };
  for (const TCase& c : cases)
  {
    TParentModalForm dialog(Item1.Form);
    QTimer::singleShot(0, [&] { c.Answer(dialog); });
    EXPECT_EQ(c.Expected, dialog.ShowParentModal()) << c.Name;
  }
}

TEST_F(ParentModalFixture, OwnerIsReleasedWhenTheDialogsCodeThrows)
{
  TParentModalForm dialog(Item1.Form);
  int listedWhileOpen = 0;
  QTimer::singleShot(0, [&] {
    listedWhileOpen = ModalOwners().Count();
    throw std::runtime_error("failed inside the dialog");
  });
  EXPECT_THROW(dialog.ShowParentModal(), std::runtime_error);
  EXPECT_EQ(1, listedWhileOpen);
  EXPECT_TRUE(ModalOwners().IsEmpty());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(Item1.Click());
}

// Closing an item window from code (the vault is being closed) destroys its open dialog.
TEST_F(ParentModalFixture, DialogDestroyedWithItsOwnerEndsTheWait)
{
  auto* dialog = new TParentModalForm(Item1.Form);
  QTimer::singleShot(0, [&] { delete Item1.Form; });
  EXPECT_EQ(IDCANCEL, dialog->ShowParentModal());
  EXPECT_TRUE(ModalOwners().IsEmpty());
  EXPECT_TRUE(Main.Click());
}

TEST(ModalOwners, NestedPromptsAndPromptsWithoutOwner)
{
  auto window = std::make_unique<QWidget>();
  TModalOwners owners;
  owners.Add(window.get());
  owners.Add(nullptr);
  owners.Add(window.get());
  EXPECT_EQ(3, owners.Count());
  EXPECT_EQ((QList<QWidget*>{window.get(), window.get()}), owners.Windows());

  QWidget* gone = window.get();
  window.reset();
  EXPECT_TRUE(owners.Windows().isEmpty());
  owners.Remove(gone);
  owners.Remove(nullptr);
  owners.Remove(gone);
  EXPECT_TRUE(owners.IsEmpty());
}

// A dialog narrower than its title is widened before it shows, so the window manager need not
// cut the title; a wide dialog keeps its width.
TEST(ParentModalFormTitle, ADialogIsAtLeastAsWideAsItsTitle)
{
  TParentModalForm Narrow;
  Narrow.setWindowTitle("Master password of the vault on this computer");
  Narrow.setFixedSize(160, 120);
  Narrow.show();
  EXPECT_GE(Narrow.width(), Narrow.TitleWidth());
  EXPECT_EQ(Narrow.height(), 120);

  TParentModalForm Wide;
  Wide.setWindowTitle("Short");
  Wide.resize(700, 120);
  Wide.show();
  EXPECT_EQ(Wide.width(), 700);
}

// A dialog placed or sized beyond the screen (centred on a large owner, sized at a smaller
// scale) comes back onto it.
TEST(ParentModalFormScreen, ADialogBeyondTheScreenComesBackOntoIt)
{
  TParentModalForm Dialog;
  Dialog.setWindowTitle("Options");
  Dialog.setGeometry(300, 200, 700, 700);
  Dialog.show();
  const QRect Available = Dialog.screen()->availableGeometry();
  EXPECT_TRUE(Available.contains(Dialog.geometry()))
    << Dialog.x() << "," << Dialog.y() << " " << Dialog.width() << "x" << Dialog.height();
}
