#include "model/exchange/ContactImportWorker.h"

#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"

namespace
{
constexpr int ImportingText = /*lang*/ 1714;
// How long the calling thread waits for the worker between two looks at its progress: the
// window's messages are handled at each look.
constexpr int ServeEveryMs = 40;
// The change events the store's commit posts for what an import may add: contacts, their new
// fields, groups and the events of their dates.
const char* const ImportedEvents[] = {"CONTACT", "CONTACTFIELD", "GROUP", "TASK"};
}

TContactImportResult TContactImportWorker::Run(TDB& DB, const TContactImportOptions& Options, const TImport& Import)
{
  ShowStatus(QString(), 1, true);
  StatusText(GetLangStr(ImportingText));
  const auto Hide = qScopeGuard([] { HideStatus(); });
  TContactImportWorker Worker;
  // Before the worker's connection attaches: the engine changes how the file is written only for
  // a sole connection.
  TBulkWrite Bulk(DB);
  TContactImportOptions WorkerOptions = Options;
  if (Options.AskDuplicates)
    WorkerOptions.AskDuplicates = [&Worker, &Options](int Pairs, TDuplicateChoice& Choice) {
      bool Answer = false;
      return Worker.OnCallingThread([&] { Answer = Options.AskDuplicates(Pairs, Choice); }) && Answer;
    };
  TContactImportResult Result;
  std::exception_ptr Failure;
  TManualResetEvent Done;
  std::thread Thread([&] {
    try
    {
      // Closed before Done: the large write ends only once this connection is gone.
      const std::unique_ptr<TDB> Own = CreateDB(DB);
      const TBulkWrite::TAdmission Admission(Bulk, *Own);
      Result = Import(*Own, WorkerOptions, Worker);
    }
    catch (...)
    {
      Failure = std::current_exception();
    }
    Done.Set();
  });
  {
    // Left by an exception of the window's messages: the worker stops at its next look at
    // Cancel, its calls to this thread withdrawn, and is waited for.
    auto Join = qScopeGuard([&] {
      Worker.FCancel = true;
      Worker.FLeaving.Set();
      Thread.join();
    });
    while (!MainThreadCall::WaitServingCalls(Done, ServeEveryMs))
      Worker.Serve();
    Worker.FLeaving.Set();
    Thread.join();
    Join.dismiss();
  }
  Worker.Serve();
  if (Failure)
    std::rethrow_exception(Failure);
  // The worker's commit posted them before the large write reopens this connection, which
  // cancels the window's listeners on it, possibly before they were handed them.
  if (Result.Stored > 0)
    for (const char* Event : ImportedEvents)
      Bulk.PostAtFinish(QLatin1String(Event));
  Bulk.Finish();
  return Result;
}

void TContactImportWorker::Serve()
{
  if (FPastLastChance)
  {
    // The bar stays full, once for every step the worker made since the last look.
    const int Full = FFull;
    StatusProgress(Full, Full);
    for (const int Steps = FSteps; FStepsShown < Steps; ++FStepsShown)
      StatusProgress(Full, Full);
    return;
  }
  // Full only at the last chance to cancel, which the worker asks for itself.
  const int Total = FTotal;
  if (Total > 0)
    StatusProgress(std::min<int>(FDone, Total - 1), Total);
  else
    StatusProgress(0, 1);
  if (StatusCancelled())
    FCancel = true;
}

bool TContactImportWorker::OnCallingThread(const std::function<void()>& Call)
{
  return MainThreadCall::Synchronize(Call, &FLeaving);
}

void TContactImportWorker::Stored(int Done, int Total)
{
  FTotal.store(Total, std::memory_order_relaxed);
  FDone.store(Done, std::memory_order_relaxed);
}

bool TContactImportWorker::Cancelled()
{
  return FCancel;
}

bool TContactImportWorker::LastChance(int Total)
{
  bool Cancel = true;
  OnCallingThread([&] {
    StatusProgress(Total, Total);
    Cancel = FCancel || StatusCancelled();
    if (Cancel)
      return;
    FFull = Total;
    FPastLastChance = true;
  });
  return Cancel;
}

void TContactImportWorker::AfterCommit()
{
  ++FSteps;
}
