/*
 * Checks how a TTagEditFrame takes text in, lets it be changed and gives it back: loading, typing,
 * links, search marks, tag lists, pasting, file drops and focus. Make sets the mode and loads the
 * text without giving the focus; Focus is a separate step because hints and marks depend on it.
 * GetText returns loaded text untouched until the first edit, so tests of the conversion type
 * something before they read it. Dropped files go from DragAndDrop through the field to
 * TFakeAttachments, which only records the call. Params and the shell hook are shared state that
 * TearDown puts back.
 */
#include "controls/TagEditFrame.h"

#include "controls/AttachmentsFrame.h"
#include "controls/DropForm.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "model/items/ItemURL.h"
#include "model/items/StreamString.h"
#include "model/types/PassEntryList.h"
#include "platform/core/Exception.h"
#include "richtext/Links.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// An attachments panel beside the field that notes what it was handed.
class TFakeAttachments : public QWidget, public TAttachmentsFrame
{
public:
  using QWidget::QWidget;
  void AddFiles(const QStringList& files, int mode, bool focus) override { Calls.push_back({files, mode, focus}); }
  void AddBtnClick() override {}
  bool ReadOnly() const override { return false; }
  // There is no list behind this panel; the tests look only at what arrives in AddFiles.
  TAttachmentList* GetAttachments() const override { return nullptr; }
  void UpdateAttachments() override {}
  void LanguageChanged() override {}
  void Load(TDB&, int64_t, bool, bool) override {}

  struct TCall
  {
    QStringList Files;
    int Mode;
    bool Focus;
  };
  // One entry for each AddFiles call, in order. The panel lives as long as the fixture, so a test
  // with several cases has to clear this between them.
  std::vector<TCall> Calls;
};

// A window that holds one field above an attachments panel, as the entry editor does.
class TagEditFrameTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::ResetParams();
    // The interface font at 8 points: 32 pixels hold one line of it, not two.
    Params::MainForm.FontSize = 8;
    // "work" and "workshop" share their beginning, "home" does not: typing "#wo" must therefore
    // offer exactly two tags.
    Params::Tags.TagNames = QStringList{"home", "work", "workshop"};
    FWindow.resize(420, 220);
    auto* layout = new QVBoxLayout(&FWindow);
    // Created before the field, so it also comes before it in Qt's default focus order; Shift+Tab
    // from the field must land here.
    FBefore = new QLineEdit(&FWindow);
    layout->addWidget(FBefore);
    FFrame = new TTagEditFrame(&FWindow);
    layout->addWidget(FFrame);
    FAttachments = new TFakeAttachments(&FWindow);
    FAttachments->setFixedHeight(20);
    layout->addWidget(FAttachments);
    layout->addStretch();
  }
  void TearDown() override
  {
    // The hook may hold references to a test's local variables, so it must not stay installed for
    // the next test.
    SetShellOpenHook(nullptr);
    Params::ResetParams();
  }

  // A single-line field (the height of the design) or a notes box.
  void Make(bool notes, const QString& text = QString())
  {
    // The window is shown but not activated and the editor gets no focus here, so that the look of
    // an unfocused field can be tested. Calling this again on the same field replaces its text.
    FFrame->setFixedHeight(notes ? 120 : 32);
    FFrame->SetIsNotesTEF(notes);
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    FFrame->SetText(text);
  }
  // Activates the window first, since a widget in an inactive window doesn't get the focus, and
  // then runs the event loop once so that what follows from the change is done before the test
  // goes on.
  void Focus()
  {
    FWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    FFrame->RichViewEdit->setFocus();
    QApplication::processEvents();
  }
  QWidget* Viewport() const { return FFrame->RichViewEdit->viewport(); }
  QString Plain() const { return FFrame->RichViewEdit->toPlainText(); }
  void MoveCaretToEnd()
  {
    // textCursor returns a copy; moving it has no effect on the editor until it is set back.
    QTextCursor cursor = FFrame->RichViewEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    FFrame->RichViewEdit->setTextCursor(cursor);
  }
  // Appends at the end of the text wherever the caret was. Tests that need to type elsewhere call
  // QTest directly. The characters arrive as real key events, so link detection and the pop-up
  // lists take part.
  void Type(const QString& text)
  {
    MoveCaretToEnd();
    QTest::keyClicks(FFrame->RichViewEdit, text);
  }
  // The middle of a character in the editor's viewport.
  QPoint PointOf(int position) const
  {
    // Takes the caret's place before and after the character and returns the point halfway
    // between. The character must exist and the one after it must start on the same line, or the
    // halfway point means nothing.
    QTextCursor cursor(FFrame->RichViewEdit->document());
    cursor.setPosition(position);
    const QRect left = FFrame->RichViewEdit->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = FFrame->RichViewEdit->cursorRect(cursor);
    return QPoint((left.left() + right.left()) / 2, left.center().y());
  }
  void Paste(QMimeData* data)
  {
    // The clipboard takes ownership of the data, so callers create it with new and must not delete
    // it.
    QApplication::clipboard()->setMimeData(data);
    FFrame->RichViewEdit->paste();
  }

  QWidget FWindow;
  QLineEdit* FBefore = nullptr;
  TTagEditFrame* FFrame = nullptr;
  TFakeAttachments* FAttachments = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Text in and out

TEST_F(TagEditFrameTest, NotesOfAnEntryComeBackAsStoredUntilEditedThenNormalised)
{
  InstallPassItemListMakers();
  TModelTestVault vault;
  // Upper-case tags, a style closed and opened again, blanks in runs, a link, line breaks.
  const QString stored = "First  line with <B>bold</B><b> words</b>\r\n"
                         "and <a href=\"https://example.org/a?b=1\">a   link</a>,\r\n\r\n"
                         "<i><b>both</b></i>  <font color=\"#FF0000\">red</font>";
  int64_t id = 0;
  {
    // The entry is written by one list and read back by another, so the notes compared below have
    // been through the database and are not the string still held in memory.
    TPassEntryList list(vault.DB());
    TPassEntry* entry = list.AddNew();
    entry->SetNotesHTML(stored);
    list.Store(false);
    id = entry->GetidItem();
  }
  TPassEntryList list(vault.DB());
  list.Load(QString::number(id));
  ASSERT_EQ(list.Count(), 1);
  const QString notes = list.Items(0)->GetNotesHTML();
  ASSERT_EQ(notes, stored);

  Make(true, notes);
  EXPECT_EQ(FFrame->GetText(), stored) << "nothing edited: the stored text, character for character";
  Focus();
  // Typing a character and deleting it leaves the same words but counts as an edit. From then on
  // GetText converts the document, and the result is the normalised form instead of the stored
  // one.
  Type("x");
  QTest::keyClick(FFrame->RichViewEdit, Qt::Key_Backspace);
  EXPECT_EQ(FFrame->GetText(), OptimizeTagText(stored, false, false));
  EXPECT_EQ(FFrame->GetText(), OptimizeTagText(stored, false, false)) << "every call converts again";
}

