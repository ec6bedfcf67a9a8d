#pragma once

#include <QStringList>
#include <memory>

#include "app/calendar/ReminderActions.h"

class QAudioOutput;
class QMediaPlayer;

// The program's sound player for reminders, over Qt Multimedia: one sound at a time, a new one
// replacing one that still plays. Made on the main thread; the player is made at the first
// sound, so a run without reminders never opens the audio device. Where the media framework
// lacks an element the player needs (Needed; empty: SoundPlaybackElements), a sound is the
// desktop's beep instead: the backend's player would crash the program.
class TMediaSoundPlayer : public ISoundPlayer
{
public:
  explicit TMediaSoundPlayer(QStringList Needed = {});
  ~TMediaSoundPlayer() override;
  TMediaSoundPlayer(const TMediaSoundPlayer&) = delete;
  TMediaSoundPlayer& operator=(const TMediaSoundPlayer&) = delete;

  void Play(const QString& FileName) override;
  // Whether sounds go through the player; known from the first sound on.
  bool Playable() const { return FPlayable == 1; }

private:
  QStringList FNeeded;
  // Not known yet (-1), missing an element (0), playable (1).
  int FPlayable = -1;
  std::unique_ptr<QAudioOutput> FOutput;
  std::unique_ptr<QMediaPlayer> FPlayer;
};
