#include "VaultDesktop.h"

#include "ModelTestRows.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/TreeInfo.h"
#include "richtext/CheckBoxes.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"
#include "richtext/TableCommands.h"

#include <QImage>
#include <QTextCursor>
#include <QTextTable>
#include <algorithm>
#include <functional>
#include <cstdlib>
#include <map>

// A note's page worked with the pointer and the keys a user reaches for: boxes of a stored check
// list ticked by a click, Enter on an empty box line, an address typed and opened with
// Ctrl+click, its hint, the zoom by Ctrl and the wheel, and an entry linked by "@" from a list
// that opens above the caret when the screen has no room below it.
namespace
{
class NotePointerOnDesktop : public TVaultDesktop
{
protected:
  // The test vault with the notes switched on, entries whose titles begin with "Ban", and a
  // note whose one tab holds a check list of three lines; the notes shown by Ctrl+3.
  void StartOnCheckList()
  {
    StartOnPage([](QTextCursor& Cursor) {
      Cursor.insertText("bread\nmilk\ntea");
      Cursor.select(QTextCursor::Document);
      RVAddCheckBoxes(Cursor);
    });
  }
  // The same with a page that Fill writes.
  void StartOnPage(const std::function<void(QTextCursor&)>& Fill)
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(EndVault());
    {
      TDatabase DB;
      ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
      for (const char* Title : {"Bank", "Band practice", "Banner", "Bangkok trip", "Banjo lessons", "Banquet"})
        ZelkTest::AddEntryRow(DB, {Title, "", 0, -1, {}});
      TRichDocument Page;
      QTextCursor Cursor(&Page);
      Fill(Cursor);
      TNoteList Notes(DB);
      TNote* Note = Notes.AddNew();
      Note->SetidTree(GetDefaultNoteTree(DB, 0, false));
      Note->SetTitle("Chores");
      Note->Store(false);
      TNoteTab* Tab = Note->GetTabs().AddNew();
      Tab->SetContent(Page.toPlainText(), DocumentToRTF(Page));
      Tab->Store(false);
      DB.Close();
    }
    SetSetting("Options", "EnabledModules", "36");
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("SetViewMode 6"); })) << VaultLog().toStdString();
    Keys("ctrl+3");
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("SetViewMode 3"); })) << VaultLog().toStdString();
    Pause(1500);
  }
  // The dialog that keys open over the active window, seen whole on the screen; empty when
  // none opened.
  TWindow OpenDialog(const TWindow& Over, const char* Press)
  {
    Keys(Press);
    const TWindow Dialog = WaitForActiveWindowOtherThan(Over);
    if (Dialog.isEmpty())
      return Dialog;
    Pause(500);
    EXPECT_TRUE(Screen().contains(Frame(Dialog))) << Press;
    return Dialog;
  }
  // A page holding a table of rows × columns, one cell's text typed in (row, column), and its
  // properties opened by keys from the first cell's text: the properties window, empty when it
  // did not open.
  TWindow OpenTableProperties(int Rows, int Columns, int Row, int Column, const char* Text)
  {
    StartOnPage([=](QTextCursor& Cursor) {
      InsertNoteTable(Cursor, Rows, Columns)->cellAt(Row, Column).firstCursorPosition().insertText(Text);
    });
    if (HasFatalFailure())
      return {};
    const QRect Page = Client(MainWindow());
    Click(QPoint(Page.left() + Page.width() * 2 / 3, Page.top() + Page.height() / 2));
    Keys("ctrl+Home Right");
    Pause(300);
    Keys("Menu");
    Pause(600);
    return OpenDialog(MainWindow(), "i");
  }
  // A key that answers a dialog, and the window it goes back to.
  void AnswerBackTo(const char* Key, const TWindow& Window)
  {
    Keys(Key);
    ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Window; })) << VaultState().toStdString();
  }
  // Ends the program from its File menu, as a user does.
  void ExitFromFileMenu()
  {
    Keys("alt+f");
    Pause(500);
    Keys("x");
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
    ASSERT_TRUE(EndVault());
  }
  // The formatted text of the one note's tab, read from the vault once the program has ended.
  QByteArray StoredPage()
  {
    TDatabase DB;
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    TNoteList Notes(DB);
    Notes.Load(QString::number(DB.ReadFieldAsInt64("select idNote from NoteEditView where Title='Chores'")));
    QByteArray RTF;
    if (Notes.Count() == 1)
    {
      Notes.Items(0)->LoadTabs(true);
      RTF = Notes.Items(0)->GetTabs().Items(0)->GetFormatedText().data();
    }
    DB.Close();
    return RTF;
  }

  // The check boxes on the screen, top first: squares with a dark frame (one side 9 to 40
  // pixels; at a zoom that scales them by a fraction one side may come out a pixel shorter), in
  // the column that holds the most of them.
  static QList<QRect> BoxesOnScreen(const QImage& Shot, const QRect& Area)
  {
    const auto Dark = [&](int X, int Y) {
      const QColor C = Shot.pixelColor(X, Y);
      return C.red() < 90 && C.green() < 90 && C.blue() < 90;
    };
    const auto Run = [&](int X, int Y, int DX, int DY) {
      int N = 0;
      while (Area.contains(X + N * DX, Y + N * DY) && Dark(X + N * DX, Y + N * DY))
        ++N;
      return N;
    };
    std::map<int, QList<QRect>> Columns;
    for (int Y = Area.top() + 1; Y < Area.bottom(); ++Y)
      for (int X = Area.left() + 1; X < Area.right(); ++X)
      {
        if (!Dark(X, Y) || Dark(X - 1, Y) || Dark(X, Y - 1))
          continue;
        const int Side = Run(X, Y, 1, 0);
        const int Height = Run(X, Y, 0, 1);
        if (Side < 9 || Side > 40 || std::abs(Height - Side) > 1 || Run(X + Side - 1, Y, 0, 1) < Height - 1 ||
            Run(X, Y + Height - 1, 1, 0) < Side - 1)
          continue;
        Columns[X].append(QRect(X, Y, Side, Height));
      }
    QList<QRect> Best;
    for (const auto& [X, Boxes] : Columns)
      if (Boxes.size() > Best.size())
        Best = Boxes;
    return Best;
  }
  // Pixels of black text in a band of rows to the right of a box: ticked text is grey, its
  // strokes lighter than any core of a black glyph.
  static int BlackRightOf(const QImage& Shot, const QRect& Box, int Width)
  {
    int Count = 0;
    for (int Y = Box.top(); Y <= Box.bottom(); ++Y)
      for (int X = Box.right() + 2; X < Box.right() + Width; ++X)
      {
        const QColor C = Shot.pixelColor(X, Y);
        Count += C.red() < 70 && C.green() < 70 && C.blue() < 70;
      }
    return Count;
  }
  // The bounding box of the pixels that differ between two shots within an area.
  static QRect Changed(const QImage& Before, const QImage& After, const QRect& Area)
  {
    QRect Found;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
      for (int X = Area.left(); X <= Area.right(); ++X)
        if (Before.pixel(X, Y) != After.pixel(X, Y))
          Found |= QRect(X, Y, 1, 1);
    return Found;
  }
  // The same blind to the text caret: it blinks, so two shots may differ by it alone. A caret is
  // a thin upright line, a few device pixels wide at most; a row's run of changed pixels that
  // narrow is left out. What a window or a list covers changes rows far wider than that.
  static QRect ChangedBesidesCaret(const QImage& Before, const QImage& After, const QRect& Area)
  {
    constexpr int CaretWidth = 3;
    QRect Found;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
      for (int X = Area.left(); X <= Area.right();)
      {
        int End = X;
        while (End <= Area.right() && Before.pixel(End, Y) != After.pixel(End, Y))
          ++End;
        if (End - X > CaretWidth)
          Found |= QRect(X, Y, End - X, 1);
        X = End + 1;
      }
    return Found;
  }
  void MoveTo(const QPoint& At) const
  {
    Xdotool({"mousemove", "--sync", QString::number(At.x()), QString::number(At.y())});
  }
};
}  // namespace

