// The transfer queue of TWebDAV: downloads, uploads and deletes of single objects, run by at
// most MaxThreads workers, each a thread that keeps one HTTP connection for the operations it
// takes from the queue in turn.
#include "foundation/net/WebDAV.h"

#include <QBuffer>
#include <climits>
#include <thread>

#include "foundation/core/MainThreadCall.h"
#include "foundation/net/CloudCipher.h"
#include "platform/http/HttpRequest.h"

namespace
{
// The workers read and write in larger pieces than the client's own requests.
constexpr int WorkerBufferSize = 20480;

// Waits for Event; on the main thread the calls workers hand over run meanwhile, so that a
// worker asking the user something can finish.
void WaitFor(TManualResetEvent& Event)
{
  if (MainThreadCall::IsMainThread())
    MainThreadCall::WaitServingCalls(Event);
  else
    Event.Wait();
}
}

class TWDWorker
{
public:
  THttpSession Session;
  std::thread Thread;
  TWDObject* Object = nullptr;  // the operation it runs now, under the queue lock
};

// ---------------------------------------------------------------------------------------------
// TWDObject

void TWDObject::Enqueue(TWDOperationType Operation, QIODevice* Stream, void* UserData, int64_t MaxBytes)
{
  {
    std::lock_guard Guard(FWebDAV->FQueueLock);
    // Queued counts as busy too: one object must never wait in the queue twice.
    if (FCurrentOperation != wdotNone)
      throw EWebDAV(QStringLiteral("Some operation is in progress"));
    FUserData = UserData;
    FOperationStream = Stream;
    FMaxBytes = MaxBytes;
    FCurrentOperation = Operation;
    FErrorMessage.clear();
    if (Operation != wdotDelete)
      FFileTransferWaitEvent.Reset();
    FThreadTerminateWaitEvent.Reset();
    FWebDAV->FOperationsQueue.push_back(this);
    if (FWebDAV->FPending++ == 0)
      FWebDAV->FCancelAllWaitEvent.Reset();
  }
  FWebDAV->ProcessQueue();
}

void TWDObject::WaitForTransfer()
{
  WaitFor(FFileTransferWaitEvent);
  if (!FErrorMessage.isEmpty())
    throw EWebDAV(FErrorMessage);
}

void TWDObject::DownloadFile(QIODevice* Stream, void* UserData, bool Wait, int64_t MaxBytes)
{
  if (FIsFolder)
    throw EWebDAV(QStringLiteral("Can not download folder"));
  Enqueue(wdotDownload, Stream, UserData, MaxBytes);
  if (Wait)
    WaitForTransfer();
}

void TWDObject::UpdateFile(QIODevice* Stream, void* UserData, bool Wait)
{
  if (FIsFolder)
    throw EWebDAV(QStringLiteral("Can not update folder"));
  Enqueue(wdotUpload, Stream, UserData, 0);
  if (Wait)
    WaitForTransfer();
}

TWDObject* TWDObject::UploadNewFile(const QString& FileName, QIODevice* Stream, bool Wait, void* UserData)
{
  if (!FIsFolder)
    throw EWebDAV(QStringLiteral("Can not upload new file to file"));
  TWDObject* File = NewFileObject(FileName);
  File->FUploadByNew = true;
  File->UpdateFile(Stream, UserData, Wait);
  return File;
}

// ---------------------------------------------------------------------------------------------
// TWebDAV

TWebDAV::TWebDAV() : FHTTP(std::make_unique<THttpSession>())
{
}

TWebDAV::~TWebDAV()
{
  CancelAll();
  {
    std::lock_guard Guard(FQueueLock);
    FStopping = true;
  }
  FQueueChanged.notify_all();
  for (const auto& Worker : FWorkers)
    Worker->Thread.join();
  // The tree goes before the workers' sessions and the lists it would look into.
  FRootObject.reset();
  FDropped.clear();
}

void TWebDAV::SetMaxThreads(int Value)
{
  {
    std::lock_guard Guard(FQueueLock);
    FMaxThreads = std::max(Value, 1);
  }
  ProcessQueue();
}

int TWebDAV::MaxThreads() const
{
  std::lock_guard Guard(FQueueLock);
  return FMaxThreads;
}

int TWebDAV::UndoneOperationsCount() const
{
  std::lock_guard Guard(FQueueLock);
  return static_cast<int>(FOperationsQueue.size() + FObjectsInProcess.size());
}

