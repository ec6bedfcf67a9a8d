#pragma once

#include "foundation/core/StatusDisplay.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>

// The progress of one thread's long operation. Only its own thread changes an entry; the main
// thread (its Cancel button) and the threads window read it from other threads.
class TStatus
{
public:
  uint32_t ThreadID = 0;
  // Current step, counted from 1 once steps start (0 before the first).
  std::atomic<int32_t> ProgressStep{0};
  // Number of steps; 0 or less: no step progress (-1: text only).
  std::atomic<int32_t> ProgressCount{0};
  // Position inside the current step and its end (0: no end given).
  std::atomic<int32_t> Pos{0};
  std::atomic<int32_t> Max{0};
  std::atomic<bool> Cancel{false};
  // A worker thread has ended its operation.
  std::atomic<bool> Finished{false};
  // Reports open on a worker thread: one started inside another (a list's store inside a sync
  // run) shows its text in the outer's entry; its end gives the outer's text back and leaves
  // the entry open.
  int32_t Depth = 0;

  // The window caption (the application's title when empty) and the current step text.
  QString Title() const;
  QString Text() const;
  void SetTitle(const QString& Title);
  void SetText(const QString& Text);
  // An inner report's text over the current one, and back to the one under it.
  void PushText(const QString& Text);
  void PopText();

  // The done fraction of the whole operation: -1 when it has no steps or the current step no
  // end, 1 once finished.
  double Progress() const;

private:
  mutable QMutex FLock;
  QString FTitle;
  QString FText;
  QStringList FOuterTexts;
};

// A status text of an operation of unknown length: its first "..." is its last three
// characters. The window shows a running bar for it.
bool IsRunningStatusText(const QString& Text);

// The id the status entries and the status bar know the calling thread by.
uint32_t CurrentStatusThreadID();

// The program-wide entry list (thread-safe).
TStatus* GetStatus(uint32_t ThreadID);
// Removes the entry from the list, frees it and clears the variable.
void StatusFree(TStatus*& Entry);
// Frees every entry.
void StatusListClear();

// The status display of the program. Every thread that reports gets one entry. The main
// thread's entry is shown in the status window, which a derived class provides through the
// window operations below; a worker's texts go to the main window's status bar while no
// status window is open, and its entry stays readable (TStatus::Progress) until freed.
class TStatusDisplay : public IStatusDisplay
{
public:
  // Gets or makes the calling thread's entry and starts its report; on the main thread the
  // status window opens.
  void AddStatus(const QString& Title, const QString& Text, int StepCount, bool CanCancel);

  void ShowTextAfter(int DelayMs, const QString& Title, const QString& Text, bool CanCancel) override;
  void Pulse() override;

  void ShowText(const QString& Title, const QString& Text, bool CanCancel) override;
  void ShowSteps(const QString& Title, int StepCount, bool CanCancel) override;
  void Text(const QString& Text) override;
  void NextStep() override;
  void Progress(int Position, int Maximum) override;
  void ProgressCount(int Count) override;
  bool Cancelled() override;
  void Hide() override;

  // Whether the status window is open (readable from any thread).
  bool WindowOpen() const { return FWindowOpen.load(); }

  // Sets the main window's status-bar text of a thread; called from worker threads.
  std::function<void(const QString& Text, uint32_t ThreadID)> OnStatusbarText;

protected:
  // The status window, main thread only. OpenWindow shows Entry (its title, text and step
  // count) with a bar of StepCount × 100; SetBar moves the bar; CloseWindow frees the window.
  virtual void OpenWindow(const TStatus& Entry, bool CanCancel);
  virtual void SetWindowText(const QString& Text);
  virtual void SetBarRange(int Maximum);
  virtual void SetBar(int Position);
  virtual void CloseWindow();
  // Keeps the interface painted while the operation runs on the main thread.
  virtual void ProcessMessages();

  // Sets the Cancel of the main thread's entry (the window's Cancel button).
  void CancelMainThread();

private:
  void OpenMainWindow(const TStatus& Entry, bool CanCancel);
  // Opens the window of a delayed report once its delay has passed (main thread).
  void OpenWhenDue();

  std::atomic<bool> FWindowOpen{false};
  std::atomic<uint32_t> FWindowThread{0};
  // A report of the main thread whose window waits for its delay (main thread only).
  bool FPending = false;
  bool FPendingCanCancel = false;
  qint64 FPendingDue = 0;
  // The open window is a delayed report's: pulses keep it drawn.
  bool FPulsed = false;
};
