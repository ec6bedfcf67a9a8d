/*
 * Holds the items of one type and moves them between memory and the vault. Rows come in through
 * LoadAll or LoadHistory, which build a select from the type's tables and hand it to the concrete
 * list's LoadFromSQL. Deletions run through WriteDeletion, which writes first and drops the item
 * from memory last. Beside the owned items lies an index by id, built at the first lookup, which
 * Notify and ItemIDChanged keep in step afterwards. TStoreBatch leaves its findings about missing
 * rows in the list while it lives.
 */
#include "model/items/ZELKItemList.h"

#include <QIODevice>
#include <QSet>
#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/Attachment.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"

namespace
{
// A static inside a function is built at the first call, so makers can be installed from static
// initialisers of other source files in whatever order those run.
std::array<TItemListMaker, ItemTypeCount>& Makers()
{
  static std::array<TItemListMaker, ItemTypeCount> List;
  return List;
}

const QString FullTextSeparator = QStringLiteral("\r\n\r\n") + QString(25, u'-') + QStringLiteral("\r\n\r\n");
}

TZELKItemList::TZELKItemList(TDB& DB, TItemType ItemType) : FDB(DB), FItemType(ItemType)
{
  const TItemTypeInfo& Info = GetItemTypeInfo(ItemType);
  FLoadTable = QString::fromLatin1(Info.LoadTable);
  FLoadFields = QString::fromLatin1(Info.LoadFields);
}

TZELKItemList::~TZELKItemList()
{
  FRowsAhead.reset();
  // The items go without events and without keeping the index in step.
  FIDs.reset();
  FItems.clear();
}

// Without an index there is nothing to update, as FindItem builds it from the items themselves.
// Actions other than Added take the entry out; it is looked up by the item's present id, so an id
// change has to go through ItemIDChanged first.
void TZELKItemList::Notify(TZELKItem* Item, TListAction Action)
{
  if (!FIDs)
    return;
  if (Action == TListAction::Added)
  {
    FIDs->emplace(Item->FidItem, Item);
    return;
  }
  // Several items may share an id, so the pointer decides which entry goes; erasing by key would
  // drop the others too.
  auto [First, Last] = FIDs->equal_range(Item->FidItem);
  for (auto Entry = First; Entry != Last; ++Entry)
    if (Entry->second == Item)
    {
      FIDs->erase(Entry);
      break;
    }
}

// Call it after the item has its new id: the entry is found under OldID and put back under the id
// the item carries now. An item without an entry gets none.
void TZELKItemList::ItemIDChanged(TZELKItem& Item, int64_t OldID)
{
  if (!FIDs)
    return;
  auto [First, Last] = FIDs->equal_range(OldID);
  for (auto Entry = First; Entry != Last; ++Entry)
    if (Entry->second == &Item)
    {
      FIDs->erase(Entry);
      FIDs->emplace(Item.FidItem, &Item);
      return;
    }
}

TZELKItemList::TStoreBatch::TStoreBatch(TZELKItemList& List)
  : FList(List), FOwn(!List.FUnstoredIDs && !List.FAllFresh)
{
  if (!FOwn)
    return;
  // Only a modified item's store asks; the type decides the table as in GetIsStored.
  std::map<TItemType, std::vector<int64_t>> Asking;
  // An id above 0 tells its own item type, so one list may ask several tables; other ids go by the
  // list's type.
  for (const auto& Item : List.FItems)
    if (Item->FModified && !Item->FIsStored)
      Asking[Item->FidItem > 0 ? ::GetItemType(Item->FidItem) : List.GetItemType()].push_back(Item->FidItem);
  auto Unstored = std::make_unique<std::unordered_set<int64_t>>();
  for (const auto& [ItemType, IDs] : Asking)
  {
    // Each id looked up by the edit view's key.
    const std::unordered_set<int64_t> Found = ReadForIDs(
      List.GetDB(), EditViewSQL(ItemType, "select V.%2 from (%3) L join %1 V on V.%2=L.ID").arg(IDListTable()), IDs);
    // With 5, 7 and 9 asked and 7 found, 5 and 9 are noted as unstored.
    for (const int64_t ID : IDs)
      if (!Found.contains(ID))
        Unstored->insert(ID);
  }
  // Handed over after the last read: if a read raises, no destructor runs for the half-built
  // batch, and the list must not be left with a partial set.
  List.FUnstoredIDs = std::move(Unstored);
}

