#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TDB;
class TSyncInfoList;

// One row of "PassGroups.csv" (an encrypted file).
struct TWDPassGroup
{
  int64_t ID = 0;
  int64_t idParent = 0;  // 0 at the top
  TDateTime LastChanged;
  QString Name;
  bool IsPrivate = false;
  int32_t IconIndex = 0;
  bool Expanded = false;
  int32_t Index = 0;
  QString PassEntries;  // the members' remote ids, comma separated
  bool ReadOnly = false;
};

namespace CloudPassGroups
{
// The sync records' partition of password groups.
inline constexpr int32_t SyncInfoDatabase = -16;
inline constexpr const char* Header = "ID;idParent;LastChanged;Name;IsPrivate;IconIndex;Expanded;Index;PassEntries;ReadOnly;";

std::vector<TWDPassGroup> ReadWDPassGroups(const QByteArray& File);
QByteArray WriteWDPassGroups(const std::vector<TWDPassGroup>& Groups);

// The vault's password groups with "PassGroups.csv" of Store, through SyncInfo (the groups'
// records of the profile). Parents are made and paired before their children on both sides;
// members are named through Entries (the entries' records, stored before), a member without a
// pair left out here. Such a member stays in the group's row (another vault added its entry after
// this run read the entries; the next run takes it), unless EntriesGone (the entries' run's
// CloudPassEntries::TPassEntriesPairs::Gone) names it. Icons through Icons. Rewrite writes the
// file in any case. Answers whether it ran to its end (not cancelled).
bool SyncPassGroups(TDB& DB, ICloudStore& Store, TSyncInfoList& SyncInfo, const TSyncInfoList& Entries,
                    const TSyncInfoList* Icons, const TCloudMergeSettings& Settings, bool Rewrite = false,
                    const QSet<int64_t>* EntriesGone = nullptr);
}
