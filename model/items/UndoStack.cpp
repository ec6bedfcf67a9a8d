#include "model/items/UndoStack.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/Attachment.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "model/items/WriteTransaction.h"
#include "model/items/ZELKItemList.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

#include <algorithm>

namespace
{
// Restored states count as the newest change, also for synchronisation, so they are stamped a
// little after the moment of the undo.
constexpr double RestoredStampDelay = 0.5 / 86400.0;

// The order in which copies are written back: containers before what they hold.
constexpr TItemType StoreOrder[] = {itContact,  itContGroup, itTask,      itToDoList, itToDo,
                                    itNoteTree, itNote,      itPassEntry, itPassGroup};

// The ids of the groups that hold an entry, as stored.
QString GroupsOfEntry(TDB& DB, int64_t idEntry)
{
  QStringList IDs;
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select idTask from Assignees where idContact=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idEntry);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    IDs << QString::number(SQL.Fields(0).AsInt64());
  return IDs.join(u',');
}

// The stored items of the ids, read through a list of their class, each added as AddCopy adds.
template <typename TList>
std::function<void(TZELKItemList&, const QString&)> AddStoredBy(std::function<void(TZELKItemList&, TZELKItem&)> AddCopy)
{
  return [AddCopy](TZELKItemList& Copies, const QString& IDs) {
    TList Stored(Copies.GetDB());
    Stored.Load(IDs);
    for (int I = 0; I < Stored.Count(); ++I)
      AddCopy(Copies, *Stored.Items(I));
  };
}

TUndoKind PassEntryKind()
{
  TUndoKind Kind;
  Kind.MakeList = [](TDB& DB) -> std::unique_ptr<TZELKItemList> { return std::make_unique<TPassEntryList>(DB); };
  Kind.AddCopy = [](TZELKItemList& Copies, TZELKItem& Item) {
    TPassEntry* Copy = static_cast<TPassEntryList&>(Copies).AddNew();
    Copy->Assign(Item, true);
    LoadCopyAttachments(*Copy);
  };
  Kind.AddStored = AddStoredBy<TPassEntryList>(Kind.AddCopy);
  Kind.Prepare = [](TZELKItem&) {};
  Kind.Store = [](TZELKItemList& Copies) { static_cast<TPassEntryList&>(Copies).Store(true); };
  // Deleting an entry removes its memberships with it; its groups are kept as they were, so
  // that undo brings the entry back into them.
  Kind.Touches = [](TZELKItem& Item, TItemAction Action) {
    std::vector<std::pair<TItemType, QString>> Result;
    if (Action == iaDelete)
      Result.emplace_back(itPassGroup, GroupsOfEntry(Item.GetDB(), Item.FidItem));
    return Result;
  };
  return Kind;
}

TUndoKind PassGroupKind()
{
  TUndoKind Kind;
  Kind.MakeList = [](TDB& DB) -> std::unique_ptr<TZELKItemList> { return std::make_unique<TPassGroupList>(DB); };
  Kind.AddCopy = [](TZELKItemList& Copies, TZELKItem& Item) {
    auto& Source = static_cast<TPassGroup&>(Item);
    TPassGroup* Copy = static_cast<TPassGroupList&>(Copies).AddNew();
    Copy->Assign(Source, true);
    // The members are no part of the group's row; a change of them (a drop) is undone with it.
    Copy->FPassEntries = Source.GetLoadedPassEntries();
    Copy->FPassEntriesRead = true;
    LoadCopyAttachments(*Copy);
  };
  Kind.AddStored = AddStoredBy<TPassGroupList>(Kind.AddCopy);
  Kind.Prepare = [](TZELKItem& Copy) { static_cast<TPassGroup&>(Copy).FPassEntriesModified = true; };
  Kind.Store = [](TZELKItemList& Copies) { static_cast<TPassGroupList&>(Copies).Store(true); };
  return Kind;
}

