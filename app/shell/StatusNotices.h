#pragma once

#include "foundation/core/Clipboard.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

class TMainStatusBar;

// The notices of the status bar's panel 3, which three kinds share in this order of rank: the
// clipboard countdown owns it while it runs, sync error notices come next, and the texts that
// worker threads leave are shown only when neither is. Main thread only, except StatusbarText.
class TStatusNotices : public QObject
{
  Q_OBJECT

public:
  explicit TStatusNotices(TMainStatusBar* bar, QObject* parent = nullptr);
  ~TStatusNotices() override;

  // Worker texts. Called from any thread: the thread's latest text replaces its earlier one (an
  // empty one removes it, unless it is the only one), and a "connecting" text is shown once per
  // title. The texts are shown by the one-second timer, one picked at random each time. Once no
  // sync thread runs, the latest sync text stays for ten seconds (a run's counts), then the
  // panel is cleared.
  void StatusbarText(const QString& text, uint32_t threadId, bool ofMail);
  void StatusTextTimerTimer();
  // At every database close: no texts, no notices, no timer.
  void StatusTextClear();
  bool StatusTimerActive() const { return FStatusTimer.isActive(); }
  // The texts held, "name=value" (the name "S" or "M" followed by the thread id).
  QStringList StatusTexts() const;

  // Sync error notices: Item < -3 a profile (-Item) whose last run failed; -1 the latest one
  // again or, with none, clears the notice; -2 and -3 forget the entries of other kinds or of
  // the profiles. Ignored while the countdown runs.
  void ShowAccountError(int item);
  QList<int> ErrorAccounts() const { return FErrorAccounts; }
  // A click on the panel: the threads window comes for sync texts and notices.
  void Panel3Click();

  // The countdown after a user name, password or entries went to the clipboard: the notice
  // counts the seconds of [Passwords] ClearCBSecondsAfter down, then empties the clipboard and
  // says so for ten seconds. Whatever changes the clipboard meanwhile (another program, or this
  // one copying again) ends it without emptying the clipboard. Times come from the one clock.
  void StartClearCBTimer();
  void OnClearCBTimer();
  bool CountdownRunning() const { return FCountdownRunning; }
  // The program ends: a countdown that has not yet emptied the clipboard empties it now.
  void FinishCountdown();

  // Whether texts may show now (the main window visible, no close under way).
  std::function<bool()> CanShow;
  // Whether sync threads run; their texts go ten seconds after none does, the mail texts at once.
  std::function<bool()> ThreadsRunning;
  // A line of count lines, chosen at random.
  std::function<int(int count)> PickLine;
  // The name of the sync profile of that id, read again from the vault; none for an unknown one.
  std::function<std::optional<QString>(int32_t id)> ProfileName;
  // Brings the threads window; keepOpen keeps it from closing itself.
  std::function<void(bool keepOpen)> ShowThreadsWindow;

private:
  bool ProfilesInError() const;
  void ClearPanel();
  void ShowCountdownStep(int counter);
  void ClipboardChanged();
  void StopCountdown();

  TMainStatusBar* FBar;
  mutable QMutex FLock;
  QList<QPair<QString, QString>> FStatusTexts;  // under FLock
  QStringList FConnectingShowedFor;             // under FLock
  QDateTime FRunsEndedAt;                       // under FLock; invalid while a sync thread runs
  QString FLastSyncText;                        // under FLock: the name of the latest sync text
  QList<int> FErrorAccounts;
  QTimer FStatusTimer;

  QTimer FClearCBTimer;
  TClipboardWatch FClipboardWatch;
  QDateTime FCountdownStart;
  int FCountdownSeconds = 0;
  bool FCountdownRunning = false;
  bool FClipboardCleared = false;
};
