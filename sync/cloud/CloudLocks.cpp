#include "sync/cloud/CloudLocks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <mutex>

#include "foundation/core/Clock.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/ProgramFolders.h"
#include "platform/core/Exception.h"

namespace
{
// Every profile of a vault, and every worker of a run, writes the one file.
std::mutex ListFileLock;

// A list of more lines than this is no list of this program's: no run holds more than a lock
// per file of its folder.
constexpr qint64 MaxListBytes = 64 * 1024;
}

TCloudLockList::TCloudLockList(QString FileName, int32_t idProfile)
  : FFileName(std::move(FileName)), FidProfile(idProfile)
{
}

QString TCloudLockList::FileFor(const QString& DatabaseName)
{
  if (DatabaseName.isEmpty())
    return {};
  if (!OnDatabaseServer(DatabaseName))
    return DatabaseName + QStringLiteral(".cloudlocks");
  // The server's folder is not this computer's: the data folder keeps one per vault name.
  if (Params::DataFolder.isEmpty())
    return {};
  const QByteArray Key = QCryptographicHash::hash(DatabaseName.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return Params::DataFolder + QStringLiteral("CloudLocks/") + QString::fromLatin1(Key) + QStringLiteral(".cloudlocks");
}

std::vector<TCloudLockList::TLine> TCloudLockList::Read() const
{
  std::vector<TLine> Lines;
  QFile File(FFileName);
  if (FFileName.isEmpty() || !File.open(QIODevice::ReadOnly))
    return Lines;
  const QByteArray Text = File.read(MaxListBytes);
  for (const QByteArray& Line : Text.split('\n'))
  {
    const QList<QByteArray> Parts = Line.trimmed().split('\t');
    if (Parts.size() != 4)
      continue;
    bool Number = false;
    const int32_t idProfile = Parts[0].toInt(&Number);
    const QDateTime Taken = QDateTime::fromString(QString::fromLatin1(Parts[1]), Qt::ISODate);
    const QString Token = QString::fromUtf8(Parts[2]);
    const QString Url = QString::fromUtf8(Parts[3]);
    if (!Number || !Taken.isValid() || Token.isEmpty() || Url.isEmpty())
      continue;
    Lines.push_back({idProfile, {Url, Token, Taken.toUTC()}});
  }
  return Lines;
}

void TCloudLockList::Write(const std::vector<TLine>& Lines) const
{
  if (Lines.empty())
  {
    QFile::remove(FFileName);
    return;
  }
  QByteArray Text;
  for (const TLine& Line : Lines)
    Text += QByteArray::number(Line.idProfile) + '\t' + Line.Lock.Taken.toString(Qt::ISODate).toLatin1() + '\t' +
            Line.Lock.Token.toUtf8() + '\t' + Line.Lock.Url.toUtf8() + '\n';
  QDir().mkpath(QFileInfo(FFileName).absolutePath());
  WriteFileAtomically(FFileName, Text);
}

void TCloudLockList::Taken(const QString& Url, const QString& Token)
{
  if (FFileName.isEmpty())
    return;
  // A token or an address with a tab or a line end would spoil the file's lines.
  for (const QString* Value : {&Url, &Token})
    if (Value->contains(u'\t') || Value->contains(u'\n') || Value->contains(u'\r'))
      throw Exception(QStringLiteral("A lock token or address that cannot be written down: ") + *Value);
  std::lock_guard Guard(ListFileLock);
  std::vector<TLine> Lines = Read();
  Lines.push_back({FidProfile, {Url, Token, Clock::CurrentDateTime().toUTC()}});
  Write(Lines);
}

void TCloudLockList::Released(const QString& Token)
{
  if (FFileName.isEmpty())
    return;
  std::lock_guard Guard(ListFileLock);
  std::vector<TLine> Lines = Read();
  const size_t Before = Lines.size();
  std::erase_if(Lines, [&](const TLine& Line) { return Line.Lock.Token == Token; });
  if (Lines.size() != Before || (Lines.empty() && QFile::exists(FFileName)))
    Write(Lines);
}

std::vector<TCloudLockList::TLock> TCloudLockList::Left() const
{
  std::lock_guard Guard(ListFileLock);
  std::vector<TLock> Locks;
  for (const TLine& Line : Read())
    if (Line.idProfile == FidProfile)
      Locks.push_back(Line.Lock);
  return Locks;
}