TUndoKind NoteKind()
{
  TUndoKind Kind;
  Kind.MakeList = [](TDB& DB) -> std::unique_ptr<TZELKItemList> { return std::make_unique<TNoteList>(DB); };
  Kind.AddCopy = [](TZELKItemList& Copies, TZELKItem& Item) {
    auto& Source = static_cast<TNote&>(Item);
    // The tabs come with the note: a note deleted at once takes its tabs' rows with it.
    if (Source.GetTabs().Count() == 0)
      Source.LoadTabs(true);
    TNote* Copy = static_cast<TNoteList&>(Copies).AddNew();
    Copy->Assign(Source, true);
    for (int I = 0; I < Copy->GetTabs().Count(); ++I)
      if (TNoteTab* Tab = Copy->GetTabs().Items(I); Tab->GetFormatedText().data().isEmpty())
        Tab->LoadFormatedText();
    LoadCopyAttachments(*Copy);
  };
  Kind.AddStored = AddStoredBy<TNoteList>(Kind.AddCopy);
  // The tabs are written whole too: inserted where their rows went with the note, else updated.
  Kind.Prepare = [](TZELKItem& Copy) {
    TNoteTabList& Tabs = static_cast<TNote&>(Copy).GetTabs();
    for (int I = 0; I < Tabs.Count(); ++I)
    {
      Tabs.Items(I)->FModified = true;
      Tabs.Items(I)->FIsStored = false;
    }
  };
  Kind.Store = [](TZELKItemList& Copies) {
    auto& Notes = static_cast<TNoteList&>(Copies);
    Notes.Store(true);
    // A note in the trash comes out of it: its row keeps the status its store does not write.
    TSQL& Restore = Notes.GetDB().PrepareWriteSQL(1, QStringLiteral("update NoteEditView set Status=0 where idNote=:P0"));
    for (int I = 0; I < Notes.Count(); ++I)
    {
      Restore.Params(0).SetAsInt64(Notes.Items(I)->FidItem);
      Restore.ExecQuery();
    }
  };
  return Kind;
}

// A series' rule is a row of its own, written beside the master's: a move of the series shifts
// its start, and a delete of the master takes it away.
bool IsSeriesMaster(const TBaseTask& Task)
{
  const auto* Event = dynamic_cast<const TTask*>(&Task);
  return Event && Event->FidParent == Event->FidItem && Event->GetRepeating() == 1;
}

// Events and to-dos: the row with its reminders and participants, and a master's rule.
template <typename TList>
TUndoKind TaskKind(const QString& RestoreSQL)
{
  TUndoKind Kind;
  Kind.MakeList = [](TDB& DB) -> std::unique_ptr<TZELKItemList> { return std::make_unique<TList>(DB); };
  Kind.AddCopy = [](TZELKItemList& Copies, TZELKItem& Item) {
    auto& Source = static_cast<TBaseTask&>(Item);
    // Read now: the delete removes the reminders' rows with the item's.
    Source.GetReminders();
    if (IsSeriesMaster(Source))
      static_cast<TTask&>(Source).GetRepeatInfo().Load();
    TBaseTask* Copy = static_cast<TList&>(Copies).AddNew(GetItemType(Item.FidItem));
    Copy->Assign(Source, true);
    LoadCopyAttachments(*Copy);
  };
  Kind.AddStored = AddStoredBy<TList>(Kind.AddCopy);
  Kind.Prepare = [](TZELKItem& Copy) {
    auto& Task = static_cast<TBaseTask&>(Copy);
    Task.GetReminders().FModified = true;
    if (Task.HasParticipantList())
      Task.GetParticipants().FModified = true;
  };
  Kind.Store = [RestoreSQL](TZELKItemList& Copies) {
    for (int I = 0; I < Copies.Count(); ++I)
    {
      auto& Task = static_cast<TBaseTask&>(*Copies.Get(I));
      Task.Store(true);
      if (IsSeriesMaster(Task))
        static_cast<TTask&>(Task).GetRepeatInfo().StoreInfo();
      else if (const auto* Event = dynamic_cast<const TTask*>(&Task); Event && Event->FidParent != Event->FidItem)
        // An occurrence holds no rule; the one it took over when its master went alone goes back.
        Copies.GetDB().ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), Event->FidItem, true);
    }
    // An occurrence deleted alone stays as a trashed row, which the store does not bring back.
    TSQL& Restore = Copies.GetDB().PrepareWriteSQL(1, RestoreSQL);
    for (int I = 0; I < Copies.Count(); ++I)
    {
      Restore.Params(0).SetAsInt64(Copies.Get(I)->FidItem);
      Restore.ExecQuery();
    }
  };
  return Kind;
}

TUndoKind EventKind()
{
  TUndoKind Kind = TaskKind<TTaskList>(QStringLiteral("update TaskEditView set Status=0 where idTask=:P0"));
  Kind.Trash = TrashOccurrence;
  // A change to a series reaches the trashed rows of its occurrences deleted alone too (a master
  // deleted alone hands them to the next one): redo reads them as well as the live rows.
  Kind.AddStored = [AddCopy = Kind.AddCopy](TZELKItemList& Copies, const QString& IDs) {
    for (const bool Deleted : {false, true})
    {
      TTaskList Stored(Copies.GetDB(), Deleted);
      Stored.Load(IDs);
      for (int I = 0; I < Stored.Count(); ++I)
        AddCopy(Copies, *Stored.Items(I));
    }
  };
  return Kind;
}

