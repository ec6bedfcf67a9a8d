#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef ZELK_TEST_DESKTOP
#include "XDesktop.h"
#endif

#ifdef ZELK_TEST_WIDGETS
#include "TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
// As the program's application: a failure an event's handler let go goes to the handler a test
// installed (EventLoopFailureHandler), and on as before without one.
class TestApplication : public QApplication
{
public:
  using QApplication::QApplication;
  bool notify(QObject* Receiver, QEvent* Event) override
  {
    if (!ZelkTest::EventLoopFailureHandler())
      return QApplication::notify(Receiver, Event);
    try
    {
      return QApplication::notify(Receiver, Event);
    }
    catch (...)
    {
      ZelkTest::EventLoopFailureHandler()(std::current_exception());
      return false;
    }
  }
};
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

// A sanitizer build reads its options from these hooks, so a test program run by hand, by ctest
// or by a debugger behaves the same; the environment variables still override them.
// gcc names the sanitizers by macros, clang by __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELK_SANITIZED 1
#endif

#ifdef ZELK_SANITIZED
extern "C" const char* __asan_default_options()
{
  // intercept_tls_get_addr=0: the run-time's view of dynamic TLS takes some blocks of today's
  // glibc for an old layout and reads a bogus range from before them, and the leak check at
  // exit then crashes now and then. Without it the leak check does not scan dynamic TLS (that
  // of libraries loaded at run time, the Firebird engine's among them); no pointer of ours
  // lives only there.
  return "detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1:"
         "intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_options()
{
  // The Firebird engine keeps process-wide state until it is unloaded, after the leak check.
  return "suppressions=" ZELK_SOURCE_DIR "/tests/sanitizers/lsan.supp:print_suppressions=0";
}

extern "C" const char* __ubsan_default_options()
{
  return "print_stacktrace=1";
}

extern "C" const char* __tsan_default_options()
{
  // What libraries we do not build do inside themselves is not checked; tsan.supp says why and
  // names the reports of theirs that remain. die_after_fork=0: the servers the tests start are
  // forked from a process with threads (see clone below) and the child only execs, which TSan
  // would end before the exec ("starting new threads after multi-threaded fork").
  return "second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0:suppressions=" ZELK_SOURCE_DIR
         "/tests/sanitizers/tsan.supp:print_suppressions=0";
}
#endif

#if defined(__SANITIZE_THREAD__)
#define ZELK_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELK_TSAN_BUILD 1
#endif
#endif

#ifdef ZELK_TSAN_BUILD
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

// QProcess starts a program with a clone that shares the caller's memory until the exec
// (CLONE_VM | CLONE_VFORK), which TSan does not intercept: the child's calls then run TSan's
// interceptors on the calling thread's own state, and that thread's later locks and waits go
// unseen, so every test that starts a server reported races on correctly locked data. In a
// TSan build such a clone is made a fork, which TSan sees; the child still only execs, and the
// parent gets its pidfd as the clone would have given it.
extern "C" int clone(int (*Function)(void*), void* Stack, int Flags, void* Argument, ...)
{
  va_list Rest;
  va_start(Rest, Argument);
  pid_t* ParentTid = va_arg(Rest, pid_t*);
  void* Tls = va_arg(Rest, void*);
  pid_t* ChildTid = va_arg(Rest, pid_t*);
  va_end(Rest);
  if ((Flags & CLONE_VM) && (Flags & CLONE_VFORK))
  {
    const pid_t Child = fork();
    if (Child == 0)
      _exit(Function(Argument));
    if (Child > 0 && (Flags & CLONE_PIDFD))
      *reinterpret_cast<int*>(ParentTid) = int(syscall(SYS_pidfd_open, Child, 0));
    return Child;
  }
  using TClone = int (*)(int (*)(void*), void*, int, void*, ...);
  static const TClone Real = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
  return Real(Function, Stack, Flags, Argument, ParentTid, Tls, ChildTid);
}
#endif

#ifdef ZELK_TEST_WIDGETS
namespace
{
// The keyboard's modifiers as the application sees them are the last simulated key event's,
// and QTest releases a modifier key with that modifier still set: after a test's last Ctrl+V
// the next test of the process would find Ctrl held, and a row it makes current would join
// the selection instead of replacing it. Each test ends with the modifiers released.
class TReleaseModifiers : public ::testing::EmptyTestEventListener
{
  void OnTestEnd(const ::testing::TestInfo&) override
  {
    if (QGuiApplication::keyboardModifiers() == Qt::NoModifier)
      return;
    QWidget Receiver;
    QTest::keyRelease(&Receiver, Qt::Key_Control);
  }
};
}
#endif

int main(int argc, char** argv)
{
#ifdef ZELK_TEST_DESKTOP
  // A desktop test program runs on a desktop of its own, made before the application connects
  // to it and ended after; listing the tests needs none. Without one the tests skip (or fail
  // in CI), as they find no X display.
  std::unique_ptr<ZelkTest::TXDesktop> desktop;
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (!listing)
  {
    desktop = std::make_unique<ZelkTest::TXDesktop>();
    // A scaled run (the program a scenario starts, ZELK_DESKTOP_SCALE, or the test program's
    // own windows, QT_SCALE_FACTOR) gets a screen as large in its own pixels as an unscaled
    // run's, so that a window of the scenario's size fits on it at either scale.
    const double scale = std::max(
      {1.0, qEnvironmentVariable("ZELK_DESKTOP_SCALE").toDouble(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()});
    if (desktop->Start(QSize(int(std::lround(1366 * scale)), int(std::lround(768 * scale)))))
    {
      setenv("DISPLAY", desktop->Display().toLocal8Bit().constData(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    else
      std::fprintf(stderr, "no desktop: %s\n", qPrintable(desktop->Error()));
  }
#endif
  // Discovery and plain runs alike must work without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("LANG", "C.UTF-8", 0);
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication application(argc, argv);
#ifdef ZELK_TEST_WIDGETS
  ::testing::UnitTest::GetInstance()->listeners().Append(new TReleaseModifiers);
#endif
  return RUN_ALL_TESTS();
}
