#include "sync/cloud/ContactsSync.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Picture.h"
#include "foundation/crypto/ContentHash.h"
#include "model/items/SyncInfo.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "platform/core/Exception.h"
#include "services/carddav/CDAddressbook.h"
#include "services/vcard/CDContact.h"
#include "services/vcard/ContactToVCard.h"
#include "sync/cloud/DavResources.h"

namespace CloudContacts
{
namespace
{
// "Deleted here and changed in the cloud: kept with the cloud's change".
constexpr int KeptFromCloudText = /*lang*/ 4360;
// "No name, organisation or e-mail address to name its card by: the contact stays in this vault".
constexpr int UnnamedText = /*lang*/ 4394;

// A card is known by its file name in the address book: the UID another client gave it may
// differ, and a listing tells only the name.
int64_t RemoteIDOf(const QString& HRef)
{
  return GetStrHashInt64(HRef.mid(HRef.lastIndexOf(u'/') + 1));
}

bool IsGroupCard(const TCDContact& Card)
{
  return Card.GetOtherValue(QStringLiteral("X-ADDRESSBOOKSERVER-KIND")).compare(u"group", Qt::CaseInsensitive) == 0;
}

const QString PictureKey = QStringLiteral("Picture");
const QString PrivateKey = QStringLiteral("Private");
const QString ReadOnlyKey = QStringLiteral("ReadOnly");
const QString TagsKey = QStringLiteral("Tags");

QString FieldKey(int32_t idField)
{
  return QStringLiteral("F%1").arg(idField);
}

// A contact's values in one form for the vault's and the cloud's side: every field that holds a
// value, the picture by its digest, the flags and the tags.
TSyncFingerprint::TValues ContactValues(TContact& Contact)
{
  TSyncFingerprint::TValues Values;
  TContactFieldList& Defs = Contact.GetFieldDefs();
  for (int I = 0; I < Defs.EnabledCount(); ++I)
  {
    const int32_t ID = Defs.Items(I)->GetidField();
    if (const QString Value = Contact.GetFieldByID(ID); !Value.isEmpty())
      Values.insert(FieldKey(ID), Value);
  }
  if (Contact.HasPicture() && !Contact.GetPicture().Empty())
    Values.insert(PictureKey, QString::fromLatin1(QCryptographicHash::hash(Contact.GetPicture().SaveToBytes(),
                                                                           QCryptographicHash::Sha256)
                                                    .toHex()));
  if (Contact.GetStatus() == 1)
    Values.insert(PrivateKey, QStringLiteral("1"));
  if (Contact.GetReadOnly())
    Values.insert(ReadOnlyKey, QStringLiteral("1"));
  if (const QString Tags = Contact.GetTags(); !Tags.isEmpty())
    Values.insert(TagsKey, Tags);
  return Values;
}

class TContactsKind : public TDavResourcesKind<TCDContact>
{
public:
  TContactsKind(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo, const TContactsSyncOptions& Options)
    : FBook(Book), FSyncInfo(SyncInfo), FFields(Options.Fields), FLocal(DB), FCards(DB)
  {
    FLocal.LoadAccount(Options.idAccount);
    for (int I = 0; I < FLocal.Count(); ++I)
    {
      TContact* Contact = FLocal.Items(I);
      FItems.push_back(Contact);
      FByID.insert(Contact->GetidItem(), Contact);
    }
  }

