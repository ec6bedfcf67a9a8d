#include "model/types/ContactList.h"

#include <QIODevice>
#include <QScopeGuard>
#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/GroupTreeOrder.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Calendar.h"
#include "model/types/TaskList.h"

namespace
{
constexpr int StoringText = /*lang*/ 1005;
// From this many contacts on, a store is one large write (TBulkWrite).
constexpr int BulkStoreCount = 100;
constexpr int ReadAccessColumn = 6;
// The event rows (and as many title link rows) one date of a new contact adds: its yearly
// series, the first year and the 20 the series reaches ahead.
constexpr int64_t YearlySeriesRows = 21;

// The event rows a store of the list adds: a new contact's dates in use that keep an event.
int64_t NewEventRows(const TContactList& Contacts)
{
  const TContactFieldList& Fields = Contacts.GetFields();
  QList<int> Dates;
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if (Fields.Items(I)->GetType() == ftDate && Fields.Items(I)->GetTaskCategory() != -1)
      Dates << I;
  int64_t Rows = 0;
  for (int I = 0; I < Contacts.Count(); ++I)
  {
    TContact* Contact = Contacts.Items(I);
    if (!Contact->GetIsStored())
      for (const int Date : Dates)
        if (!Contact->GetField(Date).isEmpty())
          Rows += YearlySeriesRows;
  }
  return Rows;
}

// The contacts of IDs that have an event in the vault, each looked up by the events' contact
// index.
std::unordered_set<int64_t> ContactsWithEvents(TDB& DB, const std::vector<int64_t>& IDs)
{
  return ReadForIDs(
    DB, QStringLiteral("select distinct V.idContact from (%1) L join TaskEditView V on V.idContact=L.ID").arg(IDListTable()),
    IDs);
}
}

TContactList::TContactList(TDB& DB, int Status, bool CollectedAdr, bool Group)
  : TZELKItemList(DB, Group ? itContGroup : itContact), FCollectedAdr(CollectedAdr), FGroup(Group), FStatus(Status),
    FFields(std::make_unique<TContactFieldList>(DB, Group))
{
  const QString Table = Group ? QStringLiteral("GroupEditView") : QStringLiteral("ContactEditView");
  const QString Last = Group ? QStringLiteral("idParent") : QStringLiteral("AvaColor");
  const QString Collected = CollectedAdr ? QStringLiteral(",CollAdr=1") : QString();
  FStoreUpdSQL = QStringLiteral("update %1 set Created=:P0,LastChanged=:P1,Subject=:P2,FieldsData=:P3,FieldsData2=:P4,"
                                "ReadAccess=:P5,WriteAccess=:P6,Tags=:P7,idAccount=:P8,%2=:P9%3 where idContact=:P10")
                   .arg(Table, Last, Collected);
  FStoreNewSQL =
    QStringLiteral("insert into %1 (Created,LastChanged,Subject,FieldsData,FieldsData2,ReadAccess,WriteAccess,Tags,"
                   "idAccount,%2,idContact%3) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10%4)")
      .arg(Table, Last, CollectedAdr ? QStringLiteral(",CollAdr") : QString(),
           CollectedAdr ? QStringLiteral(",1") : QString());
  FLoadTable = Group ? QStringLiteral("GroupFullView C") : QStringLiteral("ContactEditView C");
  FLoadFields = Group ? QStringLiteral("C.idContact,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,"
                                       "WriteAccess,FieldsData2,Tags,idAccount,idParent,GroupIndex,Expanded")
                      : QStringLiteral("C.idContact,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,"
                                       "WriteAccess,FieldsData2,Tags,idAccount,char_length(Picture),AvaColor");
  FSelectStr = QStringLiteral("Status=%1 and CollAdr=%2").arg(Status).arg(CollectedAdr ? 1 : 0);
}

TContactList::~TContactList()
{
  // The contacts read the field definitions while they go.
  Clear();
}

TContact* TContactList::AddNew()
{
  if (FGroup)
    return static_cast<TContact*>(Add(std::make_unique<TContactGroup>(this)));
  return static_cast<TContact*>(Add(std::make_unique<TContact>(this)));
}

int32_t TContactList::GetBirthdaysCalendar(bool InTransaction)
{
  if (FBirthdaysCalendar == 0)
    FBirthdaysCalendar = ::GetBirthdaysCalendar(GetDB(), InTransaction);
  return FBirthdaysCalendar;
}

bool TContactList::IsEventCategoryChecked(int32_t idCategory) const
{
  return FCheckedCategories && FCheckedCategories->contains(idCategory);
}

