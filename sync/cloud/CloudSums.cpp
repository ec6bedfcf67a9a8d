#include "sync/cloud/CloudSums.h"

#include <QBuffer>
#include <QThread>

#include "foundation/core/ManualResetEvent.h"
#include "foundation/crypto/Sha256Sum.h"
#include "foundation/net/CloudCipher.h"
#include "foundation/settings/LangStr.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"

namespace
{
constexpr int MismatchText = /*lang*/ 4351;
constexpr int WriteAttempts = 5;
const char* const Header = "File;Sums;";
}

QString TCloudSums::Sum(const QByteArray& Content)
{
  return QString::fromLatin1(TSha256Sum::HexOf(Content));
}

QMap<QString, QStringList> TCloudSums::Read(const QByteArray& Text)
{
  QMap<QString, QStringList> Sums;
  CloudRows::ForEachRecord(Text, [&](TTextDB& Table) {
    Sums.insert(Table.FieldByName("File")->AsString(),
                Table.FieldByName("Sums")->AsString().split(u' ', Qt::SkipEmptyParts));
  });
  return Sums;
}

QByteArray TCloudSums::Write(const QMap<QString, QStringList>& Sums)
{
  QStringList Lines{QString::fromLatin1(Header)};
  for (auto It = Sums.cbegin(); It != Sums.cend(); ++It)
    Lines << CloudFiles::CSVRow({CloudFiles::QuotedStr(It.key()), It.value().join(u' ')});
  return CloudFiles::CSVBytes(Lines);
}

void TCloudSums::Load()
{
  QBuffer Raw;
  Raw.open(QIODevice::ReadWrite);
  bool Found = false;
  // Read as it is stored and decrypted here: a manifest under another password is no question
  // for the user, only a manifest this run cannot use.
  CloudFiles::WebDAVLoadFile(FRun, FileName, Raw, false, &FETag, &Found);
  FLoaded = true;
  FSums.clear();
  FReadable = false;
  if (!Found)
  {
    FReadable = true;
    return;
  }
  const QByteArray Bytes = Raw.data();
  FStored = Bytes;
  if (!CloudCipher::PasswordMatches(Bytes.left(16), FRun.Password))
    return;
  try
  {
    QBuffer Source;
    Source.setData(Bytes);
    Source.open(QIODevice::ReadOnly);
    Source.seek(16);
    QBuffer Plain;
    Plain.open(QIODevice::ReadWrite);
    CloudCipher::DecryptFile(Source, Plain, FRun.Password);
    FSums = Read(Plain.data());
    FReadable = true;
  }
  catch (const Exception&)
  {
    FSums.clear();
  }
}

void TCloudSums::Check(const QString& File, const QByteArray& Content)
{
  if (Content.isEmpty())
    return;
  std::lock_guard Guard(FLock);
  const QString Own = Sum(Content);
  const auto Matches = [&] {
    return !FReadable || !FSums.contains(File) || FSums.value(File).contains(Own) || FAnnounced.value(File) == Own;
  };
  if (!FLoaded)
    Load();
  if (Matches())
    return;
  // Read earlier in the run: another vault may have announced and written the file since.
  Load();
  if (!Matches())
    throw Exception(GetLangStr(MismatchText).replace(QLatin1String("%s"), File));
}

void TCloudSums::Announce(const QString& File, const QByteArray& Content)
{
  std::lock_guard Guard(FLock);
  FAnnounced[File] = Sum(Content);
  for (int Attempt = 1;; ++Attempt)
  {
    if (!FLoaded)
      Load();
    for (auto It = FAnnounced.cbegin(); It != FAnnounced.cend(); ++It)
    {
      QStringList& Sums = FSums[It.key()];
      Sums.removeAll(It.value());
      Sums.prepend(It.value());
      while (Sums.size() > KeptSums)
        Sums.removeLast();
    }
    QBuffer Plain;
    Plain.setData(Write(FSums));
    Plain.open(QIODevice::ReadOnly);
    QBuffer Encrypted;
    Encrypted.open(QIODevice::ReadWrite);
    CloudCipher::EncryptFile(Plain, Encrypted, FRun.Password);
    // The server tags a file changed within the last second weakly, and no If-Match meets a
    // weak tag: then the manifest is written over only while its bytes are still the ones read.
    try
    {
      CloudFiles::WebDAVStoreFile(FRun, FileName, Encrypted, false, &FETag, &FStored);
      FLoaded = false;  // its new tag is read with it by the next write
      return;
    }
    catch (const ECloudStoreConflict&)
    {
      // Another vault wrote it meanwhile or holds it locked: a second later its sums are read
      // again and this run's added to them.
      FLoaded = false;
      if (Attempt >= WriteAttempts || (FRun.CancelEvent && FRun.CancelEvent->Wait(1100)))
        throw;
      if (!FRun.CancelEvent)
        QThread::msleep(1100);
    }
  }
}
