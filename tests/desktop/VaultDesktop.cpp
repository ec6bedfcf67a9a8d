/*
 * Drives the real program with command-line X tools and judges its progress by window titles, its
 * log and its processor time. SetUp makes the process object, a start launches the program and
 * finds FMainWindow, and later steps compare the active window with it, or with an editor's id, to
 * tell that a dialog opened or closed. Input passes through Xdotool; waits for windows pass
 * through WaitWhileWorking, which gives up on an idle program. A failed ASSERT_ leaves only the
 * method it stands in, so callers use ASSERT_NO_FATAL_FAILURE or ask HasFatalFailure before going
 * on.
 */
#include "VaultDesktop.h"

#include "ApacheDavServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <cmath>

void TVaultDesktop::SetUp()
{
  // Screen grabs and the X tools need an X server, so another Qt platform is turned away before
  // anything is set up. TearDown copes with an FVault that was not made.
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  // Screenshots of an earlier run of this test go, so that those in the folder are this run's.
  QDir artifacts(QFileInfo(ZelkTest::ArtifactPath("desktop/x")).absolutePath());
  // The hyphen after the name keeps the shots of a test whose name merely begins like this one:
  // "A.Open-*.png" does not match "A.OpenTwice-01-end.png".
  for (const QString& old : artifacts.entryList({TestName() + "-*.png"}, QDir::Files))
    artifacts.remove(old);
  FVault = std::make_unique<ZelkTest::TVaultProcess>();
  // The virtual screen has no graphics processor: the browser view's scene would be drawn
  // through the software OpenGL driver, which compiles its shaders on the main thread at every
  // start — seconds of a loaded machine's processor, in which the window answers nothing. Qt's
  // own software drawing shows the same pages without that.
  FVault->SetEnvironment("QT_QUICK_BACKEND", "software");
}

void TVaultDesktop::TearDown()
{
  if (VaultRuns())
  {
    // Taken before the signal, so that the picture shows where the test stopped; a test that ended
    // the program itself gets none.
    Shot("end");
    if (!EndVault())
    {
      Shot("not-ended");
      ADD_FAILURE() << "the program did not end on SIGTERM; " << VaultState().toStdString();
    }
  }
  // Reached whether or not the program answered SIGTERM, so that one which ignored it does not run
  // on into the next test.
  if (FVault)
    FVault->Kill();
}

void TVaultDesktop::StartVault(const QStringList& arguments)
{
  ASSERT_TRUE(FVault->Start(arguments, ZelkTest::ArtifactPath("desktop/" + TestName() + ".out")))
    << FVault->Error().toStdString();
  // Every window of the program has the product in its title (Qt adds it), a prompt that the
  // start opens too; the main window is the one that stands for no other. A loaded machine may
  // map the prompt first, or list it first.
  const auto found = [&] {
    // xprop prints "window id # 0x..." for a window that stands for another and no "#" when the
    // property is missing, so a title with the product and no "#" marks the main window.
    for (const TWindow& window : VaultWindows())
      if (WindowName(window).contains("ZELK Vault") && !Tool("xprop", {"-id", window, "WM_TRANSIENT_FOR"}).contains('#'))
      {
        // Stored only on a find, and anew at each start: the id of an ended run means nothing to
        // the next one.
        FMainWindow = window;
        return true;
      }
    return false;
  };
  ASSERT_TRUE(WaitWhileWorking(found)) << "no main window; " << VaultState().toStdString();
}

void TVaultDesktop::UseAnotherHome()
{
  if (VaultRuns() && !EndVault())
    ADD_FAILURE() << "the program did not end on SIGTERM; " << VaultState().toStdString();
  FVault->Kill();
  // UseProgram and SetEnvironment act on the object FVault holds at the time, so calls meant for
  // the new home belong after this line.
  FVault = std::make_unique<ZelkTest::TVaultProcess>();
  // No window of the former run may pass for the main window; the next StartVault fills this
  // again.
  FMainWindow.clear();
}

