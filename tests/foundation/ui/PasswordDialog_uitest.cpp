/*
 * Drives InputPassword through its dialog to check how long passwords are remembered, when OK is
 * enabled and how the controls are laid out. InputPassword blocks until the dialog is answered, so
 * a WhenShown callback that fills it in and presses a button has to be queued before each call
 * that opens it. Calls expected to be answered from memory queue none and count dialogs instead.
 * Time moves only by advancing the test clock. Remembered passwords and the language outlive a
 * single test, so both are cleared afterwards.
 */
#include "foundation/ui/PasswordDialog.h"

#include "DialogDriver.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using ZelkTest::WhenShown;

namespace
{
// Milliseconds, the unit the test clock is advanced in.
constexpr qint64 Minute = 60 * 1000;

// The English texts: the time list needs its three choices.
class PasswordPrompt : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ClearLanguages();
    SetLanguage(AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng")));
  }
  void TearDown() override
  {
    PasswordsFree();
    ClearLanguages();
  }

  // Types the password, ticks the remember box with the given choice (−1: leave
  // it) and presses OK.
  static void TypeAndRemember(const QString& typed, int choice)
  {
    // Captures by copy, because this function returns before the dialog opens and its parameters
    // would be gone by then.
    WhenShown<TPasswordDialog>([=](TPasswordDialog* d) {
      d->PasswordEd->setText(typed);
      if (choice >= 0)
      {
        d->RemembCB->setChecked(true);
        d->RemTimeCB->setCurrentIndex(choice);
      }
      d->OKBtn->click();
    });
  }

  ZelkTest::TTestClock FClock;
};

TEST_F(PasswordPrompt, RememberedPasswordHoldsForTheChosenTime)
{
  struct Case
  {
    int Choice;
    qint64 Lasts;  // minutes
  };
  for (const Case& c : {Case{0, 10}, Case{1, 10 * 60}, Case{2, 24 * 60}})
  {
    SCOPED_TRACE(c.Choice);
    PasswordsFree();
    // A separate key for each case: 0x1234, 0x1235 and 0x1236.
    const int64_t key = 0x1234 + c.Choice;
    QString password = "preset";
    TypeAndRemember("secret", c.Choice);
    ASSERT_TRUE(InputPassword("Open the vault", password, "Caption", key, false, ""));
    EXPECT_EQ(password, "secret");

    // Within the time: answered at once, no window.
    FClock.Advance(c.Lasts * Minute - 1000);
    {
      ZelkTest::TDialogCounter<TPasswordDialog> dialogs;
      // A value that differs from the remembered one, so the check below proves that the call
      // overwrote it.
      password = "other";
      EXPECT_TRUE(InputPassword("Open the vault", password, "Caption", key, false, ""));
      EXPECT_EQ(password, "secret");
      EXPECT_EQ(dialogs.Count(), 0);
    }

    // After it: the window again, with the caller's preset and the last time
    // choice.
    FClock.Advance(2000);
    // With the 10 minute choice the clock now stands at 599 + 2 = 601 seconds, just past the limit
    // of 600. The answer given from memory at 599 seconds therefore did not extend the time.
    auto seen = std::make_shared<std::pair<QString, int>>();
    WhenShown<TPasswordDialog>([=](TPasswordDialog* d) {
      *seen = {d->PasswordEd->text(), d->RemTimeCB->currentIndex()};
      d->CancelBtn->click();
    });
    password = "caller's";
    // Cancelling returns false and leaves the caller's string as it was.
    EXPECT_FALSE(InputPassword("Open the vault", password, "Caption", key, false, ""));
    EXPECT_EQ(seen->first, "caller's");
    EXPECT_EQ(seen->second, c.Choice);
    EXPECT_EQ(password, "caller's");
  }
}

TEST_F(PasswordPrompt, RememberingNeedsAKeyAndTheBox)
{
  // Key 0: the box is hidden and nothing is kept.
  auto boxShown = std::make_shared<bool>(true);
  WhenShown<TPasswordDialog>([=](TPasswordDialog* d) {
    *boxShown = d->RemembCB->isVisible() || d->RemTimeCB->isVisible();
    d->PasswordEd->setText("secret");
    d->OKBtn->click();
  });
  QString password;
  ASSERT_TRUE(InputPassword("Prompt", password, "", 0, false, ""));
  EXPECT_FALSE(*boxShown);
  // An index of -1 means that no entry exists for the key.
  EXPECT_EQ(IndexOfPassword(0), -1);

  // A key without the box ticked: asked again next time.
  TypeAndRemember("secret", -1);
  ASSERT_TRUE(InputPassword("Prompt", password, "", 5, false, ""));
  EXPECT_EQ(IndexOfPassword(5), -1);

  // A second OK for the same key updates its one entry.
  TypeAndRemember("first", 0);
  ASSERT_TRUE(InputPassword("Prompt", password, "", 5, false, ""));
  // Outlasts the 10 minutes of "first", otherwise the next call would be answered from memory and
  // the queued callback would find no dialog.
  FClock.Advance(11 * Minute);
  TypeAndRemember("second", 1);
  ASSERT_TRUE(InputPassword("Prompt", password, "", 5, false, ""));
  TypeAndRemember("other key", 0);
  ASSERT_TRUE(InputPassword("Prompt", password, "", 6, false, ""));
  // Key 5 keeps index 0 and key 6 comes next at 1, so the second OK for key 5 added no duplicate
  // in between.
  EXPECT_EQ(IndexOfPassword(5), 0);
  EXPECT_EQ(IndexOfPassword(6), 1);
  // Nine hours fall within the 10 hours of choice 1, so "second" must still be known, although the
  // 10 minutes first given to this key are long over.
  FClock.Advance(9 * 60 * Minute);
  {
    ZelkTest::TDialogCounter<TPasswordDialog> dialogs;
    EXPECT_TRUE(InputPassword("Prompt", password, "", 5, false, ""));
    EXPECT_EQ(password, "second");
    EXPECT_EQ(dialogs.Count(), 0);
  }

  // Closing the database forgets them all.
  TDBEvents::DoEvent(dbeAfterClose);
  // Key 5 had an hour left, so it is the event and not the clock that removed it.
  EXPECT_EQ(IndexOfPassword(5), -1);
  EXPECT_EQ(IndexOfPassword(6), -1);
}

