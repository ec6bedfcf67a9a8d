#include "relations/dialogs/CategoryDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "TestLanguage.h"
#include "XDesktop.h"

using namespace ZelkTest;

// The mail header list under a window manager, typed with the X server's keyboard: the name is
// typed into the new row's editor, corrected, and Enter answers the dialog.
namespace
{
TEST(CategoryDialogOnDesktop, AHeaderNameTypedIntoTheEmptyListIsCorrectedAndChosen)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TTestLanguage language{{10, 11, 12, 13, 6463}};
  QStringList headers;
  int index = -1;
  bool okWasDisabled = false;
  QTimer::singleShot(0,
                     [&]
                     {
                       auto* dialog = qobject_cast<TCategoryDialog*>(QApplication::activeModalWidget());
                       if (!dialog)
                         return;
                       // The waits only give the window manager time: keys that miss the dialog fail below.
                       static_cast<void>(QTest::qWaitForWindowActive(dialog));
                       // The empty list opens its row's name editor once shown; under load that
                       // can take longer than a fixed pause.
                       static_cast<void>(QTest::qWaitFor(
                         [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, 8000));
                       okWasDisabled = !dialog->OKBtn->isEnabled();
                       RunTool("xdotool", {"type", "--delay", "20", "X Mailer 2!"});
                       RunTool("xdotool", {"key", "Return"});
                       QTest::qWait(300);
                       RunTool("xdotool", {"key", "Return"});
                       QTest::qWait(300);
                       // Nothing answered: leave without a result rather than hang.
                       if (dialog->isVisible())
                       {
                         ADD_FAILURE() << "row: " << dialog->CategoriesVT->topLevelItem(0)->text(2).toStdString()
                                       << " ok: " << dialog->OKBtn->isEnabled() << " focus: "
                                       << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
                                       << " active: " << dialog->isActiveWindow();
                         dialog->reject();
                       }
                     });
  ASSERT_TRUE(EditMailHeaders(nullptr, headers, index));
  EXPECT_TRUE(okWasDisabled) << "an empty name cannot be chosen";
  EXPECT_EQ(headers, QStringList{"X-Mailer-2"});
  EXPECT_EQ(index, 0);
}
}  // namespace
