/*
 * Keeps an account's mail folders as a flat list in which parent ids form the tree, and moves them
 * between memory and the vault. A folder does not hold its special role itself: GetType compares
 * its id with the account's slots, so ids, slots and parent ids have to change together, as Store
 * and DeleteFolder do. Setters go through Set, which stamps and flags a folder, and Store writes
 * only flagged ones. The free routines at the end query the vault directly, without any loaded
 * list.
 */
#include "model/mail/MailFolder.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRecord.h"

#include <algorithm>

namespace
{
constexpr int SpecialFolderNamesText = /*lang*/ 6000;
// LoadFromSQL reads these columns by position, 0 to 9, so a change of order here needs the same
// change there.
const QString LoadFields =
  QStringLiteral("idFolder,idParent,LastChanged,Name,FolderIndex,Expanded,SyncType,InToday,NoInferiors,DeleteDays");
// Indexed by folder type, so the order must match TMailFolderType. The names are put into the SQL
// text, since a column cannot be a parameter.
const char* const SlotColumns[] = {"InboxFolder",  "OutboxFolder",    "SentFolder", "DelFolder",
                                   "DraftsFolder", "TemplatesFolder", "SpamFolder", "ArchiveFolder"};

// The folder's row, the rows of every folder below it and their messages, in the caller's
// write transaction 1 (the vault keeps no cascade of its own for them).
void DeleteStoredFolder(TDB& DB, int64_t idFolder)
{
  // Walks the tree with a stack, noting each folder before those below it. With 11 in 10 and 12 in
  // 11, All becomes 10, 11, 12 and the rows go in the order 12, 11, 10, so no folder row is
  // deleted before its subfolders.
  std::vector<int64_t> Pending{idFolder}, All;
  while (!Pending.empty())
  {
    const int64_t Current = Pending.back();
    Pending.pop_back();
    All.push_back(Current);
    TSQL& SQL = DB.PrepareWriteSQL(1, QStringLiteral("select idFolder from MailFolderView where idParent=:P0"));
    SQL.Params(0).SetAsInt64(Current);
    SQL.ExecQuery();
    // Skipping ids already in All ends the walk when parent ids form a cycle.
    for (; !SQL.Eof(); SQL.Next())
      if (std::find(All.begin(), All.end(), SQL.Fields(0).AsInt64()) == All.end())
        Pending.push_back(SQL.Fields(0).AsInt64());
    SQL.Close();
  }
  for (auto It = All.rbegin(); It != All.rend(); ++It)
  {
    // The messages go before the folder row they refer to.
    DB.ExecWriteSQL(1, QStringLiteral("delete from MessageView where idFolder=:P0"), *It, true);
    DB.ExecWriteSQL(1, QStringLiteral("delete from MailFolderView where idFolder=:P0"), *It, true);
  }
}

bool IsGmailRoot(const QString& Name)
{
  return Name == QLatin1String("[Gmail]") || Name == QLatin1String("[Google Mail]");
}
}

QString MailFolderTypeName(int Type)
{
  return GetLangSubStr(SpecialFolderNamesText, Type);
}

TMailFolder::TMailFolder(TMailFolderList* List) : TZELKItem(List, itMailFolder) {}

TMailFolder::TMailFolder(TMailFolderList* List, TFromRow Row) : TZELKItem(List, Row) {}

TMailFolderList* TMailFolder::GetFolderList() const
{
  return static_cast<TMailFolderList*>(FList);
}

TMailAccount* TMailFolder::GetAccount() const
{
  return GetFolderList()->GetAccount();
}

// An equal value changes nothing, neither the time stamp nor the modified flag, so setting a
// folder to what it already has causes no write.
template <typename T>
void TMailFolder::Set(T& Field, const T& Value)
{
  if (Field == Value)
    return;
  Field = Value;
  FLastChanged = Clock::Now();
  FModified = true;
}

// Scans the whole list for direct children. A folder that names itself as parent is left out, as
// the recursive walks built on this would otherwise never end.
std::vector<TMailFolder*> TMailFolder::Children() const
{
  std::vector<TMailFolder*> Result;
  const TMailFolderList& List = *GetFolderList();
  for (int I = 0; I < List.Count(); ++I)
    if (List.Get(I)->GetidParent() == FidItem && List.Get(I) != this)
      Result.push_back(List.Get(I));
  return Result;
}

