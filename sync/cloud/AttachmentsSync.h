#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/core/ItemType.h"
#include "foundation/core/DateTime.h"
#include "model/items/SyncType.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TDB;
class TSyncInfoList;

// One row of an attachments index ("PassAttachments.csv"); its content, when it has any, is the
// file named with the decimal ID in the kind's folder ("PassAttachments/").
struct TWDAttachment
{
  int64_t ID = 0;
  int64_t idParent = 0;  // the parent item's remote id
  TDateTime LastChanged;
  QString FileName;  // a full path for an attachment that only links to a file
};

namespace CloudAttachments
{
inline constexpr const char* Header = "ID;idParent;LastChanged;FileName;";
// The sync records' partition of a kind's attachments: minus the item type minus 100.
constexpr int32_t SyncInfoDatabase(TItemType ParentType)
{
  return -int32_t(ParentType) - 100;
}

std::vector<TWDAttachment> ReadWDAttachments(const QByteArray& File);
QByteArray WriteWDAttachments(const std::vector<TWDAttachment>& Attachments);

// Where a kind's attachments go and whose records place them.
struct TAttachmentsKind
{
  TItemType ParentType = itPassEntry;
  QString Folder;     // "PassAttachments"
  QString IndexFile;  // "PassAttachments.csv"
  int32_t idAccount = 0;  // events and to-dos: the calendars' account; 0 for the other kinds
  // The parent kind's sync records, stored before this merge runs: an attachment is placed by
  // its parent's pair and left out while its parent has none.
  const TSyncInfoList* ParentSyncInfo = nullptr;
  // The parents were paired anew (their files rewritten under another password): no row is
  // taken for an orphan, and the attachments go up as new.
  bool Overwrite = false;
};

// The attachments of the kind's items with its index file and folder of Store, through the
// sync records of the profile idDevice. Content moves unchanged (unencrypted). A transfer that
// fails ends the run with its error before anything is stored: no index row and no record for
// it, the local attachment kept. Answers whether it ran to its end (not cancelled).
bool SyncAttachments(TDB& DB, ICloudStore& Store, const TAttachmentsKind& Kind, TSyncType SyncType, int32_t idDevice,
                     const TCloudMergeSettings& Settings);
}
