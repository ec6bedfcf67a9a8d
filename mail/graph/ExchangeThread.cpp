#include "mail/graph/ExchangeThread.h"

#include <QThread>
#include <stdexcept>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "mail/NamedLog.h"
#include "mail/imap/IMAPResponse.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MessageChanged.h"
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "services/graph/OCMail.h"
#include "services/graph/OutlookCom.h"
#include "services/oauth/OAuthConnection.h"
#include "services/oauth/OutlComSync.h"

namespace
{
constexpr int TextConnecting = /*lang*/ 8667;
constexpr int TextLoadingBody = /*lang*/ 8670;
constexpr int TextOtherMailbox = /*lang*/ 4283;
// The pool's shared access token is fetched again after this long.
constexpr double TokenLifeDays = 1.0 / 24;
// A set-up older than this, or this many failures in a row, is made anew at the next try.
constexpr double SetUpLifeDays = 1.0 / 72;
constexpr int MaxQuickAttempts = 10;
constexpr int RetryMs = 15000;

// What the worker shows for a failure: the client's refused sign-in as the language text.
QString ErrorText(const std::exception& E)
{
  const QString Message = QString::fromUtf8(E.what());
  return Message == QLatin1String("Authorization error") ? GetLangStr(TextOtherMailbox) : Message;
}

void NotifyFolder(int32_t idFolder)
{
  QMetaObject::invokeMethod(
    &Notifier(), [idFolder] { emit Notifier().MailFolderChanged(idFolder); }, Qt::QueuedConnection);
}
}  // namespace

const QByteArray TExchangeThread::ReadBody = QByteArrayLiteral(R"({"isRead":true})");
const QByteArray TExchangeThread::UnreadBody = QByteArrayLiteral(R"({"isRead":false})");
const QByteArray TExchangeThread::FlaggedBody = QByteArrayLiteral(R"({"flag":{"flagStatus":"flagged"}})");
const QByteArray TExchangeThread::NotFlaggedBody = QByteArrayLiteral(R"({"flag":{"flagStatus":"notFlagged"}})");

TExchangeThread::TExchangeThread(TDB& DB, TIMAPThreadManager& Manager, int32_t idAccount)
  : TSyncThread(DB, stExchange, idAccount), FManager(Manager)
{
  SetTask("Stream " + QString::number(Manager.WorkerCount()));
  FRetryWait = [this](int Milliseconds) { FManager.FEndWorkEvent.Wait(Milliseconds); };
}

TExchangeThread::~TExchangeThread()
{
  MailLogAdd(FidThread, "Destroy begin");
  Terminate();
  if (!wait(0))
    TMailThread::Cancel(true);
  wait();
  MailLogAdd(FidThread, "Destroy end");
}

int TExchangeThread::GetOCMailMessageFlags(const TOCMailMessage& Message)
{
  return (Message.IsRead() ? 16 : 0) | (Message.FollowupFlagStatus() == ffsFlagged ? 2 : 0);
}

void TExchangeThread::MakeClient()
{
  SetAbort({});
  const TOAuthProviders Providers = LoadOAuthProviders();
  FOutlookCom = std::make_unique<TOutlookCom>(Providers.GraphBase, Providers.MicrosoftLoginBase);
  FOutlookCom->SetApplicationID(Providers.MicrosoftClientID);
  FOutlookCom->SetRedirectURI(QString::fromLatin1(MSRedirectURI));
  FOutlookCom->SetCustomScopes(OutlookComGetScope(false, false, false, false, true));
  const int32_t idThread = FidThread;
  const TOAuthLog Log = [idThread](const QString& Line) { MailLogAdd(idThread, Line); };
  PrepareConnection(FOutlookCom->HTTP(), Providers, Log);
  FOutlookCom->SetLog(Log);
  // A message's source is the largest answer, and capped as every mail client caps it.
  FOutlookCom->HTTP().MaxResponseBytes = MaxMessageBytes();
  // A cancel ends the request under way, not only the next one.
  TOutlookCom* Client = FOutlookCom.get();
  SetAbort([Client] { Client->CancelProgress(); });
  FOutlookAccessToken.clear();
}

