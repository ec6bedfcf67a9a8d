/*
 * Checks the dialog that asks for a login and a password, and the two InputLogin functions that
 * open it. OK is available once both boxes hold something. The functions return only after the
 * dialog has closed, so each test first hands WhenShown a handler that reads and answers it. One
 * form of InputLogin also passes a remember flag, the other hides that box.
 */
#include "foundation/ui/LoginDialog.h"

#include "DialogDriver.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <gtest/gtest.h>

using ZelkTest::WhenShown;

namespace
{
class LoginPrompt : public ::testing::Test
{
protected:
  ZelkTest::TTestLanguage FLanguage{10, 11, 91, 94, 97};
};

TEST_F(LoginPrompt, OKNeedsLoginAndPassword)
{
  TLoginDialog dialog;
  struct Case
  {
    QString Login, Password;
    bool Enabled;
  };
  // A space counts as text here, since logins and passwords may contain one; nothing is trimmed.
  for (const Case& c : {Case{"", "", false}, Case{"me", "", false}, Case{"", "pw", false}, Case{"me", "pw", true},
                        Case{" ", " ", true}})
  {
    dialog.LoginEd->setText(c.Login);
    dialog.PasswordEd->setText(c.Password);
    EXPECT_EQ(dialog.OKBtn->isEnabled(), c.Enabled) << c.Login.toStdString() << "/" << c.Password.toStdString();
  }
  EXPECT_EQ(dialog.LoginEd->maxLength(), 40);
  EXPECT_EQ(dialog.PasswordEd->maxLength(), 40);
  EXPECT_EQ(dialog.PasswordEd->echoMode(), QLineEdit::Password);
}

TEST_F(LoginPrompt, PresetsAndAnswers)
{
  // A preset password ticks the remember box; OK returns what was typed.
  auto seen = std::make_shared<QList<QVariant>>();
  // The handler must be set before InputLogin is called, because that call waits until the dialog
  // is closed.
  WhenShown<TLoginDialog>([=](TLoginDialog* d) {
    *seen << d->windowTitle() << d->GroupBox1->title() << d->LoginEd->text() << d->RemembCB->isChecked()
          << d->RemembCB->isVisible() << d->isModal();
    d->PasswordEd->setText("new password");
    d->RemembCB->setChecked(false);
    d->OKBtn->click();
  });
  QString login = "me", password = "old";
  bool remember = false;
  ASSERT_TRUE(InputLogin("Server", "Account", login, password, remember));
  // The remember box is ticked although the caller passed false: the preset password decides, not
  // the flag.
  EXPECT_EQ(*seen, (QList<QVariant>{"Server", "Account", "me", true, true, true}));
  EXPECT_EQ(password, "new password");
  EXPECT_FALSE(remember);

  // Without a preset password the box starts empty; Cancel changes nothing.
  WhenShown<TLoginDialog>([=](TLoginDialog* d) {
    seen->clear();
    *seen << d->RemembCB->isChecked();
    // The typed login is thrown away by Cancel, so the caller's variable must still say "me"
    // below.
    d->LoginEd->setText("other");
    d->CancelBtn->click();
  });
  // With the password emptied, the remember box must start without its tick.
  password.clear();
  EXPECT_FALSE(InputLogin("Server", "Account", login, password, remember));
  EXPECT_EQ(*seen, QList<QVariant>{false});
  EXPECT_EQ(login, "me");

  // The short form has no remember box.
  WhenShown<TLoginDialog>([=](TLoginDialog* d) {
    seen->clear();
    *seen << d->RemembCB->isVisible();
    // The login is still preset to "me", so typing a password is enough to enable OK.
    d->PasswordEd->setText("pw");
    d->OKBtn->click();
  });
  ASSERT_TRUE(InputLogin("Server", "Account", login, password));
  EXPECT_EQ(*seen, QList<QVariant>{false});
  EXPECT_EQ(password, "pw");
}

TEST(LoginPromptLook, GrabbedForInspection)
{
  // Real English texts are loaded for the picture, and the shared language list is emptied again
  // at the end.
  ClearLanguages();
  SetLanguage(AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng")));
  WhenShown<TLoginDialog>([](TLoginDialog* d) {
    EXPECT_TRUE(d->grab().save(ZelkTest::ArtifactPath("foundation/ui/login-prompt.png")));
    d->CancelBtn->click();
  });
  QString login = "someone", password = "secret";
  bool remember = true;
  InputLogin("WebDAV server", "Sign in to dav.example.org", login, password, remember);
  ClearLanguages();
}
}  // namespace
