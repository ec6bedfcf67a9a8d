#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/DateTime.h"

class TBaseTask;
class TContact;
class TDB;
class TMessage;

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
}
