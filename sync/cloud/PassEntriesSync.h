#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/DateTime.h"
#include "model/items/SyncType.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TDB;
class TSyncInfoList;
class TWDLinkList;

// One row of "PassEntries.csv" (an encrypted file).
struct TWDPassEntry
{
  int64_t ID = 0;
  TDateTime LastChanged;
  bool IsPrivate = false;
  QString Fields;  // plain field text of older versions; written empty
  bool ReadOnly = false;
  QString Tags;
  QString FieldsHTML;  // lines "<remote field id>=<escaped formatted value>", each ended by CR LF
  int32_t IconIndex = -1;
};

namespace CloudPassEntries
{
// The sync records' partition of password entries.
inline constexpr int32_t SyncInfoDatabase = -15;
inline constexpr const char* Header = "ID;LastChanged;IsPrivate;Fields;ReadOnly;Tags;FieldsHTML;IconIndex";

// By column name; a file of an older version with only ID, LastChanged, IsPrivate and Fields
// reads too.
std::vector<TWDPassEntry> ReadWDPassEntries(const QByteArray& File);

// The values of a field text (Fields or FieldsHTML): its lines "<remote field id>=<value>",
// split at CR LF, each value backslash-unescaped. A line whose text before the first "=" is no
// number is skipped; of two lines of one id the last counts.
QMap<int32_t, QString> ReadFieldText(const QString& Text);
// One line of a field text, its value escaped, ended by CR LF.
QString FieldTextLine(int32_t id, const QString& Value);
QByteArray WriteWDPassEntries(const std::vector<TWDPassEntry>& Entries);

// What the entries' merge names through other kinds' pairs, stored before it runs.
struct TPassEntriesPairs
{
  const TSyncInfoList* Fields = nullptr;  // the field definitions' records: own fields by id
  const TSyncInfoList* Icons = nullptr;   // the note icons' records: custom icons by id
  // Asked once the file is read: true when its password question was cancelled, so that the
  // file read as empty and the merge must not run on it (nothing changes on either side).
  std::function<bool()> Unreadable = nullptr;
  // Asked then too: true when the cloud's files are to be written anew from this vault, so that
  // the old pairs, which name remote entries about to go, are dropped first (kept, they would
  // delete this vault's entries).
  std::function<bool()> Overwrite = nullptr;
  // Asked then too: true when the file is to be written in any case (it was written under
  // another password and is rewritten under the account's).
  std::function<bool()> Rewrite = nullptr;
  // When given, receives the remote ids of the entries this vault knew that the file no longer
  // lists once the run stored it (deleted here or in the cloud): the groups drop them.
  QSet<int64_t>* Gone = nullptr;
};

// The vault's password entries with "PassEntries.csv" of Store, through SyncInfo (the entries'
// records of the profile, loaded by the caller and kept for the attachments, which are placed
// by them). Entries without a pair are paired by the texts of their first two fields. The links
// of the entries (inside their texts and their related items) go into Links ("PassLinks.csv",
// read by the caller) under the cloud's id of their entry, with their local targets; those that
// come down name the cloud's targets, and the local ids of their entries are added to SyncIDs.
// The caller turns both into the other side's ids once every pair of the run is known
// (CloudLinks::LinksToRemote, CloudLinks::SyncItemsLinks). With Settings.ShowProgress the
// reading of the file and the loading of the entries take a status step each before the
// merge's (seven in all). Answers whether it ran to its end (not cancelled).
bool SyncPassEntries(TDB& DB, ICloudStore& Store, TSyncInfoList& SyncInfo, const TPassEntriesPairs& Pairs,
                     const TCloudMergeSettings& Settings, TWDLinkList& Links, QStringList& SyncIDs);
}
