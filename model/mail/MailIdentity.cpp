/*
 * Keeps sender identities in memory and moves them to and from MailIdentityView. The setters
 * funnel through one template that stamps the change time and flags the record; Store writes
 * flagged records through MailRecord::Write, which chooses update or insert by FStored. The
 * selects share one column list that LoadFromSQL reads by position, so the two must change
 * together. A lookup by From text starts with the exact text and falls back to lower-cased
 * comparisons.
 */
#include "model/mail/MailIdentity.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailRecord.h"
#include "model/mail/mime/MailAddress.h"

namespace
{
// LoadFromSQL reads these as fields 0 to 10, in this order. idAccount is in both views of
// LoadAll's join and so needs its prefix, which means a select using this list must name the view
// I.
const QString LoadFields = QStringLiteral(
  "I.idIdentity,I.idAccount,I.LastChanged,UserName,Organization,Email,Reply,Signature,SignatureHTML,AlwaysRequest,"
  "idServer");
}

TMailIdentity::TMailIdentity(TMailIdentityList* List)
  : FList(List), FidIdentity(CreateID(100)), FLastChanged(Clock::Now())
{
}

// An equal value changes nothing, so setting what is already there neither moves LastChanged nor
// causes a write.
template <typename T>
void TMailIdentity::Set(T& Field, const T& Value)
{
  if (Field == Value)
    return;
  Field = Value;
  FLastChanged = Clock::Now();
  FModified = true;
}

void TMailIdentity::SetidAccount(int32_t Value)
{
  Set(FidAccount, Value);
}
void TMailIdentity::SetidServer(int32_t Value)
{
  Set(FidServer, Value);
}
void TMailIdentity::SetUserName(const QString& Value)
{
  Set(FUserName, Value);
}
void TMailIdentity::SetOrganization(const QString& Value)
{
  Set(FOrganization, Value);
}
void TMailIdentity::SetEmail(const QString& Value)
{
  Set(FEmail, Value);
}
void TMailIdentity::SetReply(const QString& Value)
{
  Set(FReply, Value);
}
void TMailIdentity::SetSignature(bool Value)
{
  Set(FSignature, Value);
}
void TMailIdentity::SetSignatureHTML(const QString& Value)
{
  Set(FSignatureHTML, Value);
}
void TMailIdentity::SetAlwaysRequest(bool Value)
{
  Set(FAlwaysRequest, Value);
}

QString TMailIdentity::GetFromText() const
{
  if (FEmail.isEmpty())
    return FUserName;
  return (FUserName + QLatin1String(" <") + FEmail + u'>').trimmed();
}

void TMailIdentity::LoadFromSQL(TFbSQL& Row)
{
  // The fields are assigned directly: the setters would put the current time over the stored
  // LastChanged and flag an unchanged row for writing.
  FidIdentity = Row.Fields(0).AsInteger();
  FidAccount = Row.Fields(1).AsInteger();
  FLastChanged = AsDateTime(Row.Fields(2));
  FUserName = Row.Fields(3).AsUTF8String();
  FOrganization = Row.Fields(4).AsUTF8String();
  FEmail = Row.Fields(5).AsString();
  FReply = Row.Fields(6).AsString();
  FSignature = Row.Fields(7).AsInteger() == 1;
  FSignatureHTML = Row.Fields(8).AsUTF8String();
  FAlwaysRequest = Row.Fields(9).AsInteger() == 1;
  FidServer = Row.Fields(10).AsInteger();
  FModified = false;
  // The row is known to exist, so the next Store tries the update first.
  FStored = true;
}

