/*
 * Finds the messages that carry one of an item's e-mail addresses, counts them, and reduces
 * related ids to note ids. The count and the search split the comma text the same way, build one
 * condition with numbered parameters and bind the addresses in the same order. The background
 * thread runs the search on its own connection, fills its result vector and then emits its signal.
 * A stop sets the atomic flag, read between rows, and cancels the running statement through the
 * connection pointer, which is used across threads only under the lock.
 */
#include "relations/links/MailSearch.h"

#include <QDeadlineTimer>
#include <set>

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "platform/firebird/FbClient.h"
#include "relations/links/RelatedItems.h"

namespace
{
// Empty pieces are dropped, so "a,,b" gives two addresses and commas alone give none; spaces stay
// part of an address.
QStringList Addresses(const QString& Emails)
{
  return Emails.split(u',', Qt::SkipEmptyParts);
}

const QString FromMessageEmails =
  QStringLiteral(" from MessageEmailView E left join MessageView M on E.idMessage=M.idMessage where ");
}

// The list must not be empty: P0 is named even then, and nothing would bind it. The parentheses
// matter because the count appends an "and", which binds tighter than "or" and would otherwise
// test the folder for the last address only.
QString MailAddressCondition(const QStringList& Emails)
{
  QString Condition = QStringLiteral("Email=:P0");
  for (int I = 1; I < Emails.size(); ++I)
    Condition += QStringLiteral(" or Email=:P") + QString::number(I);
  return Emails.size() > 1 ? u'(' + Condition + u')' : Condition;
}

void BindMailAddresses(TDB& DB, TSQL& SQL, const QStringList& Emails)
{
  for (int I = 0; I < Emails.size(); ++I)
  {
    // Selects get no automatic encryption: the compared address is encrypted here, and equal
    // texts give equal bytes.
    QByteArray Bytes = Fb::ToAnsi(Emails[I]);
    if (!DB.Password().isEmpty())
    {
      // The encoding works in place, so the bytes first get a buffer of their own.
      Bytes.detach();
      DB.EncodeBuffer(Bytes.data(), static_cast<int>(Bytes.size()));
    }
    SQL.Params(I).SetAsBytes(Bytes);
  }
}

int64_t GetMessagesCount(TDB& DB, const QString& Emails)
{
  const QStringList List = Addresses(Emails);
  if (List.isEmpty())
    return 0;
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select count(E.idMessage)") + FromMessageEmails +
                                MailAddressCondition(List) +
                                QStringLiteral(" and idFolder not in(select DelFolder from MailAccountView)"));
  TStatementCloser Closer(SQL);
  BindMailAddresses(DB, SQL, List);
  SQL.ExecQuery();
  return SQL.Eof() ? 0 : SQL.Fields(0).AsInt64();
}

std::vector<TMessageInfo> SearchMessages(TDB& DB, const QString& Emails, bool Deleted,
                                         const std::function<bool()>& ShouldStop)
{
  std::vector<TMessageInfo> Found;
  SearchMessages(DB, Emails, Deleted, Found, ShouldStop);
  return Found;
}

void SearchMessages(TDB& DB, const QString& Emails, bool Deleted, std::vector<TMessageInfo>& Found,
                    const std::function<bool()>& ShouldStop)
{
  const QStringList List = Addresses(Emails);
  const auto Stop = [&] { return ShouldStop && ShouldStop(); };
  if (List.isEmpty() || Stop())
    return;
  std::set<int64_t> DeletedFolders;
  {
    // The folders are read once into a set, so each message row below needs only a lookup.
    TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select DelFolder from MailAccountView"));
    TStatementCloser Closer(SQL);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
      DeletedFolders.insert(SQL.Fields(0).AsInt64());
  }
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select E.idMessage,LastChanged,CharSet,idFolder") +
                                FromMessageEmails + MailAddressCondition(List));
  TStatementCloser Closer(SQL);
  BindMailAddresses(DB, SQL, List);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
  {
    if (Stop())
      break;
    // With Deleted false, a message whose folder is in the set gives true != false and is skipped;
    // with Deleted true the same message is kept.
    if ((DeletedFolders.count(SQL.Fields(3).AsInt64()) != 0) != Deleted)
      continue;
    Found.push_back({SQL.Fields(0).AsInt64(), AsDateTime(SQL.Fields(1)), SQL.Fields(2).AsString()});
  }
}

QString GetNotesID(TDB& DB, const TRelatedIDs& IDs)
{
  std::set<int64_t> Notes;
  for (const auto& [idItem, Kind] : IDs.Items())
  {
    const TItemType Type = GetItemType(idItem);
    if (Type == itNote)
      Notes.insert(idItem);
    else if (Type == itNoteTab)
    {
      // Two tabs of note 12, or the note and one of its tabs, leave a single 12 in the set.
      const int64_t idNote = DB.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), idItem);
      if (idNote > 0)
        Notes.insert(idNote);
    }
  }
  QStringList Text;
  for (const int64_t idNote : Notes)
    Text << QString::number(idNote);
  return Text.join(u',');
}

TMailSearchThread::TMailSearchThread(TDB& DB, bool Deleted, const QString& Emails)
  : FDB(DB), FDeleted(Deleted), FEmails(Emails)
{
}

TMailSearchThread::~TMailSearchThread()
{
  Stop();
  // A statement that began just after a cancel found nothing to cancel: ask again while waiting.
  while (!wait(QDeadlineTimer(20)))
    Stop();
}

void TMailSearchThread::Stop()
{
  FStop = true;
  // run() clears the pointer under this lock before it frees the connection, so the connection
  // cannot vanish during the cancel.
  const std::lock_guard Lock(FLock);
  if (FSearchDB)
    FSearchDB->DB().CancelOperation();
}

void TMailSearchThread::run()
{
  std::unique_ptr<TDB> DB;
  try
  {
    DB = Data::CreateDB(FDB);
    {
      const std::lock_guard Lock(FLock);
      FSearchDB = DB.get();
    }
    SearchMessages(*DB, FEmails, FDeleted, FMessageInfo, [this] { return FStop.load(); });
  }
  catch (...)
  {
    // The search reports nothing (a cancelled statement ends here too): what it found so far
    // stands, and Finished still ends the panel's indicator.
  }
  {
    // This must come before the reset below: a Stop that waited for the lock then finds null and
    // cancels nothing.
    const std::lock_guard Lock(FLock);
    FSearchDB = nullptr;
  }
  DB.reset();
  emit Finished();
}
