#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "model/items/SyncType.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TDB;

// One row of "Templates.csv".
struct TWDTemplate
{
  int32_t ID = 0;
  TDateTime LastChanged;
  int32_t TemplateType = 0;  // the ordinal of TTemplateType
  QString Name;
  QString Text;  // the lines, each ended by CR LF
  int32_t Index = 0;
  bool Default = false;
};

namespace CloudTemplates
{
// The sync records' partition of templates.
inline constexpr int32_t SyncInfoDatabase = -18;
inline constexpr const char* Header = "ID;LastChanged;Type;Name;Text;Index;Default";

// Every column is read; a file that lacks one raises ETextDBError. An empty file has no rows.
std::vector<TWDTemplate> ReadWDTemplates(const QByteArray& File);
QByteArray WriteWDTemplates(const std::vector<TWDTemplate>& Templates);

// The templates worker's merge: the vault's templates with "Templates.csv" of Store, through
// the sync records of the profile idDevice. With no template on either side nothing is written.
// Answers whether it ran to its end (not cancelled).
bool SyncTemplates(TDB& DB, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                   const TCloudMergeSettings& Settings);
}
