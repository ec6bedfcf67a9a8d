#include "FirebirdTools.h"
#include "VaultDesktop.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>

// A note in its own window as a user meets it: opened with Enter from the notes view, a window
// of its own on the 1366 x 768 screen found by its title, the title and a tag typed, the tag
// taken away by its button, the pages and dates switched by clicks, find, find next, replace
// all and the spelling check by their keys, the window resized, and Ctrl+Enter storing it all.
namespace
{
class NoteWindowOnDesktop : public TVaultDesktop
{
protected:
  double Scale() const
  {
    return qEnvironmentVariableIsSet("ZELK_DESKTOP_SCALE") ? qEnvironmentVariable("ZELK_DESKTOP_SCALE").toDouble()
                                                           : 1.0;
  }
  int Px(int pixels) const { return int(std::lround(pixels * Scale())); }
  // The notes switched on in the settings and shown by Ctrl+3; the user's keys for commands
  // by their ids.
  void StartOnNotes(const QList<QPair<int, QString>>& shortCuts = {})
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(EndVault());
    SetSetting("Options", "EnabledModules", "36");
    for (const auto& [command, key] : shortCuts)
      SetSetting("ShortCuts", QString::number(command), key);
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("SetViewMode 6"); }));
    Keys("ctrl+3");
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("SetViewMode 3"); }));
    Pause(800);
  }
  // What the window's screen shows in a rectangle of its client area.
  QImage Part(const QImage& shot, const QRect& area) const { return shot.copy(area); }
  // The first column from the left holding dark (text) pixels; -1 for none.
  static int TextStart(const QImage& image)
  {
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 100)
          return x;
    return -1;
  }
  // The selection of the active window as another program reads it after Ctrl+C.
  QString Selected()
  {
    Keys("ctrl+c");
    Pause(400);
    return Clipboard();
  }
};
}

