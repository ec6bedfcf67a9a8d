#include "IMAPThread.h"

#include <QThread>
#include <algorithm>
#include <stdexcept>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "mail/NamedLog.h"
#include "mail/imap/IMAP4.h"
#include "mail/net/MailSocket.h"
#include "mail/net/MyOAuth2SASL.h"
#include "mail/net/MailTrust.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/PendingRequests.h"
#include "mail/threads/SweepOrder.h"
#include "mail/spam/SpamFilter.h"
#include "model/items/SyncInfo.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRule.h"
#include "model/mail/MessageList.h"

namespace
{
constexpr int TextConnecting = /*lang*/ 8667;
constexpr int TextFolderTree = /*lang*/ 8670;
constexpr int TextWaiting = /*lang*/ 6053;
// A client that failed this often, or is older than this, is made anew at the next attempt.
constexpr int MaxAttempts = 20;
constexpr double ClientLifeDays = 1.0 / 72;
// The pool's shared OAuth access token is fetched again after this long.
constexpr double TokenLifeDays = 1.0 / 24;

// A special folder whose server name was never stored contributes this name, whatever the
// language the program shows it in.
const char* const SpecialServerNames[] = {"INBOX", "Outbox", "Sent", "Trash", "Drafts", "Templates", "Junk", "Archive"};

QString AttributeText(const QStringList& Attributes)
{
  return Attributes.join(u' ');
}
}  // namespace

TIMAPThread::TIMAPThread(TDB& DB, TIMAPThreadManager& Manager, int32_t idAccount)
  : TSyncThread(DB, stIMAP, idAccount), FManager(Manager)
{
  SetTask("Stream " + QString::number(Manager.WorkerCount()));
  FRetryWait = [this](int Milliseconds) { FManager.FEndWorkEvent.Wait(Milliseconds); };
}

TIMAPThread::~TIMAPThread()
{
  MailLogAdd(FidThread, "Destroy begin");
  StopAndWait();
  MailLogAdd(FidThread, "Destroy end");
}

int TIMAPThread::IndexOfItemInfo(const QStringList& List, int64_t idRecord)
{
  for (int i = int(List.size()) - 1; i >= 0; --i)
    if (GetStrHashInt64(List[i]) == idRecord)
      return i;
  return -1;
}

