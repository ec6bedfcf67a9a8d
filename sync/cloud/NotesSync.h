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
class TNoteList;
class TSyncInfoList;
class TThreadParam;
class TWDLinkList;

// One row of "Notes.csv": a note of a note tree, nested under another note through idParent.
struct TWDNote
{
  int64_t ID = 0;
  int64_t idParent = 0;  // the parent's remote id, 0 at the top of its tree
  TDateTime LastChanged;
  QString Title;  // the title as HTML
  bool IsPrivate = false;
  int32_t IconIndex = -2;  // -2: the column was empty (the icon is left as it is)
  int32_t idTree = 0;      // the remote id of its tree (a row of "NoteTrees.csv")
  bool Expanded = false;
  int32_t Index = 0;
  bool ReadOnly = false;
  QString Tags;
};

namespace CloudNotes
{
// The sync records' partitions of note trees and notes.
inline constexpr int32_t TreesSyncInfoDatabase = -10;
inline constexpr int32_t SyncInfoDatabase = -11;
inline constexpr const char* Header = "ID;idParent;LastChanged;Title;IsPrivate;IconIndex;idTree;Expanded;Index;ReadOnly;Tags;";

// By column name; files of older versions without ReadOnly and Tags read too.
std::vector<TWDNote> ReadWDNotes(const QByteArray& File);
QByteArray WriteWDNotes(const std::vector<TWDNote>& Notes);

// The account whose notes a profile syncs: the profile's own in collection mode (its value
// "SyncCalendars" is "1"), account 1 otherwise, as for every other kind.
int32_t SyncedAccount(const TThreadParam& Profile);

// The note trees of the account with "NoteTrees.csv" of Store, through Trees (the trees'
// records of the profile, loaded by the caller). The account's default tree (its first writable
// one, made when there is none) is taken before the merge, so that the cloud always holds a
// tree for the notes of trees it has no pair of; DefaultRemoteTree receives its remote id (0
// when it has no pair). Answers whether it ran to its end.
bool SyncNoteTrees(TDB& DB, ICloudStore& Store, int32_t idAccount, TSyncInfoList& Trees, int32_t& DefaultRemoteTree,
                   const TCloudMergeSettings& Settings);

// What the notes' merge names through other kinds' pairs.
struct TNotesPairs
{
  const TSyncInfoList* Trees = nullptr;  // stored by the trees' merge
  int32_t DefaultRemoteTree = 0;         // where notes of an unpaired tree go in the cloud
  const TSyncInfoList* Icons = nullptr;  // the note icons' records: custom icons by id
};

// The notes of the account with "Notes.csv" of Store, through SyncInfo (loaded by the caller).
// A row of a tree this vault has no pair of, and that no record of this vault names, belongs
// to notes this vault does not hold: it stays in the file as it is. Notes without a pair are
// paired by their title under paired parents in paired trees. Their related items go into Links
// under the cloud's ids; the local ids of notes that came down are added to SyncIDs. Answers
// whether it ran to its end.
bool SyncNotes(TDB& DB, ICloudStore& Store, int32_t idAccount, TSyncInfoList& SyncInfo, const TNotesPairs& Pairs,
               const TCloudMergeSettings& Settings, TWDLinkList& Links, QStringList& SyncIDs);
}