  // Lists the address book and downloads what the merge may need: the cards without a record
  // (group cards among them, which are told only by their text), those whose ETag moved, and
  // those whose contact changed here or left this vault (an edit goes in place, and the run's
  // reports name what it deletes).
  void LoadRemote() override
  {
    FBook.LoadContactsETags();
    for (int I = 0; I < FBook.ContactCount(); ++I)
    {
      TCDContact* Card = FBook.GetContact(I);
      const int Index = FSyncInfo.IndexOfSyncInfo(false, RemoteIDOf(Card->FHRef));
      const TSyncInfo* Record = Index < 0 ? nullptr : FSyncInfo.Get(Index);
      const TContact* Contact = Record ? FByID.value(Record->FidLocalRecord) : nullptr;
      Card->FGetOnNextMultiget = !Record || Record->FHash != CloudRecordHash(Card->FETag) || !Contact ||
                                 Record->FLastChanged.Value() < Contact->GetLastChanged().Value();
    }
    FBook.MultiGet(4, 50);
    if (!FBook.LoadError().isEmpty())
      throw Exception(FBook.LoadError());
    QSet<int64_t> Seen;
    for (int I = 0; I < FBook.ContactCount(); ++I)
    {
      TCDContact* Card = FBook.GetContact(I);
      const int64_t ID = RemoteIDOf(Card->FHRef);
      // A card listed twice (another name for the same file) counts once.
      if (Seen.contains(ID))
        continue;
      Seen.insert(ID);
      // A card that did not come keeps standing for its contact unchanged: only one with a
      // record may.
      if (Card->FETagOnly && FSyncInfo.IndexOfSyncInfo(false, ID) < 0)
        continue;
      if (!Card->FETagOnly && IsGroupCard(*Card))
        continue;
      FRemotes.push_back(Card);
    }
  }

  QString Noun() const override { return QStringLiteral("Contact"); }
  QString IndexName() const override { return FBook.GetBaseURL(); }
  TPairing Pairing() const override { return pmNewerWins; }

  int RemoteCount() const override { return static_cast<int>(FRemotes.size()); }
  TRemote Remote(int Index) const override { return FRemotes[size_t(Index)]; }
  int64_t RemoteID(TRemote Record) const override { return RemoteIDOf(Card(Record)->FHRef); }
  TDateTime RemoteLastChanged(TRemote Record) const override { return Card(Record)->GetLastModifiedLocal(); }
  QString RemoteName(TRemote Record) const override { return Card(Record)->FFormattedName; }
  int32_t RemoteHash(TRemote Record) const override { return CloudRecordHash(Card(Record)->FETag); }
  TRemote AddRemote() override
  {
    TCDContact* New = FBook.NewContact();
    FRemotes.push_back(New);
    return New;
  }
  void RemoveRemote(TRemote Record) override
  {
    std::erase(FRemotes, Card(Record));
    // A card never stored (one whose contact could not go up) leaves the book without a request.
    if (!Card(Record)->FStored)
      Card(Record)->FHRef.clear();
    NoteDelete(Card(Record));
  }

  int LocalCount() const override { return static_cast<int>(FItems.size()); }
  TLocal Local(int Index) const override { return FItems[size_t(Index)]; }
  TLocal FindLocal(int64_t id) const override { return FByID.value(id); }
  int64_t LocalID(TLocal Item) const override { return Contact(Item)->GetidItem(); }
  TDateTime LocalLastChanged(TLocal Item) const override { return Contact(Item)->GetLastChanged(); }
  QString LocalName(TLocal Item) const override { return Title(Item); }
  QString Title(TLocal Item) const override
  {
    TContact& C = *Contact(Item);
    const QString Name = (C.GetFieldByID(ContactField::FirstName) + u' ' + C.GetFieldByID(ContactField::LastName)).trimmed();
    return Name.isEmpty() ? C.GetFieldByID(ContactField::Company) : Name;
  }
  TLocal AddLocal() override
  {
    TContact* New = FLocal.AddNew();
    FItems.push_back(New);
    FByID.insert(New->GetidItem(), New);
    return New;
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
  void DeleteLocal(TLocal Item) override
  {
    DropLocal(Item);
    FLocal.MoveToTrash(Contact(Item), true);
  }
  void DropLocal(TLocal Item) override
  {
    std::erase(FItems, Contact(Item));
    FByID.remove(Contact(Item)->GetidItem());
  }

  bool HasValues() const override { return true; }
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override { return ContactValues(*Contact(Item)); }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override { return ContactValues(Read(Record)); }
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString*) override
  {
    TContact& From = Read(Record);
    TContact& To = *Contact(Item);
    if (Key == PictureKey)
      To.SetPicture(From.HasPicture() ? &From.GetPicture() : nullptr);
    else if (Key == PrivateKey)
      To.SetStatus(From.GetStatus() == 1 ? 1 : 0);
    else if (Key == ReadOnlyKey)
      To.SetStatusReadOnly(From.GetReadOnly());
    else if (Key == TagsKey)
      To.SetTags(From.GetTags());
    else if (Key.startsWith(u'F'))
    {
      const int32_t ID = Key.mid(1).toInt();
      To.SetFieldByID(ID, From.GetFieldByID(ID));
    }
  }

