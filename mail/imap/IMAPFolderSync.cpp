// The folder sync of the IMAP worker: one local folder and its mailbox brought into agreement by
// UID, and the intake of new server messages.
#include <QHash>
#include <QThread>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "foundation/db/DB.h"
#include "foundation/text/MailHeaders.h"
#include "mail/NamedLog.h"
#include "mail/imap/IMAPThread.h"
#include "mail/imap/PreparedMessages.h"
#include "mail/runs/IncomingFiling.h"
#include "mail/spam/SpamFilter.h"
#include "mail/threads/IMAPActions.h"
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
#include "services/ical/MeetingReply.h"

namespace
{
constexpr int TextSyncFolder = /*lang*/ 8669;
constexpr int TextReceiving = /*lang*/ 6034;
// Headers are fetched for at most this many new messages at a time, and what one fetch brings
// in is committed together.
constexpr int HeaderBatch = 500;
// Whole messages are fetched in sets of up to HeaderBatch messages and about this many bytes,
// one command each, and a set is filed and committed together.
constexpr qint64 SetBytes = 16 * 1024 * 1024;
// A message below this size comes whole into a spam-filtered Inbox, so that it can be judged.
constexpr int32_t SpamTestBytes = 1048576;
// A COPYUID code naming more UIDs than this is not believed.
constexpr int MaxCodeUIDs = 100000;

// Local ids or UIDs as comma text.
template <typename T>
QString CommaText(const QList<T>& Numbers)
{
  QStringList Texts;
  for (const T Number : Numbers)
    Texts << QString::number(Number);
  return Texts.join(u',');
}

// The UIDs of an IMAP UID set ("3:5,9"), in the order written; false for anything else or a set
// too large to be one message's answer.
bool ExpandUIDSet(const QByteArray& Set, QList<qint64>& UIDs)
{
  for (const QByteArray& Part : Set.split(','))
  {
    const QList<QByteArray> Ends = Part.split(':');
    if (Ends.size() > 2)
      return false;
    bool FirstOK = false, LastOK = false;
    const qint64 First = Ends[0].toLongLong(&FirstOK);
    const qint64 Last = Ends.size() == 2 ? Ends[1].toLongLong(&LastOK) : (LastOK = true, First);
    if (!FirstOK || !LastOK || First <= 0 || Last <= 0 || First > 0xFFFFFFFFLL || Last > 0xFFFFFFFFLL)
      return false;
    const qint64 Low = std::min(First, Last), High = std::max(First, Last);
    if (High - Low + UIDs.size() >= MaxCodeUIDs)
      return false;
    for (qint64 UID = Low; UID <= High; ++UID)
      UIDs << UID;
  }
  return !UIDs.isEmpty();
}

// The UIDs in sets to fetch whole, in their order: a set ends before the message that would take
// it past SetBytes or HeaderBatch messages; a larger message is a set of its own.
QList<QList<qint64>> FetchSets(const QList<qint64>& UIDs, const QHash<qint64, qint64>& Sizes)
{
  QList<QList<qint64>> Sets;
  qint64 Bytes = 0;
  for (const qint64 UID : UIDs)
  {
    const qint64 Size = Sizes.value(UID);
    if (Sets.isEmpty() || Sets.back().size() >= HeaderBatch || (Bytes + Size > SetBytes && !Sets.back().isEmpty()))
    {
      Sets.append(QList<qint64>());
      Bytes = 0;
    }
    Sets.back() << UID;
    Bytes += Size;
  }
  return Sets;
}

// What identifies a message across the two sides: its Message-ID without brackets, its first
// sender address, both lower-case, and its raw Date header.
struct TMessageKey
{
  QByteArray MessageID;
  QString Sender;
  QByteArray Date;
};

TMessageKey KeyOf(const QList<QByteArray>& Lines)
{
  TMessageKey Key;
  Key.MessageID = MailHeaders::RemoveBrackets(MailHeaders::GetHeaderValue("Message-ID", Lines).trimmed()).toLower();
  const QList<QByteArray> From = MailHeaders::ParseAddressList(MailHeaders::GetHeaderValue("From", Lines));
  Key.Sender = From.isEmpty() ? QString() : QString::fromUtf8(From.first()).toLower();
  Key.Date = MailHeaders::GetHeaderValue("Date", Lines).trimmed();
  return Key;
}
}  // namespace

int TIMAPThread::FindMessage(const QByteArray& Headers, int32_t ServerSize, const std::vector<TMessage*>& Candidates)
{
  const TMessageKey Server = KeyOf(MailHeaders::SplitHeaderLines(Headers));
  for (size_t i = 0; i < Candidates.size(); ++i)
  {
    const TMessageKey Local = KeyOf(Candidates[i]->GetHeaders().Lines());
    if (Local.Sender != Server.Sender || Local.MessageID != Server.MessageID)
      continue;
    // Two messages without a Message-ID are the same only when their sender, Date header and
    // size agree; an empty id alone would pair any two of them.
    if (Server.MessageID.isEmpty() &&
        (Server.Date.isEmpty() || Local.Date != Server.Date ||
         (ServerSize > 0 && Candidates[i]->GetSize() > 0 && Candidates[i]->GetSize() != ServerSize)))
      continue;
    return int(i);
  }
  return -1;
}

