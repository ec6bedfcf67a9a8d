/*
 * Loads, changes and stores password entry rows through the base item and list, counting the
 * writes so that tests can check when they happen. Load runs one query per id and hands it to
 * LoadFromSQL, which adds the rows as TTestItem objects. Store leaves the decision what to write
 * to StoreItem and supplies only the two write steps.
 */
#include "TestItems.h"

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/text/TagText.h"
#include "model/items/ItemUtils.h"

namespace ZelkTest
{
TTestItem::TTestItem(TTestItemList* List) : TZELKItem(List, itPassEntry) {}

void TTestItem::SetSubjectHTML(const QString& Value)
{
  // A read-only item and an unchanged value both return before DoBeforeChange, so neither marks
  // the item as changed.
  if (GetReadOnly() || Value == GetSubjectHTML())
    return;
  DoBeforeChange();
  FSubjectHTML = Value;
  // The plain subject is derived from the formatted one, and both must change together because
  // GetFullText uses the plain one.
  FSubject = TagTextToText(Value);
  Changed();
}

QString TTestItem::GetFullText()
{
  return FSubject + QLatin1String("\r\n") + GetTags();
}

void TTestItem::LoadFromSQL(TFbSQL& Row)
{
  // The indexes follow the order of the columns in FLoadFields; 4 and 8 are not used here. A
  // change to that order has to be repeated in this method.
  FidItem = Row.Fields(0).AsInt64();
  FCreated = AsDateTime(Row.Fields(1));
  FLastChanged = AsDateTime(Row.Fields(2));
  FSubjectHTML = Row.Fields(3).AsUTF8String();
  FSubjectHTMLLinksLoaded = false;
  FSubject = TagTextToText(FSubjectHTML);
  FidEditor = Row.Fields(5).AsInteger();
  FReadAccess = Row.Fields(6).AsInt64();
  FWriteAccess = Row.Fields(7).AsInt64();
  FTags = Row.Fields(9).AsUTF8String();
  // A freshly loaded item counts as stored and unmodified, with the loaded subject as its
  // original.
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
  FSubjectOrig = FSubject;
}

void TTestItem::Store(bool InTransaction)
{
  StoreItem(
    InTransaction,
    [this](bool New) {
      // Counted before the statement runs, so a write that fails is counted too.
      ++RowWrites;
      TDB& DB = GetDB();
      // Both statements number their parameters alike, with the id last as :P6, so one block of
      // bindings serves insert and update.
      TFbSQL& SQL = DB.PrepareWriteSQL(
        1, New
             ? QStringLiteral("insert into PassEntryEditView (Created,LastChanged,Subject,Tags,ReadAccess,WriteAccess,"
                              "idPassEntry) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)")
             : QStringLiteral("update PassEntryEditView set Created=:P0,LastChanged=:P1,Subject=:P2,Tags=:P3,"
                              "ReadAccess=:P4,WriteAccess=:P5 where idPassEntry=:P6"));
      SetAsDateTime(SQL.Params(0), FCreated);
      SetAsDateTime(SQL.Params(1), FLastChanged);
      SQL.Params(2).SetAsUTF8String(StoreURLToLinks(GetSubjectHTML()));
      SQL.Params(3).SetAsUTF8String(FTags);
      SQL.Params(4).SetAsInt64(FReadAccess);
      SQL.Params(5).SetAsInt64(FWriteAccess);
      SQL.Params(6).SetAsInt64(FidItem);
      SQL.ExecQuery();
    },
    [this] { ++UserDataWrites; });
}

TTestItemList::TTestItemList(TDB& DB, bool Deleted) : TZELKItemList(DB, itPassEntry)
{
  // Load puts this condition into its query, so an id whose row has the other status adds nothing.
  FSelectStr = QStringLiteral("Status=%1").arg(Deleted ? 1 : 0);
}

TTestItem* TTestItemList::AddNew()
{
  return static_cast<TTestItem*>(Add(std::make_unique<TTestItem>(this)));
}

void TTestItemList::LoadFromSQL(TFbSQL& SQL)
{
  AddRows<TTestItem>(SQL, 6, this);
  SQL.Close();
}

void TTestItemList::Load(const QString& IDs)
{
  Clear();
  for (const QString& ID : SplitIDs(IDs))
  {
    TFbSQL& SQL = GetDB().PrepareReadSQL(
      QStringLiteral("select %1 from %2 where %3 and idPassEntry=:P0").arg(FLoadFields, FLoadTable, FSelectStr));
    TStatementCloser Closer(SQL);
    // Text that is not a number becomes 0 here instead of raising an error.
    SQL.Params(0).SetAsInt64(ID.toLongLong());
    SQL.ExecQuery();
    LoadFromSQL(SQL);
  }
}
}
