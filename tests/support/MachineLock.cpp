/*
 * Holds an exclusive flock on a file named after the lock, in /tmp when /run/lock does not let it
 * be opened, until the descriptor is closed.
 */
#include "MachineLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace ZelkTest
{
TMachineLock::TMachineLock(const QString& Name)
{
  const QByteArray File = QFile::encodeName("zelk-" + Name + ".lock");
  FFd = open(("/run/lock/" + File).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FFd < 0)
    FFd = open(("/tmp/" + File).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FFd < 0)
    throw std::runtime_error(("cannot open the machine's lock file " + File).toStdString());
  while (flock(FFd, LOCK_EX) != 0)
  {
    if (errno != EINTR)
    {
      // The destructor does not run when the constructor throws.
      close(FFd);
      throw std::runtime_error(("cannot take the machine's lock " + File).toStdString());
    }
  }
}

TMachineLock::~TMachineLock()
{
  close(FFd);
}
}
