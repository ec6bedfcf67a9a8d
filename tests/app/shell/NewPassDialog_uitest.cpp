#include "app/shell/NewPassDialog.h"

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace
{
class NewPassDialogTest : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(InitLang()); }
  ZelkTest::SettingsSandbox FSandbox;
};
}

// OK follows whether the two entries match while the user types, Clear whether either holds
// anything.
TEST_F(NewPassDialogTest, OKNeedsMatchingEntriesAndClearNeedsText)
{
  struct TCase
  {
    const char* Start;
    const char* Password;
    const char* Confirm;
    bool OK;
    bool Clear;
  };
  const TCase cases[] = {
    {"", "", "", true, false},              // no password yet: two empty entries match
    {"", "secret", "", false, true},        // the confirmation is still missing
    {"", "secret", "secreT", false, true},  // one character differs
    {"", "secret", "secret", true, true},
    {"old", "old", "old", true, true},  // both start with the current password
    {"old", "old", "ol", false, true},
  };
  for (const TCase& c : cases)
  {
    TNewPassDialog dialog;
    dialog.Prepare(c.Start, 1, false);
    dialog.PasswordEd->setText(c.Password);
    dialog.ConfirmPassEd->setText(c.Confirm);
    EXPECT_EQ(dialog.OKBtn->isEnabled(), c.OK) << c.Password << " / " << c.Confirm;
    EXPECT_EQ(dialog.ClearBtn->isEnabled(), c.Clear) << c.Password << " / " << c.Confirm;
  }

  TNewPassDialog dialog;
  dialog.Prepare("old", 0, false);
  dialog.ClearBtn->click();
  EXPECT_TRUE(dialog.PasswordEd->text().isEmpty());
  EXPECT_TRUE(dialog.ConfirmPassEd->text().isEmpty());
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
  EXPECT_FALSE(dialog.ClearBtn->isEnabled());
  EXPECT_FALSE(dialog.isVisible());  // Clear empties the entries; it does not close
}

TEST_F(NewPassDialogTest, TheCipherChoiceAndTheHintAreShownOnlyWhenAsked)
{
  TNewPassDialog withCipher;
  withCipher.Prepare("", 4, true);
  withCipher.show();
  EXPECT_TRUE(withCipher.GroupBox1->isVisible());
  EXPECT_EQ(withCipher.EncryptCB->currentData().toInt(), 4);
  EXPECT_EQ(withCipher.EncryptCB->currentText(), GetLangSubStr(96, 4));
  EXPECT_TRUE(withCipher.Label4->isVisible());
  withCipher.grab().save(ZelkTest::ArtifactPath("new-vault-password-dialog.png"));

  TNewPassDialog withoutCipher;
  withoutCipher.Prepare("", -1, false);
  withoutCipher.show();
  EXPECT_FALSE(withoutCipher.GroupBox1->isVisible());
  EXPECT_FALSE(withoutCipher.GroupBox1->isEnabled());
  EXPECT_FALSE(withoutCipher.Label4->isVisible());
  EXPECT_LT(withoutCipher.height(), withCipher.height());
  EXPECT_FALSE(withCipher.HardenCB->isVisible());
  EXPECT_FALSE(withoutCipher.HardenCB->isVisible());
}

