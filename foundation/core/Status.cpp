/*
 * Keeps one progress entry per reporting thread in a mutex-guarded list and drives a status window
 * from the main thread's entry. A report starts in AddStatus or ShowTextAfter, later calls find
 * the caller's entry by its thread id, and Hide ends the report. Hide frees the main thread's
 * entry, but only marks a worker's as finished, so that it stays readable and is reused by that
 * thread's next report. Reports nest on worker threads alone; a new one on the main thread
 * restarts its entry.
 */
#include "foundation/core/Status.h"

#include "foundation/core/Clock.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace
{
struct TStatusList
{
  std::mutex Lock;
  // Held by pointer so that an entry keeps its address when the vector grows: callers use the
  // TStatus after the lock is released.
  std::vector<std::unique_ptr<TStatus>> Entries;
};

TStatusList& StatusList()
{
  static TStatusList list;
  return list;
}

TStatus* FindStatus(TStatusList& list, uint32_t ThreadID)
{
  for (const auto& entry : list.Entries)
    if (entry->ThreadID == ThreadID)
      return entry.get();
  return nullptr;
}

bool IsMainThread()
{
  const QCoreApplication* app = QCoreApplication::instance();
  // Without an application object no thread counts as the main one, so every report takes the
  // worker path.
  return app && QThread::currentThread() == app->thread();
}

TStatus* OwnStatus()
{
  return GetStatus(CurrentStatusThreadID());
}
}

bool IsRunningStatusText(const QString& Text)
{
  const qsizetype at = Text.indexOf(QStringLiteral("..."));
  // The first test matters for a two-character text: indexOf gives -1, which equals 2 - 3.
  // "Loading..." passes (7 = 10 - 3); "Wait...." does not (4 against 5).
  return at >= 0 && at == Text.size() - 3;
}

QString TStatus::Title() const
{
  const QMutexLocker lock(&FLock);
  return FTitle;
}

QString TStatus::Text() const
{
  const QMutexLocker lock(&FLock);
  return FText;
}

void TStatus::SetTitle(const QString& Title)
{
  const QMutexLocker lock(&FLock);
  FTitle = Title;
}

void TStatus::SetText(const QString& Text)
{
  const QMutexLocker lock(&FLock);
  FText = Text;
}

void TStatus::PushText(const QString& Text)
{
  const QMutexLocker lock(&FLock);
  // Saved even when the new text is empty, so that each push has a matching pop.
  FOuterTexts.append(FText);
  if (!Text.isEmpty())
    FText = Text;
}

void TStatus::PopText()
{
  const QMutexLocker lock(&FLock);
  if (!FOuterTexts.isEmpty())
    FText = FOuterTexts.takeLast();
}

double TStatus::Progress() const
{
  if (Finished)
    return 1;
  // Read once into locals: the owning thread may change Max between the zero test and the
  // division.
  const int32_t count = ProgressCount, max = Max;
  if (count <= 0 || max == 0)
    return -1;
  // Finished steps plus the part of the current one. With 4 steps, step 2 and Pos 50 of Max 100:
  // (0.5 + 2 - 1) / 4 = 0.375.
  return (static_cast<double>(Pos) / max + ProgressStep - 1) / count;
}

uint32_t CurrentStatusThreadID()
{
  return static_cast<uint32_t>(::gettid());
}

// The lock covers the lookup only; the pointer holds until StatusFree or StatusListClear removes
// the entry.
TStatus* GetStatus(uint32_t ThreadID)
{
  TStatusList& list = StatusList();
  const std::lock_guard lock(list.Lock);
  return FindStatus(list, ThreadID);
}

void StatusFree(TStatus*& Entry)
{
  if (!Entry)
    return;
  TStatusList& list = StatusList();
  const std::lock_guard lock(list.Lock);
  std::erase_if(list.Entries, [&](const auto& e) { return e.get() == Entry; });
  Entry = nullptr;
}