TEST_F(NoteWindowOnDesktop, ANoteEditedInItsWindowIsFoundReplacedCheckedAndStoredByCtrlEnter)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  const QString vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Keys("Insert");
  Pause(800);
  Type("Shopping");
  Keys("Return");
  Pause(600);
  Type("milk and bread, milk");
  Pause(500);
  // Shift+Tab leaves the page for the tree, where Enter opens the note in its window.
  Keys("shift+Tab");
  Pause(400);
  Keys("Return");
  const TWindow window = WaitForActiveWindowNamed("Shopping");
  ASSERT_FALSE(window.isEmpty()) << VaultState().toStdString();
  ASSERT_NE(window, MainWindow()) << "a window of its own";
  Pause(1000);
  Shot("opened");
  EXPECT_TRUE(Screen().contains(Frame(window))) << "the window opens inside the screen";

  // The title: Shift+Tab from the page, typed over; Tab goes back to the page.
  Keys("shift+Tab");
  Pause(300);
  Keys("ctrl+a");
  Type("Groceries");
  Keys("Tab");
  Pause(300);
  const QRect client = Client(window);
  const QRect header(client.left(), client.top(), client.width(), Px(40));
  const QImage noTag = Part(Shot("title-typed"), header);
  Keys("ctrl+End");
  Type(" #errand ");
  Pause(800);
  const QImage withTag = Part(Shot("tag-button"), header);
  EXPECT_NE(withTag, noTag) << "the tag's button shows in the header";
  // Its remove button is the right end of the last tag, left of the picker button.
  Click(QPoint(client.right() - Px(44), client.top() + Px(20)));
  Pause(800);
  Shot("tag-removed");

  // The page buttons under the header switch to the attachments and the related items.
  const QRect pages(client.left(), client.top() + Px(80), client.width(), client.height() - Px(140));
  const QImage textPage = Part(Shot("text-page"), pages);
  Click(QPoint(client.left() + Px(120), client.top() + Px(58)));
  Pause(600);
  const QImage attachments = Part(Shot("attachments-page"), pages);
  EXPECT_NE(attachments, textPage);
  Click(QPoint(client.left() + Px(225), client.top() + Px(58)));
  Pause(600);
  EXPECT_NE(Part(Shot("related-page"), pages), attachments);
  Click(QPoint(client.left() + Px(30), client.top() + Px(58)));
  Pause(600);

  // Three clicks on the dates go through created, both and back to the last change. The
  // counts stand left of the dates, where the longer texts push them; the time itself may move
  // on as the page is stored.
  const QRect statusBar(client.left(), client.bottom() - Px(22), client.width() - Px(200), Px(22));
  const QPoint dates(client.right() - Px(200) - Px(90), client.bottom() - Px(11));
  // The pointer leaves the panel after each click: its hint would cover the status bar.
  const auto clickDates = [&] {
    Click(dates);
    Xdotool({"mousemove", QString::number(client.center().x()), QString::number(client.center().y())});
    Pause(700);
  };
  const int lastChanged = TextStart(Part(Shot("dates-changed"), statusBar));
  clickDates();
  const int created = TextStart(Part(Shot("dates-created"), statusBar));
  clickDates();
  const int both = TextStart(Part(Shot("dates-both"), statusBar));
  clickDates();
  EXPECT_EQ(TextStart(Part(Shot("dates-back"), statusBar)), lastChanged);
  EXPECT_NE(created, lastChanged);
  EXPECT_LT(both, created) << "both dates take the most room";

  // Back in the page: find "milk", F3 to the next and round again to the first.
  Click(QPoint(client.left() + client.width() / 2, client.top() + Px(200)));
  Pause(300);
  Keys("ctrl+Home");
  Keys("ctrl+f");
  const TWindow find = WaitForActiveWindowOtherThan(window);
  ASSERT_FALSE(find.isEmpty());
  Type("milk");
  Keys("Return");
  Pause(500);
  Shot("find-dialog");
  Keys("Escape");
  Pause(500);
  EXPECT_EQ(Selected(), "milk");
  Keys("F3");
  Pause(400);
  Keys("F3");
  Pause(400);
  Shot("wrapped-once");
  EXPECT_EQ(Selected(), "milk");

  // Ctrl+H: replace every milk at once, and the count is told.
  Keys("ctrl+h");
  const TWindow replace = WaitForActiveWindowOtherThan(window);
  ASSERT_FALSE(replace.isEmpty());
  Pause(400);
  Shot("replace-dialog");
  Type("milk");
  Keys("Tab");
  Type("oat milk");
  Keys("alt+a");
  ASSERT_FALSE(WaitForActiveWindowOtherThan(replace).isEmpty()) << "the count is told";
  Pause(500);
  Shot("replaced-count");
  Keys("Return");
  Pause(400);
  Keys("Escape");
  Pause(500);

  // F7 checks the page: "teh" is put to the spelling dialog.
  Keys("ctrl+End");
  Type(" teh");
  Keys("F7");
  const TWindow spelling = WaitForActiveWindowOtherThan(window);
  ASSERT_FALSE(spelling.isEmpty());
  Pause(500);
  Shot("spelling");
  Keys("Escape");
  Pause(500);

  ASSERT_NO_FATAL_FAILURE(ShrinkThenMaximise(window));
  DoubleClickTitle(window);
  Pause(800);
  Shot("restored");

  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(window); })) << VaultState().toStdString();
  Pause(800);
  Shot("stored-in-view");
  EXPECT_TRUE(NotePageText().contains("oat milk and bread, oat milk")) << NotePageText().toStdString();

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(vault, "select Title from Notes;"), QStringList{"Groceries"});
  EXPECT_EQ(ZelkTest::IsqlValue(vault, "select count(*) from Notes where Tags containing 'errand';"), "0");
  EXPECT_EQ(ZelkTest::IsqlRows(vault, "select Text from NoteTabs;"),
            QStringList{"oat milk and bread, oat milk #errand teh"});
}

TEST_F(NoteWindowOnDesktop, ANoteIsPreviewedAndSavedAsPdfFromTheFileMenu)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  Keys("Insert");
  Pause(800);
  Type("Trip");
  Keys("Return");
  Pause(600);
  Type("Passport and tickets");
  Pause(500);
  // The note's items stand at the end of the File menu: preview, then save as PDF.
  Keys("alt+f");
  Pause(500);
  Shot("file-menu");
  Keys("Up Up Return");
  const TWindow preview = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(preview.isEmpty()) << VaultState().toStdString();
  Pause(1500);
  Shot("preview");
  Keys("Escape");
  ASSERT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(preview); }));
  Pause(500);

  Keys("alt+f");
  Pause(500);
  Keys("Up Return");
  const TWindow save = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(save.isEmpty()) << VaultState().toStdString();
  Pause(800);
  Shot("save-dialog");
  // The name offered is the note's title in the home folder.
  Keys("Return");
  const QString pdf = Home() + "/Trip.pdf";
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo(pdf).size() > 0; }, 10000)) << pdf.toStdString();
  Pause(500);
  QProcess text;
  text.start("pdftotext", {pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(20000));
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(printed.contains("Trip")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("Passport and tickets")) << printed.toStdString();
}

