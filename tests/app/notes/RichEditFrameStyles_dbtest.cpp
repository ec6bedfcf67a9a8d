/*
 * Drives a note page with real key presses, menu triggers and direct calls to its click handler,
 * then reads the resulting character and paragraph formats back from the Qt document. Most cases
 * load a note with Show(), put the caret in a paragraph, choose a line by its text and call
 * StyleCBItemClick() with its index. The template collection and the default font are shared
 * through TNoteStyles and NoteDefaultFont(), so a change to a template has to be announced with
 * SetChanged(), and the font is put back after the case. Dialog answers are queued before the
 * click that opens the dialog.
 */
#include "app/notes/RichEditFrame.h"

#include "NoteFrameFixture.h"
#include "TestPrompt.h"
#include "app/notes/NoteStyles.h"
#include "app/notes/StyleDialog.h"
#include "controls/tabs/CollectionTabControl.h"
#include "DialogDriver.h"
#include "controls/HotKeyEdit.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/ProgramFolders.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RichDocument.h"
#include "richtext/StyleTemplates.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// The page's style templates as the user reaches them: the style box, its submenu, the template
// keys, the default font shared by every page, and clear formatting.
namespace
{
class RichEditFrameStylesTest : public NoteFrameFixture
{
protected:
  void TearDown() override
  {
    NoteFrameFixture::TearDown();
    // The default font is the program's: what one case made of it is no other's.
    SetNoteDefaultFont(FDefaultFont);
  }

  // Positions count characters of the whole document, a paragraph break taking one: in
  // "first\nsecond" the second paragraph starts at 6, so position 8 lies after "se". The caret is
  // set last, after the load has filled the editor.
  void Show(TRichEditFrame& frame, TNote* note, int position)
  {
    frame.Load(note);
    frame.Editor->setFocus();
    Caret(frame, position);
  }
  // setPosition() without KeepAnchor also drops any selection. textCursor() hands out a copy, so
  // the move takes effect only once it is given back to the editor; the cases then read the style
  // box with no further call.
  static void Caret(TRichEditFrame& frame, int position)
  {
    QTextCursor cursor = frame.Editor->textCursor();
    cursor.setPosition(position);
    frame.Editor->setTextCursor(cursor);
  }
  // Gives -1 when no line has the text, which the removal case uses as proof that the line is
  // gone.
  static int Line(const TRichEditFrame& frame, const QString& text) { return frame.StyleCB->findText(text); }
  // Returns a reference into the live collection, so writing to it changes the shared template at
  // once, but nobody is told until SetChanged() is called. The name must exist: IndexOfName()
  // gives -1 for a missing one, and cast to size_t that is no valid index.
  TRVStyleTemplate& Template(const QString& name)
  {
    TRVStyleTemplateCollection& styles = TNoteStyles::Instance().Templates();
    return styles.Items.at(size_t(styles.IndexOfName(name)));
  }

  // The page stored, and the note read back from the vault shown again.
  void StoreAndShowAgain(const TNote* note)
  {
    // A failed ASSERT leaves this helper but not the test that called it, so callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(FFrame.Store());
    FFrame.Done();
    // A second list on the same database, so what is shown next comes from the stored rows and not
    // from the note object the case has been editing.
    FReloaded = std::make_unique<TNoteList>(FVault.DB());
    FReloaded->Load(QString::number(note->GetidItem()));
    ASSERT_EQ(FReloaded->Count(), 1);
    FReloaded->Items(0)->LoadTabs(true);
    Show(FFrame, FReloaded->Items(0), 0);
  }