void TWebDAV::ProcessQueue()
{
  std::lock_guard Guard(FQueueLock);
  if (FOperationsQueue.empty() || FStopping)
    return;
  int Idle = 0;
  for (const auto& Worker : FWorkers)
    if (!Worker->Object)
      ++Idle;
  // A worker more while the queue holds more than the idle ones take and the limit allows.
  const int Wanted = std::min<int>(FMaxThreads, static_cast<int>(FObjectsInProcess.size() + FOperationsQueue.size()));
  for (int Count = static_cast<int>(FWorkers.size()); Count < Wanted && Idle < static_cast<int>(FOperationsQueue.size());
       ++Count, ++Idle)
  {
    FWorkers.push_back(std::make_unique<TWDWorker>());
    TWDWorker* Worker = FWorkers.back().get();
    Worker->Thread = std::thread([this, Worker] { RunWorker(Worker); });
  }
  FQueueChanged.notify_all();
}

void TWebDAV::RunWorker(TWDWorker* Worker)
{
  std::unique_lock Guard(FQueueLock);
  for (;;)
  {
    FQueueChanged.wait(Guard, [&] {
      return FStopping || (!FOperationsQueue.empty() && static_cast<int>(FObjectsInProcess.size()) < FMaxThreads);
    });
    if (FStopping)
      return;
    TWDObject* Object = FOperationsQueue.front();
    FOperationsQueue.erase(FOperationsQueue.begin());
    if (!Object->FOnStart)
      Object->FOnStart = OnStart;
    if (!Object->FOnProgress)
      Object->FOnProgress = OnProgress;
    if (!Object->FOnDone)
      Object->FOnDone = OnDone;
    FObjectsInProcess.push_back(Object);
    Object->FProgressThread = Worker;
    Worker->Object = Object;
    // A cancel meant for the operation before must not end this one; an abort ends them all.
    if (!FAborted)
      Worker->Session.ResetCancel();
    Guard.unlock();
    RunOperation(*Worker, Object);
    Guard.lock();
    Worker->Object = nullptr;
  }
}

void TWebDAV::RunOperation(TWDWorker& Worker, TWDObject* Object)
{
  QString Message;
  bool Cancelled = false;
  try
  {
    QIODevice* Stream = Object->FOperationStream;
    void* UserData = Object->FUserData;
    if (Object->FOnStart)
    {
      Object->FOnStart(Object, Stream, UserData);
      Object->FOperationStream = Stream;
      Object->FUserData = UserData;
    }
    const TWDOperationType Operation = Object->FCurrentOperation;
    THttpRequest Http;
    {
      // Credentials and proxy may be changed by the caller's thread between operations.
      std::lock_guard Guard(FQueueLock);
      Http = NewRequest(Operation == wdotDownload ? "GET" : Operation == wdotUpload ? "PUT" : "DELETE",
                        Object->FHRef, Object->FRequestHeaders);
    }
    Http.BufferSize = WorkerBufferSize;
    // The progress stays below the total while the request runs; the total comes once, after.
    auto Step = [&](int64_t Position, int64_t Total) {
      if (Worker.Session.IsCancelled())
        return true;
      bool Cancel = false;
      if (Object->FOnProgress)
        Object->FOnProgress(Object, std::max<int64_t>(Position - 1, 0), Total, Cancel);
      return Cancel;
    };
    if (Operation == wdotUpload)
    {
      Http.MaxRedirects = 0;
      Http.Headers << "Content-Type: application/octet-stream";
      ++Object->FUploadAttempt;
      // The encrypted file is made as it is sent: no copy of a large file in memory.
      std::unique_ptr<CloudCipher::TEncryptingReader> Encrypted;
      const QString Key = EncryptionPassword();
      if (!Key.isEmpty())
      {
        Encrypted = std::make_unique<CloudCipher::TEncryptingReader>(*Stream, Key);
        Encrypted->open(QIODevice::ReadOnly);
        Http.BodyStream = Encrypted.get();
      }
      else
        Http.BodyStream = Stream;
      Http.OnProgress = Step;
      const THttpReply Reply = Perform(Worker.Session, Http, {200, 201});
      Object->FETag = QString::fromUtf8(Reply.Headers.value("etag"));
      Object->FSize = static_cast<uint32_t>(Http.BodyStream->size());
    }
    else if (Operation == wdotDownload)
    {
      Http.MaxResponseBytes = Object->FMaxBytes;
      Http.OnReceiveProgress = Step;
      if (!EncryptionPassword().isEmpty())
      {
        QBuffer Encrypted;
        Encrypted.open(QIODevice::ReadWrite);
        Http.ResponseStream = &Encrypted;
        Perform(Worker.Session, Http, {});
        if (!DecryptStream(Encrypted, *Stream))
          Cancelled = true;
      }
      else
      {
        Http.ResponseStream = Stream;
        Perform(Worker.Session, Http, {});
      }
    }
    else
      Perform(Worker.Session, Http, {200});
    if (!Cancelled && Object->FOnProgress && Operation != wdotDelete)
    {
      bool Cancel = false;
      const int64_t Total = Stream ? Stream->size() : 0;
      Object->FOnProgress(Object, Total, Total, Cancel);
    }
    if (!Cancelled && Operation == wdotUpload)
      Object->FUploadAttempt = 0;
  }
  catch (const std::exception& E)
  {
    Cancelled = Worker.Session.IsCancelled() || QString::fromUtf8(E.what()) == "The transfer was cancelled.";
    Message = QString::fromUtf8(E.what());
    if (const auto* Own = dynamic_cast<const Exception*>(&E))
      Message = Own->Message();
    if (Message.isEmpty())
      Message = QStringLiteral("Unknown error");
  }
  if (Cancelled)
  {
    Message = QStringLiteral("Cancelled");
    Object->FUploadAttempt = INT_MAX;
  }
  DoneStep(Object, Message);
}