// A special folder shows the translated name of its type, whatever FSubject holds; the stored name
// shows again once the slot is cleared.
QString TMailFolder::GetName()
{
  const int Type = GetType();
  return Type >= 0 ? MailFolderTypeName(Type) : FSubject;
}

void TMailFolder::SetName(const QString& Value)
{
  // Handing back the displayed name of a special folder is no renaming, so the translated text
  // does not replace the stored name.
  if (Value == GetName() || Value == FSubject)
    return;
  Set(FSubject, Value);
}

// True for the Gmail root itself and for an "INBOX" directly below it. Both names are compared
// exactly, letter case included.
bool TMailFolder::IsGmailFolder()
{
  if (IsGmailRoot(FSubject))
    return true;
  if (FSubject != QLatin1String("INBOX"))
    return false;
  const TMailFolder* Parent = static_cast<TMailFolder*>(GetParent());
  return Parent && IsGmailRoot(Parent->FSubject);
}

// Gives the slot number from 0 up for a special folder, -1 for an ordinary one and -2 for a Gmail
// container. The Gmail test comes first, so such a container stays -2 even if a slot names it.
int TMailFolder::GetType()
{
  if (IsGmailFolder())
    return -2;
  const TMailAccount* Account = GetAccount();
  if (!Account)
    return -1;
  // A slot of 0 is empty and must not match.
  for (int Type = 0; Type < MailFolderTypeCount; ++Type)
    if (Account->GetSpecialFolders(Type) != 0 && Account->GetSpecialFolders(Type) == FidItem)
      return Type;
  return -1;
}

// Climbs to the nearest special folder, starting with this one, so a folder inside the Inbox
// reports the Inbox type. When none is found, the type of the topmost folder is returned, -1 or
// -2.
int TMailFolder::GetHighFolderType()
{
  TMailFolder* Folder = this;
  // A cycle of parents ends at the base's level limit.
  for (int Steps = 0; Steps < 1000; ++Steps)
  {
    const int Type = Folder->GetType();
    TMailFolder* Parent = static_cast<TMailFolder*>(Folder->GetParent());
    if (Type >= 0 || !Parent)
      return Type;
    Folder = Parent;
  }
  return -1;
}

// Hides the Gmail containers from the displayed tree: a folder below Gmail's INBOX appears under
// the account's Inbox, one directly below the root at the top level.
TMailFolder* TMailFolder::GetParentFolder()
{
  TMailFolder* Parent = static_cast<TMailFolder*>(GetParent());
  if (!Parent || !Parent->IsGmailFolder())
    return Parent;
  // GetName returns the stored name here, because a Gmail container has type -2.
  if (Parent->GetName() == QLatin1String("INBOX") && GetAccount())
    return GetAccount()->FindFolder(GetAccount()->GetSpecialFolders(mftInbox));
  return nullptr;
}

bool TMailFolder::HasFavSubFolder()
{
  for (TMailFolder* Child : Children())
    if (Child->FFavorite || Child->HasFavSubFolder())
      return true;
  return false;
}

bool TMailFolder::HasSysSubFolder()
{
  for (TMailFolder* Child : Children())
    if (Child->GetType() >= 0 || Child->HasSysSubFolder())
      return true;
  return false;
}

int TMailFolder::GetLevel()
{
  const TMailFolder* Parent = static_cast<TMailFolder*>(GetParent());
  if (Parent && const_cast<TMailFolder*>(Parent)->IsGmailFolder())
    return 0;
  return TZELKItem::GetLevel();
}

// Builds the path of the parents without the folder's own name: for Bills in Work in Inbox it is
// "\Inbox\Work\". If a parent id names no folder in the list, the path lacks the leading backslash
// or is empty.
QString TMailFolder::GetPath()
{
  if (FidParent == 0)
    return QStringLiteral("\\");
  TMailFolder* Parent = static_cast<TMailFolder*>(GetParent());
  if (!Parent)
    return {};
  return Parent->GetPath() + Parent->GetName() + u'\\';
}

