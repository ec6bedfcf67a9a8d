#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/core/DateTime.h"

class TBaseTask;
class TContact;
class TContactList;
class TDB;
class TMessage;
struct TMailAddress;

// Where mail meets the contacts and the calendar: who the user is as organizer, which contact
// texts are addresses, when a contact last wrote and was written to.
namespace MailContacts
{
// One address as contact fields hold it: 5 to 200 characters without ":", an "@" and a "."
// after it that is not the last character. Blanks before the "@" are passed over; the scan ends
// at a control character or at a blank after the "@".
bool IsEmail(const QString& Text);

struct TLastContacted
{
  TDateTime LastReceived;
  int64_t idLastReceived = 0;
  TDateTime LastSent;
  int64_t idLastSent = 0;
};
// The latest message received from and sent to any address of the contact's enabled fields;
// all zero for a contact without addresses.
TLastContacted GetLastContacted(TDB& DB, TContact& Contact);

// The date the message list orders by: received, else created, else sent.
TDateTime GetMessDate(const TMessage& Message);

// The From text of the default account's default identity; empty without an account.
QString GetOrganizerEMail(TDB& DB);
// The lower-cased addresses of every identity of every account, joined by ",".
QString GetPartEMails(TDB& DB);
// The item names an organizer address other than the user's (letter case ignored).
bool IsOrganizedNotByMe(TBaseTask& Item);

// Whether the user knows the address: it is valid (IsEmail, and without blanks) and a whole
// enabled field of a contact equals it, letter case aside, or else one of a collected address. A field holding
// more than the bare address ("Name <address>") does not count. Reads every contact each time.
bool EmailIsInContacts(TDB& DB, const QString& Address);
// Whether a whole enabled field of a contact of that kind (collected or not, not deleted)
// equals the lower-case address once lower-cased.
bool FindInContact(TDB& DB, bool CollectedAdr, const QString& LowerAddress);
// The ids of the contacts (not collected addresses, not deleted) for each of the lower-cased
// addresses: the first contact a whole enabled field of which equals it once lower-cased, else 0.
// Reads every contact once.
QList<int64_t> FindContactIDs(TDB& DB, const QStringList& LowerAddresses);
// Puts the sender into the account's collected addresses: its collected contact (found by any
// field, ASCII letter case aside, or made with the name and the address in the first e-mail
// field; a contact named only by its address takes the sender's name) becomes a member of the
// account's collected-address group (the collected group of the account, made when missing).
// Collecting again adds nothing.
void AddToCollected(TDB& DB, int32_t idAccount, const TMailAddress& Address);
// The contact of List whose field texts hold the address (letter case aside), else a new one
// with the name (the address when none) and the address in the first e-mail field, not stored;
// nullptr for an empty address. Found tells which.
TContact* FindOrAddContact(TContactList& List, const TMailAddress& Address, bool& Found);
}