  // Initialised while the fixture is being constructed, before the test body can change the font,
  // so it holds the value to go back to.
  const QFont FDefaultFont = NoteDefaultFont();
  // Kept as a member so that the list, and with it the reloaded note on the page, outlives the
  // helper that loaded it.
  std::unique_ptr<TNoteList> FReloaded;
};

// Fixes the layout that the other cases count on when they use count() - 2 for the edit command
// and count() - 1 for the new one.
TEST_F(RichEditFrameStylesTest, TheBoxListsTheTemplatesThenItsTwoCommandLines)
{
  Show(FFrame, NewNote({{"Tab", "text"}}), 0);
  QStringList lines;
  for (int i = 0; i < FFrame.StyleCB->count(); ++i)
    lines << FFrame.StyleCB->itemText(i);
  QStringList expected{GetLangStr(432)};
  for (int part = 0; part < 8; ++part)
    expected << GetLangSubStr(414, part);
  // The language texts of the two commands may carry angle brackets, which the box shows without.
  expected << GetLangStr(433).remove('<').remove('>') << GetLangStr(434).remove('<').remove('>');
  EXPECT_EQ(lines, expected);
  // Each template line names its template; the command lines none.
  EXPECT_EQ(FFrame.StyleCB->itemData(1).toInt(), Template(GetLangSubStr(414, 0)).Id);
  // toInt() gives 0 for an item without data too, so no template may have the Id 0 if the command
  // lines are to be told apart.
  EXPECT_EQ(FFrame.StyleCB->itemData(lines.size() - 1).toInt(), 0);
  // The caret in text of no template shows the default line.
  EXPECT_EQ(FFrame.StyleCB->currentIndex(), 0);
}

// The caret stands in the first paragraph without a selection, and still the whole paragraph must
// take the template while the second keeps its look.
TEST_F(RichEditFrameStylesTest, AChosenTemplateStylesTheParagraphAndTheBoxFollowsTheCaret)
{
  Show(FFrame, NewNote({{"Tab", "Quote me\nplain line"}}), 2);
  const QString quote = GetLangSubStr(414, 6);
  const int line = Line(FFrame, quote);
  // Rules out both -1, the text not found, and 0, the default line.
  ASSERT_GT(line, 0);
  // Setting the index from code does not emit activated(), the signal Qt keeps for a user's
  // choice, so the handler is called by hand after it.
  FFrame.StyleCB->setCurrentIndex(line);
  FFrame.StyleCBItemClick(line);

  const QTextBlock first = FFrame.Editor->document()->firstBlock();
  EXPECT_EQ(first.blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(first.blockFormat().leftMargin(), 40);
  EXPECT_EQ(first.blockFormat().topMargin(), 10);
  const QTextCharFormat text = first.begin().fragment().charFormat();
  EXPECT_EQ(text.fontFamilies().toStringList(), QStringList{"Calibri"});
  EXPECT_TRUE(text.fontItalic());
  // "Quote me" has 8 characters, so one fragment of that length means the format covers the
  // paragraph from end to end.
  EXPECT_EQ(first.begin().fragment().length(), 8);
  EXPECT_EQ(FFrame.Editor->document()->lastBlock().blockFormat().alignment(), Qt::AlignLeft);
  EXPECT_TRUE(FFrame.Editor->document()->isModified());

  // The second paragraph starts at 9, after 8 letters and the break. One further puts the caret
  // behind its first letter, and the character before the caret is the one charFormat() describes.
  Caret(FFrame, FFrame.Editor->document()->lastBlock().position() + 1);
  EXPECT_EQ(FFrame.StyleCB->currentIndex(), 0);
  Caret(FFrame, 3);
  EXPECT_EQ(FFrame.StyleCB->currentIndex(), line);
}

// Covers the two ways to a template that bypass the box, its key and its submenu item, and checks
// that the box and the submenu's check mark agree with the outcome.
TEST_F(RichEditFrameStylesTest, ATemplateKeyAppliesItAndTheSubmenuShowsIt)
{
  const QString strong = GetLangSubStr(414, 5);
  // 0x51 is the code of the letter Q; the bits above it, 0xC000, stand for Ctrl and Alt together.
  Template(strong).ShortCut = 0xC051;  // Ctrl+Alt+Q
  TNoteStyles::Instance().SetChanged();
  Show(FFrame, NewNote({{"Tab", "first\nsecond"}}), 8);
  QTest::keyClick(FFrame.Editor, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
  const QTextBlock second = FFrame.Editor->document()->lastBlock();
  EXPECT_EQ(second.begin().fragment().charFormat().fontWeight(), QFont::Bold);
  // The key acts on the caret's paragraph alone.
  EXPECT_NE(FFrame.Editor->document()->firstBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(FFrame.StyleCB->currentText(), strong);

  // The submenu is not opened here, so it is brought up to date by hand before its actions are
  // read.
  FFrame.UpdateStylesMenu();
  const QList<QAction*> items = FFrame.StyleSMI->actions();
  // The submenu has the box's lines without the two commands, 11 - 2 = 9, and in the same order,
  // which is why a box index can be used to pick an action below.
  ASSERT_EQ(items.size(), FFrame.StyleCB->count() - 2);
  const QAction* item = items.at(Line(FFrame, strong));
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q));
  // A click in the submenu applies its template.
  Caret(FFrame, 1);
  FFrame.StyleSMI->actions().at(Line(FFrame, GetLangSubStr(414, 2)))->trigger();
  EXPECT_EQ(FFrame.Editor->document()->firstBlock().begin().fragment().charFormat().fontPointSize(), 28);
}

// Checks both moments at which the file must match memory: after the first fill of the box, and
// after a template was changed and the page stored.
TEST_F(RichEditFrameStylesTest, ChangedTemplatesAreWrittenToTheSettingsFolder)
{
  const QString file = Params::SettingsFolder + "Styles4.dat";
  // Reads the file afresh at each call. An unopenable file gives nullopt, so a missing file fails
  // the has_value() check instead of passing for an empty collection.
  const auto written = [&]() -> std::optional<TRVStyleTemplateCollection> {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? ReadStylesFile(f.readAll()) : std::nullopt;
  };
  // Without this check a file left from before could pass for the one written by Show().
  ASSERT_FALSE(QFile::exists(file));
  Show(FFrame, NewNote({{"Tab", "text"}}), 0);
  // The defaults made at the first use are written as the box is filled.
  ASSERT_TRUE(written().has_value());
  EXPECT_EQ(*written(), TNoteStyles::Instance().Templates());

  Template(GetLangSubStr(414, 1)).TextStyle.Size = 15;
  TNoteStyles::Instance().SetChanged();
  FFrame.Editor->insertPlainText("more ");
  ASSERT_TRUE(FFrame.Store());
  // Part 1 of text 414 has index 2 in the collection, the same number as its line in the box.
  EXPECT_EQ(written()->Items.at(2).TextStyle.Size, 15);
}

// Two frames show the same note at once. A single call on the shared styles must reach both
// documents, the program's default font and the default template.
TEST_F(RichEditFrameStylesTest, TheDefaultFontReachesEveryOpenPage)
{
  TRichEditFrame other;
  other.show();
  TNote* note = NewNote({{"Tab", "text"}});
  Show(FFrame, note, 0);
  other.Load(note);
  TNoteStyles::Instance().SetDefaultFont(QFont("Courier", 17));
  for (TRichEditFrame* frame : {&FFrame, &other})
  {
    EXPECT_EQ(frame->Editor->document()->defaultFont().family(), "Courier");
    EXPECT_EQ(frame->Editor->document()->defaultFont().pointSize(), 17);
  }
  EXPECT_EQ(NoteDefaultFont().pointSize(), 17);
  EXPECT_EQ(Template(DefaultStyleName).TextStyle.Size, 17);
  // The second frame is local to the case, so it is taken off the note here, before it is
  // destroyed at the closing brace.
  other.Done();
}

// Colour and weight are character formatting and must go; the right alignment belongs to the
// paragraph and must survive the clearing.
TEST_F(RichEditFrameStylesTest, ClearFormatTakesTheSelectionBackAndOneUndoRestoresIt)
{
  Show(FFrame, NewNote({{"Tab", "a red word"}}), 0);
  QTextCursor cursor = FFrame.Editor->textCursor();
  cursor.setPosition(2);
  // In "a red word" positions 2 to 5 enclose exactly "red".
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  QTextCharFormat red;
  SetTextColor(red, clRed);
  red.setFontWeight(QFont::Bold);
  cursor.mergeCharFormat(red);
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  cursor.mergeBlockFormat(right);
  FFrame.Editor->setTextCursor(cursor);
  FFrame.UpdateActions();
  // trigger() does nothing on a disabled QAction, so a disabled command is caught here and not as
  // a puzzling format mismatch below.
  ASSERT_TRUE(FFrame.ClearFormat->isEnabled());
  FFrame.ClearFormat->trigger();
  QTextCursor at(FFrame.Editor->document());
  // Position 3 is behind the "r", so charFormat() describes a letter inside the cleared range.
  at.setPosition(3);
  EXPECT_NE(at.charFormat().fontWeight(), QFont::Bold);
  // The colour property has to be absent, not merely set to another colour, for the text to follow
  // the default again.
  EXPECT_FALSE(at.charFormat().hasProperty(QTextFormat::ForegroundBrush));
  EXPECT_EQ(FFrame.Editor->document()->firstBlock().blockFormat().alignment(), Qt::AlignRight);
  EXPECT_EQ(FFrame.Editor->textCursor().selectedText(), "red");
  FFrame.Editor->document()->undo();
  // Set anew because an undo can move cursors that stand in the text it touches. Bold being back
  // shows that the one undo reversed the clearing and stopped short of the merges made before it.
  at.setPosition(3);
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
}

// The read-only state is set and stored before the page is loaded, so the frame meets a tab that
// is read-only from the start.
TEST_F(RichEditFrameStylesTest, AReadOnlyTabTakesNoTemplateAndNoClearing)
{
  TNote* note = NewNote({{"Tab", "words"}});
  note->GetTabs().Items(0)->SetStatusReadOnly(true);
  note->GetTabs().Items(0)->Store(false);
  Show(FFrame, note, 1);
  FFrame.UpdateActions();
  EXPECT_FALSE(FFrame.StyleCB->isEnabled());
  EXPECT_FALSE(FFrame.ClearFormat->isEnabled());
  // The handler is called although the box is disabled: it must refuse by itself and leave the
  // document unmodified.
  FFrame.StyleCBItemClick(Line(FFrame, GetLangSubStr(414, 2)));
  EXPECT_FALSE(FFrame.Editor->document()->isModified());
}
// Paragraphs 0 and 2 get the heading template and paragraph 1 stays plain between them, as the
// control that an edit does not spill over.
TEST_F(RichEditFrameStylesTest, AnEditedTemplateRestylesEveryParagraphThatHasIt)
{
  Show(FFrame, NewNote({{"Tab", "one\ntwo\nthree"}}), 0);
  const QString heading = GetLangSubStr(414, 1);
  const int line = Line(FFrame, heading);
  QTextDocument& document = *FFrame.Editor->document();
  for (const int block : {0, 2})
  {
    Caret(FFrame, document.findBlockByNumber(block).position());
    FFrame.StyleCB->setCurrentIndex(line);
    FFrame.StyleCBItemClick(line);
  }
  Caret(FFrame, document.findBlockByNumber(2).position() + 1);
  // Queued before the click below, because the dialog opens inside that call and the results are
  // read as soon as it returns.
  WhenShown<TRVStyleDialog>([](TRVStyleDialog* dialog) {
    dialog->FText.Size = 21;
    dialog->OKBtn->click();
  });
  // The first of the two command lines edits the template of the caret's paragraph, here the
  // heading.
  FFrame.StyleCBItemClick(FFrame.StyleCB->count() - 2);
  const auto sizeOf = [&](int block) {
    return document.findBlockByNumber(block).begin().fragment().charFormat().fontPointSize();
  };
  EXPECT_EQ(sizeOf(0), 21);
  EXPECT_EQ(sizeOf(2), 21);
  EXPECT_NE(sizeOf(1), 21);
  EXPECT_EQ(Template(heading).TextStyle.Size, 21);
  // The command line must not stay selected: the box goes back to the template in use.
  EXPECT_EQ(FFrame.StyleCB->currentIndex(), line);
}

// The stored text keeps the looks of the templates but not which template gave them: read back,
// each paragraph shows the template it looks like, and plain text the default one even where a
// template of the user's has the plain look.
TEST_F(RichEditFrameStylesTest, AfterAReloadTheBoxTellsEachParagraphsTemplateByItsLook)
{
  TRVStyleTemplate plain;
  plain.Name = "Plain";
  MakeDefaultTemplate(plain, NoteDefaultFont());
  // Named again after the call, so that the template goes in as the user's own whatever name
  // MakeDefaultTemplate() gives it.
  plain.Name = "Plain";
  plain.ValidTextProperties = UserTextProperties;
  TNoteStyles::Instance().Templates().Insert(plain);
  TNoteStyles::Instance().SetChanged();
  TNote* note = NewNote({{"Tab", "heading\nbody\nstrong\nquote"}});
  Show(FFrame, note, 0);
  struct TCase
  {
    int Block;
    QString Template;  // empty: left as it is
  };
  const std::vector<TCase> cases{{0, GetLangSubStr(414, 0)},
                                 {1, QString()},
                                 {2, GetLangSubStr(414, 5)},
                                 {3, GetLangSubStr(414, 6)}};
  QTextDocument* document = FFrame.Editor->document();
  for (const TCase& c : cases)
    if (!c.Template.isEmpty())
    {
      Caret(FFrame, document->findBlockByNumber(c.Block).position());
      FFrame.StyleCB->setCurrentIndex(Line(FFrame, c.Template));
      FFrame.StyleCBItemClick(Line(FFrame, c.Template));
    }
  ASSERT_NO_FATAL_FAILURE(StoreAndShowAgain(note));
  // The editor's document is asked for again, as the reload need not keep the one used before.
  document = FFrame.Editor->document();
  for (const TCase& c : cases)
  {
    Caret(FFrame, document->findBlockByNumber(c.Block).position() + 2);
    const int expected = c.Template.isEmpty() ? 0 : Line(FFrame, c.Template);
    EXPECT_EQ(FFrame.StyleCB->currentIndex(), expected) << "paragraph " << c.Block;
  }
  // Made bold by hand, the heading no longer looks like its template.
  Caret(FFrame, 1);
  QTextCursor cursor = FFrame.Editor->textCursor();
  cursor.select(QTextCursor::BlockUnderCursor);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.mergeCharFormat(bold);
  // The caret moves from 1 to 2, a real change of position, so the box looks at the paragraph
  // again.
  Caret(FFrame, 2);
  EXPECT_EQ(FFrame.StyleCB->currentIndex(), 0);
}

// Read back, the paragraphs that look like a template are its own to an edit of it: they follow
// the new size; a paragraph only partly in its look, and plain text, stay as they are.
TEST_F(RichEditFrameStylesTest, AnEditedTemplateRestylesTheParagraphsThatLookLikeItAfterAReload)
{
  // Paragraph 0 keeps the heading look, 1 is plain, 2 has the look disturbed by bold, and 3 is
  // where the edit is started.
  TNote* note = NewNote({{"Tab", "one\ntwo\nthree\nfour"}});
  Show(FFrame, note, 0);
  const QString heading = GetLangSubStr(414, 1);
  QTextDocument* document = FFrame.Editor->document();
  for (const int block : {0, 2, 3})
  {
    Caret(FFrame, document->findBlockByNumber(block).position());
    FFrame.StyleCB->setCurrentIndex(Line(FFrame, heading));
    FFrame.StyleCBItemClick(Line(FFrame, heading));
  }
  // The third paragraph's last word made bold: no longer all in the template's look.
  QTextCursor cursor(document->findBlockByNumber(2));
  // From the block's start to its end, so all of "three" becomes bold.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.mergeCharFormat(bold);
  ASSERT_NO_FATAL_FAILURE(StoreAndShowAgain(note));
  document = FFrame.Editor->document();
  // The caret in the last one: the edit applies the template there anyway.
  Caret(FFrame, document->lastBlock().position() + 1);
  ASSERT_EQ(FFrame.StyleCB->currentIndex(), Line(FFrame, heading));
  WhenShown<TRVStyleDialog>([](TRVStyleDialog* dialog) {
    dialog->FText.Size = 21;
    dialog->OKBtn->click();
  });
  FFrame.StyleCBItemClick(FFrame.StyleCB->count() - 2);
  const auto sizeOf = [&](int block) {
    return document->findBlockByNumber(block).begin().fragment().charFormat().fontPointSize();
  };
  // This is the telling check: paragraph 0 is away from the caret and after the reload can be
  // found by its look alone.
  EXPECT_EQ(sizeOf(0), 21);
  EXPECT_NE(sizeOf(1), 21);
  EXPECT_NE(sizeOf(2), 21);
  // Marked now: the next edit finds it as it found it before the reload.
  EXPECT_EQ(StyleTemplateIdAt(QTextCursor(document->firstBlock())), Template(heading).Id);
}

// The dialog is given just a name and a key; size 15 and italic must come from the text at the
// caret.
TEST_F(RichEditFrameStylesTest, TheNewLineMakesATemplateWhoseKeyAppliesItElsewhere)
{
  Show(FFrame, NewNote({{"Tab", "quoted\nlater"}}), 2);
  QTextCursor cursor = FFrame.Editor->textCursor();
  cursor.select(QTextCursor::BlockUnderCursor);
  QTextCharFormat italic;
  italic.setFontItalic(true);
  italic.setFontPointSize(15);
  cursor.mergeCharFormat(italic);
  Caret(FFrame, 2);
  WhenShown<TRVStyleDialog>([](TRVStyleDialog* dialog) {
    QTest::keyClicks(dialog->StyleNameEd, "Quote");
    QTest::keyClick(dialog->ShortCutHK, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    dialog->OKBtn->click();
  });
  FFrame.StyleCBItemClick(FFrame.StyleCB->count() - 1);
  const int line = Line(FFrame, "Quote");
  // A new template goes after the existing ones and before the commands: the box grows from 11 to
  // 12 lines, and 12 - 3 = 9 is the line after the eight named templates.
  ASSERT_EQ(line, FFrame.StyleCB->count() - 3);
  EXPECT_EQ(FFrame.StyleCB->currentIndex(), line);
  EXPECT_EQ(Template("Quote").TextStyle.Size, 15);
  // Style is a set of flags, so the italic bit is tested on its own.
  EXPECT_TRUE(Template("Quote").TextStyle.Style & fsItalic);

  QTextDocument& document = *FFrame.Editor->document();
  Caret(FFrame, document.lastBlock().position() + 1);
  // The key was assigned in the dialog moments ago and has to work on the open page without a
  // reload.
  QTest::keyClick(FFrame.Editor, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
  const QTextCharFormat later = document.lastBlock().begin().fragment().charFormat();
  EXPECT_TRUE(later.fontItalic());
  EXPECT_EQ(later.fontPointSize(), 15);
  EXPECT_EQ(FFrame.StyleCB->currentIndex(), line);
}

TEST_F(RichEditFrameStylesTest, RemovingATemplateTakesItsLineAndSelectsTheFirst)
{
  Show(FFrame, NewNote({{"Tab", "text"}}), 0);
  const QString title = GetLangSubStr(414, 2);
  // Taken before the removal, since the edit command's index and the expected new count both
  // derive from the old one.
  const int count = FFrame.StyleCB->count();
  FFrame.StyleCB->setCurrentIndex(Line(FFrame, title));
  FFrame.StyleCBItemClick(Line(FFrame, title));
  // No OK is clicked: the remove button alone carries the removal out.
  WhenShown<TRVStyleDialog>([](TRVStyleDialog* dialog) { dialog->RemoveBtn->click(); });
  FFrame.StyleCBItemClick(count - 2);
  EXPECT_EQ(FFrame.StyleCB->count(), count - 1);
  EXPECT_EQ(Line(FFrame, title), -1);
  EXPECT_EQ(TNoteStyles::Instance().Templates().IndexOfName(title), -1);
  EXPECT_EQ(FFrame.StyleCB->currentIndex(), 0);
}

TEST_F(RichEditFrameStylesTest, EditingTheDefaultTemplateChangesTheDefaultFontOfEveryPage)
{
  TRichEditFrame other;
  other.show();
  TNote* note = NewNote({{"Tab", "text"}});
  Show(FFrame, note, 0);
  other.Load(note);
  ASSERT_EQ(FFrame.StyleCB->currentIndex(), 0);
  WhenShown<TRVStyleDialog>([](TRVStyleDialog* dialog) {
    dialog->FText.Size = 19;
    dialog->OKBtn->click();
  });
  FFrame.StyleCBItemClick(FFrame.StyleCB->count() - 2);
  EXPECT_EQ(NoteDefaultFont().pointSize(), 19);
  for (TRichEditFrame* frame : {&FFrame, &other})
    EXPECT_EQ(frame->Editor->document()->defaultFont().pointSize(), 19);
  EXPECT_EQ(Template(DefaultStyleName).TextStyle.Size, 19);
  other.Done();
}
// The styles file has to be in place before Show(), where the templates are first used; the font
// then comes from its default template.
TEST_F(RichEditFrameStylesTest, TheDefaultTemplatesFontIsTheNotesDefaultAtTheNextStart)
{
  TRVStyleTemplateCollection stored = UpgradeOldStyles({}, QFont("Courier", 17));
  QFile file(Params::SettingsFolder + "Styles4.dat");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(StylesFileBytes(stored));
  // Closing flushes the buffered bytes, so that the reader finds the complete file.
  file.close();
  Show(FFrame, NewNote({{"Tab", "text"}}), 0);
  EXPECT_EQ(NoteDefaultFont().family(), "Courier");
  EXPECT_EQ(NoteDefaultFont().pointSize(), 17);
  EXPECT_EQ(FFrame.Editor->document()->defaultFont().pointSize(), 17);
  EXPECT_EQ(Template(DefaultStyleName).TextStyle.Size, 17);
}

// The height scales with the screen: 22 pixels at 96 dpi, 33 at 144, and at 120 dpi 27.5, which
// qRound() makes 28.
TEST_F(RichEditFrameStylesTest, TheBoxsLinesAre22PixelsHighAt96Dpi)
{
  Show(FFrame, NewNote({{"Tab", "text"}}), 0);
  QAbstractItemView* list = FFrame.StyleCB->view();
  const QModelIndex line = list->model()->index(1, 0);
  QStyleOptionViewItem option;
  option.initFrom(list);
  EXPECT_EQ(list->itemDelegate()->sizeHint(option, line).height(), qRound(22 * list->logicalDpiY() / 96.0));
}
// F3 first belongs to the find-next command. Giving it to a template asks once, and after the
// answer yes the command must have lost the key and the template must react to it.
TEST_F(RichEditFrameStylesTest, AKeyTakenFromACommandReachesTheTemplateOnThePage)
{
  TTestPrompt prompt;
  prompt.MessageAnswers = {IDYES};
  // Assigned before the page is shown; the ASSERT below confirms that this number and key code put
  // F3 on FindNext.
  Params::SetShortCut(709, 0x0072);
  Show(FFrame, NewNote({{"Tab", "one\ntwo"}}), 5);
  ASSERT_EQ(FFrame.FindNext->shortcut(), QKeySequence(Qt::Key_F3));
  const QString title = GetLangSubStr(414, 2);
  FFrame.StyleCB->setCurrentIndex(Line(FFrame, title));
  FFrame.StyleCBItemClick(Line(FFrame, title));
  WhenShown<TRVStyleDialog>([](TRVStyleDialog* dialog) {
    QTest::keyClick(dialog->ShortCutHK, Qt::Key_F3);
    dialog->OKBtn->click();
  });
  FFrame.StyleCBItemClick(FFrame.StyleCB->count() - 2);
  EXPECT_EQ(prompt.Messages.size(), 1);
  EXPECT_TRUE(FFrame.FindNext->shortcut().isEmpty());
  // Moved to the other paragraph, which does not have the template yet, so the size of 28 can only
  // come from the key press.
  Caret(FFrame, 1);
  QTest::keyClick(FFrame.Editor, Qt::Key_F3);
  EXPECT_EQ(FFrame.Editor->document()->firstBlock().begin().fragment().charFormat().fontPointSize(), 28);
}
// Each change may produce one message, however many later steps meet the same failure.
TEST_F(RichEditFrameStylesTest, AStyleFileThatCannotBeWrittenIsReportedOncePerChange)
{
  TTestPrompt prompt;
  // A folder where the file would go: no file can be written there.
  ASSERT_TRUE(QDir().mkpath(Params::SettingsFolder + "Styles4.dat"));
  TNote* note = NewNote({{"One", "a"}, {"Two", "b"}});
  Show(FFrame, note, 0);
  ASSERT_EQ(prompt.Messages.size(), 1);
  EXPECT_EQ(prompt.MessageFlags.value(0), MB_OK | MB_ICONERROR);
  // Another tab shown: the same failure is not told again.
  FFrame.TabsTC->SetTabIndex(1);
  // Called by hand after the index is set, as a click on the tab would lead to it.
  FFrame.TabsTCChange();
  ASSERT_TRUE(FFrame.Store());
  EXPECT_EQ(prompt.Messages.size(), 1);
  // A new change is tried, and told of, again.
  TNoteStyles::Instance().SetChanged();
  // Counted straight after SetChanged(), so the new attempt to write happens within that call and
  // does not wait for the next Store().
  EXPECT_EQ(prompt.Messages.size(), 2);
  // The failed write costs the user no templates: 1 default line, 8 named ones and 2 commands are
  // still listed.
  EXPECT_EQ(FFrame.StyleCB->count(), 11);
}
}  // namespace