void StatusListClear()
{
  TStatusList& list = StatusList();
  const std::lock_guard lock(list.Lock);
  list.Entries.clear();
}

namespace
{
// The calling thread's entry (made when it has none), started anew with the report.
TStatus& StartEntry(const QString& Title, const QString& Text, int StepCount)
{
  const uint32_t thread = CurrentStatusThreadID();
  TStatus* entry;
  {
    TStatusList& list = StatusList();
    const std::lock_guard lock(list.Lock);
    entry = FindStatus(list, thread);
    if (!entry)
      entry = list.Entries.emplace_back(std::make_unique<TStatus>()).get();
  }
  entry->ThreadID = thread;
  entry->SetTitle(Title);
  entry->SetText(Text);
  entry->ProgressCount = StepCount;
  entry->Cancel = false;
  entry->Finished = false;
  return *entry;
}
}

void TStatusDisplay::AddStatus(const QString& Title, const QString& Text, int StepCount, bool CanCancel)
{
  if (!IsMainThread())
  {
    TStatus* open = OwnStatus();
    // An inner report raises Depth from 1 to 2 and the inner Hide lowers it again; only the Hide
    // at depth 1 finishes the entry.
    if (open && !open->Finished && open->Depth > 0)
    {
      // The outer report keeps its title, its steps and the user's Cancel.
      ++open->Depth;
      open->PushText(Text);
      return;
    }
  }
  TStatus& entry = StartEntry(Title, Text, StepCount);
  entry.Depth = 1;
  if (IsMainThread() && !FWindowOpen)
  {
    // An immediate report replaces a delayed one still waiting, and Pulse then leaves its window
    // alone.
    FPending = false;
    FPulsed = false;
    OpenMainWindow(entry, CanCancel);
  }
}

void TStatusDisplay::OpenMainWindow(const TStatus& Entry, bool CanCancel)
{
  // Open before the window processes messages, so texts reported meanwhile reach it.
  FWindowThread = Entry.ThreadID;
  FWindowOpen = true;
  try
  {
    OpenWindow(Entry, CanCancel);
  }
  catch (...)
  {
    // With the flag back to false a later report tries to open the window again, and Hide does not
    // close one that never opened.
    FWindowOpen = false;
    throw;
  }
}

void TStatusDisplay::ShowTextAfter(int DelayMs, const QString& Title, const QString& Text, bool CanCancel)
{
  // Nothing is left to delay here: a worker opens no window, and an open one is already visible.
  if (DelayMs <= 0 || !IsMainThread() || FWindowOpen)
  {
    ShowText(Title, Text, CanCancel);
    return;
  }
  // The entry is there at once (its Cancel and texts count); only the window waits.
  StartEntry(Title, Text, -1);
  FPending = true;
  FPendingCanCancel = CanCancel;
  FPendingDue = Clock::CurrentDateTime().toMSecsSinceEpoch() + DelayMs;
}

void TStatusDisplay::OpenWhenDue()
{
  if (!FPending || FWindowOpen || Clock::CurrentDateTime().toMSecsSinceEpoch() < FPendingDue)
    return;
  FPending = false;
  if (const TStatus* entry = OwnStatus())
  {
    OpenMainWindow(*entry, FPendingCanCancel);
    FPulsed = true;
  }
}

void TStatusDisplay::Pulse()
{
  // Only a delayed report's window: other operations handle messages at their own steps.
  if (!IsMainThread() || (!FPending && !FPulsed))
    return;
  OpenWhenDue();
  if (FWindowOpen && FPulsed)
    ProcessMessages();
}

void TStatusDisplay::ShowText(const QString& Title, const QString& Text, bool CanCancel)
{
  AddStatus(Title, Text, -1, CanCancel);
}

void TStatusDisplay::ShowSteps(const QString& Title, int StepCount, bool CanCancel)
{
  AddStatus(Title, QString(), StepCount, CanCancel);
}

