#include "FirebirdTools.h"
#include "NginxServer.h"
#include "TestPictures.h"
#include "VaultDesktop.h"

#include <QApplication>
#include <QBuffer>
#include <QScreen>
#include <QStyle>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <QDebug>

// The notes view as a user meets it: switched on in the settings, reached with Ctrl+3, a note
// typed without the mouse, and the note and its page there again after the next start.
namespace
{
class NotesOnDesktop : public TVaultDesktop
{
protected:
  int Shown(int module) const { return VaultLog().count(QStringLiteral("SetViewMode %1").arg(module)); }
  bool ShownAgain(int module, int before) const
  {
    return WaitWhileWorking([&] { return Shown(module) > before; });
  }
  // The test vault with the notes switched on in the settings, and the notes shown by Ctrl+3;
  // firstRun is done in the vault before the notes are switched on.
  void StartOnNotes(const std::function<void()>& firstRun = {})
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    if (firstRun)
    {
      ASSERT_NO_FATAL_FAILURE(firstRun());
    }
    ASSERT_TRUE(EndVault());
    SetSetting("Options", "EnabledModules", "36");
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ShownAgain(6, 0)) << VaultLog().toStdString();
    Keys("ctrl+3");
    ASSERT_TRUE(ShownAgain(3, 0)) << VaultLog().toStdString();
  }
  // Pixels of the window in the red of the spelling underline that were not red before (the
  // status bar's texts may be red too).
  int NewRedPixels(const QImage& before, const QImage& after)
  {
    const auto red = [](const QColor& color) {
      // The wave is drawn smoothed: its red is blended with the page's white.
      return color.red() >= 150 && color.red() - color.green() >= 60 && color.red() - color.blue() >= 60;
    };
    const QRect client = Client(MainWindow());
    int count = 0;
    for (int y = client.top(); y < client.bottom(); ++y)
      for (int x = client.left(); x < client.right(); ++x)
        count += red(after.pixelColor(x, y)) && !red(before.pixelColor(x, y));
    return count;
  }
  // The notes shown, and a new note titled with the keyboard, its page to type in.
  void StartOnNewNote(const QString& title, const std::function<void()>& firstRun = {})
  {
    StartOnNotes(firstRun);
    ASSERT_FALSE(HasFatalFailure());
    Pause(800);
    Keys("Insert");
    Pause(800);
    Type(title);
    Keys("Return");
    Pause(500);
  }
  // The program ended from its menu, the note's tab given a red page as another user would, and
  // the notes shown again after the next start: a red page finds the toolbar (and what the page
  // holds) on the screen.
  // More statements run beside, while the program is not running.
  void RestartWithARedPage(const QString& vault, const QString& moreStatements = {})
  {
    Keys("alt+f");
    Pause(500);
    Keys("x");
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
    ASSERT_TRUE(EndVault());
    ASSERT_EQ(ZelkTest::Isql(vault, "update NoteTabs set BackColor = 255; " + moreStatements + "commit;").ExitCode, 0);
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ShownAgain(3, 0)) << VaultLog().toStdString();
    // Until the red page is painted: a busy machine paints it seconds later.
    WaitUntil(
      [&] {
        const QImage Screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect Window = Client(MainWindow()) & Screen.rect();
        int Red = 0;
        for (int Y = Window.top(); Y < Window.bottom(); Y += 4)
          for (int X = Window.left(); X < Window.right(); X += 4)
          {
            const QColor Pixel = Screen.pixelColor(X, Y);
            Red += Pixel.red() > 200 && Pixel.green() < 60 && Pixel.blue() < 60;
          }
        return Red > 1000;
      },
      20000);
    Pause(1000);
  }
  double Scale() const
  {
    return qEnvironmentVariableIsSet("ZELK_DESKTOP_SCALE") ? qEnvironmentVariable("ZELK_DESKTOP_SCALE").toDouble()
                                                           : 1.0;
  }
  // The note's tab strip in the main window: its row, on the zoom panel's height, and on it the
  // tabs' names and the add button's plus, each a group of columns with ink (first and last).
  int StripRow() const { return Client(MainWindow()).bottom() - int(41 * Scale()); }
  QList<QPair<int, int>> StripItems(const QImage& Screen) const
  {
    const QRect Window = Client(MainWindow());
    const int Row = StripRow();
    QList<QPair<int, int>> Items;
    const int Right = Window.right() - int(260 * Scale());
    int Gap = 1000;
    for (int X = Window.left() + int(200 * Scale()); X < Right; ++X)
    {
      bool Ink = false;
      for (int Y = Row - int(6 * Scale()); Y <= Row + int(6 * Scale()) && !Ink; ++Y)
      {
        // Dark text, or the selected tab's name in the highlight's blue.
        const QColor Pixel = Screen.pixelColor(X, Y);
        Ink = qGray(Pixel.rgb()) < 100 || Pixel.blue() - Pixel.red() > 80;
      }
      if (!Ink)
      {
        ++Gap;
        continue;
      }
      // Wider than a blank between a name's words.
      if (Gap > int(8 * Scale()) || Items.isEmpty())
        Items.append({X, X});
      else
        Items.last().second = X;
      Gap = 0;
    }
    return Items;
  }
  // The selection of the page made a link to an item with the keyboard: Ctrl+K, the item kind,
  // its picker, Search typed in the picker's search box, Row (keys from the first row found)
  // and Enter there, then Enter in the link dialog. The link's new pixels on the window, empty
  // (with a failure noted) when a step did not come.
  QRect LinkSelectionToItem(const QString& Search, const QString& Row, const QString& Step)
  {
    const QImage Before = Shot(Step + "-selected");
    Keys("ctrl+k");
    const TWindow Dialog = WaitForActiveWindowOtherThan(MainWindow());
    if (Dialog.isEmpty())
    {
      ADD_FAILURE() << "no link dialog " << VaultState().toStdString();
      return {};
    }
    Pause(500);
    Keys("alt+i alt+b");
    if (WaitForActiveWindowOtherThan(Dialog).isEmpty())
    {
      ADD_FAILURE() << "no item picker";
      return {};
    }
    Pause(800);
    Keys("alt+s");
    Type(Search);
    Pause(800);
    Keys("Tab Home " + Row);
    Pause(300);
    Shot(Step + "-in-picker");
    Keys("Return");
    if (!WaitWhileWorking([&] { return ActiveWindow() == Dialog; }))
    {
      ADD_FAILURE() << "the picker stays open";
      return {};
    }
    Pause(400);
    Shot(Step + "-picked");
    Keys("Return");
    if (!WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); }))
    {
      ADD_FAILURE() << VaultState().toStdString();
      return {};
    }
    Pause(500);
    return NewLinkPixels(Before, Shot(Step + "-inserted"), Client(MainWindow()));
  }
  void CtrlClick(QPoint At) const
  {
    Xdotool({"mousemove", "--sync", QString::number(At.x()), QString::number(At.y())});
    Xdotool({"keydown", "ctrl"});
    Xdotool({"click", "1"});
    Xdotool({"keyup", "ctrl"});
  }
  // Another program offering the files to drag, shown: its window's middle, where a drag starts.
  QPoint StartDragSource(QProcess& Source, const QStringList& Files, QByteArray& Said,
                         const std::function<bool(const QByteArray&)>& Says)
  {
    Source.setProcessEnvironment(Environment());
    Source.start(ZelkTest::RuntimePath("zelk_file_drag_source"), QStringList{"DragSource"} + Files);
    if (!Says("shown"))
    {
      ADD_FAILURE() << Source.readAllStandardError().toStdString();
      return {};
    }
    Pause(800);
    QProcess Search;
    Search.setProcessEnvironment(Environment());
    Search.start("xdotool", {"search", "--name", "^DragSource$"});
    Search.waitForFinished(5000);
    const TWindow SourceWindow = QString::fromLatin1(Search.readAllStandardOutput()).split('\n').first().trimmed();
    if (SourceWindow.isEmpty())
    {
      ADD_FAILURE() << "the other program's window is not there " << Said.toStdString();
      return {};
    }
    return Client(SourceWindow).center();
  }
};
}

TEST_F(NotesOnDesktop, ANoteTypedWithTheKeyboardIsThereAfterASwitchAndTheNextStart)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  Pause(800);
  Shot("notes-empty");
  Keys("Insert");
  Pause(800);
  Type("Shopping");
  Shot("title-typed");
  Keys("Return");
  Pause(500);
  Type("Milk");
  Keys("Return");
  Type("Eggs");
  Pause(500);
  Shot("page-typed");

  const int passwords = Shown(6);
  Keys("ctrl+6");
  ASSERT_TRUE(ShownAgain(6, passwords));
  Pause(500);
  const int notes = Shown(3);
  Keys("ctrl+3");
  ASSERT_TRUE(ShownAgain(3, notes));
  Pause(800);
  Shot("notes-again");
  // The View menu lists both modules and the page's wrapping.
  Keys("alt+v");
  Pause(500);
  Shot("view-menu");
  Keys("Escape");
  Pause(300);
  EXPECT_EQ(NotePageText(), "Milk\nEggs");

  // The page follows the window's size once the resize has paused for two seconds.
  Xdotool({"windowsize", MainWindow(), "800", "600"});
  Pause(3000);
  Shot("800x600");
  // + twice on the zoom panel, the last button of the page's bottom row.
  const QRect client = Client(MainWindow());
  const QPoint plus(client.right() - int(18 * Scale()), client.bottom() - int(41 * Scale()));
  Click(plus);
  Pause(300);
  Click(plus);
  Pause(800);
  Shot("zoom-120");
  // The percentage left of the buttons and the slider offers the usual sizes: 200 %.
  Click(plus - QPoint(int(180 * Scale()), 0));
  Pause(500);
  Shot("zoom-menu");
  Keys("Down Down Down Return");
  Pause(800);
  Shot("zoom-200");
  // The rulers from the View menu, above the page and beside it.
  Keys("alt+v");
  Pause(500);
  Keys("r");
  Pause(800);
  Shot("rulers");
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(3000);
  Shot("large");
  Keys("alt+v");
  Pause(500);
  Keys("r");
  Pause(800);

  // File > Exit stores the page.
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());

  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ShownAgain(3, 0)) << "the vault did not open on the notes; " << VaultLog().toStdString();
  Pause(1000);
  Shot("reopened");
  EXPECT_EQ(NotePageText(), "Milk\nEggs");
  ASSERT_TRUE(EndVault());
}

