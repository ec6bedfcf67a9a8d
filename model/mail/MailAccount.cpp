/*
 * Keeps mail accounts with their settings, identities, folders and outgoing server, and moves them
 * between memory and the vault. Setters change a field and mark the account modified; Store then
 * writes the row and skips an unmodified account. Identities and the server are read when first
 * asked for. The account list searches memory before it reads a single account, and creates the
 * shared folders account if the vault has none. Message counts live in the folders and are
 * refreshed by UpdateUnreadCount.
 */
#include "model/mail/MailAccount.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailRecord.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/MailAddress.h"

namespace
{
constexpr int GlobalFoldersNameText = /*lang*/ 6068;
constexpr int AllInboxesNameText = /*lang*/ 6093;
// LoadFromSQL reads these by position, so both change together. The eight folder columns from
// InboxFolder on stand at 15 to 22, in the order of the folder types that index FSpecialFolders.
const QString LoadFields = QStringLiteral(
  "idAccount,LastChanged,Name,idIdentity,InProtocol,InServer,InPort,InSSL,InLogin,idOutServer,Timeout,CheckStartup,"
  "CheckEvery,LeaveMsg,UseGlobalFolders,InboxFolder,OutboxFolder,SentFolder,DelFolder,DraftsFolder,TemplatesFolder,"
  "SpamFolder,ArchiveFolder,Expanded,AccountIndex,InReceivingAll,EmptyTrashOnExit,SpamFilter");
// Ten columns, 0 to 9; LoadFolders appends idAccount and reads it as column 10.
const QString FolderFields =
  QStringLiteral("idFolder,idParent,LastChanged,Name,FolderIndex,Expanded,SyncType,InToday,NoInferiors,DeleteDays");
}

// The account has an id before it has a row. List must not be null and has to outlive the account,
// as GetDB goes through it.
TMailAccount::TMailAccount(TMailAccountList* List)
  : FList(List), FidAccount(CreateID(100)), FLastChanged(Clock::Now()), FFolders(List->GetDB(), this)
{
}

TMailAccount::~TMailAccount() = default;

TDB& TMailAccount::GetDB() const
{
  return FList->GetDB();
}

// An equal value changes nothing, so re-entering a setting neither moves the change time nor
// causes a write.
template <typename T>
void TMailAccount::Set(T& Field, const T& Value)
{
  if (Field == Value)
    return;
  Field = Value;
  FLastChanged = Clock::Now();
  FModified = true;
}

QString TMailAccount::GetName() const
{
  if (!FName.isEmpty())
    return FName;
  if (FidAccount == GlobalFoldersID)
    return GetLangStr(GlobalFoldersNameText);
  if (FidAccount == AllInboxesID)
    return GetLangStr(AllInboxesNameText);
  return {};
}

// Compared with the name as shown, not with FName: confirming the translated name of a built-in
// account leaves FName empty, and the name goes on following the language.
void TMailAccount::SetName(const QString& Value)
{
  if (Value == GetName())
    return;
  Set(FName, Value);
}

void TMailAccount::SetidIdentity(int32_t Value)
{
  Set(FidIdentity, Value);
}
void TMailAccount::SetInProtocol(int8_t Value)
{
  Set(FInProtocol, Value);
}
void TMailAccount::SetInServer(const QString& Value)
{
  Set(FInServer, Value);
}
void TMailAccount::SetInPort(uint16_t Value)
{
  Set(FInPort, Value);
}
void TMailAccount::SetInSSL(int8_t Value)
{
  Set(FInSSL, Value);
}
void TMailAccount::SetInPass(const QString& Value)
{
  Set(FInPass, Value);
}
void TMailAccount::SetidOutServer(int32_t Value)
{
  Set(FidOutServer, Value);
}
void TMailAccount::SetCheckStartup(bool Value)
{
  Set(FCheckStartup, Value);
}
void TMailAccount::SetCheckEvery(int32_t Value)
{
  Set(FCheckEvery, Value);
}
void TMailAccount::SetLeaveMsg(int32_t Value)
{
  Set(FLeaveMsg, Value);
}
void TMailAccount::SetUseGlobalFolders(bool Value)
{
  Set(FUseGlobalFolders, Value);
}
void TMailAccount::SetInReceivingAll(bool Value)
{
  Set(FInReceivingAll, Value);
}
void TMailAccount::SetEmptyTrashOnExit(bool Value)
{
  Set(FEmptyTrashOnExit, Value);
}
void TMailAccount::SetIndex(int32_t Value)
{
  Set(FIndex, Value);
}
void TMailAccount::SetSpamFilter(bool Value)
{
  Set(FSpamFilter, Value);
}
void TMailAccount::SetSpamDeleteDays(int32_t Value)
{
  Set(FSpamDeleteDays, Value);
}
void TMailAccount::SetUseIdle(bool Value)
{
  Set(FUseIdle, Value);
}

