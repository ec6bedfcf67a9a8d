// The message actions of the IMAP worker: moves, uploads and body loads, each keeping the
// messages' records right when their UIDs change.
#include <QSet>

#include "foundation/core/LangTexts.h"
#include "foundation/db/DB.h"
#include "mail/NamedLog.h"
#include "mail/imap/IMAPThread.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MessageChanged.h"
#include "mail/threads/PendingRequests.h"
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "services/ical/MeetingReply.h"

namespace
{
constexpr int TextLoadingBody = /*lang*/ 8670;
}  // namespace

QString TIMAPThread::MailboxOf(int32_t idFolder)
{
  return GetFullFolderName(idFolder, QChar(FManager.FMailBoxSeparator.load()));
}

void TIMAPThread::CheckMessageFullLoaded(const QString& IDs)
{
  for (const QString& Text : IDs.split(u',', Qt::SkipEmptyParts))
  {
    const int64_t id = Text.trimmed().toLongLong();
    // A message with neither a body nor an attachment is a header copy: moved as it is, the
    // vault would keep no more of it than its headers once the server copy is elsewhere.
    if (DB().ReadFieldAsInt64(QStringLiteral("select idMessage from MessageView where Body is null and (select first 1 "
                                             "idAttachment from AttachmentNameView where idParent=idMessage) is null "
                                             "and idMessage=:P0"),
                              id) != id)
      continue;
    MailLogAdd(FidThread, "LoadMessage " + QString::number(id));
    const QString UID = UIDOf(id);
    if (UID.isEmpty())
      continue;
    const QByteArray Body = FIMAP->UIDRetrieveMsgBody(UID);
    if (Body.trimmed().isEmpty())
      continue;
    TMessageList Messages(DB());
    Messages.Load(QString::number(id));
    if (Messages.Count() == 0)
      continue;
    TMessage* Message = Messages.Get(0);
    Message->SetSourceText(Body);
    Message->Store(false, true, true);
    if (FCurAction.idFolder == FAccount->GetSpecialFolders(mftInbox))
      CheckInvite(*Message);
  }
}

void TIMAPThread::MoveMessages(int SeenChange)
{
  FAccount->LoadFolders();
  const int32_t idDestination = FCurAction.Data1.toInt();
  const QString Source = MailboxOf(FCurAction.idFolder);
  const QString Destination = MailboxOf(idDestination);
  const char* const Name = SeenChange > 0   ? "SeenAndMoveMessages"
                           : SeenChange < 0 ? "UnseenAndMoveMessages"
                                            : "MoveMessages";
  MailLogAdd(FidThread, SeenChange == 0 ? "MoveMessages From " + Source + " To " + Destination
                                        : Name + (u' ' + FCurAction.ID) + " To " + Destination);
  FWorkCount = 0;
  FWorkCountMax = SeenChange == 0 ? 1 : 2;
  SetFStatus(SeenChange == 0 ? QStringLiteral("Moving messages...") : QStringLiteral("Change flags..."));
  SetTask(Source);
  if (Source.isEmpty() || Destination.isEmpty() || !FIMAP->Select(Source) || FCancel)
    return;
  SyncInfo().Load(FidAccount, FCurAction.idFolder);
  CheckMessageFullLoaded(FCurAction.ID);
  const QString UIDs = ConvertIDToUIDStr(FCurAction.ID);
  if (UIDs.isEmpty())
    return;
  if (SeenChange != 0)
  {
    FIMAP->UIDStoreFlags(UIDs, QStringLiteral("\\Seen"), SeenChange > 0);
    FWorkCount = 1;
    SetFStatus(QStringLiteral("Moving messages..."));
  }
  // A move the server refuses leaves the records as they are: the messages are still where
  // the records say.
  if (!FIMAP->UIDMoveMsg(UIDs, Destination))
  {
    MailLogAdd(FidThread, Name + (u' ' + QString::fromUtf8(FIMAP->LastCompletion().Text)));
    SyncInfo().Clear();
    return;
  }
  if (!SetNewUIDFromCOPYUID(idDestination))
  {
    // The server did not tell the new UIDs: the old ones name nothing in the destination, and
    // the messages are looked for there.
    SyncInfo().Delete(FCurAction.ID, false);
    if (FIMAP->Select(Destination) && !FCancel)
      SetNewUID(idDestination, FCurAction.ID);
  }
  SyncInfo().Clear();
  FWorkCount = int32_t(FWorkCountMax);
  MailLogAdd(FidThread, SeenChange == 0 ? QStringLiteral("MoveMessagess end") : Name + QStringLiteral(" end"));
}