bool TExchangeThread::LoadAccount()
{
  Accounts().Load(FidAccount, true);
  FAccount = Accounts().FindAccount(FidAccount);
  if (!FAccount)
    return false;
  FAccountChanged = FAccount->GetLastChanged();
  SetAccountName(FAccount->GetName());
  FManager.SetAccountName(FAccount->GetName());
  return true;
}

void TExchangeThread::KeepRotatedRefreshToken()
{
  const QString Rotated = FOutlookCom->RefreshToken();
  if (Rotated.isEmpty() || !FAccount || Rotated == FAccount->GetInPass())
    return;
  // The old refresh token no longer signs in: the new one is kept, and storing it is no
  // reason for any worker to sign in again.
  FAccount->SetInPass(Rotated);
  FAccount->Store(false);
  std::lock_guard Lock(FManager.TokenLock());
  FManager.FRefreshToken = Rotated;
  FAccountChanged = FManager.TokenStored(DB());
}

void TExchangeThread::ShareToken()
{
  bool Fetched = false;
  {
    // The token lock, not the queue's: the main thread queues actions while the service
    // answers.
    std::lock_guard Lock(FManager.TokenLock());
    // A worker new to the pool takes its token too: every refresh would rotate the refresh
    // token under the others.
    if (!FManager.FAccessToken.isEmpty() && Clock::Now() - FManager.FTokenTime <= TokenLifeDays)
      FOutlookCom->SetAccessToken(FManager.FAccessToken);
    else
    {
      MailLogAdd(FidThread, "RefreshToken");
      FManager.FRefreshToken = FAccount->GetInPass();
      FManager.FAccessToken.clear();
      FOutlookAccessToken.clear();
      FOutlookCom->SetRefreshToken(FAccount->GetInPass());
      FOutlookCom->SetAccessToken(QString());
      FOutlookCom->GetAccountInfo();
      FManager.FAccessToken = FOutlookCom->AccessToken();
      FManager.FTokenTime = Clock::Now();
      Fetched = true;
    }
    FOutlookAccessToken = FOutlookCom->AccessToken();
  }
  if (Fetched)
    KeepRotatedRefreshToken();
}

bool TExchangeThread::Connect()
{
  // The quick check: the client still signs in and the account is as it was.
  if (FOutlookCom && FAccount)
  {
    bool Passed = true;
    if (!FOutlookCom->RefreshToken().isEmpty())
      try
      {
        FOutlookCom->GetAccountInfo();
        KeepRotatedRefreshToken();
      }
      catch (const std::exception&)
      {
        Passed = false;
      }
    if (Passed && !FManager.AccountChangedSince(DB(), FAccountChanged))
      return true;
  }
  FAttempts = 0;
  for (;;)
  {
    if (Terminated() || FCancel)
      return false;
    SetFStatus(GetLangStr(TextConnecting));
    SetError(QString());
    try
    {
      const bool Quick = FOutlookCom && FAccount && FAttempts <= MaxQuickAttempts &&
                         Clock::Now() - FSetUpTime <= SetUpLifeDays &&
                         !FManager.AccountChangedSince(DB(), FAccountChanged);
      if (!Quick)
      {
        MakeClient();
        if (!LoadAccount())
          return false;
        ShareToken();
        FOutlookCom->HTTP().ConnectTimeoutMs = FAccount->GetTimeout() * 1000;
        FOutlookCom->HTTP().ReadTimeoutMs = FAccount->GetTimeout() * 1000;
        FAttempts = 0;
        FSetUpTime = Clock::Now();
      }
      FOutlookCom->GetAccountInfo();
      KeepRotatedRefreshToken();
      return true;
    }
    catch (const std::exception& E)
    {
      const QString Message = ErrorText(E);
      SetError(Message);
      MailLogAdd(FidThread, Message);
      ++FAttempts;
    }
    if (Terminated() || FCancel)
      return false;
    FRetryWait(RetryMs);
  }
}

