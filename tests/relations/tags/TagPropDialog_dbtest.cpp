/*
 * Drives the tag properties dialog through TagProperties and checks what it leaves behind in the
 * stored entries, the known tag list, the tag colours and the shortcuts. A test hands Run an
 * action that fills in the shown dialog and closes it, while Prompt supplies the answers to the
 * questions asked on the way. Colours, shortcuts, known tags and the dialog's hooks are reached
 * through global or static state, so SetUp puts them into a known state before a test begins.
 */
#include "relations/tags/TagPropDialog.h"

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TaggedEntries.h"
#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "TestPrompt.h"
#include "controls/HotKeyEdit.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "model/items/TagStore.h"
#include "model/types/PassEntryList.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// The low byte is the letter's character code (0x51 is Q, 0x4A is J) and 0x4000 is the Ctrl bit.
constexpr uint16_t CtrlQ = 0x4051;  // the find box's default key (command 701)
constexpr uint16_t CtrlJ = 0x404A;

// Entries tagged work, home and both; work is red with Ctrl+J.
class TagPropDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Has to come first: the known tags and the shortcut set below are parameters too, and a later
    // reset would drop them.
    Params::ResetParams();
    IDs = AddTaggedEntries(DB(), {"work", "home", "home, work", ""});
    Params::Tags.TagNames = {"home", "work"};
    SetTagColor(DB(), "work", 0x0000FF);
    SetTagShortcut("work", CtrlJ);
    TTagPropDialog::PickColor = nullptr;
    // The hook captures this fixture, so TearDown must clear it before the fixture is destroyed.
    TTagPropDialog::OnShortCutsChanged = [this] { ++ShortCutRefreshes; };
  }
  void TearDown() override
  {
    TTagPropDialog::PickColor = nullptr;
    TTagPropDialog::OnShortCutsChanged = nullptr;
  }

  TDB& DB() { return Vault.DB(); }
  // The stored tag texts of the four entries, in order.
  QStringList StoredTags() { return LoadedTags(DB(), IDs); }
  // Opens the dialog on the tag, lets the test act on it once shown, returns TagProperties' answer.
  bool Run(QString& Name, std::function<void(TTagPropDialog*)> Act)
  {
    // The action is registered before the dialog opens, because TagProperties returns only after
    // the dialog has been closed. Name goes in as the tag to edit, empty for a new one, and comes
    // back as the accepted name; a cancelled run leaves it as it was.
    WhenShown<TTagPropDialog>(std::move(Act));
    return TagProperties(nullptr, DB(), Name);
  }

  // Members are built in this order and destroyed in reverse, so the settings sandbox is in place
  // before the vault opens and outlasts it.
  SettingsSandbox Sandbox;
  // Plain ids read as T and their number, such as "T8613". The texts with placeholders are spelled
  // out so that a name put into them can be found in the message.
  TTestLanguage Language{{8613, 899}, {{8612, "T8612 %s"}, {1505, "T1505 %s|%s|%s|%s"}}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  QStringList IDs;
  int ShortCutRefreshes = 0;
};
}

TEST_F(TagPropDialogTest, RenamingATagRewritesEveryItemAndMovesItsColourAndShortcut)
{
  QString Name = "work";
  ASSERT_TRUE(Run(Name, [](TTagPropDialog* Dialog) {
    Dialog->TagEd->setText("job");
    Dialog->OKBtn->click();
  }));
  EXPECT_EQ(Name, "job");
  // Only the matching tag within a text changes: "home, work" becomes "home, job", and the
  // untagged entry stays empty.
  EXPECT_EQ(StoredTags(), (QStringList{"job", "home", "home, job", ""}));
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"home", "job"}));
  EXPECT_EQ(GetTagColor("job"), 0x0000FF);
  // The old name must keep neither colour nor key, or a later tag called work would inherit them.
  EXPECT_EQ(GetTagColor("work"), clNone);
  EXPECT_EQ(GetTagShortcut("job"), CtrlJ);
  EXPECT_EQ(GetTagShortcut("work"), 0);
  EXPECT_EQ(ShortCutRefreshes, 1);
  EXPECT_TRUE(Prompt.Messages.isEmpty());
}

TEST_F(TagPropDialogTest, RenamingOntoAnExistingTagAsksFirstAndNoKeepsTheDialogOpen)
{
  QString Name = "work";
  Prompt.MessageAnswers = {IDNO};
  bool StayedOpen = false;
  EXPECT_FALSE(Run(Name, [&](TTagPropDialog* Dialog) {
    Dialog->TagEd->setText("Home");  // the known tags compare without regard to case
    Dialog->OKBtn->click();
    // Read before Cancel is clicked. The refused merge leaves the dialog open, so without that
    // click Run would not return.
    StayedOpen = Dialog->isVisible();
    Dialog->CancelBtn->click();
  }));
  EXPECT_TRUE(StayedOpen);
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_TRUE(Prompt.Messages[0].contains("Home"));
  EXPECT_EQ(StoredTags(), (QStringList{"work", "home", "home, work", ""}));

  Prompt.MessageAnswers = {IDYES};
  // The cancelled run left Name at "work", so this is the same rename again, now answered with
  // yes.
  ASSERT_TRUE(Run(Name, [](TTagPropDialog* Dialog) {
    Dialog->TagEd->setText("home");
    Dialog->OKBtn->click();
  }));
  // Merged into the existing tag: an entry that had both keeps it once.
  EXPECT_EQ(StoredTags(), (QStringList{"home", "home", "home", ""}));
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"home"}));
}

