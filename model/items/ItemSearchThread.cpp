#include "model/items/ItemSearchThread.h"

#include <QDeadlineTimer>
#include <QLocale>

#include "foundation/db/DB.h"
#include "foundation/settings/Params.h"
#include "model/items/ItemUtils.h"
#include "platform/firebird/FbDatabase.h"

#include <utility>

TItemSearchThread::TItemSearchThread(TDB& DB) : FDB(DB)
{
  // The types the edition offers, read here once rather than from the settings on the thread.
  for (const TItemType Type : {itTask, itToDo, itNote, itContact, itPassEntry})
    if (Params::IsItemEnabled(Type))
      FSearched.insert(Type);
}

TItemSearchThread::~TItemSearchThread()
{
  {
    const std::lock_guard Lock(FLock);
    FQuit = true;
  }
  FWake.notify_all();
  // A statement that began just after a cancel found nothing to cancel: ask again while waiting.
  do
  {
    const std::lock_guard Lock(FLock);
    if (FSearchDB)
      FSearchDB->DB().CancelOperation();
  } while (!wait(QDeadlineTimer(20)));
}

void TItemSearchThread::Search(const QString& Text)
{
  {
    const std::lock_guard Lock(FLock);
    FText = QLocale().toLower(Text);
    ++FRequest;
  }
  FWake.notify_all();
  if (!isRunning())
    start(QThread::LowPriority);
}

TItemSearchThread::TResult TItemSearchThread::TakeResult()
{
  const std::lock_guard Lock(FLock);
  return std::exchange(FResult, TResult());
}

bool TItemSearchThread::Superseded(uint64_t Request)
{
  const std::lock_guard Lock(FLock);
  return FQuit || FRequest != Request;
}

void TItemSearchThread::run()
{
  std::unique_ptr<TDB> DB;
  try
  {
    DB = Data::CreateDB(FDB);
  }
  catch (const std::exception&)
  {
    // Without a connection the list stays empty; typing goes on as ever.
    return;
  }
  {
    const std::lock_guard Lock(FLock);
    FSearchDB = DB.get();
  }
  uint64_t Done = 0;
  for (;;)
  {
    QString Text;
    uint64_t Request = 0;
    {
      std::unique_lock Lock(FLock);
      FWake.wait(Lock, [&] { return FQuit || FRequest != Done; });
      if (FQuit)
        break;
      Text = FText;
      Request = Done = FRequest;
    }
    TResult Result{Text, {}};
    try
    {
      TZELKSearchInfoList Hits;
      if (!SearchItems(*DB, Text, Hits, [this](TItemType Type) { return FSearched.count(Type) != 0; }, [&] { return Superseded(Request); }))
        continue;
      for (int I = 0; I < Hits.Count(); ++I)
        Result.Hits.push_back({*Hits.Get(I), GetItemTypeImageIndex(DB.get(), Hits.Get(I)->idItem)});
    }
    catch (const std::exception&)
    {
      // A cancelled or failed search reports nothing; the next word searches again.
      continue;
    }
    {
      const std::lock_guard Lock(FLock);
      if (FQuit || FRequest != Request)
        continue;
      FResult = std::move(Result);
    }
    emit Found();
  }
  const std::lock_guard Lock(FLock);
  FSearchDB = nullptr;
  DB.reset();
}
