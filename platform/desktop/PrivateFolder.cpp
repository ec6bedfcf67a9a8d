/*
 * Makes folders only this user may enter: MakePrivateFolder creates or checks a given path, and
 * PrivateFolderUnderTemp tries it on a fixed name before a random one.
 */
#include "platform/desktop/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

bool MakePrivateFolder(const QString& folder)
{
  // cleanPath drops a trailing slash, with which lstat would follow a link.
  const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    return false;
  struct stat info{};
  if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return false;
  return (info.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

QString PrivateFolderUnderTemp(const QString& prefix)
{
  const QString base = QDir::tempPath() + "/" + prefix + "-" + QString::number(::getuid());
  if (MakePrivateFolder(base))
    return base + "/";
  QByteArray pattern = QFile::encodeName(base + "-XXXXXX");
  if (::mkdtemp(pattern.data()))
    return QFile::decodeName(pattern) + "/";
  return {};
}