void TExchangeThread::Disconnect()
{
  SetAbort({});
  FOutlookCom.reset();
}

void TExchangeThread::RunAction()
{
  try
  {
    switch (FCurAction.Action)
    {
    case acChangeFlags: ChangeFlags(); break;
    case acMoveMessages: MoveMessages({}); break;
    case acSeenAndMoveMessages: MoveMessages(ReadBody); break;
    case acUnseenAndMoveMessages: MoveMessages(UnreadBody); break;
    case acAppendMessage: AppendMessage(); break;
    case acLoadMessageBody: LoadMessageBody(false); break;
    case acLoadMessageSync: LoadMessageBody(true); break;
    case acRename: Rename(); break;
    default: break;
    }
  }
  catch (const std::exception& E)
  {
    SyncInfo().Clear();
    throw std::runtime_error(ErrorText(E).toStdString());
  }
  SyncInfo().Clear();
}

QString TExchangeThread::GetFolderIDStr(int32_t idFolder)
{
  const QString IDStr = DB().ReadFieldAsString(
    QStringLiteral("select IDStr from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=0 and "
                   "idLocalRecord=:P0")
      .arg(int(stExchange))
      .arg(FidAccount),
    idFolder);
  return IDStr.section(u',', 0, 0);
}

QString TExchangeThread::GetMessageIDStr(int64_t idMessage)
{
  if (QString IDStr; SyncInfo().FindID(idMessage, IDStr))
    return IDStr;
  return DB().ReadFieldAsString(
    QStringLiteral("select IDStr from SyncInfoView where SyncType=%1 and idDevice=%2 and idLocalRecord=:P0")
      .arg(int(stExchange))
      .arg(FidAccount),
    idMessage);
}

bool TExchangeThread::BeginFolderAction(const QString& LogLine)
{
  FAccount->LoadFolders();
  TMailFolder* Folder = FAccount->FindFolder(FCurAction.idFolder);
  if (!Folder)
    return false;
  SetTask(Folder->GetName());
  FWorkCount = 0;
  FWorkCountMax = 1;
  MailLogAdd(FidThread, LogLine);
  SyncInfo().Load(FidAccount, FCurAction.idFolder);
  return true;
}

void TExchangeThread::PatchMessage(const QString& GraphID, const QByteArray& Body)
{
  FOutlookCom->StoreMailMessageByID(GraphID, Body);
}

void TExchangeThread::RecordNewID(int64_t idMessage, const QString& GraphID, int32_t idFolder)
{
  TSyncInfoList& Records = SyncInfo();
  const int i = Records.IndexOfSyncInfo(true, idMessage);
  if (i < 0)
  {
    Records.Get(Records.Add(GetStrHashInt64(GraphID), idMessage, GraphID))->Store(idFolder, false);
    return;
  }
  TSyncInfo* Record = Records.Get(i);
  Record->SetIDStr(GraphID);
  Record->SetidRecord(GetStrHashInt64(GraphID));
  // The record moves to the partition of the folder where the message is now.
  Record->FChanged = true;
  Record->Store(idFolder, false);
}

void TExchangeThread::ChangeFlags()
{
  if (!BeginFolderAction("ChangeFlags " + FCurAction.ID + u' ' + FCurAction.Data1))
    return;
  SetFStatus(QStringLiteral("Change flags..."));
  const bool Set = FCurAction.Data2 == QLatin1String("1");
  const QString& Flag = FCurAction.Data1;
  for (const QString& ID : FCurAction.ID.split(u',', Qt::SkipEmptyParts))
  {
    const QString GraphID = GetMessageIDStr(ID.toLongLong());
    if (GraphID.isEmpty())
      continue;
    if (Flag == QLatin1String("\\Deleted"))
      FOutlookCom->DeleteMailMessageByID(GraphID, false);
    else if (Flag == QLatin1String("\\Seen"))
      PatchMessage(GraphID, Set ? ReadBody : UnreadBody);
    else if (Flag == QLatin1String("\\Flagged"))
      PatchMessage(GraphID, Set ? FlaggedBody : NotFlaggedBody);
    if (FCancel)
      return;
  }
  FWorkCount = 1;
  MailLogAdd(FidThread, "ChangeFlags end");
}

