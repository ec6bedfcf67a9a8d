#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>

#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/ThreadsWindowFrame.h"

class QPushButton;
class QTreeView;
class QFrame;
class TMailThreadsModel;

// The mail threads window: every receive and send thread and every IMAP or Graph manager with
// its busy workers, each with its account, task, progress and status (links open, a
// parenthesised tail drawn grey). It refreshes twice a second, closes itself when nothing runs
// and nothing failed, and comes up by itself on an error unless the main window's status bar
// shows it; once the user closed it over an error, it stays away until a new thread starts.
// One per process: made hidden when the first thread starts, freed when the threads stop.
class TMailThreadsForm : public TAppWindowForm
{
  Q_OBJECT

public:
  explicit TMailThreadsForm(QWidget* Owner = nullptr);
  ~TMailThreadsForm() override;

  // Hooks the window to the thread registry: made at the first thread, shown when a check
  // asks for it, freed with the threads.
  static void Install();
  static TMailThreadsForm* Instance();
  // The window, made (hidden) when there is none.
  static TMailThreadsForm* Ensure();

  void LanguageChanged() override;
  // The refresh; ForceUp: the main window asks for the window (a click on its account-error
  // panel), whatever its status bar shows.
  void Timer1Timer(bool ForceUp = false);
  // A new thread started: the errors there are are announced again.
  void ClearIgnoreError()
  {
    FIgnoreError = false;
    FErrorShow = false;
  }
  // Shows the window in front, centred on the program's window the first time in the run; while
  // a modal dialog is open, once it closed.
  void ShowUp();
  // The link under a point of the tree's viewport, or empty.
  QString GetURLFromTree(const QPoint& Point);

  // The main window: whether its status bar is visible, and the accounts in error to show on
  // its account-error panel (an account id per error, then -2 for none or -1 at the end).
  static inline std::function<bool()> StatusBarVisible;
  static inline std::function<void(int32_t idAccount)> ShowAccountError;
  // The program is closing the vault: the window no longer stays open for the user.
  bool Terminating = false;
  bool FNoAutoClose = false;

  QTreeView* ThreadsVT = nullptr;
  TMailThreadsModel* Model = nullptr;
  QPushButton* StopBtn = nullptr;
  QPushButton* HideBtn = nullptr;
  QPushButton* StopAll = nullptr;
  QTimer Timer1;

protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void UpdateThreads();
  void StopBtnClick();
  void StopAllClick();
  void Panel1Resize();

  TThreadsWindowFrame FFrame;
  bool FErrorShow = false;
  bool FIgnoreError = false;
  bool FShowPending = false;
  bool FPlaced = false;
  // The dialog that was open when the window was asked for: it is centred on its program window.
  QPointer<QWidget> FAnchor;
};