TEST_F(TagEditFrameTest, SingleLineFieldShowsBreaksAsBlanksAndLeavesEnterToTheWindow)
{
  // The break in "a<br>b" shows as a blank in a single-line field and as a new line in a notes
  // box. Enter changes only the notes box, which gets one more line.
  const struct
  {
    bool Notes;
    const char* Shown;
    const char* AfterEnter;
  } cases[] = {
    {false, "a b", "a b"},
    {true, "a\nb", "a\nb\n"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Notes ? "notes box" : "single-line field");
    Make(c.Notes, "a<br>b");
    EXPECT_EQ(FFrame->SingleLine(), !c.Notes);
    EXPECT_EQ(Plain(), c.Shown);
    Focus();
    MoveCaretToEnd();
    // The event is built by hand because its accepted flag is read after sending; keyClick would
    // give no access to it.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(FFrame->RichViewEdit, &enter);
    EXPECT_EQ(Plain(), c.AfterEnter);
    EXPECT_EQ(enter.isAccepted(), c.Notes) << "an Enter the field does not take goes on to the window";
    EXPECT_FALSE(FFrame->GetText().contains(c.Notes ? "<br>" : "\n"));
  }
}

TEST_F(TagEditFrameTest, EmptyFieldHasNoLengthAndShowsItsHintOnlyUnfocused)
{
  Make(false);
  FFrame->SetTextHint("Search here");
  EXPECT_EQ(FFrame->GetTextLen(), 0);
  EXPECT_EQ(FFrame->GetText(), "");
  // Counts the pixels that have exactly the hint's grey, 153 for each of red, green and blue.
  // Smoothed edges have other shades, so the number itself says little; only zero or more than
  // zero matters.
  const auto hintPixels = [this] {
    const QImage image = FFrame->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        count += image.pixelColor(x, y) == QColor(153, 153, 153);
    return count;
  };
  EXPECT_GT(hintPixels(), 0);
  Focus();
  EXPECT_EQ(hintPixels(), 0) << "the grey hint goes when the field has the focus";
  Type("ab");
  // Two characters give 4, so the length must not be taken for a number of characters.
  EXPECT_EQ(FFrame->GetTextLen(), 4);
}

TEST_F(TagEditFrameTest, GetTextGivesPlainTextInTextModeAndDropsColoursWhenAsked)
{
  // In the stored text the colours are in upper case and in the results in lower case, which shows
  // that the text was converted and not handed back. "Without colours" drops font and background
  // colour but keeps bold and the link; text mode drops all markup.
  const struct
  {
    const char* Name;
    bool TextMode;
    bool DisableFontColor;
    const char* Result;
  } cases[] = {
    {"formatted", false, false,
     "<b>bold</b> <font color=\"#ff0000\">red</font> <fb color=\"#ffff00\">marked</fb> <a "
     "href=\"https://a.org\">site</a> x"},
    {"without colours", false, true, "<b>bold</b> red marked <a href=\"https://a.org\">site</a> x"},
    {"text mode", true, false, "bold red marked site x"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    Make(true, "<b>bold</b> <font color=\"#FF0000\">red</font> <fb color=\"#FFFF00\">marked</fb> "
               "<a href=\"https://a.org\">site</a>");
    FFrame->SetTextMode(c.TextMode);
    FFrame->SetDisableFontColor(c.DisableFontColor);
    Focus();
    // Without an edit GetText would return the loaded text and neither switch could be seen at
    // work.
    Type(" x");
    EXPECT_EQ(FFrame->GetText(), c.Result);
  }
}

TEST_F(TagEditFrameTest, FormattingChangesTheSelectionAndFollowsTheCaret)
{
  Make(true, "one two");
  QTextCursor cursor = FFrame->RichViewEdit->textCursor();
  cursor.setPosition(4);
  cursor.setPosition(7, QTextCursor::KeepAnchor);
  FFrame->RichViewEdit->setTextCursor(cursor);
  // Two styles are set but the text below gains only <b>: the set values are just held ready, and
  // the argument of ApplyStyleConversion picks which of them goes on the selection.
  FFrame->SetFontStyles(fsBold | fsItalic);
  FFrame->ApplyStyleConversion(450);
  FFrame->SetLastFontColor(clRed);
  FFrame->ApplyStyleConversion(455);
  EXPECT_EQ(FFrame->GetText(), "one <b><font color=\"#ff0000\">two</font></b>");
  // Position 5 is inside "two", with no selection, so the field reads its styles from the text
  // there. That gives bold alone, though bold and italic had been set.
  cursor.setPosition(5);
  FFrame->RichViewEdit->setTextCursor(cursor);
  EXPECT_EQ(FFrame->FontStyles(), fsBold) << "the caret's own style, not the one set before";
  EXPECT_EQ(FFrame->LastFontColor(), clRed);

  FFrame->SetTextMode(true);
  cursor.setPosition(0);
  cursor.setPosition(3, QTextCursor::KeepAnchor);
  FFrame->RichViewEdit->setTextCursor(cursor);
  FFrame->ApplyStyleConversion(450);
  // Text mode is left again before the check, because in text mode GetText would drop the markup
  // and hide whether "one" had been made bold.
  FFrame->SetTextMode(false);
  EXPECT_EQ(FFrame->GetText(), "one <b><font color=\"#ff0000\">two</font></b>") << "no formatting in text mode";
}

TEST_F(TagEditFrameTest, AHostListOpensWithTheFirstCharacterOfAnEmptyField)
{
  // Plays the host's part: the field passes the word typed so far and the callback refills the
  // list with the addresses that begin with it. "a" fits ann and anna, two entries; "anna" leaves
  // one.
  FFrame->OnUpdateACList = [](TPopListForm*, const QString& word, TPopListEntries& list) {
    list.clear();
    for (const char* address : {"ann@example.org", "anna@example.org", "bob@example.org"})
      if (QString(address).startsWith(word))
        list.append({address, 0});
  };
  Make(false);
  Focus();
  Type("a");
  // PopListForm may be null, so it is tested before it is used. The pointer is kept to show later
  // that more typing updates this form and opens no second one.
  TPopListForm* list = FFrame->PopListForm();
  ASSERT_TRUE(list && list->isVisible()) << "open at once";
  EXPECT_EQ(list->ListLB->count(), 2);
  Type("nna");
  EXPECT_EQ(FFrame->PopListForm(), list) << "later characters update the same list";
  EXPECT_EQ(list->ListLB->count(), 1);
  // With the list open, Return takes the chosen entry in place of the typed word instead of going
  // on to the window.
  QTest::keyClick(FFrame->RichViewEdit, Qt::Key_Return);
  EXPECT_EQ(Plain(), "anna@example.org");
}

// ---------------------------------------------------------------------------------------------
// Links

TEST_F(TagEditFrameTest, AnAddressTypedBeforeABlankOrCommaBecomesALinkAndTheDelimiterStaysOutside)
{
  const struct
  {
    const char* Typed;
    const char* Stored;
  } cases[] = {
    {"see https://example.org ok", "see <a href=\"https://example.org\">https://example.org</a> ok"},
    {"mail ann@example.org, bye", "mail <a href=\"mailto:ann@example.org\">ann@example.org</a>, bye"},
    {"plain words only ", "plain words only "},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Typed);
    // Loading an empty text clears what the previous case typed.
    Make(true);
    Focus();
    Type(c.Typed);
    EXPECT_EQ(FFrame->GetText(), c.Stored);
  }
}

