#include "VaultDesktop.h"

#include "VaultTestSupport.h"

#include <QFileInfo>
#include <sys/stat.h>

// The main window as a user meets it: the first start, resizing under a window manager and a
// quiet idle.
namespace
{
class MainWindowOnDesktop : public TVaultDesktop
{
protected:
  // Waits until the window has the size a request asked for (the manager answers in its time).
  bool SettlesAt(QSize size)
  {
    return WaitUntil([&] { return Client(MainWindow()).size() == size; }, 5000);
  }
};
}

TEST_F(MainWindowOnDesktop, TheFirstStartShowsANewVaultNamedTestFromTheDataFolder)
{
  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  Pause(500);
  Shot("first-start");
  EXPECT_TRUE(QFileInfo::exists(DataFolder() + "test.zelk"));
  const QRect frame = Frame(MainWindow());
  EXPECT_TRUE(Screen().contains(frame)) << "the window reaches beyond the screen: " << frame.x() << "," << frame.y()
                                        << " " << frame.width() << "x" << frame.height();
  EXPECT_EQ(VaultWindows().size(), 1) << "another window besides the main window";
}

TEST_F(MainWindowOnDesktop, AResizedWindowKeepsItsSizeAndMaximisesAndRestores)
{
  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  const TWindow window = MainWindow();
  Xdotool({"windowsize", window, "1000", "700"});
  ASSERT_TRUE(SettlesAt({1000, 700})) << Client(window).width() << "x" << Client(window).height();
  Pause(1500);
  Shot("1000x700");
  EXPECT_EQ(Client(window).size(), QSize(1000, 700))
    << "the window changed its size by itself to " << Client(window).width() << "x" << Client(window).height();

  // A double click on the title bar maximises, another one restores.
  const QRect frame = Frame(window);
  const QPoint title(frame.center().x(), (frame.top() + Client(window).top()) / 2);
  Xdotool({"mousemove", "--sync", QString::number(title.x()), QString::number(title.y()), "click", "--repeat", "2",
           "--delay", "80", "1"});
  ASSERT_TRUE(WaitUntil([&] { return Frame(window).width() == Screen().width(); }, 5000)) << Frame(window).width();
  Pause(500);
  Shot("maximised");
  EXPECT_TRUE(Screen().contains(Frame(window)));

  const QRect maximised = Frame(window);
  const QPoint maximisedTitle(maximised.center().x(), (maximised.top() + Client(window).top()) / 2);
  Xdotool({"mousemove", "--sync", QString::number(maximisedTitle.x()), QString::number(maximisedTitle.y()), "click",
           "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(SettlesAt({1000, 700})) << Client(window).width() << "x" << Client(window).height();
  Pause(500);
  Shot("restored");
}

TEST_F(MainWindowOnDesktop, AnIdleWindowKeepsItsWidthAndUsesNoProcessorTime)
{
  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  // The first open's work is done: on a busy machine it goes on for seconds after the list shows,
  // so the idling starts once a second passes with little work (a program that never idles
  // still fails below).
  WaitUntilQuiet();
  const QRect before = Client(MainWindow());
  const qint64 cpuBefore = CpuMilliseconds();
  Pause(8000);
  const qint64 cpu = CpuMilliseconds() - cpuBefore;
  Shot("idle");
  const QSize after = Client(MainWindow()).size();
  EXPECT_EQ(after, before.size()) << after.width() << "x" << after.height() << " after, " << before.width() << "x"
                                  << before.height() << " before";
  // An idle program wakes for its one-second timers only.
  EXPECT_LT(cpu, 400) << "ms of processor time in 8 s of idling";
}

TEST_F(MainWindowOnDesktop, ASessionThatEndsWhileTheFirstVaultOpensEndsTheProgramWithoutADialog)
{
  // The window is up and the first open is about to run, or running: the session logs out.
  ASSERT_NO_FATAL_FAILURE(StartVault());
  EXPECT_TRUE(EndVault()) << "the program did not end";
  Shot("ended");
  EXPECT_TRUE(VaultWindows().isEmpty());
}

TEST_F(MainWindowOnDesktop, ASessionThatEndsWhileADialogWaitsEndsTheProgram)
{
  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Keys("alt+f p");
  ASSERT_FALSE(WaitForActiveWindowOtherThan(MainWindow()).isEmpty()) << "no master password dialog";
  Shot("dialog");
  EXPECT_TRUE(EndVault()) << "the program did not end";
  Shot("ended");
}

// File > Compact vault, reached by its keys, rebuilds the open vault in a new file, showing its
// progress meanwhile (40 MB of attachments take long enough): the window keeps the vault open
// with its entries.
TEST_F(MainWindowOnDesktop, CompactingTheVaultByItsKeysShowsItsProgressAndKeepsItOpenWithItsEntries)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1"));
  const QString vault = DataFolder() + "test.zelk";
  ASSERT_TRUE(EndVault());
  const QString filled = ZelkTest::AddBigAttachments(vault, 40, false);
  ASSERT_TRUE(filled.isEmpty()) << filled.toStdString();
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  const auto inode = [&vault] {
    struct stat info;
    return ::stat(vault.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : ino_t(0);
  };
  const ino_t before = inode();
  const QStringList windows = VaultWindows();
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Keys("alt+f m");
  TWindow progress;
  ASSERT_TRUE(WaitUntil(
    [&] {
      for (const TWindow& window : VaultWindows())
        if (!windows.contains(window))
          progress = window;
      return !progress.isEmpty();
    },
    15000))
    << "no progress window; " << VaultState().toStdString();
  Shot("compacting");
  ASSERT_TRUE(WaitWhileWorking([&] { return inode() != before && inode() != 0; })) << VaultState().toStdString();
  ASSERT_FALSE(WaitForActiveWindowNamed("test.zelk").isEmpty()) << VaultState().toStdString();
  Pause(800);
  Shot("compacted");
  EXPECT_TRUE(WindowName(MainWindow()).contains("/test.zelk"));
  // The entry is still there: found by typing, its user name copies.
  Keys("ctrl+q");
  Type("Mail");
  Pause(800);
  Keys("ctrl+shift+u");
  EXPECT_TRUE(WaitWhileWorking([&] { return Clipboard() == "anna"; })) << Clipboard().toStdString();
}
