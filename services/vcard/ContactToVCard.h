#pragma once

#include <QString>

class TAttachmentList;
class TCDContact;
class TContact;
class TContactList;

// A contact of the vault as a vCard. The fixed fields fill the standard properties; the vault's
// own (custom fields, reminders, the private and read-only flags) go into properties of the
// groups "X-ZELK…". An existing card is updated in place: properties the mapping does not own
// are left as they are, and a value the contact no longer has removes what held it.

// Fills the card from the contact and marks it for its address book's next batch store.
void CopyContact(TContact& Contact, TCDContact& VCard, int SyncType);

// One ".vcf" attachment per contact of the list, in order, named after the contact, each followed
// by the contact's own attachments. The number of contacts, or -1 when the user cancelled (what
// was made stays in the list).
int ContExportvCardToAttachments(TContactList& Contacts, TAttachmentList& Attachments);