TEST_F(NoteWindowOnDesktop, PropertiesFromTheNotesViewRefuseAnEmptyTitleAndStoreATypedOne)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  const QString vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Keys("Insert");
  Pause(800);
  Type("Plan");
  Keys("Return");
  Pause(600);
  Type("Pack the bags");
  Pause(400);
  Keys("shift+Tab");
  Pause(400);
  Keys("alt+Return");
  const TWindow dialog = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(dialog.isEmpty()) << VaultState().toStdString();
  Pause(800);
  Shot("properties");
  // The whole title is selected: Delete empties it, and Enter then closes nothing.
  Keys("Delete");
  Pause(300);
  Keys("Return");
  Pause(600);
  Shot("empty-title");
  EXPECT_EQ(ActiveWindow(), dialog) << "an empty title keeps the dialog open";
  Type("Holiday plan");
  Pause(300);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(dialog); })) << VaultState().toStdString();
  Pause(800);
  Shot("renamed");

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(vault, "select Title from Notes;"), QStringList{"Holiday plan"});
}

// The line numbers in a note's own window, switched on and off by the user's key: a paragraph
// that wraps has one number and the manual break a second, also once the window is narrower.
TEST_F(NoteWindowOnDesktop, TheWindowsLineNumbersCountHardLinesAndFollowItsWidth)
{
  // Ctrl+Alt+N (0x4000 Ctrl, 0x8000 Alt, 0x4E N) for the line numbers.
  StartOnNotes({{510, QString::number(0xC04E)}});
  ASSERT_FALSE(HasFatalFailure());
  Keys("Insert");
  Pause(800);
  Type("Numbered");
  Keys("Return");
  Pause(600);
  const QString paragraph = QString("lorem ipsum dolor ").repeated(24).trimmed();
  Type(paragraph);
  Keys("shift+Return");
  Type("broken line");
  Pause(500);
  Keys("shift+Tab");
  Pause(400);
  Keys("Return");
  const TWindow window = WaitForActiveWindowNamed("Numbered");
  ASSERT_FALSE(window.isEmpty()) << VaultState().toStdString();
  Pause(1000);
  // The page: right of the window's left edge, below its header and above its status bar.
  const auto showNumbers = [&](const QString& name) {
    Click(QPoint(Client(window).center().x(), Client(window).top() + Px(200)));
    Pause(300);
    const QImage before = Shot(name + "-off");
    Keys("ctrl+alt+n");
    Pause(1000);
    const QImage after = Shot(name);
    const QRect client = Client(window);
    // Inside the page's frame, whose edge changes too.
    const QRect area(client.left() + Px(4), client.top() + Px(80), client.width() - Px(44), client.height() / 2);
    return FindGutter(before, after, area, client.top() + Px(80), client.bottom() - Px(30), Scale());
  };
  const TGutter wide = showNumbers("window-line-numbers");
  ASSERT_GE(wide.Left, 0) << "the gutter did not show";
  ASSERT_EQ(wide.Numbers.size(), 2) << "a wrapped paragraph has one number, the break a second";
  EXPECT_GT(wide.Numbers[1].first - wide.Numbers[0].first, Px(30)) << "the paragraph wraps above the break";

  // Off again by the same key; narrower, the paragraph wraps over more lines.
  Keys("ctrl+alt+n");
  Pause(500);
  Xdotool({"windowsize", window, QString::number(Px(560)), QString::number(Px(480))});
  Pause(2500);
  const TGutter narrow = showNumbers("window-line-numbers-narrow");
  ASSERT_EQ(narrow.Numbers.size(), 2);
  EXPECT_GT(narrow.Numbers[1].first - narrow.Numbers[0].first, wide.Numbers[1].first - wide.Numbers[0].first);
  Keys("ctrl+alt+n");
  Pause(300);
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(window); })) << VaultState().toStdString();
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
}

