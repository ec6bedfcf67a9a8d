/*
 * Tests the password generator both as a dialog that returns a password and as a window that stays
 * open. LoadSettings copies the stored choices into the controls, each change of a control makes a
 * new password, and closing decides whether the choices go back to Params. Random output is
 * checked by its length or by narrowing the allowed characters until a single result is possible.
 * The sandbox keeps changed settings inside each test.
 */
#include "app/passwords/PassGenDlg.h"

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "foundation/core/Clipboard.h"
#include "foundation/crypto/PassGenerator.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QClipboard>
#include <QMimeData>
#include <gtest/gtest.h>

namespace
{
using Params::DefaultSpecChars;

class PassGenDlgTest : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(InitLang()); }
  ZelkTest::SettingsSandbox FSandbox;
};

bool HasAny(const QString& Password, const QString& Set)
{
  for (QChar c : Password)
    if (Set.contains(c))
      return true;
  return false;
}
}

TEST_F(PassGenDlgTest, ClearingTheOnlyCheckedClassLeavesItChecked)
{
  TPassGenDlg dialog(nullptr, false);
  dialog.LoadSettings();
  // All four classes start checked, so three clicks leave only the digits.
  dialog.UpperCB->click();
  dialog.LowerCB->click();
  dialog.SpecialCB->click();
  ASSERT_TRUE(dialog.NumberCB->isChecked());
  // The click unchecks the last class and the dialog has to check it again, otherwise there would
  // be no characters to draw from.
  dialog.NumberCB->click();
  EXPECT_TRUE(dialog.NumberCB->isChecked());
  EXPECT_FALSE(dialog.UpperCB->isChecked() || dialog.LowerCB->isChecked() || dialog.SpecialCB->isChecked());
  EXPECT_TRUE(QStringLiteral("0123456789").contains(dialog.PassEd->text().at(0)));
}

// Every change of a choice shows a password made by the new choices at once.
TEST_F(PassGenDlgTest, EveryChangeShowsANewPasswordAtOnce)
{
  struct TCase
  {
    const char* Name;
    std::function<void(TPassGenDlg&)> Change;
    std::function<bool(const QString&)> Holds;
  };
  // With one allowed character left the password is known: ten times "#", "0" or "9" at the
  // default length of 10. The two exclusion cases differ in order, text before switch and switch
  // before text, so both controls must cause a new password.
  const TCase cases[] = {
    {"length", [](TPassGenDlg& d) { d.CountUD->setValue(37); }, [](const QString& p) { return p.size() == 37; }},
    {"special set",
     [](TPassGenDlg& d) {
       d.UpperCB->click();
       d.LowerCB->click();
       d.NumberCB->click();
       d.SpecChEd->setText("#");
     },
     [](const QString& p) { return p == QString(10, u'#'); }},
    {"exclusions switched on",
     [](TPassGenDlg& d) {
       d.ExcludeEd->setText(PassGenerator::UpperSet + PassGenerator::LowerSet + "123456789" + DefaultSpecChars);
       d.ExcludeCB->click();
     },
     [](const QString& p) { return p == QString(10, u'0'); }},
    {"exclusions edited while on",
     [](TPassGenDlg& d) {
       d.ExcludeCB->click();
       d.ExcludeEd->setText(PassGenerator::UpperSet + PassGenerator::LowerSet + "012345678" + DefaultSpecChars);
     },
     [](const QString& p) { return p == QString(10, u'9'); }},
  };
  for (const TCase& c : cases)
  {
    TPassGenDlg dialog(nullptr, false);
    dialog.LoadSettings();
    // A password made by the old choices is already on show, so the check passes only if the
    // change itself replaces it.
    dialog.GenerateBtnClick();
    c.Change(dialog);
    EXPECT_TRUE(c.Holds(dialog.PassEd->text())) << c.Name << ": " << dialog.PassEd->text().toStdString();
  }
}

