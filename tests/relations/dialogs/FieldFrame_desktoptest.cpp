#include "relations/dialogs/FieldFrame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "TestLanguage.h"
#include "XInput.h"
#include "foundation/ui/Edit.h"

using namespace ZelkTest;

// The field frame in a window under a window manager, used with the X server's pointer and
// keyboard: typing into a row, removing a row by its button and bringing it back by the link.
namespace
{
void ClickAt(const QWidget* widget)
{
  ClickWidget(widget, widget->rect().center());
  QTest::qWait(50);
}

TEST(FieldFrameOnDesktop, RowsAreTypedRemovedAndBroughtBack)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TTestLanguage language{{625, 627}};
  QWidget window;
  auto* frame = new TFieldFrame(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(frame);
  layout->addStretch(1);
  frame->SetTitle("Phones");
  frame->AddField(1, "Home", QString(), true);
  frame->AddField(2, "Work", QString("555-0100"), true);
  frame->AddField(3, "Mobile", QString(), false);
  frame->UpdateView();
  window.resize(480, 260);
  // Typed into: shown until the window manager makes it the active window.
  ASSERT_TRUE(ShowActive(&window));
  QTest::qWait(300);

  ClickAt(frame->FindFieldWithID(1)->FEditControl);
  RunTool("xdotool", {"type", "--delay", "20", "555-0199"});
  QTest::qWait(300);
  EXPECT_EQ(static_cast<TEdit*>(frame->FindFieldWithID(1)->FEditControl.data())->text(), "555-0199");

  ClickAt(frame->FindFieldWithID(2)->FOwner->findChild<QToolButton*>(TFieldFrame::RemoveButtonName));
  EXPECT_FALSE(frame->FindFieldWithID(2)->FVisible);
  EXPECT_TRUE(frame->FindFieldWithID(1)->FOwner->findChild<QToolButton*>(TFieldFrame::RemoveButtonName)->isHidden())
    << "the one row left cannot go";

  ClickAt(frame->AddFieldBTN);
  ASSERT_TRUE(frame->FindFieldWithID(2)->FVisible) << "the first hidden row comes back";
  EXPECT_EQ(static_cast<TEdit*>(frame->FindFieldWithID(2)->FEditControl.data())->text(), "555-0100");
  EXPECT_TRUE(frame->FindFieldWithID(2)->FEditControl->hasFocus());
}
}  // namespace
