/*
 * Gives the tests printers for Qt types, paths, file helpers, repeatable bytes, memory figures and
 * a wait that keeps events running. Paths start from folders fixed at compile time; only the
 * artifacts folder can be moved by an environment variable. The file helpers throw
 * std::runtime_error on failure, while the /proc helpers carry on quietly. The failure handler is
 * one object shared by the whole process.
 */
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <stdexcept>
#include <vector>

void PrintTo(const QString& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& list, std::ostream* os)
{
  *os << '{';
  for (qsizetype i = 0; i < list.size(); ++i)
  {
    *os << (i ? ", " : "");
    PrintTo(list[i], os);
  }
  *os << '}';
}

void PrintTo(const QByteArray& bytes, std::ostream* os)
{
  static const char hex[] = "0123456789ABCDEF";
  *os << '"';
  for (const char c : bytes)
  {
    const auto u = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so a printed \x always starts an escape: byte 0x0A shows
    // as \x0A, a real backslash as \x5C.
    if (u >= 0x20 && u < 0x7F && u != '\\')
      *os << c;
    else
      *os << "\\x" << hex[u >> 4] << hex[u & 15];
  }
  *os << '"';
}

namespace ZelkTest
{
TempDir::TempDir() : FDir(QDir::tempPath() + "/zelktest-XXXXXX")
{
  // QTemporaryDir does not throw when it fails; it only reports it here.
  if (!FDir.isValid())
    throw std::runtime_error("cannot create a temporary folder");
  if (qEnvironmentVariableIsSet("ZELK_KEEP_TEST_DIRS"))
    FDir.setAutoRemove(false);
}

QString FixturePath(const QString& relative)
{
  return QString::fromUtf8(ZELK_TEST_SOURCE_DIR) + "/" + relative;
}

QString SourcePath(const QString& relative)
{
  return QString::fromUtf8(ZELK_SOURCE_DIR) + "/" + relative;
}

QString RuntimePath(const QString& relative)
{
  return QString::fromUtf8(ZELK_RUNTIME_DIR) + "/" + relative;
}

QByteArray ReadFile(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(("cannot read " + path).toStdString());
  return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
  // The result is not checked, since a folder that could not be made shows up as a failed open
  // below.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error(("cannot write " + path).toStdString());
}

QString ArtifactPath(const QString& name)
{
  const QString path =
    qEnvironmentVariable("ZELK_TEST_ARTIFACTS_DIR", QString::fromUtf8(ZELK_TEST_ARTIFACTS_DIR)) + "/" + name;
  // Makes the parent of the full path, so a name may itself contain folders.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return path;
}

QString ProgramPath()
{
  return QString::fromUtf8(ZELK_PROGRAM_PATH);
}

QByteArray Hex(const char* text)
{
  return QByteArray::fromHex(QByteArray(text));
}

QByteArray RandomBytes(qsizetype size, quint32 seed)
{
  // Rounds up to whole 32-bit words: 5 bytes take 2 words, and the last 3 bytes are dropped by the
  // size given below.
  std::vector<quint32> words((size + 3) / 4);
  QRandomGenerator(seed).fillRange(words.data(), words.size());
  return QByteArray(reinterpret_cast<const char*>(words.data()), size);
}

QByteArray PatternBytes(qsizetype size, int step, int first)
{
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    bytes[i] = char(first + i * step);
  return bytes;
}

void WriteRandomFile(const QString& path, qint64 size, quint32 seed)
{
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error("cannot write " + path.toStdString());
  QRandomGenerator random(seed);
  QByteArray piece(1 << 20, Qt::Uninitialized);
  for (qint64 written = 0; written < size; written += piece.size())
  {
    // The last piece shrinks to what is left: 2621440 bytes go out as 1048576, 1048576 and 524288.
    piece.resize(std::min<qint64>(1 << 20, size - written));
    random.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
    if (file.write(piece) != piece.size())
      throw std::runtime_error("cannot write " + path.toStdString());
  }
}

qint64 ProcessStatusKB(const char* key)
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  // The key includes its colon; from "VmRSS:   1234 kB" the cut, trim and split leave 1234.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

void ResetPeakResident()
{
  QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
  if (clearRefs.open(QIODevice::WriteOnly))
    clearRefs.write("5");
}

bool WaitUntil(const std::function<bool()>& Done, int Milliseconds)
{
  QEventLoop Loop;
  QTimer Poll, Limit;
  QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
    if (Done())
      Loop.quit();
  });
  QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
  Poll.start(10);
  Limit.start(Milliseconds);
  // Asked once before the loop, so a condition that already holds costs no wait; the timers fire
  // only while the loop runs.
  if (!Done())
    Loop.exec();
  // Either timer may have ended the loop, so the condition is asked again. Done therefore runs
  // several times and must bear repeating.
  return Done();
}

TEventLoopFailureHandler& EventLoopFailureHandler()
{
  // Built on first use and returned by reference, so that TEventLoopFailures can swap the handler
  // in place and restore it.
  static TEventLoopFailureHandler Handler;
  return Handler;
}
}