TEST_F(NotePointerOnDesktop, BoxesTickByClicksAndLinksOpenByCtrlClickWhileTypingGoesOn)
{
  ZelkTest::TempDir Bin;
  const std::function<QString()> Opened = RecordDesktopOpens(Bin);

  ASSERT_NO_FATAL_FAILURE(StartOnCheckList());
  const QRect Page = Client(MainWindow());
  // The note's page is painted a while after the view switches on a busy machine.
  QImage Before;
  QList<QRect> Boxes;
  WaitUntil([&] {
    Before = Shot("check-list");
    Boxes = BoxesOnScreen(Before, Page);
    return Boxes.size() == 3;
  });
  ASSERT_EQ(Boxes.size(), 3) << "the check list is not on the screen";
  const QRect Milk = Boxes[1];
  const int TextWidth = 6 * Milk.width();
  EXPECT_GT(BlackRightOf(Before, Milk, TextWidth), 10);

  // The second box ticked by a click: its text greys and is struck through; a second click
  // gives it back.
  Click(Milk.center());
  Pause(500);
  const QImage Ticked = Shot("second-box-ticked");
  EXPECT_EQ(BlackRightOf(Ticked, Milk, TextWidth), 0) << "the ticked line is still black";
  EXPECT_GT(BlackRightOf(Ticked, Boxes[0], TextWidth), 10);
  Click(Milk.center());
  Pause(500);
  EXPECT_GT(BlackRightOf(Shot("second-box-unticked"), Milk, TextWidth), 10);

  // Enter at the list's end gives the next line a box; Enter on that empty box line ends the
  // list there.
  Keys("ctrl+End Return");
  Pause(500);
  EXPECT_EQ(BoxesOnScreen(Shot("fourth-box"), Page).size(), 4);
  Keys("Return");
  Pause(500);
  EXPECT_EQ(BoxesOnScreen(Shot("list-ended"), Page).size(), 3);

  // An address typed becomes a link at the blank after it; Ctrl+click hands it to the desktop.
  Type("see www.example.org");
  Pause(300);
  const QImage Plain = Shot("address-typed");
  Type(" ");
  Pause(500);
  const QRect Link = NewLinkPixels(Plain, Shot("address-linked"), Page);
  ASSERT_FALSE(Link.isEmpty()) << "the address did not become a link";
  // Its hint shows while the pointer rests on it.
  const QImage Unhinted = Shot("link-unhinted");
  MoveTo(Link.center() + QPoint(-1, 0));
  Pause(200);
  MoveTo(Link.center());
  Pause(1500);
  const QRect Hint = ChangedBesidesCaret(Unhinted, Shot("link-hint"), Screen().adjusted(0, Link.bottom() + 2, 0, 0));
  EXPECT_FALSE(Hint.isEmpty()) << "no hint under the link";
  Xdotool({"keydown", "ctrl"});
  Xdotool({"click", "1"});
  Xdotool({"keyup", "ctrl"});
  ASSERT_TRUE(WaitUntil([&] { return !Opened().isEmpty(); })) << "xdg-open was not run";
  EXPECT_EQ(Opened().trimmed(), "https://www.example.org");

  // Ctrl and the wheel: one step up from 100 % is 125 %, the boxes a quarter larger.
  MoveTo(Page.center());
  Pause(300);
  Xdotool({"keydown", "ctrl"});
  Xdotool({"click", "4"});
  Xdotool({"keyup", "ctrl"});
  Pause(800);
  Boxes = BoxesOnScreen(Shot("zoom-125"), Page);
  ASSERT_EQ(Boxes.size(), 3);
  EXPECT_NEAR(Boxes[0].width(), Milk.width() * 1.25, 1.5) << Milk.width();
  Xdotool({"keydown", "ctrl"});
  Xdotool({"click", "5"});
  Xdotool({"keyup", "ctrl"});
  Pause(800);

  // Lines down to the bottom of the page, then "@" and three letters of the entries' titles:
  // six entries do not fit below the caret, so the list opens above it.
  MoveTo(Page.bottomRight() - QPoint(30, 30));
  Keys("ctrl+End");
  for (int Line = 0; Line < 40; ++Line)
    Keys("Return");
  Type("pay ");
  Pause(500);
  Before = Shot("before-mention");
  Type("@ban");
  Pause(2000);
  const QImage Listed = Shot("mention-list");
  Keys("Escape");
  Pause(500);
  const QImage Typed = Shot("mention-typed");
  // The caret may show in one shot and not in the other; it stands on the word's line.
  const QRect Popup = ChangedBesidesCaret(Typed, Listed, Screen());
  // The word typed, where the list's left edge is (the caret as the word began).
  const QRect Word = Changed(Before, Typed, QRect(Popup.left() - 4, Page.top(), Popup.width(), Page.height()));
  ASSERT_FALSE(Popup.isEmpty()) << "no list opened";
  ASSERT_FALSE(Word.isEmpty()) << "nothing typed";
  EXPECT_TRUE(Screen().contains(Popup));
  EXPECT_LE(Popup.bottom(), Word.bottom() + 1) << "the list covers the caret's line";
  EXPECT_GT(Popup.height(), 4 * Word.height()) << "the list does not show the six entries";

  // Typed again, the first entry is taken by Enter: the page links to it.
  Keys("BackSpace BackSpace BackSpace BackSpace");
  Type("@ban");
  Pause(2000);
  Keys("Return");
  Pause(500);
  Shot("mention-linked");
  Keys("ctrl+a ctrl+c");
  QString Html;
  WaitWhileWorking([&] { return (Html = Clipboard("text/html")).contains("zelk://"); });
  EXPECT_TRUE(Html.contains("zelk://")) << Html.toStdString();
  EXPECT_TRUE(Clipboard().contains("pay Bank")) << Clipboard().toStdString();
}

