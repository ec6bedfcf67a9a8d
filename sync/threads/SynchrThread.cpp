/*
 * Runs one profile's sync on its own thread and lets other threads watch and stop it. The
 * constructor copies the connection data, Start leads to run, and ExecuteSync opens its own
 * connection, loads the profile and hands over to the entry for its sync type. Exceptions end up
 * in OnError as text. Flags and pointers cross threads as atomics, texts under FTextLock, and at
 * the end the finished flag is set before the Ended event. Terminate may come from another thread
 * at any point of this.
 */
#include "sync/threads/SynchrThread.h"

#include <QMutexLocker>
#include <map>
#include <mutex>
#include <typeinfo>

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Status.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/items/ThreadParam.h"
#include "platform/core/Exception.h"

namespace
{
constexpr int ThreadFinishedText = /*lang*/ 1914;
constexpr int ThreadStoppingText = /*lang*/ 6306;
constexpr int ThreadStoppedText = /*lang*/ 6307;
constexpr int SyncTypeNotRunText = /*lang*/ 1041;

// Entries are installed by one thread and read by the sync threads, hence the lock.
struct TSyncEntries
{
  std::mutex Lock;
  std::map<TSyncType, TSynchrThread::TSyncEntry> Entries;
};

TSyncEntries& SyncEntries()
{
  static TSyncEntries entries;
  return entries;
}
}  // namespace

// The parameter lines are joined into one string, which CreateDB splits again: "a=1" and "b=2"
// become "a=1\nb=2". A single parameter must therefore not contain a line break.
TBaseSynchrThread::TBaseSynchrThread(int32_t idThread, TDB* DB, bool Scheduled)
  : FidThread(idThread), FDBFileName(DB ? DB->DatabaseName() : QString()),
    FDBParams(DB ? DB->DBParams().join('\n') : QString()), FDBPassword(DB ? DB->Password() : QByteArray()),
    FDBCryptoAlg(DB ? DB->CryptoAlg() : 0), FScheduled(Scheduled)
{
}

TBaseSynchrThread::~TBaseSynchrThread()
{
  if (isRunning())
  {
    Terminate();
    wait();
  }
  // The object owns its status record; the exchange leaves nullptr behind, so it is freed once.
  if (TStatus* status = FStatus.exchange(nullptr))
    StatusFree(status);
}

void TBaseSynchrThread::Start()
{
  start();
}

QString TBaseSynchrThread::Error() const
{
  const QMutexLocker guard(&FTextLock);
  return FError;
}

void TBaseSynchrThread::SetError(const QString& Value)
{
  // Errors that the stop itself provokes in the body are dropped, so the run shows as stopped and
  // not as failed.
  if (Terminated())
    return;
  const QMutexLocker guard(&FTextLock);
  FError = Value;
}

QString TBaseSynchrThread::Hint() const
{
  const QMutexLocker guard(&FTextLock);
  return FHint;
}

void TBaseSynchrThread::SetHint(const QString& Value)
{
  const QMutexLocker guard(&FTextLock);
  FHint = Value;
}

TStatus* TBaseSynchrThread::GetStatus()
{
  TStatus* status = FStatus.load();
  // The id is 0 until run() starts, and there is nothing to look up before that.
  if (!status && FStatusThreadID.load() != 0)
  {
    status = ::GetStatus(FStatusThreadID.load());
    TStatus* expected = nullptr;
    // The window and the thread may both look the record up at once. The first to store it wins;
    // for the other the exchange fails and puts the stored pointer in expected.
    if (status && !FStatus.compare_exchange_strong(expected, status))
      status = expected;
  }
  return status;
}

QString TBaseSynchrThread::GetStatusText()
{
  // The order decides what is shown: an error comes first, then the finished texts, then the
  // running ones. A cancelled run thus reads as stopping until FFinished is set and as stopped
  // afterwards.
  const QString error = Error();
  if (!error.isEmpty())
    return error;
  TStatus* status = GetStatus();
  if (Finished())
    return status && status->Cancel ? GetLangStr(ThreadStoppedText) : FinishedText();
  if (!status)
    return QString();
  if (status->Cancel)
    return GetLangStr(ThreadStoppingText);
  return status->Text();
}

QString TBaseSynchrThread::FinishedText()
{
  return GetLangStr(ThreadFinishedText);
}

void TBaseSynchrThread::Terminate()
{
  // The flag goes first, so that a later SetError is refused and the text cleared below stays
  // empty.
  TEventThread::Terminate();
  {
    const QMutexLocker guard(&FTextLock);
    FError.clear();
  }
  FCancel.Set();
  // The record may not exist yet; the flag and the event above do not depend on it.
  if (TStatus* status = GetStatus())
    status->Cancel = true;
}

