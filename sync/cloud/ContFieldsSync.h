#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "model/items/SyncType.h"
#include "services/vcard/ContactToVCard.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TContactFieldList;
class TDB;
class TSyncInfoList;

// One row of a contact or group field definitions file ("ContFields.csv", "GroupFields.csv").
// The cards of the address book carry the values of the user's own fields under the ids of these
// rows, so every vault knows them by the same number.
struct TCDContField
{
  int32_t ID = 0;  // below 1000 a stock field, the same in every vault
  TDateTime LastChanged;
  QString Name;  // empty for a stock field never changed; of an address block's first field, the block's
  int32_t FieldType = 0;  // the ordinal of TFieldType
  int32_t TaskCategory = 0;  // of a date's yearly events: 0 none, below 100 a stock category, else a row of Categories.csv
  bool ShowAtBottom = false;
  QString Values;  // the choices, each line ended by CR LF
  int32_t Index = 0;
  int32_t idParent = 0;  // of an address field the id of its block's first field (its own for that one), else 0
};

namespace CloudContFields
{
inline constexpr const char* ContactsFile = "ContFields.csv";
inline constexpr const char* GroupsFile = "GroupFields.csv";
// The sync records' partitions of contact and group field definitions.
inline constexpr int32_t ContactsSyncInfoDatabase = -6;
inline constexpr int32_t GroupsSyncInfoDatabase = -8;
inline constexpr const char* Header = "ID;LastChanged;Name;FieldType;TaskCategory;ShowAtBottom;Values;Index;idParent";
// Ids below it are stock fields, paired by id; the user's own are paired by name.
inline constexpr int32_t FirstOwnID = 1000;
// The notes field: its row is kept in the file but never merged, every vault has it.
inline constexpr int32_t NotesID = 99;
// Rows past it are not read: other vaults' fields are kept whole up to there.
inline constexpr int MaxRows = 10000;

// By column name; a file without idParent reads it as 0, ShowAtBottom is set only by "1". A row
// whose id an earlier row has is left out, so that one field never pairs with two rows; Dropped
// counts the rows left out, those past MaxRows too. The first fields of the stock address blocks
// read as addresses whatever the file says.
std::vector<TCDContField> ReadCDFields(const QByteArray& File, int* Dropped = nullptr);
QByteArray WriteCDFields(const std::vector<TCDContField>& Rows);

// The field definitions in use of Local (contact or group fields, after Local.FGroup) with their
// file of Store, through the sync records of the profile idDevice. Address blocks travel as their
// first field and its parts, each part naming its block's row. First and last name and the
// organisation are never deleted here. Without the right to edit field definitions nothing
// changes locally; the file is still written. A date's category travels through the categories'
// pairs (Categories, loaded once the categories are stored); without them (the profile carries no
// categories) a category of the user's own stays as each side has it. Settings.OnLocalStored is
// called once the definitions are stored. Answers whether it ran to its end (not cancelled).
bool SyncContFields(TDB& DB, TContactFieldList& Local, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                    const TSyncInfoList* Categories, const TCloudMergeSettings& Settings);

// The numbers the cards give the user's own fields: the rows of the field definitions file, as
// the fields' sync records (loaded after SyncContFields stored them) pair them with this vault's.
class TCardFieldIDs : public ICardFieldIDs
{
public:
  explicit TCardFieldIDs(const TSyncInfoList& Records) : FRecords(Records) {}
  int32_t CardOf(int32_t idField) const override;
  int32_t FieldOf(int32_t Number) const override;

private:
  const TSyncInfoList& FRecords;
};
}