std::map<TItemType, TUndoKind>& Kinds()
{
  static std::map<TItemType, TUndoKind> Map = {
    {itPassEntry, PassEntryKind()},
    {itPassGroup, PassGroupKind()},
    {itNote, NoteKind()},
    {itTask, EventKind()},
    {itToDo, TaskKind<TToDoList>(QStringLiteral("update ToDoEditView set Status=0 where idToDo=:P0"))}};
  return Map;
}

const TUndoKind* FindKind(TItemType ItemType)
{
  const auto It = Kinds().find(ItemType);
  return It == Kinds().end() ? nullptr : &It->second;
}
}

void LoadCopyAttachments(TZELKItem& Copy)
{
  TAttachmentList& Attachments = Copy.GetAttachments();
  Attachments.Load(false);
  for (int I = 0; I < Attachments.Count(); ++I)
  {
    TAttachment& Attachment = *Attachments.Get(I);
    if (Attachment.GetSize() <= MaxUndoAttachmentSize)
      Attachment.GetDataStream();
    else
      Attachment.KeepDataInFile();
  }
}

void RegisterUndoKind(TItemType ItemType, TUndoKind Kind)
{
  Kinds()[ItemType] = std::move(Kind);
}

// ---------------------------------------------------------------------------------------------
// Groups

TItemsGroup::TItemsGroup(TUndoStack& Stack) : FStack(Stack) {}

TItemsGroup::~TItemsGroup() = default;

bool TItemsGroup::HasItem(const TZELKItem& Item) const
{
  return HasItem(Item.FidItem);
}

bool TItemsGroup::HasItem(int64_t ID) const
{
  return std::any_of(FItems.begin(), FItems.end(), [ID](const TEntry& Entry) { return Entry.ID == ID; });
}

QString TItemsGroup::GetItems(TItemType ItemType, TItemActions Actions) const
{
  QStringList IDs;
  for (const TEntry& Entry : FItems)
    if ((Actions & (1u << Entry.Action)) && GetItemType(Entry.ID) == ItemType)
      IDs << QString::number(Entry.ID);
  return IDs.join(u',');
}

TZELKItemList* TItemsGroup::Copies(TItemType ItemType) const
{
  const auto It = FCopies.find(ItemType);
  return It == FCopies.end() ? nullptr : It->second.get();
}

TZELKItemList& TItemsGroup::CopyList(TItemType ItemType)
{
  auto& List = FCopies[ItemType];
  if (!List)
    List = FindKind(ItemType)->MakeList(FStack.GetDB());
  return *List;
}

void TItemsGroup::DeleteRows(TItemActions Actions)
{
  TDB& DB = FStack.GetDB();
  for (int Type = 0; Type < ItemTypeCount; ++Type)
  {
    const QStringList IDs = SplitIDs(GetItems(TItemType(Type), Actions));
    if (IDs.isEmpty())
      continue;
    const QString SQLText = EditViewSQL(TItemType(Type), "delete from %1 where %2=:P0");
    for (const QString& ID : IDs)
    {
      if (!FKept.count(ID.toLongLong()))
        DB.ExecWriteSQL(1, SQLText, ID.toLongLong(), true);
      TChangedItems::Note(DB, Type, ID.toLongLong(), icDeleted);
    }
  }
}

void TItemsGroup::TrashKept()
{
  for (const int64_t ID : FKept)
    FindKind(GetItemType(ID))->Trash(FStack.GetDB(), ID);
}

void TItemsGroup::StoreItems(bool Undoing)
{
  Q_UNUSED(Undoing);
  const TDateTime Stamp = Clock::Now() + RestoredStampDelay;
  for (TItemType Type : StoreOrder)
  {
    TZELKItemList* List = Copies(Type);
    const TUndoKind* Kind = FindKind(Type);
    if (!List || !Kind || List->Count() == 0)
      continue;
    for (int I = 0; I < List->Count(); ++I)
    {
      TZELKItem& Copy = *List->Get(I);
      Copy.FLastChanged = Stamp;
      Copy.FIsStored = false;  // looked up again: inserted when its row is gone, else updated
      Copy.FModified = true;
      if (Copy.HasAttachmentList())
        for (int A = 0; A < Copy.GetAttachments().Count(); ++A)
          Copy.GetAttachments().Get(A)->FModified = true;
      Kind->Prepare(Copy);
    }
    Kind->Store(*List);
  }
}

