#include "app/calendar/ReminderSound.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

TMediaSoundPlayer::TMediaSoundPlayer() = default;

TMediaSoundPlayer::~TMediaSoundPlayer()
{
  if (FPlayer)
    FPlayer->stop();
}

void TMediaSoundPlayer::Play(const QString& FileName)
{
  if (!FPlayer)
  {
    FOutput = std::make_unique<QAudioOutput>();
    FPlayer = std::make_unique<QMediaPlayer>();
    FPlayer->setAudioOutput(FOutput.get());
  }
  FPlayer->stop();
  FPlayer->setSource(FileName.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + FileName)
                                                              : QUrl::fromLocalFile(FileName));
  FPlayer->play();
}
