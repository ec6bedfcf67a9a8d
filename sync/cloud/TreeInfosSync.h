#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TDB;
class TSyncInfoList;
class TTreeInfoList;

// One row of a tree-info file ("NoteTrees.csv", "ToDoLists.csv").
struct TWDTreeInfo
{
  int32_t ID = 0;
  TDateTime LastChanged;
  QString Name;
  int32_t Color = 0;
  bool IsPrivate = false;
  bool ReadOnly = false;
};

namespace CloudTreeInfos
{
inline constexpr const char* Header = "ID;LastChanged;Name;Color;IsPrivate;ReadOnly;";

// ReadOnly is read only when the header has it (files of older versions lack it); any other
// missing column raises ETextDBError.
std::vector<TWDTreeInfo> ReadWDTreeInfos(const QByteArray& File);
QByteArray WriteWDTreeInfos(const std::vector<TWDTreeInfo>& Rows);

// The note-tree and to-do-list workers' merge of the loaded Local list with the file FileName
// of Store, through the loaded sync records. Answers whether it ran to its end.
bool SyncTreeInfos(TDB& DB, TTreeInfoList& Local, ICloudStore& Store, const QString& FileName,
                   TSyncInfoList& SyncInfo, const TCloudMergeSettings& Settings);

// SyncTreeInfos of Local's trees of idAccount (which new trees join), made sure to hold the
// default tree of DefaultAccount (0: of any account); DefaultRemote then takes that tree's
// remote id, 0 while it has no record. Answers whether it ran to its end.
bool SyncTreesOfAccount(TDB& DB, TTreeInfoList& Local, int32_t idAccount, int32_t DefaultAccount, ICloudStore& Store,
                        const QString& FileName, TSyncInfoList& SyncInfo, int32_t& DefaultRemote,
                        const TCloudMergeSettings& Settings);
}
