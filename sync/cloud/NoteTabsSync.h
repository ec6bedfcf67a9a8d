#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TDB;
class TSyncInfoList;
class TWDLinkList;

// One row of "NoteTabs.csv": a page of a note. Its body is in the folder Notes/: "<ID>.html"
// (UTF-8, pictures inside), or from older versions "<ID>.rtf"; a tab with plain ASCII text only
// has "<ID>.txt".
struct TWDNoteTab
{
  int64_t ID = 0;
  int64_t idNote = 0;  // the remote id of its note (a row of "Notes.csv")
  TDateTime LastChanged;
  QString Name;
  bool IsPrivate = false;
  int32_t Color = 0;
  int32_t Index = 0;
  bool ReadOnly = false;
  // The size and SHA-256 of each body file as its writer sent it ("<bytes>:<hex>"), so that a
  // reader tells a file cut, damaged or replaced from the one the row names; empty for a file
  // the row has none of, or an older version's row.
  QString TextSum;
  QString FormatedSum;
};

namespace CloudNoteTabs
{
// The sync records' partition of note tabs.
inline constexpr int32_t SyncInfoDatabase = -12;
inline constexpr const char* Folder = "Notes";
inline constexpr const char* Header = "ID;idNote;LastChanged;Name;IsPrivate;Color;Index;ReadOnly;TextSum;FormatedSum;";
// The largest body file a run takes.
inline constexpr int64_t MaxBodyBytes = 64 * 1024 * 1024;

// By column name; files without ReadOnly and the sums (older versions) read too.
std::vector<TWDNoteTab> ReadWDNoteTabs(const QByteArray& File);
QByteArray WriteWDNoteTabs(const std::vector<TWDNoteTab>& Tabs);
// A file's sum as a row keeps it.
QString BodySum(const QByteArray& Bytes);
// The same of a file's size and its SHA-256 in hex.
QString BodySum(int64_t Size, const QByteArray& SHA256Hex);

// The tabs of the account's notes with "NoteTabs.csv" and the folder Notes/ of Store, through
// SyncInfo (the tabs' records, loaded by the caller) and Notes (the notes' records, stored by
// the notes' merge). A body goes up as HTML (a plain ASCII text as a plain-text file), its item
// links as ids of Links under the tab's cloud id; one comes down checked against its row's sums
// and the folder's listing, and a body that cannot be had leaves the tab as it is and is
// reported. A row of a note this vault has no pair of waits in the file; a tab whose note is not
// in the cloud is reported and left for a later run. The local ids of tabs that came down are
// added to SyncIDs. Answers whether it ran to its end.
// FolderSeen (when given) holds the tag of Notes/ that the last run left (ICloudStore::FolderTag):
// while the folder still has it, it is not listed again. It takes the tag to keep for the next
// run: the folder's, when this run found every body file the rows name and neither wrote nor
// fetched one; else empty.
bool SyncNoteTabs(TDB& DB, ICloudStore& Store, int32_t idAccount, TSyncInfoList& SyncInfo, const TSyncInfoList& Notes,
                  const TCloudMergeSettings& Settings, TWDLinkList& Links, QStringList& SyncIDs,
                  QString* FolderSeen = nullptr);

// The item links of a tab's RTF into ids of Links under the tab's cloud id (idItem): a field
// whose target is an item URL gets the id of the URL's row, made when there is none.
QByteArray StoreRTFURLToLinks(const QByteArray& RTF, const QString& idItem, TWDLinkList& Links);
// And back: a field whose target is an id of one of the tab's rows gets the row's URL; any other
// target stays as it is.
QByteArray LoadLinksToRTFURL(const QByteArray& RTF, const QString& idItem, const TWDLinkList& Links);
}