void TVaultDesktop::StartVaultOn(const QString& name, const QStringList& arguments)
{
  StartVault(arguments);
  // True for a fatal failure anywhere earlier in the test, not only in the call above; waiting for
  // a vault would be pointless then.
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(WaitForVault(name)) << "the vault " << name.toStdString() << " does not open; the title: "
                                  << WindowName(MainWindow()).toStdString() << "; " << VaultState().toStdString();
}

void TVaultDesktop::StartWithTestVault()
{
  // The slash ties the match to the whole file name: "/test.zelk" is not found in a path ending in
  // "mytest.zelk".
  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  // Keys go to whichever window has the keyboard, so the main window must be active before a test
  // types; --sync waits until it is.
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(500);
}

bool TVaultDesktop::WaitForVault(const QString& name) const
{
  // The program logs an open's beginning and its successful end; the last of them tells.
  static const QRegularExpression opens(QStringLiteral("  DBOpen( OK)?\\r?$"),
                                        QRegularExpression::MultilineOption);
  return WaitWhileWorking([&] {
    // Asked first, since the log may still end with the successful open of an earlier vault while
    // the title names that one.
    if (!WindowName(MainWindow()).contains(name))
      return false;
    QRegularExpressionMatch last;
    for (QRegularExpressionMatchIterator it = opens.globalMatch(VaultLog()); it.hasNext();)
      last = it.next();
    // Group 1 is filled only for the ending line. A log with "  DBOpen", "  DBOpen OK" and again "
    // DBOpen" has an empty group in its last match: a second open is under way, and the wait goes
    // on.
    return last.hasMatch() && !last.captured(1).isEmpty();
  });
}

QStringList TVaultDesktop::CloudRuns() const
{
  QStringList runs;
  const QDir logs(FVault->LogsFolder());
  // A run may show both its .log and its .zip while it is being stored. Both have the same base
  // name, so the contains check lists it once.
  for (const QFileInfo& file : logs.entryInfoList({"OwnCloudSync_*.log", "OwnCloudSync_*.zip"}, QDir::Files, QDir::Name))
    if (!runs.contains(file.completeBaseName()))
      runs << file.completeBaseName();
  return runs;
}

QString TVaultDesktop::CloudRunEnded(const QStringList& before) const
{
  // "Sync OK" and "Error: " count wherever they follow two spaces, but "Cancel" must end its line,
  // so that a longer message beginning with that word does not pass for the end.
  static const QRegularExpression ended(QStringLiteral("  (Sync OK|Error: |Cancel\r?$)"),
                                        QRegularExpression::MultilineOption);
  QString log;
  WaitWhileWorking([&] {
    const QStringList runs = CloudRuns();
    // Only the newest run is looked at. The caller has to take before from CloudRuns ahead of the
    // step that starts a run, or a quick run would already be in it.
    if (runs.isEmpty() || before.contains(runs.last()))
      return false;
    // Open while the run writes it, in its archive once it has gone.
    const QString name = FVault->LogsFolder() + runs.last();
    // The log may be gone by the time it is opened, though CloudRuns has just listed it. The
    // archive is read then, and if that gives nothing yet, the next look tries both again.
    QFile open(name + ".log");
    if (open.open(QIODevice::ReadOnly))
      log = QString::fromUtf8(open.readAll());
    else
      log = Tool("unzip", {"-p", name + ".zip"});
    return log.contains(ended);
  });
  // The result of the wait is not passed on: a caller has to search the log for how the run ended.
  return log;
}

void TVaultDesktop::CloudRunEndsWell(const QStringList& before, const char* run) const
{
  const QString log = CloudRunEnded(before);
  // The wait also ends on an error or a cancel, so only these words tell a good end.
  ASSERT_TRUE(log.contains("  Sync OK")) << run << " did not end well; its log: " << log.toStdString() << "; "
                                         << VaultState().toStdString();
}

