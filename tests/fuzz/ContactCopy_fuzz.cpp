// The contacts' and groups' mapping on any card an address book may hold: the card copied into a
// vault contact and group, each copied back into that card (edited in place) and into a new one.
// A contact written to a card and read back from its text has the same field values.
#include "FuzzSupport.h"

#include "FuzzVault.h"
#include "model/types/Contact.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "services/vcard/CDContact.h"
#include "services/vcard/ContactToVCard.h"

// The vault's engine keeps process-wide state until it is unloaded, after the leak check, as
// the phone engines' target says.
extern "C" const char* __lsan_default_options()
{
  return "suppressions=" ZELK_FUZZ_SOURCE_DIR "/tests/sanitizers/lsan.supp:print_suppressions=0";
}

extern "C" const char* __asan_default_options()
{
  return "detect_stack_use_after_return=0:intercept_tls_get_addr=0";
}

namespace
{
// No pairs: every member is one this vault cannot pair yet.
class TNoPairs : public ICardPairs
{
public:
  QString CardOf(int64_t) const override { return {}; }
  int64_t ItemOf(const QString&) const override { return 0; }
};

// The contact's values as one text, field by field; not the times of its stores (a contact
// that got a reminder was stored, the copy read back a moment later).
QString FieldsText(TContact& contact)
{
  QString text;
  for (int32_t id = 1; id < 100; ++id)
    if (id != ContactPseudoField::Created && id != ContactPseudoField::LastChanged)
      text += QString::number(id) + u'=' + contact.GetFieldByID(id) + u'\n';
  return text;
}

// A contact that got a reminder was stored: it leaves the vault again, so that a long search
// does not grow it.
void Forget(ZelkTest::TModelTestVault& vault, TContact& contact)
{
  if (!contact.GetIsStored())
    return;
  vault.DB().ExecWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0"), contact.GetidItem(),
                          false);
  vault.DB().ExecWriteSQL(1, QStringLiteral("delete from Contacts where idContact=:P0"), contact.GetidItem(), false);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static ZelkTest::TModelTestVault& vault = ZelkFuzz::Vault();
  const QString text = ZelkFuzz::Utf8(data, size);
  TCDContact card(nullptr);
  card.SetvCard(text);
  TContactList contacts(vault.DB());
  TContact& contact = *contacts.AddNew();
  CopyContact(card, contact);
  CopyContact(contact, card, 0);
  card.GetvCard();

  TCDContact fresh(nullptr);
  CopyContact(contact, fresh, 0);
  TCDContact read(nullptr);
  read.SetvCard(fresh.GetvCard());
  TContact& back = *contacts.AddNew();
  CopyContact(read, back);
  ZelkFuzz::CheckEqual(FieldsText(contact), FieldsText(back), "a card written from a contact reads back to its values");
  Forget(vault, contact);
  Forget(vault, back);

  const TNoPairs pairs;
  TCDContact groupCard(nullptr);
  groupCard.SetvCard(text);
  TContactList groups(vault.DB(), 0, false, true);
  auto& group = static_cast<TContactGroup&>(*groups.AddNew());
  CopyGroup(groupCard, group, pairs);
  CopyGroup(group, groupCard, pairs);
  groupCard.GetvCard();
  return 0;
}