TZELKItemList::TStoreBatch::TStoreBatch(TZELKItemList& List, TFreshItems)
  : FList(List), FOwn(!List.FUnstoredIDs && !List.FAllFresh)
{
  if (FOwn)
    List.FAllFresh = true;
}

TZELKItemList::TStoreBatch::~TStoreBatch()
{
  if (!FOwn)
    return;
  FList.FUnstoredIDs.reset();
  FList.FAllFresh = false;
}

void TZELKItemList::Clear()
{
  // The event comes first, while its receivers can still read the items. The index goes before the
  // items because its pointers would dangle.
  if (Count() > 0 && OnClear)
    OnClear(*this);
  FIDs.reset();
  TObjectList::Clear();
}

TZELKItem* TZELKItemList::Add(std::unique_ptr<TZELKItem> Item)
{
  return Append(std::move(Item));
}

QString TZELKItemList::GetID() const
{
  QStringList IDs;
  IDs.reserve(Count());
  for (const auto& Item : FItems)
    IDs << QString::number(Item->FidItem);
  return IDs.join(u',');
}

int TZELKItemList::IndexOfItem(int64_t ID) const
{
  return LastIndexOf([ID](const TZELKItem& Item) { return Item.FidItem == ID; });
}

int TZELKItemList::IndexOfItem(const QString& Subject) const
{
  return LastIndexOf([&Subject](const TZELKItem& Item) { return Item.FSubject == Subject; });
}

TZELKItem* TZELKItemList::FindItem(const QString& Subject) const
{
  const int Index = IndexOfItem(Subject);
  return Index < 0 ? nullptr : Get(Index);
}

TZELKItem* TZELKItemList::FindItem(int64_t ID) const
{
  if (ID == 0 || ID == -1 || FItems.empty())
    return nullptr;
  if (!FIDs)
  {
    FIDs = std::make_unique<std::multimap<int64_t, TZELKItem*>>();
    for (const auto& Item : FItems)
      FIDs->emplace(Item->FidItem, Item.get());
  }
  // Of two items with one id the newer one, as the searches from the last item find it.
  auto [First, Last] = FIDs->equal_range(ID);
  if (First == Last)
    return nullptr;
  TZELKItem* Found = First->second;
  // The index keeps equal ids in the order they were entered, which can differ from list order
  // after a sort or an id change. With more than one match the list itself is therefore searched.
  if (std::next(First) != Last)
    Found = Get(IndexOfItem(ID));
  return Found;
}

void TZELKItemList::ParentDelete(int64_t ID)
{
  // Each descendant goes after its own descendants; collecting first keeps the walk simple
  // whatever order the list holds them in.
  QSet<int64_t> Below{ID};
  // Passes repeat until one adds nothing. With ID 1 and the list 3 (parent 2), 2 (parent 1), the
  // first pass finds 2, the second 3, the third ends the loop. An id enters once, so a cycle of
  // parents ends too.
  for (bool Grew = true; Grew;)
  {
    Grew = false;
    for (const auto& Item : FItems)
      if (!Below.contains(Item->FidItem) && Below.contains(Item->GetidParent()) && Item->FidItem != ID)
      {
        Below.insert(Item->FidItem);
        Grew = true;
      }
  }
  // The item ID itself stays; the loop below runs backwards because each deletion shifts the items
  // behind it.
  Below.remove(ID);
  for (int I = Count() - 1; I >= 0; --I)
    if (Below.contains(Get(I)->FidItem))
      Delete(I);
}

QString TZELKItemList::GetFullText()
{
  QStringList Texts;
  for (const auto& Item : FItems)
    Texts << Item->GetFullText();
  return Texts.join(FullTextSeparator);
}