void TExchangeThread::MoveMessages(const QByteArray& Body)
{
  const int32_t idDestination = FCurAction.Data1.toInt();
  FAccount->LoadFolders();
  TMailFolder* Destination = FAccount->FindFolder(idDestination);
  const QString Name = Destination ? Destination->GetName() : QString();
  if (!BeginFolderAction(Body.isEmpty() ? "MoveMessages To " + Name
                                        : "ChangeFlagsAndMoveMessages " + FCurAction.ID + " To " + Name) ||
      !Destination)
    return;
  SetFStatus(Body.isEmpty() ? QStringLiteral("Moving messages...") : QStringLiteral("Change flags..."));
  const QString DestinationID = GetFolderIDStr(idDestination);
  if (DestinationID.isEmpty())
    return;
  // A read-state body is not sent where the vault holds that state already.
  const bool ReadState = Body.startsWith(R"({"isRead":)") && Body.size() <= 18;
  const int AlreadyUnread = Body.contains("true") ? 0 : 1;
  for (const QString& ID : FCurAction.ID.split(u',', Qt::SkipEmptyParts))
  {
    const int64_t idMessage = ID.toLongLong();
    if (SyncInfo().IndexOfSyncInfo(true, idMessage) < 0)
      continue;
    const QString GraphID = GetMessageIDStr(idMessage);
    if (!Body.isEmpty() &&
        !(ReadState && DB().ReadFieldAsInt64(QStringLiteral("select Unread from MessageView where idMessage=:P0"),
                                             idMessage) == AlreadyUnread))
      PatchMessage(GraphID, Body);
    RecordNewID(idMessage, FOutlookCom->MoveMailMessageByID(GraphID, DestinationID), idDestination);
    if (FCancel)
      return;
  }
  FWorkCount = 1;
  MailLogAdd(FidThread, Body.isEmpty() ? QStringLiteral("MoveMessagess end")
                                       : QStringLiteral("ChangeFlagsAndMoveMessages end"));
}

void TExchangeThread::AppendMessage()
{
  FAccount->LoadFolders();
  TMailFolder* Folder = FAccount->FindFolder(FCurAction.idFolder);
  if (!Folder || !BeginFolderAction("AppendMessage To " + Folder->GetName()))
    return;
  const QString FolderID = GetFolderIDStr(FCurAction.idFolder);
  if (FolderID.isEmpty())
    return;
  TMessageList Messages(DB());
  Messages.Load(FCurAction.ID);
  FWorkCountMax = std::max(1, Messages.Count());
  for (int i = 0; i < Messages.Count(); ++i)
  {
    TMessage* Message = Messages.Get(i);
    ++FWorkCount;
    SetFStatus(QStringLiteral("Append message %1...").arg(int(FWorkCount)));
    if (!Message->FullLoaded())
      continue;
    const int64_t idMessage = Message->GetidItem();
    MailLogAdd(FidThread, "AppendMsg " + QString::number(idMessage));
    const QString OldID = GetMessageIDStr(idMessage);
    TOCMailMessage* Uploaded = FOutlookCom->ImportMailMessage(Message->GetSourceFull(), false);
    if (!Uploaded || Uploaded->ID().isEmpty())
      throw std::runtime_error("The service did not take the message");
    const QString NewID = FOutlookCom->MoveMailMessageByID(Uploaded->ID(), FolderID);
    if (NewID.isEmpty())
      throw std::runtime_error("The service did not move the uploaded message");
    MailLogAdd(FidThread, "Set New " + QString::number(idMessage) + "=" + NewID);
    RecordNewID(idMessage, NewID, FCurAction.idFolder);
    // The old server copy goes only now that the new one is there: a failed upload keeps it,
    // on the server and for every other client.
    if (!OldID.isEmpty() && OldID != NewID)
      FOutlookCom->DeleteMailMessageByID(OldID, false);
    FOutlookCom->DeleteMailMessage(Uploaded, true);
    MailLogAdd(FidThread, "AppendMsg OK");
    if (FCancel)
      return;
  }
  MailLogAdd(FidThread, "AppendMessage end");
}

