/*
 * Runs the find dialog as a user would, by typing, clicking and pressing keys, and checks what a
 * host learns from it. Listen connects to OnFind and copies the method, direction and text of each
 * press into FPresses, which the tests then read. Scope, option, sub-notes and the last
 * replacement live in globals that a dialog writes when it hides and reads when it is shown, so
 * one dialog's choices reach the next. SetUp therefore resets those globals and the find-next key
 * before each test, and a test has to call Listen before the first press it wants recorded.
 */
#include "controls/FindDialog.h"

#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// The dialog shows English texts, as a user sees it; its remembered choices start fresh.
class FindDialogTest : public ::testing::Test
{
protected:
  // Runs once before the first test of the suite. A failed load stops here, before SetLanguage is
  // given a negative index.
  static void SetUpTestSuite()
  {
    const int index = AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng"));
    ASSERT_GE(index, 0);
    SetLanguage(index);
  }
  void SetUp() override
  {
    // Without this reset the order of tests would matter: ScopesAndOptions ends with option 1
    // stored, and a dialog shown by a later test would not open on option 0.
    FindScope = 0;
    FindOption = 0;
    FindInSubNotes = false;
    LastReplaceText.clear();
    Params::ShortCuts.Enabled = true;
    // Another test leaves this command without a key, so F3 is given back each time. The low byte
    // is the key and 0x4000 adds Ctrl, as 0x4072 shows further down.
    Params::SetShortCut(FindNextCommand, 0x0072);  // F3, as the settings start
  }
  static constexpr int32_t FindNextCommand = 709;

  // A copy of the values at the time of the press, since the dialog's own change with the next
  // one.
  struct Press
  {
    TFindMethod Method;
    bool Down;
    QString Text;
  };
  // Records what the host would read at each OnFind.
  void Listen(TFindDialog& dialog)
  {
    // The lambda writes to the fixture, which outlives the dialogs because they are locals of the
    // test bodies.
    QObject::connect(&dialog, &TFindDialog::OnFind, [this](TFindDialog* sender) {
      FPresses.append({sender->FindMethod(), sender->Down(), sender->FindCB->currentText()});
    });
  }
  // Reads the list entries only; text typed into the box is not among them until a search adds it.
  static QStringList History(const QComboBox* box)
  {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
      items << box->itemText(i);
    return items;
  }

  QList<Press> FPresses;
};
}

TEST_F(FindDialogTest, EmptyFindTextDisablesTheActionsAndF3)
{
  TFindDialog dialog;
  Listen(dialog);
  dialog.show();
  for (QPushButton* button : {dialog.FindBtn, dialog.FindPrevBtn, dialog.ReplaceBtn, dialog.ReplaceAllBtn})
    EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(dialog.CancelBtn->isEnabled());
  // The key has to obey the same rule as the buttons: with no text to find, OnFind is not emitted.
  QTest::keyClick(dialog.FindCB, Qt::Key_F3);
  EXPECT_TRUE(FPresses.isEmpty());

  // Typed key by key, so the buttons are enabled by the change of text, as for a user.
  QTest::keyClicks(dialog.FindCB, "x");
  for (QPushButton* button : {dialog.FindBtn, dialog.FindPrevBtn, dialog.ReplaceBtn, dialog.ReplaceAllBtn})
    EXPECT_TRUE(button->isEnabled());
  QTest::keyClick(dialog.FindCB, Qt::Key_F3);
  // ASSERT rather than EXPECT, because the next lines index the list.
  ASSERT_EQ(FPresses.size(), 1);
  EXPECT_EQ(FPresses[0].Method, fmFind);
  EXPECT_TRUE(FPresses[0].Down);
  EXPECT_TRUE(dialog.isVisible());  // the dialog stays open between searches
}

