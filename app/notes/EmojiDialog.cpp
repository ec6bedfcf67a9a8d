#include "app/notes/EmojiDialog.h"

#include "foundation/core/ZipReader.h"
#include "foundation/db/Logs.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <utility>

// The archive is compiled into this library: it is registered before it is first read.
static void InitEmojiResource()
{
  Q_INIT_RESOURCE(emoji);
}

namespace
{
QPointer<TEmojiDialog>& Program()
{
  static QPointer<TEmojiDialog> holder;
  return holder;
}
TEmojiDialog*& Replacement()
{
  static TEmojiDialog* holder = nullptr;
  return holder;
}

QImage Decode(const QByteArray& bytes)
{
  QImage picture;
  picture.loadFromData(bytes, "PNG");
  return picture.isNull() ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
}  // namespace

TEmojiDialog::TEmojiDialog(QString archive, QObject* parent) : QObject(parent), FArchive(std::move(archive))
{
  InitEmojiResource();
}

TEmojiDialog::~TEmojiDialog()
{
  if (FThread)
  {
    FThread->wait();
    delete FThread;
  }
}

TEmojiDialog& TEmojiDialog::Instance()
{
  if (Replacement())
    return *Replacement();
  if (!Program())
    Program() = new TEmojiDialog(QString::fromLatin1(ProgramArchive), QCoreApplication::instance());
  return *Program();
}

void TEmojiDialog::SetInstance(TEmojiDialog* holder)
{
  Replacement() = holder;
}

std::vector<TEmoji> TEmojiDialog::ReadEmojiArchive(const QByteArray& archive)
{
  static const QRegularExpression entry(QStringLiteral("^([0-9]{4}_[0-9a-f]{1,6})(@2x)?\\.png$"));
  const TZipReader zip(archive);
  // Sorted by key, so by their order numbers.
  QMap<QString, TEmoji> found;
  for (int i = 0; i < zip.Count(); ++i)
  {
    const QRegularExpressionMatch match = entry.match(zip.Name(i));
    QByteArray bytes;
    if (!match.hasMatch() || !zip.Read(i, MaxEntryBytes, bytes))
      continue;
    const QImage picture = Decode(bytes);
    if (picture.isNull())
      continue;
    TEmoji& emoji = found[match.captured(1)];
    emoji.Key = match.captured(1);
    (match.capturedLength(2) > 0 ? emoji.Picture2x : emoji.Picture) = picture;
  }
  std::vector<TEmoji> list;
  for (TEmoji& emoji : found)
    if (!emoji.Picture.isNull())
      list.push_back(std::move(emoji));
  return list;
}

void TEmojiDialog::LoadEmoji()
{
  if (FLoaded || FLoading)
    return;
  FLoading = true;
  ++FLoadsStarted;
  if (FThread)
  {
    FThread->wait();
    delete FThread;
  }
  // The worker owns nothing of the holder: it reads the archive and decodes pictures (QImage,
  // never a pixmap), and its result reaches the holder by a queued call. The holder outlives it
  // (its destructor waits), and a call still queued goes with the holder.
  const QString archive = FArchive;
  FThread = QThread::create([archive, receiver = this] {
    std::vector<TEmoji> list;
    try
    {
      QFile file(archive);
      if (!file.open(QIODevice::ReadOnly))
        throw EZipError(QStringLiteral("The emoji pictures cannot be read: ") + file.errorString());
      list = ReadEmojiArchive(file.readAll());
    }
    catch (const Exception& error)
    {
      LogAdd(QStringLiteral("Emoji not loaded: ") + error.Message());
    }
    QMetaObject::invokeMethod(
      receiver, [receiver, list = std::move(list)]() mutable { receiver->LoadDone(std::move(list)); },
      Qt::QueuedConnection);
  });
  FThread->start();
}

void TEmojiDialog::LoadDone(std::vector<TEmoji> list)
{
  FEmojiList = std::move(list);
  FLoaded = !FEmojiList.empty();
  // A load that brought nothing does not hold the palette off for the rest of the run: the next
  // page that asks tries again.
  FLoading = false;
  emit LoadResult();
}