bool TIMAPThread::ParseCOPYUID(const QByteArray& Code, QList<qint64>& SourceUIDs, QList<qint64>& DestinationUIDs)
{
  SourceUIDs.clear();
  DestinationUIDs.clear();
  const QList<QByteArray> Words = Code.simplified().split(' ');
  if (Words.size() != 4 || Words[0].toUpper() != "COPYUID" || !ExpandUIDSet(Words[2], SourceUIDs) ||
      !ExpandUIDSet(Words[3], DestinationUIDs) || SourceUIDs.size() != DestinationUIDs.size())
  {
    SourceUIDs.clear();
    DestinationUIDs.clear();
    return false;
  }
  return true;
}

bool TIMAPThread::ParseAPPENDUID(const QByteArray& Code, qint64& UID)
{
  const QList<QByteArray> Words = Code.simplified().split(' ');
  bool Number = false;
  const qint64 Value = Words.size() == 3 && Words[0].toUpper() == "APPENDUID" ? Words[2].toLongLong(&Number) : 0;
  if (!Number || Value <= 0 || Value > 0xFFFFFFFFLL)
    return false;
  UID = Value;
  return true;
}

void TIMAPThread::FolderChanged(int32_t idFolder)
{
  QMetaObject::invokeMethod(
    &Notifier(), [idFolder] { emit Notifier().MailFolderChanged(idFolder); }, Qt::QueuedConnection);
}

std::set<int64_t> TIMAPThread::MessagesWithActions() const
{
  return FManager.MessagesWithActions(this);
}

void TIMAPThread::DeleteLocal(const QList<int64_t>& IDs)
{
  if (IDs.isEmpty())
    return;
  TWriteTransaction Transaction(DB(), false);
  TSQL& Delete = DB().PrepareWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"));
  for (const int64_t id : IDs)
  {
    Delete.Params(0).SetAsInt64(id);
    Delete.ExecQuery();
  }
  Transaction.Commit();
  if (TNewMail* NewMail = GetNewMail())
    NewMail->Delete(CommaText(IDs));
  FolderChanged(FCurAction.idFolder);
}

bool TIMAPThread::SetNewUIDFromCOPYUID(int32_t idDestination)
{
  // A server that did not announce UIDPLUS promises nothing about what its codes mean.
  if (!FIMAP->HasCapability(QStringLiteral("UIDPLUS")))
    return false;
  // Source UID to destination UID, from every code of the answer.
  QHash<qint64, qint64> NewUIDs;
  for (const QByteArray& Code : FIMAP->UIDPlusCodes())
  {
    QList<qint64> Sources, Destinations;
    if (ParseCOPYUID(Code, Sources, Destinations))
      for (qsizetype i = 0; i < Sources.size(); ++i)
        NewUIDs.insert(Sources[i], Destinations[i]);
  }
  if (NewUIDs.isEmpty())
    return false;
  // The records go over together, in the open batch or a transaction of their own.
  TWriteTransaction Transaction(DB(), FBatch != nullptr);
  for (int i = SyncInfo().Count() - 1; i >= 0; --i)
  {
    TSyncInfo* Record = SyncInfo().Get(i);
    const auto Found = NewUIDs.constFind(Record->FidRecord);
    if (Found == NewUIDs.cend())
      continue;
    MailLogAdd(FidThread, "Set " + QString::number(Record->FidLocalRecord) + "=" + QString::number(*Found));
    Record->SetidRecord(*Found);
    // A record moves to the destination's partition even where the UID stays the same there.
    Record->FChanged = true;
    Record->Store(idDestination, true);
    // The record belongs to the destination's partition now.
    SyncInfo().DropFromList(i);
    NewUIDs.erase(Found);
  }
  Transaction.Commit();
  return NewUIDs.isEmpty();
}

bool TIMAPThread::SetNewUIDFromAPPENDUID(int64_t idMessage, int32_t idFolder)
{
  qint64 UID = 0;
  if (!FIMAP->HasCapability(QStringLiteral("UIDPLUS")) || FIMAP->UIDPlusCodes().isEmpty() ||
      !ParseAPPENDUID(FIMAP->UIDPlusCodes().constLast(), UID))
    return false;
  MailLogAdd(FidThread, "Set New " + QString::number(idMessage) + "=" + QString::number(UID));
  TSyncInfoList Records(DB(), stIMAP);
  Records.Load(FidAccount, idFolder);
  if (const int i = Records.IndexOfSyncInfo(true, idMessage); i >= 0)
    Records.Get(i)->SetidRecord(UID);
  else
    Records.Add(UID, idMessage, QString());
  Records.Store(false, false);
  return true;
}

