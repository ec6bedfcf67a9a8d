/*
 * Drives two reminder dialogs, one choosing an interval or an exact time and one choosing sound,
 * message, mail and program. Most tests build a dialog directly, set its widgets and read the
 * result after OKBtnClick. The cancel tests go through ReminderBefore and ShowRemAdv instead, with
 * a callback that acts on the dialog once it is shown. The advanced dialog also uses static hooks
 * and static last choices on TReminder, which outlive a test and have to be reset.
 */
#include "controls/RemAdvDialog.h"
#include "controls/RemBeforeDialog.h"

#include "DialogDriver.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/settings/LangStr.h"
#include "model/types/Reminder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace
{
// The screenshots show the English texts, as a user sees them.
void UseEnglish()
{
  const int index = AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng"));
  // A failed ASSERT leaves only this helper, not the calling test. The language is then not
  // switched and the test runs on in the current one.
  ASSERT_GE(index, 0);
  SetLanguage(index);
}

void Screenshot(QWidget& dialog, const QString& name)
{
  dialog.show();
  QApplication::processEvents();
  // The scale becomes part of the file name, so runs at different scales do not overwrite each
  // other: with "2" the name "reminder-before" gives "reminder-before-x2.png".
  const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  EXPECT_TRUE(dialog.grab().save(ZelkTest::ArtifactPath(name + (scale.isEmpty() ? "" : "-x" + scale) + ".png")));
  dialog.hide();
}

// The run's last choices, put back after each test.
class RemAdvDialogTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // With an account reported, a click on the mail box simply ticks it. Tests of the missing
    // account replace this hook themselves.
    TRemAdvDialog::HasMailAccount = [] { return true; };
  }
  void TearDown() override
  {
    // A hook may capture a test's locals by reference, as accountMade is below, so it must not
    // stay installed once the test body has ended.
    TRemAdvDialog::HasMailAccount = nullptr;
    TRemAdvDialog::OnAccountWizard = nullptr;
    // These statics would otherwise carry over: the OK test leaves a sound file and an address
    // behind, while the cancel test expects both to be empty.
    TReminder::DefaultSoundType = 0;
    TReminder::DefaultSoundFile.clear();
    TReminder::LastReminderEmail.clear();
  }

  static void SetUpTestSuite() { UseEnglish(); }
};
}

TEST(RemBeforeDialogTest, TheIntervalShowsInTheLargestWholeUnit)
{
  struct Case
  {
    int minutes;
    int unit;  // 0 minutes, 1 hours, 2 days
    int count;
  };
  // A larger unit is used only if it divides the interval evenly. 2880 minutes are exactly 2 days,
  // but 1500 are 25 hours because a day has 1440, and 90 stay minutes because they are one and a
  // half hours.
  for (const Case& c : {Case{90, 0, 90}, Case{120, 1, 2}, Case{2880, 2, 2}, Case{15, 0, 15}, Case{1500, 1, 25}})
  {
    // TDateTime counts in days, so minutes are divided by 1440.
    TRemBeforeDialog dialog(nullptr, TDateTime(c.minutes / 1440.0), TDateTime(), false);
    EXPECT_EQ(dialog.BeforeTypeCB->currentIndex(), c.unit) << c.minutes;
    EXPECT_EQ(dialog.BeforeUD->value(), c.count) << c.minutes;
  }
}

TEST(RemBeforeDialogTest, OKGivesTheExactTimeWhenItIsChosenElseTheInterval)
{
  UseEnglish();
  const TDateTime exact = TDateTime::FromQDate(QDate(2026, 3, 4), QTime(9, 30));
  {
    // The last argument decides which of the two choices starts out selected; the fields of the
    // other one are disabled.
    TRemBeforeDialog dialog(nullptr, TDateTime(1 / 24.0), exact, true);
    EXPECT_TRUE(dialog.ExactRB->isChecked());
    EXPECT_FALSE(dialog.BeforeUD->isEnabled());
    dialog.ExactTimeDTP->setTime(QTime(10, 15));
    dialog.OKBtnClick();
    // The choice not taken comes back as an empty TDateTime, which is how a caller can tell the
    // two apart.
    EXPECT_EQ(dialog.Before(), TDateTime());
    // Only the time was edited, so the date still comes from the value passed in.
    EXPECT_EQ(dialog.Exact(), TDateTime::FromQDate(QDate(2026, 3, 4), QTime(10, 15)));
    Screenshot(dialog, "reminder-before");
  }
  {
    TRemBeforeDialog dialog(nullptr, TDateTime(1 / 24.0), exact, false);
    EXPECT_TRUE(dialog.BeforeRB->isChecked());
    EXPECT_FALSE(dialog.ExactDateDTP->isEnabled());
    dialog.BeforeUD->setValue(3);
    dialog.BeforeTypeCB->setCurrentIndex(2);
    dialog.OKBtnClick();
    // Unit index 2 means days, so a count of 3 is the plain value 3.
    EXPECT_EQ(dialog.Before(), TDateTime(3));
    EXPECT_EQ(dialog.Exact(), TDateTime());
  }
}