void TMailAccount::SetInLogin(const QString& Value)
{
  // Checked before the field changes, so an exception from the check leaves the account as it was.
  MailRecord::CheckLogin(Value);
  Set(FInLogin, Value);
}

// Type indexes the array unchecked and has to lie from 0 to MailFolderTypeCount - 1. The extra
// flag, set for a real change, makes the next update write the folder columns.
void TMailAccount::SetSpecialFolders(int Type, int32_t idFolder)
{
  if (FSpecialFolders[size_t(Type)] == idFolder)
    return;
  Set(FSpecialFolders[size_t(Type)], idFolder);
  FSpecialFoldersModified = true;
}

// Goes round Set, so the state is written at the next Store while FLastChanged stays as it was.
void TMailAccount::SetExpanded(bool Value)
{
  if (Value != FExpanded)
  {
    FExpanded = Value;
    FModified = true;
  }
}

void TMailAccount::SetExpandedInFav(bool Value)
{
  if (Value != FExpandedInFav)
  {
    FExpandedInFav = Value;
    FModified = true;
  }
}

TMailSMTPServer* TMailAccount::GetOutServer()
{
  if (!FSMTPServers)
    FSMTPServers = std::make_unique<TMailSMTPServerList>(GetDB());
  if (FidOutServer == 0)
  {
    TMailSMTPServer* Server = FSMTPServers->AddNew();
    FidOutServer = Server->GetidServer();
    return Server;
  }
  if (TMailSMTPServer* Server = FSMTPServers->FindServer(FidOutServer))
    return Server;
  // Not in memory, so the vault is asked; the result can still be null, which callers have to
  // expect.
  FSMTPServers->Load(FidOutServer);
  return FSMTPServers->FindServer(FidOutServer);
}

TMailIdentityList& TMailAccount::GetIdentities()
{
  if (!FIdentities)
  {
    FIdentities = std::make_unique<TMailIdentityList>(GetDB(), FidAccount);
    FIdentities->LoadAll();
  }
  return *FIdentities;
}

// Looks for the default in memory, then in the vault, and makes a new identity rather than give
// up. This getter can thus modify the account.
TMailIdentity* TMailAccount::GetDefIdentity()
{
  TMailIdentityList& Identities = GetIdentities();
  if (FidIdentity != 0)
  {
    if (TMailIdentity* Identity = Identities.FindIdentity(FidIdentity))
      return Identity;
    Identities.Load(FidIdentity);
    if (TMailIdentity* Identity = Identities.FindIdentity(FidIdentity))
      return Identity;
  }
  TMailIdentity* Identity = Identities.AddNew();
  // The account now names its new identity: storing the account keeps that, or the next load
  // would find no default and make yet another identity.
  FidIdentity = Identity->GetidIdentity();
  FModified = true;
  return Identity;
}

