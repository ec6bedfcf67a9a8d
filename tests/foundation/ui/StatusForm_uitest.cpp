/*
 * Drives a TStatusWindow over a real main window and reads the result from the form it creates.
 * Each operation starts with ShowSteps() or ShowText(), may report steps, progress and texts, and
 * ends with Hide(), after which Form() is null again. A cancel request only sets a flag that the
 * operation has to ask for. Texts reported by a worker thread go to the status bar callback
 * instead of the window.
 */
#include "foundation/ui/StatusForm.h"

#include "SettingsSandbox.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/MainForm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// The program's status display over a main window, with the program's own language file.
class StatusWindowFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang(Params::ProgramFolder, 0x0409));
    Main.setGeometry(100, 100, 800, 600);
    Main.show();
    SetApplicationMainForm(&Main);
    Display.OnStatusbarText = [this](const QString& Text, uint32_t) { Statusbar << Text; };
  }
  void TearDown() override
  {
    // The main form is a member of this fixture, so the global pointer to it is withdrawn before
    // the fixture is destroyed.
    SetApplicationMainForm(nullptr);
    StatusListClear();
  }

  TStatusForm* Form() { return Display.Form(); }
  // Valid only while the window is up, since Form() is null otherwise; the tests assert Form()
  // before they first use it.
  QProgressBar* Bar() { return Form()->ProgressBar1; }

  void Grab(const QString& Name)
  {
    // Lets pending layout and paint events run, so that the picture shows the current state.
    QApplication::processEvents();
    ASSERT_TRUE(Form()->grab().save(ZelkTest::ArtifactPath(Name)));
  }

  // Reports a text from a worker thread.
  void WorkerText(const QString& Text)
  {
    std::thread worker([&] {
      Display.ShowText("Sync", QString(), false);
      Display.Text(Text);
    });
    // Joining keeps Text alive for the worker's reference to it, and the test reads Statusbar only
    // once the worker has finished.
    worker.join();
  }

  ZelkTest::SettingsSandbox Sandbox;
  QWidget Main;
  TStatusWindow Display;
  QStringList Statusbar;
};
}

TEST_F(StatusWindowFixture, StepsMoveTheBarByHundredsAndProgressWithinAStep)
{
  // Each step is worth 100 units. Step 3 starts at 200 and a progress of 1 of 4 adds 25, giving
  // 225.
  Display.ShowSteps("Backup", 3, true);
  ASSERT_NE(nullptr, Form());
  EXPECT_TRUE(IsStatusVisible());
  EXPECT_TRUE(Bar()->isVisible());
  EXPECT_EQ(300, Bar()->maximum());

  Display.NextStep();
  EXPECT_EQ(0, Bar()->value());
  Display.Progress(50, 100);
  EXPECT_EQ(50, Bar()->value());
  Display.Text("Copying the attachments");
  EXPECT_EQ("Copying the attachments", Form()->StatusLab->text());
  Grab("status-window-steps.png");
  Display.NextStep();  // the text began step 2, so this is step 3
  EXPECT_EQ(200, Bar()->value());
  Display.Progress(1, 4);
  EXPECT_EQ(225, Bar()->value());
  Display.Progress(7, 0);  // no end: the bar stays
  EXPECT_EQ(225, Bar()->value());

  // A new count starts over: two steps make a maximum of 200 and the bar returns to 0. The next
  // step is then the first, so half of it is 50.
  Display.ProgressCount(2);
  EXPECT_EQ(200, Bar()->maximum());
  EXPECT_EQ(0, Bar()->value());
  Display.NextStep();
  Display.Progress(1, 2);
  EXPECT_EQ(50, Bar()->value());

  Display.Hide();
  EXPECT_EQ(nullptr, Form());
  EXPECT_FALSE(IsStatusVisible());
}

