#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "foundation/text/Colors.h"
#include "model/items/SyncType.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TDB;

// One row of the categories file ("Categories.csv"), which events and to-dos name their
// category through.
struct TWDCategory
{
  int32_t ID = 0;  // below 100 a stock category, the same in every vault
  TDateTime LastChanged;
  QString Name;  // empty for a stock category never renamed
  TColor Color = clNone;
};

namespace CloudCategories
{
// The sync records' partition of categories.
inline constexpr int32_t SyncInfoDatabase = -5;
inline constexpr const char* Header = "ID;LastChanged;Name;Color;";
// Ids below it are stock categories, paired by id; the user's own are paired by name.
inline constexpr int32_t FirstOwnID = 100;
// Rows past it are not read: a file of other vaults' categories is kept whole up to there.
inline constexpr int MaxRows = 10000;

// By column name. A row whose id, or an own row whose name, an earlier row has is left out, so
// that one category never pairs with two rows; Dropped counts the rows left out, the rows past
// MaxRows too.
std::vector<TWDCategory> ReadWDCategories(const QByteArray& File, int* Dropped = nullptr);
QByteArray WriteWDCategories(const std::vector<TWDCategory>& Rows);

// The ordinary categories of DB with Store's categories file, through the sync records of the
// profile idDevice. Without the right to edit categories nothing changes locally; the file is
// still written. Settings.OnLocalStored is called once the categories are stored, also when
// there is nothing to merge. Answers whether it ran to its end (not cancelled).
bool SyncCategories(TDB& DB, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                    const TCloudMergeSettings& Settings);
}