QString TVaultDesktop::CalDavPeer(const QString& url, const QStringList& command)
{
  QProcess process;
  // Started directly and not through Tool, as a static method has no FVault: the script gets the
  // test's own environment, not the program's.
  process.start("/usr/bin/python3",
                QStringList{ZelkTest::FixturePath("sync/cloud/fixtures/caldav_peer.py"), url,
                            ZelkTest::TApacheDavServer::TypistUser(), ZelkTest::TApacheDavServer::TypistPassword()} +
                  command);
  // EXPECT_ and not ASSERT_, which needs a method returning void. A missing python3 therefore
  // notes several failures and returns an empty text.
  EXPECT_TRUE(process.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void TVaultDesktop::OpenCloudWizard(const QString& user, const QString& password)
{
  Keys("alt+f Down Return");
  const TWindow signIn = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(signIn.isEmpty()) << "File > ZELK Cloud opened nothing";
  Pause(700);
  // The sign-in's Create account button: after the password, Sign in and the forgotten password.
  Keys("Tab Tab Tab Tab space");
  const TWindow wizard = WaitForActiveWindowOtherThan(signIn);
  ASSERT_FALSE(wizard.isEmpty()) << "no wizard";
  Pause(700);
  Type(user);
  Keys("Tab");
  Type(password);
  Keys("Return");
  Pause(500);
}

void TVaultDesktop::FinishCloudWizardWithoutOwnAccount()
{
  ASSERT_NO_FATAL_FAILURE(
    OpenCloudWizard(ZelkTest::TApacheDavServer::TypistUser(), ZelkTest::TApacheDavServer::TypistPassword()));
  Keys("Tab space Tab space");
  Pause(300);
  Shot("own-account-unticked");
  Keys("Return");
  Pause(500);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";
}

std::pair<TVaultDesktop::TWindow, TVaultDesktop::TWindow> TVaultDesktop::NewEventFromNewEntry()
{
  return NewItemFromNewEntry("e");
}

std::pair<TVaultDesktop::TWindow, TVaultDesktop::TWindow> TVaultDesktop::NewItemFromNewEntry(const QString& kindKey,
                                                                                             TWindow entry)
{
  // The related items page opens on Add link, Tab goes on to Create, Down opens its list and
  // the kind's letter takes its entry.
  const bool typed = entry.isEmpty();
  if (typed)
  {
    // "Bank" is saved and its editor closed; the editor opened next, for "Mail", stays open and is
    // the one whose related items are used.
    TypeNewEntry("Bank", "bob", "pw-2");
    // The pair of empty ids tells the caller that nothing opened; without this return the keys
    // below would go to a window that is not the expected one.
    if (HasFatalFailure())
      return {};
    Keys("Insert");
    entry = WaitForActiveWindowOtherThan(MainWindow());
    EXPECT_FALSE(entry.isEmpty()) << "no entry editor; " << VaultState().toStdString();
    if (entry.isEmpty())
      return {};
    Pause(800);
    Type("Mail");
    Xdotool({"windowsize", "--sync", entry, "760", "560"});
    Pause(400);
    Keys("ctrl+Tab");
    Pause(500);
  }
  // An editor closed before gives the focus back to Create.
  Keys(typed ? "Tab Down" : "Down");
  Pause(500);
  Shot("create-list");
  Keys(kindKey);
  // Waiting for another window than the entry's editor works for both ways in, as that editor is
  // active while the list is open.
  const TWindow editor = WaitForActiveWindowOtherThan(entry);
  // Noted without leaving: the caller still gets the entry's id and has to check the editor's for
  // being empty.
  EXPECT_FALSE(editor.isEmpty()) << "no editor; " << VaultState().toStdString();
  Pause(1000);
  return {entry, editor};
}

void TVaultDesktop::TypeNewEntry(const QString& title, const QString& user, const QString& password, const QString& url)
{
  Keys("Insert");
  const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(editor.isEmpty()) << "no entry editor";
  Pause(800);
  // The title becomes part of the screenshot's file name, so it has to be fit for one, without a
  // slash.
  Shot("editor-" + title);
  Type(title);
  Keys("Tab Tab");
  Type(user);
  Keys("Tab");
  Type(password);
  if (!url.isEmpty())
  {
    Keys("Tab Tab");
    Type(url);
  }
  Shot("editor-" + title + "-typed");
  Keys("ctrl+Return");
  // The editor stores the entry before it closes, and the window manager then gives the main
  // window the keyboard: a loaded machine may make either take longer than any fixed wait. A
  // main window that is not made active again fails once the program has idled a while, naming
  // the window that has the keyboard instead.
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); }))
    << "the main window is not active again; active: " << ActiveWindow().toStdString()
    << ", the editor: " << editor.toStdString() << "; " << VaultState().toStdString();
  Pause(500);
}

