#include "model/mail/MailContacts.h"

#include <set>

#include "foundation/db/DB.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRecord.h"
#include "model/mail/Message.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/BaseTask.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"

namespace MailContacts
{
bool IsEmail(const QString& Text)
{
  const qsizetype Length = Text.size();
  if (Length < 5 || Length > 200 || Text.contains(u':'))
    return false;
  qsizetype At = -1;
  qsizetype Dot = -1;
  for (qsizetype I = 0; I < Length; ++I)
  {
    const QChar C = Text[I];
    if (C.unicode() < 32 || (C == u' ' && At >= 0))
      break;
    if (C == u'@')
      At = I;
    else if (C == u'.' && At >= 0)
      Dot = I;
  }
  return At >= 0 && At < Dot && Dot != Length - 1;
}

TLastContacted GetLastContacted(TDB& DB, TContact& Contact)
{
  TLastContacted Result;
  std::set<QString> Addresses;
  const int Enabled = std::min(Contact.GetFieldDefs().EnabledCount(), Contact.FieldCount());
  for (int I = 0; I < Enabled; ++I)
    if (const QString Field = Contact.GetField(I); IsEmail(Field))
      Addresses.insert(Field.toLower());
  const auto Latest = [&DB](const QString& SQLText, const QString& Address, TDateTime& Date, int64_t& id) {
    TSQL& SQL = DB.PrepareReadSQL(SQLText);
    SQL.Params(0).SetAsString(Address);
    MailRecord::ForEachRow(SQL, [&](TSQL& Row) {
      const TDateTime Found = AsDateTime(Row.Fields(1));
      if (Found.Value() > Date.Value())
      {
        Date = Found;
        id = Row.Fields(0).AsInt64();
      }
    });
  };
  for (const QString& Address : Addresses)
  {
    Latest(QStringLiteral("select first 1 E.idMessage,Received from MessageEmailView E left join MessageView M on "
                          "M.idMessage=E.idMessage where Email=:P0 and EmailType=0 order by Received desc"),
           Address, Result.LastReceived, Result.idLastReceived);
    Latest(QStringLiteral("select first 1 E.idMessage,Sent from MessageEmailView E left join MessageView M on "
                          "M.idMessage=E.idMessage where Email=:P0 and EmailType>0 order by Sent desc"),
           Address, Result.LastSent, Result.idLastSent);
  }
  return Result;
}

TDateTime GetMessDate(const TMessage& Message)
{
  if (!Message.FReceived.IsNone())
    return Message.FReceived;
  if (!Message.GetCreated().IsNone())
    return Message.GetCreated();
  return Message.FSent;
}

QString GetOrganizerEMail(TDB& DB)
{
  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  TMailAccount* Account = Accounts.Count() > 0 ? Accounts.GetDefAccount() : nullptr;
  if (!Account || !Account->GetDefIdentity())
    return QString();
  return Account->GetDefIdentity()->GetFromText();
}

QString GetPartEMails(TDB& DB)
{
  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  return Accounts.GetPartEMails();
}

bool IsOrganizedNotByMe(TBaseTask& Item)
{
  const QString Organizer = Item.GetOrganizerEMail();
  if (Organizer.isEmpty())
    return false;
  const QList<TMailAddress> Mine = ParseMailAddresses(GetOrganizerEMail(Item.GetDB()));
  const QString MyAddress = Mine.isEmpty() ? QString() : Mine.first().Address;
  return Organizer.compare(MyAddress, Qt::CaseInsensitive) != 0;
}
}