// The spam folder's period is the account's setting, so both places show the same number.
int32_t TMailFolder::GetDeleteDays()
{
  if (GetType() == mftSpam && GetAccount())
    return GetAccount()->GetSpamDeleteDays();
  return FDeleteDays;
}

void TMailFolder::SetDeleteDays(int32_t Value)
{
  if (GetType() == mftSpam && GetAccount())
    GetAccount()->SetSpamDeleteDays(Value);
  // Runs for the spam folder too, so its own record carries the same value as the account.
  Set(FDeleteDays, Value);
}

void TMailFolder::SetExpanded(bool Value)
{
  Set(FExpanded, Value);
}
void TMailFolder::SetFavorite(bool Value)
{
  Set(FFavorite, Value);
}
void TMailFolder::SetInToday(bool Value)
{
  Set(FInToday, Value);
}
void TMailFolder::SetAutoArchive(bool Value)
{
  Set(FAutoArchive, Value);
}
void TMailFolder::SetSystemFolder(bool Value)
{
  Set(FSystemFolder, Value);
}
void TMailFolder::SetNoInferiors(bool Value)
{
  Set(FNoInferiors, Value);
}

// Keeps a folder with a type of 0 or more from lying below one with a negative type. Raising a
// folder from -1 to 1 under a parent at -1 first sets the parent to 0, and that call climbs
// further up; dropping a folder below 0 takes its whole subtree to -1.
void TMailFolder::SetSyncType(int32_t Value)
{
  if (Value == FSyncType)
    return;
  TMailFolder* Parent = static_cast<TMailFolder*>(GetParent());
  if (FSyncType < 0 && Parent && Parent->FSyncType < 0)
    Parent->SetSyncType(0);
  else if (FSyncType >= 0 && Value < 0)
    for (TMailFolder* Child : Children())
      Child->SetSyncType(-1);
  Set(FSyncType, Value);
}

// The value goes down the whole subtree, even when this folder already has it.
void TMailFolder::SetShowUnread(bool Value)
{
  Set(FShowUnread, Value);
  for (TMailFolder* Child : Children())
    Child->SetShowUnread(Value);
}

void TMailFolder::LoadFromSQL(TFbSQL& Row)
{
  FidItem = Row.Fields(0).AsInt64();
  FidParent = Row.Fields(1).AsInt64();
  FLastChanged = AsDateTime(Row.Fields(2));
  FSubject = Row.Fields(3).AsUTF8String();
  FIndex = Row.Fields(4).AsInteger();
  FExpanded = Row.Fields(5).AsInteger() == 1;
  FSyncType = Row.Fields(6).AsInteger();
  // One column holds three flags: 1 for today, 2 for unread counts hidden (the reverse of
  // FShowUnread) and 4 for favorite. A stored 5 means in today, favorite, and unread shown.
  const int32_t InToday = Row.Fields(7).AsInteger();
  FInToday = InToday & 1;
  FShowUnread = !(InToday & 2);
  FFavorite = InToday & 4;
  // Bit 1 is FNoInferiors, bit 2 is FSystemFolder.
  const int32_t NoInferiors = Row.Fields(8).AsInteger();
  FNoInferiors = NoInferiors & 1;
  FSystemFolder = NoInferiors & 2;
  // The sign carries the auto-archive flag: -30 loads as 30 days with it on, 30 as 30 days with it
  // off.
  const int32_t DeleteDays = Row.Fields(9).AsInteger();
  FDeleteDays = qAbs(DeleteDays);
  FAutoArchive = DeleteDays <= 0;
  FModified = false;
  FUserDataModified = false;
  // Makes the next Store update the row instead of inserting one.
  FIsStored = true;
}

