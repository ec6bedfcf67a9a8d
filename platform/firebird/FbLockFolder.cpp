#include "platform/firebird/FbLockFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <optional>

namespace Fb
{
namespace
{
struct TFileId
{
  dev_t Device;
  ino_t Inode;
  bool operator==(const TFileId&) const = default;
};

size_t qHash(const TFileId& Id, size_t Seed = 0)
{
  return ::qHash(quint64(Id.Device), Seed) ^ ::qHash(quint64(Id.Inode), Seed);
}

// Seconds since the epoch at which the system started.
std::optional<double> BootTime()
{
  QFile Stat("/proc/stat");
  if (!Stat.open(QIODevice::ReadOnly))
    return std::nullopt;
  for (const QByteArray& Line : Stat.readAll().split('\n'))
    if (Line.startsWith("btime "))
      return Line.mid(6).trimmed().toDouble();
  return std::nullopt;
}

// When process Pid started, in seconds since the epoch.
std::optional<double> StartTime(const QString& Pid, double Boot)
{
  QFile Stat("/proc/" + Pid + "/stat");
  if (!Stat.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QByteArray Text = Stat.readAll();
  // The command name in parentheses may hold blanks: the fields are counted after it.
  const qsizetype Close = Text.lastIndexOf(')');
  if (Close < 0)
    return std::nullopt;
  const QList<QByteArray> Fields = Text.mid(Close + 2).split(' ');
  if (Fields.size() < 20)
    return std::nullopt;
  return Boot + Fields[19].toDouble() / double(sysconf(_SC_CLK_TCK));  // field 22, start time
}

// The real user of process Pid (its /proc folder belongs to root while it is not dumpable).
std::optional<uid_t> OwnerOf(const QString& Pid)
{
  QFile Status("/proc/" + Pid + "/status");
  if (!Status.open(QIODevice::ReadOnly))
    return std::nullopt;
  for (const QByteArray& Line : Status.readAll().split('\n'))
    if (Line.startsWith("Uid:"))
      return static_cast<uid_t>(Line.mid(4).simplified().split(' ').value(0).toUInt());
  return std::nullopt;
}

// What the processes of this user hold open, and since when the youngest of those that cannot
// be looked into has run (none: no such process).
struct TOpenFiles
{
  QSet<TFileId> Held;
  std::optional<double> HiddenSince;
};

TOpenFiles ScanProcesses()
{
  TOpenFiles Result;
  const std::optional<double> Boot = BootTime();
  const QString Own = QString::number(getpid());
  for (const QString& Pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
  {
    bool Number = false;
    Pid.toInt(&Number);
    if (!Number)
      continue;
    QDir Fds("/proc/" + Pid + "/fd");
    const QStringList Entries = Fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    if (Entries.isEmpty() && Pid != Own && !Fds.isReadable())
    {
      // Another user's process cannot hold files of this private folder; one of ours that is
      // not dumpable might.
      if (OwnerOf(Pid) == getuid())
      {
        const std::optional<double> Since = Boot ? StartTime(Pid, *Boot) : std::nullopt;
        const double Start = Since.value_or(0);
        Result.HiddenSince = Result.HiddenSince ? std::min(*Result.HiddenSince, Start) : Start;
      }
      continue;
    }
    for (const QString& Fd : Entries)
    {
      struct stat File;
      if (stat(QFile::encodeName(Fds.filePath(Fd)), &File) == 0)
        Result.Held.insert({File.st_dev, File.st_ino});
    }
    // The engine maps its lock and monitor tables and may close their files.
    QFile Maps("/proc/" + Pid + "/maps");
    if (Maps.open(QIODevice::ReadOnly))
      for (const QByteArray& Line : Maps.readAll().split('\n'))
      {
        // address perms offset major:minor inode path
        const QList<QByteArray> Fields = Line.simplified().split(' ');
        if (Fields.size() < 6 || Fields[4] == "0")
          continue;
        const QList<QByteArray> Device = Fields[3].split(':');
        if (Device.size() == 2)
          Result.Held.insert({makedev(Device[0].toUInt(nullptr, 16), Device[1].toUInt(nullptr, 16)),
                              static_cast<ino_t>(Fields[4].toULongLong())});
      }
  }
  return Result;
}

// A file younger than this may belong to a process that is starting: it has named the file
// but not yet opened or mapped it.
constexpr double YoungSeconds = 60;
}

int RemoveStaleLockFiles(const QString& Folder)
{
  const QStringList Left = QDir(Folder).entryList({"fb_trace_*", "fb_lock_*", "fb12_monitor_*"},
                                                  QDir::Files | QDir::System | QDir::Hidden);
  if (Left.isEmpty())
    return 0;
  // The engine makes, opens and removes these files only while it holds fb_init exclusively:
  // holding it here, no process starts to use one meanwhile. A busy engine is left alone; the
  // next start cleans up.
  const int Init = open(QFile::encodeName(QDir(Folder).filePath("fb_init")), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (Init < 0 || flock(Init, LOCK_EX | LOCK_NB) != 0)
  {
    if (Init >= 0)
      close(Init);
    return 0;
  }
  const TOpenFiles Open = ScanProcesses();
  const double Now = double(time(nullptr));
  int Removed = 0;
  for (const QString& Name : Left)
  {
    const QByteArray Path = QFile::encodeName(QDir(Folder).filePath(Name));
    struct stat File;
    if (lstat(Path, &File) != 0 || !S_ISREG(File.st_mode))
      continue;
    if (Open.Held.contains({File.st_dev, File.st_ino}) || double(File.st_mtime) > Now - YoungSeconds)
      continue;
    if (Open.HiddenSince && double(File.st_mtime) >= *Open.HiddenSince - 1)
      continue;
    // A live engine holds its trace file locked exclusively and its tables shared.
    const int Handle = open(Path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (Handle < 0)
      continue;
    struct stat Opened;
    if (fstat(Handle, &Opened) == 0 && Opened.st_ino == File.st_ino && Opened.st_dev == File.st_dev &&
        flock(Handle, LOCK_EX | LOCK_NB) == 0 && unlink(Path) == 0)
      ++Removed;
    close(Handle);
  }
  close(Init);
  return Removed;
}
}
