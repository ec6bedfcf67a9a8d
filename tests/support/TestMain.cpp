#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#ifdef ZELK_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

// A sanitizer build reads its options from these hooks, so a test program run by hand, by ctest
// or by a debugger behaves the same; the environment variables still override them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" const char* __asan_default_options()
{
  return "detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1";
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
  // Discovery and plain runs alike must work without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("LANG", "C.UTF-8", 0);
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
