/*
 * Sends keys, clicks, wheel turns and hovers to a note page in a shown, active window and checks
 * the text, formats, selections, links and stored RTF that result. NewNote turns a document built
 * in code into RTF, stores it as a note's tab in a test vault and loads it into the page; the
 * small helpers then act on the editor or its viewport, and StoredRTF reads a tab back from the
 * vault. Zoom, the keyboard layout hook, the tag names and RightToLeftInput live outside the page
 * object, so a test that changes them can affect the next one.
 */
#include "app/notes/RichEditFrame.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "ShellOpenRecorder.h"
#include "TestLanguage.h"
#include "controls/PopListForm.h"
#include "controls/TagEditFrame.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/items/ItemURL.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/CheckBoxPictures.h"
#include "richtext/CheckBoxes.h"
#include "richtext/Links.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"
#include "richtext/SearchMarks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// What typing and the pointer do on a note's page beyond the editor's own keys: lines, check
// lists, indents, overwrite, the text direction, the wheel's zoom, tags and item links after
// "#" and "@", boxes ticked by a click, and a search's marks.
namespace
{
// X11 key symbols. Qt::Key_Shift and Qt::Key_Control are the same for both sides of the keyboard,
// so only these numbers tell left from right.
constexpr quint32 XKShiftR = 0xffe2;
constexpr quint32 XKControlR = 0xffe4;
constexpr quint32 XKShiftL = 0xffe1;
constexpr quint32 XKControlL = 0xffe3;

// The members are public because the lambdas in the key table reach them through a
// RichEditFrameKeysTest&, which protected access would not allow from the test class derived from
// this one.
class RichEditFrameKeysTest : public ::testing::Test
{
public:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    // A control before the page, where Shift+Tab goes.
    auto* layout = new QVBoxLayout(&FWindow);
    FBefore = new QLineEdit(&FWindow);
    // The window owns the page and the line edit as their parent, so neither is deleted by hand.
    FFrame = new TRichEditFrame(&FWindow);
    layout->addWidget(FBefore);
    layout->addWidget(FFrame);
    FWindow.resize(700, 450);
    FWindow.show();
    FWindow.activateWindow();
    // A widget has the keyboard focus only in an active window; without this wait the hasFocus
    // checks and the setFocus calls would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    FFrame->OnInputTag = [this](const QString& tag) { FTags << tag; };
    FFrame->SetZoom(100);
  }
  void TearDown() override
  {
    FFrame->Done();
    // Zoom and the layout hook belong to the class and not to this page, so both are put back for
    // the next test. The hook also has to go because it refers to a local of the test that set it.
    FFrame->SetZoom(100);
    TRichEditFrame::KeyboardLayoutLanguage = nullptr;
  }

  // A note whose one tab holds the document Fill makes; the page shows it, the caret at its end.
  TNote* NewNote(const std::function<void(QTextCursor&)>& Fill)
  {
    TRichDocument document;
    QTextCursor cursor(&document);
    Fill(cursor);
    TNote* note = FNotes.AddNew();
    note->SetidTree(AddNoteTree(FVault.DB()));
    note->Store(false);
    TNoteTab* tab = note->GetTabs().AddNew();
    // The plain text and the RTF come from the same document, so the tab's two forms agree when
    // the page loads it.
    tab->SetText(document.toPlainText());
    tab->GetFormatedText().buffer() = DocumentToRTF(document);
    tab->Store(false);
    FFrame->Load(note);
    FFrame->Editor->setFocus();
    FFrame->Editor->moveCursor(QTextCursor::End);
    return note;
  }
  TNote* NewNote(const QString& text)
  {
    return NewNote([&](QTextCursor& cursor) { cursor.insertText(text); });
  }
  QTextDocument& Document() { return *FFrame->Editor->document(); }
  QString Text() { return Document().toPlainText(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QTest::keyClick(FFrame->Editor, key, modifiers);
  }
  void Type(const QString& text) { QTest::keyClicks(FFrame->Editor, text); }
  // A modifier key going down or up, with the X key symbol that tells its side.
  void Modifier(bool down, Qt::Key key, quint32 keySym, Qt::KeyboardModifiers held)
  {
    // Built by hand because QTest's key functions take no native key symbol. It goes in as the
    // native virtual key, after a scan code of 0, and held is the modifier state the event itself
    // reports.
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, held, 0, keySym, 0);
    QApplication::sendEvent(FFrame->Editor, &event);
  }
  void Wheel(int delta, Qt::KeyboardModifiers modifiers)
  {
    const QPointF at(50, 50);
    // Only the angle delta is filled in, the pixel delta stays empty. Qt counts in eighths of a
    // degree, so 120 is one notch of a common wheel, and a negative value turns it towards the
    // user.
    QWheelEvent event(at, FFrame->Editor->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(FFrame->Editor->viewport(), &event);
  }
  // The centre of the character at a position, on the page's view.
  QPoint PointOf(int position)
  {
    // Takes the caret's place before and after the character and halves the distance. Both must
    // lie on the same line of the view, so the character may not be the last one before a soft
    // wrap, and the line has to be scrolled into view for a click to land.
    QTextCursor cursor(&Document());
    cursor.setPosition(position);
    const QRect left = FFrame->Editor->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = FFrame->Editor->cursorRect(cursor);
    return QPoint((left.left() + right.left()) / 2, left.center().y());
  }
  bool Checked(int position)
  {
    // charFormat gives the format of the character before the cursor's position, so the position
    // has to end up behind the box for the box's own format to be read.
    QTextCursor box(&Document());
    box.setPosition(position);
    box.setPosition(position + 1, QTextCursor::KeepAnchor);
    return box.charFormat().boolProperty(rpCheckBoxChecked);
  }
  QString MarkedTexts()
  {
    QStringList texts;
    for (const QTextEdit::ExtraSelection& mark : FFrame->Editor->extraSelections())
      texts << mark.cursor.selectedText();
    return texts.join(u' ');
  }
  // The tab's formatted text as the vault holds it.
  QByteArray StoredRTF(const TNote* note)
  {
    // A fresh list is loaded so that the bytes come from the vault and not from the note object
    // the page works on. If the note is not found, the result is empty.
    TNoteList loaded(FVault.DB());
    loaded.Load(QString::number(note->GetidItem()));
    if (loaded.Count() != 1)
      return QByteArray();
    loaded.Items(0)->LoadTabs(true);
    return loaded.Items(0)->GetTabs().Items(0)->GetFormatedText().data();
  }

  SettingsSandbox FSandbox;
  // Members are destroyed in reverse order, so the window and the page in it go first, then the
  // notes, and the vault they use after them. Keep this order when adding a member.
  TModelTestVault FVault;
  TNoteList FNotes{FVault.DB()};
  QWidget FWindow;
  QLineEdit* FBefore = nullptr;
  TRichEditFrame* FFrame = nullptr;
  QStringList FTags;
};
}  // namespace

