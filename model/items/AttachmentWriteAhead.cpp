// Large attachments written ahead of their item's transaction, by the writers of
// TAttachmentWriters: while the item is edited (StartWriteAhead) and when it is stored
// (WriteAhead).
#include "model/items/Attachment.h"

#include <algorithm>

#include "foundation/db/DB.h"
#include "model/items/AttachmentWriters.h"
#include "model/items/WriteTransaction.h"

namespace
{
// Removes rows written ahead that did not join their item. A row that did (its parent is no
// longer the one of rows written ahead) stays, whatever the caller believes.
void DeleteWrittenAhead(TDB& DB, const std::vector<int64_t>& IDs)
{
  if (IDs.empty())
    return;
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

// The same, for a caller that cannot fail: what stays is removed by a later store's clean-up
// once a day old; it belongs to no item and is never shown.
void TryDeleteWrittenAhead(TDB& DB, const std::vector<int64_t>& IDs)
{
  try
  {
    DeleteWrittenAhead(DB, IDs);
  }
  catch (...)
  {
  }
}

// A new attachment whose bytes are worth a writer of their own.
bool WorthWritingAhead(TAttachment& Attachment)
{
  return Attachment.FModified && (Attachment.FData || Attachment.FDataFile) &&
         Attachment.GetSize() >= TAttachmentList::WriteAheadMinSize;
}
}

TAttachmentList::~TAttachmentList()
{
  DropWriteAhead();
}

void TAttachmentList::StartWriteAhead()
{
  for (const auto& Attachment : FItems)
  {
    try
    {
      if (!WorthWritingAhead(*Attachment) || (FWriters && FWriters->Has(Attachment->FidAttachment)) ||
          Attachment->IsStored())
        continue;
      if (!FWriters)
        FWriters = std::make_unique<TAttachmentWriters>(FDB);
      FWriters->Add(*Attachment);
    }
    catch (...)
    {
      // Not written ahead: the store writes it.
    }
  }
}

void TAttachmentList::WaitWriteAhead()
{
  if (FWriters)
    FWriters->Wait();
}

void TAttachmentList::DropWriteAhead()
{
  if (!FWriters)
    return;
  std::vector<int64_t> IDs;
  for (const TAttachmentWriters::TJob& Job : FWriters->Take())
    if (Job.Written)
      IDs.push_back(Job.Copy->FidAttachment);
  TryDeleteWrittenAhead(FDB, IDs);
}

void TAttachmentList::WriteAhead()
{
  FWrittenAhead.clear();
  FModifiedBeforeWriteAhead.clear();
  if (FWriters)
  {
    // What was written while the item was edited joins it only as it is now.
    std::vector<int64_t> Stale;
    for (const TAttachmentWriters::TJob& Job : FWriters->Take())
    {
      if (!Job.Written)
        continue;
      const TAttachment* Attachment = FindItem(Job.Copy->FidAttachment);
      if (Attachment && Attachment->FModified && TAttachmentWriters::SameBytes(*Job.Copy, *Attachment))
        FWrittenAhead.push_back(Job.Copy->FidAttachment);
      else
        Stale.push_back(Job.Copy->FidAttachment);
    }
    // A row left here holds the id of a replaced file: its store then updates it, bytes and all.
    TryDeleteWrittenAhead(FDB, Stale);
  }

  std::vector<TAttachment*> Jobs;
  for (const auto& Attachment : FItems)
  {
    if (!Attachment->FModified)
      continue;
    FModifiedBeforeWriteAhead.push_back(Attachment->FidAttachment);
    if (WorthWritingAhead(*Attachment) && !IsWrittenAhead(Attachment->FidAttachment) && !Attachment->IsStored())
      Jobs.push_back(Attachment.get());
  }
  // One writer alone waits as the item's own transaction would.
  if (Jobs.size() < 2)
    return;

  TAttachmentWriters Writers(FDB);
  for (TAttachment* Attachment : Jobs)
    Writers.Add(*Attachment);
  std::vector<int64_t> IDs;
  bool All = true;
  for (const TAttachmentWriters::TJob& Job : Writers.Take())
  {
    if (Job.Written)
      IDs.push_back(Job.Copy->FidAttachment);
    All = All && Job.Written;
  }
  if (All)
  {
    FWrittenAhead.insert(FWrittenAhead.end(), IDs.begin(), IDs.end());
    return;
  }
  // The item's store writes its own rows.
  TryDeleteWrittenAhead(FDB, IDs);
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
    TryDeleteWrittenAhead(FDB, FWrittenAhead);
  }
  FWrittenAhead.clear();
  FModifiedBeforeWriteAhead.clear();
}

bool TAttachmentList::IsWrittenAhead(int64_t idAttachment) const
{
  return std::find(FWrittenAhead.begin(), FWrittenAhead.end(), idAttachment) != FWrittenAhead.end();
}