// The default identity is tried first, so it wins when several would match; the whole list comes
// last, and 0 means that no identity fits. As a missing default is made on the way, even this
// lookup can modify the account.
int32_t TMailAccount::FindIdentityID(const QString& EmailAddresses)
{
  TMailIdentity* Default = GetDefIdentity();
  if (Default->GetFromText() == EmailAddresses)
    return Default->GetidIdentity();
  const QList<TMailAddress> Addresses = ParseMailAddresses(EmailAddresses.toLower());
  if (!Addresses.isEmpty())
  {
    const TMailAddress& First = Addresses.first();
    // Either match is enough: a default with the user name Sales fits a sender called Sales at
    // another address. An empty sender name must not count as a match.
    if (Default->GetEmail().compare(First.Address, Qt::CaseInsensitive) == 0 ||
        (!First.Name.isEmpty() && Default->GetUserName().compare(First.Name, Qt::CaseInsensitive) == 0))
      return Default->GetidIdentity();
  }
  const int Index = GetIdentities().IndexOfIdentity(EmailAddresses);
  return Index < 0 ? 0 : GetIdentities().Get(Index)->GetidIdentity();
}

int TMailAccount::FavoritesCount()
{
  int Count = 0;
  for (int I = 0; I < FFolders.Count(); ++I)
    Count += FFolders.Get(I)->GetFavorite() ? 1 : 0;
  return Count;
}

void TMailAccount::UpdateUnreadCount(int32_t idFolder)
{
  TDB& DB = GetDB();
  if (idFolder != 0)
  {
    TMailFolder* Folder = FFolders.FindFolder(idFolder);
    if (!Folder)
      return;
    Folder->FTotalCount = int32_t(
      DB.ReadFieldAsInt64(QStringLiteral("select count(idMessage) from MessageView where idFolder=:P0"), idFolder));
    Folder->FUnreadCount =
      Folder->GetShowUnread()
        ? int32_t(DB.ReadFieldAsInt64(
            QStringLiteral("select count(idMessage) from MessageView where idFolder=:P0 and Unread=1"), idFolder))
        : 0;
    return;
  }
  // Zeroed first because the unread query gives no row for a folder without unread messages, which
  // would otherwise keep its old count.
  for (int I = 0; I < FFolders.Count(); ++I)
    FFolders.Get(I)->FTotalCount = FFolders.Get(I)->FUnreadCount = 0;
  // Runs one grouped query and puts its counts into the folders held in memory. A folder that does
  // not show unread messages stays at 0.
  const auto Count = [&](const QString& SQLText, bool Unread) {
    TSQL& SQL = DB.PrepareReadSQL(SQLText);
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInteger(FidAccount);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
      if (TMailFolder* Folder = FFolders.FindFolder(SQL.Fields(0).AsInt64()))
      {
        if (!Unread)
          Folder->FTotalCount = SQL.Fields(1).AsInteger();
        else if (Folder->GetShowUnread())
          Folder->FUnreadCount = SQL.Fields(1).AsInteger();
      }
  };
  // The left join keeps empty folders, and count(idMessage) skips their null, so they come out as
  // 0 rather than 1.
  Count(QStringLiteral("select F.idFolder,count(idMessage) from MailFolderView F left join MessageView M on "
                       "F.idFolder=M.idFolder where F.idAccount=:P0 group by F.idFolder"),
        false);
  // Unread=1 in the where clause drops the null rows of the join, hence the zeroing above. Folders
  // with the bit of value 2 set in InToday are left out as well.
  Count(QStringLiteral("select F.idFolder,count(idMessage) from MailFolderView F left join MessageView M on "
                       "F.idFolder=M.idFolder where F.idAccount=:P0 and BIN_AND(InToday,2)=0 and Unread=1 group by "
                       "F.idFolder"),
        true);
}

// Judges by sender: a message counts when its sender is found among this account's identities.
// Mail of other senders in the same folder leaves the outbox empty for this account.
bool TMailAccount::IsOutboxEmpty()
{
  TMessageList Outbox(GetDB());
  Outbox.LoadFromFolder(FSpecialFolders[mftOutbox], false);
  for (int I = 0; I < Outbox.Count(); ++I)
    if (GetIdentities().IndexOfIdentity(Outbox.Get(I)->GetFromFull()) >= 0)
      return false;
  return true;
}

