/*
 * Pairs the attachments of an item with those of its phone counterpart through FAttSyncInfo, where
 * a record holds the item, the local attachment and the phone's id as text. StartAttachments loads
 * these records for a kind, or leaves the pointer null, and then the copy methods do nothing. Data
 * for the phone is sent at once by CopyAttachmentsToPhone, while CopyAttachmentsToLocal just notes
 * ids in FAttLoadIDs. FetchAttachments asks the phone for those, and FinishAttachments writes what
 * came, in one transaction.
 */
#include "AndroidSync.h"
#include "AndroidSyncLog.h"

#include <QBuffer>
#include <algorithm>

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "mobile/android/AnSValues.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"

// The attachments of the Android engine's items: both ways, their data fetched at the end of the
// item's kind.
namespace
{
// The mark of a phone attachment asked for and not yet come.
constexpr int32_t AttachmentNotFetched = -4;

QString SafeFileName(const QString& name)
{
  return AnSValues::SafeFileName(name, QStringLiteral("attachment"));
}
}

using AndroidSyncLog::Pair;

void TAndroidSync::CopyAttachmentsToLocal(const TAnSZELKItem& Phone, int64_t ItemID)
{
  if (!FAttSyncInfo)
    return;
  TAndroidServerExt& server = *FAndroidServer;
  TSyncInfoList& records = *FAttSyncInfo;
  Log(QStringLiteral("CopyAttachments3"));
  TAttachmentList attachments(FDB, ItemID);
  attachments.Load(TAnSAttachment::MaxBytes, false);
  const QStringList phoneIDs = Phone.AttachmentIDs();
  // Runs backwards because Delete shortens the list. A record whose local attachment is gone is
  // dropped so that the phone's copy is fetched as new; one whose phone id is gone leaves its
  // local attachment unpaired, to be deleted below.
  for (int i = records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *records.Get(i);
    if (record.FidRecord != ItemID)
      continue;
    if (!attachments.FindItem(record.FidLocalRecord) || !phoneIDs.contains(record.FIDStr))
      records.Delete(i, true);
  }
  std::vector<TAttachment*> unpaired;
  for (int i = 0; i < attachments.Count(); ++i)
    if (records.IndexOfSyncInfo(true, attachments.Get(i)->FidAttachment) < 0)
      unpaired.push_back(attachments.Get(i));
  for (const QString& id : phoneIDs)
  {
    const TAnSAttachment* phone = server.AttachmentWithID(id.toLongLong());
    if (!phone)
      continue;
    const int index = records.IndexOfSyncInfo(id);
    if (index >= 0)
    {
      const TSyncInfo& record = *records.Get(index);
      TAttachment* local = attachments.FindItem(record.FidLocalRecord);
      // A local change also leads to a fetch: the phone's version is being taken, so its data
      // replaces the changed file.
      if (!local || local->FLastChanged > record.FLastChanged || phone->UpdatedTime() > record.FLastChanged)
        FAttLoadIDs << id;
      continue;
    }
    // Local names have passed through SafeFileName when they came from the phone, so the title
    // must too, or equal files would not match.
    const QString name = SafeFileName(phone->Title());
    auto equal =
      std::find_if(unpaired.rbegin(), unpaired.rend(), [&name](TAttachment* a) { return a->GetFileName() == name; });
    // A new local attachment takes its id now and its row once its data has come.
    int64_t localID = CreateID(itAttachment);
    if (equal != unpaired.rend())
    {
      // An unpaired attachment of the same name lends its id, so the data will replace its content
      // instead of adding a second file of that name.
      localID = (*equal)->FidAttachment;
      unpaired.erase(std::next(equal).base());
    }
    FAttLoadIDs << id;
    // The pair is recorded before the data is here; FinishAttachments removes it again if nothing
    // comes.
    records.Add(ItemID, localID, id);
  }
  // After the phone's version the entry carries the phone's set of attachments.
  for (TAttachment* local : unpaired)
  {
    server.LogOut(QStringLiteral("Attachments.DeleteItem ") + QString::number(local->FidAttachment));
    attachments.DeleteItem(true, local->FidAttachment);
  }
}

