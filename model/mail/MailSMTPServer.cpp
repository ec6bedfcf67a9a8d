/*
 * Keeps outgoing mail server records in memory and moves them to and from the MailSMTPServerView
 * table. The list creates the records from rows or as new ones, and each record holds a reference
 * back to it to reach the database. Setters stamp the change time and mark a record modified,
 * which is what lets Store write it. Login and password share one column, joined and split by the
 * MailRecord helpers, and an OAuth login is told apart by a prefix inside the login text.
 */
#include "model/mail/MailSMTPServer.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailRecord.h"

namespace
{
// The order is fixed: LoadFromSQL reads these columns by position, 0 to 5.
const QString LoadFields = QStringLiteral("idServer,LastChanged,Server,Port,SSL,Login");
const QString OAuthPrefix = QStringLiteral("XOA2_");
}

TMailOAuthService GetOAuthServiceOfHost(const QString& Host)
{
  // Yahoo and Yandex by their names alone, so that every country domain of theirs counts.
  static const std::pair<const char*, TMailOAuthService> Probes[] = {{".yahoo", mosYahoo},
                                                                     {".yandex", mosYandex},
                                                                     {".gmail.com", mosGoogle},
                                                                     {".outlook.com", mosOutlook},
                                                                     {".office365.com", mosOffice365}};
  // The first probe found wins, and case counts. The leading dot requires something before the
  // name: "smtp.gmail.com" gives mosGoogle, while a bare "gmail.com" gives mosUnknown.
  for (const auto& [Probe, Service] : Probes)
    if (Host.contains(QLatin1String(Probe)))
      return Service;
  return mosUnknown;
}

TMailSMTPServer::TMailSMTPServer(TMailSMTPServerList* List)
  : FList(List), FidServer(CreateID(100)), FLastChanged(Clock::Now())
{
}

template <typename T>
void TMailSMTPServer::Set(T& Field, const T& Value)
{
  // Setting an equal value leaves the change time alone and causes no later write.
  if (Field == Value)
    return;
  Field = Value;
  FLastChanged = Clock::Now();
  FModified = true;
}

void TMailSMTPServer::SetServer(const QString& Value)
{
  Set(FServer, Value);
}
void TMailSMTPServer::SetPort(uint16_t Value)
{
  Set(FPort, Value);
}
void TMailSMTPServer::SetSSL(int8_t Value)
{
  Set(FSSL, Value);
}
void TMailSMTPServer::SetPass(const QString& Value)
{
  Set(FPass, Value);
}

void TMailSMTPServer::SetLogin(const QString& Value)
{
  // Checked before the assignment, so an exception here leaves the old login in place.
  MailRecord::CheckLogin(Value);
  Set(FLogin, Value);
}

QString TMailSMTPServer::GetLogin() const
{
  // A stored "XOA2_ann" reads as "XOAUTH2" here and as "ann" in GetDisplayLogin.
  return FLogin.startsWith(OAuthPrefix) ? QStringLiteral("XOAUTH2") : FLogin;
}

QString TMailSMTPServer::GetDisplayLogin() const
{
  return FLogin.startsWith(OAuthPrefix) ? FLogin.mid(OAuthPrefix.size()) : FLogin;
}

void TMailSMTPServer::SetDisplayLogin(const QString& Value)
{
  // A plain login is left untouched; only the name behind an existing OAuth prefix can be
  // replaced.
  if (GetLogin() != QLatin1String("XOAUTH2") || Value == GetDisplayLogin())
    return;
  SetLogin(OAuthPrefix + Value);
}

void TMailSMTPServer::LoadFromSQL(TFbSQL& Row)
{
  // Fields are assigned directly, not through the setters, which would overwrite the loaded change
  // time with the current one.
  FidServer = Row.Fields(0).AsInteger();
  FLastChanged = AsDateTime(Row.Fields(1));
  FServer = Row.Fields(2).AsString();
  FPort = static_cast<uint16_t>(Row.Fields(3).AsInteger());
  FSSL = static_cast<int8_t>(Row.Fields(4).AsInteger());
  MailRecord::ReadLogin(Row.Fields(5).AsString(), FLogin, FPass, false);
  FModified = false;
  FStored = true;
}

void TMailSMTPServer::Store(bool InTransaction)
{
  if (!FModified)
    return;
  TDB& DB = FList->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  // Both statements number their parameters alike, with the id last, so one binding function
  // serves update and insert. It reads FidServer when it runs, so an id renewed by the last
  // callback is the one bound afterwards.
  MailRecord::Write(
    DB, FStored,
    QStringLiteral(
      "update MailSMTPServerView set LastChanged=:P0,Server=:P1,Port=:P2,SSL=:P3,Login=:P4 where idServer=:P5"),
    QStringLiteral("insert into MailSMTPServerView (LastChanged,Server,Port,SSL,Login,idServer) "
                   "values(:P0,:P1,:P2,:P3,:P4,:P5)"),
    [this, &DB](TSQL& SQL) {
      SetAsDateTime(SQL.Params(0), FLastChanged);
      SQL.Params(1).SetAsString(FServer);
      SQL.Params(2).SetAsInteger(FPort);
      SQL.Params(3).SetAsInteger(FSSL);
      SQL.Params(4).SetAsString(MailRecord::StoredLogin(DB, FLogin, FPass));
      SQL.Params(5).SetAsInteger(FidServer);
      SQL.ExecQuery();
    },
    [this] { FidServer = CreateID(100); });
  Transaction.Commit();
  // Cleared only after the commit, so a write that throws leaves the record due for the next
  // Store.
  FModified = false;
}

int TMailSMTPServerList::IndexOfServer(int32_t idServer) const
{
  return LastIndexOf([&](const TMailSMTPServer& Server) { return Server.GetidServer() == idServer; });
}

TMailSMTPServer* TMailSMTPServerList::FindServer(int32_t idServer) const
{
  const int Index = IndexOfServer(idServer);
  return Index < 0 ? nullptr : Get(Index);
}

TMailSMTPServer* TMailSMTPServerList::AddNew()
{
  return Append(std::make_unique<TMailSMTPServer>(this));
}

void TMailSMTPServerList::DeleteServer(int32_t idServer)
{
  // The row goes first; if that throws, the list still holds the server.
  MailRecord::DeleteRow(FDB, QStringLiteral("delete from MailSMTPServerView where idServer=:P0"), idServer);
  const int Index = IndexOfServer(idServer);
  if (Index >= 0)
    Erase(Index);
}

void TMailSMTPServerList::LoadRows(TSQL& SQL)
{
  MailRecord::ForEachRow(SQL, [this](TSQL& Row) { Append(std::make_unique<TMailSMTPServer>(this))->LoadFromSQL(Row); });
}

void TMailSMTPServerList::LoadAll()
{
  Clear();
  LoadRows(FDB.PrepareReadSQL(QStringLiteral("select %1 from MailSMTPServerView").arg(LoadFields)));
}

void TMailSMTPServerList::Load(int32_t idServer)
{
  // Earlier entries are dropped even when no row has this id, and the list then stays empty.
  Clear();
  TSQL& SQL =
    FDB.PrepareReadSQL(QStringLiteral("select %1 from MailSMTPServerView where idServer=:P0").arg(LoadFields));
  SQL.Params(0).SetAsInteger(idServer);
  LoadRows(SQL);
}
