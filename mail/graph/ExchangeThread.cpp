/*
 * Carries out the queued mail actions of one account against the Graph mail service: syncing the
 * folder tree and single folders, changing flags, moving, uploading, renaming and loading bodies.
 * Connect prepares client and token, then RunAction hands FCurAction to its handler. The handlers
 * turn local ids into Graph ids through the sync records, call the service and store the ids it
 * answers with, so these records tie the methods together. Token, retry event and action queue
 * belong to the manager the workers share, and a folder sync may queue body loads and uploads
 * there.
 */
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
#include "mail/runs/IncomingFiling.h"
#include "mail/spam/SpamFilter.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThreadList.h"
#include "mail/threads/MessageChanged.h"
#include "mail/threads/NewMail.h"
#include "mail/threads/SweepOrder.h"
#include "model/items/SyncInfo.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRule.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "services/graph/OCMail.h"
#include "services/ical/MeetingReply.h"
#include "services/graph/OutlookCom.h"
#include "services/oauth/OAuthConnection.h"
#include "services/oauth/OutlComSync.h"

namespace
{
constexpr int TextConnecting = /*lang*/ 8667;
constexpr int TextLoadingBody = /*lang*/ 8670;
constexpr int TextOtherMailbox = /*lang*/ 4283;
constexpr int TextSyncFolder = /*lang*/ 8669;
constexpr int TextFolderTree = /*lang*/ 8670;
constexpr int TextReceiving = /*lang*/ 6034;
// A message at least this large is never a spam candidate of the listing.
constexpr int64_t SpamCandidateBytes = 1048576;
// A read message of a folder of sync type 4 older than this comes as headers.
constexpr double WholeDays = 30;
// The pool's shared access token is fetched again after this long.
constexpr double TokenLifeDays = 1.0 / 24;
// A set-up older than this, or this many failures in a row, is made anew at the next try.
constexpr double SetUpLifeDays = 1.0 / 72;
constexpr int MaxQuickAttempts = 10;
constexpr int RetryMs = 15000;

// What the worker shows for a failure: the client's refused sign-in as the language text.
QString ErrorText(const std::exception& E)
{
  // The test is on the exact text of the exception, so the client's wording must not change
  // without this line.
  const QString Message = QString::fromUtf8(E.what());
  return Message == QLatin1String("Authorization error") ? GetLangStr(TextOtherMailbox) : Message;
}

// The attribute word by which a folder of a well-known kind is matched to a special folder.
QString KindAttributes(TOCMailFolderType Kind)
{
  switch (Kind)
  {
  case ocmftArchive: return QStringLiteral("archive");
  case ocmftDeletedItems: return QStringLiteral("trash");
  case ocmftDrafts: return QStringLiteral("drafts");
  case ocmftInbox: return QStringLiteral("inbox");
  case ocmftJunkEmail: return QStringLiteral("junk");
  case ocmftOutbox: return QStringLiteral("outbox");
  case ocmftSentItems: return QStringLiteral("sent");
  // Other kinds give no word, so SyncFolders looks such a folder up without a hint from its kind.
  default: return {};
  }
}

void NotifyFolder(int32_t idFolder)
{
  // A queued call emits the signal in the notifier's own thread, and the worker does not wait for
  // the receivers.
  QMetaObject::invokeMethod(
    &Notifier(), [idFolder] { emit Notifier().MailFolderChanged(idFolder); }, Qt::QueuedConnection);
}
}  // namespace

// MoveMessages recognises a read-state body by its beginning and a length of at most 18 bytes;
// these two have 15 and 16. A change of the text here has to keep that test true.
const QByteArray TExchangeThread::ReadBody = QByteArrayLiteral(R"({"isRead":true})");
const QByteArray TExchangeThread::UnreadBody = QByteArrayLiteral(R"({"isRead":false})");
const QByteArray TExchangeThread::FlaggedBody = QByteArrayLiteral(R"({"flag":{"flagStatus":"flagged"}})");
const QByteArray TExchangeThread::NotFlaggedBody = QByteArrayLiteral(R"({"flag":{"flagStatus":"notFlagged"}})");

TExchangeThread::TExchangeThread(TDB& DB, TIMAPThreadManager& Manager, int32_t idAccount)
  : TSyncThread(DB, stExchange, idAccount), FManager(Manager)
{
  SetTask("Stream " + QString::number(Manager.WorkerCount()));
  // The retry pause waits on the manager's event instead of sleeping, so that signalling the event
  // ends the pause early.
  FRetryWait = [this](int Milliseconds) { FManager.FEndWorkEvent.Wait(Milliseconds); };
}

TExchangeThread::~TExchangeThread()
{
  MailLogAdd(FidThread, "Destroy begin");
  // The thread has to be at its end first, because its running code uses the client and the lists
  // that go with this object.
  StopAndWait();
  // The client goes before the base's cancel could reach it.
  SetAbort({});
  MailLogAdd(FidThread, "Destroy end");
}

int TExchangeThread::GetOCMailMessageFlags(const TOCMailMessage& Message)
{
  // Read counts 16 and flagged counts 2, so a message that is both gives 18. NewMessage casts the
  // sum to the local flag set.
  return (Message.IsRead() ? 16 : 0) | (Message.FollowupFlagStatus() == ffsFlagged ? 2 : 0);
}

// Builds a fresh client that has no token yet; Connect calls ShareToken next to supply one. The
// abort callback is cleared first because it holds a raw pointer to the client which the
// assignment below destroys.
void TExchangeThread::MakeClient()
{
  SetAbort({});
  const TOAuthProviders Providers = LoadOAuthProviders();
  FOutlookCom = std::make_unique<TOutlookCom>(Providers.GraphBase, Providers.MicrosoftLoginBase);
  FOutlookCom->SetApplicationID(Providers.MicrosoftClientID);
  FOutlookCom->SetRedirectURI(QString::fromLatin1(MSRedirectURI));
  FOutlookCom->SetCustomScopes(OutlookComGetScope(false, false, false, false, true));
  // The log callback gets its own copy of the id and so does not reach back into this object.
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
  // FAccount points into the list loaded here, so it is looked up anew after each load. Account
  // pointers taken earlier must not be kept across this method.
  Accounts().Load(FidAccount, true);
  FAccount = Accounts().FindAccount(FidAccount);
  if (!FAccount)
    return false;
  // This mark is what AccountChangedSince later compares with the database to tell whether the
  // set-up is still current.
  FAccountChanged = FAccount->GetLastChanged();
  SetAccountName(FAccount->GetName());
  FManager.SetAccountName(FAccount->GetName());
  return true;
}