TEST_F(TagEditFrameTest, AnAddressBeforeReturnBecomesALinkAndTheReturnIsTyped)
{
  Make(true);
  Focus();
  Type("https://example.org");
  QTest::keyClick(FFrame->RichViewEdit, Qt::Key_Return);
  Type("next");
  // The link ends before the break (the writer closes tags after a break that follows them).
  EXPECT_EQ(FFrame->GetText(),
            OptimizeTagText("<a href=\"https://example.org\">https://example.org</a>\r\nnext", false, false));
}

TEST_F(TagEditFrameTest, DetectingLinksCanBeSwitchedOff)
{
  Make(true);
  FFrame->SetDontDetectURL(true);
  Focus();
  Type("https://example.org x");
  EXPECT_EQ(FFrame->GetText(), "https://example.org x");
}

TEST_F(TagEditFrameTest, ClicksOpenLinksOnlyWithCtrlAltTheMiddleButtonOrImmediateJump)
{
  QStringList opened;
  // Records the targets in place of opening them, and returns true to report each one as opened.
  SetShellOpenHook([&](const QString& name) {
    opened << name;
    return true;
  });
  const struct
  {
    const char* Name;
    Qt::MouseButton Button;
    Qt::KeyboardModifiers Modifiers;
    bool Immediate;
    bool Opens;
  } cases[] = {
    {"ctrl+click", Qt::LeftButton, Qt::ControlModifier, false, true},
    {"alt+click", Qt::LeftButton, Qt::AltModifier, false, true},
    {"middle", Qt::MiddleButton, Qt::NoModifier, false, true},
    {"plain click", Qt::LeftButton, Qt::NoModifier, false, false},
    {"plain click, immediate jump", Qt::LeftButton, Qt::NoModifier, true, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    opened.clear();
    Make(false, "Go to <a href=\"/passwords/12\">the garage entry</a> now");
    FFrame->SetImmediateJump(c.Immediate);
    // In "Go to the garage entry now" character 8 is the e of "the", inside the link, and
    // character 1 is the o of "Go", outside it. The same button and keys are tried on both.
    QTest::mouseClick(Viewport(), c.Button, c.Modifiers, PointOf(8));
    EXPECT_EQ(opened, c.Opens ? QStringList{"/passwords/12"} : QStringList{});
    opened.clear();
    QTest::mouseClick(Viewport(), c.Button, c.Modifiers, PointOf(1));
    EXPECT_TRUE(opened.isEmpty()) << "a word that is no address opens nothing";
  }
}

TEST_F(TagEditFrameTest, ALinkThatShowsItsAddressFollowsItsEditedText)
{
  const struct
  {
    const char* Name;
    const char* Stored;
    int From, To;  // the characters replaced, inside the link
    const char* Typed;
    const char* Result;
  } cases[] = {
    {"another address", "<a href=\"https://a.org\">https://a.org</a>", 8, 9, "b",
     "<a href=\"https://b.org\">https://b.org</a>"},
    {"a word", "<a href=\"https://a.org\">https://a.org</a>", 1, 12, "lai", "hlaig"},
    {"a caption of its own", "<a href=\"https://a.org\">our site</a>", 3, 3, "x",
     "<a href=\"https://a.org\">ourx site</a>"},
    {"a typed address", "see ", 0, 0, "", "see <a href=\"https://b.org\">https://b.org</a> "},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    Make(true, c.Stored);
    Focus();
    // The last case makes its link by typing and ignores From, To and Typed. "see " moves the
    // address by four characters, so the a of the host is at 12 here instead of 8.
    if (QString(c.Stored) == "see ")
    {
      Type("https://a.org ");
      QTextCursor cursor = FFrame->RichViewEdit->textCursor();
      cursor.setPosition(12);
      cursor.setPosition(13, QTextCursor::KeepAnchor);
      FFrame->RichViewEdit->setTextCursor(cursor);
      QTest::keyClicks(FFrame->RichViewEdit, "b");
    }
    else
    {
      QTextCursor cursor = FFrame->RichViewEdit->textCursor();
      cursor.setPosition(c.From);
      cursor.setPosition(c.To, QTextCursor::KeepAnchor);
      FFrame->RichViewEdit->setTextCursor(cursor);
      QTest::keyClicks(FFrame->RichViewEdit, c.Typed);
    }
    EXPECT_EQ(FFrame->GetText(), c.Result);
  }
}

// ---------------------------------------------------------------------------------------------
// Search marks

QStringList MarkedTexts(const QTextEdit* edit)
{
  // The marks are extra selections, which Qt keeps apart from the document. They can therefore
  // come and go without changing the text, its modified flag or its undo steps.
  QStringList texts;
  for (const QTextEdit::ExtraSelection& mark : edit->extraSelections())
    texts << mark.cursor.selectedText();
  return texts;
}

TEST_F(TagEditFrameTest, SearchTermsAreMarkedUntilTheFieldIsFocusedAndLeaveItUnmodified)
{
  const QString text = "Foo and <b>bar</b>, FOO again; barn";
  Make(true);
  // The terms are set before the text, are parted by | and are held in upper case; the search
  // itself ignores case.
  FFrame->SetTextToFind("foo|BAR");
  EXPECT_EQ(FFrame->TextToFind(), "FOO|BAR");
  FFrame->SetText(text);
  EXPECT_TRUE(FFrame->Marked());
  // The order is term by term, not by place: both hits for FOO come first, then "bar" and the
  // beginning of "barn", since a term may match part of a word.
  EXPECT_EQ(MarkedTexts(FFrame->RichViewEdit), (QStringList{"Foo", "FOO", "bar", "bar"}));
  Focus();
  EXPECT_FALSE(FFrame->Marked());
  EXPECT_TRUE(MarkedTexts(FFrame->RichViewEdit).isEmpty());
  EXPECT_FALSE(FFrame->RichViewEdit->document()->isModified());
  EXPECT_FALSE(FFrame->RichViewEdit->document()->isUndoAvailable());
  EXPECT_EQ(FFrame->GetText(), text);
}

TEST_F(TagEditFrameTest, SearchTermsSplitAtBlanksExceptInQuotes)
{
  Make(true);
  // The blank after ab parts two terms, the one inside the quotes doesn't, and the empty term
  // between the two bars is left out, which makes three terms.
  FFrame->SetTextToFind("ab \"c d\"||e");
  EXPECT_EQ(FFrame->TextToFind(), "AB|C D|E");
  FFrame->SetTextToFind("");
  EXPECT_EQ(FFrame->TextToFind(), "");
  FFrame->SetText("nothing to mark");
  EXPECT_FALSE(FFrame->Marked());
}

TEST_F(TagEditFrameTest, MarksUnderTheDarkThemeAreBlackOnYellow)
{
  const struct
  {
    int Theme;
    QColor Back;
    QColor Text;
  } cases[] = {
    {0, ColorToQColor(clHighlight), ColorToQColor(clHighlightText)},
    {1, QColor(255, 238, 128), QColor(Qt::black)},
  };
  for (const auto& c : cases)
  {
    // The theme is set before the marks are made, because the colours are read from the finished
    // marks.
    Params::Options.Theme = c.Theme;
    Make(false);
    FFrame->SetTextToFind("word");
    FFrame->SetText("a word");
    const auto marks = FFrame->RichViewEdit->extraSelections();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].format.background().color(), c.Back);
    EXPECT_EQ(marks[0].format.foreground().color(), c.Text);
  }
}

