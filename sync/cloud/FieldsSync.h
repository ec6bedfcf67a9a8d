#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "foundation/core/ItemType.h"
#include "model/items/SyncType.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TBaseFieldList;
class TDB;

// One row of a field definitions file ("PassFields.csv").
struct TWDField
{
  int32_t ID = 0;  // below 1000 a stock field, the same in every vault
  TDateTime LastChanged;
  QString Name;  // empty for a stock field never changed
  int32_t Index = 0;
  int32_t FieldType = 0;  // the ordinal of TFieldType
  QString Values;  // the choices, each line ended by CR LF
};

namespace CloudFields
{
// The sync records' partitions of password and of to-do field definitions.
inline constexpr int32_t PassSyncInfoDatabase = -14;
inline constexpr int32_t ToDoSyncInfoDatabase = -3;
inline constexpr const char* Header = "ID;LastChanged;Name;Index;Type;Values;";
// Ids below it are stock fields, paired by id; the user's own are paired by name.
inline constexpr int32_t FirstOwnID = 1000;
// A stock definition stamped with this date was never changed by the user: its row carries no
// name, so that every vault shows its own language's.
TDateTime StockDate();

// By column name; a file of an older version without Type and Values reads as text fields
// without choices. An empty file has no rows.
std::vector<TWDField> ReadWDFields(const QByteArray& File);
QByteArray WriteWDFields(const std::vector<TWDField>& Fields);

// The definitions in use of Local with the file FileName of Store, through the sync records of
// the profile idDevice in partition idDatabase. Without the right to edit field definitions
// nothing changes locally; the file is still written. Settings.OnLocalStored is called once
// the definitions are stored, also when there is nothing to merge. Answers whether it ran to
// its end (not cancelled).
bool SyncFields(TDB& DB, TBaseFieldList& Local, ICloudStore& Store, const QString& FileName, int32_t idDatabase,
                TSyncType SyncType, int32_t idDevice, const TCloudMergeSettings& Settings);

// The kinds whose items carry field values by remote field id: password entries (itPassEntry)
// in PassFields.csv and to-dos (itToDo) in TaskFields.csv, each with its records' partition.
struct TFieldsKindInfo
{
  const char* FileName;
  int32_t idDatabase;
};
TFieldsKindInfo FieldsKindOf(TItemType ItemType);

// SyncFields for the definitions of ItemType (itPassEntry or itToDo) in the kind's file.
bool SyncItemFields(TDB& DB, TItemType ItemType, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                    const TCloudMergeSettings& Settings);
}