void TUndoGroup::AddItem(TZELKItem& Item, TItemAction Action)
{
  TUndoStack& Stack = FStack;
  FItems.push_back({Item.FidItem, Action});
  Stack.GetDB().OnCommitTransaction = [&Stack](TDB&) { Stack.OnCommitTransaction(); };
  // An event list holds the scheduled to-dos too: a copy goes with the item's own kind.
  const TItemType CopyType =
    Item.FidItem != 0 && FindKind(GetItemType(Item.FidItem)) ? GetItemType(Item.FidItem) : Item.GetList()->GetItemType();
  const TUndoKind* Kind = FindKind(CopyType);
  if (!Kind)
    return;  // a kind undo does not serve yet: its changes are listed, not restored
  if (Action != iaAdd)
    Kind->AddCopy(CopyList(CopyType), Item);
  // A row already trashed (an occurrence deleted alone) goes back as such.
  if (Action != iaAdd && Kind->Trash &&
      Stack.GetDB().ReadFieldAsInteger(EditViewSQL(CopyType, "select Status from %1 where %2=:P0"), Item.FidItem) != 0)
    FKept.insert(Item.FidItem);
  if (Kind->Touches)
    for (const auto& [Type, IDs] : Kind->Touches(Item, Action))
      AddStored(Type, IDs, iaModify);
}

void TUndoGroup::AddStored(TItemType ItemType, const QString& IDs, TItemAction Action)
{
  QStringList New;
  for (const QString& ID : SplitIDs(IDs))
    if (!HasItem(ID.toLongLong()))
      New << ID;
  if (New.isEmpty())
    return;
  for (const QString& ID : New)
    FItems.push_back({ID.toLongLong(), Action});
  FStack.GetDB().OnCommitTransaction = [&Stack = FStack](TDB&) { Stack.OnCommitTransaction(); };
  if (const TUndoKind* Kind = FindKind(ItemType); Kind && Action != iaAdd)
    Kind->AddStored(CopyList(ItemType), New.join(u','));
}

void TUndoGroup::Undo()
{
  TWriteTransaction Transaction(FStack.GetDB(), false);
  // Deleted rows are gone in this build (no trash): their copies bring them back below.
  DeleteRows(ActionSet({iaAdd}));
  StoreItems(true);
  TrashKept();
  Transaction.Commit();
}

TRedoGroup::TRedoGroup(TUndoStack& Stack, const TUndoGroup& Undo) : TItemsGroup(Stack)
{
  FItems = Undo.FItems;
  for (TItemType Type : StoreOrder)
  {
    const QString IDs = GetItems(Type, ActionSet({iaAdd, iaModify}));
    const TUndoKind* Kind = FindKind(Type);
    if (!IDs.isEmpty() && Kind)
      Kind->AddStored(CopyList(Type), IDs);
    // Read before the undo brings the rows back: a row still there was kept by its delete, and a
    // trashed row a change reached stays trashed.
    if (Kind && Kind->Trash)
    {
      const QString Exists = EditViewSQL(Type, "select count(*) from %1 where %2=:P0");
      for (const QString& ID : SplitIDs(GetItems(Type, ActionSet({iaDelete}))))
        if (FStack.GetDB().ReadFieldAsInteger(Exists, ID.toLongLong()) > 0)
          FKept.insert(ID.toLongLong());
      const QString Trashed = EditViewSQL(Type, "select count(*) from %1 where %2=:P0 and Status<>0");
      for (const QString& ID : SplitIDs(GetItems(Type, ActionSet({iaModify}))))
        if (FStack.GetDB().ReadFieldAsInteger(Trashed, ID.toLongLong()) > 0)
          FKept.insert(ID.toLongLong());
    }
  }
}

