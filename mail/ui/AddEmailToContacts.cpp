/*
 * Finds or creates the contact for a mail address and, when asked, runs the item editor on it,
 * taking a new contact out again if the editor is cancelled.
 */
#include "AddEmailToContacts.h"

#include "foundation/settings/Params.h"
#include "foundation/ui/ItemEditors.h"
#include "model/mail/MailContacts.h"
#include "model/types/ContactList.h"

TContact* AddEmailToContacts(TContactList& List, const TMailAddress& Address, bool Edit)
{
  if (!Params::IsItemEnabled(itContact))
    return nullptr;
  bool Found = false;
  TContact* Contact = MailContacts::FindOrAddContact(List, Address, Found);
  if (!Contact)
    return nullptr;
  if (Found)
  {
    if (Edit)
      EditItemModal(itContact, Contact->GetidItem());
    return nullptr;
  }
  if (!Edit)
    return Contact;
  Contact->Store(false);
  if (EditItemModal(itContact, Contact->GetidItem()))
    return Contact;
  // The id is read before the deletion, since the pointer may not be usable after it.
  const int64_t ID = Contact->GetidItem();
  List.DeleteItem(Contact, false, nullptr, false);
  // The deletion may have taken it from the list already.
  if (const int Index = List.IndexOfItem(ID); Index >= 0)
    List.Delete(Index);
  return nullptr;
}
