#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

// What the process asked of the disk, and what the disk itself takes for synchronous page
// writes: a benchmark whose time is the vault's waits for the disk reports them beside its own
// figure, so a run on a busy or slow disk can be read against the disk of that moment.

// A counter of /proc/self/io ("syscw": write calls of every thread, "wchar": the bytes they
// passed), -1 when it cannot be read.
inline qint64 ProcessIOCount(const char* Key)
{
  QFile File(QStringLiteral("/proc/self/io"));
  if (!File.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray Wanted = QByteArray(Key) + ':';
  for (const QByteArray& Line : File.readAll().split('\n'))
    if (Line.startsWith(Wanted))
      return Line.mid(Wanted.size()).trimmed().toLongLong();
  return -1;
}

// Milliseconds that Writers threads take to write Pages pages of 4 KB into a file in Folder,
// each page a write of its own that waits for the disk (O_DSYNC), as the vault writes with forced
// writes on. The file is written and flushed first, so the timed writes overwrite blocks the file
// system has already placed: the vault's new pages are zero-filled before their first write.
// Each writer takes a run of pages of its own.
inline double SynchronousPageWritesMs(const QString& Folder, int Pages, int Writers)
{
  constexpr qint64 PageBytes = 4096;
  const QByteArray Name = (Folder + QStringLiteral("/sync-page-writes.bin")).toLocal8Bit();
  const qint64 FileBytes = qint64(Pages) * PageBytes;
  {
    const int Fd = ::open(Name.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (Fd < 0)
      throw std::runtime_error("the page file cannot be made");
    const std::vector<char> Zeros(1 << 20, 0);
    bool Written = true;
    for (qint64 At = 0; Written && At < FileBytes; At += qint64(Zeros.size()))
    {
      const size_t Size = size_t(std::min<qint64>(qint64(Zeros.size()), FileBytes - At));
      Written = ::pwrite(Fd, Zeros.data(), Size, At) == ssize_t(Size);
    }
    Written = Written && ::fsync(Fd) == 0;
    ::close(Fd);
    if (!Written)
      throw std::runtime_error("the page file cannot be written");
  }
  const int Fd = ::open(Name.constData(), O_WRONLY | O_DSYNC | O_CLOEXEC);
  if (Fd < 0)
    throw std::runtime_error("the page file cannot be opened");
  std::vector<char> Failed(size_t(Writers), 0);
  QElapsedTimer Clock;
  Clock.start();
  std::vector<std::thread> Threads;
  for (int W = 0; W < Writers; ++W)
    Threads.emplace_back([&, W] {
      std::vector<char> Page(PageBytes, char(W + 1));
      for (qint64 P = qint64(Pages) * W / Writers; P < qint64(Pages) * (W + 1) / Writers; ++P)
        if (::pwrite(Fd, Page.data(), PageBytes, P * PageBytes) != PageBytes)
          Failed[size_t(W)] = 1;
    });
  for (std::thread& Thread : Threads)
    Thread.join();
  const double Elapsed = double(Clock.nsecsElapsed()) / 1e6;
  ::close(Fd);
  ::unlink(Name.constData());
  for (const char F : Failed)
    if (F)
      throw std::runtime_error("a page write failed");
  return Elapsed;
}