// Takes a row of LoadFields. The fields are filled directly, as the setters would replace the
// change time just read.
void TMailAccount::LoadFromSQL(TFbSQL& Row)
{
  FidAccount = Row.Fields(0).AsInteger();
  FLastChanged = AsDateTime(Row.Fields(1));
  FName = Row.Fields(2).AsUTF8String();
  FidIdentity = Row.Fields(3).AsInteger();
  FInProtocol = int8_t(Row.Fields(4).AsInteger());
  FInServer = Row.Fields(5).AsString();
  FInPort = uint16_t(Row.Fields(6).AsInteger());
  FInSSL = int8_t(Row.Fields(7).AsInteger());
  MailRecord::ReadLogin(Row.Fields(8).AsString(), FInLogin, FInPass, true);
  FidOutServer = Row.Fields(9).AsInteger();
  // A row without a time-out of its own waits as long as a new account.
  FTimeout = Row.Fields(10).AsInteger() > 0 ? Row.Fields(10).AsInteger() : 300;
  FCheckStartup = Row.Fields(11).AsInteger() == 1;
  // One column holds the interval and the idle switch. 10 reads as idle on with 10, and -11 as
  // idle off with 10, since ~(-11) is 10. The complement, unlike a minus sign, works for 0 too: it
  // is stored as 0 or -1.
  const int32_t CheckEvery = Row.Fields(12).AsInteger();
  FUseIdle = CheckEvery >= 0;
  FCheckEvery = CheckEvery >= 0 ? CheckEvery : ~CheckEvery;
  FLeaveMsg = Row.Fields(13).AsInteger();
  FUseGlobalFolders = Row.Fields(14).AsInteger() == 1;
  for (int Type = 0; Type < MailFolderTypeCount; ++Type)
    FSpecialFolders[size_t(Type)] = Row.Fields(15 + Type).AsInteger();
  const int32_t Expanded = Row.Fields(23).AsInteger();
  FExpanded = Expanded & 1;
  FExpandedInFav = Expanded & 2;
  FIndex = Row.Fields(24).AsInteger();
  FInReceivingAll = Row.Fields(25).AsInteger() == 1;
  FEmptyTrashOnExit = Row.Fields(26).AsInteger() == 1;
  // Here the negative side means on, the reverse of CheckEvery: -31 is filter on with 30 days, 30
  // is filter off with 30 days.
  const int32_t SpamFilter = Row.Fields(27).AsInteger();
  FSpamFilter = SpamFilter < 0;
  FSpamDeleteDays = SpamFilter < 0 ? ~SpamFilter : SpamFilter;
  FModified = false;
  FSpecialFoldersModified = false;
  FStored = true;
}