void TMailIdentity::Store(bool InTransaction)
{
  if (!FModified)
    return;
  TDB& DB = FList->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  // Both statements number their parameters alike, with the id last as P10, so one binder serves
  // the update and the insert.
  MailRecord::Write(
    DB, FStored,
    QStringLiteral("update MailIdentityView set idAccount=:P0,LastChanged=:P1,UserName=:P2,Organization=:P3,Email=:P4,"
                   "Reply=:P5,Signature=:P6,SignatureHTML=:P7,AlwaysRequest=:P8,idServer=:P9 where idIdentity=:P10"),
    QStringLiteral(
      "insert into MailIdentityView (idAccount,LastChanged,UserName,Organization,Email,Reply,Signature,"
      "SignatureHTML,AlwaysRequest,idServer,idIdentity) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)"),
    [this](TSQL& SQL) {
      SQL.Params(0).SetAsInteger(FidAccount);
      SetAsDateTime(SQL.Params(1), FLastChanged);
      SQL.Params(2).SetAsUTF8String(FUserName);
      SQL.Params(3).SetAsUTF8String(FOrganization);
      SQL.Params(4).SetAsString(FEmail);
      SQL.Params(5).SetAsString(FReply);
      SQL.Params(6).SetAsInteger(FSignature ? 1 : 0);
      SQL.Params(7).SetAsUTF8String(FSignatureHTML);
      SQL.Params(8).SetAsInteger(FAlwaysRequest ? 1 : 0);
      SQL.Params(9).SetAsInteger(FidServer);
      // Read on each run, so a retry after a key violation binds the id just drawn.
      SQL.Params(10).SetAsInteger(FidIdentity);
      SQL.ExecQuery();
    },
    [this] { FidIdentity = CreateID(100); });
  Transaction.Commit();
  // Cleared after the commit: if anything above raises, the identity stays flagged and a later
  // Store writes it.
  FModified = false;
}

int TMailIdentityList::IndexOfIdentity(int32_t idIdentity) const
{
  return LastIndexOf([&](const TMailIdentity& Identity) { return Identity.GetidIdentity() == idIdentity; });
}

TMailIdentity* TMailIdentityList::FindIdentity(int32_t idIdentity) const
{
  const int Index = IndexOfIdentity(idIdentity);
  return Index < 0 ? nullptr : Get(Index);
}

int TMailIdentityList::IndexOfIdentity(const QString& EmailAddresses) const
{
  const int Exact =
    LastIndexOf([&](const TMailIdentity& Identity) { return Identity.GetFromText() == EmailAddresses; });
  // An exact match, letter case included, wins. An empty list also ends here, before any parsing.
  if (Exact >= 0 || Count() == 0)
    return Exact;
  const QList<TMailAddress> Addresses = ParseMailAddresses(EmailAddresses.toLower());
  if (Addresses.isEmpty())
    return -1;
  const TMailAddress& First = Addresses.first();
  const int ByAddress =
    LastIndexOf([&](const TMailIdentity& Identity) { return Identity.GetEmail().toLower() == First.Address; });
  // Without this stop an empty display name would match an identity that has no user name.
  if (ByAddress >= 0 || First.Name.isEmpty())
    return ByAddress;
  return LastIndexOf([&](const TMailIdentity& Identity) { return Identity.GetUserName().toLower() == First.Name; });
}

TMailIdentity* TMailIdentityList::AddNew()
{
  TMailIdentity* Identity = Append(std::make_unique<TMailIdentity>(this));
  // In a list of every account this sets 0 over 0 and changes nothing; the identity has no account
  // until a caller sets one.
  Identity->SetidAccount(FidAccount);
  return Identity;
}

void TMailIdentityList::DeleteIdentity(int32_t idIdentity)
{
  // The row goes first: if the delete raises, the list still holds the identity. An id that is not
  // in the list has its row deleted all the same.
  MailRecord::DeleteRow(FDB, QStringLiteral("delete from MailIdentityView where idIdentity=:P0"), idIdentity);
  const int Index = IndexOfIdentity(idIdentity);
  if (Index >= 0)
    Erase(Index);
}

void TMailIdentityList::LoadRows(TSQL& SQL)
{
  MailRecord::ForEachRow(SQL, [this](TSQL& Row) { Append(std::make_unique<TMailIdentity>(this))->LoadFromSQL(Row); });
}

void TMailIdentityList::LoadAll()
{
  Clear();
  // Account 0 stands for every account. The left join serves the sorting by account and keeps
  // identities whose account has no row.
  if (FidAccount != 0)
  {
    TSQL& SQL =
      FDB.PrepareReadSQL(QStringLiteral("select %1 from MailIdentityView I where idAccount=:P0").arg(LoadFields));
    SQL.Params(0).SetAsInteger(FidAccount);
    LoadRows(SQL);
  }
  else
    LoadRows(FDB.PrepareReadSQL(QStringLiteral("select %1 from MailIdentityView I left join MailAccountView A on "
                                               "I.idAccount=A.idAccount order by A.AccountIndex")
                                  .arg(LoadFields)));
}

void TMailIdentityList::Load(int32_t idIdentity)
{
  TSQL& SQL =
    FDB.PrepareReadSQL(QStringLiteral("select %1 from MailIdentityView I where idIdentity=:P0").arg(LoadFields));
  SQL.Params(0).SetAsInteger(idIdentity);
  LoadRows(SQL);
}
