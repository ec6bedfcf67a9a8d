#include "platform/firebird/FbEvents.h"

#include "platform/firebird/FbDatabase.h"

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int NamesPerBlock = 15;
constexpr unsigned char EventBlockVersion = 1;

// An event parameter block: the version, then for each name its length, its bytes and a
// 4-byte little-endian count.
QByteArray BuildBlock(const QStringList& names)
{
  QByteArray block(1, char(EventBlockVersion));
  for (const QString& name : names)
  {
    const QByteArray bytes = name.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 255)
      throw EFbError(QStringLiteral("Invalid event name \"%1\"").arg(name));
    block.append(char(bytes.size()));
    block.append(bytes);
    block.append(4, '\0');
  }
  return block;
}

uint32_t CountAt(const QByteArray& block, qsizetype pos)
{
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(block[pos + i]);
  return value;
}
}

// One queued block of names. The client calls the callback on its own thread; the answer is
// handed to the delivery thread, which compares counts, calls the handler and queues again.
class TFbEvents::TImpl
{
public:
  struct TBlock;

  class TCallback : public Firebird::IEventCallbackImpl<TCallback, Firebird::CheckStatusWrapper>
  {
  public:
    TCallback(TImpl& owner, size_t block) : FOwner(owner), FBlock(block) {}
    void addRef() override { ++FRefs; }
    int release() override
    {
      const int refs = --FRefs;
      if (refs == 0)
        delete this;
      return refs;
    }
    void eventCallbackFunction(unsigned length, const ISC_UCHAR* events) override
    {
      FOwner.Arrived(FBlock, QByteArray(reinterpret_cast<const char*>(events), static_cast<qsizetype>(length)));
    }

  private:
    std::atomic<int> FRefs{1};
    TImpl& FOwner;
    size_t FBlock;
  };

  struct TBlock
  {
    QStringList Names;
    QByteArray Counts;          // the block as last queued
    bool First = true;          // the next answer is the baseline
    TCallback* Callback = nullptr;
    Fb::TRef<Firebird::IEvents> Events;
  };

  TImpl(TFbDatabase& database, const QStringList& names, THandler handler)
    : FDatabase(database), FHandler(std::move(handler))
  {
    if (!database.Connected())
      throw EFbError(QStringLiteral("The database connection is not open"));
    for (qsizetype i = 0; i < names.size(); i += NamesPerBlock)
    {
      auto block = std::make_unique<TBlock>();
      block->Names = names.mid(i, NamesPerBlock);
      block->Counts = BuildBlock(block->Names);
      FBlocks.push_back(std::move(block));
    }
    for (size_t i = 0; i < FBlocks.size(); ++i)
      FBlocks[i]->Callback = new TCallback(*this, i);
    FPendingBaselines = static_cast<int>(FBlocks.size());
    FThread = std::thread([this] { Deliver(); });
    try
    {
      std::lock_guard lock(FQueueLock);
      for (size_t i = 0; i < FBlocks.size(); ++i)
        Queue(i);
    }
    catch (...)
    {
      Cancel();
      throw;
    }
    // The first answer of a block only tells the counts so far; an event committed before
    // it arrives would be taken for part of that baseline. Waiting for the baselines makes
    // the alerts live once construction returns.
    std::unique_lock lock(FReadyLock);
    FReadySignal.wait_for(lock, std::chrono::seconds(10), [this] { return FPendingBaselines == 0 || FStopped; });
  }

  ~TImpl()
  {
    Cancel();
    for (auto& block : FBlocks)
      block->Callback->release();
  }

  void Cancel()
  {
    {
      std::lock_guard lock(FQueueLock);
      if (FStopped)
        return;
      FStopped = true;
      for (auto& block : FBlocks)
        Fb::Finish(block->Events, [](Firebird::IEvents* events, auto* status) { events->cancel(status); });
    }
    {
      std::lock_guard lock(FArrivedLock);
      FArrivedSignal.notify_all();
    }
    if (FThread.joinable())
      FThread.join();
  }

  void Arrived(size_t block, QByteArray answer)
  {
    std::lock_guard lock(FArrivedLock);
    FArrived.emplace_back(block, std::move(answer));
    FArrivedSignal.notify_all();
  }

private:
  // Queues block i again with the counts it last saw; FQueueLock held.
  void Queue(size_t i)
  {
    TBlock& block = *FBlocks[i];
    if (!FDatabase.Connected())
      return;
    auto* status = Fb::Status();
    Firebird::IEvents* events = FDatabase.Handle()->queEvents(
      status, block.Callback, static_cast<unsigned>(block.Counts.size()),
      reinterpret_cast<const unsigned char*>(block.Counts.constData()));
    Fb::Check(status);
    block.Events.Reset(events);
  }

  void Deliver()
  {
    for (;;)
    {
      std::pair<size_t, QByteArray> answer;
      {
        std::unique_lock lock(FArrivedLock);
        FArrivedSignal.wait(lock, [this] { return !FArrived.empty() || FStopped; });
        if (FStopped)
          return;
        answer = std::move(FArrived.front());
        FArrived.pop_front();
      }
      QStringList fired;
      {
        std::lock_guard lock(FQueueLock);
        if (FStopped)
          return;
        TBlock& block = *FBlocks[answer.first];
        const QByteArray& now = answer.second;
        // An empty or foreign answer is no event and is not queued again.
        if (now.size() != block.Counts.size())
          continue;
        if (!block.First)
        {
          qsizetype pos = 1;
          for (const QString& name : block.Names)
          {
            pos += 1 + static_cast<unsigned char>(block.Counts[pos]);
            if (CountAt(now, pos) > CountAt(block.Counts, pos))
              fired.append(name);
            pos += 4;
          }
        }
        if (block.First)
        {
          std::lock_guard ready(FReadyLock);
          --FPendingBaselines;
          FReadySignal.notify_all();
        }
        block.First = false;
        block.Counts = now;
        // The answered registration is finished; release it and register anew.
        block.Events.Reset();
        try
        {
          Queue(answer.first);
        }
        catch (const EFbError&)
        {
          // The connection went away: no more alerts from this block.
        }
      }
      if (!fired.isEmpty() && FHandler)
        FHandler(fired);
    }
  }

private:
  TFbDatabase& FDatabase;
  THandler FHandler;
  std::vector<std::unique_ptr<TBlock>> FBlocks;
  std::mutex FQueueLock;
  std::atomic<bool> FStopped{false};
  std::mutex FArrivedLock;
  std::condition_variable FArrivedSignal;
  std::deque<std::pair<size_t, QByteArray>> FArrived;
  std::thread FThread;
  std::mutex FReadyLock;
  std::condition_variable FReadySignal;
  int FPendingBaselines = 0;
};

TFbEvents::TFbEvents(TFbDatabase& Database, const QStringList& Names, THandler Handler)
  : FImpl(std::make_unique<TImpl>(Database, Names, std::move(Handler))), FDatabase(&Database)
{
  FDatabase->FEvents.push_back(this);
}

TFbEvents::~TFbEvents()
{
  Cancel();
}

void TFbEvents::Cancel()
{
  FImpl->Cancel();
  if (FDatabase)
  {
    std::erase(FDatabase->FEvents, this);
    FDatabase = nullptr;
  }
}
