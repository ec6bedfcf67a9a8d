#pragma once

#include <QGuiApplication>
#include <QMainWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "XInput.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/MainForm.h"

// The harness of the desktop tests that open a table of dialogs, each over the program's main
// window under a window manager (ExpectDialogSettlesOverOwner, XInput.h). Header only: only the
// desktop test programs, which link the windows, include it.
namespace ZelkTest
{
// A vault for dialogs that read one, with the access rights and the clock its items need.
class TDialogsVault
{
public:
  TDB& DB() { return FVault.DB(); }

private:
  TScopedAccessState FAccess;
  TTestClock FClock;
  TModelTestVault FVault;
};

// A dialog of the table: its name (of the test and its screenshots) and how it opens over the
// owner, modally, giving its answer; it is given the fixture's TWith objects too.
template <class... TWith>
struct TDialogCase
{
  const char* Name;
  std::function<bool(QWidget*, TWith&...)> Open;
};

// The fixture: a stand-in main window on the screen, the language and a settings sandbox, and
// one TWith of each kind for the case (TDialogsVault where the dialogs read a vault).
template <class... TWith>
class TDialogsOnDesktop : public ::testing::TestWithParam<TDialogCase<TWith...>>
{
public:
  // "reminder-before" as the name of a test: "reminder_before".
  static std::string CaseName(const ::testing::TestParamInfo<TDialogCase<TWith...>>& info)
  {
    std::string name = info.param.Name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
  }

protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    ASSERT_TRUE(InitLang());
    Owner.setWindowTitle("Owner");
    Owner.setGeometry(60, 50, 720, 420);  // whole on the screen also at 150 %
    ASSERT_TRUE(ShowActive(&Owner));
    SetApplicationMainForm(&Owner);
  }
  void TearDown() override { SetApplicationMainForm(nullptr); }

  // The case's dialog checked as ExpectDialogSettlesOverOwner does; its screenshots are named
  // prefix and the case's name.
  void ExpectTheDialogSettles(const QString& prefix)
  {
    const TDialogCase<TWith...>& dialog = this->GetParam();
    ExpectDialogSettlesOverOwner(&Owner, prefix + dialog.Name,
                                 [&](QWidget* owner)
                                 { return std::apply([&](TWith&... with) { return dialog.Open(owner, with...); }, With); });
  }

  SettingsSandbox Sandbox;
  std::tuple<TWith...> With;
  QMainWindow Owner;
};
}