void TMailAccount::Store(bool InTransaction)
{
  if (!FModified)
    return;
  TDB& DB = GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  // An update after no change of a folder slot leaves these columns out and so keeps what the
  // vault holds there. The full form applies to an account without a row.
  const QString Slots = FSpecialFoldersModified || !FStored
                          ? QStringLiteral(",InboxFolder=:P19,OutboxFolder=:P20,SentFolder=:P21,DelFolder=:P22,"
                                           "DraftsFolder=:P23,TemplatesFolder=:P24,SpamFolder=:P25,ArchiveFolder=:P26")
                          : QString();
  const QString Update =
    QStringLiteral("update MailAccountView set LastChanged=:P0,Name=:P1,idIdentity=:P2,InProtocol=:P3,InServer=:P4,"
                   "InPort=:P5,InSSL=:P6,InLogin=:P7,idOutServer=:P8,Timeout=:P9,CheckStartup=:P10,CheckEvery=:P11,"
                   "LeaveMsg=:P12,UseGlobalFolders=:P13,Expanded=:P14,AccountIndex=:P15,InReceivingAll=:P16,"
                   "EmptyTrashOnExit=:P17,SpamFilter=:P18%1 where idAccount=:P27")
      .arg(Slots);
  const QString Insert = QStringLiteral(
    "insert into MailAccountView (LastChanged,Name,idIdentity,InProtocol,InServer,InPort,InSSL,InLogin,idOutServer,"
    "Timeout,CheckStartup,CheckEvery,LeaveMsg,UseGlobalFolders,Expanded,AccountIndex,InReceivingAll,EmptyTrashOnExit,"
    "SpamFilter,InboxFolder,OutboxFolder,SentFolder,DelFolder,DraftsFolder,TemplatesFolder,SpamFolder,ArchiveFolder,"
    "idAccount) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,:P19,:P20,"
    ":P21,:P22,:P23,:P24,:P25,:P26,:P27)");
  MailRecord::Write(
    DB, FStored, Update, Insert,
    [this, &DB](TSQL& SQL) {
      SetAsDateTime(SQL.Params(0), FLastChanged);
      SQL.Params(1).SetAsUTF8String(FName);
      SQL.Params(2).SetAsInteger(FidIdentity);
      SQL.Params(3).SetAsInteger(FInProtocol);
      SQL.Params(4).SetAsString(FInServer);
      SQL.Params(5).SetAsInteger(FInPort);
      SQL.Params(6).SetAsInteger(FInSSL);
      SQL.Params(7).SetAsString(MailRecord::StoredLogin(DB, FInLogin, FInPass));
      SQL.Params(8).SetAsInteger(FidOutServer);
      SQL.Params(9).SetAsInteger(FTimeout);
      SQL.Params(10).SetAsInteger(FCheckStartup ? 1 : 0);
      // The reverse of LoadFromSQL's reading. FCheckEvery must not be negative, or its complement
      // flips the switch; the same holds for FSpamDeleteDays below.
      SQL.Params(11).SetAsInteger(FUseIdle ? FCheckEvery : ~FCheckEvery);
      SQL.Params(12).SetAsInteger(FLeaveMsg);
      SQL.Params(13).SetAsInteger(FUseGlobalFolders ? 1 : 0);
      SQL.Params(14).SetAsInteger((FExpanded ? 1 : 0) | (FExpandedInFav ? 2 : 0));
      SQL.Params(15).SetAsInteger(FIndex);
      SQL.Params(16).SetAsInteger(FInReceivingAll ? 1 : 0);
      SQL.Params(17).SetAsInteger(FEmptyTrashOnExit ? 1 : 0);
      SQL.Params(18).SetAsInteger(FSpamFilter ? ~FSpamDeleteDays : FSpamDeleteDays);
      // The insert and an update with the slots have 28 parameters, an update without them 20.
      const bool WithSlots = SQL.SQL().startsWith(QLatin1String("insert")) || SQL.SQL().contains(QLatin1String(":P26"));
      if (WithSlots)
        for (int Type = 0; Type < MailFolderTypeCount; ++Type)
          SQL.Params(19 + Type).SetAsInteger(FSpecialFolders[size_t(Type)]);
      // Parameters count by their place in the text, not by the number in their name: without the
      // slots :P27 follows :P18 and has index 19.
      SQL.Params(WithSlots ? 27 : 19).SetAsInteger(FidAccount);
      SQL.ExecQuery();
    },
    [this] {
      // Gives the account another id. Loaded identities carry the account's id and have to follow,
      // or they would still name the old one.
      FidAccount = CreateID(100);
      if (FIdentities)
        for (int I = 0; I < FIdentities->Count(); ++I)
          FIdentities->Get(I)->SetidAccount(FidAccount);
    });
  Transaction.Commit();
  // Cleared after the commit, so a store that raises leaves the account modified and can be
  // repeated.
  FModified = false;
  FSpecialFoldersModified = false;
}

// ---------------------------------------------------------------------------------------------
// TMailAccountList

int TMailAccountList::IndexOfAccount(int32_t idAccount) const
{
  return LastIndexOf([&](const TMailAccount& Account) { return Account.GetidAccount() == idAccount; });
}

TMailAccount* TMailAccountList::FindAccount(int32_t idAccount) const
{
  const int Index = IndexOfAccount(idAccount);
  return Index < 0 ? nullptr : Get(Index);
}

