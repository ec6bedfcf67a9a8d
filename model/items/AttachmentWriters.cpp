#include "model/items/AttachmentWriters.h"

#include <algorithm>

#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/Attachment.h"
#include "model/items/WriteTransaction.h"

namespace
{
// Writers at once: enough to keep the disk busy with overlapping waits.
constexpr size_t MaxAttachmentWriters = 4;

// Removes the rows written ahead that are older than a day: a program ended between writing
// them and its item's transaction. Younger ones may belong to a store under way elsewhere.
void DropStaleWrittenAhead(TDB& Connection)
{
  const TDateTime DayAgo(Clock::Now().Value() - 1.0);
  {
    TSQL& Read = Connection.PrepareReadSQL(
      QStringLiteral("select first 1 idAttachment from AttachmentNameView where idParent=:P0 and LastChanged<:P1"));
    TStatementCloser Closer(Read);
    Read.Params(0).SetAsInt64(TAttachmentList::WrittenAheadParent);
    SetAsDateTime(Read.Params(1), DayAgo);
    Read.ExecQuery();
    if (Read.Eof())
      return;
  }
  TWriteTransaction Transaction(Connection, false);
  TSQL& Delete = Connection.PrepareWriteSQL(
    1, QStringLiteral("delete from AttachmentEditView where idParent=:P0 and LastChanged<:P1"));
  Delete.Params(0).SetAsInt64(TAttachmentList::WrittenAheadParent);
  SetAsDateTime(Delete.Params(1), DayAgo);
  Delete.ExecQuery();
  Transaction.Commit();
}
}

TAttachmentWriters::TAttachmentWriters(TDB& DB) : FDB(DB) {}

TAttachmentWriters::~TAttachmentWriters()
{
  Wait();
}

void TAttachmentWriters::Add(const TAttachment& Attachment)
{
  auto Job = std::make_unique<TJob>();
  Job->Copy = std::make_unique<TAttachment>(nullptr);
  // The bytes are shared, not copied: an array in memory by its reference count, a private
  // file by its owner.
  Job->Copy->Assign(Attachment, true);
  Job->Copy->FLastChanged = Attachment.FLastChanged;
  std::lock_guard<std::mutex> Guard(FLock);
  FJobs.push_back(std::move(Job));
  if (FRunning < MaxAttachmentWriters && FRunning < FJobs.size() - FNext)
  {
    // The writer counts itself out under the lock held here, so it is counted in first.
    FThreads.emplace_back(&TAttachmentWriters::Write, this, !FStaleDropped);
    ++FRunning;
    FStaleDropped = true;
  }
}

bool TAttachmentWriters::Has(int64_t idAttachment) const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return std::any_of(FJobs.begin(), FJobs.end(),
                     [idAttachment](const auto& Job) { return Job->Copy->FidAttachment == idAttachment; });
}

void TAttachmentWriters::Wait()
{
  // Only the owner starts writers, so none starts while these are joined.
  for (std::thread& Writer : FThreads)
    Writer.join();
  FThreads.clear();
}

std::vector<TAttachmentWriters::TJob> TAttachmentWriters::Take()
{
  Wait();
  std::vector<TJob> Jobs;
  for (auto& Job : FJobs)
    Jobs.push_back(std::move(*Job));
  FJobs.clear();
  FNext = 0;
  return Jobs;
}

bool TAttachmentWriters::SameBytes(const TAttachment& Copy, const TAttachment& Attachment)
{
  if (Copy.FData && Attachment.FData)
  {
    // While the copy holds them, the array cannot be freed and another put at its address.
    const QByteArray& Written = Copy.FData->data();
    const QByteArray& Held = Attachment.FData->data();
    return Written.constData() == Held.constData() && Written.size() == Held.size();
  }
  return !Copy.FData && !Attachment.FData && Copy.FDataFile && Copy.FDataFile == Attachment.FDataFile;
}

void TAttachmentWriters::Write(bool DropStale)
{
  std::unique_ptr<TDB> Connection;
  try
  {
    Connection = CreateDB(FDB);
  }
  catch (...)
  {
    // What this writer would have taken stays unwritten, and the store writes it, unless
    // another writer takes it first.
  }
  if (Connection && DropStale)
  {
    try
    {
      DropStaleWrittenAhead(*Connection);
    }
    catch (...)
    {
      // Left for a later store: they belong to no item and are never shown.
    }
  }
  for (;;)
  {
    TJob* Job = nullptr;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      if (FNext == FJobs.size() || !Connection)
      {
        --FRunning;
        break;
      }
      Job = FJobs[FNext++].get();
    }
    bool Written = false;
    try
    {
      Job->Copy->WriteAheadOn(*Connection);
      Written = true;
    }
    catch (...)
    {
      // Unwritten: the store writes it itself.
    }
    std::lock_guard<std::mutex> Guard(FLock);
    Job->Written = Written;
  }
  // The connection goes before the writer ends, so that Wait returns with it closed.
  Connection.reset();
}
