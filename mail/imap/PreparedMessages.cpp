/*
 * Makes fetched messages ready on a few threads that draw their work from one shared counter,
 * while the calling thread carries on. The constructor fills the arrays and starts the threads,
 * Wait joins them, and Take then hands a message over by its UID. FUIDs, FMessages and FReady run
 * in parallel, and FIndex leads from a UID to its place in them.
 */
#include "mail/imap/PreparedMessages.h"

#include <QThread>
#include <algorithm>
#include <atomic>

#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

namespace
{
// Threads beside the worker: the store itself stays on the worker's connection, so more would
// only wait.
constexpr int MaxPrepareThreads = 4;
}

TPreparedMessages::TPreparedMessages(TMessageList& List, QList<qint64> UIDs, QHash<qint64, TFetchedMessage> Fetched)
  : FAsked(std::move(UIDs)), FFetched(std::move(Fetched))
{
  for (auto It = FFetched.cbegin(); It != FFetched.cend(); ++It)
  {
    FIndex.insert(It.key(), FUIDs.size());
    FUIDs.push_back(It.key());
    FMessages.push_back(std::make_unique<TMessage>(&List));
  }
  // One char per message: each thread writes its own element, which the packed bits of a
  // vector<bool> would not allow without a lock.
  FReady.assign(FMessages.size(), 0);
  if (FMessages.empty())
    return;
  // Held by each thread's lambda, so the counter outlives this constructor.
  auto Next = std::make_shared<std::atomic<size_t>>(0);
  const int Count = std::clamp(QThread::idealThreadCount() - 1, 1, MaxPrepareThreads);
  for (int i = 0; i < Count && size_t(i) < FMessages.size(); ++i)
    FThreads.emplace_back([this, Next] {
      for (size_t Index = (*Next)++; Index < FMessages.size(); Index = (*Next)++)
        try
        {
          FMessages[Index]->SetSourceText(FFetched.constFind(FUIDs[Index])->Source);
          FMessages[Index]->PrepareAhead();
          FReady[Index] = 1;
        }
        catch (...)
        {
          // Left to the worker, which meets the same fault where it can report it.
        }
    });
}

TPreparedMessages::~TPreparedMessages()
{
  Wait();
}

void TPreparedMessages::Wait()
{
  for (std::thread& Thread : FThreads)
    Thread.join();
  FThreads.clear();
}

const TFetchedMessage* TPreparedMessages::Fetched(qint64 UID) const
{
  const auto Found = FFetched.constFind(UID);
  return Found == FFetched.cend() ? nullptr : &*Found;
}

std::unique_ptr<TMessage> TPreparedMessages::Take(qint64 UID)
{
  const auto At = FIndex.constFind(UID);
  if (At == FIndex.cend())
    return nullptr;
  const size_t Index = *At;
  if (!FReady[Index])
    return nullptr;
  // A second Take of the same UID finds the mark cleared and returns null.
  FReady[Index] = 0;
  return std::move(FMessages[Index]);
}