// A picture pasted into the page shows size handles when clicked; its corner dragged with the
// mouse sizes it, and the vault keeps it as a picture the user sized.
TEST_F(NotesOnDesktop, APicturePastedAndClickedIsSizedByItsCornerHandle)
{
  StartOnNewNote("Picture");
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);

  // Another program puts a page with a picture of 160 by 80 pixels on the clipboard.
  const ZelkTest::TempDir Dir;
  QImage Picture(160, 80, QImage::Format_RGB32);
  Picture.fill(QColor(0, 128, 160));
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(Picture.save(&Buffer, "PNG"));
  ZelkTest::WriteFile(Dir.File("picture.html"),
                      "<html><body><img src=\"data:image/png;base64," + Png.toBase64() + "\"></body></html>");
  // xclip stays to serve the clipboard until another program takes it or the screen goes.
  QProcess Xclip;
  Xclip.setProcessEnvironment(Environment());
  Xclip.start("xclip", {"-selection", "clipboard", "-t", "text/html", "-i", Dir.File("picture.html")});
  ASSERT_TRUE(Xclip.waitForFinished(5000));
  Pause(300);
  Keys("ctrl+v");
  Pause(800);

  // The picture stands at the page's top left, after the page's inset.
  const QRect Page = Client(MainWindow());
  QImage Screen = Shot("picture-pasted");
  QPoint Found;
  for (int Y = Page.top(); Y < Page.bottom() && Found.isNull(); Y += 2)
    for (int X = Page.left(); X < Page.right() && Found.isNull(); X += 2)
      if (Screen.pixelColor(X, Y) == QColor(0, 128, 160))
        Found = QPoint(X, Y);
  ASSERT_FALSE(Found.isNull()) << "the pasted picture is not on the page";
  const double Factor = Scale();
  Click(Found + QPoint(int(40 * Factor), int(20 * Factor)));
  Pause(500);
  Shot("picture-selected");
  // The corner handle at the picture's bottom right, dragged 80 pixels to the right.
  const QPoint Corner = Found + QPoint(int(160 * Factor) - 1, int(80 * Factor) - 1);
  Xdotool({"mousemove", "--sync", QString::number(Corner.x()), QString::number(Corner.y()), "mousedown", "1"});
  Pause(200);
  Xdotool({"mousemove", "--sync", QString::number(Corner.x() + int(40 * Factor)), QString::number(Corner.y())});
  Pause(200);
  Xdotool({"mousemove", "--sync", QString::number(Corner.x() + int(80 * Factor)), QString::number(Corner.y()),
           "mouseup", "1"});
  Pause(800);
  Screen = Shot("picture-sized");
  // Half as wide again, and as high as keeps its shape (still selected, so in the selection's
  // tint all over).
  const QColor Inside = Screen.pixelColor(Found + QPoint(int(10 * Factor), int(10 * Factor)));
  EXPECT_EQ(Screen.pixelColor(Found + QPoint(int(230 * Factor), int(110 * Factor))), Inside);
  EXPECT_NE(Screen.pixelColor(Found + QPoint(int(250 * Factor), int(130 * Factor))), Inside);

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select ResizedImages from NoteTabs;"), QStringList{"0"});
}

TEST_F(NotesOnDesktop, AMisspeltWordIsUnderlinedAsItIsTypedAndNoLongerOnceMended)
{
  StartOnNewNote("Spelling");
  ASSERT_FALSE(HasFatalFailure());
  Type("Milk and bread");
  Pause(800);
  const QImage Right = Shot("spelt-right");
  Type(" and egggs ");
  Pause(800);
  EXPECT_GT(NewRedPixels(Right, Shot("misspelt")), 0);
  // The extra letter taken out with the keyboard: the mark goes.
  Keys("BackSpace Left Left BackSpace");
  Pause(800);
  EXPECT_EQ(NewRedPixels(Right, Shot("mended")), 0);
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
}

namespace
{
// Where the formatting toolbar's parts are on a screenshot of a page painted in pure red: above
// the page, the colour buttons' bars (black for the font colour, a grey outline for a colour
// that is none).
struct TToolbarOnScreen
{
  QRect Page;
  QList<QPoint> BlackBars;  // the bars' centres, row by row
  QList<QPoint> GreyBars;
  QList<int> BlackWidths, GreyWidths;

  TToolbarOnScreen(const QImage& Screen, double Scale)
  {
    const QColor Red(255, 0, 0);
    for (int Y = 0; Y < Screen.height(); Y += 2)
      for (int X = 0; X < Screen.width(); X += 2)
        if (Screen.pixelColor(X, Y) == Red)
          Page |= QRect(X, Y, 1, 1);
    if (Page.isEmpty())
      return;
    const int MinBar = int(9 * Scale);
    for (int Y = std::max(1, Page.top() - int(120 * Scale)); Y < Page.top(); ++Y)
      for (const auto& [Grey, Bars] : {std::pair{false, &BlackBars}, {true, &GreyBars}})
      {
        // At a screen's scale a picture is blended into the pixels it falls on: the outline's grey
        // (160) comes near it, the black stays black inside.
        const auto Colour = [&Screen, Grey](int X, int Y) {
          const QColor C = Screen.pixelColor(X, Y);
          const bool Neutral = C.red() == C.green() && C.green() == C.blue();
          return Neutral && (Grey ? std::abs(C.red() - 160) <= 28 : C.red() <= 0x20);
        };
        int Start = -1;
        for (int X = Page.left(); X <= Page.right() + 1; ++X)
        {
          const bool In = X <= Page.right() && Colour(X, Y);
          if (In && Start < 0)
            Start = X;
          if (!In && Start >= 0)
          {
            // A bar's top edge: the row above it is not of its colour, and its left and right edges
            // go down two to three rows (and a blended one at a screen's scale).
            int Height = 0;
            while (Height < 8 && Colour(Start, Y + Height))
              ++Height;
            bool Hollow = false;
            for (int Inside = Y + 1; Inside < Y + Height - 1; ++Inside)
              Hollow = Hollow || !Colour((Start + X) / 2, Inside);
            // The grey is an outline, hollow inside.
            const bool Edged = !Colour(Start + 1, Y - 1) && Height >= 2 && Height <= int(std::ceil(3 * Scale)) + 1 &&
                               Colour(X - 1, Y + Height - 1) && Hollow == Grey;
            if (X - Start >= MinBar && X - Start <= int(20 * Scale) && Edged)
            {
              Bars->append(QPoint((Start + X - 1) / 2, Y));
              (Grey ? GreyWidths : BlackWidths).append(X - Start);
            }
            Start = -1;
          }
        }
      }
    // Every bar is as wide as the font colour's.
    if (BlackWidths.size() == 1)
      for (int I = int(GreyBars.size()) - 1; I >= 0; --I)
        if (std::abs(GreyWidths[I] - BlackWidths[0]) > 2)
        {
          GreyBars.removeAt(I);
          GreyWidths.removeAt(I);
        }
  }
};
}  // namespace

// The toolbar used as a user uses it, on a page whose tab has a red page colour of its own: the
// last line made bold by its key, its size typed into the size box, struck out by Alt+X, raised
// by the superscript button and the page's colour taken away by the page colour button; Ctrl+Z
// steps back through each change in order and Ctrl+Y forward again. Wrapped into rows every item
// shows; as the window narrows, items leave the toolbar for the overflow menus.
TEST_F(NotesOnDesktop, TheToolbarsChangesUndoAndRedoInOrder)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Pause(800);
  Keys("Insert");
  Pause(800);
  Type("Styles");
  Keys("Return");
  Pause(500);
  Type("Hello world");
  Pause(300);
  RestartWithARedPage(Vault);
  ASSERT_FALSE(HasFatalFailure());
  const double Factor = Scale();
  TToolbarOnScreen Bar(Shot("red-page"), Factor);
  ASSERT_FALSE(Bar.Page.isEmpty()) << "the page is not red";
  Click(Bar.Page.center());
  Pause(300);
  // The last line selected; what the page copies of it, as HTML.
  const auto Copied = [&] {
    Keys("ctrl+End shift+Home ctrl+c");
    Pause(400);
    QProcess Xclip;
    Xclip.setProcessEnvironment(Environment());
    Xclip.start("xclip", {"-o", "-selection", "clipboard", "-t", "text/html"});
    Xclip.waitForFinished(5000);
    return QString::fromUtf8(Xclip.readAllStandardOutput());
  };
  Keys("ctrl+End shift+Home ctrl+b");
  Pause(400);
  Shot("bold");
  EXPECT_TRUE(Copied().contains("font-weight:700"));

  // Wrapped rows from the palette of the toolbar's items, opened by a right click on the
  // toolbar; the row choice is the palette's last control.
  const QPoint OnToolbar(Bar.Page.left() + int(4 * Factor), Bar.Page.top() - int(12 * Factor));
  const auto OpenPalette = [&] {
    Xdotool({"mousemove", "--sync", QString::number(OnToolbar.x()), QString::number(OnToolbar.y()), "click", "3"});
    Pause(800);
  };
  OpenPalette();
  Shot("palette");
  Keys("shift+Tab Down");
  Pause(500);
  Shot("palette-rows");
  Keys("Escape");
  Pause(800);
  Bar = TToolbarOnScreen(Shot("wrapped"), Factor);
  ASSERT_EQ(Bar.BlackBars.size(), 1) << "the font colour's bar";
  ASSERT_EQ(Bar.GreyBars.size(), 3) << "the highlight, paragraph and page colours' bars: "
                                    << QDebug::toString(Bar.GreyBars).toStdString();
  // In rows the items stand in their order: the size box, size up and down, bold, italic,
  // underline, strike-out, subscript, superscript, font colour, highlight; one button's width
  // apart, the colour buttons wider by the arrow of their menus.
  const int Arrow = qRound(QApplication::style()->pixelMetric(QStyle::PM_MenuButtonIndicator) * Factor);
  const int Width = Bar.GreyBars[0].x() - Bar.BlackBars[0].x() - Arrow;
  ASSERT_GT(Width, int(12 * Factor));
  const int IconUp = int(7 * Factor);
  const QPoint FontColour = Bar.BlackBars[0] - QPoint(0, IconUp);
  // The size box's field, left of its arrow.
  Click(FontColour - QPoint(8 * Width + Width / 2 + int(28 * Factor), 0));
  Pause(300);
  Keys("ctrl+a");
  Type("18");
  Keys("Return");
  Pause(400);
  Shot("size-18");
  EXPECT_TRUE(Copied().contains("font-size:18pt"));
  Keys("alt+x");
  Pause(400);
  EXPECT_TRUE(Copied().contains("line-through"));
  Click(FontColour - QPoint(Width, 0));
  Pause(400);
  Shot("superscript");
  EXPECT_TRUE(Copied().contains("font-size:14pt")) << "three quarters of 18 points, raised";
  Click(Bar.GreyBars[2] - QPoint(0, IconUp));
  Pause(800);
  EXPECT_TRUE(TToolbarOnScreen(Shot("page-colour"), Factor).Page.isEmpty()) << "the page is still red";

  // Back through every change, the page colour in its place among them, and forward again.
  struct TStep
  {
    const char* Keys;
    bool Bold, Size18, Strike, Raised, Red;
  };
  const TStep Steps[] = {
    {"ctrl+z", true, false, true, true, true},    {"ctrl+z", true, true, true, false, true},
    {"ctrl+z", true, true, false, false, true},   {"ctrl+z", true, false, false, false, true},
    {"ctrl+z", false, false, false, false, true}, {"ctrl+y", true, false, false, false, true},
    {"ctrl+y", true, true, false, false, true},   {"ctrl+y", true, true, true, false, true},
    {"ctrl+y", true, false, true, true, true},    {"ctrl+y", true, false, true, true, false},
  };

  int Index = 0;
  for (const TStep& Step : Steps)
  {
    Keys(Step.Keys);
    Pause(500);
    const QImage Screen = Shot(QString("step-%1-%2").arg(++Index).arg(Step.Keys));
    const QString Html = Copied();
    EXPECT_EQ(Html.contains("font-weight:700"), Step.Bold) << Index;
    EXPECT_EQ(Html.contains("font-size:18pt"), Step.Size18) << Index;
    EXPECT_EQ(Html.contains("line-through"), Step.Strike) << Index;
    EXPECT_EQ(Html.contains("font-size:14pt"), Step.Raised) << Index;
    EXPECT_EQ(!TToolbarOnScreen(Screen, Factor).Page.isEmpty(), Step.Red) << Index;
  }

  // The page colour taken back: the page is red again.
  Keys("ctrl+z");
  Pause(500);
  // Strike-out unticked in the palette (the eighth toggle): in rows the font colour moves up by
  // one button.
  OpenPalette();
  Keys("Tab Tab Tab Tab Tab Tab Tab space");
  Pause(500);
  Shot("strike-unticked");
  Keys("Escape");
  Pause(800);
  const TToolbarOnScreen WithoutStrike(Shot("without-strike"), Factor);
  ASSERT_EQ(WithoutStrike.BlackBars.size(), 1);
  EXPECT_EQ(WithoutStrike.BlackBars[0].y(), Bar.BlackBars[0].y());
  EXPECT_NEAR(WithoutStrike.BlackBars[0].x(), Bar.BlackBars[0].x() - Width, 2) << "a button less before it";

  // One row again, and the window narrowed in steps: the items leave for the overflow menus.
  OpenPalette();
  Keys("shift+Tab Up Escape");
  Pause(800);
  for (const int Width : {1300, 1100, 900, 750, 600})
  {
    Xdotool({"windowsize", MainWindow(), QString::number(int(Width * Factor)), QString::number(int(700 * Factor))});
    Pause(1500);
    Shot(QString("width-%1").arg(Width));
  }
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(1500);
  Shot("wide-again");

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select BackColor from NoteTabs;"), QStringList{"255"})
    << "the vault keeps the page's colour as it was shown last";
}

