/*
 * Loads, stores and streams password entries together with the field definitions they are laid out
 * by. It also owns two kinds of work done ahead: plain texts made by workers, and group members
 * read for the next LoadGroupNames. Plain text jobs point to entries, so each load drops them
 * before it clears the list. Group names are not read with the entries: a load only marks them as
 * unread, and an entry's first request for its names or paths has them read for the whole list.
 */
#include "model/types/PassEntryList.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <algorithm>

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/GroupTreeOrder.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamID.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/PassGroupList.h"

namespace
{
constexpr int StoringText = /*lang*/ 1005;
// ReadAccess among the load columns.
constexpr int ReadAccessColumn = 6;
// Up to this many entries read their group names one by one.
constexpr int FewEntries = 32;
}

TPassEntryList::TPassEntryList(TDB& DB, bool Deleted)
  : TZELKItemList(DB, itPassEntry), FFields(std::make_unique<TPassEntryFieldList>(DB))
{
  // P0 to P10 mean the same in both statements, as TPassEntry::StoreToSQL binds either by
  // position.
  FStoreUpdSQL = QStringLiteral(
    "update PassEntryEditView set Created=:P0,LastChanged=:P1,Subject=:P2,FieldsData=:P3,FieldsData2=:P4,"
    "ReadAccess=:P5,WriteAccess=:P6,Tags=:P7,IconIndex=:P8,LastUsed=:P9 where idPassEntry=:P10");
  FStoreNewSQL = QStringLiteral(
    "insert into PassEntryEditView (Created,LastChanged,Subject,FieldsData,FieldsData2,ReadAccess,WriteAccess,Tags,"
    "IconIndex,LastUsed,idPassEntry) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)");
  // Every load adds this condition, so one list holds either deleted or undeleted entries.
  FSelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
}

TPassEntryList::~TPassEntryList()
{
  FMembersAhead.reset();
  // The entries read the field definitions while they go.
  FPlainAhead.reset();
  // Cleared here rather than left to the base destructor, which runs only after FFields is gone.
  Clear();
}

TPassEntry* TPassEntryList::AddNew()
{
  return static_cast<TPassEntry*>(Add(std::make_unique<TPassEntry>(this)));
}

void TPassEntryList::LoadFromSQL(TFbSQL& SQL)
{
  // The jobs hold pointers to the entries, so they must end before Clear destroys them.
  FPlainAhead.reset();
  Clear();
  AddRows<TPassEntry>(SQL, ReadAccessColumn, this);
  SQL.Close();
  FGrNamesLoaded = false;
}

void TPassEntryList::Load(const QString& IDs)
{
  FPlainAhead.reset();
  Clear();
  FGrNamesLoaded = false;
  const QStringList List = SplitIDs(IDs);
  if (List.isEmpty())
    return;
  const QString SQLText =
    QStringLiteral("select %1 from %2 where %3 and idPassEntry=:P0").arg(FLoadFields, FLoadTable, FSelectStr);
  for (const QString& ID : List)
  {
    TSQL& SQL = GetDB().PrepareReadSQL(SQLText);
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(ID.trimmed().toLongLong());
    SQL.ExecQuery();
    // An id without a matching row is passed over; the entries come in the order of the ids.
    if (!SQL.Eof())
      AddRows<TPassEntry>(SQL, ReadAccessColumn, this);
  }
}

void TPassEntryList::MakePlainTextsAhead(int Workers)
{
  FPlainAhead.reset();
  std::vector<TPlainTextsAhead::TJob> Jobs;
  for (int I = 0; I < Count(); ++I)
  {
    TPassEntry* Entry = Items(I);
    // A number left from an earlier round would point into the new jobs at the wrong place.
    Entry->FPlainJob = -1;
    if (!Entry->FPlainPending)
      continue;
    for (int Field = 0; Field < Entry->FFields.size() && Field < Entry->FFieldsHTML.size(); ++Field)
      if (Entry->FFields.at(Field).isEmpty() && !Entry->FFieldsHTML.at(Field).isEmpty())
      {
        // An entry's jobs lie next to each other, so the first number is enough to find them: if
        // the first entry has two waiting values and the second one, they get 0 and 2.
        if (Entry->FPlainJob < 0)
          Entry->FPlainJob = static_cast<int>(Jobs.size());
        Jobs.push_back({Entry, Field, Entry->FFieldsHTML.at(Field), {}});
      }
  }
  if (!Jobs.empty())
    FPlainAhead = std::make_unique<TPlainTextsAhead>(std::move(Jobs), Workers);
}

