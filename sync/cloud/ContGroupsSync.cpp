#include "sync/cloud/ContGroupsSync.h"

#include <QHash>
#include <memory>

#include "foundation/settings/LangStr.h"
#include "model/items/SyncInfo.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "services/carddav/CDAddressbook.h"
#include "services/vcard/ContactToVCard.h"
#include "sync/cloud/CardsKind.h"

namespace CloudContGroups
{
namespace
{
// "Deleted here and changed in the cloud: kept with the cloud's change".
constexpr int KeptFromCloudText = /*lang*/ 4360;
// "No name or e-mail address to name its card by: the group stays in this vault".
constexpr int UnnamedText = /*lang*/ 4395;

const QString ParentKey = QStringLiteral("Parent");
const QString IndexKey = QStringLiteral("Index");
const QString ExpandedKey = QStringLiteral("Expanded");
const QString ParentLine = QStringLiteral("X-ZELK-IDPARENT");

// The pairs of contacts and groups with their cards: by the records, and for the items paired
// during this run (a new parent before its children) by what the run noted.
class TCardPairs : public ICardPairs
{
public:
  TCardPairs(const TSyncInfoList& Groups, const TSyncInfoList* Contacts) : FGroups(Groups), FContacts(Contacts) {}

  void NoteCard(const QString& HRef) { FCardIDs.insert(CloudCards::RemoteIDOf(HRef), CloudCards::CardIDOf(HRef)); }
  void NotePair(int64_t idItem, const QString& HRef)
  {
    NoteCard(HRef);
    FCardOfItem.insert(idItem, CloudCards::CardIDOf(HRef));
    FItemOfCard.insert(CloudCards::CardIDOf(HRef), idItem);
  }

  QString CardOf(int64_t idItem) const override
  {
    if (const auto Found = FCardOfItem.constFind(idItem); Found != FCardOfItem.cend())
      return *Found;
    for (const TSyncInfoList* Records : {&FGroups, FContacts})
      if (const int Index = Records ? Records->IndexOfSyncInfo(true, idItem) : -1; Index >= 0)
        return FCardIDs.value(Records->Get(Index)->FidRecord);
    return {};
  }
  int64_t ItemOf(const QString& CardID) const override
  {
    if (const auto Found = FItemOfCard.constFind(CardID); Found != FItemOfCard.cend())
      return *Found;
    const int64_t ID = CloudCards::RemoteIDOf(CardID + QStringLiteral(".vcf"));
    for (const TSyncInfoList* Records : {&FGroups, FContacts})
      if (const int Index = Records ? Records->IndexOfSyncInfo(false, ID) : -1; Index >= 0)
        return Records->Get(Index)->FidLocalRecord;
    return 0;
  }

private:
  const TSyncInfoList& FGroups;
  const TSyncInfoList* FContacts;
  QHash<int64_t, QString> FCardIDs;
  QHash<int64_t, QString> FCardOfItem;
  QHash<QString, int64_t> FItemOfCard;
};

class TContGroupsKind : public TCardsKind
{
public:
  TContGroupsKind(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo,
                  const CloudContacts::TContactsSyncOptions& Options)
    : TCardsKind(DB, Book, SyncInfo, Options, true),
      FPairs(SyncInfo, Options.Others)
  {
  }

  void LoadRemote() override
  {
    TCardsKind::LoadRemote();
    for (int I = 0; I < FBook.ContactCount(); ++I)
      FPairs.NoteCard(FBook.GetContact(I)->FHRef);
  }

  QString Noun() const override { return QStringLiteral("Group"); }
  QString Title(TLocal Item) const override { return Contact(Item)->GetFieldByID(ContactField::GroupName); }
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    return !Card(Record)->FETagOnly && RemoteName(Record) == Title(Item);
  }
  int64_t RemoteParentID(TRemote Record) const override
  {
    const QString Parent = Card(Record)->FETagOnly ? QString() : Card(Record)->GetOtherValue(ParentLine).trimmed();
    return Parent.isEmpty() ? 0 : CloudCards::RemoteIDOf(Parent + QStringLiteral(".vcf"));
  }
  int64_t LocalParentID(TLocal Item) const override { return Contact(Item)->GetidParent(); }
  // A card counts as changed too when a member it names has become one this vault can pair (its
  // contact arrived since), and a group when one of its members got a card: the members that
  // both sides can name are the merged set.
  int32_t RemoteHash(TRemote Record) const override
  {
    if (Card(Record)->FETagOnly)
      return TCardsKind::RemoteHash(Record);
    QString Text = Card(Record)->FETag;
    for (const QString& ID : CardMembers(*Card(Record)))
      if (FPairs.ItemOf(ID))
        Text += u'|' + ID;
    return CloudRecordHash(Text);
  }
  bool StampCoversValues() const override { return false; }

