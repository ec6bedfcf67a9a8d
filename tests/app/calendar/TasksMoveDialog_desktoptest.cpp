#include "app/calendar/TasksMoveDialog.h"

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "XInput.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "model/types/TaskList.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QMainWindow>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The adjust-dates dialog under a window manager, driven by the keyboard alone: the keys reach
// the boxes in order, Space and the arrows change them, Enter is OK.
namespace
{
class TasksMoveDialogOnDesktop : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    ASSERT_TRUE(InitLang());
    ResetTasksMoveChoices();
    Owner.setWindowTitle("Owner");
    Owner.setGeometry(60, 50, 720, 420);
    ASSERT_TRUE(ShowActive(&Owner));
  }
  void TearDown() override { ResetTasksMoveChoices(); }

  static void Key(const char* Name)
  {
    RunTool("xdotool", {"key", Name});
    QTest::qWait(120);
  }
  // Tab until the box has the keyboard; false when forty presses did not reach it.
  static bool TabTo(QWidget* Box)
  {
    // A spin box has the keyboard through its line edit.
    const auto Has = [Box] {
      QWidget* Focus = QApplication::focusWidget();
      return Focus && (Focus == Box || Box->isAncestorOf(Focus));
    };
    for (int I = 0; I < 40 && !Has(); ++I)
      Key("Tab");
    return Has();
  }

  SettingsSandbox Settings;
  TScopedAccessState Access;
  TTestClock Clock;
  TModelTestVault Vault;
  QMainWindow Owner;
};

TEST_F(TasksMoveDialogOnDesktop, ShiftingTwoEventsByTwoDaysTakesOnlyKeys)
{
  TTaskList List(Vault.DB());
  QStringList IDs;
  for (int Hour : {10, 14})
  {
    TTask* Event = List.AddNew();
    Event->SetTitle("Event");
    Event->SetStartTime(EncodeDateTime(2021, 6, 20, Hour, 0, 0, 0));
    Event->SetEndTime(EncodeDateTime(2021, 6, 20, Hour + 1, 0, 0, 0));
    Event->Store(false);
    IDs << QString::number(Event->GetidItem());
  }
  bool Reached = false;
  QTimer::singleShot(0, [&] {
    auto* Dialog = qobject_cast<TTasksMoveDialog*>(
      SpinUntil([] { return QApplication::activeModalWidget() != nullptr; }) ? QApplication::activeModalWidget()
                                                                             : nullptr);
    if (!Dialog || !SpinUntil([&] { return Dialog->isActiveWindow(); }, 8000))
      return;
    QTest::qWait(300);
    ShootWidget(Dialog, "tasks-move-set-date");
    // Shift mode by the down arrow from the set-date button, two by the up arrow, days by the
    // down arrow.
    const bool ToShift = TabTo(Dialog->SetDateRB);
    Key("Down");
    const bool ToAmount = TabTo(Dialog->MoveEd);
    Key("Up");
    const bool ToUnit = TabTo(Dialog->MoveCB);
    Key("Down");
    Reached = ToShift && ToAmount && ToUnit;
    ShootWidget(Dialog, "tasks-move-shift");
    // A resize by the window manager keeps what the boxes need.
    RunTool("xdotool", {"windowsize", QString::number(Dialog->winId()), "60", "60"});
    QTest::qWait(400);
    ShootWidget(Dialog, "tasks-move-shrunk");
    Key("Return");
    if (QWidget* Left = QApplication::activeModalWidget())
      Left->close();
  });
  EXPECT_TRUE(TasksMove(&Owner, List, IDs.join(',')));
  ASSERT_TRUE(Reached) << "Tab did not reach the shift boxes";
  EXPECT_EQ(List.Items(0)->FStartTime, EncodeDateTime(2021, 6, 22, 10, 0, 0, 0));
  EXPECT_EQ(List.Items(1)->FEndTime, EncodeDateTime(2021, 6, 22, 15, 0, 0, 0));
}
}