void TPassEntryList::LoadGroups(const QString& GroupIDs)
{
  FPlainAhead.reset();
  Clear();
  FGrNamesLoaded = false;
  // The ids go into the statement text: numbers only.
  const QString Numbers = NumericIDList(GroupIDs);
  if (Numbers.isEmpty())
    return;
  // Distinct, because an entry in two of the groups would otherwise come twice.
  TSQL& SQL = GetDB().ExecReadSQL(
    QStringLiteral("select distinct %1 from %2 left join Assignees on idContact=idPassEntry where %3 and idTask in(%4)")
      .arg(FLoadFields, FLoadTable, FSelectStr, Numbers));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TPassEntryList::ReadGroupMembersAhead(std::vector<int64_t> Groups)
{
  FMembersAhead.reset();
  if (!Groups.empty())
    FMembersAhead = std::make_unique<TGroupMembersAhead>(GetDB(), std::move(Groups));
}

void TPassEntryList::LoadGroupNames()
{
  // What a thread read beside the entries; it goes with this reading.
  const std::unique_ptr<TGroupMembersAhead> Ahead = std::move(FMembersAhead);
  // Emptied first, because AddName below recognizes an entry's first group by its empty names.
  for (int I = 0; I < Count(); ++I)
  {
    Items(I)->FGroupNames.clear();
    Items(I)->FGroupPaths.clear();
  }
  FGroupEntryCounts.clear();
  if (Count() > 0)
  {
    TPassGroupList Groups(GetDB());
    Groups.LoadAll();
    const std::vector<TZELKItem*> Order = GroupsInTreeOrder(Groups);
    // In tree order a parent's path is known before its children's.
    QHash<int64_t, QString> Paths;
    for (const TZELKItem* Group : Order)
    {
      // Counted from 0, so a group without entries in this list is present too.
      FGroupEntryCounts.insert(Group->FidItem, 0);
      const QString Parent = Paths.value(static_cast<const TPassGroup*>(Group)->GetidParent());
      // Mail under Internet becomes "Internet/Mail". A group whose parent is not among those
      // loaded gets an empty parent path and is treated as a top group.
      Paths.insert(Group->FidItem, Parent.isEmpty() ? Group->FSubject : Parent + u'/' + Group->FSubject);
    }
    const auto AddName = [this, &Paths](TZELKItem* Item, const TZELKItem* Group) {
      auto* Entry = static_cast<TPassEntry*>(Item);
      const QString Path = Paths.value(Group->FidItem);
      // An entry's first group shares the group's texts: most entries are in one group, and
      // an opening made two new texts for each.
      if (Entry->FGroupNames.isEmpty())
      {
        Entry->FGroupNames = Group->FSubject;
        Entry->FGroupPaths = Entry->FGroupPaths.isEmpty() ? Path : Entry->FGroupPaths + Path;
      }
      else
      {
        Entry->FGroupNames += QLatin1String(", ") + Group->FSubject;
        Entry->FGroupPaths += QLatin1String(", ") + Path;
      }
      ++FGroupEntryCounts[Group->FidItem];
    };
    if (Count() <= FewEntries)
    {
      // A few entries (those a refresh merges) read their own memberships, not every group's.
      QHash<int64_t, int> Places;
      for (int I = 0; I < static_cast<int>(Order.size()); ++I)
        Places.insert(Order[I]->FidItem, I);
      TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select idTask from Assignees where idContact=:P0"));
      for (int I = 0; I < Count(); ++I)
      {
        TStatementCloser Closer(SQL);
        SQL.Params(0).SetAsInt64(Items(I)->FidItem);
        SQL.ExecQuery();
        std::vector<int> Member;
        for (; !SQL.Eof(); SQL.Next())
          if (const auto Place = Places.constFind(SQL.Fields(0).AsInt64()); Place != Places.constEnd())
            Member.push_back(*Place);
        // The rows come in no set order; sorting by place gives the tree order the other branch
        // gets by walking the groups. Places 4 and 1 become 1, 4.
        std::sort(Member.begin(), Member.end());
        for (const int Place : Member)
          AddName(Items(I), Order[Place]);
      }
    }
    else
    {
      // The members are read as numbers and found in one table of the list's ids (of two
      // entries with one id the later, as FindItem finds it).
      QHash<int64_t, TZELKItem*> ByID;
      ByID.reserve(Count());
      // 0 and -1 are left out, as they identify no particular entry.
      for (int I = 0; I < Count(); ++I)
        if (const int64_t ID = Items(I)->FidItem; ID != 0 && ID != -1)
          ByID.insert(ID, Items(I));
      const QHash<int64_t, std::vector<int64_t>> ReadAhead = Ahead ? Ahead->Members() : QHash<int64_t, std::vector<int64_t>>();
      // Prepared at the first group not read ahead: at an opening the thread read them all.
      TSQL* Members = nullptr;
      // Groups form the outer loop, so each entry collects its names in tree order without
      // sorting.
      for (TZELKItem* Group : Order)
      {
        if (const auto Read = ReadAhead.constFind(Group->FidItem); Read != ReadAhead.constEnd())
        {
          // Members that are not in this list are skipped and not counted.
          for (const int64_t Member : *Read)
            if (TZELKItem* Item = ByID.value(Member))
              AddName(Item, Group);
          continue;
        }
        if (!Members)
          Members = &GetDB().PrepareReadSQL(QStringLiteral("select idContact from Assignees where idTask=:P0"));
        TSQL& SQL = *Members;
        TStatementCloser Closer(SQL);
        SQL.Params(0).SetAsInt64(Group->FidItem);
        SQL.ExecQuery();
        for (; !SQL.Eof(); SQL.Next())
          if (TZELKItem* Item = ByID.value(SQL.Fields(0).AsInt64()))
            AddName(Item, Group);
      }
    }
  }
  FGrNamesLoaded = true;
}

void TPassEntryList::Store(bool InTransaction)
{
  if (Count() == 0)
    return;
  TStatusText Status(QString(), GetLangStr(StoringText), false);
  Store(InTransaction, [this](int Index) { StatusProgress(Index, Count() - 1); });
}

void TPassEntryList::Store(bool InTransaction, const std::function<void(int Index)>& OnEntryStored)
{
  if (Count() == 0)
    return;
  TWriteTransaction Transaction(GetDB(), InTransaction);
  // The definitions go first and in the same transaction, so entries are not committed without the
  // fields their values belong to.
  FFields->Store(true);
  const TStoreBatch Batch(*this);
  for (int I = 0; I < Count(); ++I)
  {
    Items(I)->Store(true);
    OnEntryStored(I);
  }
  Transaction.Commit();
}

void TPassEntryList::StoreToStream(QIODevice& Stream)
{
  // LoadFromStream checks this byte before it reads anything else.
  StoreValueToStream<uint8_t>(Stream, static_cast<uint8_t>(GetItemType()));
  FFields->StoreToStream(Stream);
  TZELKItemList::StoreToStream(Stream);
}

void TPassEntryList::LoadFromStream(QIODevice& Stream)
{
  FPlainAhead.reset();
  Clear();
  FGrNamesLoaded = false;
  // A stream of another item type leaves the list empty without an error.
  if (LoadValueFromStream<uint8_t>(Stream) != GetItemType())
    return;
  // The entries of the stream are laid out by the definitions that came with them.
  TPassEntryList Temp(GetDB());
  Temp.FFields->LoadFromStream(Stream);
  const int32_t Number = LoadCountFromStream(Stream, 1);
  for (int32_t I = 0; I < Number; ++I)
    Temp.AddNew()->LoadFromStream(Stream);
  QSet<int64_t> Kept;
  for (int I = 0; I < Temp.Count(); ++I)
  {
    TPassEntry* Source = Temp.Items(I);
    // Assign matches values by field id, so they move from the stream's layout to this list's own.
    // KeepsStreamID decides for each entry whether it is a full copy; Kept lives across the loop
    // so that the decision can take earlier entries into account.
    AddNew()->Assign(*Source, KeepsStreamID(*this, *Source, Kept));
  }
}

void UndeletePassEntries(TDB& DB, const QString& IDs)
{
  UndeleteItemRows(DB, IDs, itPassEntry, false);
}

void InstallPassItemListMakers()
{
  // Registered by item type, so a caller can get a list from the type alone; each call makes a new
  // list that the caller owns.
  SetItemListMaker(itPassEntry, [](TDB& DB, bool Deleted) { return std::make_unique<TPassEntryList>(DB, Deleted); });
  SetItemListMaker(itPassGroup, [](TDB& DB, bool Deleted) { return std::make_unique<TPassGroupList>(DB, Deleted); });
}
