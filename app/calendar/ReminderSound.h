#pragma once

#include <memory>

#include "app/calendar/ReminderActions.h"

class QAudioOutput;
class QMediaPlayer;

// The program's sound player for reminders, over Qt Multimedia: one sound at a time, a new one
// replacing one that still plays. Made on the main thread; the player is made at the first
// sound, so a run without reminders never opens the audio device.
class TMediaSoundPlayer : public ISoundPlayer
{
public:
  TMediaSoundPlayer();
  ~TMediaSoundPlayer() override;
  TMediaSoundPlayer(const TMediaSoundPlayer&) = delete;
  TMediaSoundPlayer& operator=(const TMediaSoundPlayer&) = delete;

  void Play(const QString& FileName) override;

private:
  std::unique_ptr<QAudioOutput> FOutput;
  std::unique_ptr<QMediaPlayer> FPlayer;
};