void TIMAPThread::AppendMessage()
{
  FAccount->LoadFolders();
  const int32_t idFolder = FCurAction.idFolder;
  const QString Mailbox = MailboxOf(idFolder);
  MailLogAdd(FidThread, "AppendMessage To " + Mailbox);
  SetTask(Mailbox);
  if (Mailbox.isEmpty() || !FIMAP->Select(Mailbox) || FCancel)
    return;
  TSyncInfoList& Records = SyncInfo();
  Records.Load(FidAccount, idFolder);
  TMessageList Messages(DB());
  Messages.Load(FCurAction.ID);
  FWorkCount = 0;
  FWorkCountMax = Messages.Count();
  QStringList WithoutUID;
  for (int i = 0; i < Messages.Count(); ++i)
  {
    TMessage* Message = Messages.Get(i);
    const int64_t id = Message->GetidItem();
    ++FWorkCount;
    SetFStatus(QStringLiteral("Append message %1...").arg(int(FWorkCount)));
    const int Record = Records.IndexOfSyncInfo(true, id);
    const QString OldUID = Record >= 0 ? QString::number(Records.Get(Record)->FidRecord) : QString();
    if (!Message->FullLoaded())
    {
      // A header copy has nothing to upload; its server copy stays the message's.
      continue;
    }
    MailLogAdd(FidThread, "AppendMsg " + QString::number(id));
    // The old server copy is touched only once the new one is there: flagged \Deleted before
    // a failed upload, it would go at the next expunge and the message with it, from the
    // server and every other client.
    if (!FIMAP->AppendMsgNoEncodeFromStream(Mailbox, Message->GetSourceFull(), Message->GetFlagsStr(),
                                            Message->GetCreated().ToQDateTime()))
    {
      MailLogAdd(FidThread, "AppendMsg " + QString::fromUtf8(FIMAP->LastCompletion().Text));
      continue;
    }
    MailLogAdd(FidThread, "AppendMsg OK");
    if (Record >= 0)
      Records.Delete(Record, false);
    if (!SetNewUIDFromAPPENDUID(id, idFolder))
      WithoutUID << QString::number(id);
    if (FCancel)
      return;
    if (!OldUID.isEmpty())
    {
      MailLogAdd(FidThread, "Store flags \\Deleted " + OldUID);
      if (Message->GetFlags() & mfDraft)
        FIMAP->UIDStoreFlags(OldUID, QStringLiteral("\\Draft"), false);
      FIMAP->UIDStoreFlags(OldUID, QStringLiteral("\\Deleted"), true);
    }
  }
  if (!WithoutUID.isEmpty())
  {
    FIMAP->Noop();
    SetNewUID(idFolder, WithoutUID.join(u','));
  }
  Records.Clear();
  MailLogAdd(FidThread, "AppendMessage end");
}

QString TIMAPThread::FindUID(const QString& ID)
{
  QString UID = ConvertIDToUIDStr(ID);
  if (UID.isEmpty())
  {
    SetNewUID(FCurAction.idFolder, ID);
    SyncInfo().Load(FidAccount, FCurAction.idFolder);
    UID = ConvertIDToUIDStr(ID);
  }
  return UID;
}

void TIMAPThread::LoadMessageBody()
{
  MailLogAdd(FidThread, "LoadMessageBody " + FCurAction.ID);
  SetFStatus(GetLangStr(TextLoadingBody));
  if (!SelectActionFolder())
    return;
  const QString UID = FindUID(FCurAction.ID);
  const QByteArray Body = UID.isEmpty() ? QByteArray() : FIMAP->UIDRetrieveMsgBody(UID);
  SyncInfo().Clear();
  if (Body.trimmed().isEmpty() || FCancel)
    return;
  TMessageList Messages(DB());
  Messages.Load(FCurAction.ID);
  if (Messages.Count() == 0)
    return;
  TMessage* Message = Messages.Get(0);
  Message->SetSourceText(Body);
  Message->Store(false, true, true);
  if (FCurAction.idFolder == FAccount->GetSpecialFolders(mftInbox))
    CheckInvite(*Message);
  FolderChanged(FCurAction.idFolder);
  MailMessageChanged(Message->GetidItem());
  MailLogAdd(FidThread, "LoadMessageBody end");
}

void TIMAPThread::LoadMessage()
{
  MailLogAdd(FidThread, "LoadMessage " + FCurAction.ID);
  SetFStatus(GetLangStr(TextLoadingBody));
  QByteArray Body;
  bool Ended = false;
  try
  {
    if (SelectActionFolder())
    {
      if (const QString UID = FindUID(FCurAction.ID); !UID.isEmpty())
        Body = FIMAP->UIDRetrieveMsgBody(UID);
      SyncInfo().Clear();
      Ended = !FCancel;
    }
  }
  catch (const std::exception& E)
  {
    // The caller waits for its message: the failure is its answer, not the worker's error.
    MailLogAdd(FidThread, QString::fromUtf8(E.what()));
  }
  if (FCancel)
    return;
  // The caller's object stays on the main thread: it gets the source there, or nothing when
  // none came, and only while it exists.
  TPendingRequests::Answer(FCurAction.Data1, Body.trimmed().isEmpty() ? QByteArray() : Body);
  if (Ended)
    MailLogAdd(FidThread, "LoadMessage end");
}