bool TVaultDesktop::DropChanges(const TWindow& window, const TWindow& backTo)
{
  Keys("Escape");
  const TWindow question = WaitForActiveWindowOtherThan(window);
  EXPECT_FALSE(question.isEmpty()) << "no question; " << VaultState().toStdString();
  // Without a question the next keys would land in the item window itself, where Tab and Space
  // could change something.
  if (question.isEmpty())
    return false;
  Pause(300);
  Keys("Tab space");
  const bool back = WaitWhileWorking([&] { return ActiveWindow() == backTo; });
  EXPECT_TRUE(back) << "the window stays open; " << VaultState().toStdString();
  return back;
}

bool TVaultDesktop::EndVault()
{
  // A program that ended before (or never started) answers at once, as it did to a timed wait.
  if (!FVault)
    return true;
  if (!VaultRuns())
    return FVault->End(0);
  // The signal and the wait are separate steps, so that the wait can depend on the program's work
  // and not on one fixed time.
  FVault->Terminate();
  return WaitWhileWorking([&] { return FVault->Ended(100); });
}

qint64 TVaultDesktop::Pid() const
{
  return FVault ? FVault->Pid() : 0;
}

bool TVaultDesktop::VaultRuns() const
{
  return FVault && FVault->Runs();
}

QString TVaultDesktop::VaultState() const
{
  return FVault ? FVault->State() : QString("the program was not started");
}

// Runs the program through FVault, which has to exist; unlike Pid, VaultRuns and VaultState, this
// method has no answer for a null one.
QString TVaultDesktop::Tool(const QString& program, const QStringList& arguments, int milliseconds) const
{
  return FVault->Tool(program, arguments, milliseconds);
}

QStringList TVaultDesktop::VaultWindows() const
{
  return FVault->Windows();
}

TVaultDesktop::TWindow TVaultDesktop::ActiveWindow() const
{
  // Window ids are compared as text throughout, so both sides of a comparison have to be written
  // the same way.
  return Tool("xdotool", {"getactivewindow"});
}

QString TVaultDesktop::WindowName(const TWindow& window) const
{
  return FVault->WindowName(window);
}

