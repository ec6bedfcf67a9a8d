#include "VaultDesktop.h"

#include <QImage>
#include <QProcess>

// Style templates as a user meets them in a note: a template chosen from the style box styles
// the paragraph, the box's edit line changes a template and every paragraph that has it, the new
// line makes a template from the text at the caret with a key of its own, and the template and
// its key are there again after the next start.
namespace
{
class NoteStylesOnDesktop : public TVaultDesktop
{
protected:
  double Scale() const
  {
    return qEnvironmentVariableIsSet("ZELK_DESKTOP_SCALE") ? qEnvironmentVariable("ZELK_DESKTOP_SCALE").toDouble()
                                                           : 1.0;
  }
  // The notes switched on and shown, and a new note with three typed lines.
  void StartOnTypedNote()
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(EndVault());
    SetSetting("Options", "EnabledModules", "36");
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("SetViewMode 6"); }));
    Keys("ctrl+3");
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("SetViewMode 3"); }));
    Pause(800);
    Keys("Insert");
    Pause(800);
    Type("Styled");
    Keys("Return");
    Pause(500);
    Type("First line");
    Keys("Return");
    Type("Second line");
    Keys("Return");
    Type("Third line");
    Pause(500);
  }
  // The line of the page holding the caret, as the page copies it: HTML.
  QString CopiedLine(const QString& goTo)
  {
    Keys(goTo + " Home shift+End ctrl+c");
    Pause(400);
    return Clipboard("text/html");
  }
  // The style box: the right-most run of the toolbar that changed between two shots, as the box
  // shows another template's name while the font and size boxes left of it change too.
  QRect ChangedBoxText(const QImage& before, const QImage& after) const
  {
    const QRect client = Client(MainWindow());
    int top = -1;
    for (int y = client.top(); y < client.bottom() && top < 0; ++y)
      for (int x = client.left(); x < client.right(); ++x)
        if (before.pixel(x, y) != after.pixel(x, y))
        {
          top = y;
          break;
        }
    if (top < 0)
      return {};
    const int band = int(16 * Scale());
    QList<int> columns;
    for (int x = client.left(); x < client.right(); ++x)
      for (int y = top; y < top + band; ++y)
        if (before.pixel(x, y) != after.pixel(x, y))
        {
          columns << x;
          break;
        }
    // Runs of changed columns closer than a gap between two boxes belong together.
    const int gap = int(24 * Scale());
    int right = columns.last(), left = right;
    for (int i = int(columns.size()) - 2; i >= 0 && left - columns[i] <= gap; --i)
      left = columns[i];
    return QRect(QPoint(left, top), QPoint(right, top + band));
  }
};
}  // namespace