// A field whose search fails for one term every time it runs.
class TFailingSearchFrame : public TTagEditFrame
{
public:
  using TTagEditFrame::TTagEditFrame;
  // Mutable because FindMark is const and still has to count.
  mutable int Failures = 0;

protected:
  // Terms reach the search in upper case, so "foo" is compared as "FOO". All other terms go to the
  // real search, which shows whether one failing term stops the rest.
  QTextCursor FindMark(const QString& term, int from) const override
  {
    if (term == "FOO")
    {
      ++Failures;
      throw Exception("search failed");
    }
    return TTagEditFrame::FindMark(term, from);
  }
};

TEST_F(TagEditFrameTest, ASearchThatAlwaysFailsGivesUpOnItsTermAndMarksTheOthers)
{
  TFailingSearchFrame frame(&FWindow);
  frame.setFixedHeight(120);
  frame.SetTextToFind("foo|bar");
  frame.SetText("foo bar");
  EXPECT_EQ(MarkedTexts(frame.RichViewEdit), QStringList{"bar"});
  // Together with the next check this allows 2 to 9 tries: at least one retry, but an end to them.
  // The exact number is left open.
  EXPECT_GT(frame.Failures, 1) << "a failed search is tried again";
  EXPECT_LT(frame.Failures, 10) << "but not for ever";
}

// ---------------------------------------------------------------------------------------------
// Tags

TEST_F(TagEditFrameTest, ScanForTagsReportsTagsThatStartAWord)
{
  // A tag must stand at the start of the text or after a blank, a tab or a comma, and it ends at a
  // blank, comma or full stop. A second # directly before or inside the word spoils it, so
  // "##word" and "#a#b c" report nothing.
  const struct
  {
    const char* Text;
    QStringList Tags;
  } cases[] = {
    {"a #one,#two. x\t#three", {"one", "two", "three"}},
    {"##word", {}},
    {"mid#word", {}},
    {"#a#b c", {}},
    {"ends with #last", {"last"}},
  };
  Make(false);
  for (const auto& c : cases)
  {
    QStringList reported;
    // The handler writes to a list that lives for one round only, so it is disconnected before the
    // round ends.
    auto connection = QObject::connect(FFrame, &TTagEditFrame::OnInputTag,
                                       [&](TTagEditFrame*, const QString& tag) { reported << tag; });
    FFrame->ScanForTags(c.Text);
    QObject::disconnect(connection);
    EXPECT_EQ(reported, c.Tags) << c.Text;
  }
}

TEST_F(TagEditFrameTest, HashOpensTheTagListOnlyAtAWordStart)
{
  const struct
  {
    const char* Before;
    bool Opens;
  } cases[] = {
    {"", true},
    {"a ", true},
    {"a", false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Before);
    Make(true, c.Before);
    Focus();
    Type("#wo");
    TPopListForm* list = FFrame->PopListForm();
    EXPECT_EQ(list != nullptr && list->isVisible(), c.Opens);
    if (c.Opens && list)
    {
      EXPECT_EQ(list->ListLB->count(), 2) << "work and workshop";
    }
    // Closes a list that may still be open, so that the next case doesn't find it visible.
    QTest::keyClick(FFrame->RichViewEdit, Qt::Key_Escape);
  }
}

