#include "sync/cloud/ContactsSync.h"

#include <memory>

#include "foundation/core/LangTexts.h"
#include "model/items/SyncInfo.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "services/vcard/ContactToVCard.h"
#include "sync/cloud/CardsKind.h"

namespace CloudContacts
{
namespace
{
// "Deleted here and changed in the cloud: kept with the cloud's change".
constexpr int KeptFromCloudText = /*lang*/ 4360;
// "No name, organisation or e-mail address to name its card by: the contact stays in this vault".
constexpr int UnnamedText = /*lang*/ 4394;

class TContactsKind : public TCardsKind
{
public:
  TContactsKind(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo, const TContactsSyncOptions& Options)
    : TCardsKind(DB, Book, SyncInfo, Options, false)
  {
  }

  QString Noun() const override { return QStringLiteral("Contact"); }
  QString Title(TLocal Item) const override
  {
    TContact& C = *Contact(Item);
    const QString Name = (C.GetFieldByID(ContactField::FirstName) + u' ' + C.GetFieldByID(ContactField::LastName)).trimmed();
    return Name.isEmpty() ? C.GetFieldByID(ContactField::Company) : Name;
  }
  // The same person: first and last name and organisation alike.
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    if (Card(Record)->FETagOnly)
      return false;
    const TCDContact& R = *Card(Record);
    TContact& L = *Contact(Item);
    return R.FFirstName == L.GetFieldByID(ContactField::FirstName) &&
           R.FLastName == L.GetFieldByID(ContactField::LastName) &&
           R.FOrganization == L.GetFieldByID(ContactField::Company);
  }

protected:
  void CopyCard(TCDContact& From, TContact& To, bool Reminders) const override
  {
    CopyContact(From, To, FFields, Reminders);
  }
  void CopyItem(TContact& From, TCDContact& To) override
  {
    CopyContact(From, To, 0, FFields);
    // A card without FN is refused by every server: the contact stays home, and says so.
    if (To.FFormattedName.isEmpty())
      throw ECloudItemUnavailable(GetLangStr(UnnamedText));
  }
};
}

bool SyncContacts(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo, const TContactsSyncOptions& Options,
                  const TCloudMergeSettings& Settings)
{
  CloudCards::ForgetOtherBook(SyncInfo, Options.BookCreated, Settings);
  return CloudDav::MergeResources(DB, SyncInfo, Settings, StoreAttempts, KeptFromCloudText,
                                  [&] { return std::make_unique<TContactsKind>(DB, Book, SyncInfo, Options); });
}
}