// In the dark theme the toolbar's pictures are drawn in the theme's light text colour on its dark
// ground, the page keeping its own red.
TEST_F(NotesOnDesktop, TheToolbarIsLegibleInTheDarkTheme)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Pause(800);
  Keys("Insert");
  Pause(800);
  Type("Dark");
  Keys("Return");
  Pause(500);
  Type("Night");
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  ASSERT_EQ(ZelkTest::Isql(Vault, "update NoteTabs set BackColor = 255; commit;").ExitCode, 0);
  SetSetting("Options", "Theme", "1");

  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ShownAgain(3, 0)) << VaultLog().toStdString();
  // Until the note's red page is painted: a busy machine paints it late.
  WaitUntil(
    [&] {
      return !TToolbarOnScreen(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), Scale()).Page.isEmpty();
    },
    20000);
  Pause(1000);
  const QImage Screen = Shot("dark-toolbar");
  const TToolbarOnScreen Bar(Screen, Scale());
  ASSERT_FALSE(Bar.Page.isEmpty()) << "the page is not red";
  // The band of the toolbar above the page.
  const QRect Band(Bar.Page.left(), Bar.Page.top() - int(24 * Scale()), Bar.Page.width(), int(20 * Scale()));
  qint64 Dark = 0, Light = 0, All = 0;
  for (int Y = Band.top(); Y <= Band.bottom(); ++Y)
    for (int X = Band.left(); X <= Band.right(); ++X)
    {
      const int Grey = qGray(Screen.pixel(X, Y));
      Dark += Grey < 90;
      Light += Grey > 170;
      ++All;
    }
  EXPECT_GT(double(Dark) / All, 0.5) << "the toolbar's ground is not dark";
  EXPECT_GT(double(Light) / All, 0.02) << "the toolbar's pictures are not light";
}

TEST_F(NotesOnDesktop, TheRulersCornerSquareGoesThroughTheTabKindsAtEachClick)
{
  StartOnNewNote("Ruler");
  ASSERT_FALSE(HasFatalFailure());
  Type("Tabs");
  Pause(500);
  const QImage Plain = Shot("no-rulers");
  Keys("alt+v");
  Pause(500);
  Keys("r");
  // The square at the rulers' corner: where the rulers' top left came to be, right of the note
  // tree, in the window's upper half. The rulers count as shown once their top stays and their
  // strip (where no caret blinks) looks the same at two looks in a row.
  const QRect Window = Client(MainWindow());
  const QRect Area(Window.left() + int(150 * Scale()), Window.top(), Window.width() - int(180 * Scale()),
                   Window.height() / 2);
  const auto RulersTop = [&](const QImage& Screen) {
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
      for (int X = Area.left(); X <= Area.right(); ++X)
        if (Plain.pixel(X, Y) != Screen.pixel(X, Y))
          return Y;
    return -1;
  };
  int Top = -1;
  QImage Strip;
  const QImage Rulers = ShotOnceShown("rulers", [&](const QImage& Screen) {
    const int Now = RulersTop(Screen);
    const QImage Was = std::exchange(Strip, Now < 0 ? QImage() : Screen.copy(Area.left(), Now, Area.width(), int(30 * Scale())));
    return Now >= 0 && std::exchange(Top, Now) == Now && Was == Strip;
  });
  ASSERT_GE(Top, 0) << "the rulers did not show";
  int LeftEdge = Area.right();
  for (int Y = Top; Y < Top + int(15 * Scale()); ++Y)
    for (int X = Area.left(); X < LeftEdge; ++X)
      if (Plain.pixel(X, Y) != Rulers.pixel(X, Y))
        LeftEdge = X;
  const QPoint Corner(LeftEdge + int(9 * Scale()), Top + int(9 * Scale()));
  const QRect Square(Corner - QPoint(int(6 * Scale()), int(6 * Scale())), QSize(int(12 * Scale()), int(12 * Scale())));
  QImage Last = Shot("left-tab");
  const QImage Left = Last.copy(Square);
  QImage Kinds[4] = {Left};
  const char* Names[4] = {"left-tab", "centre-tab", "right-tab", "decimal-tab"};
  for (int Kind = 1; Kind <= 4; ++Kind)
  {
    // Away first: a move to where the pointer is already would wait for a motion that never comes.
    Xdotool({"mousemove", QString::number(Corner.x() + 40), QString::number(Corner.y() + 40)});
    Click(Corner);
    // Each click shows the next kind: the square is looked at until it changed (back to the
    // left tab at the fourth).
    const QImage Before = Kinds[Kind - 1];
    Last = ShotOnceShown(Names[Kind % 4], [&](const QImage& Screen) {
      return Kind < 4 ? Screen.copy(Square) != Before : Screen.copy(Square) == Left;
    });
    const QImage Now = Last.copy(Square);
    if (Kind < 4)
    {
      Kinds[Kind] = Now;
      // Each kind looks unlike the ones before it.
      for (int Earlier = 0; Earlier < Kind; ++Earlier)
        EXPECT_NE(Now, Kinds[Earlier]) << Names[Kind] << " looks like " << Names[Earlier];
    }
    else
      EXPECT_EQ(Now, Left) << "the fourth click comes back to the left tab";
  }

  // A tab typed before the word; a click on the ruler's text column places a stop that moves
  // the word to it, and the stop dragged off the ruler lets the word go back.
  Keys("Home");
  Keys("Tab");
  // The first line of the page, right of the vertical ruler.
  const QRect Line(Corner.x() + int(14 * Scale()), Top + int(30 * Scale()), Area.right() - Corner.x(), int(30 * Scale()));
  // Where the word starts: the first column with a little ink, past the caret's tall one; the
  // caret's blink may take a pixel of the word's edge.
  const auto WordStart = [&](const QImage& Screen) {
    for (int X = Line.left(); X <= Line.right(); ++X)
    {
      int Ink = 0;
      for (int Y = Line.top(); Y <= Line.bottom(); ++Y)
        Ink += qGray(Screen.pixel(X, Y)) < 128;
      if (Ink > 0 && Ink <= int(6 * Scale()))
        return X;
    }
    return -1;
  };
  // Where the word starts once it is where Holds wants it, looked at again as long as the program
  // works; where it starts at the last look when it never is.
  const auto WordOnceAt = [&](const QString& Step, const std::function<bool(int)>& Holds) {
    int At = -1;
    ShotOnceShown(Step, [&](const QImage& Screen) { return Holds(At = WordStart(Screen)); });
    return At;
  };
  const int Untabbed = WordStart(Last);
  const int Default = WordOnceAt("tab-default", [&](int At) { return At > 0 && At > Untabbed; });
  ASSERT_GT(Default, 0);
  ASSERT_GT(Default, Untabbed) << "the tab did not move the word";
  const QPoint Stop(Corner.x() + int(200 * Scale()), Top + int(20 * Scale()));
  Xdotool({"mousemove", QString::number(Stop.x() + 40), QString::number(Stop.y() + 40)});
  Click(Stop);
  const int Placed = WordOnceAt("tab-placed", [&](int At) { return At > Default + int(50 * Scale()); });
  EXPECT_GT(Placed, Default + int(50 * Scale())) << "the word did not move to the stop";
  Xdotool({"mousemove", QString::number(Stop.x()), QString::number(Stop.y())});
  Pause(200);
  Xdotool({"mousedown", "1"});
  Pause(200);
  Xdotool({"mousemove", QString::number(Stop.x() + int(40 * Scale())), QString::number(Stop.y())});
  Pause(200);
  Xdotool({"mousemove", QString::number(Stop.x() + int(40 * Scale())), QString::number(Top - int(60 * Scale()))});
  Pause(200);
  Xdotool({"mouseup", "1"});
  const auto Near = [&](int Where) { return [=, this](int At) { return std::abs(At - Where) <= 2 * Scale(); }; };
  EXPECT_NEAR(WordOnceAt("tab-removed", Near(Default)), Default, 2 * Scale()) << "the word stays at the stop dragged off";
  // One undo brings the stop back where it was placed.
  Keys("ctrl+z");
  EXPECT_NEAR(WordOnceAt("tab-back", Near(Placed)), Placed, 2 * Scale()) << "undo did not bring the stop back";
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
}
TEST_F(NotesOnDesktop, FilesDraggedFromAnotherProgramShowTheZonesAndGoWhereTheyAreDropped)
{
  StartOnNewNote("Files");
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Type("See the files");
  Pause(300);

  // Another program offers a picture and a text file to drag.
  const ZelkTest::TempDir Dir;
  QImage Picture(40, 30, QImage::Format_RGB32);
  Picture.fill(QColor(0, 128, 160));
  ASSERT_TRUE(Picture.save(Dir.File("photo.png")));
  ZelkTest::WriteFile(Dir.File("list.txt"), "milk, eggs");
  QProcess Source;
  QByteArray Said;
  const auto says = [&](const QByteArray& Word) {
    return WaitUntil(
      [&] {
        Source.waitForReadyRead(100);
        Said += Source.readAllStandardOutput();
        return Said.contains(Word);
      },
      10000);
  };
  const QPoint From = StartDragSource(Source, {Dir.File("photo.png"), Dir.File("list.txt")}, Said, says);
  ASSERT_FALSE(HasFailure());

  // The page's lower right part, clear of the other program's window: its zones there.
  const QRect Window = Client(MainWindow());
  const QPoint Attach(Window.left() + Window.width() * 2 / 3, Window.top() + Window.height() * 35 / 100);
  const QPoint Link(Attach.x(), Window.top() + Window.height() * 70 / 100);
  const auto move = [&](const QPoint& To) {
    Xdotool({"mousemove", "--sync", QString::number(To.x()), QString::number(To.y())});
    Pause(150);
  };
  move(From);
  Xdotool({"mousedown", "1"});
  Pause(200);
  for (int Step = 1; Step <= 6; ++Step)
    move(From + (Link - From) * Step / 6);
  Pause(500);
  const QImage OverLink = Shot("zones-link");
  // The zone under the pointer takes its pale blue (seen through the zone's own transparency);
  // the other stays white.
  const auto lit = [](const QColor& color) { return color != QColor(Qt::white) && color.blue() > color.red(); };
  EXPECT_TRUE(lit(OverLink.pixelColor(Link + QPoint(40, 0))));
  EXPECT_EQ(OverLink.pixelColor(Attach + QPoint(40, 0)), QColor(Qt::white));
  move(Attach);
  move(Attach + QPoint(5, 5));
  Pause(500);
  const QImage OverAttach = Shot("zones-attach");
  EXPECT_TRUE(lit(OverAttach.pixelColor(Attach + QPoint(40, 0))));
  EXPECT_EQ(OverAttach.pixelColor(Link + QPoint(40, 0)), QColor(Qt::white));
  Xdotool({"mouseup", "1"});
  ASSERT_TRUE(says("dropped")) << Said.toStdString();
  Pause(1000);
  Shot("attached");

  Source.kill();
  Source.waitForFinished(5000);
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  // Both files are the note's, as copies.
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select FileName from Attachments order by FileName;"),
            (QStringList{"list.txt", "photo.png"}));
}

