/*
 * Drives the editing commands of a TTagEditFrame through key presses, actions, menus and a find
 * dialog, and checks the text GetText returns, the state of the actions and the editor's
 * selection. Each test first calls Make, or Start for the find tests, which sets the field's mode,
 * shows the window and loads the text; Select then places the caret before a command runs. A table
 * of cases runs on one and the same field, so each round has to bring it back to a known text and
 * undo what it switched. The settings in Params are shared state and are reset before and after
 * each test.
 */
#include "controls/TagEditFrame.h"

#include "controls/FindDialog.h"
#include "controls/SpellDictMenu.h"
#include "controls/LiveSpellDriver.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/PickMenus.h"
#include "model/items/Template.h"

#include "ModelTestVault.h"
#include "SpellSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// A window holding one field below an edit box, so that the focus can be elsewhere.
class TagEditCommands : public ::testing::Test
{
protected:
  // Params is reset first so that settings left by an earlier test can't leak in. The edit box and
  // the field are children of FWindow, which is a plain member, so they are deleted with it and
  // need no clean-up of their own.
  void SetUp() override
  {
    Params::ResetParams();
    Params::MainForm.FontSize = 8;
    FWindow.resize(420, 220);
    auto* layout = new QVBoxLayout(&FWindow);
    FOther = new QLineEdit(&FWindow);
    layout->addWidget(FOther);
    FFrame = new TTagEditFrame(&FWindow);
    layout->addWidget(FFrame);
    layout->addStretch();
  }
  void TearDown() override { Params::ResetParams(); }

  // Sets mode and height before the text, then activates the window before asking for the focus,
  // because a widget in an inactive window doesn't get it. May be called again on the same field,
  // which the case tables rely on. A failed ASSERT here leaves only this helper, not the test that
  // called it.
  void Make(bool notes, const QString& text)
  {
    FFrame->setFixedHeight(notes ? 120 : 32);
    FFrame->SetIsNotesTEF(notes);
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    FFrame->SetText(text);
    FWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    FFrame->RichViewEdit->setFocus();
    QApplication::processEvents();
  }
  // Puts the anchor at from and the caret at to; equal values give a bare caret. Positions count
  // the characters shown, not the markup: in "one two", 4 to 7 is "two".
  void Select(int from, int to)
  {
    QTextCursor cursor = FFrame->RichViewEdit->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    FFrame->RichViewEdit->setTextCursor(cursor);
  }
  // Sends the key straight to the inner editor, so the field sees it as typed input rather than as
  // a direct call of the command.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QTest::keyClick(FFrame->RichViewEdit, Qt::Key(key), modifiers);
  }
  // The number each paragraph shows in a numbered list, 0 outside one.
  QList<int> Numbers() const
  {
    // itemNumber counts from 0, so 1 is added and 0 stays free to mean "in no list". Two numbered
    // items followed by two plain paragraphs give 1, 2, 0, 0.
    QList<int> numbers;
    for (QTextBlock block = FFrame->RichViewEdit->document()->begin(); block.isValid(); block = block.next())
      numbers << (block.textList() ? block.textList()->itemNumber(block) + 1 : 0);
    return numbers;
  }

  QWidget FWindow;
  QLineEdit* FOther = nullptr;
  TTagEditFrame* FFrame = nullptr;
};

// The field and a find dialog whose buttons it answers; messages are recorded.
class TagEditFind : public TagEditCommands
{
protected:
  void Start(const QString& text, const QString& find)
  {
    // A notes box is used, and the field is ready before the dialog exists. The dialog only emits
    // OnFind; the connection below hands it to the field, so without it the buttons would do
    // nothing here.
    Make(true, text);
    FDialog = std::make_unique<TFindDialog>(&FWindow);
    QObject::connect(FDialog.get(), &TFindDialog::OnFind, FFrame,
                     [this](TFindDialog* sender) { FFrame->OnFind(sender); });
    FDialog->FindCB->setEditText(find);
  }