void TMailFolder::Store(bool InTransaction)
{
  if (!FModified && !FUserDataModified)
    return;
  TDB& DB = GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  // Kept because the last callback given to Write can replace FidItem with a newly drawn id.
  const int64_t OldID = FidItem;
  MailRecord::Write(
    DB, FIsStored,
    QStringLiteral("update MailFolderView set idParent=:P0,idAccount=:P1,LastChanged=:P2,Name=:P3,FolderIndex=:P4,"
                   "Expanded=:P5,SyncType=:P6,InToday=:P7,NoInferiors=:P8,DeleteDays=:P9 where idFolder=:P10"),
    QStringLiteral("insert into MailFolderView (idParent,idAccount,LastChanged,Name,FolderIndex,Expanded,SyncType,"
                   "InToday,NoInferiors,DeleteDays,idFolder) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)"),
    [this](TSQL& SQL) {
      // Update and insert number their parameters alike, with the id last, so one binding serves
      // both.
      SQL.Params(0).SetAsInt64(FidParent);
      SQL.Params(1).SetAsInteger(GetAccount() ? GetAccount()->GetidAccount() : 0);
      SetAsDateTime(SQL.Params(2), FLastChanged);
      SQL.Params(3).SetAsUTF8String(FSubject);
      SQL.Params(4).SetAsInteger(FIndex);
      SQL.Params(5).SetAsInteger(FExpanded ? 1 : 0);
      SQL.Params(6).SetAsInteger(FSyncType);
      // The reverse of the unpacking in LoadFromSQL; the two must agree on every bit.
      SQL.Params(7).SetAsInteger((FInToday ? 1 : 0) | (FShowUnread ? 0 : 2) | (FFavorite ? 4 : 0));
      SQL.Params(8).SetAsInteger((FNoInferiors ? 1 : 0) | (FSystemFolder ? 2 : 0));
      SQL.Params(9).SetAsInteger(FAutoArchive ? -FDeleteDays : FDeleteDays);
      SQL.Params(10).SetAsInt64(FidItem);
      SQL.ExecQuery();
    },
    [this] { FidItem = CreateID(itMailFolder); });
  if (FidItem != OldID)
  {
    // The new id follows into the account's slots and the children's parent ids.
    const int64_t NewID = FidItem;
    // The old id is put back so that SetidItem makes the change from old to new itself.
    FidItem = OldID;
    SetidItem(NewID);
    // The row exists by now, so a later Store has to update it.
    FIsStored = true;
    if (TMailAccount* Account = GetAccount())
      for (int Type = 0; Type < MailFolderTypeCount; ++Type)
        if (Account->GetSpecialFolders(Type) == OldID)
          Account->SetSpecialFolders(Type, int32_t(NewID));
    for (int I = 0; I < GetFolderList()->Count(); ++I)
      if (GetFolderList()->Get(I)->FidParent == OldID)
        GetFolderList()->Get(I)->FidParent = NewID;
  }
  Transaction.Commit();
  // Cleared only after the commit, so a write that throws leaves the folder flagged and it can be
  // stored again.
  FModified = false;
  FUserDataModified = false;
}

// ---------------------------------------------------------------------------------------------
// TMailFolderList

TMailFolderList::TMailFolderList(TDB& DB, TMailAccount* Account) : TZELKItemList(DB, itMailFolder), FAccount(Account) {}

TMailFolder* TMailFolderList::AddNew()
{
  auto Folder = std::make_unique<TMailFolder>(this);
  // The count before adding is the new folder's position at the end.
  Folder->FIndex = Count();
  return static_cast<TMailFolder*>(Add(std::move(Folder)));
}