TEST_F(StatusWindowFixture, RunningTextGetsARunningBarAndNoCancel)
{
  // With false as the last argument the window cannot be cancelled and shows a bar; an empty title
  // is replaced by the product name.
  Display.ShowText(QString(), "Checking the database...", false);
  ASSERT_NE(nullptr, Form());
  EXPECT_TRUE(Bar()->isVisible());
  // Minimum and maximum both 0 make a QProgressBar run without showing a value.
  EXPECT_EQ(0, Bar()->minimum());
  EXPECT_EQ(0, Bar()->maximum());
  EXPECT_FALSE(Form()->CancelBtn->isVisible());
  EXPECT_FALSE(Form()->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(Params::ProductInfo[Params::piProductName], Form()->windowTitle());
  Grab("status-window-running.png");

  // Closing the window does not end an operation that cannot be cancelled.
  Form()->close();
  QTest::keyClick(Form(), Qt::Key_Escape);
  EXPECT_TRUE(IsStatusVisible());
  EXPECT_FALSE(Display.Cancelled());
  Display.Hide();
}

TEST_F(StatusWindowFixture, TextOnlyWindowIsLowerAndHasNoBar)
{
  Display.ShowText("Restore", "Restoring the database", true);
  ASSERT_NE(nullptr, Form());
  EXPECT_FALSE(Bar()->isVisible());
  // Without the bar the window is 24 pixels lower than the 100 it has with steps below.
  EXPECT_EQ(QSize(257, 76), Form()->size());
  EXPECT_TRUE(Form()->CancelBtn->isVisible());
  EXPECT_EQ(GetLangStr(11), Form()->CancelBtn->text());
  // Keeps the comparison above from passing with two empty texts.
  EXPECT_FALSE(Form()->CancelBtn->text().isEmpty());
  EXPECT_EQ("Restore", Form()->windowTitle());
  Grab("status-window-text.png");
  Display.Hide();

  Display.ShowSteps("Backup", 3, true);
  EXPECT_EQ(QSize(257, 100), Form()->size());
  Display.Hide();
}

TEST_F(StatusWindowFixture, CancelButtonEscapeAndCloseCancelTheOperation)
{
  const std::function<void(TStatusForm*)> ways[] = {
    [](TStatusForm* f) { QTest::mouseClick(f->CancelBtn, Qt::LeftButton); },
    [](TStatusForm* f) { QTest::keyClick(f, Qt::Key_Escape); },
    [](TStatusForm* f) { f->close(); },
  };
  for (const auto& cancel : ways)
  {
    Display.ShowSteps("Backup", 3, true);
    // From the second round on this also checks that a new operation does not inherit the previous
    // one's cancellation.
    EXPECT_FALSE(Display.Cancelled());
    cancel(Form());
    EXPECT_TRUE(Display.Cancelled());
    EXPECT_TRUE(IsStatusVisible());  // the window stays until the operation ends
    Display.Hide();
  }
}

TEST_F(StatusWindowFixture, StatusWindowBlocksTheOtherWindowsWhileUp)
{
  Display.ShowText("Backup", "Copying", false);
  EXPECT_EQ(Form(), QApplication::activeModalWidget());
  EXPECT_TRUE(Form()->isModal());
  Display.Hide();
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

TEST_F(StatusWindowFixture, WorkerTextsReachTheStatusBarOnlyWhileNoWindowIsOpen)
{
  WorkerText("Reading the calendar");
  // The title is put before the text. The worker's ShowText() had an empty text and adds no line
  // of its own.
  EXPECT_EQ(QStringList{"Sync: Reading the calendar"}, Statusbar);

  Display.ShowText("Backup", "Copying", false);
  WorkerText("Writing the calendar");
  // With a window open the worker's text is dropped: the list keeps its one entry and the label
  // still shows the window's own text.
  EXPECT_EQ(1, Statusbar.size());
  EXPECT_EQ("Copying", Form()->StatusLab->text());
  Display.Hide();
}