  // The cloud's version is written into the contact's row first, so that the contact's history
  // keeps it as it keeps every replaced version, and the local store writes the merged contact
  // over it.
  void KeepLosingVersion(TRemote Record, TLocal Item) override
  {
    TContact* Merged = Contact(Item);
    TContactList Stored(FLocal.GetDB());
    Stored.Load(QString::number(Merged->GetidItem()));
    if (Stored.Count() == 0)
      return;
    CopyContact(*Card(Record), *Stored.Items(0), FFields, false);
    Stored.Store(true);
    Merged->FModified = true;
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    Readable(Record);
    CopyContact(*Card(Record), *Contact(Item), FFields);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    // A stored card is edited in place: without its text the lines of other programs would be
    // lost.
    if (Card(Record)->FStored)
      Readable(Record);
    CopyContact(*Contact(Item), *Card(Record), 0, FFields);
    // A card without FN is refused by every server: the contact stays home, and says so.
    if (Card(Record)->FFormattedName.isEmpty())
      throw ECloudItemUnavailable(GetLangStr(UnnamedText));
    NoteStore(Card(Record));
  }
  void StoreLocal() override { FLocal.Store(true); }

protected:
  QString ResourceTitle(const TCDContact& Resource) const override { return Resource.FFormattedName; }

private:
  static TCDContact* Card(TRemote Record) { return static_cast<TCDContact*>(Record); }
  static TContact* Contact(TLocal Item) { return static_cast<TContact*>(Item); }
  void Readable(TRemote Record) const
  {
    if (Card(Record)->FETagOnly)
      throw ECloudItemUnavailable(Card(Record)->FHRef);
  }
  // The card as a contact of this vault, read once per card and never stored: what the card's
  // values are in the contact's form.
  TContact& Read(TRemote Record) const
  {
    Readable(Record);
    TContact*& Read = FRead[Card(Record)];
    if (!Read)
    {
      Read = FCards.AddNew();
      CopyContact(*Card(Record), *Read, FFields, false);
    }
    return *Read;
  }

  TCDAddressbook& FBook;
  TSyncInfoList& FSyncInfo;
  const ICardFieldIDs* FFields;
  TContactList FLocal;
  mutable TContactList FCards;
  mutable QHash<const TCDContact*, TContact*> FRead;
  std::vector<TContact*> FItems;
  QHash<int64_t, TContact*> FByID;
  std::vector<TCDContact*> FRemotes;
};
}

bool SyncContacts(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo, const TContactsSyncOptions& Options,
                  const TCloudMergeSettings& Settings)
{
  if (Options.BookCreated && SyncInfo.Count() > 0)
  {
    // The records name cards of another book: none of them is evidence of a deletion.
    if (Settings.Log)
      Settings.Log(QStringLiteral("NewAddressbook %1").arg(SyncInfo.Count()));
    SyncInfo.DeleteAll(SyncInfo.idDevice(), SyncInfo.idDatabase());
    SyncInfo.Clear();
  }
  return CloudDav::MergeResources(DB, SyncInfo, Settings, StoreAttempts, KeptFromCloudText,
                                  [&] { return std::make_unique<TContactsKind>(DB, Book, SyncInfo, Options); });
}
}