TEST_F(RichEditFrameKeysTest, KeysFollowThePagesRulesOverADocumentBuiltInCode)
{
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  // Enter after three or more dashes turns their paragraph into a line: "---" leaves an empty
  // paragraph with the line and a new one after it, hence "\n". With "-----" and a bold " more",
  // the caret is at the end when Enter comes; only the dashes go, and " more" stays in the line's
  // paragraph.
  const struct
  {
    const char* What;
    std::function<void(QTextCursor&)> Fill;
    std::function<void(RichEditFrameKeysTest&)> Keys;
    const char* Text;  // the page's text after the keys
    int Lines;         // paragraphs with a horizontal line
  } Cases[] = {
    {"three dashes and Enter", [](QTextCursor&) {}, [](auto& t) { t.Type("---"); t.Key(Qt::Key_Return); }, "\n", 1},
    {"two dashes and Enter", [](QTextCursor&) {}, [](auto& t) { t.Type("--"); t.Key(Qt::Key_Return); }, "--\n", 0},
    {"five dashes with bold text after them",
     [&](QTextCursor& c) { c.insertText("-----"); c.insertText(" more", bold); },
     [](auto& t) { t.Key(Qt::Key_Return); }, " more\n", 1},
    {"typing after the line's paragraph has none", [](QTextCursor&) {},
     [](auto& t) { t.Type("---"); t.Key(Qt::Key_Return); t.Type("a"); t.Key(Qt::Key_Return); t.Type("b"); },
     "\na\nb", 1},
    {"plain Tab outside lists types a tab", [](QTextCursor& c) { c.insertText("ab"); },
     [](auto& t) { t.Key(Qt::Key_Tab); }, "ab\t", 0},
    {"overwrite at a line's end inserts", [](QTextCursor& c) { c.insertText("ab"); },
     [](auto& t) { t.Key(Qt::Key_Insert); t.Type("cd"); }, "abcd", 0},
    {"overwrite before characters replaces them", [](QTextCursor& c) { c.insertText("abcd"); },
     [](auto& t) { t.Key(Qt::Key_Home); t.Key(Qt::Key_Insert); t.Type("XY"); }, "XYcd", 0},
    {"overwrite over a selection replaces the selection", [](QTextCursor& c) { c.insertText("abcd"); },
     [](auto& t) {
       // The two shifted Rights select "ab" and X takes their place. Were overwrite to replace the
       // next character as well, the result would be "Xd" and not "Xcd".
       t.Key(Qt::Key_Insert);
       t.Key(Qt::Key_Home);
       t.Key(Qt::Key_Right, Qt::ShiftModifier);
       t.Key(Qt::Key_Right, Qt::ShiftModifier);
       t.Type("X");
     },
     "Xcd", 0},
    {"Insert twice inserts again", [](QTextCursor& c) { c.insertText("ab"); },
     [](auto& t) { t.Key(Qt::Key_Home); t.Key(Qt::Key_Insert); t.Key(Qt::Key_Insert); t.Type("X"); }, "Xab", 0},
  };
  for (const auto& Case : Cases)
  {
    NewNote(Case.Fill);
    Case.Keys(*this);
    EXPECT_EQ(Text(), QString::fromUtf8(Case.Text)) << Case.What;
    int lines = 0;
    // The line is a property of the paragraph's format and leaves no character in the text, so it
    // has to be counted apart from the text comparison.
    for (QTextBlock block = Document().begin(); block.isValid(); block = block.next())
      lines += HasHorizontalLine(block.blockFormat()) ? 1 : 0;
    EXPECT_EQ(lines, Case.Lines) << Case.What;
    // Each note's page starts inserting.
    if (!FFrame->InsertMode())
      Key(Qt::Key_Insert);
    FFrame->Done();
  }
}