TMailFolder* TMailAccountList::FindFolder(int64_t idFolder) const
{
  for (int I = 0; I < Count(); ++I)
    if (TMailFolder* Folder = Get(I)->FindFolder(idFolder))
      return Folder;
  return nullptr;
}

TMailAccount* TMailAccountList::AddNew()
{
  const int Index = Count();
  TMailAccount* Account = Append(std::make_unique<TMailAccount>(this));
  Account->FIndex = Index;
  return Account;
}

// Asks memory, then the vault, and creates the account with its default folders when neither has
// it, so a call can write.
TMailAccount* TMailAccountList::GetGlobalFolders()
{
  if (TMailAccount* Account = FindAccount(TMailAccount::GlobalFoldersID))
    return Account;
  Load(TMailAccount::GlobalFoldersID, false);
  if (TMailAccount* Account = FindAccount(TMailAccount::GlobalFoldersID))
    return Account;
  TMailAccount* Account = AddNew();
  Account->SetidAccount(TMailAccount::GlobalFoldersID);
  Account->CreateDefaultFolders();
  Account->Store(false);
  Account->StoreFolders(false);
  return Account;
}

// The subselect goes through MailAccountView, so a default that names a deleted account yields no
// id and the fallback applies: the first account above AllInboxesID, or the last one if there is
// none. Null when the list is empty even then.
TMailAccount* TMailAccountList::GetDefAccount()
{
  const int64_t Stored = FDB.ReadFieldAsInt64(
    QStringLiteral("select idAccount from MailAccountView where idAccount=(select MailDefAccount from ParamView)"));
  if (Stored > 0)
  {
    if (TMailAccount* Account = FindAccount(int32_t(Stored)))
      return Account;
    Load(int32_t(Stored), false);
    if (TMailAccount* Account = FindAccount(int32_t(Stored)))
      return Account;
  }
  if (Count() == 0)
    return nullptr;
  for (int I = 0; I < Count(); ++I)
    if (Get(I)->GetidAccount() > TMailAccount::AllInboxesID)
      return Get(I);
  return Get(Count() - 1);
}

TMailAccount* TMailAccountList::AddAllInboxes()
{
  TMailAccount* Account = AddNew();
  Account->SetidAccount(TMailAccount::AllInboxesID);
  Account->FInReceivingAll = false;
  Insert(0, Extract(Count() - 1));
  return Account;
}

// Adds up what the folders hold and asks the vault nothing, so the folders have to be loaded and
// counted before.
int32_t TMailAccountList::AllInboxesTotalCount() const
{
  int32_t Sum = 0;
  for (int I = 0; I < Count(); ++I)
    for (int F = 0; F < Get(I)->GetFolders().Count(); ++F)
      if (Get(I)->GetFolders().Get(F)->GetType() == mftInbox)
        Sum += Get(I)->GetFolders().Get(F)->FTotalCount;
  return Sum;
}

int32_t TMailAccountList::AllInboxesUnreadCount() const
{
  int32_t Sum = 0;
  for (int I = 0; I < Count(); ++I)
    for (int F = 0; F < Get(I)->GetFolders().Count(); ++F)
      if (Get(I)->GetFolders().Get(F)->GetType() == mftInbox)
        Sum += Get(I)->GetFolders().Get(F)->FUnreadCount;
  return Sum;
}

QString TMailAccountList::GetPartEMails()
{
  QStringList EMails;
  for (int I = 0; I < Count(); ++I)
  {
    TMailIdentityList& Identities = Get(I)->GetIdentities();
    for (int J = 0; J < Identities.Count(); ++J)
      EMails << Identities.Get(J)->GetEmail().toLower();
  }
  return EMails.join(u',');
}

