#pragma once

#include <QHash>
#include <QTimer>
#include <functional>

#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/ThreadsWindowFrame.h"
#include "sync/threads/SyncThreadList.h"

class QPushButton;
class QTreeWidget;
class QFrame;
class QWidget;

// The threads window: the sync threads with their profile name, status text and progress;
// stops one thread or all and opens the links of status texts. Its 250 ms timer also keeps
// the thread list: it frees the threads that finished without error, reports failed profiles
// to the main window's status bar and closes the window (ending a modal wait at database
// close) when nothing is left to show. A run that finished well leaves its last row (a cloud
// run's counts) in the window until the profile runs again or the user closes the window, and
// keeps an open window open until then, so the user gets to read it. Made hidden by the first
// RunThread; closing only hides.
class TThreadsStatForm : public TAppWindowForm, public IThreadsView
{
  Q_OBJECT

public:
  explicit TThreadsStatForm(QWidget* Owner = nullptr);
  ~TThreadsStatForm() override;

  // Installs the form as the window the thread list makes.
  static void Install();
  // The form of the thread list, or nullptr.
  static TThreadsStatForm* Instance();

  void ThreadsChanged() override;
  void ClearIgnoreError() override { FIgnoreError = false; }
  void LanguageChanged() override;

  bool NoAutoClose() const { return FNoAutoClose; }
  void SetNoAutoClose(bool Value) { FNoAutoClose = Value; }
  // Waiting threads do not keep the window open.
  bool HideIfWait = true;

  // Shows the window modally until the timer closes it (database close); true when it closed
  // by itself or the user stopped the threads.
  bool ShowModalWait();
  // Whether the main window's status bar is visible; the window pops up on errors only when it
  // is not. Set by the main window.
  std::function<bool()> StatusBarVisible;
  // Whether the application is terminating (the database closes).
  bool Terminating = false;

  // Column 0 and 1 texts of a thread.
  static QString GetFieldText(TBaseSynchrThread& Thread, int Column);
  // The link under a point of the tree's viewport, or empty.
  QString GetURLFromTree(const QPoint& Point);

  QTreeWidget* ThreadsVT = nullptr;
  QPushButton* HideBtn = nullptr;
  QPushButton* StopBtn = nullptr;
  QPushButton* StopAllBtn = nullptr;
  QTimer Timer1;

  // The housekeeping tick (also while hidden).
  void Timer1Timer();

signals:
  // The window closed by itself after its timer found nothing left (modal result OK).
  void ClosedByTimer();

protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void HideBtnClick();
  void StopBtnClick();
  void StopAllBtnClick();
  void ThreadsVTFocusChanged();
  // Walks the shown rows of Rows (the thread list's) by the phone rule.
  void HideIdlePhoneRows(const std::vector<TBaseSynchrThread*>& Rows);
  void ThreadsVTClick(const QPoint& Point);
  void Panel1Resize();
  void StoreBounds();

  // Rows of runs that finished well, kept after their threads were freed; newest first.
  std::vector<TSyncThreadList::TDoneRow> FDone;
  // The names the threads' rows showed while they ran: a run's status, and its name with it,
  // may be gone by the time its thread is freed.
  QHash<int32_t, QString> FTitles;
  TThreadsWindowFrame FFrame;
  QWidget* Panel1 = nullptr;
  QFrame* Shape1 = nullptr;
  bool FNoAutoClose = false;
  bool FErrorShow = false;
  bool FIgnoreError = false;
  bool FModalResultOK = false;
  bool FInModal = false;
};
