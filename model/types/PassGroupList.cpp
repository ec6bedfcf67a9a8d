#include "model/types/PassGroupList.h"

#include <QIODevice>
#include <QSet>

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamID.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"

namespace
{
// ReadAccess among the load columns.
constexpr int ReadAccessColumn = 9;
// The smallest stream form of a group: id, parent and masks (8 each), two empty subjects,
// index, no attachments, empty tags, no links, expanded, icon, no members.
constexpr qint64 MinGroupStreamSize = 8 * 4 + 4 * 2 + 4 + 4 + 4 + 4 + 1 + 4 + 4;
}

TPassGroupList::TPassGroupList(TDB& DB, bool Deleted) : TZELKItemList(DB, itPassGroup)
{
  FSelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
}

TPassGroup* TPassGroupList::AddNew()
{
  return static_cast<TPassGroup*>(Add(std::make_unique<TPassGroup>(this)));
}

void TPassGroupList::LoadFromSQL(TFbSQL& SQL)
{
  Clear();
  AddRows<TPassGroup>(SQL, ReadAccessColumn, this);
  SQL.Close();
}

void TPassGroupList::Load(const QString& IDs)
{
  Clear();
  // The ids go into the statement text: numbers only.
  const QString Numbers = NumericIDList(IDs);
  if (Numbers.isEmpty())
    return;
  TSQL& SQL = GetDB().ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and idPassGroup in(%4)")
                                    .arg(FLoadFields, FLoadTable, FSelectStr, Numbers));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TPassGroupList::Store(bool InTransaction)
{
  if (Count() == 0)
    return;
  TWriteTransaction Transaction(GetDB(), InTransaction);
  for (int I = 0; I < Count(); ++I)
  {
    Items(I)->Store(true);
    Items(I)->StorePassEntries(true);
  }
  Transaction.Commit();
}

void TPassGroupList::LoadFromStream(QIODevice& Stream)
{
  Clear();
  const int32_t Number = LoadCountFromStream(Stream, MinGroupStreamSize);
  for (int32_t I = 0; I < Number; ++I)
  {
    // Added first, so that the item reads its attachments on this list's connection.
    TPassGroup* Group = AddNew();
    Group->LoadFromStream(Stream);
  }
  QSet<int64_t> Kept;
  for (int I = 0; I < Count(); ++I)
  {
    TPassGroup* Group = Items(I);
    if (KeepsStreamID(*this, *Group, Kept))
      continue;
    const int64_t Old = Group->GetidItem();
    const int64_t New = CreateID(itPassGroup);
    for (int J = 0; J < Count(); ++J)
      if (Items(J)->FidParent == Old)
        Items(J)->FidParent = New;
    Group->SetidItem(New);
  }
  QSet<int64_t> IDs;
  for (int I = 0; I < Count(); ++I)
    IDs.insert(Items(I)->GetidItem());
  for (int I = 0; I < Count(); ++I)
    if (Items(I)->FidParent != 0 && !IDs.contains(Items(I)->FidParent))
      Items(I)->FidParent = 0;
  // A chain of parents that comes back to a group cannot come from a tree: it is cut at that
  // group, so that nothing that walks the parents runs in circles or stores a loop.
  for (int I = 0; I < Count(); ++I)
  {
    TPassGroup* Group = Items(I);
    int64_t Parent = Group->FidParent;
    for (int Steps = 0; Parent != 0 && Steps <= Count(); ++Steps)
    {
      if (Parent == Group->GetidItem())
      {
        Group->FidParent = 0;
        break;
      }
      const TZELKItem* Item = FindItem(Parent);
      Parent = Item ? Item->FidParent : 0;
    }
  }
}