void TMailAccountList::DeleteAccount(int32_t idAccount)
{
  // The vault keeps no cascade of its own for what belongs to an account.
  const auto DeleteRows = [this](int32_t id) {
    // The account row goes last, after the rows that name it.
    for (const char* Table :
         {"MessageView", "MailFolderView", "MailIdentityView", "ReceivedMessageView", "MailAccountView"})
      FDB.ExecWriteSQL(1, QStringLiteral("delete from %1 where idAccount=:P0").arg(QLatin1String(Table)), id, true);
  };
  TWriteTransaction Transaction(FDB, false);
  DeleteRows(idAccount);
  // The shared local folders go with the last account that used them.
  // Asked inside the transaction, which sees its own deletion.
  const auto Exists = [this](const QString& SQLText) {
    TSQL& SQL = FDB.PrepareWriteSQL(1, SQLText);
    SQL.ExecQuery();
    const bool Found = !SQL.Eof();
    SQL.Close();
    return Found;
  };
  // The shared account goes when it is not the one being deleted, no remaining account uses it and
  // its row exists. Asked before DeleteRows, the deleted account would still count as a user. The
  // 1 in the text has to equal GlobalFoldersID.
  const bool GlobalUnused =
    idAccount != TMailAccount::GlobalFoldersID &&
    !Exists(QStringLiteral("select first 1 idAccount from MailAccountView where UseGlobalFolders=1")) &&
    Exists(QStringLiteral("select idAccount from MailAccountView where idAccount=1"));
  if (GlobalUnused)
    DeleteRows(TMailAccount::GlobalFoldersID);
  Transaction.Commit();
  // The list follows after the commit, so a deletion that raises leaves it whole. Without a shared
  // account to remove, idAccount stands here twice, and the second search normally finds nothing.
  for (int32_t id : {idAccount, GlobalUnused ? TMailAccount::GlobalFoldersID : idAccount})
    if (const int Index = IndexOfAccount(id); Index >= 0)
      Erase(Index);
}

void TMailAccountList::LoadRows(TSQL& SQL)
{
  MailRecord::ForEachRow(SQL, [this](TSQL& Row) { Append(std::make_unique<TMailAccount>(this))->LoadFromSQL(Row); });
}

void TMailAccountList::LoadAll()
{
  Clear();
  LoadRows(FDB.PrepareReadSQL(
    QStringLiteral("select %1 from MailAccountView order by AccountIndex,idAccount").arg(LoadFields)));
}

// With ClearList false the row is appended without a look for its id, so an account already held
// would be there twice. GetGlobalFolders and GetDefAccount therefore search first.
void TMailAccountList::Load(int32_t idAccount, bool ClearList)
{
  if (ClearList)
    Clear();
  TSQL& SQL = FDB.PrepareReadSQL(QStringLiteral("select %1 from MailAccountView where idAccount=:P0").arg(LoadFields));
  SQL.Params(0).SetAsInteger(idAccount);
  LoadRows(SQL);
}

void TMailAccountList::LoadFolders()
{
  if (Count() == 0)
    return;
  // Emptied first, or a second call would double the folders.
  for (int I = 0; I < Count(); ++I)
    Get(I)->GetFolders().Clear();
  // One query reads the folders of all accounts; each row goes to the account named in column 10,
  // and rows of accounts not in the list are passed over.
  TSQL& SQL = FDB.PrepareReadSQL(QStringLiteral("select %1,idAccount from MailFolderView").arg(FolderFields));
  TStatementCloser Closer(SQL);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    if (TMailAccount* Account = FindAccount(SQL.Fields(10).AsInteger()))
    {
      auto Folder = std::make_unique<TMailFolder>(&Account->GetFolders(), TZELKItem::TFromRow{});
      Folder->LoadFromSQL(SQL);
      Account->GetFolders().Add(std::move(Folder));
    }
}

void TMailAccountList::Store()
{
  StoreAll(FDB, false);
}

void TMailAccountList::StoreFolders()
{
  // One transaction covers all accounts: if one store raises, the commit is not reached.
  TWriteTransaction Transaction(FDB, false);
  for (int I = 0; I < Count(); ++I)
    Get(I)->StoreFolders(true);
  Transaction.Commit();
}