TEST_F(RichEditFrameKeysTest, AStoredLineComesBackAsALine)
{
  // Enter after "x" opens a second paragraph; the dashes typed there become the line, and the last
  // Enter opens a third. So block 1 of three is the line, between "x" and an empty paragraph.
  TNote* note = NewNote("x");
  Key(Qt::Key_Return);
  Key(Qt::Key_Home);
  Type("---");
  Key(Qt::Key_Return);
  ASSERT_TRUE(FFrame->Store());
  FFrame->Done();
  TRichDocument read;
  // Parsing the stored bytes into a new document shows that the line survives in the RTF itself,
  // without the page's help.
  ASSERT_TRUE(RTFToDocument(StoredRTF(note), read));
  ASSERT_EQ(read.blockCount(), 3);
  for (int block = 0; block < 3; ++block)
    EXPECT_EQ(HasHorizontalLine(read.findBlockByNumber(block).blockFormat()), block == 1) << block;
}

TEST_F(RichEditFrameKeysTest, ShiftTabOutsideListsGoesToThePreviousControlAndInListsOutdents)
{
  NewNote("plain");
  // Qt reports Shift+Tab as Key_Backtab with Shift held, not as Key_Tab.
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(FBefore->hasFocus());
  EXPECT_EQ(Text(), "plain");

  // A list line and a check-box line: Tab at their start indents, Shift+Tab takes it back.
  NewNote([](QTextCursor& c) {
    c.insertText("first");
    c.createList(QTextListFormat::ListDisc);
    c.insertBlock();
    c.insertText("second");
  });
  Key(Qt::Key_Home);
  // The list is asked for again at each check, because a paragraph whose indent changes may end up
  // in another QTextList than before.
  const int indent = Document().lastBlock().textList()->format().indent();
  Key(Qt::Key_Tab);
  EXPECT_GT(Document().lastBlock().textList()->format().indent(), indent);
  EXPECT_EQ(Text(), "first\nsecond");
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Document().lastBlock().textList()->format().indent(), indent);
  EXPECT_TRUE(FFrame->Editor->hasFocus());

  NewNote([](QTextCursor& c) {
    c.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
    c.insertText("milk");
  });
  QTextCursor afterBox(&Document());
  // Position 1 is right behind the box, where the item's own text starts; for a check-box line
  // that place counts as its start.
  afterBox.setPosition(1);
  FFrame->Editor->setTextCursor(afterBox);
  // A check-box line is in no QTextList, so its indent shows in the paragraph's left margin. The
  // text compared below shows that no tab character was typed.
  const qreal margin = Document().firstBlock().blockFormat().leftMargin();
  Key(Qt::Key_Tab);
  EXPECT_GT(Document().firstBlock().blockFormat().leftMargin(), margin);
  EXPECT_EQ(Text(), QString(QChar::ObjectReplacementCharacter) + "milk");
}

TEST_F(RichEditFrameKeysTest, EnterOnALineOfOnlyABoxEndsTheCheckList)
{
  NewNote([](QTextCursor& c) {
    c.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
    c.insertText("milk");
  });
  // The box owed to a new paragraph comes once the change that made it is over.
  const auto enter = [this] {
    Key(Qt::Key_Return);
    QApplication::processEvents();
  };
  enter();
  Type("tea");
  enter();
  // The new paragraphs got their boxes; Enter on the empty one ends the list.
  const QString box(QChar::ObjectReplacementCharacter);
  // Each box is one object replacement character; it is swapped for "[]" to make the expected text
  // readable.
  ASSERT_EQ(Text().replace(box, "[]").toStdString(), "[]milk\n[]tea\n[]");
  // The caret is behind the lone box of the third line. This Enter removes the box and adds no
  // paragraph, so "after" lands on that same line.
  enter();
  Type("after");
  EXPECT_EQ(Text().replace(box, "[]").toStdString(), "[]milk\n[]tea\nafter");
  // The indent that made room for the box has to go with it, or plain text would stay set in.
  EXPECT_EQ(Document().lastBlock().blockFormat().leftMargin(), 0);
  EXPECT_EQ(Document().lastBlock().blockFormat().textIndent(), 0);
  // The list ends in one step to undo.
  Document().undo();
  // The first undo took back the typed "after"; this one brings back the box that Enter removed.
  Document().undo();
  EXPECT_EQ(Text().replace(box, "[]").toStdString(), "[]milk\n[]tea\n[]");
}