void TRedoGroup::Redo()
{
  TWriteTransaction Transaction(FStack.GetDB(), false);
  DeleteRows(ActionSet({iaDelete}));
  StoreItems(false);
  TrashKept();
  Transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// The stack

TUndoStack::TUndoStack(TDB& DB) : FDB(DB) {}

TUndoStack::~TUndoStack()
{
  FDB.OnCommitTransaction = nullptr;
}

void TUndoStack::RegisterList(TZELKItemList& List)
{
  List.OnBeforeChange = [this](TZELKItem& Item) { OnBeforeChange(Item); };
  List.OnStore = [this](TZELKItem& Item) { OnStore(Item); };
  List.OnDelete = [this](TZELKItem& Item) { OnDelete(Item); };
}

bool TUndoStack::CanUndo() const
{
  return FUndoGroupIndex >= 0 || (FCurUndoGroup && FCurUndoGroup->Count() > 0);
}

TUndoGroup& TUndoStack::GetCurUndoGroup()
{
  if (!FCurUndoGroup)
  {
    BeginUndoGroup();
    FUndoList.push_back(std::make_unique<TUndoGroup>(*this));
    FCurUndoGroup = FUndoList.back().get();
  }
  return *FCurUndoGroup;
}

void TUndoStack::BeginUndoGroup()
{
  EndUndoGroup();
  ++FUndoGroupIndex;
  if (FUndoGroupIndex < UndoGroupCount())
    FUndoList.erase(FUndoList.begin() + FUndoGroupIndex, FUndoList.end());
  FRedoList.clear();
  FRedoGroupIndex = -1;
}

void TUndoStack::EndUndoGroup()
{
  if (FCurUndoGroup)
  {
    if (FCurUndoGroup->Count() == 0)
      FUndoList.pop_back();
    FCurUndoGroup = nullptr;
  }
  // A group opened without a change in it leaves nothing behind: the index never points past
  // the list, where an undo would reach for a group that does not exist.
  FUndoGroupIndex = std::min(FUndoGroupIndex, UndoGroupCount() - 1);
  FDB.OnCommitTransaction = nullptr;
}

void TUndoStack::OnCommitTransaction()
{
  EndUndoGroup();
}

void TUndoStack::AddItems(const QString& IDs, TZELKItemList& List, TItemAction Action)
{
  BeginUndoGroup();
  TUndoGroup& Group = GetCurUndoGroup();
  for (const QString& ID : SplitIDs(IDs))
    if (TZELKItem* Item = List.FindItem(ID.toLongLong()); Item && !Group.HasItem(*Item))
      Group.AddItem(*Item, Action);
}

void TUndoStack::OnBeforeChange(TZELKItem& Item)
{
  if (FCurUndoGroup && FCurUndoGroup->HasItem(Item))
    return;
  const TItemAction Action = Item.GetIsStored() ? iaModify : iaAdd;
  GetCurUndoGroup().AddItem(Item, Action);
}

void TUndoStack::OnDelete(TZELKItem& Item)
{
  // A deletion after an addition starts a group of its own.
  if (FCurUndoGroup && std::any_of(FCurUndoGroup->FItems.begin(), FCurUndoGroup->FItems.end(),
                                   [](const TItemsGroup::TEntry& Entry) { return Entry.Action == iaAdd; }))
    EndUndoGroup();
  if (FCurUndoGroup && FCurUndoGroup->HasItem(Item))
    return;
  GetCurUndoGroup().AddItem(Item, iaDelete);
}

void TUndoStack::OnStore(TZELKItem& Item)
{
  if (!Item.GetModified())
    return;
  if (FCurUndoGroup)
  {
    if (FCurUndoGroup->HasItem(Item))
      return;
    // A store after a deletion starts a group of its own.
    if (FCurUndoGroup->Count() > 0 && FCurUndoGroup->FItems.back().Action == iaDelete)
      EndUndoGroup();
  }
  if (Item.GetIsStored())
  {
    if (FCurUndoGroup)
      FCurUndoGroup->AddItem(Item, iaModify);
  }
  else
    GetCurUndoGroup().AddItem(Item, iaAdd);
}

void TUndoStack::Undo()
{
  EndUndoGroup();
  if (FUndoGroupIndex < 0)
    return;
  if (FRedoGroupIndex < RedoGroupCount() - 1)
    ++FRedoGroupIndex;  // the redo step an earlier undo of this group made
  else
  {
    FRedoList.push_back(std::make_unique<TRedoGroup>(*this, *FUndoList[size_t(FUndoGroupIndex)]));
    FRedoGroupIndex = RedoGroupCount() - 1;
  }
  FUndoList[size_t(FUndoGroupIndex)]->Undo();
  --FUndoGroupIndex;
}

void TUndoStack::Redo()
{
  EndUndoGroup();
  if (FRedoGroupIndex < 0)
    return;
  FRedoList[size_t(FRedoGroupIndex)]->Redo();
  --FRedoGroupIndex;
  ++FUndoGroupIndex;
}
