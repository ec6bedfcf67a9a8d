#include "TemplateFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace ZelkTest
{
namespace
{
// Holds an exclusive lock on a file while it lives; the system lets go of it when the process
// dies, so a test that crashes never blocks the others.
class TFileLock
{
public:
  explicit TFileLock(const QString& Path)
    : FFile(::open(QFile::encodeName(Path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
  {
    if (FFile < 0)
      throw std::runtime_error(("cannot open the lock file " + Path).toStdString());
    while (::flock(FFile, LOCK_EX) != 0)
      if (errno != EINTR)
      {
        ::close(FFile);
        throw std::runtime_error(("cannot lock " + Path).toStdString());
      }
  }
  ~TFileLock() { ::close(FFile); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

private:
  int FFile;
};

void MakeTemplate(const QString& Folder, const QString& Name, const std::function<void(const QString&)>& Make)
{
  QDir().mkpath(Folder);
  // Made under another name and renamed when whole: a half-made file is never a template.
  const QString Making = Folder + "/making-" + Name;
  QFile::remove(Making);
  try
  {
    Make(Making);
  }
  catch (...)
  {
    QFile::remove(Making);
    throw;
  }
  if (!QFile::rename(Making, Folder + "/" + Name))
    throw std::runtime_error(("cannot keep the template " + Name).toStdString());
}
}

QString CopyOfTemplate(const QString& Name, const std::function<void(const QString& Path)>& Make,
                       const QString& Target)
{
  // <templates>/<program>/<its size and time>/: one folder per build of each test program.
  const QFileInfo Program(QCoreApplication::applicationFilePath());
  const QString ProgramFolder = QString::fromUtf8(ZELK_TEST_TEMPLATES_DIR) + "/" + Program.fileName();
  const QString Build = QString("%1-%2").arg(Program.size()).arg(Program.lastModified().toMSecsSinceEpoch());
  const QString Folder = ProgramFolder + "/" + Build;
  QDir().mkpath(ProgramFolder);
  const TFileLock Lock(ProgramFolder + "/lock");
  if (!QFileInfo::exists(Folder + "/" + Name))
  {
    for (const QString& Earlier : QDir(ProgramFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (Earlier != Build)
        QDir(ProgramFolder + "/" + Earlier).removeRecursively();
    MakeTemplate(Folder, Name, Make);
  }
  QFile::remove(Target);
  if (!QFile::copy(Folder + "/" + Name, Target) ||
      !QFile(Target).setPermissions(QFile::ReadOwner | QFile::WriteOwner))
    throw std::runtime_error(("cannot copy the template " + Name + " to " + Target).toStdString());
  return Target;
}
}
