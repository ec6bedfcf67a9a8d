#include "FirebirdTools.h"
#include "VaultDesktop.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>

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
    return WaitUntil([&] { return Shown(module) > before; }, 10000);
  }
  // The page's text as another program reads it after Ctrl+A and Ctrl+C in the page, which a
  // click in the window's right half reaches.
  QString PageText()
  {
    const QRect client = Client(MainWindow());
    Click(QPoint(client.left() + client.width() * 2 / 3, client.top() + client.height() / 2));
    Pause(300);
    Keys("ctrl+a ctrl+c");
    Pause(500);
    return Clipboard();
  }
  // The test vault with the notes switched on in the settings, and the notes shown by Ctrl+3.
  void StartOnNotes()
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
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
  double Scale() const
  {
    return qEnvironmentVariableIsSet("ZELK_DESKTOP_SCALE") ? qEnvironmentVariable("ZELK_DESKTOP_SCALE").toDouble()
                                                           : 1.0;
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
  EXPECT_EQ(PageText(), "Milk\nEggs");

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
  ASSERT_TRUE(WaitUntil([&] { return VaultWindows().isEmpty(); }, 15000)) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());

  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ShownAgain(3, 0)) << "the vault did not open on the notes; " << VaultLog().toStdString();
  Pause(1000);
  Shot("reopened");
  EXPECT_EQ(PageText(), "Milk\nEggs");
  ASSERT_TRUE(EndVault());
}

// A picture pasted into the page shows size handles when clicked; its corner dragged with the
// mouse sizes it, and the vault keeps it as a picture the user sized.
TEST_F(NotesOnDesktop, APicturePastedAndClickedIsSizedByItsCornerHandle)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  const QString Vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Pause(800);
  Keys("Insert");
  Pause(800);
  Type("Picture");
  Keys("Return");
  Pause(500);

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
  ASSERT_TRUE(WaitUntil([&] { return VaultWindows().isEmpty(); }, 15000)) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(Vault, "select ResizedImages from NoteTabs;"), QStringList{"0"});
}

TEST_F(NotesOnDesktop, AMisspeltWordIsUnderlinedAsItIsTypedAndNoLongerOnceMended)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  Pause(800);
  Keys("Insert");
  Pause(800);
  Type("Spelling");
  Keys("Return");
  Pause(500);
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
  ASSERT_TRUE(WaitUntil([&] { return VaultWindows().isEmpty(); }, 15000)) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
}