TEST_F(NoteStylesOnDesktop, TemplatesAreChosenEditedMadeWithAKeyAndKeptForTheNextStart)
{
  StartOnTypedNote();
  ASSERT_FALSE(HasFatalFailure());
  const double scale = Scale();
  Keys("ctrl+Home");
  const QImage plain = ShotOnceSettled("typed", Client(MainWindow()));
  // The styles submenu of the page's menu: its second template, the first heading.
  Keys("Menu");
  Pause(600);
  Shot("context-menu");
  Keys("y");
  Pause(600);
  Shot("styles-submenu");
  Keys("Down Return");
  // The style box shows the template once the line has taken it: a change in the toolbar's row,
  // not the caret's blink in the page below it.
  const int toolbarBottom = Client(MainWindow()).top() + int(90 * scale);
  const QImage heading = ShotOnceShown("heading-from-menu", [&](const QImage& screen) {
    const QRect changed = ChangedBoxText(plain, screen);
    return !changed.isEmpty() && changed.top() < toolbarBottom;
  });
  QString first = CopiedLine("ctrl+Home");
  EXPECT_TRUE(first.contains("Calibri")) << first.toStdString();
  EXPECT_TRUE(first.contains("font-size:16pt")) << first.toStdString();
  EXPECT_TRUE(first.contains("margin-top:12px")) << first.toStdString();

  const QRect box = ChangedBoxText(plain, heading);
  ASSERT_FALSE(box.isEmpty()) << "the style box did not change";
  const QPoint inBox(box.left() + int(8 * scale), box.center().y());

  // The same template on the third line from the box, its list opened by a click and the line
  // below the default one chosen by the keys.
  Keys("ctrl+End");
  Pause(300);
  Click(inBox);
  Pause(800);
  Shot("box-open");
  Keys("Down Return");
  Pause(800);
  Shot("third-heading");
  EXPECT_TRUE(CopiedLine("ctrl+End").contains("font-size:16pt"));

  // The edit line: the template's size from the font dialog; both headings change.
  Click(inBox);
  Pause(800);
  Keys("End Up Return");
  const TWindow dialog = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(dialog.isEmpty()) << VaultState().toStdString();
  Pause(500);
  Shot("edit-dialog");
  Keys("alt+f");
  const TWindow fonts = WaitForActiveWindowOtherThan(dialog);
  ASSERT_FALSE(fonts.isEmpty());
  Pause(500);
  Shot("font-dialog");
  // The size box by its key.
  Keys("alt+s ctrl+a");
  Type("20");
  Pause(300);
  Shot("font-size-typed");
  Keys("Return");
  ASSERT_FALSE(WaitForActiveWindowNamed(WindowName(dialog)).isEmpty());
  Pause(500);
  Shot("edit-dialog-20");
  Keys("Return");
  ASSERT_FALSE(WaitForActiveWindowNamed(WindowName(MainWindow())).isEmpty());
  Pause(800);
  Shot("edited");
  first = CopiedLine("ctrl+Home");
  EXPECT_TRUE(first.contains("font-size:20pt")) << first.toStdString();
  EXPECT_TRUE(first.contains("Calibri")) << first.toStdString();
  EXPECT_TRUE(CopiedLine("ctrl+End").contains("font-size:20pt"));

  // The new line, from the second line's own formatting: italic.
  Keys("ctrl+Home Down Home shift+End ctrl+i Home");
  Pause(400);
  Click(inBox);
  Pause(800);
  Keys("End Return");
  const TWindow made = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(made.isEmpty());
  Pause(500);
  Type("Quote");
  // The key box, past the base style, font, colour and paragraph.
  Keys("Tab Tab Tab Tab Tab ctrl+alt+q");
  Pause(300);
  Shot("new-dialog");
  // Narrowed the dialog keeps every control whole; widened, the preview takes the room.
  Xdotool({"windowsize", made, QString::number(int(200 * scale)), QString::number(int(150 * scale))});
  Pause(800);
  Shot("new-dialog-small");
  const QRect small = Frame(made);
  EXPECT_GT(small.width(), int(200 * scale)) << "the dialog shrank below its controls";
  EXPECT_TRUE(Screen().contains(small));
  Xdotool({"windowsize", made, QString::number(int(700 * scale)), QString::number(int(520 * scale))});
  Pause(800);
  Shot("new-dialog-large");
  Keys("Tab Return");
  ASSERT_FALSE(WaitForActiveWindowNamed(WindowName(MainWindow())).isEmpty());
  Pause(800);

  // Its key on the first line.
  Keys("ctrl+Home ctrl+alt+q");
  Pause(800);
  Shot("quote-by-key");
  first = CopiedLine("ctrl+Home");
  EXPECT_TRUE(first.contains("italic")) << first.toStdString();
  Click(inBox);
  Pause(800);
  Shot("box-with-quote");
  Keys("Escape");
  Pause(300);

  // File > Exit, then the next start: the template and its key are still there.
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("SetViewMode 3"); }));
  Pause(1000);
  Click(Client(MainWindow()).center());
  Pause(300);
  Keys("ctrl+End ctrl+alt+q");
  Pause(800);
  Shot("quote-after-restart");
  const QString last = CopiedLine("ctrl+End");
  EXPECT_TRUE(last.contains("italic")) << last.toStdString();
  ASSERT_TRUE(EndVault());
}