// Stores the refresh token when the service has replaced it. An empty or unchanged token ends the
// method without a write, and the comparison is made again after the reload, because another
// worker may have stored the same token in the meantime.
void TExchangeThread::KeepRotatedRefreshToken()
{
  const QString Rotated = FOutlookCom->RefreshToken();
  if (Rotated.isEmpty() || !FAccount || Rotated == FAccount->GetInPass())
    return;
  // The old refresh token no longer signs in: the new one is kept, and storing it is no
  // reason for any worker to sign in again. The account is read afresh first, so that storing
  // it writes back nothing but the token.
  if (!LoadAccount() || Rotated == FAccount->GetInPass())
    return;
  FAccount->SetInPass(Rotated);
  FAccount->Store(false);
  std::lock_guard Lock(FManager.TokenLock());
  FManager.FRefreshToken = Rotated;
  FAccountChanged = FManager.TokenStored(DB());
}

// Gives this worker's client the pool's access token, or fetches one when there is none or it is
// older than an hour: a token of 10:00 serves until 11:00. The lock is held during the fetch, so a
// second worker waits and then takes the token just fetched instead of asking for another.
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
      // Cleared before the request, so that a failed fetch leaves no outdated token for the other
      // workers and the next one to come fetches again.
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
  // Done after the block has released the token lock, because KeepRotatedRefreshToken takes that
  // lock itself.
  if (Fetched)
    KeepRotatedRefreshToken();
}

