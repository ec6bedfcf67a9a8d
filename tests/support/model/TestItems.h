#pragma once

#include <QString>

#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"

// A concrete item over the password entries' rows, as small as the base item allows: its
// subject is the formatted text of the Subject column (links stored by id), its tags the Tags
// column. Tests of the base item and list use it the way the item classes will.
namespace ZelkTest
{
class TTestItemList;

class TTestItem : public TZELKItem
{
public:
  explicit TTestItem(TTestItemList* List);

  // The formatted subject; the plain subject follows it.
  void SetSubjectHTML(const QString& Value);
  // The subject, a line break and the tags; the tags count as its secret.
  QString GetFullText() override;
  void BlankSecrets() override { FTags.clear(); }
  void LoadFromSQL(TFbSQL& Row) override;
  // Writes the row; the per-user state (the index) has no row of its own and is only counted.
  void Store(bool InTransaction) override;

  int RowWrites = 0;
  int UserDataWrites = 0;
};

class TTestItemList : public TZELKItemList
{
public:
  // The live items, or with Deleted those in the trash.
  explicit TTestItemList(TDB& DB, bool Deleted = false);
  TTestItem* AddNew();
  TTestItem* Get(int Index) const { return static_cast<TTestItem*>(TZELKItemList::Get(Index)); }
  void Load(const QString& IDs) override;
  void LoadFromSQL(TFbSQL& SQL) override;
};
}