TEST(RemBeforeDialogTest, WithoutAnExactTimeOnlyTheIntervalIsOffered)
{
  UseEnglish();
  TRemBeforeDialog dialog(nullptr, TDateTime(0.5), TDateTime(), false);
  EXPECT_TRUE(dialog.BeforeRB->isHidden());
  EXPECT_TRUE(dialog.ExactRB->isHidden());
  EXPECT_TRUE(dialog.ExactDateDTP->isHidden());
  EXPECT_FALSE(dialog.Label1->isHidden());
  // Half a day is 720 minutes, which is 12 whole hours but not a whole day, hence unit 1 and a
  // count of 12.
  EXPECT_EQ(dialog.BeforeTypeCB->currentIndex(), 1);
  EXPECT_EQ(dialog.BeforeTypeCB->count(), 3);
  EXPECT_EQ(dialog.BeforeTypeCB->itemText(1), GetLangSubStr(869, 1));
  EXPECT_EQ(dialog.BeforeUD->value(), 12);
  // Changing the unit keeps the number and does not convert it: 12 hours become 12 minutes, which
  // is 12 / 1440 of a day.
  dialog.BeforeTypeCB->setCurrentIndex(0);
  dialog.OKBtnClick();
  EXPECT_DOUBLE_EQ(dialog.Before().Value(), 12 / 1440.0);
  EXPECT_EQ(dialog.Exact(), TDateTime());
  Screenshot(dialog, "reminder-before-small");
}

TEST(RemBeforeDialogTest, CancelWritesNothingBack)
{
  TDateTime before(0.25), exact;
  // The callback has to be registered first, because ReminderBefore does not return until the
  // dialog has been closed.
  ZelkTest::WhenShown<TRemBeforeDialog>([](TRemBeforeDialog* dialog) {
    dialog->BeforeUD->setValue(9);
    dialog->CancelBtn->click();
  });
  EXPECT_FALSE(ReminderBefore(nullptr, before, 0, false, exact));
  EXPECT_EQ(before, TDateTime(0.25));
  ZelkTest::WhenShown<TRemBeforeDialog>([](TRemBeforeDialog* dialog) {
    dialog->BeforeUD->setValue(9);
    dialog->OKBtn->click();
  });
  EXPECT_TRUE(ReminderBefore(nullptr, before, 0, false, exact));
  // The unit was not touched. A quarter of a day opens as 6 hours, so typing 9 means 9 hours.
  EXPECT_DOUBLE_EQ(before.Value(), 9 / 24.0);
}

TEST_F(RemAdvDialogTest, OKNeedsABoxTickedAndAnAddressWithAnAtSign)
{
  TReminder reminder(nullptr);
  reminder.FMessageType = 0;
  TRemAdvDialog dialog(nullptr, reminder);
  EXPECT_FALSE(dialog.OKBtn->isEnabled()) << "no box ticked";
  // click() acts like the user and emits clicked, whereas setChecked would emit only toggled.
  dialog.EMailCB->click();
  ASSERT_TRUE(dialog.EMailCB->isChecked());
  dialog.EmailEd->setText("ann.example.org");
  EXPECT_FALSE(dialog.OKBtn->isEnabled()) << "no at sign";
  dialog.EmailEd->setText("ann@example.org");
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
  // Once the mail box is unticked the address no longer counts, and the program box alone is
  // enough for OK.
  dialog.EMailCB->click();
  dialog.RunProgramCB->click();
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
  EXPECT_TRUE(dialog.RunBrowseBtn->isEnabled());
  EXPECT_FALSE(dialog.EmailEd->isEnabled());
}

TEST_F(RemAdvDialogTest, WithoutAMailAccountTheEmailBoxIsClearedUnlessTheWizardSetsOneUp)
{
  TReminder reminder(nullptr);
  TRemAdvDialog::HasMailAccount = [] { return false; };
  TRemAdvDialog dialog(nullptr, reminder);
  dialog.EMailCB->click();
  EXPECT_FALSE(dialog.EMailCB->isChecked()) << "no wizard: counts as no";

  bool accountMade = false;
  // The hook reads accountMade anew at each call, so the dialog can see the account appear after
  // the wizard has run.
  TRemAdvDialog::HasMailAccount = [&] { return accountMade; };
  TRemAdvDialog::OnAccountWizard = [&](QWidget*) { accountMade = true; };
  ZelkTest::TTestPrompt prompt;
  // The answers are used in order: the first click declines the wizard, the second accepts it. The
  // earlier click came before this prompt existed and is not among the two messages counted below.
  prompt.MessageAnswers = {IDNO, IDYES};
  dialog.EMailCB->click();
  EXPECT_FALSE(dialog.EMailCB->isChecked()) << "answered no";
  EXPECT_FALSE(accountMade);
  dialog.EMailCB->click();
  EXPECT_TRUE(dialog.EMailCB->isChecked());
  EXPECT_EQ(prompt.Messages.size(), 2);
}

