#include "app/shell/StatusNotices.h"

#include "SettingsSandbox.h"
#include "TestClock.h"
#include "app/shell/MainStatusBar.h"
#include "foundation/core/Clipboard.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>

namespace
{
class StatusNoticesTest : public ::testing::Test
{
protected:
  StatusNoticesTest() : Notices(&Bar)
  {
    Params::InitParam();
    Bar.resize(800, 24);
    Notices.ThreadsRunning = [this] { return Running; };
    Notices.PickLine = [this](int count) { return Pick % count; };
    Notices.ProfileName = [](int32_t id) -> std::optional<QString> {
      return id == 1001   ? std::optional<QString>("Cloud")
             : id == 1002 ? std::optional<QString>("Office")
                          : std::nullopt;
    };
    Notices.ShowThreadsWindow = [this](bool keepOpen) { ThreadsWindowShown << keepOpen; };
  }

  QString Panel() const { return Bar.Caption(3); }
  static QString Countdown(int seconds)
  {
    return FormatText(GetLangStr(6829) + ". " + GetLangStr(6816), {QString::number(seconds)});
  }
  static QString Failed(const QString& name) { return "     ⚠ " + FormatText(GetLangStr(8665), {name}); }

  ZelkTest::SettingsSandbox Sandbox;
  ZelkTest::TTestClock Clock;
  TMainStatusBar Bar;
  TStatusNotices Notices;
  bool Running = true;
  int Pick = 0;
  QList<bool> ThreadsWindowShown;
};
}

TEST_F(StatusNoticesTest, WorkerTextsAreShownOneAtRandomEachSecond)
{
  Notices.StatusbarText("Cloud: sending 3 items", 11, false);
  Notices.StatusbarText("Inbox: checking...", 12, true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Notices.StatusTimerActive());

  struct TCase
  {
    int Pick;
    QString Caption;
    int Tag;
  };
  const TCase cases[] = {
    {0, "     Cloud: sending 3 items...", -3},
    {1, "     Inbox: checking...", -2},  // ends in "..." already: none added
    {0, "     Cloud: sending 3 items...", -3},
  };
  for (const TCase& c : cases)
  {
    Pick = c.Pick;
    Notices.StatusTextTimerTimer();
    EXPECT_EQ(Panel(), c.Caption);
    EXPECT_EQ(Bar.Tag(), c.Tag);
    EXPECT_EQ(Bar.Hint(3), GetLangStr(8666));
  }

  // A thread's new text replaces its old one; an empty one takes it away.
  Notices.StatusbarText("  Cloud: done  ", 11, false);
  EXPECT_EQ(Notices.StatusTexts(), (QStringList{"S11=Cloud: done", "M12=Inbox: checking..."}));
  Notices.StatusbarText("", 12, true);
  EXPECT_EQ(Notices.StatusTexts(), QStringList{"S11=Cloud: done"});
  // The only text left stays, so the panel does not flicker between a thread's steps.
  Notices.StatusbarText("", 11, false);
  EXPECT_EQ(Notices.StatusTexts(), QStringList{"S11=Cloud: done"});

  // Ten seconds after no sync thread runs, the texts go and the timer stops with an empty panel.
  Running = false;
  Notices.StatusTextTimerTimer();
  Clock.Advance(10000);
  Notices.StatusTextTimerTimer();
  EXPECT_TRUE(Notices.StatusTexts().isEmpty());
  EXPECT_FALSE(Notices.StatusTimerActive());
  EXPECT_EQ(Panel(), "");
  EXPECT_EQ(Bar.Tag(), 0);
}

// What the runs said last (a cloud run's counts, after its workers' texts) stays for ten seconds
// after the last sync thread ended, without the "..." of a run under way; the workers' and the
// mail texts go at once. A run that starts meanwhile takes the panel on as before.
TEST_F(StatusNoticesTest, TheLastTextOfEndedRunsStaysTenSeconds)
{
  Notices.StatusbarText("Cloud: Events", 14, false);
  Notices.StatusbarText("Cloud: Finished: 1 added, 0 changed, 0 deleted, 0 conflicts", 11, false);
  Notices.StatusbarText("Inbox: checking...", 12, true);
  Running = false;
  Pick = 1;
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Notices.StatusTexts(), QStringList{"S11=Cloud: Finished: 1 added, 0 changed, 0 deleted, 0 conflicts"});
  EXPECT_EQ(Panel(), "     Cloud: Finished: 1 added, 0 changed, 0 deleted, 0 conflicts");
  EXPECT_EQ(Bar.Tag(), -3);
  Clock.Advance(9999);
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Panel(), "     Cloud: Finished: 1 added, 0 changed, 0 deleted, 0 conflicts");

  // Another run starts and ends: its own ten seconds count from its end.
  Running = true;
  Notices.StatusbarText("Office: Finished: 0 added, 2 changed, 0 deleted, 0 conflicts", 13, false);
  Notices.StatusTextTimerTimer();
  Running = false;
  Clock.Advance(5000);
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Panel(), "     Office: Finished: 0 added, 2 changed, 0 deleted, 0 conflicts");
  Clock.Advance(9999);
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Panel(), "     Office: Finished: 0 added, 2 changed, 0 deleted, 0 conflicts");
  EXPECT_TRUE(Notices.StatusTimerActive());
  Clock.Advance(1);
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Panel(), "");
  EXPECT_FALSE(Notices.StatusTimerActive());

  // A failed profile's notice still ranks above them.
  Notices.StatusbarText("Cloud: Finished: 0 added, 1 changed, 0 deleted, 0 conflicts", 11, false);
  Notices.ShowAccountError(-1001);
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Panel(), Failed("Cloud"));
}