// Shift+Space in the page opens the date and time formats inside the screen; a picture typed
// over the selected one is inserted on Enter, and the vault keeps the whole list with the
// locale's formats in place of the shorthands and the typed picture in the dialog's letters.
TEST_F(NotesOnDesktop, ADateInAPictureTypedInTheFormatsDialogIsInsertedAndTheListKept)
{
  StartOnNewNote("Dates");
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Type("On ");
  Keys("shift+space");
  const TWindow Dialog = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Dialog.isEmpty()) << VaultState().toStdString();
  Pause(500);
  EXPECT_TRUE(Screen().contains(Frame(Dialog))) << "the dialog is inside the screen";
  Shot("date-dialog");
  // The list has the keyboard; Tab reaches the picture of the selected format.
  Keys("Tab ctrl+a");
  Type("dd.MM.yyyy HH:mm");
  Pause(300);
  Shot("date-picture-typed");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << VaultState().toStdString();
  Pause(500);
  Shot("date-inserted");
  const QString Page = NotePageText();
  EXPECT_TRUE(QRegularExpression(R"(^On \d\d\.\d\d\.\d{4} HH:\d\d$)").match(Page).hasMatch()) << Page.toStdString();

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  const QString Stored = ZelkTest::IsqlValue(
    Vault, "select Text || coalesce(cast(Text2 as varchar(4000)), '') from Params2 where Name = 'NotesDTFormats';");
  // The entries, split at the commas outside double quotes.
  QStringList Entries{""};
  bool Quoted = false;
  for (const QChar C : Stored)
    if (C == u'"')
      Quoted = !Quoted;
    else if (C == u',' && !Quoted)
      Entries << QString();
    else
      Entries.last() += C;
  ASSERT_EQ(Entries.size(), 13) << Stored.toStdString();
  for (const char* Shorthand : {"t", "tt", "ddddd", "dddddd", "c"})
    EXPECT_FALSE(Entries.contains(Shorthand)) << Shorthand << " in " << Stored.toStdString();
  EXPECT_TRUE(Entries.first().contains("nn")) << "the locale's short time: " << Stored.toStdString();
  EXPECT_TRUE(Entries.contains("dd'.'mm'.'yyyy' HH:'nn")) << Stored.toStdString();
}

// A word of a note made a link with the keyboard: selected, Ctrl+K, the internet kind, an
// address typed, Enter; a Ctrl+click on it hands "https://…" to the desktop (a recording
// xdg-open). Then a word linked to an entry picked in the item picker, whose Ctrl+click hands
// over the item's "zelk://" link. The dialog opens inside the screen and keeps its layout when
// made larger.
TEST_F(NotesOnDesktop, LinksTypedInTheHyperlinkDialogOpenWithCtrlClick)
{
  ZelkTest::TempDir Bin;
  const std::function<QString()> Opened = RecordDesktopOpens(Bin);

  // An entry to link to, then a note.
  StartOnNewNote("Links", [this] { TypeNewEntry("Bank", "bob", "pw-2"); });
  ASSERT_FALSE(HasFatalFailure());
  const QRect Page = Client(MainWindow());

  Type("see shop now");
  Pause(300);
  const QImage Plain = Shot("link-typed");
  Keys("Home Right Right Right Right shift+Right shift+Right shift+Right shift+Right");
  Keys("ctrl+k");
  const TWindow Dialog = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Dialog.isEmpty()) << VaultState().toStdString();
  Pause(500);
  EXPECT_TRUE(Screen().contains(Frame(Dialog))) << "the dialog is inside the screen";
  Shot("hyperlink-dialog");
  // The internet kind, its address box, the address.
  Keys("alt+d alt+a ctrl+a");
  Type("www.example.org");
  Pause(300);
  Xdotool({"windowsize", "--sync", Dialog, "620", "420"});
  Pause(400);
  Shot("hyperlink-dialog-larger");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << VaultState().toStdString();
  Pause(500);
  const QImage Linked = Shot("link-inserted");
  const QRect Shop = NewLinkPixels(Plain, Linked, Page);
  ASSERT_FALSE(Shop.isEmpty()) << "no text turned into a link";
  CtrlClick(Shop.center());
  ASSERT_TRUE(WaitUntil([&] { return !Opened().isEmpty(); })) << "xdg-open was not run";
  EXPECT_EQ(Opened().trimmed(), "https://www.example.org");

  // A second line linked to the entry through the picker.
  Keys("ctrl+End Return");
  Type("bank");
  Pause(300);
  Keys("shift+Home");
  const QRect Bank = LinkSelectionToItem("ban", QString(), "item-link");
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(Bank.isEmpty()) << "no text turned into a link";
  CtrlClick(Bank.center());
  ASSERT_TRUE(WaitUntil([&] { return Opened().count('\n') >= 2; })) << Opened().toStdString();
  EXPECT_TRUE(Opened().section('\n', 1, 1).startsWith("zelk://")) << Opened().toStdString();
}

// Three lines of a note numbered by Alt+N and plain again by the second Alt+N; then, from the
// context menu opened by its key, the paragraph dialog takes a left indent and a line spacing
// typed in, and the list dialog numbers the lines in small roman numerals at the second level.
// Each dialog opens inside the screen and keeps its layout when made larger. What the page
// holds is read as the HTML its copy gives another program.
TEST_F(NotesOnDesktop, ListsAndParagraphsAreSetByKeysAndTheirDialogs)
{
  StartOnNewNote("Lists");
  ASSERT_FALSE(HasFatalFailure());
  Type("milk");
  Keys("Return");
  Type("eggs");
  Keys("Return");
  Type("bread");
  const auto Html = [&] {
    Keys("ctrl+a ctrl+c");
    Pause(500);
    return Clipboard("text/html");
  };
  Keys("ctrl+a alt+n");
  Pause(300);
  Shot("numbered");
  EXPECT_EQ(Html().count("<li"), 3);
  Keys("alt+n");
  Pause(300);
  EXPECT_EQ(Html().count("<li"), 0) << "the second Alt+N takes the list away";

  const auto Dialog = [&](const QString& Item, const QString& Name) {
    Keys("ctrl+a Menu");
    Pause(500);
    Shot(Name + "-menu");
    Keys(Item);
    const TWindow Opened = WaitForActiveWindowOtherThan(MainWindow());
    EXPECT_FALSE(Opened.isEmpty()) << VaultState().toStdString();
    Pause(500);
    EXPECT_TRUE(Screen().contains(Frame(Opened))) << Name.toStdString() << " is inside the screen";
    Shot(Name);
    return Opened;
  };
  const TWindow Paragraph = Dialog("g", "paragraph-dialog");
  ASSERT_FALSE(Paragraph.isEmpty());
  Keys("alt+l ctrl+a");
  Type("30");
  Keys("alt+s Tab ctrl+a");
  Type("1.5");
  Pause(300);
  Xdotool({"windowsize", "--sync", Paragraph, "560", "620"});
  Pause(400);
  Shot("paragraph-dialog-larger");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << VaultState().toStdString();
  Pause(300);
  const QString Indented = Html();
  EXPECT_EQ(Indented.count("margin-left:30px"), 3) << Indented.toStdString();
  EXPECT_EQ(Indented.count("line-height:150%"), 3) << Indented.toStdString();

  const TWindow List = Dialog("n", "list-dialog");
  ASSERT_FALSE(List.isEmpty());
  Keys("alt+u alt+l Down Down Down alt+e ctrl+a");
  Type("2");
  Pause(300);
  Xdotool({"windowsize", "--sync", List, "480", "300"});
  Pause(400);
  Shot("list-dialog-larger");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << VaultState().toStdString();
  Pause(300);
  Shot("roman-list");
  const QString Listed = Html();
  EXPECT_EQ(Listed.count("<li"), 3) << Listed.toStdString();
  EXPECT_TRUE(Listed.contains("<ol type=\"i\"")) << "small roman numerals: " << Listed.toStdString();
  EXPECT_TRUE(Listed.contains("-qt-list-indent: 2")) << Listed.toStdString();
}

TEST_F(NotesOnDesktop, ABrowsersPageArrivesAsItShowsAndGoesBackOutInEveryFormat)
{
  // The page a browser puts on the clipboard, its pictures served by nginx on loopback, every
  // request in the server's log.
  const ZelkTest::TempDir Dir;
  ZelkTest::TNginxServer Nginx("access_log " + Dir.File("access.log").toUtf8() + ";");
  Nginx.AddFile("red.png", ZelkTest::PngBytes(40, 30, QColor(220, 0, 0)));
  QString Page = QString::fromUtf8(ZelkTest::ReadFile(ZelkTest::FixturePath("richtext/fixtures/browser-paste.html")));
  Page.replace("PICTURES", Nginx.Host());
  Page.replace("DATAPNG", QString::fromLatin1(ZelkTest::PngBytes(20, 20, QColor(0, 160, 0)).toBase64()));
  ZelkTest::WriteFile(Dir.File("page.html"), Page.toUtf8());

  StartOnNewNote("From a browser");
  ASSERT_FALSE(HasFatalFailure());
  Xdotool({"windowsize", "--sync", MainWindow(), "800", "600"});
  Pause(800);
  QProcess Xclip;
  Xclip.setProcessEnvironment(Environment());
  Xclip.start("xclip", {"-selection", "clipboard", "-t", "text/html", "-i", Dir.File("page.html")});
  ASSERT_TRUE(Xclip.waitForFinished(5000));
  Pause(300);
  Keys("ctrl+v");
  // The picture from the server shows (twice), and so does the one the page carries: the server's
  // arrives, and the page is painted, a while after the paste on a loaded machine.
  int Red = 0, Green = 0;
  const QRect Client = this->Client(MainWindow());
  ShotOnceShown("browser-page-pasted", [&](const QImage& Screen) {
    Red = Green = 0;
    for (int Y = Client.top(); Y < Client.bottom(); ++Y)
      for (int X = Client.left(); X < Client.right(); ++X)
      {
        const QColor Color = Screen.pixelColor(X, Y);
        Red += Color == QColor(220, 0, 0);
        Green += Color == QColor(0, 160, 0);
      }
    return Red > 2 * 40 * 30 / 2 && Green > 20 * 20 / 2;
  });
  EXPECT_GT(Red, 2 * 40 * 30 / 2);
  EXPECT_GT(Green, 20 * 20 / 2);

  const QString Text = NotePageText();
  for (const char* Shown : {"Bold words", "cell one", "cell two", "first item", "a real link", "a script link"})
    EXPECT_TRUE(Text.contains(Shown)) << Shown << " in " << Text.toStdString();
  for (const char* Hidden : {"hidden text", "hidden too", "alert", "document.title"})
    EXPECT_FALSE(Text.contains(Hidden)) << Hidden;
  // Each address once, the other case of the same address not at all, no picture set, and
  // nothing asked for the local paths.
  const QString Log = QString::fromUtf8(ZelkTest::ReadFile(Dir.File("access.log")));
  EXPECT_EQ(Log.count("GET /red.png"), 1) << Log.toStdString();
  EXPECT_EQ(Log.count("GET /missing.png"), 1) << Log.toStdString();
  EXPECT_EQ(Log.count("GET "), 2) << Log.toStdString();

  // The page copied whole offers text, a page and RTF to other programs, the page naming no
  // file of this machine.
  QProcess Targets;
  Targets.setProcessEnvironment(Environment());
  Targets.start("xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"});
  ASSERT_TRUE(Targets.waitForFinished(5000));
  const QString Offered = QString::fromUtf8(Targets.readAllStandardOutput());
  for (const char* Format : {"text/plain", "text/html", "text/rtf"})
    EXPECT_TRUE(Offered.contains(Format)) << Format << " in " << Offered.toStdString();
  QProcess Html;
  Html.setProcessEnvironment(Environment());
  Html.start("xclip", {"-o", "-selection", "clipboard", "-t", "text/html"});
  ASSERT_TRUE(Html.waitForFinished(5000));
  const QString Copied = QString::fromUtf8(Html.readAllStandardOutput());
  EXPECT_TRUE(Copied.contains("data:image/png;base64,"));
  EXPECT_FALSE(Copied.contains("ZELKimg"));
  EXPECT_FALSE(Copied.contains("file:"));

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
}