void TIMAPThread::SetNewUID(int32_t idFolder, const QString& IDs)
{
  TMessageList Messages(DB());
  Messages.Load(IDs);
  std::vector<TMessage*> Candidates;
  for (int i = 0; i < Messages.Count(); ++i)
    Candidates.push_back(Messages.Get(i));
  if (Candidates.empty())
    return;
  const int64_t LastUID = std::max<int64_t>(FolderGetLastUID(DB(), idFolder), 0);
  MailLogAdd(FidThread, "RetrieveMsgInfo LastUID " + QString::number(LastUID));
  TMessageInfoList Infos;
  if (!FIMAP->UIDRetrieveMsgsInfo(QString::number(LastUID + 1) + ":*", Infos, false, false))
    return;
  MailLogAdd(FidThread, "RetrieveMsgInfo " + QString::number(Infos.size()));
  TSyncInfoList Records(DB(), stIMAP);
  Records.Load(FidAccount, idFolder);
  QList<qint64> Unrecorded;
  for (const TMessageInfo& Info : Infos)
    if (Info.UID > LastUID && Records.IndexOfSyncInfo(false, Info.UID) < 0)
      Unrecorded << Info.UID;
  MailLogAdd(FidThread, "New UID " + CommaText(Unrecorded));
  if (Unrecorded.isEmpty() || !FIMAP->UIDRetrieveMsgsInfo(PackUIDStr(Unrecorded), Infos, true, false))
    return;
  for (qsizetype i = Infos.size() - 1; i >= 0 && !Candidates.empty(); --i)
  {
    const int Found = FindMessage(Infos[i].Headers, Infos[i].Size, Candidates);
    if (Found < 0)
      continue;
    const int64_t id = Candidates[size_t(Found)]->GetidItem();
    Candidates.erase(Candidates.begin() + Found);
    const int Index = Records.IndexOfSyncInfo(true, id);
    MailLogAdd(FidThread,
               (Index < 0 ? "Set New " : "Set ") + QString::number(id) + "=" + QString::number(Infos[i].UID));
    TSyncInfo* Record = Index < 0 ? Records.Get(Records.Add(Infos[i].UID, id, QString())) : Records.Get(Index);
    Record->SetidRecord(Infos[i].UID);
    try
    {
      Record->Store();
    }
    catch (const std::exception& E)
    {
      // The pairing holds for this run; the next sync pairs the two again.
      MailLogAdd(FidThread, QString::fromUtf8(E.what()));
    }
  }
}

void TIMAPThread::NewMessageProc(const QString& UID, const QByteArray& Source, const QString& FlagsStr, bool& Cancel,
                                 int MsgSize, std::unique_ptr<TMessage> Prepared)
{
  if (FCancel)
  {
    Cancel = true;
    return;
  }
  const bool HasSource = Prepared != nullptr;
  TMessage* Message = HasSource ? static_cast<TMessage*>(FMessages->Add(std::move(Prepared))) : FMessages->AddNew();
  const int MessageIndex = FMessages->Count() - 1;
  SetFStatus(GetLangStr(TextReceiving).replace(QLatin1String("%d"), QString::number(FWorkCount + 1)));
  const int32_t idFolder = FCurAction.idFolder;
  const int RecordIndex = SyncInfo().Add(UID.toLongLong(), 0, QString());
  TSyncInfo* Record = SyncInfo().Get(RecordIndex);
  const bool InBatch = FBatch != nullptr;
  auto StoreRecord = [&](int32_t idDatabase) { Record->Store(idDatabase, InBatch); };
  try
  {
    Message->SetidFolder(idFolder);
    Message->SetidAccount(FidAccount);
    Message->SetMessageStatus(msNew);
    if (!HasSource)
      Message->SetSourceText(Source);
    Message->SetFlagsStr(FlagsStr);
    if (MsgSize != 0)
      Message->SetSize(MsgSize);
    Message->FDoNotNotify = FFirstSync;
    Record->FidLocalRecord = Message->GetidItem();

    TIncomingFiling Options;
    Options.idThread = FidThread;
    Options.InTransaction = InBatch;
    const int32_t idAccount = FidAccount;
    Options.OnSpamFolderCreated = [idAccount] {
      QMetaObject::invokeMethod(
        &Notifier(), [idAccount] { emit Notifier().MailFolderTreeChanged(idAccount); }, Qt::QueuedConnection);
    };
    const TIncomingResult Result = FileIncomingMessage(*Message, *FAccount, *FRules, FFilter.get(), Options);
    const QChar Separator(FManager.FMailBoxSeparator.load());
    // The server copy follows where the filing put the message; its record goes along when the
    // server tells the new UID, else the destination's sync pairs the two.
    auto MoveOnServer = [&](int32_t idTarget) {
      if (FIMAP->UIDMoveMsg(UID, GetFullFolderName(idTarget, Separator)))
        SetNewUIDFromCOPYUID(idTarget);
    };
    if (Result.Spam)
      MoveOnServer(FAccount->GetSpecialFolders(mftSpam));
    else if (Result.Deleted)
    {
      FIMAP->UIDStoreFlags(UID, QStringLiteral("\\Seen"), true);
      MoveOnServer(FAccount->GetSpecialFolders(mftDeletedItems));
    }
    else if (Message->GetidFolder() == idFolder)
      StoreRecord(0);
    else if (TMailFolder* Target = FAccount->FindFolder(Message->GetidFolder()))
    {
      if (Mail::IsSynchronisedFolder(Target->GetSyncType()))
        MoveOnServer(Target->GetidItem());
      else
        FIMAP->UIDStoreFlags(UID, QStringLiteral("\\Deleted"), true);
    }
    else
      // Moved to another account's folder: the server copy goes.
      FIMAP->UIDStoreFlags(UID, QStringLiteral("\\Deleted"), true);
  }
  catch (...)
  {
    if (const int i = SyncInfo().IndexOfSyncInfo(false, UID.toLongLong()); i >= 0)
      SyncInfo().DropFromList(i);
    FMessages->DropFromList(MessageIndex);
    throw;
  }
  if (const int i = SyncInfo().IndexOfSyncInfo(false, UID.toLongLong()); i >= 0)
    SyncInfo().DropFromList(i);
  ++FWorkCount;
  FMessages->DropFromList(MessageIndex);
}