// LoadAll compares this text with the one the rows ahead were read for, so a filter or order
// changed in between makes it read afresh.
QString TZELKItemList::LoadAllSQL() const
{
  QString SQLText = QStringLiteral("select %1 from %2").arg(FLoadFields, FLoadTable);
  if (!FSelectStr.isEmpty())
    SQLText += QLatin1String(" where ") + FSelectStr;
  if (!FOrderBy.isEmpty())
    SQLText += QLatin1String(" order by ") + FOrderBy;
  return SQLText;
}

void TZELKItemList::ReadAllAhead()
{
  // Released before the new reader is made; assignment alone would have both alive for a moment.
  FRowsAhead.reset();
  FRowsAhead = std::make_unique<TRowsAhead>(FDB, LoadAllSQL());
}

void TZELKItemList::LoadAll()
{
  Clear();
  const QString SQLText = LoadAllSQL();
  if (FRowsAhead && FRowsAhead->SQLText() == SQLText)
  {
    TFbSQL Rows;
    try
    {
      if (FRowsAhead->Read(Rows))
      {
        LoadFromSQL(Rows);
        return;
      }
    }
    catch (const EFbRowsLost&)
    {
      // The thread's reading stopped short: the rows are read here as without it, and an error
      // of the vault's shows as it would have.
      Clear();
    }
  }
  TSQL& SQL = FDB.ExecReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TZELKItemList::LoadHistory(int32_t idHistory)
{
  Clear();
  const TItemTypeInfo& Info = GetItemTypeInfo(FItemType);
  if (*Info.HistoryView == 0)
    return;
  TSQL& SQL = FDB.PrepareReadSQL(QStringLiteral("select %1 from %2 where idHistory=:P0")
                                   .arg(QLatin1String(Info.HistoryLoadFields), QLatin1String(Info.HistoryView)));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idHistory);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
  if (Count() > 0)
    Get(0)->FHistory = true;
}

void TZELKItemList::LoadAttachments(bool LoadData)
{
  for (const auto& Item : FItems)
    Item->GetAttachments().Load(LoadData);
}

void TZELKItemList::LoadNonTextLinks()
{
  for (const auto& Item : FItems)
    Item->GetNonTextLinks().Load();
}

void TZELKItemList::ClearAttNamesLoaded()
{
  for (const auto& Item : FItems)
    Item->FAttNamesLoaded = false;
}

void TZELKItemList::DeleteItem(bool ToTrash, bool InTransaction, TFbSQL* Statement, int64_t ID)
{
  const int Index = IndexOfItem(ID);
  if (Index >= 0)
    DeleteItem(Get(Index), ToTrash, Statement, InTransaction);
}

void TZELKItemList::DeleteItem(TZELKItem* Item, bool ToTrash, TFbSQL* Statement, bool InTransaction)
{
  // A user's delete removes the row: this build has no trash window to take it back from.
  Q_UNUSED(ToTrash);
  WriteDeletion(Item, InTransaction, [&] {
    TSQL& SQL = Statement ? *Statement : FDB.PrepareWriteSQL(1, EditViewSQL(FItemType, "delete from %1 where %2=:P0"));
    SQL.Params(0).SetAsInt64(Item->FidItem);
    SQL.ExecQuery();
  });
}

bool TZELKItemList::HasTrash(TItemType ItemType)
{
  // A type listed here needs Status and Deleted in its edit view, since MoveToTrash writes both.
  switch (ItemType)
  {
  case itContact:
  case itContGroup:
  case itNote:
  case itNoteTab:
  case itTask:
  case itToDo:
  case itPassEntry:
  case itPassGroup: return true;
  default: return false;
  }
}

void TZELKItemList::MoveToTrash(TZELKItem* Item, bool InTransaction)
{
  if (!HasTrash(FItemType))
  {
    DeleteItem(Item, true, nullptr, InTransaction);
    return;
  }
  WriteDeletion(Item, InTransaction, [&] {
    TSQL& SQL = FDB.PrepareWriteSQL(1, EditViewSQL(FItemType, "update %1 set Status=1,Deleted=:P0 where %2=:P1"));
    SetAsDateTime(SQL.Params(0), Clock::Now());
    SQL.Params(1).SetAsInt64(Item->FidItem);
    SQL.ExecQuery();
  });
}

