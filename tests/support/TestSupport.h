#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <ostream>
#include <utility>

// Readable failure messages for Qt's strings (GoogleTest finds these by argument type).
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QStringList& list, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);  // printable ASCII, others as \xNN

// Small aids shared by every test: a private folder per test, fixture files from the
// source tree, and the build tree's folder for files worth inspecting after a run.
namespace ZelkTest
{
// A fresh folder removed at the end of the test (kept when ZELK_KEEP_TEST_DIRS is set).
class TempDir
{
public:
  TempDir();
  QString Path() const { return FDir.path(); }
  QString File(const QString& name) const { return FDir.filePath(name); }

private:
  QTemporaryDir FDir;
};

// Paths come from functions, not from macros in every test's compile line: a test file then
// compiles the same in every checkout, and the compiler cache serves them all.
QString FixturePath(const QString& relative);           // tests/<relative>
QString SourcePath(const QString& relative);            // <source root>/<relative>
QString RuntimePath(const QString& relative);           // build/bin/<relative>
QByteArray ReadFile(const QString& path);               // throws on failure
void WriteFile(const QString& path, const QByteArray& bytes);
QString ArtifactPath(const QString& name);              // build/test-artifacts/<name>, folder created
QString ProgramPath();                                   // the built zelkvault

// The bytes of a hexadecimal text; spaces (and anything else that is no hex digit) are skipped,
// so a stream form can be written in readable groups.
QByteArray Hex(const char* text);
// Bytes that look random and come out the same for the same seed: data that does not compress.
QByteArray RandomBytes(qsizetype size, quint32 seed);
// first, first + step, first + 2·step, … (each modulo 256): bytes whose shift or loss shows.
QByteArray PatternBytes(qsizetype size, int step, int first = 0);
// A file of size random bytes (as RandomBytes, the same for the same seed), written a megabyte at a
// time: content larger than a test should hold in memory. Throws on failure.
void WriteRandomFile(const QString& path, qint64 size, quint32 seed);

// kB of a line of /proc/self/status ("VmRSS:", "VmHWM:"), 0 when it cannot be read.
qint64 ProcessStatusKB(const char* key);
// The peak resident size (VmHWM) starts again from the present one.
void ResetPeakResident();

// Lets queued calls (event alerts among them) run until Done() holds or the time is up; returns
// Done(). The limit only bounds a failing test.
bool WaitUntil(const std::function<bool()>& Done, int Milliseconds = 20000);

// What the test program's application does with a failure an event's handler let go, as the
// program's own application hands it to its window edge. None at first: the failure then goes on
// as Qt lets it (the test program ends). A scenario of the window edge installs the program's
// handler for its run.
using TEventLoopFailureHandler = std::function<void(std::exception_ptr)>;
TEventLoopFailureHandler& EventLoopFailureHandler();
class TEventLoopFailures
{
public:
  explicit TEventLoopFailures(TEventLoopFailureHandler Handler)
    : FBefore(std::exchange(EventLoopFailureHandler(), std::move(Handler)))
  {
  }
  ~TEventLoopFailures() { EventLoopFailureHandler() = std::move(FBefore); }
  TEventLoopFailures(const TEventLoopFailures&) = delete;
  TEventLoopFailures& operator=(const TEventLoopFailures&) = delete;

private:
  TEventLoopFailureHandler FBefore;
};
}