QHash<qint64, TFetchedMessage> TIMAPThread::FetchSet(const QList<qint64>& UIDs, const QHash<qint64, qint64>& Sizes)
{
  QHash<qint64, qint64> Asked;
  for (const qint64 UID : UIDs)
    Asked.insert(UID, Sizes.value(UID));
  QList<TFetchedMessage> Messages;
  if (!FIMAP->UIDRetrieveMsgSet(PackUIDStr(UIDs), Asked, Messages))
    // What did not come has no record and is asked for again by the next sync.
    MailLogAdd(FidThread, "Load msg " + QString::fromUtf8(FIMAP->LastCompletion().Text));
  QHash<qint64, TFetchedMessage> ByUID;
  for (TFetchedMessage& Message : Messages)
    ByUID.insert(Message.UID, std::move(Message));
  return ByUID;
}

bool TIMAPThread::TakeWhole(const TMessageInfo& Info) const
{
  // Beyond the cap no answer would be read: such a message stays a header copy.
  if (Info.Size > FIMAP->MaxMessageSize())
    return false;
  const bool Unseen = !Info.FlagsStr.toLower().contains(QLatin1String("\\seen"));
  if (FAccount->GetSpamFilter() && Info.Size < SpamTestBytes && FInInbox && Unseen)
    return true;
  if (FFolderSyncType != 4)
    return false;
  if (Unseen)
    return true;
  const TDateTime Sent =
    StrInternetToLocalDateTime(QString::fromLatin1(MailHeaders::GetHeaderValue("Date", Info.Headers)));
  return !Sent.IsNone() && Sent.ToQDate() == Clock::Now().ToQDate();
}

bool TIMAPThread::TakeInHeaders(QList<qint64> Queue)
{
  while (!Queue.isEmpty())
  {
    QList<qint64> Batch = Queue.mid(std::max<qsizetype>(0, Queue.size() - HeaderBatch));
    Queue.resize(Queue.size() - Batch.size());
    TMessageInfoList Infos;
    if (!FIMAP->UIDRetrieveMsgsInfo(PackUIDStr(Batch), Infos, true, false))
    {
      MailLogAdd(FidThread, "Load headers " + QString::fromUtf8(FIMAP->LastCompletion().Text));
      return false;
    }
    MailLogAdd(FidThread, "Load headers " + QString::number(Infos.size()));
    // Rules write in transactions of their own, as does making the Spam folder: where either
    // may happen each message is filed on its own.
    const bool OwnWrites =
      FInInbox && (FRules->Count() > 0 || (FAccount->GetSpamFilter() && FAccount->GetSpecialFolders(mftSpam) == 0));
    if (!OwnWrites)
      FBatch = std::make_unique<TWriteTransaction>(DB(), false);
    // The messages that come whole, fetched a set ahead of where the intake has got to, so
    // that the intake keeps the server's order.
    QHash<qint64, TFetchedMessage> Fetched;
    for (qsizetype Index = 0; Index < Infos.size(); ++Index)
    {
      const TMessageInfo& Info = Infos[Index];
      QThread::yieldCurrentThread();
      if (FCancel)
        break;
      const QString UID = QString::number(Info.UID);
      if (const int Found = FindMessage(Info.Headers, Info.Size, FUnpaired); Found >= 0)
      {
        const int64_t id = FUnpaired[size_t(Found)]->GetidItem();
        FUnpaired.erase(FUnpaired.begin() + Found);
        const int Index = SyncInfo().IndexOfSyncInfo(true, id);
        TSyncInfo* Record = Index < 0 ? SyncInfo().Get(SyncInfo().Add(Info.UID, id, QString())) : SyncInfo().Get(Index);
        Record->SetidRecord(Info.UID);
        try
        {
          Record->Store(0, FBatch != nullptr);
        }
        catch (const std::exception& E)
        {
          MailLogAdd(FidThread, QString::fromUtf8(E.what()));
        }
        ++FWorkCount;
        continue;
      }
      if (FFolderSyncType != 1 && FFolderSyncType != 4)
        continue;
      bool Cancel = false;
      if (TakeWhole(Info))
      {
        if (!Fetched.contains(Info.UID))
        {
          QList<qint64> Ahead;
          QHash<qint64, qint64> Sizes;
          qint64 Bytes = 0;
          for (qsizetype Next = Index; Next < Infos.size() && Bytes < SetBytes && Ahead.size() < HeaderBatch; ++Next)
            if (TakeWhole(Infos[Next]) && (Next == Index || FindMessage(Infos[Next].Headers, Infos[Next].Size,
                                                                         FUnpaired) < 0))
            {
              Ahead << Infos[Next].UID;
              Sizes.insert(Infos[Next].UID, Infos[Next].Size);
              Bytes += Infos[Next].Size;
            }
          Fetched = FetchSet(FetchSets(Ahead, Sizes).value(0), Sizes);
        }
        if (const auto Found = Fetched.constFind(Info.UID); Found != Fetched.cend())
          NewMessageProc(UID, Found->Source, Found->FlagsStr, Cancel, 0);
      }
      else
        NewMessageProc(UID, Info.Headers + "\r\n\r\n", Info.FlagsStr, Cancel, Info.Size);
    }
    if (FBatch)
    {
      // A cancelled batch goes whole; its messages have no record and come again next time.
      if (!FCancel)
        FBatch->Commit();
      FBatch.reset();
    }
    if (FCancel)
      return true;
  }
  return true;
}