TEST_F(StatusNoticesTest, AConnectingTextIsShownOncePerTitle)
{
  const QString connecting = GetLangStr(8667);
  Notices.StatusbarText("Cloud: " + connecting + " to the server", 11, false);
  Notices.StatusbarText("Cloud: " + connecting + " to the server", 13, false);
  Notices.StatusbarText("Office: " + connecting, 14, false);
  EXPECT_EQ(Notices.StatusTexts(),
            (QStringList{"S11=Cloud: " + connecting + " to the server", "S14=Office: " + connecting}));
  // A close forgets the titles and the texts.
  Notices.StatusTextClear();
  EXPECT_TRUE(Notices.StatusTexts().isEmpty());
  Notices.StatusbarText("Cloud: " + connecting, 13, false);
  EXPECT_EQ(Notices.StatusTexts().size(), 1);
}

// Workers report from their own threads; the timer still starts on the main thread.
TEST_F(StatusNoticesTest, TextsFromWorkerThreadsStartTheTimer)
{
  std::thread worker([this] {
    for (int i = 0; i < 100; ++i)
      Notices.StatusbarText(QString("step %1").arg(i), 7, false);
  });
  worker.join();
  EXPECT_FALSE(Notices.StatusTimerActive());
  QCoreApplication::processEvents();
  EXPECT_TRUE(Notices.StatusTimerActive());
  EXPECT_EQ(Notices.StatusTexts(), QStringList{"S7=step 99"});
}

TEST_F(StatusNoticesTest, HiddenWindowKeepsTheTextsForLater)
{
  bool visible = false;
  Notices.CanShow = [&visible] { return visible; };
  Notices.StatusbarText("Cloud: sending", 11, false);
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Panel(), "");
  visible = true;
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Panel(), "     Cloud: sending...");
}

TEST_F(StatusNoticesTest, FailedProfilesShowANoticeAboveWorkerTexts)
{
  Notices.StatusbarText("Office: sending", 11, false);
  Notices.ShowAccountError(-1001);
  EXPECT_EQ(Panel(), Failed("Cloud"));
  EXPECT_EQ(Bar.Tag(), -3);
  // Worker texts do not push the notice away.
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Panel(), Failed("Cloud"));

  // Two profiles in error: the notice says so without naming one.
  Notices.ShowAccountError(-1002);
  EXPECT_EQ(Panel(), "     ⚠ " + GetLangStr(8661));
  EXPECT_EQ(Notices.ErrorAccounts(), (QList<int>{-1001, -1002}));
  // An unknown profile is not remembered.
  Notices.ShowAccountError(-5555);
  EXPECT_EQ(Notices.ErrorAccounts(), (QList<int>{-1001, -1002}));

  // The threads window clears the sync notices once nothing failed any more.
  Notices.ShowAccountError(-3);
  EXPECT_TRUE(Notices.ErrorAccounts().isEmpty());
  EXPECT_EQ(Panel(), "");
  Notices.StatusTextTimerTimer();
  EXPECT_EQ(Panel(), "     Office: sending...");
}

TEST_F(StatusNoticesTest, AClickOnANoticeOpensTheThreadsWindowAndClearsIt)
{
  Notices.ShowAccountError(-1001);
  Notices.Panel3Click();
  EXPECT_EQ(ThreadsWindowShown, QList<bool>{true});
  EXPECT_TRUE(Notices.ErrorAccounts().isEmpty());
  EXPECT_EQ(Panel(), "");

  // A sync text: the window comes, free to close itself.
  Notices.StatusbarText("Cloud: sending", 11, false);
  Notices.StatusTextTimerTimer();
  Notices.Panel3Click();
  EXPECT_EQ(ThreadsWindowShown, (QList<bool>{true, false}));
  // A mail text: nothing to show.
  Notices.StatusbarText("", 11, false);
  Notices.StatusbarText("Inbox: checking", 12, true);
  Pick = 1;
  Notices.StatusTextTimerTimer();
  ASSERT_EQ(Bar.Tag(), -2);
  Notices.Panel3Click();
  EXPECT_EQ(ThreadsWindowShown.size(), 2);
}