TEST_F(TagPropDialogTest, ANewTagJoinsTheKnownTagsWithItsColourAndTheCancelledOneChangesNothing)
{
  QString Name;
  EXPECT_FALSE(Run(Name, [](TTagPropDialog* Dialog) {
    Dialog->TagEd->setText("new");
    Dialog->CancelBtn->click();
  }));
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"home", "work"}));
  // Name is still empty after the cancelled run, so this opens the dialog for a new tag once more.
  ASSERT_TRUE(Run(Name, [](TTagPropDialog* Dialog) {
    EXPECT_EQ(Dialog->windowTitle(), "T8613");
    EXPECT_FALSE(Dialog->OKBtn->isEnabled());
    Dialog->TagEd->setText("pa per");  // a pasted blank goes
    EXPECT_EQ(Dialog->TagEd->text(), "paper");
    QTest::keyClicks(Dialog->TagEd, " x");  // a typed one never arrives
    EXPECT_EQ(Dialog->TagEd->text(), "paperx");
    Dialog->ColorCB->setCurrentIndex(13);  // blue
    Dialog->OKBtn->click();
  }));
  EXPECT_EQ(Name, "paperx");
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"home", "paperx", "work"}));
  // Colours hold blue in the high byte and red in the low one, so blue is 0xFF0000.
  EXPECT_EQ(GetTagColor("paperx"), 0xFF0000);
}

TEST(TagPropColours, TheColourListSelectsTheLaterOfEqualLinesAndKeepsAnUnlistedColourAsCustom)
{
  QComboBox Combo;
  struct TCase
  {
    TColor Color;
    int Line;
  };
  for (const TCase& Case : {TCase{clNone, 0}, TCase{0x000000, 1}, TCase{0xC0C0C0, 16}, TCase{0x808080, 17},
                            TCase{0xA4A0A0, 22}, TCase{0x123456, 23}})
  {
    LoadTagColorsComboBox(&Combo, TTagPropDialog::FixedColors, Case.Color);
    EXPECT_EQ(Combo.count(), 24);
    EXPECT_EQ(Combo.currentIndex(), Case.Line) << std::hex << Case.Color;
    EXPECT_EQ(static_cast<TColor>(Combo.currentData().toInt()), Case.Color);
  }
  LoadTagColorsComboBox(&Combo, TTagPropDialog::FixedColors, clNone);
  EXPECT_EQ(Combo.itemData(23).toInt(), 0);  // the custom line is black until a colour is picked
}

TEST_F(TagPropDialogTest, TheCustomLineKeepsItsColourWhenThePickIsCancelled)
{
  QString Name = "home";  // no colour yet
  TTagPropDialog::PickColor = [](QWidget*, TColor&) { return false; };
  ASSERT_TRUE(Run(Name, [](TTagPropDialog* Dialog) {
    Dialog->ColorCB->setCurrentIndex(TTagPropDialog::CustomColorLine);
    // The test calls the selection handler itself after moving the line, and that is what brings
    // up PickColor.
    Dialog->ColorCBSelect(TTagPropDialog::CustomColorLine);
    Dialog->OKBtn->click();
  }));
  // The custom line starts out black, so a cancelled pick followed by OK stores 0, which is a
  // colour and differs from clNone.
  EXPECT_EQ(GetTagColor("home"), 0);

  TTagPropDialog::PickColor = [](QWidget*, TColor& Color) {
    Color = 0x123456;
    return true;
  };
  ASSERT_TRUE(Run(Name, [](TTagPropDialog* Dialog) {
    EXPECT_EQ(Dialog->ColorCB->currentIndex(), 1);  // black is a line of its own
    Dialog->ColorCB->setCurrentIndex(TTagPropDialog::CustomColorLine);
    Dialog->ColorCBSelect(TTagPropDialog::CustomColorLine);
    Dialog->OKBtn->click();
  }));
  EXPECT_EQ(GetTagColor("home"), 0x123456);
  // Opened and confirmed without a change: the unlisted colour must survive the trip through the
  // custom line.
  ASSERT_TRUE(Run(Name, [](TTagPropDialog* Dialog) {
    EXPECT_EQ(Dialog->ColorCB->currentIndex(), TTagPropDialog::CustomColorLine);
    Dialog->OKBtn->click();
  }));
  EXPECT_EQ(GetTagColor("home"), 0x123456);
}