void TStatusDisplay::Text(const QString& Text)
{
  TStatus* entry = OwnStatus();
  if (entry)
  {
    // Each text counts as a new step, so a caller need not call NextStep as well.
    ++entry->ProgressStep;
    entry->SetText(Text);
  }
  if (IsMainThread())
  {
    OpenWhenDue();
    if (FWindowOpen)
      SetWindowText(Text);
    ProcessMessages();
  }
  else if (!FWindowOpen && OnStatusbarText)
  {
    // A title "Sync" and text "Reading" give "Sync: Reading"; a thread without an entry sends its
    // text alone.
    const QString title = entry ? entry->Title() : QString();
    OnStatusbarText(title.isEmpty() ? Text : title + ": " + Text, CurrentStatusThreadID());
  }
}

void TStatusDisplay::NextStep()
{
  TStatus* entry = OwnStatus();
  if (!entry)
    return;
  const int32_t step = entry->ProgressStep;
  entry->ProgressStep = step + 1;
  entry->Pos = 0;
  entry->Max = 1;
  if (IsMainThread())
    OpenWhenDue();
  if (IsMainThread() && FWindowOpen)
  {
    // The step before the increment is the number of steps done: the third call finds 2 and sets
    // the bar to 200, where the third step begins.
    SetBar(step * 100);
    ProcessMessages();
  }
}

void TStatusDisplay::Progress(int Position, int Maximum)
{
  TStatus* entry = OwnStatus();
  if (!entry)
    return;
  entry->Pos = Position;
  entry->Max = Maximum;
  if (IsMainThread())
    OpenWhenDue();
  // A Maximum of 0 leaves the bar where it is and makes TStatus::Progress return -1.
  if (IsMainThread() && FWindowOpen && Maximum != 0)
  {
    // Each step spans 100 units. Position 30 of 120 in step 2 gives (0.25 + 2 - 1) * 100 = 125.
    SetBar(static_cast<int>(std::lround((static_cast<double>(Position) / Maximum + entry->ProgressStep - 1) * 100)));
    ProcessMessages();
  }
}

void TStatusDisplay::ProgressCount(int Count)
{
  TStatus* entry = OwnStatus();
  if (!entry)
    return;
  entry->ProgressCount = Count;
  // Back to 0, so that the next Text or NextStep begins step 1.
  entry->ProgressStep = 0;
  if (IsMainThread() && FWindowOpen)
  {
    SetBarRange(Count * 100);
    SetBar(0);
  }
}

bool TStatusDisplay::Cancelled()
{
  const TStatus* entry = OwnStatus();
  return entry && entry->Cancel;
}

void TStatusDisplay::Hide()
{
  TStatus* entry = OwnStatus();
  if (!entry)
    return;
  if (!IsMainThread())
  {
    if (entry->Depth > 1)
    {
      --entry->Depth;
      entry->PopText();
      return;
    }
    entry->Depth = 0;
    entry->Finished = true;
    return;
  }
  FPending = false;
  FPulsed = false;
  if (FWindowOpen)
  {
    FWindowOpen = false;
    CloseWindow();
  }
  // Takes the Cancel flag along: Cancelled returns false on the main thread until a new report is
  // cancelled.
  StatusFree(entry);
}

void TStatusDisplay::CancelMainThread()
{
  // Looks up the thread the window was opened for, not the caller's; once Hide has freed that
  // entry this does nothing.
  if (TStatus* entry = GetStatus(FWindowThread))
    entry->Cancel = true;
}

// The empty window operations let the class run without a window; FWindowOpen is still set and
// cleared as if there were one.
void TStatusDisplay::OpenWindow(const TStatus&, bool) {}

void TStatusDisplay::SetWindowText(const QString&) {}

void TStatusDisplay::SetBarRange(int) {}

void TStatusDisplay::SetBar(int) {}

void TStatusDisplay::CloseWindow() {}

void TStatusDisplay::ProcessMessages() {}