QStringList TIMAPThread::MailboxOrder(QStringList Names)
{
  std::stable_sort(Names.begin(), Names.end(),
                   [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
  std::stable_partition(Names.begin(), Names.end(), [](const QString& Name) { return !Name.startsWith(u'['); });
  return Names;
}

bool TIMAPThread::AccountChanged()
{
  return FManager.AccountChangedSince(DB(), FAccountChanged);
}

bool TIMAPThread::NeedsNewConnection()
{
  if (!FIMAP || !FSocket || Accounts().Count() == 0)
    return true;
  try
  {
    if (!FSocket->Connected() || FIMAP->State() == TIMAP4::isNotAuthenticated || FIMAP->State() == TIMAP4::isLoggedOut)
      return true;
    // A server that dropped the connection between actions said so (BYE) or closed it; nothing
    // else arrives unasked that the next action needs, as it selects its mailbox again.
    while (FSocket->WaitForLine(0))
      if (FSocket->ReadLine().startsWith("* BYE"))
        return true;
    if (!FSocket->Connected())
      return true;
  }
  catch (const std::exception&)
  {
    return true;
  }
  return AccountChanged();
}

bool TIMAPThread::LoadAccount()
{
  Accounts().Load(FidAccount, true);
  FAccount = Accounts().FindAccount(FidAccount);
  if (!FAccount)
    return false;
  SetAccountName(FAccount->GetName());
  IMAPFree();
  return true;
}

void TIMAPThread::IMAPFree()
{
  if (FIMAP && FSocket)
  {
    try
    {
      if (FSocket->Connected())
      {
        FSocket->WriteLine("L1 LOGOUT");
        QThread::msleep(50);
      }
    }
    catch (const std::exception&)
    {
      // Signing off is a courtesy to the server.
    }
  }
  SetConnection(nullptr);
  FIMAP.reset();
  FSocket.reset();
}

void TIMAPThread::MakeClient()
{
  MailLogAdd(FidThread, "Host: " + FAccount->GetInServer());
  FAccountChanged = FAccount->GetLastChanged();
  FManager.SetAccountName(FAccount->GetName());
  FManager.FAccountUseIdle = FAccount->GetUseIdle();
  IMAPFree();
  FSocket = std::make_unique<TMailSocket>(MailTrust::Settings(
    DB(), FAccount->GetInServer(), FAccount->GetInPort(), FAccount->GetInSSL(), FAccount->GetTimeout(), false,
    [this](const std::function<void()>& Call) { return Synchronize(Call); }));
  FAttempts = 0;
  FClientMade = Clock::Now();
}

std::shared_ptr<TMyOAuth2SASL> TIMAPThread::SharedOAuthToken()
{
  std::lock_guard Lock(FManager.TokenLock());
  if (FManager.FOAuth2SASL && !FManager.FEmail.isEmpty() && Clock::Now() - FManager.FTokenTime <= TokenLifeDays)
    return FManager.FOAuth2SASL;
  MailLogAdd(FidThread, "RefreshToken");
  // The refresh token another worker stored is the one the provider still takes.
  Accounts().Load(FidAccount, true);
  FAccount = Accounts().FindAccount(FidAccount);
  if (!FAccount)
    throw std::runtime_error("Checking OAuth credentials error");
  const TDateTime Before = FAccount->GetLastChanged();
  const std::unique_ptr<TMyOAuth2SASL> Fresh = OAuthSignIn(*FAccount);
  if (FAccount->GetLastChanged() != Before)
    FAccountChanged = FManager.TokenStored(DB());
  // No address: no token came. Another address: the token is for a mailbox not the account's.
  if (FEmail.isEmpty())
    throw std::runtime_error("Checking OAuth credentials error");
  if (!Fresh)
    throw std::runtime_error(GetError().toStdString());
  FManager.FEmail = FEmail;
  FManager.FAccessToken = FAccessToken;
  FManager.FRefreshToken = FRefreshToken;
  FManager.FOAuthService = FOAuthService;
  FManager.FTokenTime = Clock::Now();
  if (FManager.FOAuth2SASL && FManager.FOAuth2SASL->EMail() == FEmail)
    FManager.FOAuth2SASL->SetAccessToken(FAccessToken);
  else
    FManager.FOAuth2SASL = std::make_shared<TMyOAuth2SASL>(FEmail, FAccessToken);
  return FManager.FOAuth2SASL;
}

void TIMAPThread::SignIn()
{
  // An OAuth account keeps its refresh token as its password: that never goes to a server; the
  // access token the pool shares does.
  const bool OAuth = FAccount->GetInLogin() == QLatin1String("XOAUTH2");
  std::shared_ptr<TMyOAuth2SASL> Token;
  if (OAuth)
    Token = SharedOAuthToken();
  SetConnection(FSocket.get());
  // A client's state belongs to one connection: a new one starts from its greeting.
  FIMAP = std::make_unique<TIMAP4>(*FSocket);
  FSocket->Connect();
  FIMAP->ReadGreeting();
  if (FAccount->GetInSSL() == 1)
  {
    FIMAP->Capability();
    FIMAP->StartTLS();
  }
  bool SignedIn = false;
  if (OAuth)
  {
    FIMAP->Capability();
    SignedIn = FIMAP->AuthenticateXOAuth2(Token->InitialResponseBase64());
    // A token the server no longer takes is fetched again at the next attempt, not after the
    // hour.
    if (!SignedIn)
    {
      std::lock_guard Lock(FManager.TokenLock());
      FManager.FEmail.clear();
    }
  }
  else
    SignedIn = FIMAP->Login(FAccount->GetInLogin(), FAccount->GetInPass());
  if (!SignedIn)
    throw std::runtime_error(FIMAP->LastCompletion().Text.toStdString());
  const QStringList Capabilities = FIMAP->Capability();
  MailLogAdd(FidThread, Capabilities.join(u','));
  FManager.FIdleSupported = Capabilities.contains(QStringLiteral("IDLE"), Qt::CaseInsensitive);
}

bool TIMAPThread::Connect()
{
  if (!NeedsNewConnection())
  {
    ListMailBoxesOnce();
    return true;
  }
  FAttempts = 0;
  for (;;)
  {
    if (Terminated() || FCancel)
      return false;
    SetFStatus(GetLangStr(TextConnecting));
    SetError(QString());
    if (FSocket)
      FSocket->Disconnect();
    if (Accounts().Count() == 0 || AccountChanged())
      if (!LoadAccount())
        return false;
    try
    {
      if (FAttempts > MaxAttempts || !FSocket || Clock::Now() - FClientMade > ClientLifeDays)
        MakeClient();
      SignIn();
      break;
    }
    catch (const std::exception& E)
    {
      const QString Message = RepairedErrorText(QString::fromUtf8(E.what()));
      // One failure may be a passing one; the second in a row is shown.
      if (FAttempts > 0)
        SetError(Message);
      MailLogAdd(FidThread, Message);
      ++FAttempts;
    }
    if (Terminated() || FCancel)
      return false;
    FRetryWait(std::min(FAttempts * 5000, 15000));
  }
  ListMailBoxesOnce();
  return true;
}

void TIMAPThread::ListMailBoxesOnce()
{
  if (FManager.FMailBoxSeparator != 0 || FCurAction.Action == acSyncFolders)
    return;
  QList<TIMAPMailbox> Mailboxes;
  if (FIMAP->ListMailBoxes(Mailboxes) && !Mailboxes.isEmpty() && !Mailboxes[0].Delimiter.isEmpty())
    FManager.FMailBoxSeparator = Mailboxes[0].Delimiter[0].unicode();
}

void TIMAPThread::KeepAlive()
{
  if (FIMAP && FSocket && FSocket->Connected())
    FIMAP->Noop();
}

void TIMAPThread::Disconnect()
{
  IMAPFree();
}

void TIMAPThread::RunAction()
{
  switch (FCurAction.Action)
  {
  case acSyncFolders: SyncFolders(); break;
  case acSyncFolder: SyncFolder(); break;
  case acMoveMessages: MoveMessages(0); break;
  case acSeenAndMoveMessages: MoveMessages(1); break;
  case acUnseenAndMoveMessages: MoveMessages(-1); break;
  case acAppendMessage: AppendMessage(); break;
  case acLoadMessageBody: LoadMessageBody(); break;
  case acLoadMessage: LoadMessage(); break;
  case acChangeFlags: ChangeFlags(); break;
  case acSearch: Search(); break;
  case acExpunge: Expunge(); break;
  case acRename: Rename(); break;
  case acIdle: Idle(); break;
  case acGetQuota: GetQuota(); break;
  default: break;
  }
}

QString TIMAPThread::GetFullFolderName(int64_t idFolder, QChar Separator)
{
  QString Path;
  TMailFolder* Folder = FAccount->FindFolder(idFolder);
  while (Folder)
  {
    QString Name = Folder->FSubject;
    if (Name.isEmpty())
    {
      const int Type = Folder->GetType();
      Name = Type >= 0 ? QString::fromLatin1(SpecialServerNames[Type]) : Folder->GetName();
    }
    Path = Path.isEmpty() ? Name : Name + Separator + Path;
    Folder = Folder->GetidParent() != 0 ? FAccount->FindFolder(Folder->GetidParent()) : nullptr;
  }
  return Path;
}

QString TIMAPThread::PackUIDStr(QList<qint64> UIDs)
{
  std::sort(UIDs.begin(), UIDs.end());
  UIDs.erase(std::unique(UIDs.begin(), UIDs.end()), UIDs.end());
  QString Packed;
  for (qsizetype First = 0; First < UIDs.size();)
  {
    qsizetype Last = First;
    while (Last + 1 < UIDs.size() && UIDs[Last + 1] == UIDs[Last] + 1)
      ++Last;
    if (!Packed.isEmpty())
      Packed += u',';
    Packed += QString::number(UIDs[First]);
    if (Last > First)
      Packed += u':' + QString::number(UIDs[Last]);
    First = Last + 1;
  }
  return Packed;
}

QString TIMAPThread::ConvertIDToUIDStr(const QString& IDs) const
{
  QList<qint64> UIDs;
  for (const QString& Text : IDs.split(u',', Qt::SkipEmptyParts))
  {
    bool Number = false;
    const int64_t id = Text.trimmed().toLongLong(&Number);
    int64_t UID = 0;
    if (Number && SyncInfo().FindID(id, UID, true) && UID > 0 && UID <= 0xFFFFFFFFLL)
      UIDs << UID;
  }
  return PackUIDStr(UIDs);
}

QString TIMAPThread::ConvertUIDToIDStr(const QList<qint64>& UIDs) const
{
  QStringList IDs;
  for (const qint64 UID : UIDs)
    if (const int i = SyncInfo().IndexOfSyncInfo(false, UID); i >= 0)
      IDs << QString::number(SyncInfo().Get(i)->FidLocalRecord);
  return IDs.join(u',');
}

bool TIMAPThread::SelectActionFolder()
{
  FAccount->LoadFolders();
  const QString Mailbox = GetFullFolderName(FCurAction.idFolder, QChar(FManager.FMailBoxSeparator.load()));
  SetTask(Mailbox);
  if (Mailbox.isEmpty() || !FIMAP->Select(Mailbox) || FCancel)
    return false;
  SyncInfo().Load(FidAccount, FCurAction.idFolder);
  return true;
}

void TIMAPThread::ChangeFlags()
{
  MailLogAdd(FidThread, "ChangeFlags " + FCurAction.ID + u' ' + FCurAction.Data1);
  SetFStatus(QStringLiteral("Change flags..."));
  if (!SelectActionFolder())
    return;
  // Messages the server has no copy of yet (no record) are left out: their flags go up with
  // them.
  const QString UIDs = ConvertIDToUIDStr(FCurAction.ID);
  bool Stored = true;
  if (!UIDs.isEmpty())
  {
    if (FCurAction.Data2 == QLatin1String("-1"))
      Stored = FIMAP->UIDStoreFlags(UIDs, FCurAction.Data1);
    else if (FCurAction.Data2 == QLatin1String("1") || FCurAction.Data2 == QLatin1String("0"))
      Stored = FIMAP->UIDStoreFlags(UIDs, FCurAction.Data1, FCurAction.Data2 == QLatin1String("1"));
  }
  if (!Stored)
    MailLogAdd(FidThread, "ChangeFlags " + FIMAP->LastCompletion().Text);
  MailLogAdd(FidThread, "ChangeFlags end");
}

void TIMAPThread::Search()
{
  MailLogAdd(FidThread, "Search " + FCurAction.ID);
  SetFStatus(QStringLiteral("Search..."));
  if (!SelectActionFolder())
    return;
  QList<qint64> UIDs;
  if (!FIMAP->UIDSearch(FCurAction.ID.toUtf8(), UIDs) || FCancel)
    return;
  // Only hits the vault knows count: a message not yet taken in has no local id to give.
  const QString IDs = ConvertUIDToIDStr(UIDs);
  if (!IDs.isEmpty())
    TPendingRequests::Answer(FCurAction.Data1, IDs);
  MailLogAdd(FidThread, "Search end");
}

void TIMAPThread::Expunge()
{
  SetFStatus(QStringLiteral("Compress..."));
  if (!SelectActionFolder())
    return;
  MailLogAdd(FidThread, "Compress " + GetTask());
  if (FIMAP->ExpungeMailBox() && !FCancel)
    MailLogAdd(FidThread, "Compress end");
}

void TIMAPThread::Rename()
{
  FAccount->LoadFolders();
  TMailFolder* Folder = FAccount->FindFolder(FCurAction.idFolder);
  if (!Folder)
    return;
  const QChar Separator(FManager.FMailBoxSeparator.load());
  QString OldPath;
  if (!FCurAction.ID.isEmpty())
  {
    // The folder may stand below its new parent already; the server knows it below the old.
    if (const int32_t OldParent = FCurAction.Data2.toInt(); OldParent > 0)
      Folder->SetidParent(OldParent);
    OldPath = GetFullFolderName(Folder->GetidItem(), Separator);
    Folder->SetidParent(FCurAction.ID.toInt());
    MailLogAdd(FidThread, "Move \"" + OldPath + "\" to \"" + FCurAction.ID + u'"');
  }
  else
  {
    OldPath = GetFullFolderName(Folder->GetidItem(), Separator);
    MailLogAdd(FidThread, "Rename \"" + OldPath + "\" to \"" + FCurAction.Data1 + u'"');
    Folder->SetName(FCurAction.Data1);
  }
  SetFStatus(QStringLiteral("Rename..."));
  SetTask(OldPath);
  const QString NewPath = GetFullFolderName(Folder->GetidItem(), Separator);
  // The folder is stored only once the server took the new path, so that a refused rename
  // leaves the folder and its records pointing at the mailbox that still exists.
  if (OldPath.isEmpty() || NewPath.isEmpty() || !FIMAP->RenameMailBox(OldPath, NewPath) || FCancel)
  {
    FAccount->LoadFolders();
    return;
  }
  Folder->Store(false);
  // The server renamed the mailboxes below with it: their records take their new paths' hashes.
  TSyncInfoList& Records = SyncInfo();
  Records.Load(FidAccount, 0);
  for (int i = 0; i < Records.Count(); ++i)
  {
    TSyncInfo* Record = Records.Get(i);
    for (TMailFolder* Below = FAccount->FindFolder(Record->FidLocalRecord); Below; Below = Below->GetParentFolder())
      if (Below == Folder)
      {
        Record->SetidRecord(GetStrHashInt64(GetFullFolderName(Record->FidLocalRecord, Separator)));
        break;
      }
  }
  Records.Store(false, false);
  Records.Clear();
  const int32_t idAccount = FidAccount;
  QMetaObject::invokeMethod(
    &Notifier(), [idAccount] { emit Notifier().MailFolderTreeChanged(idAccount); }, Qt::QueuedConnection);
  MailLogAdd(FidThread, "Rename end");
}

bool TIMAPThread::IdleConnected() const
{
  return FSocket && FSocket->Connected() && FIMAP->State() != TIMAP4::isNotAuthenticated &&
         FIMAP->State() != TIMAP4::isLoggedOut;
}

void TIMAPThread::Idle()
{
  if (!FManager.FIdleSupported)
    return;
  MailLogAdd(FidThread, "Idle");
  SetFStatus(GetLangStr(TextWaiting));
  FAccount->LoadFolders();
  const int32_t idInbox = FAccount->GetSpecialFolders(mftInbox);
  const QString Inbox = GetFullFolderName(idInbox, QChar(FManager.FMailBoxSeparator.load()));
  SetTask(Inbox);
  if (Inbox.isEmpty() || !FIMAP->Select(Inbox) || FCancel)
    return;
  {
    // Cancel(false) is how the manager takes the worker back for other work: the client ends
    // IDLE with DONE on the flag within 100 ms and the connection stays for that work. The
    // socket must not see the flag meanwhile, or it would drop the connection before DONE.
    FSocket->SetCancelFlag(nullptr);
    struct TRestore
    {
      TIMAPThread& Thread;
      ~TRestore() { Thread.FSocket->SetCancelFlag(&Thread.CancelFlag()); }
    } Restore{*this};
    while (!FCancel && !Terminated() && IdleConnected())
      if (FIMAP->Idle(&CancelFlag()))
      {
        MailLogAdd(FidThread, "Idle new message");
        FManager.AddAction(acSyncFolder, idInbox);
      }
  }
  // A lost connection may have hidden new mail: the Inbox's sync finds out, connecting again.
  if (!FCancel && !Terminated() && !IdleConnected())
    FManager.AddAction(acSyncFolder, idInbox);
  MailLogAdd(FidThread, "Idle end");
}

void TIMAPThread::GetQuota()
{
  qint64 Usage = -1;
  qint64 Limit = -1;
  MailLogAdd(FidThread, "Quota");
  // The caller hears of every query, a failed one too (with -1, -1), so that it never waits
  // for an answer that does not come.
  try
  {
    if (FIMAP->HasCapability(QStringLiteral("QUOTA")))
    {
      QString Mailbox = QStringLiteral("INBOX");
      if (FCurAction.idFolder != 0)
      {
        FAccount->LoadFolders();
        Mailbox = GetFullFolderName(FCurAction.idFolder, QChar(FManager.FMailBoxSeparator.load()));
      }
      SetTask(Mailbox);
      FCancel = false;
      if (Mailbox.isEmpty() || !FIMAP->GetQuotaRoot(Mailbox, Usage, Limit))
        Usage = Limit = -1;
    }
  }
  catch (const std::exception&)
  {
    TPendingRequests::Answer(FCurAction.Data1, qint64(-1), qint64(-1));
    throw;
  }
  MailLogAdd(FidThread, "Quota end");
  TPendingRequests::Answer(FCurAction.Data1, Usage, Limit);
}

bool TIMAPThread::CreateFolder(TMailFolder& Folder, QChar Separator, bool& Changed)
{
  const int32_t SyncType = Folder.GetSyncType();
  if (SyncType <= 0 || SyncType == 3)
    return false;
  if (Folder.GetidParent() != 0 && SyncInfo().IndexOfSyncInfo(true, Folder.GetidParent()) < 0)
  {
    TMailFolder* Parent = FAccount->FindFolder(Folder.GetidParent());
    if (!Parent || !CreateFolder(*Parent, Separator, Changed))
      return false;
  }
  const QString Path = GetFullFolderName(Folder.GetidItem(), Separator);
  MailLogAdd(FidThread, "CreateFolder " + Path);
  if (!FIMAP->CreateMailBox(Path))
  {
    MailLogAdd(FidThread, QString::fromUtf8(FIMAP->LastCompletion().Text));
    return false;
  }
  SyncInfo().Add(GetStrHashInt64(Path), Folder.GetidItem(), QString());
  SyncInfo().Store(false, false);
  Changed = true;
  return true;
}

void TIMAPThread::SyncFolders()
{
  MailLogAdd(FidThread, "SyncFolders begin");
  SetFStatus(GetLangStr(TextFolderTree));
  QList<TIMAPMailbox> Listed;
  if (!FIMAP->ListMailBoxes(Listed) || FCancel)
    return;
  QStringList Names;
  QHash<QString, QString> Attributes;
  QChar Separator;
  for (const TIMAPMailbox& Mailbox : Listed)
  {
    Names << Mailbox.Name;
    Attributes.insert(Mailbox.Name, AttributeText(Mailbox.Attributes));
    if (Separator.isNull() && !Mailbox.Delimiter.isEmpty())
      Separator = Mailbox.Delimiter[0];
  }
  if (!Separator.isNull())
    FManager.FMailBoxSeparator = Separator.unicode();
  Names = MailboxOrder(Names);

  FWorkCount = 0;
  bool Changed = false;
  TSyncInfoList& Records = SyncInfo();
  Records.Load(FidAccount, 0);
  TMailFolderList& Folders = FAccount->GetFolders();
  FAccount->LoadFolders();
  const bool FirstSync = Folders.Count() == 0;
  FWorkCountMax = int32_t(Names.size() + Records.Count() + Folders.Count());

  for (int i = Records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo* Record = Records.Get(i);
    const int64_t idFolder = Record->FidLocalRecord;
    const int Index = IndexOfItemInfo(Names, Record->FidRecord);
    TMailFolder* Folder = Folders.FindFolder(idFolder);
    if (Index < 0)
    {
      MailLogAdd(FidThread, "DeleteFolder " + QString::number(idFolder));
      if (Folder && Folder->GetType() >= 0)
        // A special folder stays; a mailbox of its kind is matched to it again.
        MailLogAdd(FidThread, "DeleteError FolderType " + QString::number(Folder->GetType()));
      else if (Folder)
      {
        Folders.DeleteFolder(idFolder);
        Changed = true;
      }
      Records.Delete(i, false);
    }
    else if (!Folder)
    {
      MailLogAdd(FidThread, "ServerDeleteFolder " + Names[Index]);
      if (FIMAP->DeleteMailBox(Names[Index]))
      {
        Names.removeAt(Index);
        Records.Delete(i, false);
      }
    }
    ++FWorkCount;
    if (FCancel)
      return;
  }

  for (const QString& Name : Names)
  {
    const int64_t Hash = GetStrHashInt64(Name);
    if (Records.IndexOfSyncInfo(false, Hash) >= 0)
      continue;
    TMailFolder* Folder = FAccount->FindFolder(Name, Separator, true, Attributes.value(Name), &Records);
    if (!Folder)
      continue;
    StoreListedFolder(*FAccount, *Folder, FirstSync, Name);
    MailLogAdd(FidThread, "FSyncInfo.Add " + Name + " " + QString::number(Hash) + "  " + Folder->GetName() + " " +
                            QString::number(Folder->GetidItem()));
    Records.Add(Hash, Folder->GetidItem(), QString());
    Records.Store(false, false);
    if (Mail::IsSynchronisedFolder(Folder->GetSyncType()))
      Changed = true;
    ++FWorkCount;
  }

  if (FCurAction.idFolder >= 0)
    FManager.FFirstSync = FirstSync;
  EndSyncFolders(
    *FAccount, FirstSync, Changed, [&](TMailFolder& Folder) { return CreateFolder(Folder, Separator, Changed); },
    [this](int32_t idFolder) { FManager.AddAction(acSyncFolder, idFolder); });
}