// Two cells of a stored table selected with the keyboard, their top side hidden in the visible
// sides dialog of the table properties and their border coloured red: the vault holds the two
// cells without a top border and with the red one, the other cells as they were.
TEST_F(NotePointerOnDesktop, TwoCellsLoseTheirTopSideAndTakeARedBorderInTheTableProperties)
{
  ASSERT_NO_FATAL_FAILURE(StartOnPage([](QTextCursor& Cursor) {
    QTextTable* Table = InsertNoteTable(Cursor, 2, 3);
    const char* Texts[] = {"a1", "b1", "c1", "a2", "b2", "c2"};
    for (int Cell = 0; Cell < 6; ++Cell)
      Table->cellAt(Cell / 3, Cell % 3).firstCursorPosition().insertText(Texts[Cell]);
  }));
  const QRect Page = Client(MainWindow());
  Click(QPoint(Page.left() + Page.width() * 2 / 3, Page.top() + Page.height() / 2));
  // The first two cells of the first row: from the first cell's start across into the second.
  Keys("ctrl+Home Right shift+Right shift+Right shift+Right");
  Pause(300);
  const QImage Before = Shot("cells-selected");
  Keys("Menu");
  Pause(600);
  Shot("cells-menu");
  const TWindow Properties = OpenDialog(MainWindow(), "i");
  ASSERT_FALSE(Properties.isEmpty()) << VaultState().toStdString();
  Keys("ctrl+Tab");
  Pause(400);
  Shot("cells-page");
  ASSERT_FALSE(OpenDialog(Properties, "alt+v").isEmpty()) << "no visible sides dialog";
  Keys("alt+t");
  Pause(300);
  Shot("visible-sides-top-off");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Properties; })) << VaultState().toStdString();
  // The border colour's list: the automatic choice, then black, grey, silver, white, red.
  Keys("alt+b");
  Pause(500);
  Shot("border-colors");
  Keys("Down Down Down Down Down Down Return");
  Pause(400);
  Shot("border-red");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << VaultState().toStdString();
  Keys("ctrl+End");
  Pause(500);
  const QImage After = Shot("cells-red");
  int Red = 0;
  for (int Y = Page.top(); Y <= Page.bottom(); ++Y)
    for (int X = Page.left(); X <= Page.right(); ++X)
    {
      const QColor C = After.pixelColor(X, Y);
      Red += C.red() > 200 && C.green() < 60 && C.blue() < 60 && Before.pixelColor(X, Y) != C;
    }
  EXPECT_GT(Red, 20) << "no red border on the page";

  ASSERT_NO_FATAL_FAILURE(ExitFromFileMenu());
  const QByteArray RTF = StoredPage();
  EXPECT_EQ(RTF.count("\\clbrdrt\\brdrnone"), 2) << RTF.toStdString();
  EXPECT_TRUE(RTF.contains("\\red255\\green0\\blue0")) << RTF.toStdString();
}