// Returns true once the client is ready for an action, and false when the thread ends, the action
// is cancelled or the account no longer exists. Other failures are shown, logged and tried again
// after a pause, without a limit on the number of tries.
bool TExchangeThread::Connect()
{
  // The quick check: the client still signs in and the account is as it was.
  if (FOutlookCom && FAccount)
  {
    bool Passed = true;
    // A client that took over the pool's access token has no refresh token of its own. It makes no
    // request here, and only the account is checked for changes.
    if (!FOutlookCom->RefreshToken().isEmpty())
      try
      {
        FOutlookCom->GetAccountInfo();
        KeepRotatedRefreshToken();
      }
      catch (const std::exception&)
      {
        // The error is not shown at this point: the loop below tries again and reports what it
        // meets itself.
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
      // The present client is used again while its set-up is at most 20 minutes old (1/72 of a
      // day) and the account is unchanged. FAttempts counts the failures: after ten of them 10 <=
      // 10 still holds, after the eleventh the client, account and token are set up anew.
      const bool Quick = FOutlookCom && FAccount && FAttempts <= MaxQuickAttempts &&
                         Clock::Now() - FSetUpTime <= SetUpLifeDays &&
                         !FManager.AccountChangedSince(DB(), FAccountChanged);
      if (!Quick)
      {
        MakeClient();
        if (!LoadAccount())
          return false;
        ShareToken();
        // The account keeps its timeout in seconds, the client wants milliseconds: 30 becomes
        // 30000.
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
    // Asked again before the pause, so that a stop during the failed attempt does not first wait
    // out the 15 seconds.
    if (Terminated() || FCancel)
      return false;
    FRetryWait(RetryMs);
  }
}

void TExchangeThread::Disconnect()
{
  // The order matters as in MakeClient: the callback with the raw pointer goes before the client
  // it points to.
  SetAbort({});
  FOutlookCom.reset();
}

// Runs the handler for the current action. The sync records are cleared after success and failure
// alike, so that the next action does not find records loaded for another folder. Errors go on to
// the caller as a runtime_error with the text from ErrorText.
void TExchangeThread::RunAction()
{
  try
  {
    switch (FCurAction.Action)
    {
    case acSyncFolders: SyncFolders(); break;
    case acSyncFolder: SyncFolder(); break;
    case acChangeFlags: ChangeFlags(); break;
    case acMoveMessages: MoveMessages({}); break;
    case acSeenAndMoveMessages: MoveMessages(ReadBody); break;
    case acUnseenAndMoveMessages: MoveMessages(UnreadBody); break;
    case acAppendMessage: AppendMessage(); break;
    case acLoadMessageBody: LoadMessageBody(false); break;
    case acLoadMessageSync: LoadMessageBody(true); break;
    case acRename: Rename(); break;
    // An action of another kind ends here without an error and counts as done.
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

// Returns the Graph id of a local folder. The stored text can hold more than one part, and the one
// before the first comma is the id: AAA,BBB gives AAA. Callers take an empty answer as a folder
// without a counterpart on the service.
QString TExchangeThread::GetFolderIDStr(int32_t idFolder)
{
  // Folder records are stored under 0, message records under the id of their folder; the condition
  // on idDatabase keeps to the former.
  const QString IDStr = DB().ReadFieldAsString(
    QStringLiteral("select IDStr from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=0 and "
                   "idLocalRecord=:P0")
      .arg(int(stExchange))
      .arg(FidAccount),
    idFolder);
  return IDStr.section(u',', 0, 0);
}

// Returns the Graph id of a local message. The loaded records are asked first, as they can hold
// ids that are not stored yet, which is the case while NewMessage runs the rules. The query names
// no folder, so it also finds messages outside the folder whose records are loaded.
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

// Common start of the actions on one folder: finds the folder, sets the task name and progress,
// and loads its message records, on which the id lookups of the callers rely. False means the
// folder no longer exists locally, and the callers then end without a request.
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

// Ties a local message to the Graph id it has now, since a move on the service answers with a new
// one. A message without a record gets one, stored under idFolder.
void TExchangeThread::RecordNewID(int64_t idMessage, const QString& GraphID, int32_t idFolder)
{
  TSyncInfoList& Records = SyncInfo();
  // With true the list is searched by local id, with false by the hash of the Graph id.
  const int i = Records.IndexOfSyncInfo(true, idMessage);
  if (i < 0)
  {
    Records.Get(Records.Add(GetStrHashInt64(GraphID), idMessage, GraphID))->Store(idFolder, false);
    return;
  }
  TSyncInfo* Record = Records.Get(i);
  Record->SetIDStr(GraphID);
  // The hash has to be renewed along with the id text, because service messages are matched to
  // their records by this hash.
  Record->SetidRecord(GetStrHashInt64(GraphID));
  // The record moves to the partition of the folder where the message is now.
  Record->FChanged = true;
  Record->Store(idFolder, false);
}

// Data1 names the flag and Data2 is 1 to set it, anything else to clear it. \Deleted deletes on
// the service whatever Data2 says, and flags other than the three handled here cause no request.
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

// Moves the listed messages to the folder whose id is in Data1, and sends Body to each message
// first when there is one. Both folders must exist locally and the destination must have a Graph
// id; otherwise nothing is sent, not even the flag change.
void TExchangeThread::MoveMessages(const QByteArray& Body)
{
  const int32_t idDestination = FCurAction.Data1.toInt();
  FAccount->LoadFolders();
  TMailFolder* Destination = FAccount->FindFolder(idDestination);
  // The name is copied out before BeginFolderAction loads the folder list again; after that call
  // the pointer is only tested for null.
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
  // The local Unread value at which the request can be saved: 0 for a body that marks as read, 1
  // for one that marks as unread. Marking a message with Unread 1 as read sends the body before
  // the move; with Unread 0 the move follows directly.
  const int AlreadyUnread = Body.contains("true") ? 0 : 1;
  for (const QString& ID : FCurAction.ID.split(u',', Qt::SkipEmptyParts))
  {
    const int64_t idMessage = ID.toLongLong();
    // The loaded records are those of the source folder. A message whose record has already gone
    // to another folder is skipped here, though GetMessageIDStr could still find its id in the
    // database.
    if (SyncInfo().IndexOfSyncInfo(true, idMessage) < 0)
      continue;
    const QString GraphID = GetMessageIDStr(idMessage);
    if (!Body.isEmpty() &&
        !(ReadState && DB().ReadFieldAsInt64(QStringLiteral("select Unread from MessageView where idMessage=:P0"),
                                             idMessage) == AlreadyUnread))
      PatchMessage(GraphID, Body);
    // The new id is stored after each single move, so a cancel or an error at a later message
    // leaves the earlier records right.
    RecordNewID(idMessage, FOutlookCom->MoveMailMessageByID(GraphID, DestinationID), idDestination);
    if (FCancel)
      return;
  }
  FWorkCount = 1;
  MailLogAdd(FidThread,
             Body.isEmpty() ? QStringLiteral("MoveMessagess end") : QStringLiteral("ChangeFlagsAndMoveMessages end"));
}

// Uploads local messages into a folder. The import names no target folder, so each message is
// uploaded first and then moved, and the id from the move is the one recorded.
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
  // At least 1, so that the progress maximum is not 0 when none of the messages exists any more.
  FWorkCountMax = std::max(1, Messages.Count());
  for (int i = 0; i < Messages.Count(); ++i)
  {
    TMessage* Message = Messages.Get(i);
    ++FWorkCount;
    SetFStatus(QStringLiteral("Append message %1...").arg(int(FWorkCount)));
    // Uploading a copy that holds only headers would put a message without its body on the
    // service.
    if (!Message->FullLoaded())
      continue;
    const int64_t idMessage = Message->GetidItem();
    MailLogAdd(FidThread, "AppendMsg " + QString::number(idMessage));
    const QString OldID = GetMessageIDStr(idMessage);
    TOCMailMessage* Uploaded = FOutlookCom->ImportMailMessage(Message->GetSourceFull(), false);
    if (!Uploaded || Uploaded->ID().isEmpty())
      throw std::runtime_error("The service did not take the message");
    const QString NewID = FOutlookCom->MoveMailMessageByID(Uploaded->ID(), FolderID);
    // Thrown before RecordNewID could store an empty id and before the old copy is deleted.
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

// Fetches the source of one message and stores it. With Sync the Graph id comes in Data1, where
// NewMessage put it when queueing; otherwise it is looked up by the message id.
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
  // An empty answer or a cancel keeps the stored message as it is instead of replacing its headers
  // with nothing.
  if (Source.trimmed().isEmpty() || FCancel)
    return;
  TMessage* Message = Messages.Get(0);
  Message->SetSourceText(Source);
  Message->Store(false, true, true);
  // Both notices follow the store, so that a receiver which reads the message again finds the
  // body.
  NotifyFolder(FCurAction.idFolder);
  MailMessageChanged(idMessage);
  FWorkCount = 1;
  MailLogAdd(FidThread, "LoadMessageBody end");
}

// Renames a folder to Data1 or, when ID holds the id of a new parent, moves it there; Data2 is
// then the old parent. The service changes first and the local folder follows, so an error on the
// way leaves the stored folder untouched.
void TExchangeThread::Rename()
{
  FAccount->LoadFolders();
  TMailFolder* Folder = FAccount->FindFolder(FCurAction.idFolder);
  if (!Folder)
    return;
  const bool Move = !FCurAction.ID.isEmpty();
  if (Move)
  {
    // The object goes back to the old parent until the service has accepted the move; the new
    // parent is set after that.
    if (const int32_t OldParent = FCurAction.Data2.toInt(); OldParent > 0)
      Folder->SetidParent(OldParent);
    MailLogAdd(FidThread, "Move \"" + Folder->GetName() + "\" to \"" + FCurAction.ID + u'"');
  }
  else
    MailLogAdd(FidThread, "Rename \"" + Folder->GetName() + "\" to \"" + FCurAction.Data1 + u'"');
  SetTask(Folder->GetName());
  SetFStatus(QStringLiteral("Rename..."));
  TSyncInfoList& Records = SyncInfo();
  // Loads the folder records, kept under 0, and not the message records of the folder.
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
  // Id and hash are written together from the service's folder object, so the record follows if
  // the call gave the folder another id.
  Record->SetIDStr(Server->ID());
  Record->SetidRecord(GetStrHashInt64(Server->ID()));
  Record->Store(0, false);
  const int32_t idAccount = FidAccount;
  QMetaObject::invokeMethod(
    &Notifier(), [idAccount] { emit Notifier().MailFolderTreeChanged(idAccount); }, Qt::QueuedConnection);
  MailLogAdd(FidThread, "Rename end");
}

// Takes the time from the first Date header and falls back to the service's creation time, turned
// into local time, when that header is absent or cannot be read. The prefix with its blank is six
// characters long, hence Mid from 6, and a time value of 0 means unreadable.
TDateTime TExchangeThread::GetMessageDate(TOCMailMessage& Message)
{
  for (const QString& Header : Message.InternetMessageHeaders())
    if (Header.startsWith(QLatin1String("Date: ")))
    {
      if (const TDateTime Date = StrInternetToLocalDateTime(Header.mid(6)); Date.Value() != 0)
        return Date;
      break;
    }
  return TDateTime::FromQDateTime(Message.CreatedDateTime().toLocalTime());
}

// Decides whether a local message and a service message without a record are the same one, by
// minute, message id and sender. Two empty message ids count as equal, so that time and sender
// decide alone in that case.
bool TExchangeThread::IsEqual(TMessage& Local, TOCMailMessage& Graph)
{
  // Whole minutes, ties to even, as both sides write their times to the minute at most.
  auto Minute = [](TDateTime Time) { return std::nearbyint(Time.Value() * 1440); };
  // The service's id may come in angle brackets and is compared without them: <abc> becomes abc.
  // By the rounding above, 12:00:20 is the same minute as 12:00:00, while 12:00:40 goes with
  // 12:01:00.
  QString GraphID = Graph.InternetMessageId();
  if (GraphID.startsWith(u'<') && GraphID.endsWith(u'>'))
    GraphID = GraphID.mid(1, GraphID.size() - 2);
  return Minute(Local.GetCreated()) == Minute(GetMessageDate(Graph)) && Local.GetMessageID() == GraphID &&
         Local.GetFromAddress().compare(Graph.From().Address, Qt::CaseInsensitive) == 0;
}

// Tells whether a new message should go through the spam filter with its body: the account
// filters, the message is unread, smaller than 1048576 bytes and in the inbox. Both callers then
// load it whole whatever the folder's sync type.
bool TExchangeThread::SpamCandidate(const TOCMailMessage& Message) const
{
  return FAccount->GetSpamFilter() && Message.Size() < SpamCandidateBytes && !Message.IsRead() &&
         FCurAction.idFolder == FAccount->GetSpecialFolders(mftInbox);
}

// Files one message while the listing is still running, and chooses by the folder's sync type how
// much of it is fetched now.
void TExchangeThread::OnItemReceived(TOCMailMessage& Message)
{
  if (FCancel)
  {
    // The call comes from within the listing, so the client itself has to be stopped or it would
    // go on delivering.
    FOutlookCom->CancelProgress();
    return;
  }
  const bool Candidate = SpamCandidate(Message);
  // Sync type 2 and spam candidates are loaded whole at once. In a folder of type 4 a read message
  // of 40 days comes as headers for good, while an unread one of the same age comes as headers
  // with its body queued. The remaining types get headers only.
  if (FFolderSyncType != 2 && !Candidate &&
      (FFolderSyncType != 4 || (Message.IsRead() && GetMessageDate(Message) < Clock::Now() - WholeDays)))
    NewMessage(Message, false, false);
  else
    NewMessage(Message, FFolderSyncType == 2 || Candidate, true);
}

// Repeats a rule's flag change on the service straight away. It depends on the record NewMessage
// adds before the rules run; Callback serves the log alone.
void TExchangeThread::OnRuleFlags(const char* Callback, TMessage& Message, const QByteArray& Body)
{
  const QString GraphID = GetMessageIDStr(Message.GetidItem());
  MailLogAdd(FidThread, QLatin1String(Callback) + u' ' + GraphID);
  if (!GraphID.isEmpty())
    PatchMessage(GraphID, Body);
}

// Makes the local message for one from the service, has it filed by rules and spam filter, and
// then brings the service copy to the same place. LoadWhole fetches the complete source first; if
// that comes back empty the headers are used. QueueBody leaves the body to a later action when
// only headers came.
void TExchangeThread::NewMessage(TOCMailMessage& Graph, bool LoadWhole, bool QueueBody)
{
  const QString GraphID = Graph.ID();
  const int32_t idFolder = FCurAction.idFolder;
  SetFStatus(GetLangStr(TextReceiving).replace(QLatin1String("%d"), QString::number(FWorkCount + 1)));
  QByteArray Source;
  if (LoadWhole)
    Source = FOutlookCom->LoadMIME(GraphID);
  if (Source.isEmpty())
  {
    LoadWhole = false;
    // Joined with CRLF and closed by an empty line, the headers read as a message with an empty
    // body.
    Source = Graph.InternetMessageHeaders().join(QStringLiteral("\r\n")).toUtf8() + "\r\n\r\n";
  }
  // The list holds the new message, so the pointer is good only until this method returns.
  TMessageList Own(DB());
  TMessage* Message = Own.AddNew();
  Message->SetidFolder(idFolder);
  Message->SetidAccount(FidAccount);
  Message->SetMessageStatus(msNew);
  Message->SetSourceText(Source);
  Message->SetFlags(TMessageFlags(GetOCMailMessageFlags(Graph)));
  // The text of a header-only copy does not show the real size, so the service's figure is taken
  // when it gives one.
  if (Graph.Size() > 0)
    Message->SetSize(Graph.Size());
  Message->FDoNotNotify = FFirstSync;
  // The record is there before the rules run, so that their callbacks find the Graph id.
  SyncInfo().Add(GetStrHashInt64(GraphID), Message->GetidItem(), GraphID);
  TIncomingFiling Options;
  Options.idThread = FidThread;
  const int32_t idAccount = FidAccount;
  Options.OnSpamFolderCreated = [idAccount] {
    QMetaObject::invokeMethod(
      &Notifier(), [idAccount] { emit Notifier().MailFolderTreeChanged(idAccount); }, Qt::QueuedConnection);
  };
  const TIncomingResult Result = FileIncomingMessage(*Message, *FAccount, *FRules, FFilter.get(), Options);
  // The server copy follows where the filing put the message, its record with the new id.
  auto MoveOnServer = [&](int32_t idTarget) {
    const QString Target = GetFolderIDStr(idTarget);
    if (!Target.isEmpty())
      RecordNewID(Message->GetidItem(), FOutlookCom->MoveMailMessageByID(GraphID, Target), idTarget);
  };
  // The first case that fits decides: spam, deleted by a rule, still in this folder, moved to a
  // synchronised folder, or moved to one that is not. In the last case the service copy is
  // deleted, as the message now belongs to a local folder alone.
  if (Result.Spam)
    MoveOnServer(FAccount->GetSpecialFolders(mftSpam));
  else if (Result.Deleted)
  {
    // Marked as read before the move, because GraphID is the id from before it and the move gives
    // the message a new one.
    PatchMessage(GraphID, ReadBody);
    MoveOnServer(FAccount->GetSpecialFolders(mftDeletedItems));
  }
  else if (Message->GetidFolder() == idFolder)
    SyncInfo().Get(SyncInfo().IndexOfSyncInfo(true, Message->GetidItem()))->Store(idFolder, false);
  else if (TMailFolder* Target = FAccount->FindFolder(Message->GetidFolder());
           Target && Mail::IsSynchronisedFolder(Target->GetSyncType()))
    MoveOnServer(Target->GetidItem());
  else
    FOutlookCom->DeleteMailMessageByID(GraphID, false);
  // A message that was moved is not queued: GraphID and idFolder would no longer describe where it
  // is on the service.
  if (QueueBody && !LoadWhole && Message->GetidFolder() == idFolder)
    FManager.AddAction(acLoadMessageSync, idFolder, QString::number(Message->GetidItem()), GraphID);
  ++FWorkCount;
}

// Starts the sending when the synced folder is the outbox and the action asks for it with 1 in
// Data2. Other folders and other values end here.
void TExchangeThread::SendOutbox()
{
  if (FCurAction.idFolder != FAccount->GetSpecialFolders(mftOutbox) || FCurAction.Data2 != QLatin1String("1"))
    return;
  const int32_t idAccount = FidAccount;
  // Runs on the main thread with an account loaded from its connection, since FAccount belongs to
  // this worker's connection.
  Synchronize([this, idAccount] {
    TMailAccountList Main(MainDB());
    Main.Load(idAccount, true);
    if (TMailAccount* Account = Main.FindAccount(idAccount))
      AddSendThread(*Account, false);
  });
}

// Brings one folder and its counterpart in line: deletions in both directions, flags down to the
// paired messages, new messages in, and unpaired local ones out. A folder without a delta token
// and without local messages is instead filed message by message during the listing. An error or a
// cancel before the end leaves the stored token as it was, so the next sync asks for the same
// changes again.
void TExchangeThread::SyncFolder()
{
  const int32_t idFolder = FCurAction.idFolder;
  FAccount->LoadFolders();
  TMailFolder* Folder = FAccount->FindFolder(idFolder);
  if (!Folder)
    return;
  MailLogAdd(FidThread, "SyncFolder " + Folder->GetName());
  SetTask(Folder->GetName());
  SetFStatus(GetLangStr(TextSyncFolder));
  FWorkCount = 0;
  FWorkCountMax = 1;
  FStep = 0;
  FStepCount = 4;
  // Ends the per-sync state on each way out, including cancels and exceptions. The listing
  // callback is dropped as well, so that a later action cannot file messages through rules that
  // are gone.
  struct TCleanUp
  {
    TExchangeThread& Thread;
    ~TCleanUp()
    {
      Thread.FMessages.reset();
      Thread.FRules.reset();
      Thread.FFilter.reset();
      if (Thread.FOutlookCom)
      {
        Thread.FOutlookCom->OnItemReceived = {};
        Thread.FOutlookCom->ClearMailMessages();
      }
      Thread.FStepCount = 0;
    }
  } CleanUp{*this};

  // Kept apart from SyncInfo(), which is loaded below with the message records while the folder's
  // own record is still needed at the end for the token.
  TSyncInfoList FolderRecords(DB(), stExchange);
  FolderRecords.Load(FidAccount, 0);
  const int FolderIndex = FolderRecords.IndexOfSyncInfo(true, idFolder);
  if (FolderIndex < 0)
    return;
  TSyncInfo* FolderRecord = FolderRecords.Get(FolderIndex);
  // The record's first id string is the Graph folder id, its second the delta token.
  const QString GraphFolder = FolderRecord->FIDStr;
  QString Token = FolderRecord->FID2Str;
  const TOCMailFolder* Server = FOutlookCom->LoadMailFolderByID(GraphFolder);
  if (!Server)
  {
    // Without the service's folder there is nothing to sync, but a requested sending still starts.
    SendOutbox();
    return;
  }
  if (FCancel)
    return;
  TSyncInfoList& Records = SyncInfo();
  Records.Load(FidAccount, idFolder);
  // Taken before new records are added, because the end of the sync has to know whether the folder
  // had any when it began.
  const bool HadRecords = Records.Count() > 0;
  // A folder without records is listed whole.
  if (!HadRecords)
    Token.clear();
  FFolderSyncType = Folder->GetSyncType();
  MailLogAdd(FidThread, "SyncInfo.Count " + QString::number(Records.Count()));
  FMessages = std::make_unique<TMessageList>(DB());
  FMessages->LoadFromFolder(idFolder, false);
  MailLogAdd(FidThread, "Messages.Count " + QString::number(FMessages->Count()));
  if (FCancel)
    return;

  FRules = std::make_unique<TMailRuleList>(DB());
  FRules->LoadEnabled();
  FRules->LoadCondActions();
  FRules->OnMarkRead = [this](TMessage& Message) { OnRuleFlags("OnMarkRead", Message, ReadBody); };
  FRules->OnMarkUnRead = [this](TMessage& Message) { OnRuleFlags("OnMarkUnRead", Message, UnreadBody); };
  FRules->OnFlagMessage = [this](TMessage& Message) { OnRuleFlags("OnFlagMessage", Message, FlaggedBody); };
  // Tags have no counterpart at the service.
  FRules->OnTagMessage = [this](TMessage& Message) {
    MailLogAdd(FidThread, "OnTagMessage " + QString::number(Message.GetidItem()));
  };
  // A rule's copy is copied on the service too; the target's next sync pairs the two.
  FRules->OnCopyMessage = [this](TMessage& Message, int32_t, int32_t ToFolder) {
    MailLogAdd(FidThread,
               "OnCopyMessage " + QString::number(Message.GetidItem()) + " to folder " + QString::number(ToFolder));
    const QString GraphID = GetMessageIDStr(Message.GetidItem());
    const QString Target = GetFolderIDStr(ToFolder);
    if (!GraphID.isEmpty() && !Target.isEmpty())
      FOutlookCom->CopyMailMessageByID(GraphID, Target);
    NotifyFolder(ToFolder);
  };
  FRules->OnForwardMessage = [this](TMessage& Message, const QString& Recipients) {
    OnForwardMessage(Message, Recipients);
  };
  FRules->OnCheckInvite = [](TMessage& Message) { CheckInvite(Message); };
  // A rule that needs the body gets it fetched here on demand; a message that is already whole
  // costs no request.
  FRules->OnLoadMessage = [this](TMessage& Message) {
    if (Message.FullLoaded())
      return;
    const QByteArray Source = FOutlookCom->LoadMIME(GetMessageIDStr(Message.GetidItem()));
    if (!Source.isEmpty())
      Message.SetSourceText(Source);
  };
  if (FAccount->GetSpamFilter())
    // The filter is the vault's, one for the process: made on the main thread's connection.
    Synchronize([this] { FFilter = GetSpamFilter(MainDB()); });

  bool Listing = false;
  QString NewToken = Token;
  // A service folder without messages is still asked when there is a token, since the changes may
  // consist of deletions.
  if (Server->TotalItemCount() > 0 || !Token.isEmpty())
  {
    MailLogAdd(FidThread, "Delta " + Token);
    if (!Token.isEmpty())
    {
      try
      {
        NewToken = FOutlookCom->LoadMailMessagesSync(GraphFolder, Token, false, true);
      }
      catch (const std::exception& E)
      {
        // An expired token: the folder is read from scratch once.
        MailLogAdd(FidThread, QString::fromUtf8(E.what()));
        Token.clear();
        NewToken = FOutlookCom->LoadMailMessagesSync(GraphFolder, QString(), false, true);
      }
    }
    else
    {
      // With no local messages there is nothing to pair or compare, so each message is filed as it
      // arrives and the passes for an existing folder are left out.
      if (FMessages->Count() == 0 && Mail::IsSynchronisedFolder(FFolderSyncType))
      {
        Listing = true;
        FOutlookCom->OnItemReceived = [this](TOutlookCom&, TOCMailMessage* Message, int) {
          if (Message && !Message->IsDeleted())
            OnItemReceived(*Message);
        };
      }
      FOutlookCom->LoadMailMessages(GraphFolder, false, true);
    }
  }
  MailLogAdd(FidThread, "MailMessagesCount " + QString::number(FOutlookCom->MailMessagesCount()));
  if (FCancel)
    return;

  if (!Listing)
  {
    // The server messages of this batch by the remote ids of their records.
    QHash<int64_t, TOCMailMessage*> Known;
    // Local messages to delete, collected here and removed after the records are committed.
    // FMessages still contains them, which is why the flag pass has to skip these ids.
    QList<int64_t> LocalDeletes;
    // Opened with the first record to delete, so that a sync without deletions takes no write
    // transaction for the records.
    std::unique_ptr<TWriteTransaction> Transaction;
    FWorkCountMax = FOutlookCom->MailMessagesCount() + Records.Count();
    for (int i = 0; i < FOutlookCom->MailMessagesCount(); ++i)
    {
      TOCMailMessage* Graph = FOutlookCom->GetMailMessage(i);
      const int Index = Records.IndexOfSyncInfo(false, GetStrHashInt64(Graph->ID()));
      if (Graph->IsDeleted())
      {
        if (Index >= 0)
        {
          TSyncInfo* Record = Records.Get(Index);
          MailLogAdd(FidThread, "Deleted ID=" + Record->FIDStr + u' ' + QString::number(Record->FidLocalRecord));
          LocalDeletes << Record->FidLocalRecord;
          if (!Transaction)
            Transaction = std::make_unique<TWriteTransaction>(DB(), false);
          Records.Delete(Index, true);
        }
      }
      else if (Index >= 0)
        Known.insert(Records.Get(Index)->FidRecord, Graph);
      ++FWorkCount;
      if (FCancel)
        return;
    }
    // What the vault deleted goes on the service. A delta names only changes: a record whose
    // message the delta did not name stays.
    QHash<int64_t, TMessage*> Local;
    for (int i = 0; i < FMessages->Count(); ++i)
      Local.insert(FMessages->Get(i)->GetidItem(), FMessages->Get(i));
    // Runs backwards, because deleting entry i moves the later ones down and a forward loop would
    // skip one.
    for (int i = Records.Count() - 1; i >= 0; --i)
    {
      TSyncInfo* Record = Records.Get(i);
      if (Local.contains(Record->FidLocalRecord))
        continue;
      MailLogAdd(FidThread, "Deleted id=" + QString::number(Record->FidLocalRecord) + u' ' + Record->FIDStr);
      try
      {
        FOutlookCom->DeleteMailMessageByID(Record->FIDStr, false);
      }
      catch (const std::exception&)
      {
        // Gone there already, or refused: the record goes either way.
      }
      if (!Transaction)
        Transaction = std::make_unique<TWriteTransaction>(DB(), false);
      Known.remove(Record->FidRecord);
      Records.Delete(i, true);
    }
    if (Transaction)
      Transaction->Commit();
    if (!LocalDeletes.isEmpty())
    {
      MailLogAdd(FidThread, "Delete local " + QString::number(LocalDeletes.size()));
      TWriteTransaction Deletes(DB(), false);
      for (const int64_t id : LocalDeletes)
        DB().ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), id, true);
      Deletes.Commit();
      // Sent after the commit, so that a receiver which loads the folder again finds the messages
      // gone.
      NotifyFolder(idFolder);
    }
    if (FCancel)
      return;

    // The service's flags come down to the paired messages; the unpaired ones stay for
    // pairing.
    NextStep(FMessages->Count());
    std::vector<TMessage*> Unpaired;
    for (int i = FMessages->Count() - 1; i >= 0; --i)
    {
      TMessage* Message = FMessages->Get(i);
      if (LocalDeletes.contains(Message->GetidItem()))
        continue;
      const int Index = Records.IndexOfSyncInfo(true, Message->GetidItem());
      if (Index < 0)
      {
        Unpaired.push_back(Message);
        continue;
      }
      // A paired message that this batch did not name has no entry in Known and is left as it is.
      if (TOCMailMessage* Graph = Known.value(Records.Get(Index)->FidRecord))
      {
        // GetUnread and IsRead are opposites, so equal values mean a difference: true on both
        // sides is a message read on the service and still unread here.
        bool Changed = Message->GetUnread() == Graph->IsRead() ||
                       Message->GetFlagged() != (Graph->FollowupFlagStatus() == ffsFlagged);
        if (Changed)
        {
          Message->SetUnread(!Graph->IsRead());
          Message->SetFlagged(Graph->FollowupFlagStatus() == ffsFlagged);
        }
        // A folder of type 2 keeps whole messages, so a copy with headers only is completed here
        // and stored even when its flags already agree.
        if (FFolderSyncType == 2 && !Message->FullLoaded())
          if (const QByteArray Source = FOutlookCom->LoadMIME(Graph->ID()); !Source.isEmpty())
          {
            Message->SetSourceText(Source);
            Changed = true;
          }
        if (Changed)
        {
          Message->Store(false, true, true);
          NotifyFolder(idFolder);
          MailMessageChanged(Message->GetidItem());
        }
      }
      ++FWorkCount;
      if (FCancel)
        return;
    }

    // New messages: a local one the same pairs, the others come in by the sync type.
    NextStep(FOutlookCom->MailMessagesCount());
    QList<TOCMailMessage*> Left;
    for (int i = 0; i < FOutlookCom->MailMessagesCount(); ++i)
    {
      TOCMailMessage* Graph = FOutlookCom->GetMailMessage(i);
      if (Graph->IsDeleted() || Records.IndexOfSyncInfo(false, GetStrHashInt64(Graph->ID())) >= 0)
        continue;
      // A local message without a record is tied to its equal instead of coming in a second time.
      // It leaves Unpaired once used, so that two equal service messages do not share one local
      // message.
      auto Same =
        std::find_if(Unpaired.begin(), Unpaired.end(), [&](TMessage* Local) { return IsEqual(*Local, *Graph); });
      if (Same != Unpaired.end())
      {
        Records.Get(Records.Add(GetStrHashInt64(Graph->ID()), (*Same)->GetidItem(), Graph->ID()))
          ->Store(idFolder, false);
        Unpaired.erase(Same);
        ++FWorkCount;
      }
      else if (FFolderSyncType == 2)
        NewMessage(*Graph, true, false);
      else if (Mail::IsSynchronisedFolder(FFolderSyncType))
      {
        // Type 1 takes headers only; the other types do so for read messages older than 30 days.
        // Unlike in OnItemReceived, a wanted body is fetched at once and not queued.
        const bool Headers =
          !SpamCandidate(*Graph) &&
          (FFolderSyncType == 1 || (Graph->IsRead() && GetMessageDate(*Graph) < Clock::Now() - WholeDays));
        NewMessage(*Graph, !Headers, false);
      }
      if (FCancel)
        return;
    }
    // Local messages the service never had: a copy without its body goes, a whole one is
    // uploaded.
    QStringList Uploads;
    QList<int64_t> HeaderCopies;
    for (TMessage* Message : Unpaired)
      if (Message->FullLoaded())
        Uploads << QString::number(Message->GetidItem());
      else
        HeaderCopies << Message->GetidItem();
    // Both steps are for synchronised folders; elsewhere messages that exist only locally are
    // neither deleted nor uploaded.
    if (!HeaderCopies.isEmpty() && Mail::IsSynchronisedFolder(FFolderSyncType))
    {
      MailLogAdd(FidThread, "Delete local " + QString::number(HeaderCopies.size()));
      TWriteTransaction Deletes(DB(), false);
      for (const int64_t id : HeaderCopies)
        DB().ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), id, true);
      Deletes.Commit();
      NotifyFolder(idFolder);
    }
    if (!Uploads.isEmpty() && Mail::IsSynchronisedFolder(FFolderSyncType))
    {
      MailLogAdd(FidThread, "Store new msg " + Uploads.join(u','));
      // Queued and not uploaded here, so the token below is stored without waiting for the
      // uploads.
      FManager.AddAction(acAppendMessage, idFolder, Uploads.join(u','));
    }
    FWorkCount = int32_t(FWorkCountMax);
  }

  // The token advances only here, at the end of a whole sync. A folder listed whole gets its
  // first token once its messages have records.
  FOutlookCom->OnItemReceived = {};
  // On a first sync HadRecords is false and the token stays empty. The second sync lists the whole
  // folder again, matches it by the records now present, and asks for the first token here. The
  // messages this call brings are dropped, as only the token is wanted.
  if (NewToken.isEmpty() && HadRecords)
  {
    NewToken = FOutlookCom->LoadMailMessagesSync(GraphFolder, QString(), false, true);
    FOutlookCom->ClearMailMessages();
  }
  MailLogAdd(FidThread, "Delta " + NewToken);
  FolderRecord->SetID2Str(NewToken);
  FolderRecord->Store(0, false);
  SendOutbox();
  MailLogAdd(FidThread, "SyncFolder end");
}

// Makes a local folder on the service and stores the pair. Missing parents are made first by
// recursion: with A recorded and B and C not, a call for C in B in A makes B under A and then C
// under B. False means that the folder's type is not synchronised, a parent could not be made, or
// the service gave no id.
bool TExchangeThread::CreateFolder(TMailFolder& Folder, bool& Changed)
{
  if (!Mail::IsSynchronisedFolder(Folder.GetSyncType()))
    return false;
  TSyncInfoList& Records = SyncInfo();
  QString ParentID;
  if (Folder.GetidParent() != 0)
  {
    TMailFolder* Parent = FAccount->FindFolder(Folder.GetidParent());
    if (Parent && Records.IndexOfSyncInfo(true, Parent->GetidItem()) < 0 && !CreateFolder(*Parent, Changed))
      return false;
    if (const int i = Records.IndexOfSyncInfo(true, Folder.GetidParent()); i >= 0)
      ParentID = Records.Get(i)->FIDStr;
  }
  MailLogAdd(FidThread, "CreateFolder " + Folder.GetName() + "  ParentID " + ParentID);
  const TOCMailFolder* Made = FOutlookCom->CreateMailFolder(Folder.GetName(), ParentID);
  if (!Made || Made->ID().isEmpty())
    return false;
  Records.Get(Records.Add(GetStrHashInt64(Made->ID()), Folder.GetidItem(), Made->ID()))->Store(0, false);
  Changed = true;
  return true;
}

// Brings the two folder trees in line. Records with a missing side are settled first, then the
// service's folders are matched to local ones, and EndSyncFolders finally gets callbacks for
// creating folders and queueing their syncs. Outdated records have to go before the matching, so
// that a special folder can be paired afresh.
void TExchangeThread::SyncFolders()
{
  MailLogAdd(FidThread, "SyncFolders begin");
  SetFStatus(GetLangStr(TextFolderTree));
  FOutlookCom->LoadMailFolders(QString(), true, true);
  MailLogAdd(FidThread, "MailFoldersCount " + QString::number(FOutlookCom->MailFoldersCount()));
  // An empty listing is not acted on: the first loop could otherwise take the recorded folders as
  // deleted on the service and remove them here.
  if (FCancel || FOutlookCom->MailFoldersCount() == 0)
    return;
  // A listing that missed a folder is no evidence that the folders it did not name are gone.
  const bool Whole = FOutlookCom->MailFoldersComplete();
  if (!Whole)
    MailLogAdd(FidThread, FOutlookCom->MailFoldersError());
  FWorkCount = 0;
  bool Changed = false;
  TSyncInfoList& Records = SyncInfo();
  Records.Load(FidAccount, 0);
  TMailFolderList& Folders = FAccount->GetFolders();
  FAccount->LoadFolders();
  // Read after the load and before the loops below change the list; an account without local
  // folders counts as a first sync.
  const bool FirstSync = Folders.Count() == 0;
  FWorkCountMax = FOutlookCom->MailFoldersCount() + Records.Count() + Folders.Count();

  for (int i = Records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo* Record = Records.Get(i);
    const int64_t idFolder = Record->FidLocalRecord;
    TOCMailFolder* Server = FOutlookCom->GetMailFolder(Record->FIDStr);
    TMailFolder* Folder = Folders.FindFolder(idFolder);
    // A folder on the service alone was deleted here and is deleted there too. One missing on the
    // service was deleted there, provided the listing is complete. If both sides exist the record
    // stays for the next loop, and if neither does it is simply dropped.
    if (Server && !Folder)
    {
      MailLogAdd(FidThread, "ServerDeleteFolder " + Server->DisplayName());
      try
      {
        FOutlookCom->DeleteMailFolderByID(Server->ID());
        Records.Delete(i, false);
      }
      catch (const std::exception&)
      {
        // The record stays: the next tree sync tries again.
      }
    }
    else if (!Server && Whole)
    {
      MailLogAdd(FidThread, "DeleteFolder " + QString::number(idFolder) + "  " + Record->FIDStr);
      if (Folder && Folder->GetType() >= 0)
      {
        // A special folder stays; a folder of its kind is matched to it again.
        MailLogAdd(FidThread, "DeleteError FolderType " + QString::number(Folder->GetType()));
        Records.Delete(i, false);
        continue;
      }
      if (Folder)
      {
        Folders.DeleteFolder(idFolder);
        Changed = true;
      }
      Records.Delete(i, false);
    }
    ++FWorkCount;
    if (FCancel)
      return;
  }

  for (int i = 0; i < FOutlookCom->MailFoldersCount(); ++i)
  {
    TOCMailFolder* Server = FOutlookCom->GetMailFolder(i);
    // The parent is found through its record, so a new parent has to come before its children in
    // the listing. Without a record for it the folder goes to the top level, parent 0.
    int64_t idParent = 0;
    if (const int p = Records.IndexOfSyncInfo(false, GetStrHashInt64(Server->RawParentFolderID())); p >= 0)
      idParent = Records.Get(p)->FidLocalRecord;
    const int Index = Records.IndexOfSyncInfo(false, GetStrHashInt64(Server->ID()));
    TMailFolder* Folder = nullptr;
    if (Index >= 0)
      Folder = Folders.FindFolder(Records.Get(Index)->FidLocalRecord);
    else
    {
      // With no record yet, the local folder is looked up by name, parent and the word for its
      // kind. If this gives null, the service's folder is passed over.
      Folder = FAccount->FindFolder(Server->DisplayName(), idParent, true, KindAttributes(Server->FolderType()), true,
                                    &Records);
      if (Folder && Folder->GetType() < 0 && Server->FolderType() != ocmftNoType)
      {
        // A folder of the service's own the program has no use for.
        Folder->SetSystemFolder(true);
        Folder->SetSyncType(-1);
      }
    }
    if (!Folder)
      continue;
    if (Folder->GetidParent() != idParent)
      Folder->SetidParent(idParent);
    if (Folder->GetName() != Server->DisplayName())
      Folder->SetName(Server->DisplayName());
    StoreListedFolder(*FAccount, *Folder, FirstSync, Server->DisplayName());
    if (Index < 0)
    {
      MailLogAdd(FidThread, "FSyncInfo.Add " + Server->ID() + "  " + Folder->GetName() + " " +
                              QString::number(Folder->GetidItem()));
      Records.Get(Records.Add(GetStrHashInt64(Server->ID()), Folder->GetidItem(), Server->ID()))->Store(0, false);
      if (Mail::IsSynchronisedFolder(Folder->GetSyncType()))
        Changed = true;
    }
    ++FWorkCount;
    if (FCancel)
      return;
  }

  // An action with a negative folder id leaves the manager's first-sync mark as it was.
  if (FCurAction.idFolder >= 0)
    FManager.FFirstSync = FirstSync;
  // The first callback can still set Changed while folders are created; the second turns a folder
  // id into a queued acSyncFolder action, so the folder syncs run as actions of their own.
  EndSyncFolders(
    *FAccount, FirstSync, Changed, [&](TMailFolder& Folder) { return CreateFolder(Folder, Changed); },
    [this](int32_t idFolder) { FManager.AddAction(acSyncFolder, idFolder); });
}
