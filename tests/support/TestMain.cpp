#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef ZELK_TEST_DESKTOP
#include "XDesktop.h"
#endif

#ifdef ZELK_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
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
  return "second_deadlock_stack=1";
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
    if (desktop->Start())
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
  return RUN_ALL_TESTS();
}