TEST_F(RichEditFrameKeysTest, CtrlWheelZoomsByAQuarterWithinItsBoundsAndScrollsOtherwise)
{
  NewNote(QString("line\n").repeated(200));
  const struct
  {
    // A notch up multiplies by 1.25 and a notch down divides by it: 100 becomes 125 or 80, not 75.
    // The result is held between 10 and 500: 12 / 1.25 is 9.6 and gives 10, 450 * 1.25 is 562.5
    // and gives 500, and 10 stays where it is.
    int From, Delta, To;
  } Cases[] = {{100, 120, 125}, {12, -120, 10}, {10, -120, 10}, {450, 120, 500}, {100, -120, 80}};
  for (const auto& Case : Cases)
  {
    FFrame->SetZoom(Case.From);
    Wheel(Case.Delta, Qt::ControlModifier);
    EXPECT_EQ(TRichEditFrame::Zoom(), Case.To) << Case.From << " by " << Case.Delta;
  }
  FFrame->SetZoom(100);
  FFrame->Editor->verticalScrollBar()->setValue(0);
  Wheel(-120, Qt::NoModifier);
  EXPECT_EQ(TRichEditFrame::Zoom(), 100);
  EXPECT_GT(FFrame->Editor->verticalScrollBar()->value(), 0);
  // Ctrl+Down scrolls one step and leaves the caret where it is.
  const int caret = FFrame->Editor->textCursor().position();
  const int scrolled = FFrame->Editor->verticalScrollBar()->value();
  Key(Qt::Key_Down, Qt::ControlModifier);
  // The step is measured from where the wheel left the page, so the page must still have room to
  // scroll; the 200 lines see to that.
  EXPECT_EQ(FFrame->Editor->verticalScrollBar()->value(), scrolled + FFrame->Editor->verticalScrollBar()->singleStep());
  EXPECT_EQ(FFrame->Editor->textCursor().position(), caret);
}

TEST_F(RichEditFrameKeysTest, CtrlAndShiftOnOneSideChooseTheDirectionByTheLayoutsLanguage)
{
  NewNote("text");
  // Only the right pair looks at the layout: Hebrew gives right to left, English and Japanese the
  // automatic direction. The left pair gives the automatic direction even with a Hebrew layout.
  const struct
  {
    const char* What;
    bool Right;
    QLocale::Language Layout;
    Qt::LayoutDirection Expected;
  } Cases[] = {
    {"right pair, us", true, QLocale::English, Qt::LayoutDirectionAuto},
    {"right pair, il", true, QLocale::Hebrew, Qt::RightToLeft},
    {"right pair, jp", true, QLocale::Japanese, Qt::LayoutDirectionAuto},
    {"left pair, il", false, QLocale::Hebrew, Qt::LayoutDirectionAuto},
  };
  for (const auto& Case : Cases)
  {
    TRichEditFrame::KeyboardLayoutLanguage = [&] { return Case.Layout; };
    // Start from the other direction, so that every case shows a change.
    QTextOption option = Document().defaultTextOption();
    option.setTextDirection(Case.Expected == Qt::RightToLeft ? Qt::LayoutDirectionAuto : Qt::RightToLeft);
    Document().setDefaultTextOption(option);
    // Ctrl goes down, Shift joins it, then both come up in reverse order. Each event carries the
    // modifiers as they are after it, so the last one holds none, and the direction is checked
    // only once both keys are released.
    Modifier(true, Qt::Key_Control, Case.Right ? XKControlR : XKControlL, Qt::ControlModifier);
    Modifier(true, Qt::Key_Shift, Case.Right ? XKShiftR : XKShiftL, Qt::ControlModifier | Qt::ShiftModifier);
    Modifier(false, Qt::Key_Shift, Case.Right ? XKShiftR : XKShiftL, Qt::ControlModifier);
    Modifier(false, Qt::Key_Control, Case.Right ? XKControlR : XKControlL, Qt::NoModifier);
    EXPECT_EQ(Document().defaultTextOption().textDirection(), Case.Expected) << Case.What;
    EXPECT_EQ(RightToLeftInput, Case.Expected == Qt::RightToLeft) << Case.What;
  }
  // The flag is global and outlives the page, so it is cleared here; TearDown does not touch it.
  RightToLeftInput = false;
}

TEST_F(RichEditFrameKeysTest, ABoxTicksOnlyWhenPressedAndReleasedOnIt)
{
  const QString box(QChar::ObjectReplacementCharacter);
  TNote* note = NewNote([](QTextCursor& c) {
    c.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
    c.insertText("bread");
    c.insertBlock();
    c.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
    c.insertText("milk");
  });
  // With the box at 0, "bread" at 1 to 5 and the paragraph's end at 6, the second box is at
  // position 7.
  const int second = Document().lastBlock().position();
  QWidget* view = FFrame->Editor->viewport();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, PointOf(second));
  EXPECT_TRUE(Checked(second));
  EXPECT_FALSE(Checked(0));
  QTextCursor milk(&Document());
  // Position 9, behind the "m" of "milk", so the format read below is that letter's. The cursor
  // stays in place and shows the new format after each click.
  milk.setPosition(second + 2);
  EXPECT_TRUE(milk.charFormat().fontStrikeOut());
  EXPECT_EQ(TextColorOf(milk.charFormat()), clGray);
  // The click ticks the box without leaving it selected.
  EXPECT_FALSE(FFrame->Editor->textCursor().hasSelection());

  // A second click restores it; a press on the box let go over the text ticks nothing.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, PointOf(second));
  EXPECT_FALSE(Checked(second));
  EXPECT_FALSE(milk.charFormat().fontStrikeOut());
  EXPECT_EQ(TextColorOf(milk.charFormat()), 0);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, PointOf(second));
  QTest::mouseMove(view, PointOf(second + 3));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, PointOf(second + 3));
  EXPECT_FALSE(Checked(second));
  // The reverse case: pressed on the text and let go over the box. Both ends of the click have to
  // be on the box.
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, PointOf(second + 3));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, PointOf(second));
  EXPECT_FALSE(Checked(second));

  // Ticked and stored, the box comes back ticked.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, PointOf(0));
  ASSERT_TRUE(FFrame->Store());
  TRichDocument read;
  ASSERT_TRUE(RTFToDocument(StoredRTF(note), read));
  QTextCursor first(&read);
  first.setPosition(1);
  EXPECT_TRUE(first.charFormat().boolProperty(rpCheckBoxChecked) || RVItemIsCheckbox(read, 0));
  EXPECT_EQ(read.toPlainText(), box + "bread\n" + box + "milk");
}

