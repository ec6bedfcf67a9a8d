/*
 * Sends keystrokes from the external xdotool program to a live dialog and reads the widgets' state
 * back through Qt. The test walks one dialog from opening to closing, so each step starts from the
 * focus and the time that the step before it left. The keys travel through the X server, so
 * changes of focus and of the selector are polled for instead of being expected at once.
 */
#include "controls/MyTimeCombo.h"
#include "controls/TimeSelector.h"

#include "XInput.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The time box in a dialog under a window manager, typed with the X keyboard: Tab reaches it
// and leaves it, digits set the time, Enter opens its selector and answers it, and Escape
// closes the selector without answering the dialog.
namespace
{
TFormatSettings TwentyFourHours()
{
  // The locale's own formats are overwritten, so expected texts such as "09:30" do not depend on
  // the locale data installed.
  TFormatSettings settings = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
  settings.ShortTimeFormat = "HH:mm";
  settings.LongTimeFormat = "HH:mm:ss";
  settings.TimeSeparator = u':';
  return settings;
}

void Keys(const QStringList& keys)
{
  RunTool("xdotool", QStringList{"key", "--delay", "60"} + keys);
  // The wait runs the event loop, which is what lets the dialog receive the keys; a plain sleep
  // would leave them queued.
  QTest::qWait(300);
}

void Type(const QString& text)
{
  RunTool("xdotool", {"type", "--delay", "60", text});
  QTest::qWait(300);
}

TEST(TimeBoxOnDesktop, TabTypedDigitsEnterAndEscapeWorkAsInADialog)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  QDialog dialog;
  dialog.setWindowTitle("Time");
  // Qt's default Tab order is the order in which the children are created, so before, box and
  // after must be constructed in this sequence.
  auto* before = new QLineEdit(&dialog);
  auto* box = new TMyTimeCombo(&dialog);
  box->SetFormatSettings(TwentyFourHours());
  box->OKString = "OK";
  box->SetTime(TDateTime::FromQDate(QDate(2026, 5, 1), QTime(14, 0)));
  auto* after = new QLineEdit(&dialog);
  auto* layout = new QVBoxLayout(&dialog);
  for (QWidget* widget : {static_cast<QWidget*>(before), static_cast<QWidget*>(box), static_cast<QWidget*>(after)})
    layout->addWidget(widget);
  dialog.resize(240, 120);
  ASSERT_TRUE(ShowActive(&dialog));
  before->setFocus();
  QTest::qWait(200);

  Keys({"Tab"});
  ASSERT_TRUE(SpinUntil([&] { return box->hasFocus(); })) << "Tab did not reach the box";
  Type("0930");
  EXPECT_EQ(box->currentText(), "09:30");
  Keys({"Tab"});
  EXPECT_TRUE(SpinUntil([&] { return after->hasFocus(); })) << "Tab did not leave the box";
  EXPECT_EQ(box->Time().ToQDateTime().time(), QTime(9, 30));

  Keys({"shift+Tab"});
  ASSERT_TRUE(SpinUntil([&] { return box->hasFocus(); }));
  Keys({"Return"});
  ASSERT_TRUE(SpinUntil([&] { return box->DroppedDown(); })) << "Enter did not open the selector";
  ShootWidget(box->PickList(), "time-box-selector");
  // The hour is typed with one digit and reads back as "01:45", because the short format pads it
  // to two.
  Type("1:45");
  Keys({"Return"});
  EXPECT_TRUE(SpinUntil([&] { return !box->DroppedDown(); })) << "Enter did not close the selector";
  EXPECT_EQ(box->currentText(), "01:45");
  EXPECT_TRUE(dialog.isVisible());

  Keys({"Return"});
  ASSERT_TRUE(SpinUntil([&] { return box->DroppedDown(); }));
  Keys({"Escape"});
  EXPECT_TRUE(SpinUntil([&] { return !box->DroppedDown(); })) << "Escape did not close the selector";
  EXPECT_TRUE(dialog.isVisible()) << "Escape in the selector answered the dialog";
  EXPECT_TRUE(box->hasFocus());
  // The selector is closed by now, so this second Escape goes on to the dialog and rejects it.
  Keys({"Escape"});
  EXPECT_TRUE(SpinUntil([&] { return !dialog.isVisible(); })) << "Escape on the box did not answer the dialog";
}
}  // namespace