  // Beside the fields: the parent's card, the place among its siblings, whether it is open, and
  // each member both sides can name as an element of the members' set.
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override
  {
    TContactGroup& Group = *static_cast<TContactGroup*>(Contact(Item));
    TSyncFingerprint::TValues Values = TCardsKind::LocalValues(Item);
    if (const QString Parent = Group.GetidParent() ? FPairs.CardOf(Group.GetidParent()) : QString(); !Parent.isEmpty())
      Values.insert(ParentKey, Parent);
    AddTreeValues(Values, Group.FIndex, Group.GetExpanded());
    for (const QString& Member : Group.GetLoadedContacts())
      if (const QString ID = FPairs.CardOf(Member.toLongLong()); !ID.isEmpty())
        Values.insert(u'+' + ID, ID);
    return Values;
  }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override
  {
    TSyncFingerprint::TValues Values = TCardsKind::RemoteValues(Record);
    const TCDContact& C = *Card(Record);
    if (const QString Parent = C.GetOtherValue(ParentLine).trimmed(); !Parent.isEmpty())
      Values.insert(ParentKey, Parent);
    AddTreeValues(Values, C.GetOtherValue(QStringLiteral("X-ZELK-INDEX")).toInt(),
                  C.GetOtherValue(QStringLiteral("X-ZELK-EXPANDED")) == u"1");
    for (const QString& ID : CardMembers(C))
      if (FPairs.ItemOf(ID))
        Values.insert(u'+' + ID, ID);
    return Values;
  }
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString* Value) override
  {
    TContactGroup& Group = *static_cast<TContactGroup*>(Contact(Item));
    if (Key == ParentKey)
      Group.SetidParent(Value ? FPairs.ItemOf(*Value) : 0);
    else if (Key == IndexKey)
      Group.SetIndex(Value ? Value->toInt() : 0);
    else if (Key == ExpandedKey)
      Group.SetExpanded(Value != nullptr);
    else if (Key.startsWith(u'+'))
    {
      if (const int64_t Member = FPairs.ItemOf(Key.mid(1)); Member && Value)
        Group.AddContact(QString::number(Member));
      else if (Member)
        Group.DeleteContact(QString::number(Member));
    }
    else
      TCardsKind::SetLocalValue(Item, Record, Key, Value);
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    TCardsKind::CopyToLocal(Record, Item);
    FPairs.NotePair(LocalID(Item), Card(Record)->FHRef);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    TCardsKind::CopyToRemote(Item, Record);
    FPairs.NotePair(LocalID(Item), Card(Record)->FHRef);
  }

protected:
  void CopyCard(TCDContact& From, TContact& To, bool) const override
  {
    CopyGroup(From, static_cast<TContactGroup&>(To), FPairs, FFields);
  }
  void CopyItem(TContact& From, TCDContact& To) override
  {
    CopyGroup(static_cast<TContactGroup&>(From), To, FPairs, FFields);
    // A card without FN is refused by every server.
    if (To.FFormattedName.isEmpty())
      throw ECloudItemUnavailable(GetLangStr(UnnamedText));
  }

private:
  static void AddTreeValues(TSyncFingerprint::TValues& Values, int32_t Index, bool Expanded)
  {
    if (Index)
      Values.insert(IndexKey, QString::number(Index));
    if (Expanded)
      Values.insert(ExpandedKey, QStringLiteral("1"));
  }

  TCardPairs FPairs;
};
}

bool SyncContGroups(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo,
                    const CloudContacts::TContactsSyncOptions& Options, const TCloudMergeSettings& Settings)
{
  CloudCards::ForgetOtherBook(SyncInfo, Options.BookCreated, Settings);
  return CloudDav::MergeResources(DB, SyncInfo, Settings, CloudContacts::StoreAttempts, KeptFromCloudText,
                                  [&] { return std::make_unique<TContGroupsKind>(DB, Book, SyncInfo, Options); });
}
}