// The order matters. The delete event runs while item and row still exist, and the write and the
// change note come before the commit. The item leaves the list last, so a write that raises leaves
// it in place. Afterwards Item may be freed and must not be used.
void TZELKItemList::WriteDeletion(TZELKItem* Item, bool InTransaction, const std::function<void()>& Write)
{
  if (!Item || Item->GetReadOnly())
    return;
  Item->DoDelete();
  TWriteTransaction Transaction(FDB, InTransaction);
  Write();
  TChangedItems::Note(FDB, FItemType, Item->FidItem, icDeleted);
  Transaction.Commit();
  const int Index = IndexOf(Item);
  if (Index >= 0)
    Delete(Index);
}

void TZELKItemList::DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction)
{
  const QStringList List = SplitIDs(IDs);
  if (List.isEmpty())
    return;
  TWriteTransaction Transaction(FDB, InTransaction);
  TSQL& SQL = FDB.PrepareWriteSQL(1, EditViewSQL(FItemType, "delete from %1 where %2=:P0"));
  // Each deletion is told it runs inside a transaction, so the commit below covers them together.
  for (const QString& ID : List)
    DeleteItem(ToTrash, true, &SQL, ID.toLongLong());
  Transaction.Commit();
}

void TZELKItemList::StoreItems(bool InTransaction)
{
  if (Count() == 0)
    return;
  TWriteTransaction Transaction(FDB, InTransaction);
  for (int I = 0; I < Count(); ++I)
    Get(I)->Store(true);
  Transaction.Commit();
}

void TZELKItemList::StoreToStream(QIODevice& Stream)
{
  StoreValueToStream<int32_t>(Stream, Count());
  for (const auto& Item : FItems)
    Item->StoreToStream(Stream);
}

void TZELKItemList::SortByLevel(bool Desc)
{
  // Levels first: finding one may cut a cycle, which changes the levels of others.
  std::unordered_map<const TZELKItem*, int> Levels;
  for (const auto& Item : FItems)
    Levels[Item.get()] = Item->GetLevel();
  // Compares the levels noted above, as answers that shift during the sort would break it. Items
  // of level and index (1,2), (0,5), (1,0) come out as (0,5), (1,0), (1,2), and reversed with
  // Desc; full ties keep their order.
  std::stable_sort(FItems.begin(), FItems.end(), [&](const auto& A, const auto& B) {
    const int LevelA = Levels[A.get()], LevelB = Levels[B.get()];
    if (LevelA != LevelB)
      return Desc ? LevelA > LevelB : LevelA < LevelB;
    return Desc ? A->FIndex > B->FIndex : A->FIndex < B->FIndex;
  });
}

template <typename F>
void TZELKItemList::ForTaggableItems(const QString& Selection, F&& Apply)
{
  const QStringList Selected = SplitIDs(Selection);
  for (const auto& Item : FItems)
    if (!Item->GetReadOnly() && (Selected.isEmpty() || Selected.contains(QString::number(Item->FidItem))))
      Apply(*Item);
}

void TZELKItemList::AddTag(const QString& TagName, const QString& Selection)
{
  ForTaggableItems(Selection, [&](TZELKItem& Item) { Item.AddTag(TagName); });
}

void TZELKItemList::RemoveTag(const QString& TagName, const QString& Selection)
{
  ForTaggableItems(Selection, [&](TZELKItem& Item) { Item.RemoveTag(TagName); });
}

void TZELKItemList::SetTags(const QString& Tags, const QString& Selection)
{
  ForTaggableItems(Selection, [&](TZELKItem& Item) { Item.SetTags(Tags); });
}

void SetItemListMaker(TItemType ItemType, TItemListMaker Maker)
{
  // An item type outside the array raises std::out_of_range.
  Makers().at(ItemType) = std::move(Maker);
}

const TItemListMaker& GetItemListMaker(TItemType ItemType)
{
  return Makers().at(ItemType);
}
