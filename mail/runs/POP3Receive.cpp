/*
 * Runs one POP3 receive session against an abstract store and progress sink. ReceivePOP3 reads the
 * server's counts, ids and sizes, compares the ids with the stored records, announces the totals
 * and then handles the messages in the server's order. Each ends with an outcome that
 * DeleteFromServer turns into keeping or deleting. The client must be signed in already, and the
 * sign-off is left to the caller.
 */
#include "mail/runs/POP3Receive.h"

#include <QHash>
#include <algorithm>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "mail/NamedLog.h"
#include "mail/pop3/POP3.h"

namespace
{
// The longest unique id kept in the records.
constexpr qsizetype MaxUidLength = 255;
constexpr int ReceivingText = /*lang*/ 6029;
}

QString FormatRecieveTotal(int Count, qint64 Bytes)
{
  QString Result = GetLangStr(ReceivingText) + ": " + QString::number(Count);
  if (Count == 0)
    return Result;
  qint64 KB = Bytes / 1024;
  const qint64 Rest = Bytes % 1024;
  // An exact half goes to the even number: 1536 bytes are 1 KB and a half and give 2, while 2560
  // are 2 KB and a half and also give 2.
  if (Rest > 512 || (Rest == 512 && KB % 2 == 1))
    ++KB;
  return Result + " (" + QString::number(std::max<qint64>(KB, 1)) + " KB)";
}

TReceiveResult ReceivePOP3(TPOP3& Client, IReceiveStore& Store, int32_t LeaveMsg, qint64 MaxMessageBytes,
                           const std::atomic<bool>& Cancel, IReceiveProgress* Progress)
{
  IReceiveProgress Silent;
  if (!Progress)
    Progress = &Silent;
  TReceiveResult Result;
  int Count = 0;
  qint64 Total = 0;
  if (!Client.Stat(Count, Total))
    throw EPOP3Error(QString::fromUtf8(Client.LastReply()));
  MailLogAdd(0, "MsgCount=" + QString::number(Count));
  if (Count == 0)
    return Result;
  // Asked once before the first message is filed; later the answer would change within the same
  // run.
  const bool FirstDownload = Store.IsFirstDownload();
  TRetrievedMessageInfoList Records = Store.LoadRecords();
  QList<TPOP3::TUidlItem> Uids;
  if (!Client.Uidl(Uids))
    throw EPOP3Error(QString::fromUtf8(Client.LastReply()));
  QList<TPOP3::TListItem> Sizes;
  Client.List(Sizes);
  QHash<int, qint64> SizeOf;
  for (const auto& Item : Sizes)
    SizeOf.insert(Item.Number, Item.Size);

  // A separate pass, because the progress needs its totals before the first download begins.
  int NewCount = 0;
  qint64 NewBytes = 0;
  for (const auto& Item : Uids)
    if (RetrInfoFind(Records, Item.UID.left(MaxUidLength)) < 0)
    {
      ++NewCount;
      NewBytes += SizeOf.value(Item.Number, 0);
    }
  MailLogAdd(0, "NewMsgCount=" + QString::number(NewCount));
  Progress->Counted(NewCount, NewBytes, int(Uids.size()));

  int Index = 0;
  for (const auto& Item : Uids)
  {
    if (Cancel)
      return Result;
    ++Index;
    // Cut to the same length as the stored ids, or a longer one would never match its record and
    // would be downloaded in each run.
    const QString ID = Item.UID.left(MaxUidLength);
    const int Known = RetrInfoFind(Records, ID);
    TRetrievedOutcome Outcome = TRetrievedOutcome::Known;
    if (Known < 0)
    {
      ++Result.New;
      // Refused is assumed until FileMessage has returned, so neither a refusal nor a skipped
      // download can lead to a deletion.
      Outcome = TRetrievedOutcome::Refused;
      MailLogAdd(0, "Retrieve " + ID);
      Progress->Receiving(Result.New);
      QByteArray Source;
      // A message announced beyond the cap is not asked for: it stays on the server.
      if (SizeOf.value(Item.Number, 0) > MaxMessageBytes)
        MailLogAdd(0, "TooBig " + ID);
      else if (!Client.Retrieve(Item.Number, Source))
        MailLogAdd(0, "Refused " + ID);
      else
      {
        MailLogAdd(0, "Size " + QString::number(Source.size()));
        Store.FileMessage(Source, FirstDownload);
        ++Result.Filed;
        Outcome = TRetrievedOutcome::Filed;
        // Below 0 the message is to be deleted a few lines further on, so no record is written for
        // it.
        if (LeaveMsg >= 0)
        {
          const TDateTime Now = Clock::Now();
          Store.StoreRecord(ID, Now);
          // The list in memory follows the store, so an id that the server repeats later in its
          // list counts as known.
          Records.push_back(std::make_unique<TRetrievedMessageInfo>(TRetrievedMessageInfo{ID, Now}));
        }
      }
      if (Outcome == TRetrievedOutcome::Refused)
        Result.NotReceived << ID;
    }
    // Known stays a valid index because records are only appended during the run. Other outcomes
    // pass an empty time, which their cases in DeleteFromServer don't read.
    const TDateTime Received = Known >= 0 ? Records[size_t(Known)]->Date : TDateTime();
    if (DeleteFromServer(LeaveMsg, Outcome, Received, Clock::Now()))
    {
      MailLogAdd(0, "POPDelete " + ID);
      // When the server refuses the deletion the record stays, so a later run still recognises the
      // message.
      if (Client.Delete(Item.Number))
      {
        ++Result.Deleted;
        Store.DeleteRecord(ID);
      }
    }
    // Reports the announced size, not the downloaded one, to match the total given to Counted.
    Progress->Done(Index, Outcome == TRetrievedOutcome::Filed ? SizeOf.value(Item.Number, 0) : 0);
  }
  return Result;
}