TEST_F(NotePointerOnDesktop, ATableTakesASunkenBorderThreePixelsWideFromTheTableProperties)
{
  TWindow Properties;
  ASSERT_NO_FATAL_FAILURE(Properties = OpenTableProperties(2, 2, 0, 0, "a1"));
  ASSERT_FALSE(Properties.isEmpty()) << VaultState().toStdString();
  ASSERT_FALSE(OpenDialog(Properties, "alt+b").isEmpty()) << "no table border dialog";
  Shot("table-border-flat");
  // Flat, the type the table has, made sunken; then 3 pixels typed into the width list.
  Keys("alt+s");
  Keys("alt+w");
  Pause(200);
  Type("3");
  Pause(400);
  Shot("table-border-sunken-3");
  ASSERT_NO_FATAL_FAILURE(AnswerBackTo("Return", Properties));
  ASSERT_NO_FATAL_FAILURE(AnswerBackTo("Return", MainWindow()));
  Pause(500);
  Shot("table-sunken");

  ASSERT_NO_FATAL_FAILURE(ExitFromFileMenu());
  const QByteArray RTF = StoredPage();
  EXPECT_TRUE(RTF.contains("\\trbrdrt\\brdrinset\\brdrw45")) << RTF.toStdString();
}

// The table's colour and a cell's chosen by keys on the table properties' pages, each with a
// look at the background dialog, whose preview shows the table's colour as chosen: the page shows
// both colours and the vault holds them, the table's in every row.
TEST_F(NotePointerOnDesktop, ATableAndACellTakeTheirColoursWithALookAtTheBackground)
{
  TWindow Properties;
  ASSERT_NO_FATAL_FAILURE(Properties = OpenTableProperties(2, 2, 0, 0, "a1"));
  ASSERT_FALSE(Properties.isEmpty()) << VaultState().toStdString();
  // The colour lists: the choice of none, then black, grey, silver, white, red, gold, yellow,
  // green, cyan.
  Keys("alt+c");
  Pause(500);
  Keys("Down Down Down Down Down Down Down Down Return");
  Pause(300);
  const TWindow TableBack = OpenDialog(Properties, "alt+a");
  ASSERT_FALSE(TableBack.isEmpty()) << "no background dialog";
  const QImage Preview = Shot("table-background");
  int Yellow = 0;
  const QRect Dialog = Frame(TableBack);
  for (int Y = Dialog.top(); Y <= Dialog.bottom(); ++Y)
    for (int X = Dialog.left(); X <= Dialog.right(); ++X)
      Yellow += Preview.pixelColor(X, Y) == QColor(Qt::yellow);
  EXPECT_GT(Yellow, 2000) << "the preview does not show the table's yellow";
  ASSERT_NO_FATAL_FAILURE(AnswerBackTo("Return", Properties));
  Keys("ctrl+Tab");
  Pause(400);
  Keys("alt+c");
  Pause(500);
  Keys("Down Down Down Down Down Down Down Down Down Down Return");
  Pause(300);
  ASSERT_FALSE(OpenDialog(Properties, "alt+a").isEmpty()) << "no background dialog for the cells";
  Shot("cell-background");
  ASSERT_NO_FATAL_FAILURE(AnswerBackTo("Escape", Properties));
  ASSERT_NO_FATAL_FAILURE(AnswerBackTo("Return", MainWindow()));
  Keys("ctrl+End");
  Pause(500);
  const QImage After = Shot("table-coloured");
  const QRect Page = Client(MainWindow());
  int Cyan = 0;
  Yellow = 0;
  for (int Y = Page.top(); Y <= Page.bottom(); ++Y)
    for (int X = Page.left(); X <= Page.right(); ++X)
    {
      const QColor C = After.pixelColor(X, Y);
      Cyan += C == QColor(Qt::cyan);
      Yellow += C == QColor(Qt::yellow);
    }
  EXPECT_GT(Cyan, 200) << "no cyan cell on the page";
  EXPECT_GT(Yellow, 200) << "no yellow table on the page";

  ASSERT_NO_FATAL_FAILURE(ExitFromFileMenu());
  const QByteArray RTF = StoredPage();
  EXPECT_EQ(RTF.count("\\trcbpat"), 2) << RTF.toStdString();
  EXPECT_TRUE(RTF.contains("\\red255\\green255\\blue0")) << RTF.toStdString();
  EXPECT_TRUE(RTF.contains("\\red0\\green255\\blue255")) << RTF.toStdString();
}

// The table's top side taken away by keys in the visible-sides dialog of the table page: the page
// shows no line above the table, and the vault holds the first row's cells without a top side.
TEST_F(NotePointerOnDesktop, ATableLosesItsTopSideFromTheTablePage)
{
  TWindow Properties;
  ASSERT_NO_FATAL_FAILURE(Properties = OpenTableProperties(2, 3, 0, 0, "a1"));
  ASSERT_FALSE(Properties.isEmpty()) << VaultState().toStdString();
  ASSERT_FALSE(OpenDialog(Properties, "alt+v").isEmpty()) << "no visible sides dialog for the table";
  Keys("alt+t");
  Pause(300);
  Shot("table-sides-top-off");
  ASSERT_NO_FATAL_FAILURE(AnswerBackTo("Return", Properties));
  ASSERT_NO_FATAL_FAILURE(AnswerBackTo("Return", MainWindow()));
  Keys("ctrl+End");
  Pause(500);
  Shot("table-without-top");

  ASSERT_NO_FATAL_FAILURE(ExitFromFileMenu());
  const QByteArray RTF = StoredPage();
  EXPECT_EQ(RTF.count("\\clbrdrt\\brdrnone"), 3) << RTF.toStdString();
}