TEST_F(RemAdvDialogTest, OKStoresTheChoicesAndRemembersSoundAndAddress)
{
  TReminder reminder(nullptr);
  reminder.FSoundType = 2;
  reminder.FSoundFile = "/sounds/bell.wav";
  reminder.FMessageType = 2;
  reminder.FMessageText = "Call back";
  TRemAdvDialog dialog(nullptr, reminder);
  ASSERT_EQ(dialog.SoundFileEd->count(), 3);
  EXPECT_EQ(dialog.SoundFileEd->currentIndex(), 2);
  EXPECT_EQ(dialog.MessageTextEd->text(), "Call back");
  EXPECT_TRUE(dialog.MessageCB->isChecked());
  dialog.EMailCB->click();
  dialog.EmailEd->setText("ann@example.org");
  dialog.RunProgramCB->click();
  dialog.RunProgrEd->setText("/usr/bin/true");
  // List position and stored type differ for the first two lines: position 0 is type 1 and
  // position 1 is type 0, while the file is 2 in both. Choosing position 1 is therefore stored as
  // 0.
  dialog.SoundFileEd->setCurrentIndex(1);
  dialog.MessageTextEd->clear();
  Screenshot(dialog, "reminder-advanced");
  dialog.OKBtnClick();
  EXPECT_EQ(reminder.FSoundType, 0);
  EXPECT_EQ(reminder.FSoundFile, "/sounds/bell.wav") << "line 2 is kept as the sound file";
  // The message box is still ticked but its text was cleared, so the type drops from 2, a message
  // with its own text, to 1.
  EXPECT_EQ(reminder.FMessageType, 1);
  EXPECT_EQ(reminder.FEmail, "ann@example.org");
  EXPECT_EQ(reminder.FRunProgram, "/usr/bin/true");
  EXPECT_TRUE(reminder.FModified);
  EXPECT_EQ(TReminder::DefaultSoundType, 0);
  EXPECT_EQ(TReminder::DefaultSoundFile, "/sounds/bell.wav");
  EXPECT_EQ(TReminder::LastReminderEmail, "ann@example.org");

  // The next reminder is offered the file and the address chosen earlier in the run.
  TReminder next(nullptr);
  next.FSoundType = 1;
  TRemAdvDialog again(nullptr, next);
  ASSERT_EQ(again.SoundFileEd->count(), 3);
  EXPECT_EQ(again.SoundFileEd->itemText(2), "/sounds/bell.wav");
  EXPECT_EQ(again.SoundFileEd->currentIndex(), 0);
  // The remembered address is filled in, but that alone does not tick the box.
  EXPECT_FALSE(again.EMailCB->isChecked());
  EXPECT_EQ(again.EmailEd->text(), "ann@example.org");
}

TEST_F(RemAdvDialogTest, CancelChangesNeitherTheReminderNorTheLastChoices)
{
  TReminder reminder(nullptr);
  // Stands in for the file chooser, so the browse button gets a path without opening a window.
  // TearDown does not reset this hook, so the test does so itself.
  TRemAdvDialog::ChooseFile = [](QWidget*, const QString&, const QString&) { return QString("/tmp/new.wav"); };
  ZelkTest::WhenShown<TRemAdvDialog>([](TRemAdvDialog* dialog) {
    dialog->SoundBrowseBtn->click();
    dialog->EMailCB->click();
    dialog->EmailEd->setText("bo@example.org");
    dialog->CancelBtn->click();
  });
  EXPECT_FALSE(ShowRemAdv(nullptr, reminder));
  TRemAdvDialog::ChooseFile = nullptr;
  EXPECT_EQ(reminder.FSoundType, 0);
  EXPECT_TRUE(reminder.FSoundFile.isEmpty());
  EXPECT_TRUE(reminder.FEmail.isEmpty());
  EXPECT_FALSE(reminder.FModified);
  EXPECT_TRUE(TReminder::DefaultSoundFile.isEmpty());
  EXPECT_TRUE(TReminder::LastReminderEmail.isEmpty());
}
