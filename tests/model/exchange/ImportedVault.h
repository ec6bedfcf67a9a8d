#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>

#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

// What an import left in a vault, read back through the model: the group tree as paths and
// each entry's fields, groups and attachments.
class TImportedVault
{
public:
  explicit TImportedVault(TDB& DB);

  // Every group as "A/B/C", sorted.
  QStringList GroupPaths() const;
  int EntryCount() const { return FEntries.Count(); }
  // The entries with that title.
  int CountTitled(const QString& Title) const;
  // The first entry with that title (fails the test when there is none).
  TPassEntry& Entry(const QString& Title) const;
  // The paths of the groups the entry belongs to, sorted.
  QStringList GroupsOf(const TPassEntry& Entry) const;
  // The number of members of the group at that path.
  int MemberCount(const QString& Path) const;
  // The value of the field shown under that name ('' when there is no such field).
  QString Field(TPassEntry& Entry, const QString& Name) const;
  // File name -> bytes of the entry's stored attachments.
  std::map<QString, QByteArray> Attachments(const TPassEntry& Entry) const;
  // Every entry as one line, sorted: each field's name and value, the tags, the creation time,
  // the groups and the attachments; what two vaults that were given the same import must share.
  QStringList Rows() const;

private:
  QString Path(const TPassGroup& Group) const;

  TDB& FDB;
  TPassEntryList FEntries;
  TPassGroupList FGroups;
};