// Find next follows the key the shortcut settings give it; without a key nothing finds.
TEST_F(FindDialogTest, FindNextRunsOnTheKeyTheSettingsGiveIt)
{
  TFindDialog dialog;
  Listen(dialog);
  dialog.show();
  QTest::keyClicks(dialog.FindCB, "x");
  // Changed while the dialog is open, so the key has to be looked up at each press and not once at
  // construction.
  Params::SetShortCut(FindNextCommand, 0x4072);  // Ctrl+F3
  QTest::keyClick(dialog.FindCB, Qt::Key_F3);
  EXPECT_TRUE(FPresses.isEmpty());
  QTest::keyClick(dialog.FindCB, Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(FPresses.size(), 1);
  Params::SetShortCut(FindNextCommand, 0);
  QTest::keyClick(dialog.FindCB, Qt::Key_F3);
  // Still 1: a shortcut of 0 matches no key, and plain F3 does not come back as a default.
  EXPECT_EQ(FPresses.size(), 1);
}

TEST_F(FindDialogTest, EachButtonTellsTheHostWhatToDo)
{
  TFindDialog dialog;
  Listen(dialog);
  dialog.show();
  dialog.FindCB->setEditText("word");
  QTest::mouseClick(dialog.FindPrevBtn, Qt::LeftButton);
  // The replace buttons are visible on tab 1 only and the find-previous button on tab 0 only,
  // hence the order of the clicks.
  dialog.SearchTC->setCurrentIndex(1);
  QTest::mouseClick(dialog.ReplaceBtn, Qt::LeftButton);
  QTest::mouseClick(dialog.ReplaceAllBtn, Qt::LeftButton);
  QTest::mouseClick(dialog.FindBtn, Qt::LeftButton);
  ASSERT_EQ(FPresses.size(), 4);
  EXPECT_EQ(FPresses[0].Method, fmFind);
  EXPECT_FALSE(FPresses[0].Down);
  EXPECT_EQ(FPresses[1].Method, fmReplace);
  EXPECT_TRUE(FPresses[1].Down);
  EXPECT_EQ(FPresses[2].Method, fmReplaceAll);
  // Method and direction are set anew by each press: after a replace-all and an earlier upward
  // search, Find gives fmFind and down again.
  EXPECT_EQ(FPresses[3].Method, fmFind);
  EXPECT_TRUE(FPresses[3].Down);
  // Enter in the find box presses the default button.
  QTest::keyClick(dialog.FindCB->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(FPresses.size(), 5);
  QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(FindDialogTest, TabsShowTheirOwnControls)
{
  TFindDialog dialog;
  // isVisible is false for any child of a hidden window, so the dialog must be shown before the
  // checks.
  dialog.show();
  EXPECT_EQ(dialog.SearchTC->tabText(0), GetLangStr(514));
  EXPECT_EQ(dialog.SearchTC->tabText(1), GetLangStr(515));
  struct Visible
  {
    QWidget* Control;
    bool OnFindTab;
  };
  // FindCB is on both tabs, so the check below lets it pass whatever its flag says.
  const Visible controls[] = {{dialog.Label2, false},        {dialog.ReplaceCB, false},  {dialog.ReplaceBtn, false},
                              {dialog.ReplaceAllBtn, false}, {dialog.FindPrevBtn, true}, {dialog.FindCB, true}};
  for (int tab : {0, 1})
  {
    dialog.SearchTC->setCurrentIndex(tab);
    // For ReplaceCB on tab 1 the flag is false and tab == 0 is false; they are equal, so it is
    // expected to be visible. On tab 0 they differ and it must be hidden.
    for (const Visible& v : controls)
      EXPECT_EQ(v.Control->isVisible(), v.Control == dialog.FindCB || v.OnFindTab == (tab == 0))
        << tab << " " << v.Control->metaObject()->className();
  }
}

TEST_F(FindDialogTest, HistoryKeepsEachTextOnceNewestOnTop)
{
  TFindDialog dialog;
  Listen(dialog);
  dialog.show();
  dialog.SearchTC->setCurrentIndex(1);
  // The list goes from alpha to beta, alpha and then to alpha, beta: a repeated text moves to the
  // top instead of being added again. The replacement is the same three times and stays a single
  // entry.
  for (const char* text : {"alpha", "beta", "alpha"})
  {
    dialog.FindCB->setEditText(text);
    dialog.ReplaceCB->setEditText("new");
    QTest::mouseClick(dialog.FindBtn, Qt::LeftButton);
  }
  EXPECT_EQ(History(dialog.FindCB), (QStringList{"alpha", "beta"}));
  EXPECT_EQ(History(dialog.ReplaceCB), QStringList{"new"});
  EXPECT_EQ(dialog.FindCB->currentIndex(), 0);

  // A text that differs from an entry only in case replaces it, and the search is for the
  // text as written now, which matters when case is matched.
  dialog.MatchCaseCB->setChecked(true);
  dialog.FindCB->setEditText("Beta");
  QTest::mouseClick(dialog.FindBtn, Qt::LeftButton);
  // Beta takes the place of beta and moves to the top, so the list still has two entries.
  EXPECT_EQ(History(dialog.FindCB), (QStringList{"Beta", "alpha"}));
  EXPECT_EQ(FPresses.last().Text, "Beta");

  dialog.FindCB->setEditText("");  // an empty text never joins the history
  dialog.ReplaceCB->setEditText("");
  QTest::keyClick(dialog.FindCB, Qt::Key_F3);
  EXPECT_EQ(History(dialog.ReplaceCB), QStringList{"new"});
}

TEST_F(FindDialogTest, ReopenedDialogStartsEmptyWithHistoryAndLastReplacement)
{
  TFindDialog dialog;
  dialog.show();
  dialog.SearchTC->setCurrentIndex(1);
  dialog.FindCB->setEditText("needle");
  dialog.ReplaceCB->setEditText("thread");
  QTest::mouseClick(dialog.ReplaceBtn, Qt::LeftButton);
  // Set after the click, so it is in no history; hiding stores what the box holds, not the
  // replacement last used.
  dialog.ReplaceCB->setEditText("typed, never used");
  dialog.hide();
  EXPECT_EQ(LastReplaceText, "typed, never used");

  dialog.show();
  // needle has been searched for, so the box is cleared on showing and the text is found in the
  // history only.
  EXPECT_EQ(dialog.FindCB->currentText(), "");
  EXPECT_EQ(History(dialog.FindCB), QStringList{"needle"});
  EXPECT_FALSE(dialog.FindBtn->isEnabled());
  EXPECT_EQ(dialog.ReplaceCB->currentText(), "typed, never used");
  // An editable combo box may report the focus on itself or on its line edit, so either is
  // accepted.
  EXPECT_TRUE(dialog.focusWidget() == dialog.FindCB || dialog.focusWidget() == dialog.FindCB->lineEdit());

  // Text typed and never searched is still there next time; so is the last replacement in
  // every other dialog.
  dialog.FindCB->setEditText("half-typed");
  dialog.hide();
  dialog.show();
  EXPECT_EQ(dialog.FindCB->currentText(), "half-typed");
  // Has no link to the first dialog; the text reaches it through LastReplaceText.
  TFindDialog other;
  other.show();
  EXPECT_EQ(other.ReplaceCB->currentText(), "typed, never used");
}

TEST_F(FindDialogTest, ScopesAndOptions)
{
  TFindDialog dialog;
  dialog.show();
  EXPECT_TRUE(dialog.AllRB->isChecked());
  EXPECT_TRUE(dialog.Options0RB->isChecked());
  EXPECT_EQ(dialog.Options2RB->text(), GetLangSubStr(508, 2));

  // The selected leaf allows only the second option.
  dialog.Options2RB->setChecked(true);
  // Options2RB was checked just before, so this shows that the choice is moved to the allowed
  // option and not merely disabled.
  dialog.SelLeafRB->setChecked(true);
  EXPECT_TRUE(dialog.Options1RB->isChecked());
  EXPECT_FALSE(dialog.Options0RB->isEnabled());
  EXPECT_FALSE(dialog.Options2RB->isEnabled());
  EXPECT_TRUE(dialog.Options1RB->isEnabled());
  dialog.SelectedRB->setChecked(true);
  EXPECT_TRUE(dialog.Options0RB->isEnabled());
  EXPECT_TRUE(dialog.Options2RB->isEnabled());
  // Leaving the leaf scope enables the others again but does not bring back the earlier choice of
  // Options2RB.
  EXPECT_TRUE(dialog.Options1RB->isChecked());

  // Scope, option and sub-notes are taken over on hiding and offered by every dialog after.
  struct Case
  {
    // Pointers to members, so that one row names the same button in both the dialog that stores
    // and the one that reads.
    QRadioButton* TFindDialog::*Scope;
    QRadioButton* TFindDialog::*Option;
    int ScopeValue, OptionValue;
  };
  // The leaf scope is paired with option 1, the only one it allows.
  for (const Case& c : {Case{&TFindDialog::DisplayedRB, &TFindDialog::Options2RB, 1, 2},
                        Case{&TFindDialog::SelectedRB, &TFindDialog::Options0RB, 2, 0},
                        Case{&TFindDialog::SelLeafRB, &TFindDialog::Options1RB, 3, 1},
                        Case{&TFindDialog::AllRB, &TFindDialog::Options1RB, 0, 1}})
  {
    SCOPED_TRACE(c.ScopeValue);
    TFindDialog first;
    first.show();
    (first.*c.Scope)->setChecked(true);
    (first.*c.Option)->setChecked(true);
    // Scopes 1, 2, 3, 0 give true, false, true, false, so each row has to change the value left by
    // the row before.
    first.SubNotesCB->setChecked(c.ScopeValue % 2 == 1);
    // Closing by reject stores the choices too; they do not depend on a search or an accepted
    // dialog.
    first.reject();
    EXPECT_EQ(FindScope, c.ScopeValue);
    EXPECT_EQ(FindOption, c.OptionValue);
    EXPECT_EQ(FindInSubNotes, c.ScopeValue % 2 == 1);
    TFindDialog next;
    next.show();
    EXPECT_TRUE((next.*c.Scope)->isChecked());
    EXPECT_TRUE((next.*c.Option)->isChecked());
    EXPECT_EQ(next.SubNotesCB->isChecked(), c.ScopeValue % 2 == 1);
  }
}

// Passes when the pictures can be saved; their content is left for a person to look at.
TEST_F(FindDialogTest, Screenshots)
{
  TFindDialog dialog;
  dialog.show();
  dialog.FindCB->addItems({"earlier search", "older one"});
  dialog.FindCB->setEditText("password");
  dialog.MatchCaseCB->setChecked(true);
  ASSERT_TRUE(dialog.grab().save(ZelkTest::ArtifactPath("FindDialog.png")));
  dialog.SearchTC->setCurrentIndex(1);
  dialog.ReplaceCB->setEditText("passphrase");
  QCoreApplication::processEvents();  // the new tab laid out, as on the screen
  ASSERT_TRUE(dialog.grab().save(ZelkTest::ArtifactPath("FindDialog-replace.png")));
  // As the text editors show it: without scope and options.
  TFindDialog plain;
  // A widget hidden explicitly stays hidden when its window is shown, so this can be done before
  // show.
  plain.ScopeGB->hide();
  plain.OptionsGB->hide();
  plain.show();
  plain.resize(plain.width(), 140);
  plain.FindCB->setEditText("password");
  ASSERT_TRUE(plain.grab().save(ZelkTest::ArtifactPath("FindDialog-plain.png")));
}