QRect TVaultDesktop::Client(const TWindow& window) const
{
  // xwininfo, as xdotool counts the frame twice in the position.
  QHash<QString, int> values;
  // A line such as "  Width: 700" gives the key "Width" and 700. Values that are no numbers become
  // 0, and a missing key reads as 0, so a window that has gone yields an empty rectangle and no
  // error.
  for (const QString& line : Tool("xwininfo", {"-id", window}).split('\n'))
    values[line.section(':', 0, 0).trimmed()] = line.section(':', 1).trimmed().toInt();
  return {values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"]};
}

QRect TVaultDesktop::Frame(const TWindow& window) const
{
  // The window manager names the width of its frame on each side.
  const QString extents = Tool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
  const QStringList sides = extents.section('=', 1).split(',', Qt::SkipEmptyParts);
  const QRect client = Client(window);
  // A window without the property gives no four numbers; it is taken to have no frame.
  if (sides.size() != 4)
    return client;
  // The property lists left, right, top, bottom, while adjusted takes left, top, right, bottom:
  // hence the order 0, 2, 1, 3. With "1, 1, 20, 5" a client of 700 x 500 at (100, 100) has a frame
  // of 702 x 525 at (99, 80).
  return client.adjusted(-sides[0].trimmed().toInt(), -sides[2].trimmed().toInt(), sides[1].trimmed().toInt(),
                         sides[3].trimmed().toInt());
}

QRect TVaultDesktop::Screen() const
{
  return QGuiApplication::primaryScreen()->geometry();
}

TVaultDesktop::TWindow TVaultDesktop::WaitForActiveWindowOtherThan(const TWindow& before) const
{
  return WaitForActiveWindowOtherThan(QStringList{before});
}

TVaultDesktop::TWindow TVaultDesktop::WaitForActiveWindowOtherThan(const QStringList& before) const
{
  TWindow active;
  WaitWhileWorking([&] {
    active = ActiveWindow();
    // While the keyboard passes from one window to another there may be no active window; that
    // look is skipped, not taken for a result.
    return !active.isEmpty() && !before.contains(active);
  });
  // Checked again because the wait may have given up, with active still holding one of the windows
  // in before.
  return !active.isEmpty() && !before.contains(active) ? active : TWindow();
}

TVaultDesktop::TWindow TVaultDesktop::WaitForActiveWindowNamed(const QString& name) const
{
  TWindow active;
  WaitWhileWorking([&] {
    active = ActiveWindow();
    return !active.isEmpty() && WindowName(active).contains(name);
  });
  return WindowName(active).contains(name) ? active : TWindow();
}

void TVaultDesktop::Xdotool(const QStringList& arguments) const
{
  // xdotool's synced move waits until the pointer leaves where it stands, and gives up only
  // after about 15 seconds: a move to where the pointer is already (a menu opened where the
  // last click was) would wait that long. Each synced move first goes a pixel aside.
  QStringList moved;
  for (qsizetype i = 0; i < arguments.size(); ++i)
  {
    // "mousemove --sync 100 50 click 1" becomes "mousemove 101 50 mousemove --sync 100 50 click
    // 1". The bound on i makes sure both coordinates are there; anything else passes through
    // unchanged.
    if (arguments[i] == "mousemove" && arguments.value(i + 1) == "--sync" && i + 3 < arguments.size())
      moved << "mousemove" << QString::number(arguments[i + 2].toInt() + 1) << arguments[i + 3];
    moved << arguments[i];
  }
  // Longer than Tool's usual 10 seconds, as typing takes 40 ms or more a character and a synced
  // command may wait for a window.
  Tool("xdotool", moved, 30000);
}

void TVaultDesktop::Keys(const QString& chords) const
{
  Xdotool(QStringList{"key", "--delay", "60"} + chords.split(' ', Qt::SkipEmptyParts));
  // xdotool returns once the events are sent, not once the program has handled them; the pause
  // gives it a moment before the next step.
  Pause(150);
}

void TVaultDesktop::Type(const QString& text) const
{
  Xdotool({"type", "--delay", "40", text});
  Pause(150);
}

void TVaultDesktop::AttachByKeys(const TWindow& window, QPoint strip, const QString& path)
{
  // Click takes points of the screen, so strip has to be given in screen coordinates, not in those
  // of the window.
  Click(strip);
  Keys("Insert");
  const TWindow files = WaitForActiveWindowOtherThan(window);
  ASSERT_FALSE(files.isEmpty()) << "no file dialog; " << VaultState().toStdString();
  Pause(500);
  Type(path);
  Keys("Return");
  const TWindow question = WaitForActiveWindowOtherThan(files);
  // When the file dialog closes without a question, the item window becomes active and is returned
  // by the wait, so getting window back counts as no question too.
  ASSERT_FALSE(question.isEmpty() || question == window) << "no attach question; " << VaultState().toStdString();
  Pause(500);
  Shot("attach-question");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == window; })) << "the question stays open";
  Pause(500);
}

void TVaultDesktop::Click(QPoint at) const
{
  Xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  Pause(150);
}

void TVaultDesktop::DoubleClickTitle(const TWindow& window) const
{
  const QRect frame = Frame(window);
  // Half way between the top of the frame and the top of the client area: with tops at 80 and 100
  // the click goes to y = 90.
  const QPoint title(frame.center().x(), (frame.top() + Client(window).top()) / 2);
  // Both clicks belong to one xdotool run, 80 ms apart. Two calls of Click would add a pause and a
  // process start between them, which may be too slow for a double click.
  Xdotool({"mousemove", "--sync", QString::number(title.x()), QString::number(title.y()), "click", "--repeat", "2",
           "--delay", "80", "1"});
}