// A box is drawn as its picture, ticked or not, and grows with the zoom; the text after it
// starts past its room.
TEST_F(RichEditFrameKeysTest, BoxesTickedOrNotGrowWithTheZoom)
{
  NewNote([](QTextCursor& c) {
    c.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
    c.insertText("milk\n");
    c.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(true));
    c.insertText("tea");
  });
  // Counts the pixels of one colour in a shot of the view. The alpha bits are masked out on both
  // sides, so that only red, green and blue are compared.
  const auto framePixels = [this](QRgb frame) {
    const QImage shot = FFrame->Editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        count += (shot.pixel(x, y) & RGB_MASK) == (frame & RGB_MASK);
    return count;
  };
  // The room a box takes is the distance between the caret's places before and behind it.
  const auto boxWidth = [this](int position) {
    QTextCursor at(&Document());
    at.setPosition(position);
    const int left = FFrame->Editor->cursorRect(at).left();
    at.setPosition(position + 1);
    return FFrame->Editor->cursorRect(at).left() - left;
  };
  // The frames of the two pictures, a 12 by 12 square's 44 pixels at 100 %.
  const QRgb unticked = CheckBoxPicture(false).pixel(0, 0);
  // Pixel (0, 0) is the picture's corner and so has the frame's colour. The outline of a 12 by 12
  // square has 4 * 12 - 4 = 44 pixels, as the corners are shared by two sides.
  const QRgb ticked = CheckBoxPicture(true).pixel(0, 0);
  for (const int zoom : {100, 200})
  {
    SCOPED_TRACE(zoom);
    FFrame->SetZoom(zoom);
    QApplication::processEvents();
    const double scale = zoom / 100.0;
    // Only a lower bound, 44 at 100 % and 88 at 200 %, since a frame drawn thicker as it grows has
    // more pixels.
    EXPECT_GE(framePixels(unticked), int(44 * scale));
    EXPECT_GE(framePixels(ticked), int(44 * scale));
    // The room is 22 pixels at 100 % and 44 at 200 %, more than the picture's 12 and 24, which
    // leaves a gap before the text. One pixel is allowed for rounding.
    EXPECT_NEAR(boxWidth(0), 22 * scale, 1) << "the text after a box starts past its room";
  }
}

// Shift and a click in another cell of the table the caret is in select the cells between the
// two; the same cell selects no range.
TEST_F(RichEditFrameKeysTest, ShiftClickSelectsTheCellsFromTheCaretsCell)
{
  NewNote([](QTextCursor& c) {
    QTextTable* table = c.insertTable(3, 3);
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
      {
        QTextCursor cell = table->cellAt(row, column).firstCursorPosition();
        cell.insertText(QStringLiteral("r%1c%2").arg(row).arg(column));
      }
  });
  QTextCursor inTable(&Document());
  inTable.setPosition(2);
  // The table is looked up in the page's document; the one made above belonged to the temporary
  // document that was turned into RTF.
  QTextTable* table = inTable.currentTable();
  ASSERT_NE(table, nullptr);
  // One past the cell's first position, so the caret stands inside the cell's text and PointOf has
  // a letter to aim at.
  const auto cellPosition = [&](int row, int column) { return table->cellAt(row, column).firstPosition() + 1; };
  // From (0, 0) to (1, 2) covers rows 0 and 1 and columns 0 to 2, so 2 by 3. From (1, 1) to (2, 0)
  // goes down and to the left and covers 2 by 2 starting at (1, 0).
  struct TCase
  {
    int CaretRow, CaretColumn;
    int Row, Column;    // where the click goes
    int Rows, Columns;  // the range selected, -1 for none
  } cases[] = {{0, 0, 1, 2, 2, 3}, {1, 1, 2, 0, 2, 2}, {0, 1, 0, 1, -1, -1}};
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(QStringLiteral("%1,%2 to %3,%4").arg(c.CaretRow).arg(c.CaretColumn).arg(c.Row).arg(c.Column).toStdString());
    QTextCursor caret(&Document());
    caret.setPosition(cellPosition(c.CaretRow, c.CaretColumn));
    FFrame->Editor->setTextCursor(caret);
    QTest::mouseClick(FFrame->Editor->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      PointOf(cellPosition(c.Row, c.Column)));
    int firstRow = -1, rows = -1, firstColumn = -1, columns = -1;
    FFrame->Editor->textCursor().selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    EXPECT_EQ(rows, c.Rows);
    EXPECT_EQ(columns, c.Columns);
    if (c.Rows > 0)
    {
      // The range starts at the smaller row and column of the two cells, whichever of them was
      // clicked.
      EXPECT_EQ(firstRow, std::min(c.CaretRow, c.Row));
      EXPECT_EQ(firstColumn, std::min(c.CaretColumn, c.Column));
    }
  }
}