TEST_F(PasswordPrompt, OKNeedsAPasswordUnlessEmptyIsAllowed)
{
  for (const bool allowEmpty : {false, true})
  {
    auto states = std::make_shared<QList<bool>>();
    // Records the OK button as opened, with text and after clearing, then presses whichever button
    // can end the dialog: a click on a disabled button does nothing and the call would never
    // return.
    WhenShown<TPasswordDialog>([=](TPasswordDialog* d) {
      *states << d->OKBtn->isEnabled();
      d->PasswordEd->setText("x");
      *states << d->OKBtn->isEnabled();
      d->PasswordEd->clear();
      *states << d->OKBtn->isEnabled();
      (d->OKBtn->isEnabled() ? d->OKBtn : d->CancelBtn)->click();
    });
    QString password;
    EXPECT_EQ(InputPassword("Prompt", password, "", 0, allowEmpty, ""), allowEmpty);
    // Gives false, true, false when empty is refused and true three times when it is allowed.
    EXPECT_EQ(*states, (QList<bool>{allowEmpty, true, allowEmpty}));
  }
}

TEST_F(PasswordPrompt, LayoutFollowsPromptAndHint)
{
  struct Seen
  {
    int Width = 0;
    QString Title;
    QRect Prompt, Edit, Hint, OK;
    bool PromptShown = false;
  };
  // The callback keeps only the pointer, so the Seen object has to live until InputPassword
  // returns. Geometry is read inside the callback, while the dialog is on screen.
  auto look = [](Seen* seen, const QString& file) {
    WhenShown<TPasswordDialog>([=](TPasswordDialog* d) {
      seen->Width = d->width();
      seen->Title = d->windowTitle();
      seen->Prompt = d->Label2->geometry();
      seen->PromptShown = d->Label2->isVisible();
      seen->Edit = d->PasswordEd->geometry();
      seen->Hint = d->Label3->geometry();
      seen->OK = d->OKBtn->geometry();
      EXPECT_TRUE(d->grab().save(ZelkTest::ArtifactPath("foundation/ui/" + file)));
      d->CancelBtn->click();
    });
  };
  QString password;
  Seen longPrompt;
  look(&longPrompt, "password-long-prompt.png");
  InputPassword(QString("A long prompt that goes on. ").repeated(5), password, "", 0, false, "The hint");
  EXPECT_EQ(longPrompt.Width, SPix(360));
  EXPECT_EQ(longPrompt.Title, GetLangStr(90));
  // QRect::bottom() is top + height - 1, so a label at 10 that is 20 high ends at 29. A gap of 12
  // then puts the edit at 41 or lower, with at least 11 free pixels between them.
  EXPECT_GE(longPrompt.Edit.top(), longPrompt.Prompt.bottom() + SPix(12));
  EXPECT_GT(longPrompt.Hint.top(), longPrompt.Edit.bottom());
  EXPECT_GT(longPrompt.OK.top(), longPrompt.Hint.bottom());

  Seen noPrompt;
  look(&noPrompt, "password-no-prompt.png");
  InputPassword(password, "Caption");
  EXPECT_EQ(noPrompt.Width, SPix(289));
  EXPECT_EQ(noPrompt.Title, "Caption");
  EXPECT_FALSE(noPrompt.PromptShown);
  // With the prompt hidden the edit moves up to the top margin instead of leaving a hole.
  EXPECT_EQ(noPrompt.Edit.top(), SPix(16));
}

// English texts, with the remember choice, as the user sees them.
TEST(PasswordPromptLook, GrabbedForInspection)
{
  // This test has no fixture, so it loads the language itself and clears it and the passwords at
  // the end.
  ClearLanguages();
  SetLanguage(AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng")));
  WhenShown<TPasswordDialog>([](TPasswordDialog* d) {
    d->PasswordEd->setText("secret");
    d->RemembCB->setChecked(true);
    EXPECT_TRUE(d->grab().save(ZelkTest::ArtifactPath("foundation/ui/password-prompt.png")));
    d->CancelBtn->click();
  });
  QString password;
  // A nonzero key, since key 0 would hide the remember box that the picture is meant to show.
  InputPassword("Enter the password of the attachment \"statement.pdf\".", password, "", 42, false,
                "Letters are case sensitive.");
  ClearLanguages();
  PasswordsFree();
}
}  // namespace
