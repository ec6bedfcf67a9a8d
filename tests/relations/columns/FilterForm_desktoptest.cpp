#include "relations/columns/FilterForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "TestLanguage.h"
#include "XInput.h"

using namespace ZelkTest;

// The filter pop-up under a window manager, clicked with the X server's own pointer.
namespace
{
TEST(FilterFormOnDesktop, AClickInAnotherWindowClosesThePopupWithoutAResult)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TTestLanguage language{{1980, 1981, 2025, 2026}};
  QWidget other;
  other.setWindowTitle("Other");
  other.setGeometry(700, 150, 300, 300);
  // The process's first window: shown until the window manager has taken it.
  ASSERT_TRUE(ShowActive(&other));

  TFilterForm form;
  form.FVariants = {"Bank", "Mail", "Shop"};
  form.Loaded();
  int closedWith = -1;
  QObject::connect(&form, &TFilterForm::Closed, [&](int result) { closedWith = result; });
  form.move(60, 60);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 20000));
  QTest::qWait(300);

  // A click inside the pop-up's list keeps it open.
  ClickWidget(&form, QPoint(form.width() / 2, form.height() / 2));
  QTest::qWait(100);
  EXPECT_TRUE(form.isVisible());

  ClickWidget(&other, QPoint(150, 150));
  EXPECT_TRUE(SpinUntil([&] { return !form.isVisible(); }, 3000)) << "the pop-up stays open";
  EXPECT_EQ(closedWith, TFilterForm::mrCancel);
}
}  // namespace