namespace
{
// The bounding box of the table's grid on a red page: its border lines are the only neutral
// greys there (the text is black), from its first row of them to the next rows without any (a
// scroll bar may stand below; at a screen's scale a line may blend with the red in a row or two).
QRect TableOnScreen(const QImage& Screen, QRect Page)
{
  // Within the red shown now: a scroll bar may have taken the page's foot.
  QRect Red;
  for (int Y = Page.top(); Y <= Page.bottom(); Y += 2)
    for (int X = Page.left(); X <= Page.right(); X += 2)
      if (Screen.pixelColor(X, Y) == QColor(255, 0, 0))
        Red |= QRect(X, Y, 1, 1);
  Page &= Red;
  QRect Table;
  int Empty = 0;
  for (int Y = Page.top(); Y <= Page.bottom() && Empty < 5; ++Y)
  {
    QRect Row;
    for (int X = Page.left(); X <= Page.right(); ++X)
    {
      const QColor C = Screen.pixelColor(X, Y);
      if (C.red() == C.green() && C.green() == C.blue() && C.red() >= 0x60 && C.red() <= 0xB0)
        Row |= QRect(X, Y, 1, 1);
    }
    Empty = Row.isEmpty() && !Table.isEmpty() ? Empty + 1 : 0;
    Table |= Row;
  }
  return Table;
}

// The top-left corner of the size palette's first cell outline: the first silver pixel with
// silver a cell to its right and a cell below it.
QPoint PaletteOnScreen(const QImage& Screen, int Cell)
{
  const QColor Silver(0xC0, 0xC0, 0xC0);
  for (int Y = 0; Y + Cell < Screen.height(); ++Y)
    for (int X = 0; X + Cell < Screen.width(); ++X)
      if (Screen.pixelColor(X, Y) == Silver && Screen.pixelColor(X + Cell, Y) == Silver &&
          Screen.pixelColor(X, Y + Cell) == Silver && Screen.pixelColor(X + 1, Y) == Silver)
        return QPoint(X, Y);
  return QPoint(-1, -1);
}
}  // namespace

// A table as a user makes it: a size picked on the toolbar's palette, cells typed with Tab, a
// row and a column inserted, two cells merged and split again, the rows sorted by numbers, the
// table made half as wide as the page, all its rows deleted, each through the context menu and
// its dialogs; Ctrl+Z steps back through each, and the note keeps the table.
TEST_F(NotesOnDesktop, ATableFromThePaletteIsEditedThroughTheContextMenuAndStepsBackWithUndo)
{
  StartOnNewNote("Prices");
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Type("Prices");
  Pause(300);
  RestartWithARedPage(Vault);
  ASSERT_FALSE(HasFatalFailure());
  const double Factor = Scale();
  TToolbarOnScreen Bar(Shot("table-red-page"), Factor);
  ASSERT_FALSE(Bar.Page.isEmpty()) << "the page is not red";
  Click(Bar.Page.center());
  Pause(300);
  Keys("ctrl+End Return");

  // The window narrowed until the toolbar has no room for the table button: the last overflow
  // menu's table entry opens the same palette, where the menu's letter reaches it.
  const int Cell = qRound(24 * Factor);
  Xdotool({"windowsize", MainWindow(), QString::number(int(760 * Factor)), QString::number(int(600 * Factor))});
  Pause(2500);
  const TToolbarOnScreen Narrow(Shot("table-narrow-for-palette"), Factor);
  ASSERT_FALSE(Narrow.Page.isEmpty());
  // The toolbar is full: its last overflow button stands at the window's right edge.
  Click(QPoint(Client(MainWindow()).right() - int(12 * Factor), Narrow.Page.top() - int(15 * Factor)));
  Pause(600);
  Shot("table-overflow-menu");
  Keys("t");
  Pause(800);
  const QPoint Palette = PaletteOnScreen(Shot("table-palette"), Cell);
  ASSERT_GE(Palette.x(), 0) << "no palette";
  // The palette's cells are 24 pixels; the first outline is a pixel in from its cell.
  const QPoint Origin = Palette - QPoint(1, 1);
  const QPoint Cell12 = Origin + QPoint(2 * Cell + Cell / 2, Cell + Cell / 2);
  Xdotool({"mousemove", "--sync", QString::number(Cell12.x()), QString::number(Cell12.y())});
  Pause(400);
  Shot("table-palette-2x3");
  Click(Cell12);
  Pause(800);
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(2500);
  Bar = TToolbarOnScreen(Shot("table-wide-again"), Factor);
  ASSERT_FALSE(Bar.Page.isEmpty());
  for (const char* Text : {"3", "10", "2", "12", "1", "7"})
  {
    if (QByteArray(Text) != "3")
      Keys("Tab");
    Type(Text);
  }
  Pause(500);
  const QString Typed = NotePageText();
  EXPECT_TRUE(QRegularExpression("3\\s+10\\s+2\\s+12\\s+1\\s+7").match(Typed).hasMatch()) << Typed.toStdString();

  // The table's cells, found again after each change by its grid lines: the columns' along its
  // last row (the first row gets merged), the rows' along its first column. The page is
  // scrolled back to its start first, as a wider table scrolls it sideways.
  QRect Table;
  QList<int> Xs, Ys;
  const auto Lines = [](const QImage& Screen, bool Vertical, int Along, int From, int To) {
    QList<int> Found;
    for (int At = From; At <= To; ++At)
    {
      const QColor C = Vertical ? Screen.pixelColor(At, Along) : Screen.pixelColor(Along, At);
      const bool Grey = C.red() == C.green() && C.green() == C.blue() && C.red() >= 0x60 && C.red() <= 0xB0;
      if (Grey && (Found.isEmpty() || At - Found.last() > 3))
        Found << At;
    }
    return Found;
  };
  const auto FindTable = [&](const QString& Step) {
    Keys("ctrl+Home");
    Pause(500);
    const QImage Screen = Shot(Step);
    Table = TableOnScreen(Screen, Bar.Page);
    if (Table.isEmpty())
      return false;
    Ys = Lines(Screen, false, Table.left() + 3, Table.top(), Table.bottom());
    if (Ys.size() < 2)
      return false;
    Xs = Lines(Screen, true, (Ys[Ys.size() - 2] + Ys.last()) / 2, Table.left(), Table.right());
    return Xs.size() >= 2;
  };
  const auto CellCentre = [&](int Row, int Column) {
    return QPoint((Xs[Column] + Xs[Column + 1]) / 2, (Ys[Row] + Ys[Row + 1]) / 2);
  };
  const auto Menu = [&](QPoint At, const QString& Key) {
    Xdotool({"mousemove", "--sync", QString::number(At.x()), QString::number(At.y()), "click", "3"});
    Pause(600);
    Shot("table-menu-" + Key.left(1));
    Keys(Key);
    Pause(600);
  };
  const auto Dialog = [&](const QString& Step) {
    const TWindow Window = WaitForActiveWindowOtherThan(MainWindow());
    EXPECT_FALSE(Window.isEmpty()) << Step.toStdString() << ": " << VaultState().toStdString();
    Pause(500);
    EXPECT_TRUE(Screen().contains(Frame(Window))) << Step.toStdString() << " opens inside the screen";
    Shot(Step);
    return Window;
  };
  QStringList States{Typed};

  ASSERT_TRUE(FindTable("table-typed"));
  Click(CellCentre(0, 0));
  Menu(CellCentre(0, 0), "b");
  States << NotePageText();
  ASSERT_TRUE(FindTable("table-row-below"));
  Click(CellCentre(0, 0));
  // Its letter is shared with the paragraph item: it selects, Return runs it.
  Menu(CellCentre(0, 0), "g Return");
  States << NotePageText();
  ASSERT_TRUE(FindTable("table-column-right"));

  // The first row's first two cells selected with the pointer, merged, and split again into the
  // columns they came from.
  const QPoint First = CellCentre(0, 0), Second = CellCentre(0, 1);
  Xdotool({"mousemove", "--sync", QString::number(First.x()), QString::number(First.y()), "mousedown", "1",
           "mousemove", "--sync", QString::number(Second.x()), QString::number(Second.y()), "mouseup", "1"});
  Pause(300);
  Menu(CellCentre(0, 0), "e");
  States << NotePageText();
  ASSERT_TRUE(FindTable("table-merged"));
  Click(CellCentre(0, 0));
  Menu(CellCentre(0, 0), "s");
  Dialog("table-split-dialog");
  Keys("alt+o");
  Pause(300);
  Shot("table-split-original");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << VaultState().toStdString();
  States << NotePageText();
  ASSERT_TRUE(FindTable("table-split"));

  // Sorted by the second column as numbers, descending: the row of 10 first, the empty row last.
  Click(CellCentre(0, 2));
  Menu(CellCentre(0, 2), "o");
  Dialog("table-sort-dialog");
  Keys("Right Tab Right");
  Pause(300);
  Shot("table-sort-filled");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << VaultState().toStdString();
  const QString Sorted = NotePageText();
  States << Sorted;
  EXPECT_TRUE(QRegularExpression("3\\s+10\\s+2\\s+12\\s+1\\s+7\\s*$").match(Sorted).hasMatch())
    << Sorted.toStdString();
  ASSERT_TRUE(FindTable("table-sorted"));

  // Half the page wide, typed into the properties.
  const int WidthBefore = Table.width();
  Click(CellCentre(0, 0));
  Menu(CellCentre(0, 0), "i");
  const TWindow Properties = Dialog("table-properties-dialog");
  Xdotool({"windowsize", Properties, QString::number(int(600 * Factor)), QString::number(int(450 * Factor))});
  Pause(500);
  Shot("table-properties-resized");
  Keys("alt+w Down Tab ctrl+a");
  Type("50");
  Pause(300);
  Shot("table-properties-filled");
  // The cells share their borders: the spacing dialog shows no spacing and its box unticked;
  // a spacing typed ticks it again.
  Keys("alt+s");
  Dialog("table-spacing-dialog");
  Keys("alt+h ctrl+a");
  Type("2");
  Pause(300);
  Shot("table-spacing-filled");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Properties; })) << VaultState().toStdString();
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << VaultState().toStdString();
  States << NotePageText();
  ASSERT_TRUE(FindTable("table-half-wide"));
  // Half of the page.
  EXPECT_NEAR(Table.width(), Bar.Page.width() / 2, Bar.Page.width() / 10) << "before " << WidthBefore;

  // Every row selected with the pointer, and deleted: the table goes.
  Xdotool({"mousemove", "--sync", QString::number(Table.left() + 6), QString::number(Table.top() + 6), "mousedown",
           "1", "mousemove", "--sync", QString::number(Table.right() - 6), QString::number(Table.bottom() - 6),
           "mouseup", "1"});
  Pause(400);
  Menu(Table.center(), "d");
  EXPECT_FALSE(FindTable("table-deleted")) << "the table is still there";

  // Back through each change.
  for (int Step = int(States.size()) - 1; Step >= 0; --Step)
  {
    Keys("ctrl+z");
    Pause(500);
    Shot(QString("table-undo-%1").arg(Step));
    EXPECT_EQ(NotePageText(), States[Step]) << Step;
  }

  // The window narrowed and widened again keeps the table.
  Xdotool({"windowsize", MainWindow(), QString::number(int(800 * Factor)), QString::number(int(600 * Factor))});
  Pause(2500);
  Shot("table-narrow-window");
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(2500);
  Shot("table-wide-window");

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  // The tab's plain text, its cells a line each.
  const QString Stored = ZelkTest::IsqlRows(Vault, "select Text from NoteTabs;").join(u' ');
  EXPECT_TRUE(QRegularExpression("Prices\\s+3\\s+10\\s+2\\s+12\\s+1\\s+7").match(Stored).hasMatch())
    << Stored.toStdString();
}