void TIMAPThread::TakeInWhole(const QList<qint64>& NewUIDs)
{
  MailLogAdd(FidThread, "Load msg " + CommaText(NewUIDs));
  // The sets in the server's order, a batch of sizes asked for just before its first set: what
  // each set may take, and what is too large to take.
  QHash<qint64, qint64> Sizes;
  QList<qint64> TooLarge;
  QList<QList<qint64>> Pending;
  qsizetype NextBatch = 0;
  bool SizesRead = true;
  auto NextSet = [&](QList<qint64>& Set) {
    while (Pending.isEmpty() && SizesRead && NextBatch < NewUIDs.size() && !FCancel)
    {
      const QList<qint64> Batch = NewUIDs.mid(NextBatch, HeaderBatch);
      NextBatch += HeaderBatch;
      QHash<qint64, qint64> BatchSizes;
      SizesRead = FIMAP->UIDRetrieveMsgSizes(PackUIDStr(Batch), BatchSizes);
      if (!SizesRead)
        // The rest waits for the next sync.
        MailLogAdd(FidThread, "Load sizes " + QString::fromUtf8(FIMAP->LastCompletion().Text));
      QList<qint64> Whole;
      for (const qint64 UID : Batch)
        if (const auto Size = BatchSizes.constFind(UID); Size != BatchSizes.cend())
        {
          Sizes.insert(UID, *Size);
          (*Size > FIMAP->MaxMessageSize() ? TooLarge : Whole) << UID;
        }
      Pending = FetchSets(Whole, Sizes);
    }
    if (Pending.isEmpty())
      return false;
    Set = Pending.takeFirst();
    return true;
  };
  auto Prepare = [&](const QList<qint64>& Set) {
    return std::make_unique<TPreparedMessages>(*FMessages, Set, FetchSet(Set, Sizes));
  };
  // Each set is made ready on other threads. Where filing sends no commands of its own (no
  // rules, no spam test) the next set is fetched and made ready while this one is filed.
  const bool FetchAhead = !FInInbox || (FRules->Count() == 0 && !FAccount->GetSpamFilter());
  std::unique_ptr<TPreparedMessages> Next;
  QList<qint64> Set;
  // The messages taken in are the list's only unstored ones, each made here with a new id:
  // none is looked for in the vault.
  const TZELKItemList::TStoreBatch Fresh(*FMessages, TZELKItemList::TStoreBatch::FreshItems);
  while (!FCancel)
  {
    std::unique_ptr<TPreparedMessages> Current = std::move(Next);
    if (!Current && NextSet(Set))
      Current = Prepare(Set);
    if (!Current)
      break;
    Current->Wait();
    // A fetch that fails is reported once this set is filed.
    std::exception_ptr AheadError;
    if (FetchAhead)
      try
      {
        if (NextSet(Set))
          Next = Prepare(Set);
      }
      catch (...)
      {
        AheadError = std::current_exception();
      }
    const bool OwnWrites = FInInbox && FRules->Count() > 0;
    if (!OwnWrites)
      FBatch = std::make_unique<TWriteTransaction>(DB(), false);
    for (const qint64 UID : Current->UIDs())
    {
      QThread::yieldCurrentThread();
      if (FCancel)
        break;
      bool Cancel = false;
      if (const TFetchedMessage* Found = Current->Fetched(UID))
        NewMessageProc(QString::number(UID), Found->Source, Found->FlagsStr, Cancel, 0, Current->Take(UID));
    }
    if (FBatch)
    {
      // A cancelled set goes whole; its messages have no record and come again next time.
      if (!FCancel)
        FBatch->Commit();
      FBatch.reset();
    }
    if (AheadError && !FCancel)
      std::rethrow_exception(AheadError);
  }
  // Beyond the cap no answer would be read: these come as header copies.
  if (!TooLarge.isEmpty() && !FCancel)
    MailLogAdd(FidThread, "Too large " + CommaText(TooLarge));
  for (qsizetype First = 0; First < TooLarge.size() && !FCancel; First += HeaderBatch)
  {
    TMessageInfoList Infos;
    FIMAP->UIDRetrieveMsgsInfo(PackUIDStr(TooLarge.mid(First, HeaderBatch)), Infos, true, false);
    for (const TMessageInfo& Info : Infos)
    {
      bool Cancel = false;
      if (!FCancel)
        NewMessageProc(QString::number(Info.UID), Info.Headers + "\r\n\r\n", Info.FlagsStr, Cancel, Info.Size);
    }
  }
}