// The offer to harden a legacy vault's key shows only when asked for, ticked as asked, and its
// answer comes back.
// DES and Triple DES are offered only to the vault that uses one, named legacy; any other
// start, a vault without a cipher among them, gets AES-256.
TEST_F(NewPassDialogTest, LegacyCiphersAreOfferedOnlyToTheVaultThatUsesOne)
{
  const auto Ciphers = [](const TNewPassDialog& dialog) {
    QList<int> ids;
    for (int i = 0; i < dialog.EncryptCB->count(); ++i)
      ids << dialog.EncryptCB->itemData(i).toInt();
    return ids;
  };
  struct TCase
  {
    int Current;
    QList<int> Offered;
    int Chosen;
  };
  const TCase cases[] = {{0, {0, 1, 4, 5, 6, 7}, 0},
                         {2, {0, 1, 2, 4, 5, 6, 7}, 2},
                         {3, {0, 1, 3, 4, 5, 6, 7}, 3},
                         {9, {0, 1, 4, 5, 6, 7}, 1}};
  for (const TCase& c : cases)
  {
    TNewPassDialog dialog;
    dialog.Prepare("", c.Current, false);
    EXPECT_EQ(Ciphers(dialog), c.Offered) << c.Current;
    EXPECT_EQ(dialog.EncryptCB->currentData().toInt(), c.Chosen) << c.Current;
    if (c.Current == 2 || c.Current == 3)
    {
      EXPECT_EQ(dialog.EncryptCB->currentText(), FormatText(GetLangStr(3369), {GetLangSubStr(96, c.Current)}));
    }
  }
  TNewPassDialog fresh;
  EXPECT_EQ(fresh.EncryptCB->currentData().toInt(), 1);
}

TEST_F(NewPassDialogTest, TheHardeningOfferShowsOnlyWhenAskedAndGivesItsAnswer)
{
  TNewPassDialog offered;
  offered.Prepare("old", 0, false, 1);
  offered.show();
  EXPECT_TRUE(offered.HardenCB->isVisible());
  EXPECT_TRUE(offered.HardenCB->isChecked());
  EXPECT_EQ(offered.HardenCB->text(), GetLangStr(3361));
  offered.grab().save(ZelkTest::ArtifactPath("password-dialog-hardening-offer.png"));
  // WhenShown answers the first visible dialog of its type it finds, in no fixed order: this
  // one must be gone, or it could take the answer meant for the modal dialog, which then waits.
  offered.hide();

  for (const bool answer : {false, true})
  {
    QString password = "old";
    int cryptoAlg = 0;
    bool harden = !answer;
    ZelkTest::WhenShown<TNewPassDialog>([answer](TNewPassDialog* d) {
      EXPECT_TRUE(d->HardenCB->isVisibleTo(d));
      EXPECT_EQ(d->HardenCB->isChecked(), !answer);
      d->HardenCB->setChecked(answer);
      d->OKBtn->click();
    });
    EXPECT_TRUE(NewPassword(password, cryptoAlg, false, nullptr, &harden));
    EXPECT_EQ(harden, answer);
  }
}

TEST_F(NewPassDialogTest, OKGivesTheNewValuesAndCancelChangesNothing)
{
  QString password = "old";
  int cryptoAlg = 1;
  ZelkTest::WhenShown<TNewPassDialog>([](TNewPassDialog* d) {
    d->PasswordEd->setText("n3w");
    d->ConfirmPassEd->setText("n3w");
    d->EncryptCB->setCurrentIndex(d->EncryptCB->findData(6));
    d->OKBtn->click();
  });
  EXPECT_TRUE(NewPassword(password, cryptoAlg, false));
  EXPECT_EQ(password, "n3w");
  EXPECT_EQ(cryptoAlg, 6);

  ZelkTest::WhenShown<TNewPassDialog>([](TNewPassDialog* d) {
    d->PasswordEd->setText("other");
    d->ConfirmPassEd->setText("other");
    d->EncryptCB->setCurrentIndex(2);
    d->CancelBtn->click();
  });
  EXPECT_FALSE(NewPassword(password, cryptoAlg, false));
  EXPECT_EQ(password, "n3w");
  EXPECT_EQ(cryptoAlg, 6);

  // Without a cipher choice the caller's value is left alone.
  int none = -1;
  ZelkTest::WhenShown<TNewPassDialog>([](TNewPassDialog* d) { d->OKBtn->click(); });
  EXPECT_TRUE(NewPassword(password, none, false));
  EXPECT_EQ(none, -1);
}
