/*
 * Converts vault names between the short form that is stored and the full path that is opened, and
 * answers questions about the files behind them. A name with a server part passes through
 * untouched and never matches a local file. The program and data folders are joined to names
 * without a separator, so both must end in a slash.
 */
#include "app/shell/DBFileNames.h"

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/settings/Params.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DBFileNames
{
namespace
{
bool IsLocal(const QString& name)
{
  return ExtractServerName(name).isEmpty();
}

bool InFolder(const QFileInfo& file, const QString& folder)
{
  return !folder.isEmpty() && SameLocalFile(file.absolutePath(), folder);
}
}

QString ShortDBName(const QString& name)
{
  if (name.isEmpty() || !IsLocal(name))
    return name;
  const QFileInfo file(name);
  if (InFolder(file, Params::ProgramFolder) || InFolder(file, Params::DataFolder))
    return file.fileName();
  return name;
}

QString FullDBName(const QString& name)
{
  if (name.isEmpty() || !IsLocal(name) || name.contains(u'/'))
    return name;
  for (const QString& folder : {Params::ProgramFolder, Params::DataFolder})
    if (!folder.isEmpty() && QFileInfo::exists(folder + name))
      return folder + name;
  return name;
}

bool SameLocalFile(const QString& a, const QString& b)
{
  if (a.isEmpty() || b.isEmpty() || !IsLocal(a) || !IsLocal(b))
    return false;
  struct stat first
  {
  }, second{};
  // Device and inode identify the file itself, so links and differing spellings of a path match.
  // If either file can't be reached, the cleaned absolute paths are compared as text.
  if (::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool IsFileInUse(const QString& fileName)
{
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool inUse = false;
  // The shared try fails against an exclusive holder, the exclusive one against a shared holder
  // too. Only EWOULDBLOCK means a holder; other errors count as not in use. Closing the descriptor
  // drops a lock taken here.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
    inUse = errno == EWOULDBLOCK;
  else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    inUse = errno == EWOULDBLOCK;
  ::close(fd);
  return inUse;
}

QString NewTempDBName()
{
  QString name;
  // A draw of 0x1A2B gives "temp.00001A2B" plus the extension. Another is drawn while a file of
  // that name exists.
  do
    name = Params::DataFolder + "temp." + QString::number(GetRandInt(), 16).rightJustified(8, u'0').toUpper() +
           Params::ProductInfo[Params::piFileExt];
  while (QFileInfo::exists(name));
  return name;
}
}
