#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "XDesktop.h"
#include "app/shell/MainForm.h"
#include "app/shell/MainStatusBar.h"
#include "app/shell/StatusNotices.h"
#include "foundation/core/Clipboard.h"
#include "foundation/settings/Params.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

// The clipboard countdown against a real X server and another program (xclip) that reads and
// sets the clipboard.
namespace
{
class ClipboardCountdownOnX : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    Params::InitParam();
    Params::IsFirstRun = false;
    Params::Backup.FolderType = -1;
    Params::Passwords.ClearCBSecondsAfter = 3;
  }

  // Runs the event loop for a while: the program must answer the X server meanwhile.
  static void Spin(qint64 ms)
  {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }
  static void SpinUntil(const QElapsedTimer& since, qint64 ms)
  {
    if (since.elapsed() < ms)
      Spin(ms - since.elapsed());
  }

  // What another program reads from the clipboard.
  static QString OtherProgramReads()
  {
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (xclip.state() != QProcess::NotRunning)
      loop.exec();
    return QString::fromUtf8(xclip.readAllStandardOutput());
  }

  // Another program puts text on the clipboard and keeps serving it in the background.
  static void OtherProgramCopies(const QString& text)
  {
    QProcess xclip;
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start("xclip", {"-i", "-selection", "clipboard"});
    xclip.write(text.toUtf8());
    xclip.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (xclip.state() != QProcess::NotRunning)
      loop.exec();
  }

  // "Copy password": the window is up, the password goes to the clipboard and the countdown
  // starts; clock counts from the copy.
  static void ShowAndCopyPassword(TMainForm& form, QElapsedTimer& clock)
  {
    form.AppIdle();
    form.resize(900, 300);
    form.show();
    Spin(200);
    clock.start();
    ASSERT_TRUE(CopySecretToClipboard("pa55-w0rd"));
    form.StartClearCBTimer();
  }

  ZelkTest::SettingsSandbox FSandbox;
  ZelkTest::TTestPrompt FPrompt;
};
}

TEST_F(ClipboardCountdownOnX, ACopiedPasswordIsGoneAfterTheClearingTime)
{
  TMainForm form({"zelkvault"});
  QElapsedTimer clock;
  ShowAndCopyPassword(form, clock);
  EXPECT_EQ(OtherProgramReads(), "pa55-w0rd");
  SpinUntil(clock, 1200);
  form.grab().save(ZelkTest::ArtifactPath("desktop/status-bar-countdown.png"));
  EXPECT_TRUE(form.Notices().CountdownRunning());
  EXPECT_FALSE(form.StatusBar1->Caption(3).isEmpty());

  SpinUntil(clock, 4000);
  EXPECT_EQ(OtherProgramReads(), "");
  form.grab().save(ZelkTest::ArtifactPath("desktop/status-bar-cleared.png"));
  form.close();
}

TEST_F(ClipboardCountdownOnX, AnotherProgramsCopyEndsTheCountdownAndStays)
{
  TMainForm form({"zelkvault"});
  QElapsedTimer clock;
  ShowAndCopyPassword(form, clock);
  SpinUntil(clock, 1000);
  OtherProgramCopies("their text");
  Spin(300);
  EXPECT_FALSE(form.Notices().CountdownRunning());
  EXPECT_EQ(form.StatusBar1->Caption(3), "");

  SpinUntil(clock, 4000);
  EXPECT_EQ(OtherProgramReads(), "their text");
  // Taking the clipboard back ends the other program's background copy.
  CopyToClipboard(QString("done"));
  ClearClipboard();
  form.close();
}
