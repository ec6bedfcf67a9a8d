/*
 * Turns operations on an account's folders into actions in the queue of its thread manager. The
 * calls for a folder first ask IsIMAPSyncEnabled and then go through Queue, which passes ids,
 * flags and destinations on as text; IMAPLoadMessageSync needs only an account. Nothing here
 * carries out the work itself: a call ends once the manager has been given the action.
 */
#include "mail/threads/IMAPActions.h"

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/Params.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

namespace
{
bool IsSynchronised(int32_t SyncType)
{
  return SyncType == 1 || SyncType == 2 || SyncType == 4;
}

// Account must not be null here, since it is dereferenced at once; the callers have checked it.
// Without a manager the action is dropped silently.
void Queue(TMailAccount* Account, TIMAPAction Action, int32_t idFolder, const QString& ID = {},
           const QString& Data1 = {}, const QString& Data2 = {})
{
  if (TIMAPThreadManager* Manager = GetIMAPThreadManager(*Account, false))
    Manager->AddAction(Action, idFolder, ID, Data1, Data2);
}
}

bool IsIMAPSyncEnabled(TMailAccount* Account, int32_t idFolder)
{
  // The cheap tests come first and keep a null account or folder 0 away from the lookups below.
  if (!Account || Account->GetInProtocol() == 0 || idFolder == 0 || Params::Mail.Offline)
    return false;
  // A loaded folder answers without a query, even when its answer is no; only a folder that is not
  // loaded is read from the vault.
  if (TMailFolder* Folder = Account->FindFolder(idFolder))
    return IsSynchronised(Folder->GetSyncType());
  TDB& DB = Account->GetDB();
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select SyncType from MailFolderView where idFolder=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idFolder);
  SQL.ExecQuery();
  // A folder the view does not hold counts as not synchronised.
  return !SQL.Eof() && IsSynchronised(SQL.Fields(0).AsInteger());
}

void IMAPChangeFlags(TMailAccount* Account, int32_t idFolder, const QString& IDs, const QString& Flags, bool SetFlag,
                     bool ReplaceFlag)
{
  // ReplaceFlag wins over SetFlag: with both true the action carries "-1", not "1".
  if (IsIMAPSyncEnabled(Account, idFolder))
    Queue(Account, acChangeFlags, idFolder, IDs, Flags,
          ReplaceFlag ? QStringLiteral("-1") : SetFlag ? QStringLiteral("1") : QStringLiteral("0"));
}

void IMAPMoveMessages(TMailAccount* Account, int32_t idSource, int32_t idDestination, TIMAPAction Action,
                      const QString& IDs)
{
  // With neither folder synchronised nothing is queued. With only one, IDs and Action go unused,
  // because a folder sync stands in for the move.
  const bool Source = IsIMAPSyncEnabled(Account, idSource);
  const bool Destination = IsIMAPSyncEnabled(Account, idDestination);
  if (Source && Destination)
    Queue(Account, Action, idSource, IDs, QString::number(idDestination));
  else if (Destination)
    Queue(Account, acSyncFolder, idDestination);
  else if (Source)
  {
    // The expunge counts as a folder action, so the manager holds it back while a worker still
    // syncs this folder.
    Queue(Account, acSyncFolder, idSource);
    Queue(Account, acExpunge, idSource);
  }
}

void IMAPMoveMessages(TMailAccount* Account, int32_t idSource, int32_t idDestination, const QString& IDs)
{
  IMAPMoveMessages(Account, idSource, idDestination, acMoveMessages, IDs);
}

void IMAPSeenAndMoveMessages(TMailAccount* Account, int32_t idSource, int32_t idDestination, const QString& IDs)
{
  IMAPMoveMessages(Account, idSource, idDestination, acSeenAndMoveMessages, IDs);
}

void IMAPUnseenAndMoveMessages(TMailAccount* Account, int32_t idSource, int32_t idDestination, const QString& IDs)
{
  IMAPMoveMessages(Account, idSource, idDestination, acUnseenAndMoveMessages, IDs);
}

void IMAPAppendMessage(TMailAccount* Account, int32_t idFolder, uint8_t Value, int64_t idMessage)
{
  // The message id travels in ID, where the manager looks for pending appends before it lets a
  // flag change or move go; Value goes along in Data1.
  if (IsIMAPSyncEnabled(Account, idFolder))
    Queue(Account, acAppendMessage, idFolder, QString::number(idMessage), QString::number(Value));
}

void IMAPLoadMessageBody(TMailAccount* Account, int32_t idFolder, int64_t idMessage)
{
  if (IsIMAPSyncEnabled(Account, idFolder))
    Queue(Account, acLoadMessageBody, idFolder, QString::number(idMessage));
}

void IMAPSyncFolder(TMailAccount* Account, int32_t idFolder)
{
  if (IsIMAPSyncEnabled(Account, idFolder))
    Queue(Account, acSyncFolder, idFolder);
}

void IMAPExpunge(TMailAccount* Account, int32_t idFolder)
{
  if (IsIMAPSyncEnabled(Account, idFolder))
    Queue(Account, acExpunge, idFolder);
}

bool IMAPSearch(TMailAccount* Account, int32_t idFolder, const QString& Criteria, const QString& Request)
{
  // An empty search is refused like an unsynchronised folder, so the caller learns at once not to
  // expect an answer.
  if (Criteria.isEmpty() || !IsIMAPSyncEnabled(Account, idFolder))
    return false;
  Queue(Account, acSearch, idFolder, Criteria, Request);
  return true;
}

void IMAPLoadMessageSync(TMailAccount* Account, int32_t idFolder, const QString& Text, int64_t idMessage)
{
  if (Account)
    Queue(Account, acLoadMessageSync, idFolder, QString::number(idMessage), Text);
}