void TVaultDesktop::ShrinkThenMaximise(const TWindow& window)
{
  // 700 x 500 of the program's pixels: a scaled run's screen is as large in them as an unscaled
  // one's.
  const double scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  // xdotool counts in screen pixels, so a scale of 1.5 asks for 1050 x 750.
  Xdotool({"windowsize", "--sync", window, QString::number(std::lround(700 * scale)),
           QString::number(std::lround(500 * scale))});
  Pause(800);
  Shot("small");
  DoubleClickTitle(window);
  // The frame is compared and not the client area, which is narrower than the screen if a
  // maximised window keeps side borders.
  ASSERT_TRUE(WaitUntil([&] { return Frame(window).width() == Screen().width(); }, 5000)) << Frame(window).width();
  Pause(800);
  Shot("maximised");
}

void TVaultDesktop::StartWithModules(const QString& enabledModules)
{
  // This first run is needed for the settings file it leaves: SetSetting opens an existing file
  // and fails without one.
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", enabledModules);
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
}

void TVaultDesktop::StartOnCloudModule(const QString& enabledModules, int module, const QString& serviceUrl)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  ASSERT_NO_FATAL_FAILURE(SetSetting("Options", "EnabledModules", enabledModules));
  ASSERT_NO_FATAL_FAILURE(SetSetting("Backup", "ZCServer", serviceUrl));
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  const QString shown = QStringLiteral("SetViewMode %1").arg(module);
  // Counted before the key is pressed, since the view may have been shown during the start
  // already: with one such line in the log, the wait is for a second.
  const int before = VaultLog().count(shown);
  Keys(QStringLiteral("ctrl+%1").arg(module));
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().count(shown) > before; })) << VaultLog().toStdString();
  Pause(800);
}

QString TVaultDesktop::Clipboard(const QString& type) const
{
  QStringList arguments{"-o", "-selection", "clipboard"};
  if (!type.isEmpty())
    arguments << "-t" << type;
  // On X the program that owns the clipboard hands its content over when it is read, so it has to
  // be running and answering at this point.
  return Tool("xclip", arguments, 5000);
}

qint64 TVaultDesktop::CpuMilliseconds() const
{
  return FVault->CpuMilliseconds();
}

QImage TVaultDesktop::Shot(const QString& step)
{
  return Keep(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), step);
}

QImage TVaultDesktop::ShotOnceShown(const QString& step, const std::function<bool(const QImage&)>& shows)
{
  QImage image;
  WaitWhileWorking([&] {
    // The picture judged is the very one saved afterwards; a new grab after the wait could show a
    // later state.
    image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return shows(image);
  });
  return Keep(image, step);
}

QImage TVaultDesktop::ShotOnceSettled(const QString& step, const QRect& area, const QImage& changedFrom)
{
  const QImage before = changedFrom.isNull() ? QImage() : changedFrom.copy(area);
  QImage last;
  // -1 stands for no earlier reading, so the first look can never count as idle and at least two
  // are made.
  qint64 worked = -1;
  return ShotOnceShown(step, [&](const QImage& screen) {
    // A program that has not taken the last key yet may show the same picture twice: it counts
    // only while it waits for nothing to do.
    const qint64 now = CpuMilliseconds();
    // The looks are about 100 ms apart; less than 20 ms of processor time between them, with no
    // thread ready to run, counts as idle.
    const bool idle = worked >= 0 && now - worked < 20 && !FVault->Runnable();
    worked = now;
    QImage picture = screen.copy(area);
    // Compared before last is replaced below. The test against before keeps a still picture from
    // the time before the step from passing as its result; with no changedFrom, before is a null
    // image and excludes nothing real.
    const bool settled = idle && picture == last && picture != before;
    last = std::move(picture);
    return settled;
  });
}

