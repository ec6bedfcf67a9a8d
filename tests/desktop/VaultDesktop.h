#pragma once

#include "TestSupport.h"
#include "VaultProcess.h"
#include "XDesktop.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <gtest/gtest.h>
#include <memory>

// The real program on the test's own desktop, used as a user uses it: keys and clicks go
// through the X server (xdotool, XTest), the clipboard is read by another program (xclip), and
// every step leaves a screenshot in test-artifacts/desktop/. Each test starts the program with
// a fresh home (ZelkTest::TVaultProcess).
class TVaultDesktop : public ::testing::Test
{
protected:
  using TWindow = QString;  // an X window id, as xdotool prints it; empty for none

  void SetUp() override;
  void TearDown() override;

  // The program the next starts run: another build of zelkvault (RuntimePath).
  void UseProgram(const QString& path) { FVault->SetProgram(path); }
  // What the running program wrote to its log so far.
  QString VaultLog() const { return FVault->Log(); }
  // Starts zelkvault (with the arguments given) and waits for its main window.
  void StartVault(const QStringList& arguments = {});
  // Ends the program and gives the next start a fresh home of its own, as another computer of
  // the same user has: a vault of its own, settings of its own. The screenshots go on counting.
  void UseAnotherHome();
  // Starts zelkvault (with the arguments given) and waits for the open of the vault whose path
  // holds name to end (WaitForVault).
  void StartVaultOn(const QString& name, const QStringList& arguments = {});
  // The first start: the vault "test" is open and the window has the keyboard.
  void StartWithTestVault();
  // Waits as long as the program works until its main window names the vault (a part of its
  // path) and the program has ended opening it: the title names the vault as the open begins,
  // and File > New offers its items only once it has ended.
  bool WaitForVault(const QString& name) const;
  // The first start, then the program again with the settings offering these modules.
  void StartWithModules(const QString& enabledModules);
  // The same with the cloud service at serviceUrl, and the view of module shown by Ctrl+<module>.
  void StartOnCloudModule(const QString& enabledModules, int module, const QString& serviceUrl);
  // A new entry typed without the mouse: the editor opens with the title's field focused; Tab
  // goes from the title to the icon button and on to the user name, from the password to the
  // generator's button and on to the address; Ctrl+Enter saves.
  void TypeNewEntry(const QString& title, const QString& user, const QString& password, const QString& url = {});
  // With the calendar offered: a new entry typed, its editor's related items, and a new event
  // made there by the keys of the Create list. The entry's editor and the event's editor (empty
  // ones, with a failure noted, when either did not open).
  std::pair<TWindow, TWindow> NewEventFromNewEntry();
  // File > ZELK Cloud..., Create an account: the cloud wizard with the login and password typed,
  // on its page of kinds, whose first box has the keyboard.
  void OpenCloudWizard(const QString& user, const QString& password);
  // The same as the typist of the test server, ended with its first kind and the program's own
  // calendar account unticked (screenshot "own-account-unticked"): each calendar and to-do list
  // is a collection of its own. The main window is active again afterwards.
  void FinishCloudWizardWithoutOwnAccount();
  // The cloud runs the program has begun so far: each run writes a log of its own, which the
  // run stores in a zip archive as it goes. Names without their ending, oldest first.
  QStringList CloudRuns() const;
  // Waits as long as the program works for a run begun after those named in before to end (its
  // log's last words: Sync OK, an error or a cancel) and returns that log; what the newest run
  // logged so far when none ends.
  QString CloudRunEnded(const QStringList& before) const;
  // The same as a step of a scenario: a failure, with what the run logged, unless it ended well.
  void CloudRunEndsWell(const QStringList& before, const char* run) const;
  // Another CalDAV client's command on the collection at url, signed in as the typist
  // (tests/sync/cloud/fixtures/caldav_peer.py); what it printed.
  static QString CalDavPeer(const QString& url, const QStringList& command);
  // The same for the kind of the Create list whose underlined letter is kindKey ("t": a to-do);
  // a new entry is typed first unless entry names one already open.
  std::pair<TWindow, TWindow> NewItemFromNewEntry(const QString& kindKey, TWindow entry = {});
  // Drops the changes of an item window as a user does: Esc, and No (the button after the focused
  // Yes) to its question; true once backTo is active again (a failure is noted otherwise).
  bool DropChanges(const TWindow& window, const TWindow& backTo);
  // Sends SIGTERM, as a session that logs out does, and returns whether the program ended. It
  // is waited for as long as it works (storing what it holds takes a loaded machine a while),
  // and given up once it has used no processor for 30 s, or after two minutes.
  bool EndVault();
  qint64 Pid() const;
  bool VaultRuns() const;
  // What a failure message needs when the program does not do what a step waits for: whether
  // it runs, how it ended, the windows on the screen and, while it runs, its threads' stacks.
  QString VaultState() const;

  // The program's visible windows; its main window (the one whose title names the product).
  QStringList VaultWindows() const;
  TWindow MainWindow() const { return FMainWindow; }
  TWindow ActiveWindow() const;
  QString WindowName(const TWindow& window) const;
  // The window with its frame, in screen coordinates; the client area alone.
  QRect Frame(const TWindow& window) const;
  QRect Client(const TWindow& window) const;
  QRect Screen() const;
  // Waits for the active window to be another than Before (an opened dialog) and returns it;
  // empty when none is. A window is waited for as long as the program works (WaitWhileWorking):
  // a loaded machine may take longer than any fixed time to open one.
  TWindow WaitForActiveWindowOtherThan(const TWindow& before) const;
  // The same for a window that is none of these: a window that replaces another (the main
  // window may have the keyboard for a moment in between).
  TWindow WaitForActiveWindowOtherThan(const QStringList& before) const;
  TWindow WaitForActiveWindowNamed(const QString& name) const;