std::unique_ptr<TDB> TBaseSynchrThread::CreateDB()
{
  auto db = std::make_unique<TDB>();
  db->DBParams() = FDBParams.split('\n', Qt::SkipEmptyParts);
  db->Open(FDBFileName);
  db->SetPassword(FDBPassword, FDBCryptoAlg);
  return db;
}

bool TBaseSynchrThread::Synchronize(const std::function<void()>& Call)
{
  // FCancel lets Terminate release a thread that is waiting here for the main thread.
  return MainThreadCall::Synchronize(Call, &FCancel);
}

void TBaseSynchrThread::OnError()
{
  QString message;
  try
  {
    // Rethrows the exception being handled to sort it by type. Called outside a handler, this
    // would end the program.
    throw;
  }
  catch (const Exception& e)
  {
    message = e.Message();
    // An empty text would count as no error, and Sweep would free the failed run as a success.
    if (message.isEmpty())
      message = QString::fromLatin1(typeid(e).name());
  }
  catch (const std::exception& e)
  {
    message = QString::fromUtf8(e.what());
    if (message.isEmpty())
      message = QString::fromLatin1(typeid(e).name());
  }
  catch (...)
  {
    message = QStringLiteral("Exception");
  }
  SetError(message);
}

void TBaseSynchrThread::run()
{
  // Taken on the thread itself and before the body, so that other threads can find the status
  // record while the body runs.
  FStatusThreadID = CurrentStatusThreadID();
  try
  {
    ExecuteSync();
  }
  catch (...)
  {
    OnError();
  }
  // Known to the object now, so that the record goes with it.
  GetStatus();
  // Set before the event, so whoever wakes on Ended also sees Finished; the error has been stored
  // before both.
  FFinished = true;
  FEnded.Set();
}

TSynchrThread::~TSynchrThread()
{
  if (!Terminated())
    Terminate();
}

void TSynchrThread::SetSyncEntry(TSyncType SyncType, TSyncEntry Entry)
{
  TSyncEntries& entries = SyncEntries();
  const std::lock_guard guard(entries.Lock);
  if (Entry)
    entries.Entries[SyncType] = std::move(Entry);
  else
    entries.Entries.erase(SyncType);
}

namespace
{
std::mutex SynchrItemsLock;
TSynchrThread::TSynchrItemsHandler& SynchrItemsHandler()
{
  static TSynchrThread::TSynchrItemsHandler handler;
  return handler;
}
}

void TSynchrThread::SetSynchrItemsHandler(TSynchrItemsHandler Handler)
{
  const std::lock_guard guard(SynchrItemsLock);
  SynchrItemsHandler() = std::move(Handler);
}

bool TSynchrThread::SynchrItems(std::vector<TSyncItems>& Items, const QString& Captions, const QString& Text)
{
  // Copied under the lock and called without it, so a review that stays open does not block
  // SetSynchrItemsHandler.
  TSynchrItemsHandler handler;
  {
    const std::lock_guard guard(SynchrItemsLock);
    handler = SynchrItemsHandler();
  }
  if (!handler)
  {
    // Until a review window is installed, both versions stay as they are.
    for (TSyncItems& item : Items)
      item.Direction = 2;
    return true;
  }
  // Stays false when the reviewer declines. The lambda may use locals by reference because this
  // thread waits for the call.
  bool confirmed = false;
  if (!MainThreadCall::Synchronize([&] { confirmed = handler(Items, Captions, Text); }))
    return false;
  return confirmed;
}

void TSynchrThread::ExecuteSync()
{
  // Declared before the profile list that uses it, so it is destroyed after the list.
  std::unique_ptr<TDB> db = CreateDB();
  TThreadParamList params(*db);
  params.Load(FidThread);
  // No stored profile with this id: the run ends without an error, like a finished one.
  if (params.Count() == 0)
    return;
  TThreadParam& param = *params[0];
  // The window reads these after the run, when the profile list is gone.
  SetSyncType(param.FSyncType);
  FThreadParam = &param;
  struct TForget
  {
    // Declared after params and so destroyed before it: the pointer is cleared while the profile
    // still exists, also when the entry throws.
    std::atomic<TThreadParam*>& Param;
    ~TForget() { Param = nullptr; }
  } forget{FThreadParam};

  TSyncEntry entry;
  // Only these two types look up an entry. It is copied, so the lock is not held during the run
  // and a later SetSyncEntry affects only later runs.
  if (param.FSyncType == stiPhone || param.FSyncType == stAndroid)
  {
    TSyncEntries& entries = SyncEntries();
    const std::lock_guard guard(entries.Lock);
    auto found = entries.Entries.find(param.FSyncType);
    if (found != entries.Entries.end())
      entry = found->second;
  }
  if (!entry)
  {
    TStatusDisplay().AddStatus(param.FName, QString(), -1, true);
    // The error keeps the thread in the list as a failed profile.
    SetError(GetLangStr(SyncTypeNotRunText));
    return;
  }
  entry(*db, param, *this);
}
