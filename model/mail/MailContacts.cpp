/*
 * Matches mail addresses against contact fields and the mail accounts against the calendar's
 * organizer. The contact searches load a fresh TContactList and compare whole enabled fields
 * through FindByField, so their cost grows with the number of contacts, not with the number of
 * matches. The questions about the user load every account and start from the default identity or
 * from all identities. AddToCollected writes to the vault; FindOrAddContact changes only the list
 * it is given and leaves storing to its caller.
 */
#include "model/mail/MailContacts.h"

#include <set>

#include "foundation/db/DB.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRecord.h"
#include "model/mail/Message.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/BaseTask.h"
#include "model/types/Contact.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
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

// Asks the vault for the newest message of each address in turn and keeps the newest over all of
// them, separately for received and sent.
TLastContacted GetLastContacted(TDB& DB, TContact& Contact)
{
  TLastContacted Result;
  // Lower-cased in a set, so an address held in several fields is queried once.
  std::set<QString> Addresses;
  const int Enabled = std::min(Contact.GetFieldDefs().EnabledCount(), Contact.FieldCount());
  for (int I = 0; I < Enabled; ++I)
    if (const QString Field = Contact.GetField(I); IsEmail(Field))
      Addresses.insert(Field.toLower());
  // Date and id change together, and only for a strictly later date. On a tie the address queried
  // first keeps its message, and a row without a date never replaces the initial zero.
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
    // EmailType 0 is matched with the received date, the types above 0 with the sent date.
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
  // The accounts are loaded afresh and dropped on return, so an identity that GetDefIdentity has
  // to make is not stored here.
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
  // An item without an organizer counts as the user's own.
  const QString Organizer = Item.GetOrganizerEMail();
  if (Organizer.isEmpty())
    return false;
  // The identity's From text can carry a name, so only its parsed address is compared. Without an
  // account MyAddress stays empty, and an item with an organizer then counts as someone else's.
  const QList<TMailAddress> Mine = ParseMailAddresses(GetOrganizerEMail(Item.GetDB()));
  const QString MyAddress = Mine.isEmpty() ? QString() : Mine.first().Address;
  return Organizer.compare(MyAddress, Qt::CaseInsensitive) != 0;
}

namespace
{
// The display name of an address item: its name, else the address.
QString DisplayName(const TMailAddress& Address)
{
  return Address.Name.isEmpty() ? Address.Address : Address.Name;
}

// The first contact of List one of whose enabled fields equals Address as Same says.
TContact* FindByField(const TContactList& List, const std::function<bool(const QString& Field)>& Same)
{
  const int Fields = List.GetFields().EnabledCount();
  for (int I = 0; I < List.Count(); ++I)
  {
    TContact* Contact = List.Items(I);
    for (int F = 0; F < Fields; ++F)
      if (Same(Contact->GetField(F)))
        return Contact;
  }
  return nullptr;
}

// An id for SetFieldByID; the searches go by field position with GetField instead.
constexpr int FirstEMailField = 5;
}

bool FindInContact(TDB& DB, bool CollectedAdr, const QString& LowerAddress)
{
  TContactList List(DB, 0, CollectedAdr, false);
  List.LoadAll();
  return FindByField(List, [&](const QString& Field) { return Field.toLower() == LowerAddress; }) != nullptr;
}

// The result runs parallel to LowerAddresses: the 0 for an unknown address keeps the later ids at
// their places.
QList<int64_t> FindContactIDs(TDB& DB, const QStringList& LowerAddresses)
{
  TContactList List(DB, 0, false, false);
  List.LoadAll();
  QList<int64_t> IDs;
  for (const QString& Address : LowerAddresses)
  {
    const TContact* Contact = FindByField(List, [&](const QString& Field) { return Field.toLower() == Address; });
    IDs << (Contact ? Contact->GetidItem() : 0);
  }
  return IDs;
}

bool EmailIsInContacts(TDB& DB, const QString& Address)
{
  // IsEmail passes blanks before the "@" over; a bare address has none anywhere.
  if (!IsEmail(Address) || std::any_of(Address.begin(), Address.end(), [](QChar C) { return C.isSpace(); }))
    return false;
  const QString Lower = Address.toLower();
  // The collected addresses are loaded only when the ordinary contacts hold no match.
  return FindInContact(DB, false, Lower) || FindInContact(DB, true, Lower);
}

void AddToCollected(TDB& DB, int32_t idAccount, const TMailAddress& Address)
{
  TContactList Groups(DB, 0, true, true);
  Groups.LoadAll();
  TContactList Contacts(DB, 0, true, false);
  Contacts.LoadAll();

  const QString Name = DisplayName(Address);
  TContact* Contact = FindByField(Contacts, [&](const QString& Field) {
    return Field.compare(Address.Address, Qt::CaseInsensitive) == 0;
  });
  if (Contact)
  {
    const QString Subject = Contact->FSubject;
    // A name that differs from the bare address is kept, so collecting does not overwrite a name
    // already given.
    if (Subject.isEmpty() || Subject == Address.Address)
      Contact->SetFullName(Name);
  }
  else
  {
    Contact = Contacts.AddNew();
    Contact->SetFullName(Name);
    Contact->SetFieldByID(FirstEMailField, Address.Address);
  }
  // Stored before the group below takes its id as a member.
  Contact->Store(false);

  // The account's group is told by its account: the vault empties a group's parent that names
  // no group, so a parent of the account's id would make a new group at every collection.
  TContactGroup* Group = nullptr;
  for (int I = 0; I < Groups.Count() && !Group; ++I)
    if (Groups.Items(I)->GetidAccount() == idAccount)
      Group = static_cast<TContactGroup*>(Groups.Items(I));
  if (!Group)
  {
    // The casts to TContactGroup rely on Groups having been opened for groups by its last
    // constructor argument.
    Group = static_cast<TContactGroup*>(Groups.AddNew());
    Group->SetidAccount(idAccount);
    Group->Store(false);
  }
  Group->GetLoadedContacts();
  Group->AddContact(QString::number(Contact->GetidItem()));
  Group->StoreContacts(false);
}

// A new contact is already in List when returned, so a second call with the same list can find it
// before it is stored.
TContact* FindOrAddContact(TContactList& List, const TMailAddress& Address, bool& Found)
{
  Found = false;
  if (Address.Address.isEmpty())
    return nullptr;
  const int Index = List.FindText(Address.Address);
  if (Index >= 0)
  {
    Found = true;
    return List.Items(Index);
  }
  TContact* Contact = List.AddNew();
  Contact->SetFullName(DisplayName(Address));
  Contact->SetFieldByID(FirstEMailField, Address.Address);
  return Contact;
}
}