void TMailFolderList::Load(int32_t idAccount)
{
  TSQL& SQL =
    GetDB().PrepareReadSQL(QStringLiteral("select %1 from MailFolderView where idAccount=:P0").arg(LoadFields));
  SQL.Params(0).SetAsInteger(idAccount);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

// The inherited form has no account id, and without one the folders cannot be selected.
void TMailFolderList::Load(const QString&)
{
  throw Exception(QStringLiteral("Mail folders are loaded by account."));
}

void TMailFolderList::LoadFromSQL(TFbSQL& SQL)
{
  // Closes the statement on every way out, also when reading a row throws.
  TStatementCloser Closer(SQL);
  // The list owns its folders, so pointers taken before a load are no longer valid after it.
  Clear();
  for (; !SQL.Eof(); SQL.Next())
  {
    auto Folder = std::make_unique<TMailFolder>(this, TZELKItem::TFromRow{});
    Folder->LoadFromSQL(SQL);
    Add(std::move(Folder));
  }
}

void TMailFolderList::Store(bool InTransaction)
{
  if (Count() == 0)
    return;
  TWriteTransaction Transaction(GetDB(), InTransaction);
  // Each folder joins the transaction opened above, so the whole list is committed at once.
  for (int I = 0; I < Count(); ++I)
    Get(I)->Store(true);
  Transaction.Commit();
}

// Works in two stages: a folder already under the trash is deleted for good with its subtree and
// messages, any other is moved into the trash and keeps its contents.
void TMailFolderList::DeleteFolder(int64_t idFolder)
{
  TMailFolder* Folder = FindFolder(idFolder);
  if (!Folder)
    return;
  TDB& DB = GetDB();
  const int32_t Trash = FAccount ? FAccount->GetSpecialFolders(mftDeletedItems) : 0;
  if (Trash != 0 && Folder->HasParent(Trash))
  {
    TWriteTransaction Transaction(DB, false);
    DeleteStoredFolder(DB, idFolder);
    Transaction.Commit();
    ParentDelete(idFolder);
    // Looked up after ParentDelete rather than before, so that the position fits the list as it
    // then stands.
    const int Index = IndexOfItem(idFolder);
    if (Index >= 0)
      Delete(Index);
    return;
  }
  // Read before the parent changes, since the Gmail test within GetType looks at the parent.
  const int Type = Folder->GetType();
  Folder->FidParent = Trash;
  TWriteTransaction Transaction(DB, false);
  // These two types give up their slot when moved to the trash; other folders only get a new
  // parent. A type of 0 or more also means that FAccount is not null here.
  if (Type == mftTemplates || Type == mftArchive)
  {
    TSQL& Account =
      DB.PrepareWriteSQL(1, QStringLiteral("update MailAccountView set LastChanged=current_timestamp,%1=0 "
                                           "where idAccount=:P0")
                              .arg(QLatin1String(SlotColumns[Type])));
    Account.Params(0).SetAsInteger(FAccount->GetidAccount());
    Account.ExecQuery();
    TSQL& Move = DB.PrepareWriteSQL(
      1, QStringLiteral(
           "update MailFolderView set idParent=:P0,LastChanged=current_timestamp,Name=:P1 where idFolder=:P2"));
    Move.Params(0).SetAsInteger(Trash);
    // With the slot empty GetName returns the stored name, so the translated one is written there
    // to keep the folder's label unchanged.
    Move.Params(1).SetAsUTF8String(MailFolderTypeName(Type));
    Move.Params(2).SetAsInt64(idFolder);
    Move.ExecQuery();
    Transaction.Commit();
    // The objects in memory follow only once the vault has committed both updates.
    Folder->FSubject = MailFolderTypeName(Type);
    FAccount->SetSpecialFolders(Type, 0);
    return;
  }
  TSQL& Move = DB.PrepareWriteSQL(
    1, QStringLiteral("update MailFolderView set idParent=:P0,LastChanged=current_timestamp where idFolder=:P1"));
  Move.Params(0).SetAsInteger(Trash);
  Move.Params(1).SetAsInt64(idFolder);
  Move.ExecQuery();
  Transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// Free routines

bool IsTempalte(TDB& DB, int64_t idMessage)
{
  // The test for above 0 keeps a message that is missing (-1) or has no folder from matching an
  // empty slot, which reads as 0.
  const int32_t idFolder = GetidFolder(DB, idMessage);
  return idFolder > 0 && idFolder == GetidFolder(DB, GetidAccount(DB, idFolder), mftTemplates);
}

// Without a connection the answer is false, so an unknown state does not pass for empty. A result
// of -1 means that no row was found; subfolders with a negative SyncType do not count.
bool IsFolderEmpty(TDB& DB, int32_t idFolder)
{
  if (!DB.Connected())
    return false;
  return DB.ReadFieldAsInt64(QStringLiteral("select first 1 idMessage from MessageView where idFolder=:P0"),
                             idFolder) == -1 &&
         DB.ReadFieldAsInt64(QStringLiteral("select first 1 idFolder from MailFolderView where idParent=:P0 and "
                                            "SyncType>=0"),
                             idFolder) == -1;
}

int32_t GetidFolder(TDB& DB, int32_t idAccount, TMailFolderType Type)
{
  const int64_t Value = DB.ReadFieldAsInt64(
    QStringLiteral("select %1 from MailAccountView where idAccount=:P0").arg(QLatin1String(SlotColumns[Type])),
    idAccount);
  // A missing account row reads like an empty slot.
  return Value == -1 ? 0 : int32_t(Value);
}

// Gives -1 when the message does not exist.
int32_t GetidFolder(TDB& DB, int64_t idMessage)
{
  return int32_t(
    DB.ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), idMessage));
}

