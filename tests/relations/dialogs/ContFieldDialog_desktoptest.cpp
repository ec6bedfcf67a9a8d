#include "relations/dialogs/ContFieldDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "XDesktop.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/ContactField.h"

using namespace ZelkTest;

// The field dialog under a window manager: a new field's name typed with the X keyboard, and
// Enter answers OK.
namespace
{
TEST(ContFieldDialogOnDesktop, ANameTypedAndEnterMakeTheField)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TTestLanguage language{{10, 11, 650, 652}, {{658, "Text|Phone|Address|Date|List|Yes/No|Check box|Check list"}}};
  TScopedAccessState access;
  TTestClock clock;
  TModelTestVault vault;
  TContactFieldList fields(vault.DB(), false);
  QTimer::singleShot(0,
                     [&]
                     {
                       QWidget* dialog = QApplication::activeModalWidget();
                       if (!dialog)
                         return;
                       // The wait only gives the window manager time: keys that miss the dialog fail below.
                       static_cast<void>(QTest::qWaitForWindowActive(dialog));
                       QTest::qWait(300);
                       RunTool("xdotool", {"type", "--delay", "20", "Shoe size"});
                       RunTool("xdotool", {"key", "Return"});
                       QTest::qWait(300);
                       if (dialog->isVisible())
                       {
                         ADD_FAILURE() << "Enter did not answer the dialog";
                         dialog->close();
                       }
                     });
  int index = -1;
  ASSERT_TRUE(EditField(nullptr, fields, index, -1));
  ASSERT_GE(index, 0);
  EXPECT_EQ(fields.Items(index)->GetName(), "Shoe size");
  EXPECT_EQ(fields.Items(index)->GetType(), ftText);
}
}  // namespace