void TAndroidSync::CopyAttachmentsToPhone(int64_t ItemID, TAnSZELKItem& Phone)
{
  if (!FAttSyncInfo)
    return;
  TAndroidServerExt& server = *FAndroidServer;
  TSyncInfoList& records = *FAttSyncInfo;
  // Only attachments that may travel take part: at most 10 MB each.
  TAttachmentList attachments(FDB, ItemID);
  // An attachment that has grown past the limit is not in this list, so its record is dropped next
  // and the phone's copy is deleted at the end.
  attachments.Load(TAnSAttachment::MaxBytes, false);
  QStringList phoneIDs = Phone.AttachmentIDs();
  for (int i = records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *records.Get(i);
    if (record.FidRecord == ItemID &&
        (!phoneIDs.contains(record.FIDStr) || !attachments.FindItem(record.FidLocalRecord)))
      records.Delete(i, true);
  }
  QStringList unpaired;
  for (const QString& id : phoneIDs)
    if (records.IndexOfSyncInfo(id) < 0)
      unpaired << id;
  auto send = [&](TAttachment& local, TAnSAttachment& phone) {
    Log(QStringLiteral("CopyAttachments1"));
    phone.SetTitle(local.GetFileName());
    QBuffer data;
    data.open(QIODevice::ReadWrite);
    local.LoadDataToStream(data);
    // The bytes are needed for the store alone and are released right after it, so that a run with
    // many files does not hold them all.
    phone.SetData(data.data());
    phone.Store(false);
    phone.SetData(QByteArray());
  };
  for (int i = 0; i < attachments.Count(); ++i)
  {
    TAttachment& local = *attachments.Get(i);
    const int index = records.IndexOfSyncInfo(true, local.FidAttachment);
    if (index < 0)
    {
      TAnSAttachment* phone = nullptr;
      // A phone attachment of the same name is reused. Taking it out of unpaired saves it from the
      // deletion below and from a second match.
      for (int j = unpaired.size() - 1; j >= 0 && !phone; --j)
      {
        TAnSAttachment* candidate = server.AttachmentWithID(unpaired[j].toLongLong());
        if (candidate && candidate->Title() == local.GetFileName())
        {
          phone = candidate;
          unpaired.removeAt(j);
        }
      }
      if (!phone)
        phone = server.NewAttachment();
      server.LogOut(QStringLiteral("CopyAttachment1 ") + Pair(local.FidAttachment, phone->ID(), true));
      send(local, *phone);
      if (!phoneIDs.contains(QString::number(phone->ID())))
        phoneIDs << QString::number(phone->ID());
      records.Add(ItemID, local.FidAttachment, QString::number(phone->ID()));
      continue;
    }
    const TSyncInfo& record = *records.Get(index);
    TAnSAttachment* phone = server.AttachmentWithID(record.FIDStr.toLongLong());
    if (!phone)
    {
      phone = server.NewAttachment();
      phoneIDs << QString::number(phone->ID());
    }
    // The test for empty data also covers an attachment created just above, whatever its times
    // say.
    if (local.FLastChanged > record.FLastChanged || phone->UpdatedTime() > record.FLastChanged ||
        phone->Data().isEmpty())
    {
      server.LogOut(QStringLiteral("CopyAttachment2 ") + Pair(local.FidAttachment, phone->ID()));
      send(local, *phone);
    }
  }
  for (const QString& id : unpaired)
  {
    phoneIDs.removeAll(id);
    if (TAnSAttachment* phone = server.AttachmentWithID(id.toLongLong()))
    {
      server.LogOut(QStringLiteral("Attachment.Delete  ") + id);
      phone->Delete(true);
    }
  }
  // Changes the phone item in memory; the caller has to store it afterwards, as CopyContactToPhone
  // does.
  Phone.SetAttachmentIDs(phoneIDs);
}

void TAndroidSync::FinishAttachments()
{
  TAndroidServerExt& server = *FAndroidServer;
  Log(QStringLiteral("CopyAttachments5"));
  if (!FAttSyncInfo)
    return;
  TSyncInfoList& records = *FAttSyncInfo;
  FDB.StartTransaction(1);
  for (const QString& id : FAttLoadIDs)
  {
    const int index = records.IndexOfSyncInfo(id);
    const TAnSAttachment* phone = server.AttachmentWithID(id.toLongLong());
    if (index < 0)
      continue;
    // The phone did not send it, or it was larger than may travel: no pair is kept.
    if (!phone || phone->Error() != 0)
    {
      Log(QStringLiteral("Attachment %1 not received").arg(id));
      records.Delete(index, true);
      continue;
    }
    TSyncInfo& record = *records.Get(index);
    TAttachmentList attachments(FDB, record.FidRecord);
    attachments.Load(false);
    TAttachment* local = attachments.FindItem(record.FidLocalRecord);
    Log(QStringLiteral("CopyAttachments2"));
    if (!local)
    {
      local = attachments.AddNew();
      // The row gets the id reserved when the pair was recorded, so record and attachment agree.
      local->FidAttachment = record.FidLocalRecord;
      local->FidParent = record.FidRecord;
    }
    local->SetFileName(SafeFileName(phone->Title()));
    local->Store(true);
    QBuffer data;
    data.setData(phone->Data());
    data.open(QIODevice::ReadOnly);
    local->StoreDataFromStream(data, true);
    record.SetidLocalRecord(local->FidAttachment);
  }
  // Stored in the same transaction as the files, so a pair is not kept without its attachment.
  records.Store(false, true);
  FDB.CommitTransaction(1);
  FreeLists();
}

void TAndroidSync::DeleteAttSyncInfoItems(const TSyncInfoList& ItemRecords)
{
  if (!FAttSyncInfo)
    return;
  // Drops the pairs of items that have no record of their own any more; backwards because the list
  // shrinks.
  for (int i = FAttSyncInfo->Count() - 1; i >= 0; --i)
    if (ItemRecords.IndexOfSyncInfo(true, FAttSyncInfo->Get(i)->FidRecord) < 0)
      FAttSyncInfo->Delete(i, true);
}

void TAndroidSync::StartAttachments(TItemType Kind)
{
  // Ids and records of the previous kind must go first, also when attachments are switched off.
  FAttLoadIDs.clear();
  FAttSyncInfo.reset();
  if (!FAttachmentsOn)
    return;
  FAttSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
  // Attachment records have a number of their own for each kind: a kind of value 3 is loaded under
  // 103.
  FAttSyncInfo->Load(FAndroidServer->ClientID(), 100 + static_cast<int32_t>(Kind));
}

bool TAndroidSync::FetchAttachments(TItemType Kind)
{
  // False tells the caller that there is nothing to wait for; true means the request is out and
  // FinishAttachments has to follow.
  if (FAttLoadIDs.isEmpty())
    return false;
  // The kind ends once the data of these attachments has come; one the phone does not send
  // keeps this mark and is skipped.
  FFetching = true;
  FFetchKind = Kind;
  // Set before the request: an error left at 0 would make FinishAttachments take an attachment
  // that did not come for an empty one.
  for (const QString& id : FAttLoadIDs)
    if (TAnSAttachment* phone = FAndroidServer->AttachmentWithID(id.toLongLong()))
      phone->SetError(AttachmentNotFetched);
  FAndroidServer->GetAttachments(FAttLoadIDs.join(u','));
  return true;
}