  // Real input: key chords as xdotool names them ("ctrl+n", "Tab", "alt+f"), one after the
  // other; text typed character by character; a click at a point of the screen.
  void Keys(const QString& chords) const;
  void Type(const QString& text) const;
  void Click(QPoint at) const;
  // A double click on the window's title bar, which maximises it (or restores it).
  void DoubleClickTitle(const TWindow& window) const;
  // The window made small (700 x 500 of the program's pixels), then maximised from its title
  // bar: screenshots "small" and "maximised".
  void ShrinkThenMaximise(const TWindow& window);
  void Xdotool(const QStringList& arguments) const;
  // A file of the test's home attached by keys in an item window: a click on its attachment strip
  // at Strip gives the strip the keyboard, Insert asks for the file, whose path is typed, and Enter
  // takes the preset answer of the question whether to keep a copy or a link (screenshot
  // "attach-question"); the window is active again afterwards.
  void AttachByKeys(const TWindow& window, QPoint strip, const QString& path);

  // What another program reads from the clipboard: its text, or the form of the type given
  // ("text/html").
  QString Clipboard(const QString& type = {}) const;
  // With the notes shown: the page's text as another program reads it after Ctrl+A and Ctrl+C
  // in the page, which a click in the window's right half reaches.
  QString NotePageText();
  // The program's CPU time (user and system) so far, in milliseconds.
  qint64 CpuMilliseconds() const;

  // The whole screen now, saved as test-artifacts/desktop/<suite>.<test>-<nn>-<step>.png.
  QImage Shot(const QString& step);
  // The screen once shows holds for it, looked at again as long as the program works (a loaded
  // machine paints a window a while after it shows), saved as Shot(step) saves it; the last
  // look when it never does.
  QImage ShotOnceShown(const QString& step, const std::function<bool(const QImage&)>& shows);
  // The screen once Area looks the same at two looks in a row with the program idle in between
  // (no thread of it runnable, and hardly any processor time used), and unlike it looks in
  // ChangedFrom when that is given: a view painted to its end after a step, to compare a later
  // one with.
  QImage ShotOnceSettled(const QString& step, const QRect& area, const QImage& changedFrom = {});
  // Lets the program work for a while (the test's own process only waits).
  static void Pause(int milliseconds);
  static bool WaitUntil(const std::function<bool()>& done, int milliseconds = 10000);
  // Waits for done as long as the program works: a loaded machine gives its start a share of
  // its cores. False once the program has used no processor for 30 s, or after two minutes.
  bool WaitWhileWorking(const std::function<bool()>& done) const;
  // Waits until the program has ended the work at hand: a second in which it used less than
  // 50 ms of processor time. False when none comes in two minutes.
  bool WaitUntilQuiet() const;

  // The environment the program and the tools run with; a variable set here holds from the
  // next start on (LANG for a user of other regional formats).
  QProcessEnvironment Environment() const { return FVault->Environment(); }
  void SetEnvironment(const QString& name, const QString& value) { FVault->SetEnvironment(name, value); }
  QString Home() const { return FVault->Home(); }
  QString DataFolder() const { return FVault->DataFolder(); }
  // A stand-in for xdg-open that records what it is handed, put in Folder and first on the
  // program's PATH from the next start on (no browser named either, which would be asked first).
  // The function returned gives what it recorded, a line for each call. With ItemLinksToProgram
  // it then hands a zelk:// link to the program, as the desktop's scheme handler does.
  std::function<QString()> RecordDesktopOpens(const ZelkTest::TempDir& Folder, bool ItemLinksToProgram = false);
  // The points of an area of the screen that are link blue in After and were not in Before: a
  // text that became a link; an empty rectangle when none did.
  static QRect NewLinkPixels(const QImage& Before, const QImage& After, const QRect& Area);
  // Sets a key of a section in the settings file the program left (the program is not running);
  // the section is added when missing.
  void SetSetting(const QString& section, const QString& key, const QString& value);
  // The running test's suite and name, fit for a file name.
  static QString TestName();

  // A note page's line numbers as the screen shows them once switched on: the gutter's left
  // edge, the first column in Area (scanned left to right) whose pixels changed from Before to
  // After, and the rows of each number's grey ink in it, top down, from Top to Bottom. Scale is
  // the program's (ZELK_DESKTOP_SCALE).
  struct TGutter
  {
    int Left = -1;
    QList<QPair<int, int>> Numbers;  // first and last row of each number's ink
  };
  static TGutter FindGutter(const QImage& before, const QImage& after, const QRect& area, int top, int bottom,
                            double scale);

private:
  QString Tool(const QString& program, const QStringList& arguments, int milliseconds = 10000) const;
  // The screenshot saved as the next of the test's steps.
  QImage Keep(const QImage& image, const QString& step);

  std::unique_ptr<ZelkTest::TVaultProcess> FVault;
  TWindow FMainWindow;
  int FShots = 0;
};