TEST_F(PassGenDlgTest, SettingsWithoutAClassOpenWithAllFour)
{
  // No class is stored, but the length 7 is valid and must survive while the classes fall back to
  // all four.
  Params::PassGen = {false, false, false, false, 7};
  TPassGenDlg dialog(nullptr, false);
  dialog.LoadSettings();
  dialog.GenerateBtnClick();
  for (QCheckBox* box : {dialog.UpperCB, dialog.LowerCB, dialog.NumberCB, dialog.SpecialCB})
    EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
  EXPECT_EQ(dialog.CountUD->value(), 7);
  EXPECT_EQ(dialog.PassEd->text().size(), 7);
}

// OK hands over the shown password and keeps the choices; Cancel gives nothing and keeps the
// settings as they were.
TEST_F(PassGenDlgTest, OKTakesThePasswordAndTheChoicesCancelNeither)
{
  QString shown;
  // GeneratePassword returns only after the dialog is closed, so the handler that fills it in is
  // registered beforehand.
  ZelkTest::WhenShown<TPassGenDlg>([&](TPassGenDlg* dialog) {
    dialog->CountUD->setValue(16);
    dialog->SpecialCB->click();
    dialog->ExcludeCB->click();
    // Taken after the last change, because each change before it replaced the password.
    shown = dialog->PassEd->text();
    dialog->grab().save(ZelkTest::ArtifactPath("password-generator.png"));
    dialog->OKBtn->click();
  });
  const QString result = GeneratePassword(nullptr, "old", false);
  EXPECT_EQ(result, shown);
  EXPECT_EQ(result.size(), 16);
  EXPECT_FALSE(HasAny(result, DefaultSpecChars));
  EXPECT_EQ(Params::PassGen.Length, 16);
  EXPECT_FALSE(Params::PassGen.Special);
  EXPECT_TRUE(Params::Passwords.Exclude);

  ZelkTest::WhenShown<TPassGenDlg>([](TPassGenDlg* dialog) {
    dialog->CountUD->setValue(30);
    // Special was stored as off, so this click turns it on; after Cancel the settings must still
    // say off and 16.
    dialog->SpecialCB->click();
    dialog->CancelBtn->click();
  });
  EXPECT_EQ(GeneratePassword(nullptr, "old", false), QString());
  EXPECT_EQ(Params::PassGen.Length, 16);
  EXPECT_FALSE(Params::PassGen.Special);
}

TEST_F(PassGenDlgTest, TheStandAloneWindowStaysOpenKeepsItsChoicesWhenClosedAndCopies)
{
  // In this mode the call returns an empty string at once and leaves the window open, so the
  // window has to be found among the top-level widgets.
  EXPECT_EQ(GeneratePassword(nullptr, {}, true), QString());
  // QPointer becomes null when the window is deleted, which the end of the test relies on.
  QPointer<TPassGenDlg> window;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TPassGenDlg*>(w); d && d->isVisible())
      window = d;
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->OKBtn->isVisible());
  EXPECT_EQ(window->CancelBtn->text(), GetLangStr(41));
  EXPECT_EQ(window->PassEd->text().size(), 10);

  int countdowns = 0;
  TPassGenDlg::OnStartClearClipboard = [&countdowns] { ++countdowns; };
  window->CopyBtn->click();
  // The hook is static and refers to a local counter, so it is cleared straight after the click.
  TPassGenDlg::OnStartClearClipboard = nullptr;
  EXPECT_EQ(ClipboardAsString(), window->PassEd->text());
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(CF_SECRET_HINT), "secret");
  EXPECT_EQ(countdowns, 1) << "the copied password is counted down";
  window->grab().save(ZelkTest::ArtifactPath("password-generator-stand-alone.png"));

  window->CountUD->setValue(22);
  window->CancelBtn->click();
  // The window is deleted through a posted event. No event loop runs here, so the event is
  // delivered by hand before the pointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
  // The button that cancels the dialog only closes this window, and the length chosen in it is
  // kept.
  EXPECT_EQ(Params::PassGen.Length, 22);
}