TEST_F(RichEditFrameKeysTest, CtrlClickOnPlainWordsOpensNothing)
{
  NewNote("just words here");
  TShellOpenRecorder opened;
  QTest::mouseClick(FFrame->Editor->viewport(), Qt::LeftButton, Qt::ControlModifier, PointOf(3));
  EXPECT_TRUE(opened.Names.isEmpty());
  EXPECT_EQ(Text(), "just words here");
}

TEST_F(RichEditFrameKeysTest, TagsTypedAfterAHashAreListedChosenAndReported)
{
  // The list is filled from these global names, so they are set before anything is typed. "wo"
  // fits "work" and "world" but not "home".
  Params::Tags.TagNames = QStringList{"home", "work", "world"};
  NewNote("Plan ");
  Type("#wo");
  TPopListForm* list = FFrame->PopList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  QStringList shown;
  for (int i = 0; i < list->ListLB->count(); ++i)
    shown << list->ListLB->item(i)->text();
  EXPECT_EQ(shown, (QStringList{"work", "world"}));
  // The list opens with its first row, "work", chosen, so one Down reaches "world". The keys go to
  // the editor, which keeps the focus while the list shows.
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  // The name replaces the typed "wo" and the "#" stays; no blank is added.
  EXPECT_EQ(Text(), "Plan #world");
  EXPECT_EQ(FTags, QStringList{"world"});

  // A new word is reported once the caret leaves it; a "#" inside a word opens nothing.
  FTags.clear();
  Type(" #fresh");
  Key(Qt::Key_Space);
  Type("a#b ");
  EXPECT_TRUE(!FFrame->PopList() || !FFrame->PopList()->isVisible());
  EXPECT_EQ(FTags, QStringList{"fresh"});
}

// "@" and the start of an item's title list the items, searched off the main thread; letters
// typed before that search is done narrow the list at once, and Enter links the chosen item.
TEST_F(RichEditFrameKeysTest, AnItemChosenAfterAnAtIsLinkedUnderItsTitle)
{
  // Three titles begin with "b" in any case and "Garden" does not, so "@b" has to find exactly
  // three. The ids of the two items chosen later are kept to compare the links' targets.
  const int64_t bank = AddEntryRow(FVault.DB(), {"Bank", "", 0, -1, {}});
  const int64_t bakery = AddEntryRow(FVault.DB(), {"Bakery", "", 0, -1, {}});
  AddEntryRow(FVault.DB(), {"Banner", "", 0, -1, {}});
  AddEntryRow(FVault.DB(), {"Garden", "", 0, -1, {}});
  NewNote("Pay ");
  // Gives nothing while the list is missing or hidden, so it can be polled. The rows are sorted
  // because the order the search returns them in is not what is tested.
  const auto shown = [this] {
    QStringList lines;
    if (TPopListForm* list = FFrame->PopList(); list && list->isVisible())
      for (int i = 0; i < list->ListLB->count(); ++i)
        lines << list->ListLB->item(i)->text();
    lines.sort();
    return lines;
  };
  Type("@b");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown().size() == 3; }, 10000)) << shown().join(u',').toStdString();
  EXPECT_EQ(shown(), (QStringList{"Bakery", "Bank", "Banner"}));
  // Checked without a wait: "Bank" must come from narrowing the rows already listed, not from a
  // new search.
  Type("ank");
  EXPECT_EQ(shown(), QStringList{"Bank"});
  Key(Qt::Key_Return);
  const QString link = GetItemLink(FVault.DB(), itPassEntry, bank, 0);
  ASSERT_EQ(DocumentLinks(Document()).size(), 1u);
  EXPECT_EQ(DocumentLinks(Document())[0].Text, "Bank");
  EXPECT_EQ(DocumentLinks(Document())[0].Target, link);
  EXPECT_TRUE(link.startsWith("zelk://")) << link.toStdString();
  // The title takes the place of all that was typed, the "@" included.
  EXPECT_EQ(Text(), "Pay Bank");

  // A word whose hits nothing found before shows once its search is done.
  Type(" and @bak");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList{"Bakery"}; }, 10000));
  Key(Qt::Key_Return);
  EXPECT_EQ(Text(), "Pay Bank and Bakery");
  // Two links, so the " and " typed after the first one did not become part of it.
  ASSERT_EQ(DocumentLinks(Document()).size(), 2u);
  EXPECT_EQ(DocumentLinks(Document())[1].Target, GetItemLink(FVault.DB(), itPassEntry, bakery, 0));
}

TEST_F(RichEditFrameKeysTest, PastedHashtagsAreReportedInTextOrder)
{
  NewNote("");
  // The clipboard takes the data over.
  auto* pasted = new QMimeData;
  // A comma or a full stop ends a tag and is not part of it. "##none", the "#" inside "a#b" and
  // the lone "#" at the end give no tag. The names are in reverse alphabetical order, which tells
  // text order from sorted order.
  pasted->setText("see #second, then #first.\n##none a#b #");
  QApplication::clipboard()->setMimeData(pasted);
  FFrame->PasteExecute();
  EXPECT_EQ(FTags, (QStringList{"second", "first"}));
}

