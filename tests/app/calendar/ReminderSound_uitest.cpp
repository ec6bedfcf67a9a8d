#include "app/calendar/ReminderSound.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include "platform/desktop/MediaElements.h"

// A reminder's sound where the media framework lacks what the player needs: the backend's player
// would take the program down at the first sound, so the program beeps instead. With the
// framework complete (the test machine installs it) the real player plays.
namespace
{
void RunEvents(int MSecs)
{
  const QDeadlineTimer Until(MSecs);
  while (!Until.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(ReminderSoundTest, OnlyTheElementsTheFrameworkLacksAreMissing)
{
  EXPECT_EQ(MissingMediaElements(SoundPlaybackElements()), QStringList());
  EXPECT_EQ(MissingMediaElements({"queue", "zelk-no-such-element", "volume", "zelk-nor-this"}),
            QStringList({"zelk-no-such-element", "zelk-nor-this"}));
  EXPECT_EQ(MissingMediaElements({}), QStringList());
}

TEST(ReminderSoundTest, APlayerLackingAnElementBeepsAndOneWithAllPlaysEachSoundOverTheLast)
{
  const struct
  {
    QStringList Needed;
    bool Playable;
  } Cases[] = {
    {{"playbin", "zelk-no-such-element"}, false},
    {{}, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Needed.join(',').toStdString());
    TMediaSoundPlayer Player(Case.Needed);
    EXPECT_FALSE(Player.Playable()) << "known before the first sound";
    // Twice, the second replacing the first while it plays; no audio device is needed.
    Player.Play(FixedReminderSound());
    RunEvents(200);
    Player.Play(FixedReminderSound());
    RunEvents(200);
    EXPECT_EQ(Player.Playable(), Case.Playable);
  }
}
}  // namespace