bool TIMAPThread::SyncDeletions(const TMessageInfoList& Infos, std::vector<int>& InfoTags)
{
  TSyncInfoList& Records = SyncInfo();
  FWorkCountMax = Records.Count();
  QHash<qint64, int> ByUID;
  ByUID.reserve(Infos.size());
  for (int i = 0; i < Infos.size(); ++i)
    ByUID.insert(Infos[i].UID, i);
  QHash<int64_t, TMessage*> Local;
  for (TMessage* Message : FUnpaired)
    Local.insert(Message->GetidItem(), Message);
  const std::set<int64_t> Busy = MessagesWithActions();

  QList<int64_t> LocalDeletes;
  QList<qint64> ServerDeletes;
  // The record deletions of this step go together; a cancel rolls them back at once, and the
  // next sync does them again.
  std::unique_ptr<TWriteTransaction> Transaction;
  auto Open = [&] {
    if (!Transaction)
      Transaction = std::make_unique<TWriteTransaction>(DB(), false);
  };
  for (int i = Records.Count() - 1; i >= 0; --i)
  {
    TSyncInfo* Record = Records.Get(i);
    const auto Info = ByUID.constFind(Record->FidRecord);
    TMessage* Message = Local.value(Record->FidLocalRecord);
    if (Info == ByUID.cend())
    {
      if (Message)
      {
        MailLogAdd(FidThread,
                   "Deleted UID=" + QString::number(Record->FidRecord) + " " + QString::number(Record->FidLocalRecord));
        LocalDeletes << Record->FidLocalRecord;
        Message->FTag = -1;
      }
      Open();
      Records.Delete(i, true);
    }
    else if (Message)
    {
      Record->FPRecord = const_cast<TMessageInfo*>(&Infos[*Info]);
      InfoTags[size_t(*Info)] = 1;
      Message->FTag = intptr_t(Record);
    }
    else if (Busy.count(Record->FidLocalRecord) != 0)
      // A move or another action of the message is on its way: the server copy is its.
      InfoTags[size_t(*Info)] = 1;
    else
    {
      MailLogAdd(FidThread,
                 "Deleted id=" + QString::number(Record->FidLocalRecord) + " " + QString::number(Record->FidRecord));
      ServerDeletes << Record->FidRecord;
      InfoTags[size_t(*Info)] = -1;
      Open();
      Records.Delete(i, true);
    }
    ++FWorkCount;
    if (FCancel)
      return false;
  }
  if (!ServerDeletes.isEmpty())
  {
    MailLogAdd(FidThread, "Store flags \\Deleted " + CommaText(ServerDeletes));
    FIMAP->UIDStoreFlags(PackUIDStr(ServerDeletes), QStringLiteral("\\Deleted"), true);
  }
  if (Transaction)
    Transaction->Commit();
  if (!LocalDeletes.isEmpty())
  {
    MailLogAdd(FidThread, "Delete local " + CommaText(LocalDeletes));
    std::erase_if(FUnpaired, [](TMessage* Message) { return Message->FTag == -1; });
    DeleteLocal(LocalDeletes);
  }
  return true;
}

void TIMAPThread::SyncFlags(QStringList& Changed)
{
  NextStep(int32_t(FUnpaired.size()));
  const TDateTime Now = Clock::Now();
  std::vector<TMessage*> Left;
  for (auto It = FUnpaired.rbegin(); It != FUnpaired.rend(); ++It)
  {
    TMessage* Message = *It;
    auto* Record = reinterpret_cast<TSyncInfo*>(Message->FTag);
    if (!Record)
    {
      Left.push_back(Message);
      continue;
    }
    const auto* Info = static_cast<const TMessageInfo*>(Record->FPRecord);
    const TDateTime Created = Message->GetCreated();
    if (Message->FullLoaded() && Created > Record->FLastChanged && Created <= Now)
    {
      MailLogAdd(FidThread, "Ch " + QString::number(Message->GetidItem()));
      Changed << QString::number(Message->GetidItem());
      continue;
    }
    if (Message->GetFlagsStr() != Info->FlagsStr)
    {
      const bool WasUnread = Message->GetUnread();
      Message->SetFlagsStr(Info->FlagsStr);
      if (Message->GetModified())
      {
        MailLogAdd(FidThread, "FlagsStr " + QString::number(Message->GetidItem()) + " " + Info->FlagsStr);
        Message->Store(false);
        if (WasUnread && Info->FlagsStr.contains(QLatin1String("\\Seen"), Qt::CaseInsensitive))
          if (TNewMail* NewMail = GetNewMail())
            NewMail->Delete(QString::number(Message->GetidItem()));
        FolderChanged(Message->GetidFolder());
        MailMessageChanged(Message->GetidItem());
      }
    }
    if (FFolderSyncType == 2 && !Message->FullLoaded() && Message->GetSize() <= FIMAP->MaxMessageSize())
    {
      const QByteArray Body = FIMAP->UIDRetrieveMsgBody(QString::number(Info->UID));
      if (!Body.trimmed().isEmpty())
      {
        Message->SetSourceText(Body);
        Message->Store(false, true, true);
        MailMessageChanged(Message->GetidItem());
      }
    }
    QThread::yieldCurrentThread();
    ++FWorkCount;
    if (FCancel)
      return;
  }
  std::reverse(Left.begin(), Left.end());
  FUnpaired = std::move(Left);
}