// Gives -1 when the folder does not exist.
int32_t GetidAccount(TDB& DB, int32_t idFolder)
{
  return int32_t(
    DB.ReadFieldAsInt64(QStringLiteral("select idAccount from MailFolderView where idFolder=:P0"), idFolder));
}

// The wider return type keeps -1 for "no such folder" apart from the largest UID: 4294967295 is
// stored as -1 but returned as 4294967295.
int64_t FolderGetLastUID(TDB& DB, int32_t idFolder)
{
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select LastUID from MailFolderView where idFolder=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idFolder);
  SQL.ExecQuery();
  if (SQL.Eof())
    return -1;
  // The column is a signed 32-bit integer holding the UID's bit pattern.
  return int64_t(uint32_t(SQL.Fields(0).AsInteger()));
}

void FolderSetLastUID(TDB& DB, int32_t idFolder, uint32_t UID)
{
  TWriteTransaction Transaction(DB, false);
  TSQL& SQL = DB.PrepareWriteSQL(1, QStringLiteral("update MailFolderView set LastUID=:P0 where idFolder=:P1"));
  // The UID keeps its bits in the signed column: 3000000000 is stored as -1294967296, and
  // FolderGetLastUID turns it back.
  SQL.Params(0).SetAsInteger(int32_t(UID));
  SQL.Params(1).SetAsInteger(idFolder);
  SQL.ExecQuery();
  Transaction.Commit();
}

// Replaces the contents of List. The query sets no order, so callers cannot rely on one.
void LoadRetrievedMessageInfo(TDB& DB, int32_t idAccount, TRetrievedMessageInfoList& List)
{
  List.clear();
  TSQL& SQL =
    DB.PrepareReadSQL(QStringLiteral("select idMessage,RecDate from ReceivedMessageView where idAccount=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idAccount);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    List.push_back(std::make_unique<TRetrievedMessageInfo>(
      TRetrievedMessageInfo{SQL.Fields(0).AsString(), AsDateTime(SQL.Fields(1))}));
}

// Inserts and commits a single entry in a transaction of its own, so it is kept whatever happens
// to the next message.
void StoreRetrievedMessageInfo(TDB& DB, int32_t idAccount, const QString& idMessage, TDateTime Date)
{
  TWriteTransaction Transaction(DB, false);
  TSQL& SQL = DB.PrepareWriteSQL(
    1, QStringLiteral("insert into ReceivedMessageView (idAccount,idMessage,RecDate) values(:P0,:P1,:P2)"));
  SQL.Params(0).SetAsInteger(idAccount);
  SQL.Params(1).SetAsString(idMessage);
  SetAsDateTime(SQL.Params(2), Date);
  SQL.ExecQuery();
  Transaction.Commit();
}

void DeleteRetrievedMessageInfo(TDB& DB, int32_t idAccount, const QString& idMessage)
{
  TWriteTransaction Transaction(DB, false);
  TSQL& SQL =
    DB.PrepareWriteSQL(1, QStringLiteral("delete from ReceivedMessageView where idAccount=:P0 and idMessage=:P1"));
  SQL.Params(0).SetAsInteger(idAccount);
  SQL.Params(1).SetAsString(idMessage);
  SQL.ExecQuery();
  Transaction.Commit();
}

bool AccountHasMessages(TDB& DB, int32_t idAccount)
{
  // rdb$database is Firebird's system table with a single row, so the query yields one row or
  // none, and exists can stop at the first message.
  return DB.ReadFieldAsInteger(
           QStringLiteral("select 1 from rdb$database where exists(select 1 from MessageView where idAccount=:P0)"),
           idAccount) == 1;
}

void ClearRetrievedMessageInfo(TRetrievedMessageInfoList& List)
{
  // The list owns its entries, so this frees them, and pointers to them must not be used
  // afterwards.
  List.clear();
}
