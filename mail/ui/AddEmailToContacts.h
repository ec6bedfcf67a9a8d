#pragma once

class TContact;
class TContactList;
struct TMailAddress;

// Adds a message's address to the contacts, as the message window's commands and the address
// field's menu do. Without Edit: the contact of List holding the address (letter case aside)
// stays as it is and nullptr comes back; else a new contact with the name and the address is
// added to List, unstored (the caller stores the list after all its addresses). With Edit the
// contact opens in its editor (ItemEditors.h): a new one is stored first and removed again,
// leaving no trace, when the editor is cancelled. Nothing while the program offers no contacts
// or the address is empty.
TContact* AddEmailToContacts(TContactList& List, const TMailAddress& Address, bool Edit);