  TTestPrompt FPrompt;
  // Text 411 is given no wording and shows up as "T411" in the recorded messages; 512 gets a
  // format, so the count put into it can be checked.
  TTestLanguage FLanguage{{411}, {{512, "%d replaced"}}};
  // The dialog is also a child of FWindow. As a member of the derived class it is destroyed before
  // the base class's FWindow, so it isn't deleted twice.
  std::unique_ptr<TFindDialog> FDialog;
};
}

TEST_F(TagEditCommands, CommandsAreOfferedAsTheFieldAllows)
{
  // The last five columns are the expected states. Read-only keeps Copy and Select All but drops
  // what would change the text; a single-line field loses only the lists; without the focus
  // everything is off, even with a selection present.
  const struct
  {
    const char* Name;
    bool Notes;
    bool ReadOnly;
    bool Selection;
    bool Focused;
    bool Cut, Copy, SelectAll, Bold, Lists;
  } cases[] = {
    {"nothing selected", true, false, false, true, false, false, true, true, true},
    {"a selection", true, false, true, true, true, true, true, true, true},
    {"read-only with a selection", true, true, true, true, false, true, true, false, false},
    {"single-line field", false, false, true, true, true, true, true, true, false},
    {"focus elsewhere", true, false, true, false, false, false, false, false, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    Make(c.Notes, "one two");
    FFrame->RichViewEdit->setReadOnly(c.ReadOnly);
    if (c.Selection)
      Select(0, 3);
    // The focus moves after the selection is made, so this case differs from "a selection" by the
    // focus alone.
    if (!c.Focused)
      FOther->setFocus();
    QApplication::processEvents();
    FFrame->UpdateActions();
    EXPECT_EQ(FFrame->Cut->isEnabled(), c.Cut);
    EXPECT_EQ(FFrame->Copy->isEnabled(), c.Copy);
    EXPECT_EQ(FFrame->SelectAll->isEnabled(), c.SelectAll);
    EXPECT_EQ(FFrame->Bold->isEnabled(), c.Bold);
    // The link and the date without asking have keys only, and those keys work as formatting does.
    EXPECT_EQ(FFrame->Hyperlink->isEnabled(), c.Bold);
    EXPECT_EQ(FFrame->InsDateTime->isEnabled(), c.Bold);
    EXPECT_EQ(FFrame->BulletsList->isEnabled(), c.Lists);
    EXPECT_EQ(FFrame->NumberingList->isEnabled(), c.Lists);
    // The same field serves the next case, so read-only is taken back before Make loads the text
    // again.
    FFrame->RichViewEdit->setReadOnly(false);
  }
}

TEST_F(TagEditCommands, StyleKeysToggleTheSelectionsFormatAndTheirActionsFollowTheCaret)
{
  const struct
  {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Stored;
  } cases[] = {
    {Qt::Key_B, Qt::ControlModifier, "one <b>two</b>"},
    {Qt::Key_I, Qt::ControlModifier, "one <i>two</i>"},
    {Qt::Key_U, Qt::ControlModifier, "one <u>two</u>"},
    {Qt::Key_X, Qt::AltModifier, "one <s>two</s>"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Stored);
    Make(true, "one two");
    Select(4, 7);
    Key(c.Key, c.Modifiers);
    EXPECT_EQ(FFrame->GetText(), c.Stored);
    // Position 5 lies inside "two", between t and w, so the caret's style can't be taken from the
    // plain text next to the word.
    Select(5, 5);
    // Each bool adds 0 or 1. A sum of 1 shows that the pressed style is on and also that no other
    // style came with it.
    const int checked = FFrame->Bold->isChecked() + FFrame->Italic->isChecked() + FFrame->Underline->isChecked() +
                        FFrame->Strike->isChecked();
    EXPECT_EQ(checked, 1) << "the caret in the changed word shows its one style";
    // The bare caret above dropped the selection, so the word is selected again before the key can
    // take the style off.
    Select(4, 7);
    Key(c.Key, c.Modifiers);
    EXPECT_EQ(FFrame->GetText(), "one two") << "the same key again takes the style away";
  }
}

TEST_F(TagEditCommands, AColourFromTheMenuGoesOnTheSelectionAndMoreColoursCanBeCancelled)
{
  Make(true, "one two");
  Select(4, 7);
  // The callback takes the place of the colour dialog: false means cancelled, true means the
  // colour it wrote into its second parameter is used.
  FFrame->OnChooseColor = [](QWidget*, TColor&) { return false; };
  FFrame->SetFontColor(MoreColors);
  EXPECT_EQ(FFrame->GetText(), "one two") << "a cancelled colour dialog changes nothing";
  FFrame->OnChooseColor = [](QWidget*, TColor& color) {
    color = 0x00FF00;
    return true;
  };
  FFrame->SetFontColor(MoreColors);
  EXPECT_EQ(FFrame->GetText(), "one <font color=\"#00ff00\">two</font>");
  // A definite colour such as the one below asks nobody, so the callback is no longer needed.
  FFrame->OnChooseColor = nullptr;
  Select(0, 3);
  // TColor holds red in its lowest byte, so 0x00FFFF has red and green set and is stored as
  // #ffff00, which is yellow. The green used above reads the same in either order and would not
  // show a mix-up.
  FFrame->SetBackColor(0x00FFFF);
  EXPECT_EQ(FFrame->LastBackColor(), 0x00FFFF);
  EXPECT_TRUE(FFrame->GetText().startsWith("<fb color=\"#ffff00\">one</fb>")) << FFrame->GetText().toStdString();
}

TEST_F(TagEditCommands, NumberingRightAfterANumberedListContinuesItAndAgainRemovesIt)
{
  Make(true, "<ol><li>one</li><li>two</li></ol>three<br>four");
  ASSERT_EQ(Numbers(), (QList<int>{1, 2, 0, 0}));
  // Blocks count from 0, so number 2 is "three", the first paragraph after the list. The same
  // position twice gives a bare caret.
  Select(FFrame->RichViewEdit->document()->findBlockByNumber(2).position(), FFrame->RichViewEdit->document()->findBlockByNumber(2).position());
  Key(Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(Numbers(), (QList<int>{1, 2, 3, 0})) << "the paragraph after the list goes on as its third item";
  EXPECT_TRUE(FFrame->NumberingList->isChecked());
  Key(Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(Numbers(), (QList<int>{1, 2, 0, 0}));
  EXPECT_FALSE(FFrame->NumberingList->isChecked());

  // A paragraph away from any list starts its own at 1; bullets never continue numbers.
  Select(FFrame->RichViewEdit->document()->lastBlock().position(), FFrame->RichViewEdit->document()->lastBlock().position());
  Key(Qt::Key_N, Qt::AltModifier);
  // "three" has left the list again and stands between it and "four", so "four" has no list
  // directly before it and starts at 1 instead of going on with 3.
  EXPECT_EQ(Numbers(), (QList<int>{1, 2, 0, 1}));
  Key(Qt::Key_L, Qt::AltModifier);
  EXPECT_TRUE(FFrame->BulletsList->isChecked());
  // Only plain lines are parted by a break: none follows the closing list tag before "three",
  // while "three" and the bullet list have one between them.
  EXPECT_EQ(FFrame->GetText().toStdString(), "<ol><li>one</li><li>two</li></ol>three\r\n<ul><li>four</li></ul>");
}

TEST_F(TagEditCommands, ListKeysDoNothingInASingleLineField)
{
  Make(false, "one");
  Key(Qt::Key_L, Qt::AltModifier);
  Key(Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(FFrame->GetText(), "one");
  // An unmodified document shows that the keys didn't even make an edit that was later undone.
  EXPECT_FALSE(FFrame->RichViewEdit->document()->isModified());
}

TEST_F(TagEditFind, FindWrapsOnceAndSaysNotFoundOnlyWhenTheTextIsAbsent)
{
  Start("a note, another note and a last note", "note");
  // The length of the text before the last "note" is its position, 32. With the caret there the
  // first search finds that one, and the second has nothing left below it and must go back to
  // position 2.
  const int last = int(QString("a note, another note and a last ").size());
  Select(last, last);
  FDialog->FindBtn->click();
  EXPECT_EQ(FFrame->RichViewEdit->textCursor().selectionStart(), last);
  FDialog->FindBtn->click();
  EXPECT_EQ(FFrame->RichViewEdit->textCursor().selectionStart(), 2) << "past the end the search starts again at the top";
  EXPECT_TRUE(FPrompt.Messages.isEmpty());

  FDialog->FindCB->setEditText("absent");
  FDialog->FindBtn->click();
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_EQ(FPrompt.Messages[0], "T411");
  EXPECT_EQ(FFrame->RichViewEdit->textCursor().selectionStart(), 2) << "the selection stays";
}

TEST_F(TagEditFind, ReplaceAllCountsItsReplacementsAndIsOneStepToUndo)
{
  Start("a note, another note and a last note", "note");
  FDialog->ReplaceCB->setEditText("text");
  FDialog->ReplaceAllBtn->click();
  EXPECT_EQ(FFrame->GetText(), "a text, another text and a last text");
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_EQ(FPrompt.Messages[0], "3 replaced");
  // One undo has to bring back all three words; had each replacement been a step of its own, two
  // would still read "text".
  FFrame->RichViewEdit->undo();
  EXPECT_EQ(FFrame->RichViewEdit->toPlainText(), "a note, another note and a last note");

  FDialog->FindCB->setEditText("absent");
  FDialog->ReplaceAllBtn->click();
  // The messages pile up over the test, so the "not found" of the second run is the second entry.
  ASSERT_EQ(FPrompt.Messages.size(), 2);
  EXPECT_EQ(FPrompt.Messages[1], "T411");
}

TEST_F(TagEditFind, ReplaceReplacesTheFoundTextThenFindsTheNext)
{
  Start("one cat two cat", "cat");
  FDialog->ReplaceCB->setEditText("dog");
  // Nothing is selected yet, so this press has no found text to replace and selects the first
  // "cat". The next press replaces that one and selects the "cat" that follows.
  FDialog->ReplaceBtn->click();
  EXPECT_EQ(FFrame->RichViewEdit->toPlainText(), "one cat two cat") << "the first press only finds";
  FDialog->ReplaceBtn->click();
  EXPECT_EQ(FFrame->RichViewEdit->toPlainText(), "one dog two cat");
  EXPECT_EQ(FFrame->RichViewEdit->textCursor().selectedText(), "cat");
}

TEST_F(TagEditCommands, TheContextMenuOffersTheLinkItemsOnlyOnALink)
{
  // "see " takes four characters, so caret 6 is inside the last word in each case, whether it is
  // plain text or a link.
  const struct
  {
    const char* Name;
    const char* Text;
    int Caret;
    bool Follow;
    bool Remove;
  } cases[] = {
    {"plain text", "see site", 6, false, false},
    {"a named link", "see <a href=\"https://example.org\">site</a>", 6, true, true},
    {"a link that shows its address", "see <a href=\"https://example.org\">example.org</a>", 6, true, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    Make(true, c.Text);
    Select(c.Caret, c.Caret);
    FFrame->EditPMPopup();
    EXPECT_EQ(FFrame->FollowLinkMI->isVisible(), c.Follow);
    EXPECT_EQ(FFrame->RemoveLinkMI->isVisible(), c.Remove);
    EXPECT_FALSE(FFrame->EditPM->actions().contains(FFrame->Hyperlink));
  }
  // The field still holds the last case with the caret in its link. Removing the link keeps the
  // words it was on.
  FFrame->RemoveLinkMI->trigger();
  EXPECT_EQ(FFrame->GetText(), "see example.org");
}

TEST_F(TagEditCommands, AMisspeltWordListsItsSuggestionsInBoldAtTheTopAndOneReplacesIt)
{
  TSpellSandbox sandbox;
  TLiveSpellDriver driver;
  // The driver is in place before the text is loaded and live spelling is switched on, so the
  // check of "teh" goes through it.
  SetSpellDriver(&driver);
  Make(true, "teh quick note");
  FFrame->SetLiveSpelling(true);
  QApplication::processEvents();
  Select(1, 1);
  FFrame->EditPMPopup();
  const QList<QAction*> items = FFrame->EditPM->actions();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items[0]->text(), "the");
  EXPECT_TRUE(items[0]->font().bold());
  EXPECT_TRUE(FFrame->AddToDictMI->isVisible());
  items[0]->trigger();
  EXPECT_EQ(FFrame->RichViewEdit->toPlainText(), "the quick note");

  // The replacement left "the quick note", in which position 6 lies inside "quick".
  Select(6, 6);
  FFrame->EditPMPopup();
  EXPECT_NE(FFrame->EditPM->actions()[0]->objectName(), "WordMI") << "a right word has no suggestions";
  EXPECT_FALSE(FFrame->AddToDictMI->isVisible());
  SetSpellDriver(nullptr);
}

TEST_F(TagEditCommands, CannedResponsesAreListedInStoredOrderAndOneGoesInAsOneUndoStep)
{
  // Stores two canned responses and one template of another type, which must not be listed. The
  // inner block ends the template list before the field reads the database, so what the menu shows
  // comes from storage.
  TModelTestVault vault;
  {
    TTemplateList templates(vault.DB());
    const char* names[] = {"Thanks", "Regards"};
    for (int i = 0; i < 2; ++i)
    {
      TTemplate* response = templates.AddNew();
      response->SetType(ttCannedResponse);
      response->SetName(names[i]);
      // The index sets the order. "Thanks" before "Regards" is not alphabetical, so sorting by
      // name would fail the check below.
      response->SetIndex(i);
      // The first response ends in a blank and a zero-width space, and neither may reach the
      // field's text.
      response->FText.SetText(i == 0 ? "<b>Thank you</b> \u200B" : "Kind regards");
    }
    TTemplate* other = templates.AddNew();
    other->SetType(ttSearch);
    other->SetName("Not a response");
    templates.Store(false);
  }
  Make(true, "Hello");
  FFrame->SetDB(&vault.DB());
  FFrame->EditPMPopup();
  ASSERT_TRUE(FFrame->CannedRespSMI->menuAction()->isVisible());
  // The submenu is never really opened here, so the signal that comes before opening is sent by
  // hand to have it list the responses.
  emit FFrame->CannedRespSMI->aboutToShow();
  QStringList names;
  for (QAction* item : FFrame->CannedRespSMI->actions())
    names << item->text();
  EXPECT_EQ(names, (QStringList{"Thanks", "Regards"}));

  // Position 5 is the end of "Hello". The response goes on a line of its own there, and a single
  // undo takes back both the break and the text.
  Select(5, 5);
  FFrame->CannedRespSMI->actions()[0]->trigger();
  EXPECT_EQ(FFrame->GetText(), "Hello\r\n<b>Thank you</b>");
  FFrame->RichViewEdit->undo();
  EXPECT_EQ(FFrame->RichViewEdit->toPlainText(), "Hello");

  FFrame->setObjectName("QREditEd");
  FFrame->EditPMPopup();
  EXPECT_FALSE(FFrame->CannedRespSMI->menuAction()->isVisible()) << "never in the quick reply";
}
