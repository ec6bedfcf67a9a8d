/*
 * Plays one file at a time through Qt Multimedia, or beeps where needed media elements are
 * missing. The first Play decides which and keeps the answer in FPlayable, so the check and its
 * log line come once; the player and its output are then made on demand and reused.
 */
#include "app/calendar/ReminderSound.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include "foundation/db/Logs.h"
#include "platform/desktop/MediaElements.h"

TMediaSoundPlayer::TMediaSoundPlayer(QStringList Needed)
  : FNeeded(Needed.isEmpty() ? SoundPlaybackElements() : std::move(Needed))
{
}

TMediaSoundPlayer::~TMediaSoundPlayer()
{
  if (FPlayer)
    FPlayer->stop();
}

void TMediaSoundPlayer::Play(const QString& FileName)
{
  if (FPlayable < 0)
  {
    const QStringList Missing = MissingMediaElements(FNeeded);
    FPlayable = Missing.isEmpty() ? 1 : 0;
    if (!Missing.isEmpty())
      LogAdd(QStringLiteral("Reminder sounds are beeps: the media framework has no %1").arg(Missing.join(u',')));
  }
  if (!FPlayable)
  {
    QApplication::beep();
    return;
  }
  if (!FPlayer)
  {
    FOutput = std::make_unique<QAudioOutput>();
    FPlayer = std::make_unique<QMediaPlayer>();
    FPlayer->setAudioOutput(FOutput.get());
  }
  // Stopping goes back to the start, so the same file plays from its beginning again.
  FPlayer->stop();
  // The resource path ":/sounds/reminder.wav" becomes the URL "qrc:/sounds/reminder.wav"; any
  // other name is a file on disk.
  FPlayer->setSource(FileName.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + FileName)
                                                              : QUrl::fromLocalFile(FileName));
  FPlayer->play();
}