QImage TVaultDesktop::Keep(const QImage& image, const QString& step)
{
  // The number is raised before it is used and padded to two digits, so the first shot of a test
  // is "-01-" and the files sort in the order of the steps.
  image.save(
    ZelkTest::ArtifactPath(QString("desktop/%1-%2-%3.png").arg(TestName()).arg(++FShots, 2, 10, QChar('0')).arg(step)));
  return image;
}

TVaultDesktop::TGutter TVaultDesktop::FindGutter(const QImage& before, const QImage& after, const QRect& area,
                                                 int top, int bottom, double scale)
{
  TGutter gutter;
  // Goes column by column, so the first changed pixel found is also the leftmost; both loops stop
  // as soon as Left is set.
  for (int x = area.left(); x <= area.right() && gutter.Left < 0; ++x)
    for (int y = area.top(); y <= area.bottom() && gutter.Left < 0; ++y)
      if (before.pixel(x, y) != after.pixel(x, y))
        gutter.Left = x;
  if (gutter.Left < 0)
    return gutter;
  // Rows of the gutter: those whose left edge changed colour; its ink: darker than its face.
  const int gap = int(3 * scale);
  // Makes the first inked row open a number even at y = 0: with a gap of 3 this is -4, and 0 -
  // (-4) is more than 3. Numbers.last() is thus not reached while the list is empty.
  int lastInk = -gap - 1;
  for (int y = top; y <= bottom; ++y)
  {
    if (before.pixel(gutter.Left + 1, y) == after.pixel(gutter.Left + 1, y))
      continue;
    bool ink = false;
    // Starts past the edge columns used above and ends 36 scaled pixels from the left edge, so
    // that the page's own text further right is not taken for ink.
    for (int x = gutter.Left + 2; x < gutter.Left + int(36 * scale); ++x)
      ink = ink || qGray(after.pixel(x, y)) < 170;
    if (!ink)
      continue;
    // With a gap of 3, ink in rows 10 to 14, 16 and 30 gives {10, 16} and {30, 30}: row 15 is a
    // break within a number, rows 17 to 29 part two numbers.
    if (y - lastInk > gap)
      gutter.Numbers.append({y, y});
    else
      gutter.Numbers.last().second = y;
    lastInk = y;
  }
  return gutter;
}