TEST_F(StatusNoticesTest, TheCountdownEmptiesTheClipboardOnTimeAndThenFreesThePanel)
{
  Params::Passwords.ClearCBSecondsAfter = 3;
  CopySecretToClipboard("pa55");
  Notices.StartClearCBTimer();
  struct TCase
  {
    qint64 AtMs;
    QString Panel;
    QString Clipboard;
  };
  const TCase cases[] = {
    {0, Countdown(3), "pa55"},
    {999, Countdown(3), "pa55"},
    {1000, Countdown(2), "pa55"},
    {2500, Countdown(1), "pa55"},
    // A tick that comes late still empties the clipboard.
    {3700, GetLangStr(6803), ""},
    {12999, GetLangStr(6803), ""},
    {13000, "", ""},
  };
  const QDateTime start = ZelkTest::TTestClock::DefaultMoment();
  for (const TCase& c : cases)
  {
    Clock.Set(start.addMSecs(c.AtMs));
    Notices.OnClearCBTimer();
    EXPECT_EQ(Panel(), c.Panel) << c.AtMs;
    EXPECT_EQ(ClipboardAsString(), c.Clipboard) << c.AtMs;
  }
  EXPECT_FALSE(Notices.CountdownRunning());
}

TEST_F(StatusNoticesTest, AnotherCopyDuringTheCountdownEndsItAndItsTextStays)
{
  Params::Passwords.ClearCBSecondsAfter = 3;
  CopySecretToClipboard("pa55");
  Notices.StartClearCBTimer();
  Clock.Advance(1000);
  Notices.OnClearCBTimer();
  CopyToClipboard(QString("someone else's"));
  EXPECT_FALSE(Notices.CountdownRunning());
  EXPECT_EQ(Panel(), "");
  Clock.Advance(10000);
  Notices.OnClearCBTimer();
  EXPECT_EQ(ClipboardAsString(), "someone else's");

  // Copying again restarts from the full time; the earlier copy's countdown does not count on.
  CopySecretToClipboard("first");
  Notices.StartClearCBTimer();
  Clock.Advance(2000);
  Notices.OnClearCBTimer();
  EXPECT_EQ(Panel(), Countdown(1));
  CopySecretToClipboard("second");
  Notices.StartClearCBTimer();
  EXPECT_EQ(Panel(), Countdown(3));
  Clock.Advance(2000);
  Notices.OnClearCBTimer();
  EXPECT_EQ(ClipboardAsString(), "second");
  EXPECT_EQ(Panel(), Countdown(1));
}

TEST_F(StatusNoticesTest, WithoutAClearingTimeTheClipboardIsLeftAlone)
{
  Params::Passwords.ClearCBSecondsAfter = 0;
  CopySecretToClipboard("kept");
  Notices.StartClearCBTimer();
  EXPECT_FALSE(Notices.CountdownRunning());
  EXPECT_EQ(Panel(), "");
  Clock.Advance(120000);
  Notices.OnClearCBTimer();
  EXPECT_EQ(ClipboardAsString(), "kept");
}

// The countdown owns the panel: a sync failure meanwhile waits and shows once it is over.
TEST_F(StatusNoticesTest, ASyncFailureDuringTheCountdownShowsAfterIt)
{
  Params::Passwords.ClearCBSecondsAfter = 2;
  Notices.ShowAccountError(-1001);
  CopySecretToClipboard("pa55");
  Notices.StartClearCBTimer();
  Notices.ShowAccountError(-1002);
  EXPECT_EQ(Panel(), Countdown(2));
  Clock.Advance(12000);
  Notices.OnClearCBTimer();
  EXPECT_EQ(Panel(), Failed("Cloud"));
}

TEST_F(StatusNoticesTest, EndingTheProgramEmptiesAClipboardStillCountingDown)
{
  Params::Passwords.ClearCBSecondsAfter = 60;
  CopySecretToClipboard("pa55");
  Notices.StartClearCBTimer();
  Notices.FinishCountdown();
  EXPECT_EQ(ClipboardAsString(), "");
  // After the countdown ended by another copy, the other program's text stays.
  CopySecretToClipboard("pa55");
  Notices.StartClearCBTimer();
  CopyToClipboard(QString("theirs"));
  Notices.FinishCountdown();
  EXPECT_EQ(ClipboardAsString(), "theirs");
}