void TIMAPThread::SyncFolder()
{
  const int32_t idFolder = FCurAction.idFolder;
  FAccount->LoadFolders();
  const QChar Separator(FManager.FMailBoxSeparator.load());
  const QString Mailbox = !FCurAction.Data1.isEmpty() ? FCurAction.Data1 : GetFullFolderName(idFolder, Separator);
  MailLogAdd(FidThread, "SyncFolder " + Mailbox);
  SetTask(Mailbox);
  SetFStatus(GetLangStr(TextSyncFolder));
  FWorkCount = 0;
  FWorkCountMax = 1;
  FStep = 0;
  FStepCount = 4;
  const bool IsOutbox = idFolder == FAccount->GetSpecialFolders(mftOutbox);
  auto SendOutbox = [&] {
    if (!IsOutbox || FCurAction.Data2 != QLatin1String("1"))
      return;
    const int32_t idAccount = FidAccount;
    Synchronize([this, idAccount] {
      TMailAccountList Main(MainDB());
      Main.Load(idAccount, true);
      if (TMailAccount* Account = Main.FindAccount(idAccount))
        AddSendThread(*Account, false);
    });
  };
  struct TCleanUp
  {
    TIMAPThread& Thread;
    ~TCleanUp()
    {
      Thread.FBatch.reset();
      Thread.FUnpaired.clear();
      Thread.FMessages.reset();
      Thread.FRules.reset();
      Thread.FFilter.reset();
      Thread.SyncInfo().Clear();
      Thread.FStepCount = 0;
    }
  } CleanUp{*this};

  TMailFolder* Folder = FAccount->FindFolder(idFolder);
  if (Mailbox.isEmpty() || !FIMAP->Select(Mailbox))
  {
    SendOutbox();
    return;
  }
  if (FCancel || !Folder)
    return;

  TSyncInfoList& Records = SyncInfo();
  Records.Load(FidAccount, 0);
  const int32_t Validity = int32_t(uint32_t(FIMAP->UIDValidity()));
  if (const int i = Records.IndexOfSyncInfo(true, idFolder); i >= 0 && Records.Get(i)->FHash != Validity)
  {
    MailLogAdd(FidThread, "UIDValidity Old " + QString::number(uint32_t(Records.Get(i)->FHash)) + " New " +
                            QString::number(uint32_t(Validity)));
    // The UIDs recorded name other messages now: every local message pairs again by its
    // Message-ID and sender.
    // The message records go first: should the new value not be stored, the next sync finds
    // the change again and has nothing more to drop.
    Records.DeleteAll(FidAccount, idFolder);
    Records.Get(i)->SetHash(Validity);
    Records.Store(false, false);
  }

  Records.Load(FidAccount, idFolder);
  MailLogAdd(FidThread, "SyncInfo.Count " + QString::number(Records.Count()));
  FFolderSyncType = Folder->GetSyncType();
  MailLogAdd(FidThread, "SyncType " + QString::number(FFolderSyncType));
  FInInbox = idFolder == FAccount->GetSpecialFolders(mftInbox);
  FMessages = std::make_unique<TMessageList>(DB());
  FMessages->LoadFromFolder(idFolder, false);
  MailLogAdd(FidThread, "Messages.Count " + QString::number(FMessages->Count()));
  for (int i = 0; i < FMessages->Count(); ++i)
  {
    FMessages->Get(i)->FTag = 0;
    FUnpaired.push_back(FMessages->Get(i));
  }
  if (FCancel)
    return;

  if (TNewMail* NewMail = GetNewMail())
    FMessages->OnNewMessage = [NewMail](TMessage& Message) { NewMail->OnNewMessage(Message); };
  FRules = std::make_unique<TMailRuleList>(DB());
  FRules->LoadEnabled();
  FRules->LoadCondActions();
  FRules->OnMarkRead = [this](TMessage& Message) { OnMarkRead(Message); };
  FRules->OnMarkUnRead = [this](TMessage& Message) { OnMarkUnRead(Message); };
  FRules->OnTagMessage = [this](TMessage& Message) { OnTagMessage(Message); };
  FRules->OnFlagMessage = [this](TMessage& Message) { OnFlagMessage(Message); };
  FRules->OnLoadMessage = [this](TMessage& Message) { OnLoadMessage(Message); };
  FRules->OnForwardMessage = [this](TMessage& Message, const QString& Recipients) {
    OnForwardMessage(Message, Recipients);
  };
  FRules->OnCheckInvite = [](TMessage& Message) { CheckInvite(Message); };
  if (FAccount->GetSpamFilter())
    // The filter is the vault's, one for the process: made on the main thread's connection.
    Synchronize([this] { FFilter = GetSpamFilter(MainDB()); });

  TMessageInfoList Infos;
  if (FIMAP->Exists() != 0)
  {
    MailLogAdd(FidThread, "RetrieveAllMsgInfo begin");
    // Without the list every recorded message would count as gone from the server, and the
    // local copies would go with it.
    if (!FIMAP->RetrieveAllMsgInfo(Infos))
      throw std::runtime_error("The server did not list the messages of " + Mailbox.toStdString() + ": " +
                               FIMAP->LastCompletion().Text.toStdString());
    MailLogAdd(FidThread, "RetrieveAllMsgInfo end " + QString::number(Infos.size()));
  }
  if (FCancel)
    return;

  std::vector<int> InfoTags(size_t(Infos.size()), 0);
  if (!SyncDeletions(Infos, InfoTags))
    return;

  const bool Synchronised = Mail::IsSynchronisedFolder(FFolderSyncType);
  QStringList Changed;
  if (Synchronised)
  {
    SyncFlags(Changed);
    if (FCancel)
      return;
  }
  else
    std::erase_if(FUnpaired, [](TMessage* Message) { return Message->FTag != 0; });

  qint64 MaxUID = 0;
  QList<qint64> NewUIDs;
  for (qsizetype i = 0; i < Infos.size(); ++i)
  {
    if (InfoTags[size_t(i)] == -1)
      continue;
    MaxUID = std::max<qint64>(MaxUID, Infos[i].UID);
    if (InfoTags[size_t(i)] == 0)
      NewUIDs << Infos[i].UID;
  }
  if (!Changed.isEmpty())
  {
    MailLogAdd(FidThread, "Store changed msg " + Changed.join(u','));
    FManager.AddAction(acAppendMessage, idFolder, Changed.join(u','));
  }
  NextStep(int32_t(NewUIDs.size()));
  // A headers pass that ended early left server messages unpaired: the local messages are not
  // known to be without a server copy then.
  bool HeadersTaken = true;
  if (!NewUIDs.isEmpty())
  {
    MailLogAdd(FidThread, "New msg " + CommaText(NewUIDs));
    if (!FUnpaired.empty() || FFolderSyncType == 0 || FFolderSyncType == 1 || FFolderSyncType == 4)
      HeadersTaken = TakeInHeaders(NewUIDs);
    if (FCancel)
      return;
    NextStep(int32_t(NewUIDs.size()));
    if (FFolderSyncType == 2)
    {
      QList<qint64> Left;
      for (const qint64 UID : NewUIDs)
        if (SyncInfo().IndexOfSyncInfo(false, UID) < 0)
          Left << UID;
      SyncInfo().Clear();
      if (!Left.isEmpty())
        TakeInWhole(Left);
    }
    if (FCancel)
      return;
  }

  MailLogAdd(FidThread, "LastUID " + QString::number(MaxUID));
  FolderSetLastUID(DB(), idFolder, uint32_t(MaxUID));
  if (Synchronised && HeadersTaken)
  {
    const std::set<int64_t> Busy = MessagesWithActions();
    QList<int64_t> HeaderCopies;
    QStringList Uploads;
    for (TMessage* Message : FUnpaired)
    {
      if (Busy.count(Message->GetidItem()) != 0)
        continue;
      if (!Message->FullLoaded())
        HeaderCopies << Message->GetidItem();
      else if (!(IsOutbox && Message->FromInRecipients()))
        Uploads << QString::number(Message->GetidItem());
    }
    if (!HeaderCopies.isEmpty())
    {
      MailLogAdd(FidThread, "Delete local " + CommaText(HeaderCopies));
      DeleteLocal(HeaderCopies);
    }
    if (!Uploads.isEmpty())
    {
      MailLogAdd(FidThread, "Store new msg " + Uploads.join(u','));
      FManager.AddAction(acAppendMessage, idFolder, Uploads.join(u','));
    }
  }
  FWorkCount = int32_t(FWorkCountMax);
  SendOutbox();
  MailLogAdd(FidThread, "SyncFolder end");
}