std::function<QString()> TVaultDesktop::RecordDesktopOpens(const ZelkTest::TempDir& Folder, bool ItemLinksToProgram)
{
  const QString Opened = Folder.File("opened");
  // Appending keeps the earlier calls, and echo joins the arguments of one call with spaces into a
  // single line.
  QString Script = QStringLiteral("#!/bin/sh\necho \"$@\" >>\"%1\"\n").arg(Opened);
  if (ItemLinksToProgram)
    Script += QStringLiteral("case \"$1\" in zelk:*) exec \"%1\" \"$1\";; esac\n").arg(ZelkTest::ProgramPath());
  ZelkTest::WriteFile(Folder.File("xdg-open"), Script.toUtf8());
  // A file without the right to execute is passed over in the search along PATH, and the desktop's
  // own xdg-open would be run instead.
  QFile::setPermissions(Folder.File("xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  SetEnvironment("PATH", Folder.Path() + ":" + Environment().value("PATH"));
  SetEnvironment("BROWSER", QString());
  SetEnvironment("DEFAULT_BROWSER", QString());
  // The path is captured by value, so the function may be called after this method has returned,
  // but the folder has to last as long. Before the first call there is no file, which reads as an
  // empty text.
  return [Opened] { return QFile::exists(Opened) ? QString::fromUtf8(ZelkTest::ReadFile(Opened)) : QString(); };
}

QRect TVaultDesktop::NewLinkPixels(const QImage& Before, const QImage& After, const QRect& Area)
{
  // Blue has to stand out from red and green: (0, 0, 238) counts, while a pale (200, 200, 255)
  // does not, as 255 - 200 is below 80.
  const auto Blue = [](const QColor& C) {
    return C.blue() >= 150 && C.blue() - C.red() >= 80 && C.blue() - C.green() >= 40;
  };
  // Starts as a null rectangle, which takes on the first point joined to it, then grows to the box
  // around them all: points at (10, 5) and (14, 8) give columns 10 to 14 and rows 5 to 8.
  QRect Found;
  for (int Y = Area.top(); Y < Area.bottom(); ++Y)
    for (int X = Area.left(); X < Area.right(); ++X)
      if (Blue(After.pixelColor(X, Y)) && !Blue(Before.pixelColor(X, Y)))
        Found |= QRect(X, Y, 1, 1);
  return Found;
}

QString TVaultDesktop::NotePageText()
{
  const QRect client = Client(MainWindow());
  // Two thirds across and half way down: in a client area of 900 x 600 at the screen's corner this
  // is (600, 300).
  Click(QPoint(client.left() + client.width() * 2 / 3, client.top() + client.height() / 2));
  Pause(300);
  Keys("ctrl+a ctrl+c");
  Pause(500);
  return Clipboard();
}

void TVaultDesktop::Pause(int milliseconds)
{
  QThread::msleep(milliseconds);
}

bool TVaultDesktop::WaitUntil(const std::function<bool()>& done, int milliseconds)
{
  QElapsedTimer clock;
  clock.start();
  // The condition is asked before the clock, so one that holds at the last look succeeds even when
  // the time has run out meanwhile.
  while (!done())
  {
    if (clock.elapsed() > milliseconds)
      return false;
    Pause(100);
  }
  return true;
}

bool TVaultDesktop::WaitWhileWorking(const std::function<bool()>& done) const
{
  QElapsedTimer clock, idle;
  clock.start();
  idle.start();
  qint64 worked = CpuMilliseconds();
  while (!done())
  {
    // A change in the reading, however small, restarts the idle clock: a slow program is waited
    // for, while one that hangs without working is given up after 30 seconds, well before the
    // limit of 120.
    if (const qint64 now = CpuMilliseconds(); now != worked)
    {
      worked = now;
      idle.restart();
    }
    if (clock.elapsed() > 120000 || idle.elapsed() > 30000)
      return false;
    Pause(100);
  }
  return true;
}

bool TVaultDesktop::WaitUntilQuiet() const
{
  QElapsedTimer clock;
  clock.start();
  qint64 worked = CpuMilliseconds();
  while (clock.elapsed() < 120000)
  {
    Pause(1000);
    const qint64 now = CpuMilliseconds();
    if (now - worked < 50)
      return true;
    // The next second is measured from here, so each is judged alone: readings of 1200, 1400 and
    // 1430 ms are busy, then quiet.
    worked = now;
  }
  return false;
}

QString TVaultDesktop::TestName()
{
  // Null outside a running test, so this can be called from SetUp, the test and TearDown, but not
  // from static set-up code.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QString name = QString::fromUtf8(test->test_suite_name()) + "." + QString::fromUtf8(test->name());
  // Parameterised tests have slashes in their names, which would be read as folders:
  // "All/Suite.Test/0" becomes "All-Suite.Test-0".
  return name.replace('/', '-');
}

void TVaultDesktop::SetSetting(const QString& section, const QString& key, const QString& value)
{
  const QString name = Home() + "/config/ZELK Vault/ZELKVault.ini";
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  // Splitting and joining at the line feed alone leaves a carriage return on its line, so lines
  // that are not touched are written back as they were.
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  file.close();
  // The search matches a whole line, with or without a carriage return at its end; the section's
  // name is escaped, so signs in it are taken literally.
  int at = lines.indexOf(QRegularExpression("\\[" + QRegularExpression::escape(section) + "\\]\\r?"));
  if (at < 0)
  {
    lines << "[" + section + "]";
    at = lines.size() - 1;
  }
  lines.removeIf([&](const QString& line) { return line.startsWith(key + "="); });
  lines.insert(at + 1, key + "=" + value);
  // Opened again with Truncate, so that nothing of the old text stays behind when the new one is
  // shorter.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(lines.join('\n').toUtf8());
}
