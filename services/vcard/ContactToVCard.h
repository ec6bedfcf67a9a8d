#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TAttachmentList;
class TCDContact;
class TContact;
class TContactGroup;
class TContactList;

// A contact of the vault as a vCard. The fixed fields fill the standard properties; the vault's
// own (custom fields, reminders, the private and read-only flags) go into properties of the
// groups "X-ZELK…". An existing card is updated in place: properties the mapping does not own
// are left as they are, and a value the contact no longer has removes what held it.

// The numbers the cards give the vault's own fields. A cloud run numbers them by the rows of the
// field definitions file all its vaults share, since each vault picks its own ids at random and
// two vaults' different fields may have the same one; without it a field goes by its own id and
// comes back by the name its label gives.
class ICardFieldIDs
{
public:
  virtual ~ICardFieldIDs() = default;
  // 0 while the field has no number (not yet in the shared list) or the number no field.
  virtual int32_t CardOf(int32_t idField) const = 0;
  virtual int32_t FieldOf(int32_t Number) const = 0;
};

// Fills the card from the contact and marks it for its address book's next batch store. A
// contact without a name is named after its organisation, else its first e-mail address, so
// that it is not left out of the store for an empty FN.
void CopyContact(TContact& Contact, TCDContact& VCard, int SyncType, const ICardFieldIDs* IDs = nullptr);

// Fills the contact from a card: the fixed fields from their values (a value the card lacks
// empties its field), the custom ones through the labels that name them, the private and
// read-only flags, the picture and, with Reminders, the date fields' reminders. A contact that
// gets a reminder is stored so that the reminder can refer to it; otherwise nothing is stored.
void CopyContact(TCDContact& VCard, TContact& Contact, const ICardFieldIDs* IDs = nullptr, bool Reminders = true);

// The formatted values of the vault's own text fields travel as "X-ZELK-HTML.<n>" beside the
// plain "X-ZELK.<n>" every reader knows: written while a value is formatted, removed once it is
// plain or empty; a number this vault does not know is another vault's field and stays. Links
// turns the HTML's item URLs into what the card carries (row ids of the links file), and back.
bool HasFormattedValue(TContact& Contact, int32_t idField);
void CopyCustomHTMLToCard(TContact& Contact, TCDContact& Card, const ICardFieldIDs* IDs,
                          const std::function<QString(const QString&)>& Links);
// A field's HTML is taken only while its text is the plain value the card holds (read first, by
// CopyContact): a program that changed the plain value alone left an HTML that no longer holds it.
void CopyCustomHTMLToContact(TCDContact& Card, TContact& Contact, const ICardFieldIDs* IDs,
                             const std::function<QString(const QString&)>& Links);

// The contact's picture as the card's PHOTO: its file's bytes unchanged, typed "PNG", "GIF",
// "BMP" or else "JPEG" after its format; the PHOTO goes when the contact has no picture.
void CopyContactPictureToCDContact(TContact& Contact, TCDContact& VCard);

// How the vault's contacts and groups stand for cards of the address book, as the sync's records
// pair them: the card id (its file name without ".vcf") of an item, and the item of a card id;
// empty or 0 while there is no pair.
class ICardPairs
{
public:
  virtual ~ICardPairs() = default;
  virtual QString CardOf(int64_t idItem) const = 0;
  virtual int64_t ItemOf(const QString& CardID) const = 0;
};

// A contact group and its card, both ways: name, phones, e-mail, web address, address and notes,
// parent, index, expanded, private and read-only, custom fields, and the members as
// "X-ADDRESSBOOKSERVER-MEMBER" lines. Members merge as sets: a member one side cannot pair (a
// contact not yet uploaded, or a card not yet downloaded) stays a member on both. The group's
// members are written with its store.
void CopyGroup(TContactGroup& Group, TCDContact& VCard, const ICardPairs& Pairs, const ICardFieldIDs* IDs = nullptr);
void CopyGroup(TCDContact& VCard, TContactGroup& Group, const ICardPairs& Pairs, const ICardFieldIDs* IDs = nullptr);
// The card ids of a group card's member lines, in order, each once.
QStringList CardMembers(const TCDContact& Card);

// One ".vcf" attachment per contact of the list, in order, named after the contact, each followed
// by the contact's own attachments. The number of contacts, or -1 when the user cancelled (what
// was made stays in the list).
int ContExportvCardToAttachments(TContactList& Contacts, TAttachmentList& Attachments);