TEST_F(RichEditFrameKeysTest, MarksShowTheSearchWithoutChangingTheTabAndGoAtAClick)
{
  TNote* note = NewNote(QString("water\n") + QString("milk and bread\n").repeated(30));
  // Stored once by the page itself, so the bytes compared at the end are both the page's own
  // writing and differ only if the marks left something behind.
  ASSERT_TRUE(FFrame->Store());
  const QByteArray stored = StoredRTF(note);
  // The focus has to leave the page first, as MarkText does nothing while the page has it.
  FBefore->setFocus();
  FFrame->SetTextToFind("milk OR bread");
  // The search is kept in upper case with "|" for OR, while the marks find the lower-case words of
  // the page.
  EXPECT_EQ(FFrame->GetTextToFind(), "MILK|BREAD");
  FFrame->MarkText();
  ASSERT_TRUE(FFrame->Marked());
  const QList<QTextEdit::ExtraSelection> marks = FFrame->Editor->extraSelections();
  // "milk" stands on 30 lines and takes up all of MaxSearchMarks; "bread" still gets one mark,
  // which makes the one extra. The page needs at least MaxSearchMarks lines with "milk" for this
  // to hold.
  EXPECT_EQ(marks.size(), MaxSearchMarks + 1);
  EXPECT_EQ(MarkedTexts().count("milk"), MaxSearchMarks);
  EXPECT_EQ(MarkedTexts().count("bread"), 1);
  // The caret after the first hit, which stands highest.
  EXPECT_EQ(FFrame->Editor->textCursor().position(), int(QString("water\nmilk").size()));
  // Marks are extra selections laid over the view and not formats in the document, so the tab
  // counts as unchanged and there is nothing to undo.
  EXPECT_FALSE(FFrame->Modified());
  EXPECT_FALSE(Document().isUndoAvailable());

  // Clicking into the page takes them away and leaves the tab as the vault holds it.
  QTest::mouseClick(FFrame->Editor->viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(2));
  EXPECT_FALSE(FFrame->Marked());
  EXPECT_TRUE(FFrame->Editor->extraSelections().isEmpty());
  EXPECT_FALSE(FFrame->Modified());
  ASSERT_TRUE(FFrame->Store());
  EXPECT_EQ(StoredRTF(note), stored);

  // Nothing is marked while the page has the focus.
  FFrame->Editor->setFocus();
  ASSERT_TRUE(FFrame->Editor->hasFocus());
  FFrame->MarkText();
  EXPECT_FALSE(FFrame->Marked());
}

TEST_F(RichEditFrameKeysTest, AnAddressLinkWhoseTextIsEditedFollowsItOrStopsBeingALink)
{
  // Puts the caret at a position, deletes that many characters after it and types the new ones.
  // Events run after every key, so that work the page puts off until a change is over is done
  // before the next key.
  const auto edit = [this](int at, int removed, const QString& typed) {
    QTextCursor cursor(&Document());
    cursor.setPosition(at);
    FFrame->Editor->setTextCursor(cursor);
    for (int i = 0; i < removed; ++i)
    {
      Key(Qt::Key_Delete);
      QApplication::processEvents();
    }
    for (const QChar c : typed)
    {
      Type(QString(c));
      QApplication::processEvents();
    }
  };
  const struct
  {
    const char* What;
    const char* Target;  // the link's own target; empty: found while typing
    const char* Text;
    int At, Removed;
    const char* Typed;
    const char* Expected;  // the target afterwards; empty: no link
  } Cases[] = {
    {"a found address to another", "", "www.example.com", 4, 0, "my", "https://www.myexample.com"},
    {"a found address to a word", "", "www.example.com", 0, 15, "hello", ""},
    {"a link showing its address", "https://example.com", "https://example.com", 15, 0, "s", "https://examples.com"},
    {"a link showing its address to a word", "https://example.com", "https://example.com", 0, 19, "word", ""},
    {"a link of another target keeps it", "https://elsewhere.example", "shop", 4, 0, "s", "https://elsewhere.example"},
  };
  for (const auto& Case : Cases)
  {
    if (*Case.Target)
      NewNote([&](QTextCursor& c) {
        QTextCharFormat link = RVConvertHypertextStyle(QTextCharFormat(), true);
        link.setAnchorHref(Case.Target);
        c.insertText(Case.Text, link);
        c.insertText(" after", QTextCharFormat());
      });
    else
    {
      NewNote("");
      Type(QString(Case.Text) + " after");
    }
    // LinkAt gives a negative Start where there is no link. Without this check, a case that
    // expects no link afterwards could pass without ever having had one.
    ASSERT_GE(LinkAt(Document(), 1).Start, 0) << Case.What;
    edit(Case.At, Case.Removed, Case.Typed);
    const TLinkRun link = LinkAt(Document(), 1);
    EXPECT_EQ(link.Start >= 0 ? link.Target : QString(), QString(Case.Expected)) << Case.What;
    EXPECT_TRUE(Text().endsWith(" after")) << Case.What;
    FFrame->Done();
  }
}