// The tab strip below a note's page: a tab added with the strip's add button, renamed in place
// by a double click and typed, the first tab dragged after the third, and a tab holding text
// deleted from the menu a right click opens, kept by No and gone by Yes; the vault read back.
TEST_F(NotesOnDesktop, TheTabStripAddsRenamesAndDeletesTabs)
{
  StartOnNewNote("Trip");
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Type("milk");
  Pause(500);
  const int Row = StripRow();
  QList<QPair<int, int>> Items = StripItems(Shot("one-tab"));
  ASSERT_EQ(Items.size(), 2) << "a tab and the add button";
  const auto Centre = [&](const QPair<int, int>& Item) { return QPoint((Item.first + Item.second) / 2, Row); };

  // The add button: a second tab, shown, its page empty and typed into.
  Click(Centre(Items.last()));
  Pause(800);
  Type("bread");
  Pause(500);
  Items = StripItems(Shot("two-tabs"));
  ASSERT_EQ(Items.size(), 3) << "two tabs and the add button";

  // A double click on the new tab renames it in place.
  Xdotool({"mousemove", QString::number(Centre(Items[1]).x()), QString::number(Row)});
  Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  Pause(600);
  Keys("ctrl+a");
  Type("Shopping");
  Pause(300);
  Shot("renaming");
  Keys("Return");
  Pause(600);
  Items = StripItems(Shot("renamed"));
  ASSERT_EQ(Items.size(), 3);

  // A third tab, and the first dragged onto it: it goes after it.
  Click(Centre(Items.last()));
  Pause(800);
  Items = StripItems(Shot("three-tabs"));
  ASSERT_EQ(Items.size(), 4) << "three tabs and the add button";
  Xdotool({"mousemove", QString::number(Centre(Items[0]).x()), QString::number(Row)});
  Pause(200);
  Xdotool({"mousedown", "1"});
  Pause(200);
  Xdotool({"mousemove", QString::number(Centre(Items[0]).x() + int(20 * Scale())), QString::number(Row)});
  Pause(200);
  Xdotool({"mousemove", QString::number(Centre(Items[2]).x()), QString::number(Row)});
  Pause(300);
  Shot("dragging");
  Xdotool({"mouseup", "1"});
  Pause(800);
  Items = StripItems(Shot("dragged"));
  ASSERT_EQ(Items.size(), 4);
  // Shopping now comes first.
  std::swap(Items[0], Items[1]);

  // The tab menu on a right click; Delete asks, as the tab holds text: No keeps it.
  const auto DeleteFromMenu = [&](const char* Answer) {
    Xdotool({"mousemove", QString::number(Centre(Items[1]).x()), QString::number(Row)});
    Xdotool({"click", "3"});
    Pause(600);
    Shot("tab-menu");
    Keys("d");
    const TWindow Question = WaitForActiveWindowOtherThan(MainWindow());
    ASSERT_FALSE(Question.isEmpty()) << VaultState().toStdString();
    Pause(400);
    Shot("delete-question");
    Keys(Answer);
    ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << VaultState().toStdString();
    Pause(600);
  };
  DeleteFromMenu("Tab space");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(StripItems(Shot("kept")).size(), 4);
  DeleteFromMenu("Return");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(StripItems(Shot("deleted")).size(), 3);

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  // The kept tabs in their new order, and the deleted one in the trash.
  QStringList Rows =
    ZelkTest::IsqlRows(Vault, "select T.Name, T.Status from NoteTabs T join NoteTabUserData U on U.idNoteTab = "
                              "T.idNoteTab order by T.Status, U.TabIndex;");
  for (QString& Line : Rows)
    Line = Line.simplified();
  EXPECT_EQ(Rows, QStringList({"Page 2 0", "Page 1 0", "Shopping 1"}));
}

// A note's lines made a check list by Alt+C; its tab coloured red from the tab menu's palette;
// then, after a file was linked to the note, Send by e-mail from the same menu hands the note's
// title, the tab's text and the file to the desktop's mail program (a recording xdg-email).
TEST_F(NotesOnDesktop, AltCMakesACheckListAndTheTabMenuColoursTheTabAndSendsItByEMail)
{
  ZelkTest::TempDir Bin;
  const QString Sent = Bin.File("sent");
  ASSERT_TRUE(QDir().mkpath(Sent));
  ZelkTest::WriteFile(Bin.File("xdg-email"),
                      QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >\"%1/arguments.tmp\"\n"
                                     "while [ $# -gt 0 ]; do\n  if [ \"$1\" = --attach ]; then cp \"$2\" \"%1/\"; "
                                     "shift; fi\n  shift\ndone\nmv \"%1/arguments.tmp\" \"%1/arguments\"\n")
                        .arg(Sent)
                        .toUtf8());
  QFile::setPermissions(Bin.File("xdg-email"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ZelkTest::WriteFile(Bin.File("recipes.txt"), "flour and sugar\n");
  SetEnvironment("PATH", Bin.Path() + ":" + Environment().value("PATH"));

  StartOnNewNote("Shopping");
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Type("eggs");
  Keys("Return");
  Type("milk");
  Keys("Return");
  Type("bread");
  Pause(500);
  const QRect Page = Client(MainWindow()).adjusted(int(260 * Scale()), int(120 * Scale()), 0, -int(80 * Scale()));
  Keys("ctrl+a");
  Pause(300);
  const QImage Lines = Shot("three-lines").copy(Page);
  Keys("alt+c");
  Pause(800);
  EXPECT_NE(Shot("check-list").copy(Page), Lines) << "Alt+C put boxes before the lines";
  Keys("ctrl+End");

  // The tab menu's colour submenu: the palette's red is the only pure red on the screen.
  const QList<QPair<int, int>> Items = StripItems(Shot("strip"));
  ASSERT_EQ(Items.size(), 2) << "a tab and the add button";
  const QPoint Tab((Items[0].first + Items[0].second) / 2, StripRow());
  QImage Menu;
  const auto TabMenu = [&](const char* Key) {
    Xdotool({"mousemove", "--sync", QString::number(Tab.x()), QString::number(Tab.y())});
    Xdotool({"click", "3"});
    Pause(700);
    Menu = Shot("tab-menu");
    Keys(Key);
    Pause(700);
  };
  TabMenu("u");
  // The palette's red cell: the pure red that the submenu brought (the spelling's waves are red
  // too).
  const QImage Palette = Shot("colour-submenu");
  const auto PureRed = [](const QColor& Pixel) {
    return Pixel.red() >= 240 && Pixel.green() <= 20 && Pixel.blue() <= 20;
  };
  QRect Red;
  for (int Y = 0; Y < Palette.height(); ++Y)
    for (int X = 0; X < Palette.width(); ++X)
      if (PureRed(Palette.pixelColor(X, Y)) && !PureRed(Menu.pixelColor(X, Y)))
        Red |= QRect(X, Y, 1, 1);
  ASSERT_FALSE(Red.isEmpty()) << "no red in the palette";
  ASSERT_LE(Red.width(), int(24 * Scale())) << "more than one red cell";
  Click(Red.center());
  Pause(800);
  Shot("tab-red");

  // A file linked to the note while the program is not running, then the tab sent.
  const QString File = Bin.File("recipes.txt");
  RestartWithARedPage(Vault, QStringLiteral("insert into Attachments (idAttachment, idParent, LastChanged, FileName, "
                                            "Size) select 7700001, idNote, current_timestamp, '%1', %2 from Notes; ")
                               .arg(File)
                               .arg(QFileInfo(File).size()));
  ASSERT_FALSE(HasFatalFailure());
  Shot("restarted");
  TabMenu("e");
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Sent + "/arguments"); }, 15000)) << VaultState().toStdString();
  const QString Arguments = QString::fromUtf8(ZelkTest::ReadFile(Sent + "/arguments"));
  EXPECT_TRUE(Arguments.contains("--subject\nShopping\n")) << Arguments.toStdString();
  for (const char* Line : {"eggs", "milk", "bread"})
    EXPECT_TRUE(Arguments.contains(Line)) << Line << " " << Arguments.toStdString();
  EXPECT_TRUE(Arguments.contains("--attach\n")) << Arguments.toStdString();
  EXPECT_EQ(ZelkTest::ReadFile(Sent + "/recipes.txt"), QByteArray("flour and sugar\n"));

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select Color from NoteTabs;"), QStringList{"255"}) << "red, as $00BBGGRR";
}

