// Large attachments written ahead of their item's transaction, each on a thread and a
// connection of its own. The vault waits for the disk after every page it writes; one writer
// waits for each page in turn, while several writers' waits overlap.
#include "model/items/Attachment.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/WriteTransaction.h"

namespace
{
// Writers at once: enough to keep the disk busy with overlapping waits.
constexpr size_t MaxAheadWriters = 4;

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

// Removes rows written ahead that did not join their item. A row that did (its parent is no
// longer the one of rows written ahead) stays, whatever the caller believes.
void DeleteWrittenAhead(TDB& DB, const std::vector<int64_t>& IDs)
{
  TWriteTransaction Transaction(DB, false);
  TSQL& Delete =
    DB.PrepareWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idAttachment=:P0 and idParent=:P1"));
  for (const int64_t ID : IDs)
  {
    Delete.Params(0).SetAsInt64(ID);
    Delete.Params(1).SetAsInt64(TAttachmentList::WrittenAheadParent);
    Delete.ExecQuery();
  }
  Transaction.Commit();
}
}

void TAttachmentList::WriteAhead()
{
  FWrittenAhead.clear();
  FModifiedBeforeWriteAhead.clear();
  std::vector<TAttachment*> Jobs;
  for (const auto& Attachment : FItems)
  {
    if (!Attachment->FModified)
      continue;
    FModifiedBeforeWriteAhead.push_back(Attachment->FidAttachment);
    if ((Attachment->FData || Attachment->FDataFile) && Attachment->GetSize() >= WriteAheadMinSize &&
        !Attachment->IsStored())
      Jobs.push_back(Attachment.get());
  }
  // One writer alone waits as the item's own transaction would.
  if (Jobs.size() < 2)
    return;

  std::vector<char> Written(Jobs.size(), 0);
  std::atomic<size_t> Next{0};
  const auto Write = [&](bool DropStale) {
    std::unique_ptr<TDB> Connection;
    try
    {
      Connection = CreateDB(FDB);
    }
    catch (...)
    {
      return;  // What this writer would have taken stays unwritten, and the store writes it.
    }
    if (DropStale)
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
    for (size_t I; (I = Next++) < Jobs.size();)
    {
      try
      {
        Jobs[I]->WriteAheadOn(*Connection);
        Written[I] = 1;
      }
      catch (...)
      {
        // Unwritten: the store writes everything itself.
      }
    }
  };
  std::vector<std::thread> Writers;
  const size_t Count = std::min(MaxAheadWriters, Jobs.size());
  for (size_t I = 0; I < Count; ++I)
    Writers.emplace_back(Write, I == 0);
  for (std::thread& Writer : Writers)
    Writer.join();

  std::vector<int64_t> IDs;
  for (size_t I = 0; I < Jobs.size(); ++I)
    if (Written[I])
      IDs.push_back(Jobs[I]->FidAttachment);
  if (IDs.size() == Jobs.size())
  {
    FWrittenAhead = std::move(IDs);
    return;
  }
  try
  {
    DeleteWrittenAhead(FDB, IDs);
  }
  catch (...)
  {
    // Left for a later store's clean-up; the item's store writes its own rows.
  }
}

void TAttachmentList::EndWriteAhead(bool Committed)
{
  if (!Committed)
  {
    const auto WasModified = [this](int64_t ID) {
      return std::find(FModifiedBeforeWriteAhead.begin(), FModifiedBeforeWriteAhead.end(), ID) !=
             FModifiedBeforeWriteAhead.end();
    };
    for (const auto& Attachment : FItems)
      if (WasModified(Attachment->FidAttachment))
        Attachment->FModified = true;
    if (!FWrittenAhead.empty())
    {
      try
      {
        DeleteWrittenAhead(FDB, FWrittenAhead);
      }
      catch (...)
      {
        // Left for a later store's clean-up; they belong to no item and are never shown.
      }
    }
  }
  FWrittenAhead.clear();
  FModifiedBeforeWriteAhead.clear();
}

bool TAttachmentList::IsWrittenAhead(int64_t idAttachment) const
{
  return std::find(FWrittenAhead.begin(), FWrittenAhead.end(), idAttachment) != FWrittenAhead.end();
}