// The key goes to the tag only on OK, and its other owners lose it only then.
TEST_F(TagPropDialogTest, AKeyOfOtherOwnersIsTakenOverAfterAYesAndOnlyOnOK)
{
  struct TCase
  {
    const char* What;
    uint16_t Key;
    bool ShortCutsEnabled;
    std::deque<int> Answers;
    bool OK;
    int Questions;
    bool KeptInBox;        // the box still shows the key after the questions
    uint16_t HomeKey;      // the tag's key afterwards
    uint16_t FindKey;      // command 701's
    uint16_t FindNextKey;  // command 709's, given Ctrl+Q as well
    uint16_t WorkKey;
  };
  // In the first case commands 701 and 709 both own Ctrl+Q, so two questions come, and after two
  // yeses and OK both commands drop to 0. In the second the first no ends the questions and
  // empties the box, so OK stores no key. In the third both are answered yes, but Cancel leaves
  // the owners alone.
  const TCase Cases[] = {
    {"two commands, yes to both", CtrlQ, true, {IDYES, IDYES}, true, 2, true, CtrlQ, 0, 0, CtrlJ},
    {"no to the first", CtrlQ, true, {IDNO}, true, 1, false, 0, CtrlQ, CtrlQ, CtrlJ},
    {"yes, then cancel", CtrlQ, true, {IDYES, IDYES}, false, 2, true, 0, CtrlQ, CtrlQ, CtrlJ},
    {"switched off: no command asks", CtrlQ, false, {}, true, 0, true, CtrlQ, CtrlQ, CtrlQ, CtrlJ},
    {"another tag, yes", CtrlJ, true, {IDYES}, true, 1, true, CtrlJ, CtrlQ, CtrlQ, 0},
    {"another tag, no", CtrlJ, true, {IDNO}, true, 1, false, 0, CtrlQ, CtrlQ, CtrlJ},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    // The keys outlive a dialog run, so they are set back here; otherwise one case would start
    // with the owners the previous one left.
    SetTagShortcut("home", 0);
    SetTagShortcut("work", CtrlJ);
    Params::SetShortCut(701, CtrlQ);
    Params::SetShortCut(709, CtrlQ);
    Params::ShortCuts.Enabled = Case.ShortCutsEnabled;
    Prompt.Messages.clear();
    Prompt.MessageAnswers = Case.Answers;
    QString Name = "home";
    Run(Name, [&](TTagPropDialog* Dialog) {
      const QKeyCombination Key = ShortCutToKey(Case.Key);
      QTest::keyClick(Dialog->ShortCutHK, Key.key(), Key.keyboardModifiers());
      // Checked while the dialog is still open, so it covers the effect of the answers alone,
      // before OK or Cancel.
      EXPECT_EQ(Dialog->ShortCutHK->ShortCut(), Case.KeptInBox ? Case.Key : 0);
      (Case.OK ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    });
    EXPECT_EQ(Prompt.Messages.size(), Case.Questions);
    EXPECT_EQ(GetTagShortcut("home"), Case.HomeKey);
    EXPECT_EQ(GetTagShortcut("work"), Case.WorkKey);
    // The case with shortcuts switched off expects Ctrl+Q here as well: the command keeps its
    // assigned key although it raises no question.
    EXPECT_EQ(Params::GetShortCut(701, false), Case.FindKey);
    EXPECT_EQ(Params::GetShortCut(709, false), Case.FindNextKey);
  }
}

TEST_F(TagPropDialogTest, AnotherKeyForgetsTheAnswersForThePreviousOne)
{
  Params::SetShortCut(701, CtrlQ);
  Prompt.MessageAnswers = {IDYES};
  QString Name = "home";
  Run(Name, [](TTagPropDialog* Dialog) {
    QTest::keyClick(Dialog->ShortCutHK, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Dialog->ShortCutIndexesToReplace(), (QList<int32_t>{701}));
    QTest::keyClick(Dialog->ShortCutHK, Qt::Key_K, Qt::ControlModifier);
    // Ctrl+K has no owner, so the list is empty again. If 701 stayed in it, OK would take Ctrl+Q
    // from that command although the tag no longer wants it.
    EXPECT_TRUE(Dialog->ShortCutIndexesToReplace().isEmpty());
    Dialog->OKBtn->click();
  });
  EXPECT_EQ(Params::GetShortCut(701, false), CtrlQ);
  EXPECT_EQ(GetTagShortcut("home"), 0x404B);
  EXPECT_EQ(ShortCutToText(0), "T899");
}

TEST_F(TagPropDialogTest, TheDialogLooksFinishedInEnglish)
{
  // Loads the program's own language texts in place of the fixture's T numbers, so the saved
  // picture shows real captions.
  ASSERT_TRUE(InitLang());
  QString Name = "work";
  EXPECT_FALSE(Run(Name, [](TTagPropDialog* Dialog) {
    EXPECT_FALSE(Dialog->OKBtn->text().isEmpty());
    EXPECT_TRUE(Dialog->grab().save(ArtifactPath("tag-properties.png")));
    Dialog->CancelBtn->click();
  }));
  EXPECT_EQ(Name, "work");
}