TEST_F(TagEditFrameTest, TheWheelScrollsAnOpenListInsteadOfTheText)
{
  // Thirty tags with the same beginning and thirty lines of text give both the list and the text
  // something to scroll; otherwise a bar that stays at 0 would prove nothing.
  QStringList tags;
  for (int i = 0; i < 30; ++i)
    tags << QString("tag%1").arg(i, 2, 10, QChar(u'0'));
  Params::Tags.TagNames = tags;
  Make(true, QString("line\r\n").repeated(30));
  Focus();
  Type("#ta");
  TPopListForm* list = FFrame->PopListForm();
  ASSERT_TRUE(list && list->isVisible());
  QScrollBar* listBar = list->ListLB->verticalScrollBar();
  QScrollBar* textBar = FFrame->RichViewEdit->verticalScrollBar();
  // Typing at the end has probably scrolled the text already, so its position is compared with
  // this value and not with 0.
  const int textTop = textBar->value();
  const QPoint point = Viewport()->rect().center();
  // The wheel turns over the text's own viewport, not over the list, and -120 is one notch
  // downwards. The field has to pass it on while the list is open.
  QWheelEvent wheel(point, Viewport()->mapToGlobal(point), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(Viewport(), &wheel);
  EXPECT_GT(listBar->value(), 0);
  EXPECT_EQ(textBar->value(), textTop);
}

TEST_F(TagEditFrameTest, ATagTypedOrChosenIsReported)
{
  Make(true);
  Focus();
  QStringList reported;
  QObject::connect(FFrame, &TTagEditFrame::OnInputTag, [&](TTagEditFrame*, const QString& tag) { reported << tag; });
  // "#wor" lists work and workshop; Down goes to the second and Return puts it in.
  Type("#wor");
  QTest::keyClick(FFrame->RichViewEdit, Qt::Key_Down);
  QTest::keyClick(FFrame->RichViewEdit, Qt::Key_Return);
  EXPECT_EQ(Plain(), "#workshop");
  // The first blank ends the tag chosen from the list and must not report it a second time. The
  // blank after "#newtag" ends a tag that isn't in the settings, and that one is reported too.
  Type(" #newtag ");
  EXPECT_EQ(reported, (QStringList{"workshop", "newtag"}));
}

TEST_F(TagEditFrameTest, AMentionLinksTheChosenItemOfTheOpenVault)
{
  InstallPassItemListMakers();
  TModelTestVault vault;
  // The id is kept to work out the expected link target. The second entry doesn't fit "gar" and
  // must stay off the list.
  const int64_t garage = vault.AddEntry("Garage door");
  vault.AddEntry("Bank");
  Make(true, "Ask ");
  FFrame->SetDB(&vault.DB());
  Focus();
  // The spy is connected before anything is typed, so that no signal can be missed.
  QSignalSpy inserted(FFrame, &TTagEditFrame::OnLinkInserted);
  Type("@gar");
  TPopListForm* list = FFrame->PopListForm();
  ASSERT_TRUE(list && list->isVisible());
  ASSERT_EQ(list->ListLB->count(), 1);
  EXPECT_EQ(list->ListLB->item(0)->text(), "Garage door");
  QTest::keyClick(FFrame->RichViewEdit, Qt::Key_Return);
  const QString target = GetItemLink(vault.DB(), itPassEntry, garage, 0);
  EXPECT_EQ(FFrame->InsertedLinkTarget(), target);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(FFrame->GetText(), "Ask <a href=\"" + target + "\">Garage door</a>");
}

// ---------------------------------------------------------------------------------------------
// Paste

TEST_F(TagEditFrameTest, PastedHTMLKeepsWhatTagTextHolds)
{
  Make(true);
  Focus();
  auto* data = new QMimeData;
  data->setHtml(QString::fromUtf8(ReadFile(FixturePath("richtext/fixtures/formatted-note.libreoffice.html"))));
  Paste(data);
  const QString text = FFrame->GetText();
  // The fixture is HTML written by a word processor. Bold, italic and underline must survive,
  // along with the line break after the sentence.
  EXPECT_TRUE(text.startsWith("Login for <b>the bank</b>, <i>kept</i> <u>safe</u>.\r\n")) << text.toStdString();
  // Angle brackets in the words come back escaped, while the & in the link's address stays as it
  // is.
  EXPECT_TRUE(text.contains("<a href=\"https://bank.example/login?a=1&b=%20x\">the login page</a> (a&lt;b&gt;c)"))
    << text.toStdString();
}

// On a dark background a link shows in a light colour; its text comes back as it was stored.
TEST_F(TagEditFrameTest, LinksAreLightOnADarkBackgroundAndStoredAsBefore)
{
  const QString Stored = "see <a href=\"https://bank.example/\">the bank</a> now";
  const auto LinkColour = [this] {
    // Looks through the first paragraph only, which is enough for a one-line text, and returns the
    // colour of its first link.
    const QTextBlock Block = FFrame->RichViewEdit->document()->begin();
    for (auto It = Block.begin(); !It.atEnd(); ++It)
      if (It.fragment().charFormat().isAnchor())
        return It.fragment().charFormat().foreground().color();
    return QColor();
  };
  Make(true, Stored);
  // qGray runs from 0 to 255. A pure blue gives 39 and white 255, so below 100 is clearly dark and
  // above 128 clearly light, without tying the test to one shade.
  EXPECT_LT(qGray(LinkColour().rgb()), 100) << "blue on a light background";
  Focus();
  // The typed character makes GetText convert the document, link colour included. The same key
  // after the same loading is used for the dark run, so the two results can be compared.
  QTest::keyClicks(FFrame->RichViewEdit, "x");
  const QString Light = FFrame->GetText();
  QPalette Dark = FFrame->RichViewEdit->palette();
  Dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
  Dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
  // The palette is changed before the text is loaded again, so that the link is coloured for the
  // dark background.
  FFrame->RichViewEdit->setPalette(Dark);
  FFrame->SetText(Stored);
  EXPECT_GT(qGray(LinkColour().rgb()), 128);
  Focus();
  QTest::keyClicks(FFrame->RichViewEdit, "x");
  EXPECT_EQ(FFrame->GetText(), Light) << "the colour shown is not stored";
}

// Paste as plain text, on the key the shortcut settings give it, drops the formatting.
TEST_F(TagEditFrameTest, PasteAsPlainTextDropsTheFormattingOnItsKey)
{
  Params::ShortCuts.Enabled = true;
  // Gives the command its key before the key is pressed; without shortcuts enabled and this entry
  // the test would not exercise the setting. The entry is set back to 0 at the end.
  Params::SetShortCut(708, 0x6056);  // Ctrl+Shift+V
  Make(true);
  Focus();
  auto* data = new QMimeData;
  // The clipboard carries both forms of the text. An ordinary paste could take the HTML, so the
  // result shows which of the two was used.
  data->setHtml(QStringLiteral("<b>bold</b> <a href=\"https://bank.example/\">link</a>"));
  data->setText(QStringLiteral("bold link"));
  QGuiApplication::clipboard()->setMimeData(data);
  QTest::keyClick(FFrame->RichViewEdit, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Plain(), "bold link");
  EXPECT_FALSE(FFrame->GetText().contains("<b>")) << FFrame->GetText().toStdString();
  EXPECT_FALSE(FFrame->GetText().contains("href")) << FFrame->GetText().toStdString();
  Params::SetShortCut(708, 0);
}

TEST_F(TagEditFrameTest, PastedTextIsReducedToWhatTheFieldTakes)
{
  // Null means that the format is not on the clipboard. Where HTML and RTF differ, as with italic
  // against bold, the RTF wins, and RTF that can't be read falls back to the plain text. A table's
  // cells are parted by tabs and its rows by breaks. In the last case \bin4 makes the next four
  // characters, "}}{{", raw data; the brace after them closes the group, and the hidden "secret"
  // is left out, which leaves "shown end".
  const struct
  {
    const char* Name;
    bool Notes;
    bool DontDetectURL;
    const char* Html;
    const char* Rtf;
    const char* Text;
    const char* Stored;
  } cases[] = {
    {"two lines into a single-line field", false, false, nullptr, nullptr, "one\r\ntwo", "one two"},
    {"two lines into a notes box", true, false, nullptr, nullptr, "one\ntwo", "one\r\ntwo"},
    {"markup in plain text stays text", true, false, nullptr, nullptr, "a <b>b</b>", "a &lt;b&gt;b&lt;/b&gt;"},
    {"link without detection", true, true, "<a href=\"https://example.org\">site</a>", nullptr, "site", "site"},
    {"word-processor text keeps what tag text holds", true, false, "<i>bold</i>", "{\\rtf1 {\\b bold} plain}", "bold plain",
     "<b>bold</b> plain"},
    {"unreadable RTF comes in as its text", true, false, nullptr, "{\\rtf", "bold", "bold"},
    {"a word processor's table arrives as lines", true, false, "<table><tr><td>x</td></tr></table>",
     "{\\rtf1 {\\i lead}\\par\\trowd\\cellx1000\\cellx2000\\intbl a1\\cell b1\\cell\\row"
     "\\trowd\\cellx1000\\cellx2000\\intbl a2\\cell b2\\cell\\row}",
     "x", "<i>lead\r\n</i>a1\tb1\r\na2\tb2"},
    {"binary data and hidden text bring nothing", true, false, nullptr,
     "{\\rtf1 shown{\\*\\blob\\bin4 }}{{}{\\v secret} end}", "shown secret end", "shown end"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    Make(c.Notes);
    FFrame->SetDontDetectURL(c.DontDetectURL);
    Focus();
    auto* data = new QMimeData;
    // Each format is set only when the case has one, since a format that is present but empty is
    // not the same as a missing one.
    if (c.Html)
      data->setHtml(c.Html);
    if (c.Rtf)
      data->setData(CF_RTF, c.Rtf);
    data->setText(c.Text);
    Paste(data);
    EXPECT_EQ(FFrame->GetText().toStdString(), c.Stored);
  }
}

TEST_F(TagEditFrameTest, AWordProcessorsCopyKeepsWhatTagTextHoldsAndNothingHidden)
{
  // A page with bold, italic, a link, a list and a 2 x 2 table that a word processor wrote as
  // RTF, with a binary group and hidden text added at its end.
  const QByteArray rtf = ReadFile(SourcePath("tests/controls/fixtures/WordProcessorPaste.rtf"));
  // Stops at once if the fixture can't be read, instead of failing later on each missing part.
  ASSERT_FALSE(rtf.isEmpty());
  Make(true);
  Focus();
  auto* data = new QMimeData;
  data->setData(CF_RTF, rtf);
  // HTML and plain text with other words lie beside the RTF, so it can be told which of the three
  // was pasted.
  data->setHtml("<p>the HTML beside it</p>");
  data->setText("bold and italic");
  Paste(data);
  const std::string stored = FFrame->GetText().toStdString();
  // Looks for parts instead of comparing the whole, so the layout between them is free. The table
  // must arrive with tabs between cells, and "end" shows that reading went on past the binary
  // group and the hidden text.
  for (const char* part : {"<b>bold</b>", "<i>italic</i>", "<a href=\"https://www.example.org/\"",
                           "<ul><li>first</li><li>second</li></ul>", "a1\tb1\r\na2\tb2", "end"})
    EXPECT_NE(stored.find(part), std::string::npos) << part << " in " << stored;
  // "hidden" would come from the hidden text, "HTML" from the wrong clipboard format, and a
  // backslash code or a brace from RTF that was not understood.
  for (const char* absent : {"hidden", "HTML", "\\x", "{"})
    EXPECT_EQ(stored.find(absent), std::string::npos) << absent << " in " << stored;
}

TEST_F(TagEditFrameTest, PastedTagsAreReportedOnce)
{
  Make(true);
  Focus();
  QStringList reported;
  QObject::connect(FFrame, &TTagEditFrame::OnInputTag, [&](TTagEditFrame*, const QString& tag) { reported << tag; });
  auto* data = new QMimeData;
  // "#work" starts a word and is reported; the # inside "mid#word" is not a tag, in pasted text as
  // in typed text.
  data->setText("notes for #work and mid#word");
  Paste(data);
  EXPECT_EQ(reported, QStringList{"work"});
}

TEST_F(TagEditFrameTest, PastedItemLinksBecomeLinks)
{
  Make(true);
  Focus();
  QByteArray links;
  {
    // The links are written as pairs, the target first and then its caption. The block closes the
    // buffer before the bytes are put on the clipboard.
    QBuffer stream(&links);
    stream.open(QIODevice::WriteOnly);
    StoreStrToStream(stream, "/passwords/12");
    StoreStrToStream(stream, "Garage");
    StoreStrToStream(stream, "/passwords/13");
    StoreStrToStream(stream, "Bank");
  }
  auto* data = new QMimeData;
  data->setData(CF_ITEMLINK, links);
  data->setText("Garage, Bank");
  Paste(data);
  // Each caption becomes a link to its own target, with a comma and a blank between them that
  // belong to neither.
  EXPECT_EQ(FFrame->GetText(), "<a href=\"/passwords/12\">Garage</a>, <a href=\"/passwords/13\">Bank</a>");

  // Links that cannot be read leave the paste to the editor: the text comes in.
  Make(true);
  Focus();
  data = new QMimeData;
  data->setData(CF_ITEMLINK, QByteArray("\xff\xff\xff\x7f", 4));
  data->setText("Garage");
  Paste(data);
  EXPECT_EQ(FFrame->GetText(), "Garage");
}

// ---------------------------------------------------------------------------------------------
// File drops

class FileDrops : public TagEditFrameTest
{
protected:
  void SetUp() override
  {
    TagEditFrameTest::SetUp();
    // Real files are made, so that the dropped addresses point to something that exists on disk.
    for (const char* name : {"one.txt", "two.pdf"})
    {
      QFile file(FDir.Path() + "/" + name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("data");
      FFiles << file.fileName();
    }
  }
  // The caller owns the result. Unlike the clipboard, the drag events don't take it over, so the
  // tests hold it in a unique_ptr that outlives the events.
  QMimeData* FileData() const
  {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : FFiles)
      urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    return data;
  }
  // Drags the files into the field and drops them at the point (the field's coordinates).
  void DragAndDrop(const QMimeData* data, QPoint point)
  {
    // The point is given for the whole field, but the event goes to the editor's viewport, which
    // has an origin of its own.
    const QPoint inViewport = Viewport()->mapFrom(FFrame, point);
    QDragEnterEvent enter(inViewport, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &enter);
    // Entering the field may have put a zone over the text, so the move and the drop go to
    // whatever widget now lies under the cursor, as in a real drag, with the point in that
    // widget's own coordinates.
    QCursor::setPos(FFrame->mapToGlobal(point));
    QWidget* target = QApplication::widgetAt(QCursor::pos());
    // widgetAt gives null when no window of the program is under the cursor, and the events would
    // then have no target.
    ASSERT_NE(target, nullptr);
    const QPoint local = target->mapFromGlobal(QCursor::pos());
    QDragMoveEvent move(local, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(local, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }

  TempDir FDir;
  QStringList FFiles;
};

TEST_F(FileDrops, TheZoneUnderTheCursorTellsThePanelHowToTakeTheFiles)
{
  const struct
  {
    const char* Name;
    bool OnlyInternetLink;
    int Y;  // in the field, which is 120 high: zones at 20..50 and 70..100 (less the frame)
    int Mode;
  } cases[] = {
    {"upper zone", false, 30, TAttachmentsFrame::amAttach},
    {"lower zone", false, 85, TAttachmentsFrame::amLink},
    {"between the zones", false, 60, TAttachmentsFrame::amAsk},
    {"one zone only, on it", true, 60, TAttachmentsFrame::amAttach},
    {"one zone only, beside it", true, 8, TAttachmentsFrame::amAttach},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    Make(true, "text");
    FFrame->SetOnlyInternetLink(c.OnlyInternetLink);
    // The panel is shared by all cases, so earlier calls are removed before this one is counted.
    FAttachments->Calls.clear();
    std::unique_ptr<QMimeData> data(FileData());
    // The middle of the width is used in every case, so only the height decides the zone: 30 is in
    // the upper one, 85 in the lower and 60 between them, where the panel is told to ask.
    DragAndDrop(data.get(), QPoint(FFrame->width() / 2, c.Y));
    ASSERT_EQ(FAttachments->Calls.size(), 1u);
    EXPECT_EQ(FAttachments->Calls[0].Files, FFiles);
    EXPECT_EQ(FAttachments->Calls[0].Mode, c.Mode);
    EXPECT_TRUE(FAttachments->Calls[0].Focus);
    EXPECT_FALSE(FFrame->DropAttachForm()->isVisible());
    EXPECT_FALSE(FFrame->DropLinkForm()->isVisible());
    EXPECT_EQ(Plain(), "text") << "files never go into the text";
  }
}

// Leaving the text for a zone or another part of the field keeps the zones; leaving the field
// hides them, wherever the cursor went.
TEST_F(FileDrops, LeavingTheTextHidesTheZonesOnlyWhenTheCursorLeftTheField)
{
  // The table is filled after SetUp has run, so FBefore and FAttachments already point to real
  // widgets.
  const struct
  {
    const char* Name;
    QWidget* Over;  // the widget whose middle the cursor leaves for, null for off the window
    QPoint InField;  // or a point of the field
    bool Stay;
  } cases[] = {
    {"onto the upper zone", nullptr, {210, 30}, true},
    {"onto the lower zone", nullptr, {210, 85}, true},
    {"between the zones", nullptr, {210, 60}, true},
    {"onto the edit box above", FBefore, {}, false},
    {"onto the attachments panel", FAttachments, {}, false},
    {"off the window", nullptr, {}, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    Make(true, "text");
    std::unique_ptr<QMimeData> data(FileData());
    QDragEnterEvent enter(PointOf(0), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &enter);
    // If the zones never appeared, the cases that expect them hidden would pass without testing
    // anything.
    ASSERT_TRUE(FFrame->DropAttachForm()->isVisible());
    // A widget goes first, then a point of the field, and with neither the cursor goes off the
    // window. A null QPoint means "not given", so the field's corner 0, 0 can't be used as a case.
    const QPoint at = c.Over               ? c.Over->mapToGlobal(c.Over->rect().center())
                      : c.InField.isNull() ? FWindow.mapToGlobal(QPoint(-200, -200))
                                           : FFrame->mapToGlobal(c.InField);
    QCursor::setPos(at);
    // A leave event carries no position, so the cursor has to be moved before it is sent for the
    // field to tell where the drag went.
    QDragLeaveEvent leave;
    QApplication::sendEvent(Viewport(), &leave);
    EXPECT_EQ(FFrame->DropAttachForm()->isVisible(), c.Stay);
    EXPECT_EQ(FFrame->DropLinkForm()->isVisible(), c.Stay);
    // In the cases that keep the zones they are still showing here. Going off the window and
    // leaving again hides them for the next round.
    QCursor::setPos(FWindow.mapToGlobal(QPoint(-200, -200)));
    QApplication::sendEvent(Viewport(), &leave);
  }
}

TEST_F(FileDrops, DraggedTextShowsNoZonesAndDropsIntoTheText)
{
  Make(true, "text");
  auto* data = new QMimeData;
  data->setText("more ");
  // The events only borrow the data, so this pointer owns it until the test ends.
  std::unique_ptr<QMimeData> owner(data);
  QDragEnterEvent enter(PointOf(0), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewport(), &enter);
  EXPECT_FALSE(FFrame->DropAttachForm()->isVisible());
  EXPECT_FALSE(FFrame->DropLinkForm()->isVisible());
  QDropEvent drop(PointOf(0), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewport(), &drop);
  EXPECT_TRUE(FAttachments->Calls.empty());
  EXPECT_EQ(Plain(), "more text");
}

TEST_F(FileDrops, APanelGivenByTheHostWinsOverTheOneBeside)
{
  TFakeAttachments forced;
  Make(true, "text");
  FFrame->SetForcedAttachmentFrame(&forced);
  std::unique_ptr<QMimeData> data(FileData());
  // Drops at the point of the "upper zone" case, which otherwise reaches the panel beside the
  // field; only the panel set by the host makes the difference.
  DragAndDrop(data.get(), QPoint(FFrame->width() / 2, 30));
  EXPECT_EQ(forced.Calls.size(), 1u);
  EXPECT_TRUE(FAttachments->Calls.empty());
}

// ---------------------------------------------------------------------------------------------
// Focus

TEST_F(TagEditFrameTest, ShiftTabMovesTheFocusBackWithoutTypingATabAndDropsTheSelection)
{
  for (bool notes : {false, true})
  {
    SCOPED_TRACE(notes ? "notes box" : "single-line field");
    Make(notes, "xy");
    Focus();
    QTextCursor cursor = FFrame->RichViewEdit->textCursor();
    // Extends the cursor from the start of the text over the x, so that there is a selection to
    // lose.
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    FFrame->RichViewEdit->setTextCursor(cursor);
    // Qt reports Shift+Tab as a Backtab key with Shift held, not as Tab.
    QTest::keyClick(FFrame->RichViewEdit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(FBefore->hasFocus());
    EXPECT_EQ(Plain(), "xy");
    EXPECT_FALSE(FFrame->RichViewEdit->textCursor().hasSelection()) << "the field left keeps no selection";
  }
}

// Tab leaves a single-line field always, and a notes box whose window moves on with Tab; any
// other notes box types it.
TEST_F(TagEditFrameTest, TabLeavesTheFieldOrIsTypedAsTheFieldWantsTabs)
{
  struct TCase
  {
    bool Notes;
    bool WantTabs;
    bool Typed;
  };
  // Wanting tabs counts only in a notes box: a single-line field loses the focus with either
  // setting, a notes box only when it doesn't want tabs.
  for (const TCase& c :
       {TCase{false, true, false}, TCase{false, false, false}, TCase{true, true, true}, TCase{true, false, false}})
  {
    SCOPED_TRACE(std::string(c.Notes ? "notes box" : "single-line field") + (c.WantTabs ? ", wants tabs" : ""));
    FFrame->SetWantTabs(c.WantTabs);
    Make(c.Notes, "xy");
    Focus();
    MoveCaretToEnd();
    QTest::keyClick(FFrame->RichViewEdit, Qt::Key_Tab);
    EXPECT_EQ(Plain(), c.Typed ? "xy\t" : "xy");
    // The tab is either typed or moves the focus, never both, so the same column gives both
    // expectations.
    EXPECT_EQ(FFrame->RichViewEdit->hasFocus(), c.Typed);
  }
}

// ---------------------------------------------------------------------------------------------
// How it looks

TEST_F(TagEditFrameTest, Screenshots)
{
  FWindow.resize(460, 240);
  Make(true);
  FFrame->SetTextToFind("garage");
  FFrame->SetText("Code of the <b>garage</b> door: 4711 #home\r\n"
                  "Manual: <a href=\"https://example.org/garage\">https://example.org/garage</a>\r\n"
                  "Ask <a href=\"/passwords/12\">Ann</a> for the <i>spare key</i>.");
  ASSERT_TRUE(FWindow.grab().save(ArtifactPath("tag-edit-frame-marks.png")));

  Make(true, "Keys: ");
  Focus();
  Type("#wo");
  TPopListForm* list = FFrame->PopListForm();
  ASSERT_TRUE(list && list->isVisible());
  // The list is a window of its own beside the caret: both go into one picture.
  const QRect listRect(FWindow.mapFromGlobal(list->pos()), list->size());
  // The united rectangle is large enough for both. Only its size is used and the window is drawn
  // at 0, 0, so the list fits as long as it doesn't begin above or to the left of the window.
  QImage picture(FWindow.rect().united(listRect).size(), QImage::Format_ARGB32);
  // A new QImage has undefined content, and the parts that neither window covers would show it.
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.drawPixmap(0, 0, FWindow.grab());
  painter.drawPixmap(listRect.topLeft(), list->grab());
  // Drawing is ended before the picture is saved, so that the painter no longer holds it.
  painter.end();
  ASSERT_TRUE(picture.save(ArtifactPath("tag-edit-frame-completion.png")));
}
}