void TExchangeThread::LoadMessageBody(bool Sync)
{
  if (!BeginFolderAction((Sync ? "LoadMessageSync " : "LoadMessageBody ") + FCurAction.ID))
    return;
  SetFStatus(GetLangStr(TextLoadingBody));
  const int64_t idMessage = FCurAction.ID.toLongLong();
  const QString GraphID = Sync ? FCurAction.Data1 : GetMessageIDStr(idMessage);
  if (GraphID.isEmpty())
    return;
  TMessageList Messages(DB());
  Messages.Load(FCurAction.ID);
  if (Messages.Count() == 0)
    return;
  const QByteArray Source = FOutlookCom->LoadMIME(GraphID);
  if (Source.trimmed().isEmpty() || FCancel)
    return;
  TMessage* Message = Messages.Get(0);
  Message->SetSourceText(Source);
  Message->Store(false, true, true);
  NotifyFolder(FCurAction.idFolder);
  MailMessageChanged(idMessage);
  FWorkCount = 1;
  MailLogAdd(FidThread, "LoadMessageBody end");
}

void TExchangeThread::Rename()
{
  FAccount->LoadFolders();
  TMailFolder* Folder = FAccount->FindFolder(FCurAction.idFolder);
  if (!Folder)
    return;
  const bool Move = !FCurAction.ID.isEmpty();
  if (Move)
  {
    if (const int32_t OldParent = FCurAction.Data2.toInt(); OldParent > 0)
      Folder->SetidParent(OldParent);
    MailLogAdd(FidThread, "Move \"" + Folder->GetName() + "\" to \"" + FCurAction.ID + u'"');
  }
  else
    MailLogAdd(FidThread, "Rename \"" + Folder->GetName() + "\" to \"" + FCurAction.Data1 + u'"');
  SetTask(Folder->GetName());
  SetFStatus(QStringLiteral("Rename..."));
  TSyncInfoList& Records = SyncInfo();
  Records.Load(FidAccount, 0);
  const int Index = Records.IndexOfSyncInfo(true, FCurAction.idFolder);
  if (Index < 0)
    return;
  TOCMailFolder* Server = FOutlookCom->LoadMailFolderByID(GetFolderIDStr(FCurAction.idFolder));
  if (!Server)
    return;
  if (Move)
  {
    const QString ParentID = GetFolderIDStr(FCurAction.ID.toInt());
    if (ParentID.isEmpty())
      return;
    FOutlookCom->MoveMailFolder(Server, ParentID);
    Folder->SetidParent(FCurAction.ID.toInt());
  }
  else
  {
    FOutlookCom->RenameMailFolder(Server, FCurAction.Data1);
    Folder->SetName(FCurAction.Data1);
  }
  // Stored only once the service took the change.
  Folder->Store(false);
  TSyncInfo* Record = Records.Get(Index);
  const QString Token = Record->FIDStr.section(u',', 1);
  Record->SetIDStr(Token.isEmpty() ? Server->ID() : Server->ID() + u',' + Token);
  Record->SetidRecord(GetStrHashInt64(Server->ID()));
  Record->Store(0, false);
  const int32_t idAccount = FidAccount;
  QMetaObject::invokeMethod(
    &Notifier(), [idAccount] { emit Notifier().MailFolderTreeChanged(idAccount); }, Qt::QueuedConnection);
  MailLogAdd(FidThread, "Rename end");
}