// The wheel acts on what is under the pointer: over the page it scrolls the page while the
// title keeps the keyboard, so what is typed next still goes to the title. A click on a tag's
// button (not its remove button) opens the tag explorer.
TEST_F(NoteWindowOnDesktop, TheWheelScrollsThePageUnderThePointerAndATagButtonOpensTheTagExplorer)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  const QString vault = WindowName(MainWindow()).section(" - ", 0, 0);
  Keys("Insert");
  Pause(800);
  Type("Long");
  Keys("Return");
  Pause(600);
  // Thirty numbered lines, more than the window's page shows.
  QStringList lines;
  for (int line = 1; line <= 30; ++line)
    lines << QString::number(line).split(QString(), Qt::SkipEmptyParts).join(u' ') + " Return";
  Keys(lines.join(u' '));
  Pause(500);
  Keys("shift+Tab");
  Pause(400);
  Keys("Return");
  const TWindow window = WaitForActiveWindowNamed("Long");
  ASSERT_FALSE(window.isEmpty()) << VaultState().toStdString();
  Pause(1000);
  Keys("ctrl+End");
  Type("list #errand ");
  Pause(800);
  Shot("tag-button");
  const QRect client = Client(window);

  // The tag's own button, left of its remove button, opens the explorer on the tag.
  Click(QPoint(client.right() - Px(44) - Px(30), client.top() + Px(20)));
  const TWindow explorer = WaitForActiveWindowOtherThan(window);
  ASSERT_FALSE(explorer.isEmpty()) << VaultState().toStdString();
  EXPECT_NE(explorer, MainWindow());
  Pause(1000);
  Shot("tag-explorer");
  Keys("Escape");
  ASSERT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(explorer); })) << VaultState().toStdString();
  Pause(500);

  Xdotool({"windowactivate", "--sync", window});
  Pause(400);
  // The title takes the keyboard (its tags hide while it has it); the page stays scrolled to its
  // end.
  Keys("ctrl+End shift+Tab");
  Pause(400);
  const QRect pages(client.left(), client.top() + Px(80), client.width(), client.height() - Px(140));
  const QImage atEnd = Part(Shot("title-focused"), pages);
  Xdotool({"mousemove", "--sync", QString::number(pages.center().x()), QString::number(pages.center().y())});
  Xdotool({"click", "--repeat", "6", "--delay", "60", "4"});
  Pause(800);
  const QImage scrolled = Part(Shot("wheel-over-page"), pages);
  EXPECT_NE(scrolled, atEnd) << "the wheel over the page scrolls it";
  Keys("End");
  Type(" list");
  Pause(400);
  Shot("typed-after-wheel");

  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(window); })) << VaultState().toStdString();
  Pause(500);
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(vault, "select Title from Notes;"), QStringList{"Long list"})
    << "the title kept the keyboard through the wheel";
  EXPECT_EQ(ZelkTest::IsqlValue(vault, "select count(*) from Notes where Tags containing 'errand';"), "1");
}