void TWebDAV::DoneStep(TWDObject* Object, const QString& Message)
{
  {
    std::lock_guard Guard(FQueueLock);
    Object->FErrorMessage = Message;
    Object->FProgressThread = nullptr;
    std::erase(FObjectsInProcess, Object);
  }
  // Outside the lock: the callback may queue the next operation.
  if (Object->FOnDone)
    Object->FOnDone(Object, Message);
  {
    std::lock_guard Guard(FQueueLock);
    Object->FOperationStream = nullptr;
    Object->FCurrentOperation = wdotNone;
    const bool Dropped = !Message.isEmpty() && Object->FUploadByNew && Object->FParentObject;
    Object->FUploadByNew = false;
    // The file does not exist on the server. Its object leaves the tree, but stays alive until
    // the client goes: a caller that did not wait may still hold it.
    if (Dropped)
      FDropped.push_back(Object->Detach());
    Object->FFileTransferWaitEvent.Set();
    Object->FThreadTerminateWaitEvent.Set();
    if (--FPending == 0)
      FCancelAllWaitEvent.Set();
  }
  FQueueChanged.notify_all();
}

void TWebDAV::Dequeue(TWDObject* Object)
{
  TWDWorker* Worker = nullptr;
  {
    std::lock_guard Guard(FQueueLock);
    if (Object->FCurrentOperation == wdotNone)
      return;
    const auto Queued = std::find(FOperationsQueue.begin(), FOperationsQueue.end(), Object);
    if (Queued != FOperationsQueue.end())
    {
      FOperationsQueue.erase(Queued);
      Object->FCurrentOperation = wdotNone;
      if (--FPending == 0)
        FCancelAllWaitEvent.Set();
      return;
    }
    Worker = Object->FProgressThread;
    if (Worker)
      Worker->Session.Cancel();
  }
  WaitFor(Object->FThreadTerminateWaitEvent);
  // The worker's done step holds the lock while it lets go of the object.
  std::lock_guard Guard(FQueueLock);
}

void TWebDAV::Abort()
{
  {
    std::lock_guard Guard(FQueueLock);
    FAborted = true;
    for (const auto& Worker : FWorkers)
      Worker->Session.Cancel();
  }
  FHTTP->Cancel();
}

void TWebDAV::WaitAll()
{
  WaitFor(FCancelAllWaitEvent);
}

void TWebDAV::CancelAll()
{
  {
    std::lock_guard Guard(FQueueLock);
    for (TWDObject* Object : FOperationsQueue)
    {
      Object->FCurrentOperation = wdotNone;
      Object->FOperationStream = nullptr;
      Object->FErrorMessage = QStringLiteral("Cancelled");
      Object->FFileTransferWaitEvent.Set();
      Object->FThreadTerminateWaitEvent.Set();
      --FPending;
    }
    FOperationsQueue.clear();
    if (FPending == 0)
      FCancelAllWaitEvent.Set();
    // A running delete ends by itself.
    for (auto It = FObjectsInProcess.rbegin(); It != FObjectsInProcess.rend(); ++It)
      if ((*It)->FCurrentOperation != wdotDelete && (*It)->FProgressThread)
        (*It)->FProgressThread->Session.Cancel();
  }
  WaitFor(FCancelAllWaitEvent);
}
