#include "relations/dialogs/TemplatesDialog.h"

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

using namespace ZelkTest;

// The templates dialog under a window manager: a template renamed in place with the X keyboard
// (F2, the new name, Enter) and the dialog answered with Enter stores the name.
namespace
{
TEST(TemplatesDialogOnDesktop, ATemplateRenamedInPlaceIsStoredOnOK)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TTestLanguage language{{10, 11, 13, 1305}};
  TScopedAccessState access;
  TTestClock clock;
  TModelTestVault vault;
  {
    TTemplateList list(vault.DB());
    TTemplate* t = list.FindTemplate("Weekly", true);
    t->SetType(ttTask);
    list.Store(false);
  }
  QTimer::singleShot(0,
                     [&]
                     {
                       QWidget* dialog = QApplication::activeModalWidget();
                       if (!dialog)
                         return;
                       // The wait only gives the window manager time: keys that miss the dialog fail below.
                       static_cast<void>(QTest::qWaitForWindowActive(dialog));
                       QTest::qWait(300);
                       RunTool("xdotool", {"key", "F2", "ctrl+a"});
                       RunTool("xdotool", {"type", "--delay", "20", "Weekly review"});
                       RunTool("xdotool", {"key", "Return"});
                       QTest::qWait(300);
                       RunTool("xdotool", {"key", "Return"});
                       QTest::qWait(300);
                       if (dialog->isVisible())
                       {
                         ADD_FAILURE() << "Enter did not answer the dialog";
                         dialog->close();
                       }
                     });
  ASSERT_TRUE(EditTemplates(nullptr, vault.DB(), ttTask));
  TTemplateList stored(vault.DB());
  stored.Load(ttTask);
  ASSERT_EQ(stored.Count(), 1);
  EXPECT_EQ(stored.Get(0)->FName, "Weekly review");
}
}  // namespace