// An anchor as a user makes and follows it: a phrase of a note selected, the anchor command
// from the toolbar's overflow menu (the window made narrow enough for it to go there), the
// dialog proposing the phrase with "_" and Enter inserting it; in a second note a word linked to
// the anchor through Ctrl+K and the item picker, where the anchor stands under its note and tab;
// a Ctrl+click on the link hands its zelk:// link to the desktop, which gives it to the running
// program, and that shows the first note; a press on the anchor's marker there lists the second
// note. The anchors dialog shrunk to its smallest keeps its buttons.
TEST_F(NotesOnDesktop, AnAnchorMadeFromAPhraseIsLinkedFromAnotherNoteAndListsItOnItsMarker)
{
  ZelkTest::TempDir Bin;
  const auto Opened = RecordDesktopOpens(Bin, true);

  StartOnNewNote("Guide");
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Type("See the Intro part below");
  Pause(400);
  Keys("Home ctrl+Right ctrl+Right shift+ctrl+Right shift+ctrl+Right shift+Left");
  Pause(300);

  // Narrowed, the toolbar keeps the emoji button last and its other last buttons go to the last
  // overflow menu, whose entries end with the anchor, date and time, symbol, line and page
  // colour.
  const double Factor = Scale();
  Xdotool(
    {"windowsize", "--sync", MainWindow(), QString::number(int(760 * Factor)), QString::number(int(600 * Factor))});
  Pause(2500);
  const QRect Narrow = Client(MainWindow());
  const QImage NarrowShot = Shot("narrow");
  // The overflow button: the rightmost ink of the toolbar's row (above the page's scroll bar).
  QPoint More;
  for (int X = Narrow.right() - int(2 * Factor); X > Narrow.right() - int(40 * Factor) && More.isNull(); --X)
    for (int Y = Narrow.top() + int(64 * Factor); Y < Narrow.top() + int(82 * Factor) && More.isNull(); ++Y)
      if (qGray(NarrowShot.pixel(X, Y)) < 90)
        More = QPoint(X - int(3 * Factor), Y);
  ASSERT_FALSE(More.isNull()) << "no overflow button";
  Click(More);
  Pause(700);
  Shot("overflow-menu");
  Keys("Up Up Up Up Up");
  Pause(300);
  Shot("anchor-entry");
  Keys("Return");
  const TWindow Dialog = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(Dialog.isEmpty()) << VaultState().toStdString();
  Pause(800);
  Shot("anchors-dialog");
  EXPECT_TRUE(Screen().contains(Frame(Dialog)));
  // Shrunk as far as it goes, the buttons are still there.
  Xdotool({"windowsize", "--sync", Dialog, "50", "50"});
  Pause(600);
  Shot("anchors-dialog-smallest");
  Xdotool({"windowsize", "--sync", Dialog, QString::number(int(520 * Factor)), QString::number(int(360 * Factor))});
  Pause(600);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(Dialog); })) << VaultState().toStdString();
  Pause(500);
  Xdotool({"windowsize", "--sync", MainWindow(), "100%", "100%"});
  Pause(1500);
  Shot("anchor-inserted");

  // A second note, a word of it linked to the anchor.
  Keys("shift+Tab");
  Pause(400);
  Keys("Insert");
  Pause(800);
  Type("Trip");
  Keys("Return");
  Pause(600);
  Type("read intro");
  Keys("shift+ctrl+Left");
  Pause(300);
  // In the picker the anchor stands under its note's tab: the note, its tab, the anchor.
  const QRect Link = LinkSelectionToItem("Guide", "Right Down Right Down", "anchor-link");
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(Link.isEmpty()) << "no text turned into a link";

  // Ctrl+click: the link goes to the desktop, and from there to this program.
  CtrlClick(Link.center());
  ASSERT_TRUE(WaitUntil([&] { return !Opened().isEmpty(); })) << "xdg-open was not run";
  EXPECT_TRUE(Opened().startsWith("zelk://")) << Opened().toStdString();
  // The anchor's marker: the only green of the page, once the first note is shown (a busy
  // machine takes seconds to hand the link back).
  const auto Green = [](const QColor& Pixel) {
    return Pixel.green() >= 120 && Pixel.green() - Pixel.red() >= 60 && Pixel.green() - Pixel.blue() >= 60;
  };
  QRect Marker;
  const auto FindMarker = [&] {
    const QImage Screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect Window = Client(MainWindow()) & Screen.rect();
    Marker = QRect();
    for (int Y = Window.top(); Y < Window.bottom(); ++Y)
      for (int X = Window.left(); X < Window.right(); ++X)
        if (Green(Screen.pixelColor(X, Y)))
          Marker |= QRect(X, Y, 1, 1);
    return !Marker.isEmpty();
  };
  WaitUntil(FindMarker, 30000);
  Pause(500);
  Shot("link-followed");
  ASSERT_TRUE(FindMarker()) << "the first note is not shown: " << Opened().toStdString();
  Click(Marker.center());
  Pause(1000);
  Shot("marker-pop-up");
  // Enter takes the list's one item, the second note: its tab's link goes the same way, and the
  // view shows that note.
  Keys("Return");
  ASSERT_TRUE(WaitUntil([&] { return Opened().count('\n') >= 2; })) << Opened().toStdString();
  EXPECT_TRUE(Opened().section('\n', 1, 1).startsWith("zelk://")) << Opened().toStdString();
  Pause(2500);
  Shot("linking-note");
  EXPECT_EQ(NotePageText().trimmed(), "read intro");

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select Name from Anchors;"), QStringList{"Intro_part"});
  // The link's row names the anchor by note, tab and anchor.
  const QStringList Links = ZelkTest::IsqlRows(Vault, "select Link from Links;");
  ASSERT_EQ(Links.size(), 1) << Links.join(' ').toStdString();
  EXPECT_TRUE(QRegularExpression("^/notes/\\d+/\\d+/\\d+$").match(Links[0].trimmed()).hasMatch())
    << Links[0].toStdString();
}

// Typing as a user does: "--" and Enter a new paragraph, "---" and Enter a line; "#wo" lists the
// tags the vault knows, Down and Enter take the second, which joins the note's tags; the view's
// find box keeps the notes that hold a word and no other.
TEST_F(NotesOnDesktop, LineNumbersCountHardLinesAndADragOverThemSelectsTheParagraph)
{
  StartOnNewNote("Numbered");
  ASSERT_FALSE(HasFatalFailure());
  const QString Long = QString("lorem ipsum dolor ").repeated(24).trimmed();
  Type(Long);
  // A manual line break, then one more line of the same paragraph.
  Keys("shift+Return");
  Type("broken line");
  Pause(500);

  // The numbers switched on from the View menu by its letter: the gutter is where the screen
  // changed furthest left, right of the note tree, and its numbers are the runs of grey ink in
  // it, top down.
  const auto showNumbers = [this](const QString& Name) {
    const QImage Before = Shot(Name + "-off");
    Keys("alt+v");
    Pause(500);
    Keys("l");
    Pause(1000);
    const QImage After = Shot(Name);
    const QRect Window = Client(MainWindow());
    const QRect Area(Window.left() + int(150 * Scale()), Window.top() + Window.height() / 4,
                     Window.width() - int(180 * Scale()), Window.height() / 2);
    return FindGutter(Before, After, Area, Window.top(), Window.bottom(), Scale());
  };
  const TGutter Wide = showNumbers("line-numbers");
  ASSERT_GE(Wide.Left, 0) << "the gutter did not show";
  ASSERT_EQ(Wide.Numbers.size(), 2) << "a wrapped paragraph has one number, the break a second";
  // The paragraph's first number is three wrapped lines above the second.
  EXPECT_GT(Wide.Numbers[1].first - Wide.Numbers[0].first, int(40 * Scale()));

  // A drag from the first number to the second selects the paragraph whole; another program
  // reads it from the clipboard.
  const int X = Wide.Left + int(16 * Scale());
  const int From = (Wide.Numbers[0].first + Wide.Numbers[0].second) / 2;
  const int To = (Wide.Numbers[1].first + Wide.Numbers[1].second) / 2;
  Keys("ctrl+End");
  Xdotool({"mousemove", QString::number(X), QString::number(From)});
  Pause(200);
  Xdotool({"mousedown", "1"});
  Pause(200);
  for (int Step = 1; Step <= 4; ++Step)
  {
    Xdotool({"mousemove", QString::number(X), QString::number(From + (To - From) * Step / 4)});
    Pause(100);
  }
  Xdotool({"mouseup", "1"});
  Pause(400);
  Shot("dragged");
  Keys("ctrl+c");
  const QString Dragged = (Long + " broken line").simplified();
  WaitWhileWorking([&] { return Clipboard().simplified() == Dragged; });
  EXPECT_EQ(Clipboard().simplified(), Dragged);

  // Narrower, the paragraph wraps over more lines and still has its two numbers.
  Keys("alt+v");
  Pause(500);
  Keys("l");
  Pause(500);
  Xdotool({"windowsize", MainWindow(), QString::number(int(700 * Scale())), QString::number(int(560 * Scale()))});
  Pause(2500);
  const TGutter Narrow = showNumbers("line-numbers-narrow");
  ASSERT_EQ(Narrow.Numbers.size(), 2);
  EXPECT_GT(Narrow.Numbers[1].first - Narrow.Numbers[0].first, Wide.Numbers[1].first - Wide.Numbers[0].first);
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
}

TEST_F(NotesOnDesktop, TypedLinesAndTagsAndTheFindBoxKeepingTheNotesThatHoldAWord)
{
  StartOnNewNote("Tags");
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Type("#work #world ");
  Pause(500);
  // Shift+Tab leaves the page for the tree, where Insert makes the next note.
  const auto newNote = [this](const QString& title, const QString& text) {
    Keys("shift+Tab");
    Pause(400);
    Keys("Insert");
    Pause(800);
    Type(title);
    Keys("Return");
    Pause(600);
    Type(text);
    Pause(400);
  };
  // Dashes by their key: typed as text they would read as xdotool's options.
  newNote("Shopping", "");
  Keys("minus minus Return minus minus minus Return");
  Type("milk ");
  Type("#wo");
  Pause(1000);
  Shot("tag-list");
  Keys("Down Return");
  Pause(500);
  Type(" bread");
  Pause(500);
  Shot("line-and-tag");
  newNote("Tea", "green tea");
  newNote("Market", "milk and eggs");

  // The find box stands above the tree, a Shift+Tab before it.
  Keys("shift+Tab");
  Pause(300);
  Keys("shift+Tab");
  Pause(300);
  Type("milk");
  Pause(1500);
  Shot("found-milk");
  Xdotool({"windowsize", MainWindow(), "800", "600"});
  Pause(2500);
  Shot("found-milk-800x600");
  // The tree holds the two notes with milk: the first and the next show them, a third Down none
  // other.
  Keys("Tab Home");
  Pause(800);
  QStringList Pages;
  for (int Step = 0; Step < 3; ++Step)
  {
    if (Step > 0)
    {
      Keys("shift+Tab");
      Pause(300);
      Keys("Down");
      Pause(800);
    }
    Pages << NotePageText();
  }
  for (const QString& Page : Pages)
    EXPECT_TRUE(Page.contains("milk")) << Page.toStdString();
  EXPECT_EQ(Pages.at(2), Pages.at(1));
  EXPECT_NE(Pages.at(0), Pages.at(1));
  EXPECT_TRUE(Pages.join(u' ').contains("#world bread")) << Pages.join(u'|').toStdString();

  // The tag chosen from the list is the note's, in the vault.
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select Tags from Notes where Title = 'Shopping';"), QStringList{"world"});
}