// A link typed up to the caret: what comes after a blank or a new paragraph is plain text in the
// text's own colour, what comes straight after its last letter still belongs to it.
TEST_F(RichEditFrameKeysTest, TextTypedAfterALinkLeavesItAtABlankOrANewParagraph)
{
  const struct
  {
    const char* What;
    Qt::Key Before;  // pressed before "more"; Qt::Key_unknown for none
    bool StillLink;
  } Cases[] = {
    {"after a blank", Qt::Key_Space, false},
    {"after Enter", Qt::Key_Return, false},
    {"after a tab", Qt::Key_Tab, false},
    {"right after the link", Qt::Key_unknown, true},
  };
  for (const auto& Case : Cases)
  {
    NewNote([](QTextCursor& c) {
      c.insertText("see ", QTextCharFormat());
      QTextCharFormat link = RVConvertHypertextStyle(QTextCharFormat(), true);
      link.setAnchorHref("https://elsewhere.example");
      // The link is the last thing in the document and NewNote leaves the caret at the end, so
      // typing starts straight behind its last letter.
      c.insertText("shop", link);
    });
    if (Case.Before != Qt::Key_unknown)
      Key(Case.Before);
    Type("more");
    QApplication::processEvents();
    QTextCursor last(&Document());
    last.movePosition(QTextCursor::End);
    // At the end of the document this is the format of the last typed letter, the "e" of "more".
    const QTextCharFormat typed = last.charFormat();
    EXPECT_EQ(typed.isAnchor(), Case.StillLink) << Case.What;
    EXPECT_EQ(typed.anchorHref().isEmpty(), !Case.StillLink) << Case.What;
    if (!Case.StillLink)
    {
      // The first fragment is the plain "see ", so its colour is the one the text must return to.
      // Dropping the address but keeping the link's colour would fail here.
      EXPECT_EQ(typed.foreground(), Document().begin().begin().fragment().charFormat().foreground()) << Case.What;
    }
    EXPECT_TRUE(Text().endsWith("more")) << Case.What;
    FFrame->Done();
  }
}

TEST_F(RichEditFrameKeysTest, ALinkShowsItsHintAndABoxNone)
{
  NewNote([](QTextCursor& c) {
    c.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
    c.insertText("see ");
    QTextCharFormat link = RVConvertHypertextStyle(QTextCharFormat(), true);
    link.setAnchorHref("https://example.com/page");
    c.insertText("the page", link);
  });
  QWidget* view = FFrame->Editor->viewport();
  const auto hover = [&](int position, Qt::KeyboardModifiers modifiers) {
    // Moves the pointer first and then sends the same move by hand, because QTest::mouseMove
    // cannot say which modifiers are held.
    QTest::mouseMove(view, PointOf(position));
    QMouseEvent move(QEvent::MouseMove, PointOf(position), view->mapToGlobal(PointOf(position)), Qt::NoButton,
                     Qt::NoButton, modifiers);
    QApplication::sendEvent(view, &move);
  };
  // The caret away from the link: the context menu's copy takes the link under the pointer.
  FFrame->Editor->moveCursor(QTextCursor::Start);
  // The box is at 0, "see " at 1 to 4 and "the page" from 5 on, so 7 is a letter of the link.
  hover(7, Qt::NoModifier);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().contains("https://example.com/page")) << QToolTip::text().toStdString();
  EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
  EXPECT_TRUE(FFrame->CopyLink->isVisible());
  FFrame->CopyLink->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "https://example.com/page");
  // Ctrl held over a link: the pointer says a click opens it.
  hover(7, Qt::ControlModifier);
  EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
  // Over a box: the arrow and no hint (a hint leaves after its short fade); over plain words
  // no hint either, and no link to copy.
  const auto hintGone = [] { return QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000); };
  hover(0, Qt::NoModifier);
  EXPECT_TRUE(hintGone());
  EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(FFrame->CopyLink->isVisible());
  // Position 2 is in "see ". Ctrl is held here, which shows that the hand needs a link under the
  // pointer as well as the key.
  hover(2, Qt::ControlModifier);
  EXPECT_TRUE(hintGone());
  EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
  EXPECT_FALSE(FFrame->CopyLink->isVisible());
}

TEST_F(RichEditFrameKeysTest, APageClosedWhileAListIsOpenGoesWithIt)
{
  // "#wo" opens the tag list, while "@ab" starts the item search off the main thread, which may
  // still be running when the page is deleted.
  for (const char* Typed : {"#wo", "@ab"})
  {
    // The page as a window of its own, as a note's own window holds it.
    auto* Frame = new TRichEditFrame;
    Frame->resize(500, 300);
    Frame->show();
    TNote* note = FNotes.AddNew();
    note->SetidTree(AddNoteTree(FVault.DB()));
    note->Store(false);
    note->GetTabs().AddNew()->Store(false);
    Frame->Load(note);
    Frame->Editor->setFocus();
    QTest::keyClicks(Frame->Editor, Typed);
    ASSERT_NE(Frame->PopList(), nullptr) << Typed;
    // The page has no parent, so the test deletes it, and Done comes first while the list is still
    // there. Reaching the end without a crash is what is tested.
    Frame->Done();
    delete Frame;
  }
}