void TContactList::NoteEventCategoryChecked(int32_t idCategory)
{
  if (FCheckedCategories)
    FCheckedCategories->insert(idCategory);
}

void TContactList::LoadFromSQL(TFbSQL& SQL)
{
  Clear();
  if (FGroup)
    AddRows<TContactGroup>(SQL, ReadAccessColumn, this);
  else
    AddRows<TContact>(SQL, ReadAccessColumn, this);
  SQL.Close();
  FGrNamesLoaded = false;
}

void TContactList::Load(const QString& IDs)
{
  Clear();
  FGrNamesLoaded = false;
  const QString SQLText =
    QStringLiteral("select %1 from %2 where %3 and C.idContact=:P0").arg(FLoadFields, FLoadTable, FSelectStr);
  for (const QString& ID : SplitIDs(IDs))
  {
    TSQL& SQL = GetDB().PrepareReadSQL(SQLText);
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(ID.trimmed().toLongLong());
    SQL.ExecQuery();
    if (SQL.Eof())
      continue;
    if (FGroup)
      AddRows<TContactGroup>(SQL, ReadAccessColumn, this);
    else
      AddRows<TContact>(SQL, ReadAccessColumn, this);
  }
}

void TContactList::LoadAccount(int32_t idAccount)
{
  FDefaultidAccount = idAccount;
  TSQL& SQL = GetDB().ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and idAccount=%4")
                                    .arg(FLoadFields, FLoadTable, FSelectStr)
                                    .arg(idAccount));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TContactList::LoadGroups(const QString& GroupIDs)
{
  Clear();
  FGrNamesLoaded = false;
  const QString Numbers = NumericIDList(GroupIDs);
  if (Numbers.isEmpty())
    return;
  TSQL& SQL = GetDB().ExecReadSQL(
    QStringLiteral(
      "select distinct %1 from %2 left join Assignees A on A.idContact=C.idContact where %3 and idTask in(%4)")
      .arg(FLoadFields, FLoadTable, FSelectStr, Numbers));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TContactList::LoadGroupNames()
{
  if (!FGroup && Count() > 0)
  {
    for (int I = 0; I < Count(); ++I)
      Items(I)->FGroupNames.clear();
    TContactList Groups(GetDB(), 0, false, true);
    Groups.LoadAll();
    const std::vector<TZELKItem*> Order = GroupsInTreeOrder(Groups);
    const auto AddName = [](TZELKItem* Item, const TZELKItem* Group) {
      QString& Names = static_cast<TContact*>(Item)->FGroupNames;
      Names += (Names.isEmpty() ? QString() : QStringLiteral(", ")) + Group->FSubject;
    };
    // A few contacts (what a refresh brings) ask for their own groups; a whole list reads every
    // group's members once.
    constexpr int FewContacts = 20;
    if (Count() <= FewContacts)
    {
      for (int I = 0; I < Count(); ++I)
      {
        TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select idTask from Assignees where idContact=:P0"));
        TStatementCloser Closer(SQL);
        SQL.Params(0).SetAsInt64(Items(I)->GetidItem());
        SQL.ExecQuery();
        std::unordered_set<int64_t> Owners;
        for (; !SQL.Eof(); SQL.Next())
          Owners.insert(SQL.Fields(0).AsInt64());
        for (const TZELKItem* Group : Order)
          if (Owners.count(Group->GetidItem()) > 0)
            AddName(Items(I), Group);
      }
    }
    else
      for (TZELKItem* Group : Order)
        for (const QString& ID : static_cast<TContactGroup*>(Group)->GetLoadedContacts())
          if (TZELKItem* Item = FindItem(ID.toLongLong()))
            AddName(Item, Group);
  }
  FGrNamesLoaded = true;
}

int TContactList::FindText(const QString& Text) const
{
  const QString Wanted = Text.toLower();
  for (int I = Count() - 1; I >= 0; --I)
    if (Items(I)->FFields.join(QString()).toLower().contains(Wanted))
      return I;
  return -1;
}

void TContactList::LoadIndex(TContactGroup* Group)
{
  TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select idItem,ItemIndex from IndexView where idParent=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(Group ? Group->GetidItem() : 0);
  SQL.ExecQuery();
  const QStringList Members = Group ? Group->GetLoadedContacts() : QStringList();
  for (; !SQL.Eof(); SQL.Next())
  {
    const int64_t ID = SQL.Fields(0).AsInt64();
    if (Group && !std::binary_search(Members.begin(), Members.end(), QString::number(ID)))
      continue;
    if (TZELKItem* Item = FindItem(ID))
    {
      Item->FIndex = SQL.Fields(1).AsInteger();
      Item->FUserDataModified = false;
    }
  }
}

void TContactList::StoreIndex(TContactGroup* Group)
{
  if (Count() == 0)
    return;
  TWriteTransaction Transaction(GetDB(), false);
  const int64_t idParent = Group ? Group->GetidItem() : 0;
  GetDB().ExecWriteSQL(1, QStringLiteral("delete from IndexView where idParent=:P0"), idParent, true);
  const QStringList Members = Group ? Group->GetLoadedContacts() : QStringList();
  for (int I = 0; I < Count(); ++I)
  {
    TContact* Contact = Items(I);
    if (Group && !std::binary_search(Members.begin(), Members.end(), QString::number(Contact->GetidItem())))
      continue;
    // The rows went: every position is written anew.
    Contact->FUserDataModified = true;
    Contact->StoreIndex(idParent);
  }
  Transaction.Commit();
}

bool TContactList::KnownEventless(int64_t idContact) const
{
  return FEventless && FEventless->contains(idContact);
}

const TTaskList* TContactList::EventsLike()
{
  if (!FCheckedCategories || FGroup)
    return nullptr;
  if (!FEventsLike)
    FEventsLike = std::make_unique<TTaskList>(GetDB());
  // Known once the first date's event asked for it; asked of the vault once.
  if (FBirthdaysCalendar != 0)
    FEventsLike->GetCalendarAccess(FBirthdaysCalendar);
  return FEventsLike.get();
}

void TContactList::Store(bool InTransaction)
{
  Store(InTransaction, {}, {});
}

void TContactList::Store(bool InTransaction, const std::function<void(int Index)>& OnStored,
                         const std::function<void()>& BeforeCommit)
{
  if (Count() == 0)
  {
    if (BeforeCommit)
    {
      TWriteTransaction Transaction(GetDB(), InTransaction);
      BeforeCommit();
      Transaction.Commit();
    }
    return;
  }
  // A caller that follows each contact shows its own progress, with its Cancel.
  std::optional<TStatusText> Status;
  if (!OnStored)
    Status.emplace(QString(), GetLangStr(StoringText), false);
  // The new contacts are told apart from stored ones a few hundred at a time, before anything is
  // written.
  const TStoreBatch Batch(*this);
  const auto Forget = qScopeGuard([this] {
    FCheckedCategories.reset();
    FEventless.reset();
    FEventsLike.reset();
  });
  // A list stored at once (an import, a first sync) writes its pages to the disk together at
  // the end; a few contacts are not worth the connection's reopening.
  std::optional<TBulkWrite> Bulk;
  if (!InTransaction && Count() >= BulkStoreCount)
  {
    // A new contact without events in the vault (none left by a deleted contact or a pasted one
    // of the same id) needs no look for the events of its dates: they are all new.
    std::vector<int64_t> NewIDs;
    bool OnlyNew = true;
    for (int I = 0; I < Count(); ++I)
    {
      TContact* Contact = Items(I);
      if (!Contact->GetModified())
        continue;
      if (Contact->GetIsStored())
        OnlyNew = false;
      else
        NewIDs.push_back(Contact->GetidItem());
    }
    const std::unordered_set<int64_t> WithEvents = ContactsWithEvents(GetDB(), NewIDs);
    FEventless.emplace();
    for (const int64_t ID : NewIDs)
      if (!WithEvents.contains(ID))
        FEventless->insert(ID);
    // With nothing to look up, the events' and links' indexes of look-ups can go aside as well.
    const TBulkWrite::TLookUps LookUps =
      !FGroup && OnlyNew && WithEvents.empty() ? TBulkWrite::NoLookUps : TBulkWrite::LookUpsKept;
    Bulk.emplace(GetDB());
    // Each event row also brings its title's link.
    const int64_t EventRows = NewEventRows(*this);
    Bulk->SetIndexesAside(QStringLiteral("TASKS"), EventRows, LookUps);
    Bulk->SetIndexesAside(QStringLiteral("LINKS"), EventRows, LookUps);
    // Its work (the creator, the calendar, the change event) is done once, not for every row.
    Bulk->SetInsertTriggerAside(QStringLiteral("TASKS"), EventRows);
  }
  TWriteTransaction Transaction(GetDB(), InTransaction);
  FFields->Store(true);
  // Each contact's birthday looks for its event category once per store, not once per contact.
  FCheckedCategories.emplace();
  for (int I = 0; I < Count(); ++I)
  {
    Items(I)->Store(true);
    // A caller that follows each contact may run on a worker, whose thread reports nothing.
    if (OnStored)
      OnStored(I);
    else
      StatusProgress(I, Count() - 1);
  }
  if (BeforeCommit)
    BeforeCommit();
  Transaction.Commit();
  // Building what the large write set aside takes seconds: the window is kept painted.
  if (Bulk)
    Bulk->Finish([this, &OnStored] {
      if (OnStored)
        OnStored(-1);
      else
        StatusProgress(Count() - 1, Count() - 1);
    });
}

void TContactList::StoreToStream(QIODevice& Stream)
{
  StoreValueToStream<uint8_t>(Stream, FGroup ? 1 : 0);
  FFields->StoreToStream(Stream);
  TZELKItemList::StoreToStream(Stream);
}

void TContactList::LoadFromStream(QIODevice& Stream, QList<int64_t>* StreamIDs, bool AsNew)
{
  Clear();
  if (StreamIDs)
    StreamIDs->clear();
  FGrNamesLoaded = false;
  if (LoadValueFromStream<uint8_t>(Stream) != (FGroup ? 1 : 0))
    return;
  TContactList Temp(GetDB(), FStatus, FCollectedAdr, FGroup);
  Temp.FFields->LoadFromStream(Stream);
  const int32_t Number = LoadCountFromStream(Stream, 1);
  for (int32_t I = 0; I < Number; ++I)
  {
    TContact* Item = Temp.AddNew();
    Item->LoadFromStream(Stream);
    // Its id is looked up in the vault by the kind it names, whose ids may be of another width.
    if (Item->GetidItem() > 0 && ::GetItemType(Item->GetidItem()) != GetItemType())
      throw EReadError(QStringLiteral("Stream read error: a contact with the id of kind %1")
                         .arg(int(::GetItemType(Item->GetidItem()))));
  }
  for (int I = 0; I < Temp.Count(); ++I)
  {
    TContact* Source = Temp.Items(I);
    TContact* Pasted = AddNew();
    Pasted->Assign(*Source, !AsNew && !Source->GetIsStored());
    if (StreamIDs)
      StreamIDs->append(Source->GetidItem());
    // A copy under a new id takes the members the stream named too.
    if (FGroup && Pasted->GetidItem() != Source->GetidItem())
    {
      auto* Group = static_cast<TContactGroup*>(Pasted);
      Group->FContacts = static_cast<TContactGroup*>(Source)->FContacts;
      Group->FContactsRead = true;
      Group->FContactsModified = true;
    }
    // A parent that came along is the copy made of it.
    if (Source->GetidParent() != 0 && Pasted->GetidItem() != Source->GetidItem())
    {
      const int Parent = Temp.IndexOf(Temp.FindItem(Source->GetidParent()));
      if (Parent >= 0 && Parent < Count())
        Pasted->FidParent = Items(Parent)->GetidItem();
    }
  }
  if (FGroup)
    for (int I = 0; I < Count(); ++I)
      if (Items(I)->FidParent > 0 && !FindItem(Items(I)->FidParent))
        Items(I)->FidParent = 0;
}

void UndeleteContacts(TDB& DB, const QString& IDs)
{
  UndeleteItemRows(DB, IDs, itContact, false);
}

void UndeleteGroups(TDB& DB, const QString& IDs)
{
  const QStringList List = SplitIDs(IDs);
  if (List.isEmpty())
    return;
  TWriteTransaction Transaction(DB, false);
  for (const QString& ID : List)
    DB.ExecWriteSQL(1, QStringLiteral("update GroupEditView set Status=0 where idContact=:P0"), ID.toLongLong(), true);
  NoteWrittenItems(DB, itContGroup, IDs, icRestored);
  DB.ExecWriteSQL(1,
                  QStringLiteral("update GroupEditView set idParent=0 where idParent<>0 and Status=0 and idParent not "
                                 "in(select idContact from GroupEditView where Status=0)"),
                  true);
  Transaction.Commit();
}

void InstallContactItemListMakers()
{
  SetItemListMaker(itContact, [](TDB& DB, bool Deleted) { return std::make_unique<TContactList>(DB, Deleted ? 1 : 0); });
  SetItemListMaker(itContGroup,
                   [](TDB& DB, bool Deleted) { return std::make_unique<TContactList>(DB, Deleted ? 1 : 0, false, true); });
}
