#include "foundation/ui/RBDialog.h"

#include "DialogDriver.h"
#include "TestLanguage.h"
#include "XDesktop.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The question how to add files, answered with the X server's keyboard under a window manager:
// the arrow keys move the choice from the one the settings offer, also after Tab went to the
// buttons and Shift+Tab came back, and Enter answers with it.
namespace
{
TEST(RadioPromptOnDesktop, TheArrowKeysChooseHowFilesAreAdded)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TTestLanguage language{10, 11, 2322};
  const bool saved = Params::Options.AddAttachmentByDefault;
  const struct
  {
    const char* Name;
    bool CopyByDefault;  // item 0 offered first, else item 1
    QStringList Keys;
    int Chosen;
  } cases[] = {
    {"down from keeping a copy", true, {"Down"}, 1},
    {"up from a link", false, {"Up"}, 0},
    {"back from the buttons", true, {"Tab", "shift+Tab", "Down"}, 1},
    {"no key: the choice offered", false, {}, 1},
  };
  for (const auto& test : cases)
  {
    SCOPED_TRACE(test.Name);
    Params::Options.AddAttachmentByDefault = test.CopyByDefault;
    WhenShown<TRBDialog>([&](TRBDialog* dialog) {
      // The keys go where the X server's focus is: on a busy machine the window manager may
      // take seconds to make the dialog active, and a key sent before reaches another window.
      const bool Ready = QTest::qWaitFor(
        [dialog] {
          const QWidget* Focused = QApplication::focusWidget();
          return dialog->isActiveWindow() && Focused && dialog->isAncestorOf(Focused);
        },
        20000);
      EXPECT_TRUE(Ready) << "the dialog never had the keyboard";
      QTest::qWait(200);
      for (const QString& key : test.Keys)
      {
        RunTool("xdotool", {"key", key});
        QTest::qWait(150);
      }
      RunTool("xdotool", {"key", "Return"});
      if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 3000))
      {
        ADD_FAILURE() << "Enter did not answer; focus: "
                      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        dialog->reject();
      }
    });
    int index = -1;
    ASSERT_TRUE(RBDialog(nullptr, GetLangStr(2322), "", index, "Copy\r\nLink", "How"));
    EXPECT_EQ(index, test.Chosen);
  }
  Params::Options.AddAttachmentByDefault = saved;
}
}  // namespace
