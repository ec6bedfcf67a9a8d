/*
 * Checks the modal radio button prompt RBDialog() by letting WhenShown() read and click the open
 * dialog. Values seen inside the callback travel out through shared pointers and are compared
 * after the call has returned. The tests cover the width, the returned index, the setting tied to
 * the attachment question, and a picture made with the real English texts.
 */
#include "foundation/ui/RBDialog.h"

#include "DialogDriver.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using ZelkTest::WhenShown;

namespace
{
// Supplies the language texts the prompts need; 2322 is the caption of the attachment question.
class RadioPrompt : public ::testing::Test
{
protected:
  ZelkTest::TTestLanguage FLanguage{10, 11, 2322};
};

TEST_F(RadioPrompt, GrowsToTheLongestItemAndReturnsTheChoice)
{
  const QString longest = "A rather long choice that needs much more room than the window has";
  // The callbacks capture by value, so a shared pointer lets them and the test use one list.
  auto seen = std::make_shared<QList<QVariant>>();
  WhenShown<TRBDialog>([=](TRBDialog* d) {
    int widest = 0;
    int bottom = d->Label1->geometry().bottom();
    for (QAbstractButton* button : d->Buttons->buttons())
    {
      // The right edge of each button is converted to dialog coordinates, so that it can be
      // compared with the dialog's width after the call.
      widest = std::max(widest, button->mapTo(d, QPoint(button->width(), 0)).x());
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    *seen << d->width() << widest << d->ItemIndex() << d->Buttons->buttons().size() << d->Label1->isVisible()
          << (d->RadioGroup1->geometry().top() > bottom) << d->RadioGroup1->title();
    // Button ids equal item indexes: id 2 is "Middle length", and index becomes 2.
    d->Buttons->button(2)->click();
    d->OKBtn->click();
  });
  int index = 1;
  ASSERT_TRUE(RBDialog(nullptr, "Caption", "Choose one:", index, "Short\r\n" + longest + "\r\nMiddle length", "Group"));
  EXPECT_EQ(index, 2);
  // The checks below read positions 0 to 6, so a shorter list must stop the test first.
  ASSERT_EQ(seen->size(), 7);
  EXPECT_GT(seen->at(0).toInt(), SPix(209));
  EXPECT_LE(seen->at(1).toInt(), seen->at(0).toInt());
  EXPECT_EQ(seen->at(2).toInt(), 1);
  EXPECT_EQ(seen->at(3).toInt(), 3);
  EXPECT_TRUE(seen->at(4).toBool());
  EXPECT_TRUE(seen->at(5).toBool());
  EXPECT_EQ(seen->at(6).toString(), "Group");

  // Short items keep the usual width; Cancel keeps the index.
  WhenShown<TRBDialog>([=](TRBDialog* d) {
    seen->clear();
    *seen << d->width() << d->Label1->isVisible();
    // Another button is clicked before Cancel, so an index written back too early would show as 0
    // instead of 2.
    d->Buttons->button(0)->click();
    d->CancelBtn->click();
  });
  EXPECT_FALSE(RBDialog(nullptr, "Caption", "", index, "A\r\nB", "Group"));
  EXPECT_EQ(*seen, (QList<QVariant>{SPix(209), false}));
  EXPECT_EQ(index, 2);
}

TEST_F(RadioPrompt, AttachmentQuestionRemembersTheAnswer)
{
  const bool saved = Params::Options.AddAttachmentByDefault;
  for (const bool byDefault : {true, false})
  {
    Params::Options.AddAttachmentByDefault = byDefault;
    auto preset = std::make_shared<int>(-1);
    WhenShown<TRBDialog>([=](TRBDialog* d) {
      *preset = d->ItemIndex();
      // Picks the answer opposite to the default, so that the setting has to change in both
      // rounds.
      d->Buttons->button(byDefault ? 1 : 0)->click();
      d->OKBtn->click();
    });
    // The index passed in is 1 both times. With the setting true the dialog still opens at 0, so
    // for this caption the setting decides and not the caller.
    int index = 1;
    ASSERT_TRUE(RBDialog(nullptr, GetLangStr(2322), "", index, "Copy\r\nLink", "How"));
    EXPECT_EQ(*preset, byDefault ? 0 : 1);
    EXPECT_EQ(index, byDefault ? 1 : 0);
    EXPECT_EQ(Params::Options.AddAttachmentByDefault, !byDefault);
  }
  Params::Options.AddAttachmentByDefault = saved;
}

TEST(RadioPromptLook, GrabbedForInspection)
{
  // The test has no fixture, so it loads the texts itself and clears them again at the end,
  // leaving none to later tests.
  ClearLanguages();
  SetLanguage(AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng")));
  WhenShown<TRBDialog>([](TRBDialog* d) {
    EXPECT_TRUE(d->grab().save(ZelkTest::ArtifactPath("foundation/ui/radio-prompt.png")));
    d->CancelBtn->click();
  });
  int index = 0;
  RBDialog(nullptr, "Add files", "3 files were dropped on the entry.", index,
           "Store copies of the files in the vault\r\nStore links to the files", "How should they be added?");
  ClearLanguages();
}
}  // namespace