// The properties of a note from the notes view: the favourite item on the title's toolbar is
// stored at once, even when the dialog is then cancelled; the icon gallery and the parent
// picker, each reached with Tab and opened with the space bar, give the note an icon and a
// parent, which OK stores.
TEST_F(NoteWindowOnDesktop, PropertiesStoreTheFavouriteAtOnceAndTakeAnIconAndAParentFromTheirPickers)
{
  StartOnNotes();
  ASSERT_FALSE(HasFatalFailure());
  const QString vault = WindowName(MainWindow()).section(" - ", 0, 0);
  for (const char* title : {"Trips", "Rome"})
  {
    Keys("Insert");
    Pause(800);
    Type(title);
    Keys("Return");
    Pause(600);
    Type("in May");
    Pause(400);
    Keys("shift+Tab");
    Pause(400);
  }
  const auto OpenProperties = [&] {
    Keys("alt+Return");
    const TWindow dialog = WaitForActiveWindowOtherThan(MainWindow());
    Pause(800);
    return dialog;
  };

  // The favourite: the star, the toolbar's last item, the rightmost ink of its row.
  TWindow dialog = OpenProperties();
  ASSERT_FALSE(dialog.isEmpty()) << VaultState().toStdString();
  const QRect client = Client(dialog);
  const QImage first = Shot("properties");
  QPoint star;
  for (int x = client.right() - Px(4); x > client.left() && star.isNull(); --x)
    for (int y = client.top() + Px(4); y < client.top() + Px(32) && star.isNull(); ++y)
      if (qGray(first.pixel(x, y)) < 100)
        star = QPoint(x - Px(4), y + Px(3));
  ASSERT_FALSE(star.isNull()) << "no toolbar in the dialog";
  Click(star);
  Pause(500);
  Shot("favourite");
  Keys("Escape");
  ASSERT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(dialog); })) << VaultState().toStdString();
  Pause(500);

  // The icon gallery: an icon to the right of the first, taken with Enter.
  dialog = OpenProperties();
  ASSERT_FALSE(dialog.isEmpty()) << VaultState().toStdString();
  Keys("Tab");
  Pause(300);
  Keys("space");
  const TWindow gallery = WaitForActiveWindowOtherThan(dialog);
  ASSERT_FALSE(gallery.isEmpty()) << VaultState().toStdString();
  Pause(800);
  Shot("icon-gallery");
  Keys("Right Right");
  Pause(300);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == dialog; })) << VaultState().toStdString();
  Pause(500);
  Shot("icon-taken");

  // The parent picker: the button after the status, the read-only box and the tree.
  Keys("Tab Tab Tab Tab");
  Pause(300);
  Shot("parent-button");
  Keys("space");
  Pause(1000);
  const QImage picker = Shot("parent-picker");
  // The pointer resting on "Trips", the last row of dark ink above the OK button (the focused
  // "(None)" row is light on the highlight), brings its hint with the note's tabs: ink appears
  // right of and below the pointer.
  const QRect pickerArea = Client(ActiveWindow());
  QList<int> bands;
  bool inInk = false;
  for (int y = pickerArea.top() + Px(40); y < pickerArea.bottom() - Px(40); ++y)
  {
    bool ink = false;
    for (int x = pickerArea.left() + Px(8); x < pickerArea.left() + Px(120) && !ink; ++x)
      ink = qGray(picker.pixel(x, y)) < 100;
    if (ink && !inInk)
      bands << y;
    inInk = ink;
  }
  ASSERT_FALSE(bands.isEmpty()) << "the picker shows no rows";
  const QPoint rest(pickerArea.left() + Px(30), bands.last() + Px(5));
  Xdotool({"mousemove", "--sync", QString::number(rest.x()), QString::number(rest.y())});
  Pause(1800);
  const QImage hint = Shot("parent-hint");
  const QRect hintArea(rest + QPoint(Px(10), Px(18)), QSize(Px(60), Px(14)));
  int changed = 0;
  for (int y = hintArea.top(); y <= hintArea.bottom(); ++y)
    for (int x = hintArea.left(); x <= hintArea.right(); ++x)
      changed += picker.pixel(x, y) != hint.pixel(x, y);
  EXPECT_GT(changed, 20) << "no hint under the pointer";
  Keys("Down");
  Pause(300);
  Keys("Return");
  Pause(800);
  Shot("parent-taken");
  // OK, the first of the two buttons at the bottom right.
  Keys("Tab");
  Pause(300);
  Keys("space");
  ASSERT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(dialog); })) << VaultState().toStdString();
  Pause(800);
  Shot("stored");

  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultWindows().isEmpty(); })) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(vault, "select N.Title from Notes N join Notes P on P.idNote = N.idParent;"),
            QStringList{"Rome"});
  EXPECT_EQ(ZelkTest::IsqlRows(
              vault, "select N.Title from Notes N join NoteUserData U on U.idNote = N.idNote where U.Favorite = 1;"),
            QStringList{"Rome"});
  // Both notes were made with the default icon; the gallery gave Rome another.
  EXPECT_EQ(ZelkTest::IsqlValue(vault, "select count(*) from Notes R join Notes T on T.Title = 'Trips' where "
                                       "R.Title = 'Rome' and R.IconIndex is distinct from T.IconIndex;"),
            "1");
}