QString TIMAPThread::UIDOf(int64_t idMessage) const
{
  int64_t UID = 0;
  return SyncInfo().FindID(idMessage, UID, true) && UID > 0 ? QString::number(UID) : QString();
}

void TIMAPThread::StoreRuleFlags(const char* Callback, const TMessage& Message, const QString& Flags, bool Add)
{
  MailLogAdd(FidThread, Callback + (u' ' + QString::number(Message.GetidItem())));
  if (const QString UID = UIDOf(Message.GetidItem()); !UID.isEmpty())
    FIMAP->UIDStoreFlags(UID, Flags, Add);
}

void TIMAPThread::OnFlagMessage(TMessage& Message)
{
  StoreRuleFlags("OnFlagMessage", Message, QStringLiteral("\\Flagged"), true);
}

void TIMAPThread::OnMarkRead(TMessage& Message)
{
  StoreRuleFlags("OnMarkRead", Message, QStringLiteral("\\Seen"), true);
}

void TIMAPThread::OnMarkUnRead(TMessage& Message)
{
  StoreRuleFlags("OnMarkUnRead", Message, QStringLiteral("\\Seen"), false);
}

void TIMAPThread::OnTagMessage(TMessage& Message)
{
  // The tags go as the flag words they are; a tag that is no atom stays local.
  StoreRuleFlags("OnTagMessage", Message, Message.GetFlagsStr(), true);
}

void TIMAPThread::OnLoadMessage(TMessage& Message)
{
  MailLogAdd(FidThread, "OnLoadMessage " + QString::number(Message.GetidItem()));
  if (Message.FullLoaded())
    return;
  if (const QString UID = UIDOf(Message.GetidItem()); !UID.isEmpty())
    if (const QByteArray Body = FIMAP->UIDRetrieveMsgBody(UID); !Body.trimmed().isEmpty())
      Message.SetSourceText(Body);
}