// The emoji palette reached from the toolbar of a narrow window, and two PDFs a word processor
// made, linked to the note and shown under its text once the View menu's item is on: browsed
// page by page, turned, and narrowed with the window. The page is red, so
// that the toolbar, the palette's pictures and the frames stand out on the screen.
TEST_F(NotesOnDesktop, AnEmojiFromThePaletteAndTwoPdfsUnderTheTextBrowsedAndTurned)
{
  // PDFs of 450 by 600 points (three pages) and 600 by 800 points (two), made from RTF by soffice.
  const ZelkTest::TempDir Dir;
  ZelkTest::WriteFile(Dir.File("small.rtf"), "{\\rtf1\\ansi\\paperw9000\\paperh11999\\margl720\\margr720\\margt720"
                                             "\\margb720 {\\fs48 Small one}\\page {\\fs48 Small two}\\page {\\fs48 "
                                             "Small three}\\par}");
  ZelkTest::WriteFile(Dir.File("tall.rtf"), "{\\rtf1\\ansi\\paperw12000\\paperh16000\\margl720\\margr720\\margt720"
                                            "\\margb720 {\\fs48 Tall one}\\page {\\fs48 Tall two}\\par}");
  QProcess Office;
  QProcessEnvironment OfficeEnvironment = QProcessEnvironment::systemEnvironment();
  OfficeEnvironment.insert("HOME", Dir.File("office"));
  Office.setProcessEnvironment(OfficeEnvironment);
  Office.start("soffice", {"--headless", "--convert-to", "pdf", "--outdir", Dir.File(""), Dir.File("small.rtf"),
                           Dir.File("tall.rtf")});
  ASSERT_TRUE(Office.waitForFinished(120000));
  ASSERT_TRUE(QFile::exists(Dir.File("small.pdf")) && QFile::exists(Dir.File("tall.pdf")))
    << Office.readAllStandardError().toStdString();

  StartOnNewNote("Papers");
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Type("Smile");
  Pause(300);
  // The PDFs linked to the note, as its attachment strip links files, while the program is not
  // running.
  QString Link;
  int Id = 0;
  for (const char* Name : {"small.pdf", "tall.pdf"})
    Link += QStringLiteral("insert into Attachments (idAttachment, idParent, LastChanged, FileName, Size) "
                           "select %1, idNote, current_timestamp, '%2', %3 from Notes; ")
              .arg(7700001 + Id++)
              .arg(Dir.File(Name))
              .arg(QFileInfo(Dir.File(Name)).size());
  RestartWithARedPage(Vault, Link);
  ASSERT_FALSE(HasFatalFailure());
  const double Factor = Scale();
  const TToolbarOnScreen Bar(Shot("papers-red-page"), Factor);
  ASSERT_FALSE(Bar.Page.isEmpty()) << "the page is not red";
  Click(Bar.Page.center());
  Pause(300);
  Keys("ctrl+End");

  // Narrowed, the toolbar's last button before its overflow button is the emoji button: on the
  // toolbar's row, the second mark from the window's right edge.
  Xdotool({"windowsize", MainWindow(), QString::number(int(760 * Factor)), QString::number(int(600 * Factor))});
  Pause(2500);
  const QImage NarrowShot = Shot("emoji-narrow");
  const TToolbarOnScreen Narrow(NarrowShot, Factor);
  ASSERT_FALSE(Narrow.Page.isEmpty());
  const int Row = Narrow.Page.top() - int(15 * Factor);
  QList<QPair<int, int>> Glyphs;  // right to left
  for (int X = Client(MainWindow()).right() - 2, End = -1; X > Narrow.Page.left() && Glyphs.size() < 2; --X)
  {
    bool Ink = false;
    for (int Y = Row - int(5 * Factor); Y <= Row + int(5 * Factor) && !Ink; ++Y)
      Ink = qGray(NarrowShot.pixel(X, Y)) < 100;
    if (Ink && End < 0)
      End = X;
    if (!Ink && End >= 0)
    {
      // Marks a few pixels apart belong to one button (the overflow's arrows and its drop mark).
      if (!Glyphs.isEmpty() && Glyphs.last().first - End <= int(6 * Factor))
        Glyphs.last().first = X + 1;
      else
        Glyphs.append({X + 1, End});
      End = -1;
    }
  }
  ASSERT_EQ(Glyphs.size(), 2) << "no emoji button";
  Click(QPoint((Glyphs[1].first + Glyphs[1].second) / 2, Row));
  Pause(800);
  // The palette's pictures are the only yellow below the toolbar: their outer edge, a cell's
  // inset in from the palette's, gives the palette.
  const QImage Open = Shot("emoji-palette");
  QRect Yellow;
  for (int Y = Row + int(8 * Factor); Y < Open.height(); ++Y)
    for (int X = Narrow.Page.left(); X < Open.width(); ++X)
    {
      const QColor C = Open.pixelColor(X, Y);
      if (C.red() > 220 && C.green() > 170 && C.blue() < 90)
        Yellow |= QRect(X, Y, 1, 1);
    }
  const int Cell = qRound(30 * Factor);
  ASSERT_GT(Yellow.width(), 4 * Cell) << "no palette";
  const QPoint Origin(Yellow.left() - Cell / 6, Yellow.top() - Cell / 6);
  const QPoint Picture13 = Origin + QPoint(3 * Cell + Cell / 2, 2 * Cell + Cell / 2);
  // The pointer crosses the palette to the picture, as a hand does.
  for (int Step = 1; Step <= 5; ++Step)
  {
    const QPoint At = Origin + (Picture13 - Origin) * Step / 5;
    Xdotool({"mousemove", QString::number(At.x()), QString::number(At.y())});
    Pause(100);
  }
  Pause(400);
  Shot("emoji-palette-2x3");
  Click(Picture13);
  Pause(800);
  Shot("emoji-inserted");
  // The page as another program reads it: the word and a 21 by 21 picture after it.
  Keys("ctrl+a ctrl+c");
  Pause(500);
  const QString Html = Clipboard("text/html");
  const QRegularExpressionMatch Img = QRegularExpression("Smile.{0,200}?(<img[^>]*>)").match(Html);
  ASSERT_TRUE(Img.hasMatch()) << Html.left(600).toStdString();
  EXPECT_TRUE(Img.captured(1).contains("width=\"21\"") && Img.captured(1).contains("height=\"21\""))
    << Img.captured(1).left(200).toStdString();
  Keys("ctrl+End");
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(2500);

  // The View menu's item by its letter: the frames stand on the red page under the text.
  Keys("alt+v");
  Pause(500);
  Shot("view-menu");
  Keys("d");
  Pause(2500);
  // A frame: a run of rows on the red page that are not red from the page's left inset on.
  const auto frames = [&](const QImage& Screen) {
    const TToolbarOnScreen Red(Screen, Factor);
    QList<QRect> Found;
    const auto red = [&Screen](int X, int Y) { return Screen.pixelColor(X, Y) == QColor(255, 0, 0); };
    const int Probe = Red.Page.left() + int(60 * Factor);
    QRect Current;
    for (int Y = Red.Page.top(); Y <= Red.Page.bottom(); ++Y)
    {
      if (!red(Probe, Y) && !red(Probe + int(20 * Factor), Y) && Y > Red.Page.top() + int(30 * Factor))
      {
        if (Current.isNull())
        {
          int Left = Probe;
          while (Left > Red.Page.left() && !red(Left - 1, Y))
            --Left;
          int Right = Probe;
          while (Right < Red.Page.right() && !red(Right + 1, Y))
            ++Right;
          Current = QRect(Left, Y, Right - Left + 1, 1);
        }
        else
          Current.setBottom(Y);
      }
      else if (!Current.isNull())
      {
        if (Current.height() > int(60 * Factor))
          Found.append(Current);
        Current = QRect();
      }
    }
    if (!Current.isNull() && Current.height() > int(60 * Factor))
      Found.append(Current);
    return Found;
  };
  QImage Screen = Shot("pdf-frames");
  QList<QRect> Frames = frames(Screen);
  ASSERT_GE(Frames.size(), 1) << "no frame under the text";
  const QRect First = Frames[0];

  // The bar's buttons: the marks at its middle row, from the left first, previous, (the counter,)
  // next and last.
  // Runs of ink along the bar, in its middle row or (Band) in any row of its buttons' height.
  const auto marks = [&](const QImage& Image, const QRect& Frame, int Gap, bool Band) {
    QList<QPair<int, int>> Runs;
    const int Middle = Frame.top() + int(16 * Factor);
    const int Reach = Band ? int(7 * Factor) : 0;
    int Start = -1;
    for (int X = Frame.left() + int(2 * Factor); X <= Frame.right() - int(2 * Factor) + 1; ++X)
    {
      bool Ink = false;
      for (int Y = Middle - Reach; Y <= Middle + Reach && !Ink; ++Y)
        Ink = X <= Frame.right() - int(2 * Factor) && qGray(Image.pixel(X, Y)) < 110;
      if (Ink && Start < 0)
        Start = X;
      if (!Ink && Start >= 0)
      {
        if (Runs.isEmpty() || Start - Runs.last().second > Gap)
          Runs.append({Start, X - 1});
        else
          Runs.last().second = X - 1;
        Start = -1;
      }
    }
    return Runs;
  };
  const QList<QPair<int, int>> Marks = marks(Screen, First, int(3 * Factor), false);
  // The right hand buttons' glyphs whole: print, turn, zoom in, zoom out and select, from the
  // right.
  const QList<QPair<int, int>> Buttons = marks(Screen, First, int(6 * Factor), true);
  ASSERT_GE(Buttons.size(), 5);
  ASSERT_GE(Marks.size(), 7) << "the frame's bar has no buttons";
  const int BarY = First.top() + int(16 * Factor);
  const auto centre = [&](const QPair<int, int>& Run) { return QPoint((Run.first + Run.second) / 2, BarY); };
  // The counter stands between previous and next: it changes with the page.
  const QRect Counter(Marks[1].second + 2, First.top() + int(8 * Factor), 1, int(16 * Factor));
  const auto counter = [&](const QImage& Image) {
    QRect Area = Counter;
    Area.setRight(Marks[Marks.size() > 4 ? 4 : 2].first - 2);
    return Image.copy(Area);
  };
  const QImage Page1 = counter(Screen);
  // The wide marks after the counter are next and last; the counter's digits are narrow.
  int NextIndex = -1;
  for (int I = 2; I < Marks.size() && NextIndex < 0; ++I)
    if (Marks[I].second - Marks[I].first >= int(8 * Factor))
      NextIndex = I;
  ASSERT_GE(NextIndex, 2);
  Click(centre(Marks[NextIndex]));
  Pause(800);
  const QImage Page2 = counter(Shot("pdf-next"));
  EXPECT_NE(Page2, Page1) << "next did not move the counter";
  Click(centre(Marks[NextIndex + 1]));
  Pause(800);
  const QImage Page3 = counter(Shot("pdf-last"));
  EXPECT_NE(Page3, Page2) << "last did not move the counter";
  Click(centre(Marks[NextIndex]));
  Pause(800);
  EXPECT_EQ(counter(Shot("pdf-next-on-last")), Page3) << "next on the last page moved";

  // Zoomed out until a whole page is in sight, then turned to the left: the pages lie on their
  // side, the white of a page wider than it was.
  for (int Step = 0; Step < 5; ++Step)
  {
    Click(centre(Buttons[Buttons.size() - 4]));
    Pause(300);
  }
  Pause(800);
  const auto pageWidth = [&](const QImage& Image) {
    int Widest = 0;
    // Within the frame's part in sight, above the viewer's own scroll bar.
    for (int Y = First.top() + int(50 * Factor); Y < First.bottom() - int(20 * Factor); Y += 5)
    {
      int Run = 0;
      for (int X = First.left(); X <= First.right(); ++X)
      {
        Run = Image.pixelColor(X, Y) == QColor(Qt::white) ? Run + 1 : 0;
        Widest = std::max(Widest, Run);
      }
    }
    return Widest;
  };
  const int Upright = pageWidth(Shot("pdf-upright"));
  Click(centre(Buttons[Buttons.size() - 2]));
  Pause(1200);
  const int Turned = pageWidth(Shot("pdf-turned"));
  EXPECT_GT(Turned, Upright + int(40 * Factor)) << Upright << " " << Turned;

  // Scrolled down to the second frame, and a narrower window narrows the frames.
  const QPoint OnPage(Bar.Page.left() + int(20 * Factor), Bar.Page.top() + int(20 * Factor));
  Xdotool({"mousemove", "--sync", QString::number(OnPage.x()), QString::number(OnPage.y())});
  for (int Wheel = 0; Wheel < 12; ++Wheel)
    Xdotool({"click", "5"});
  Pause(800);
  Shot("pdf-second-frame");
  Xdotool({"windowsize", MainWindow(), QString::number(int(640 * Factor)), QString::number(int(600 * Factor))});
  Pause(2500);
  Xdotool({"mousemove", "--sync", QString::number(OnPage.x()), QString::number(OnPage.y())});
  for (int Wheel = 0; Wheel < 30; ++Wheel)
    Xdotool({"click", "4"});
  Pause(800);
  const QList<QRect> NarrowFrames = frames(Shot("pdf-narrow"));
  ASSERT_GE(NarrowFrames.size(), 1);
  EXPECT_LT(NarrowFrames[0].width(), First.width()) << "the frame did not narrow with the window";

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  // The note's files are as they were.
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select FileName from Attachments order by FileName;"),
            (QStringList{Dir.File("small.pdf"), Dir.File("tall.pdf")}));
}
