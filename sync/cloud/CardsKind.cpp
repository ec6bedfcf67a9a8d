#include "sync/cloud/CardsKind.h"

#include <QUrl>
#include <QSet>
#include <algorithm>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Picture.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/crypto/Sha256Sum.h"
#include "model/items/Link.h"
#include "model/items/SyncInfo.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "platform/core/Exception.h"
#include "services/carddav/CDAddressbook.h"
#include "services/vcard/ContactToVCard.h"
#include "sync/cloud/LinksSync.h"

namespace CloudCards
{
namespace
{
// "The cloud's card %s cannot be read …: it was left as it is, here and in the cloud".
constexpr int UnreadableText = /*lang*/ 4396;
const QString PictureKey = QStringLiteral("Picture");
const QString PrivateKey = QStringLiteral("Private");
const QString ReadOnlyKey = QStringLiteral("ReadOnly");
const QString TagsKey = QStringLiteral("Tags");
// The notes as formatted text, their item links as rows of the links file; absent while the
// notes are plain.
const QString NotesHTMLProperty = QStringLiteral("X-ZELK-NOTESHTML");

QString FieldKey(int32_t idField)
{
  return QStringLiteral("F%1").arg(idField);
}
}

int64_t RemoteIDOf(const QString& HRef)
{
  return GetStrHashInt64(HRef.mid(HRef.lastIndexOf(u'/') + 1));
}

QString CardIDOf(const QString& HRef)
{
  QString Name = HRef.mid(HRef.lastIndexOf(u'/') + 1);
  if (Name.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive))
    Name.chop(4);
  return Name;
}

bool IsGroupCard(const TCDContact& Card)
{
  return Card.GetOtherValue(QStringLiteral("X-ADDRESSBOOKSERVER-KIND")).compare(u"group", Qt::CaseInsensitive) == 0;
}

TSyncFingerprint::TValues ItemValues(TContact& Item)
{
  TSyncFingerprint::TValues Values;
  TContactFieldList& Defs = Item.GetFieldDefs();
  for (int I = 0; I < Defs.EnabledCount(); ++I)
  {
    const int32_t ID = Defs.Items(I)->GetidField();
    if (const QString Value = Item.GetFieldByID(ID); !Value.isEmpty())
      Values.insert(FieldKey(ID), Value);
  }
  if (Item.HasPicture() && !Item.GetPicture().Empty())
    Values.insert(PictureKey, QString::fromLatin1(TSha256Sum::HexOf(Item.GetPicture().SaveToBytes())));
  if (Item.GetStatus() == 1)
    Values.insert(PrivateKey, QStringLiteral("1"));
  if (Item.GetReadOnly())
    Values.insert(ReadOnlyKey, QStringLiteral("1"));
  if (const QString Tags = Item.GetTags(); !Tags.isEmpty())
    Values.insert(TagsKey, Tags);
  return Values;
}

void ForgetOtherBook(TSyncInfoList& SyncInfo, bool BookCreated, const TCloudMergeSettings& Settings)
{
  if (!BookCreated || SyncInfo.Count() == 0)
    return;
  if (Settings.Log)
    Settings.Log(QStringLiteral("NewAddressbook %1").arg(SyncInfo.Count()));
  SyncInfo.DeleteAll(SyncInfo.idDevice(), SyncInfo.idDatabase());
  SyncInfo.Clear();
}
}

using namespace CloudCards;

TCardsKind::TCardsKind(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo,
                       const CloudContacts::TContactsSyncOptions& Options, bool Groups)
  : FBook(Book), FSyncInfo(SyncInfo), FFields(Options.Fields), FLocal(DB, 0, false, Groups), FOthers(Options.Others),
    FLinks(Options.Links), FSyncIDs(Options.SyncIDs), FGroups(Groups), FCards(DB, 0, false, Groups),
    FSyncToken(Options.BookCreated ? QString() : Options.SyncToken), FNewSyncToken(Options.NewSyncToken)
{
  FLocal.LoadAccount(Options.idAccount);
  for (int I = 0; I < FLocal.Count(); ++I)
  {
    TContact* Item = FLocal.Items(I);
    FItems.push_back(Item);
    FByID.insert(Item->GetidItem(), Item);
  }
}

bool TCardsKind::LoadChanges()
{
  if (!FNewSyncToken || FSyncToken.isEmpty())
    return false;
  // The groups name their members through the contacts' cards, which the book must hold too.
  std::vector<const TSyncInfoList*> Kinds{&FSyncInfo};
  if (FOthers)
    Kinds.push_back(FOthers);
  for (const TSyncInfoList* Records : Kinds)
    if (!CloudDav::RecordsKeepAddresses(*Records))
      return false;
  QString Token;
  QStringList Removed;
  if (!FBook.LoadChanges(FSyncToken, Token, Removed))
    return false;
  QSet<int64_t> Told;
  for (const QString& HRef : Removed)
    Told.insert(RemoteIDOf(HRef));
  for (int I = 0; I < FBook.ContactCount(); ++I)
    Told.insert(RemoteIDOf(FBook.GetContact(I)->FHRef));
  for (const TSyncInfoList* Records : Kinds)
    CloudDav::StandInForUntold(*Records, Told, [&](const TSyncInfo& Record) {
      TCDContact* Card = FBook.NewContact();
      Card->FHRef = Record.FID2Str;
      Card->FETagOnly = true;
      Card->FStored = true;
      if (Records == &FSyncInfo)
        FUnchanged.insert(Card, Record.FHash);
    });
  *FNewSyncToken = Token;
  return true;
}

void TCardsKind::LoadRemote()
{
  if (!LoadChanges() && !CloudDav::LoadWholeWithToken(FBook, FNewSyncToken))
  {
    // The token is read first: what changes during the listing is told by the next run.
    if (FNewSyncToken)
      *FNewSyncToken = FBook.GetSyncToken();
    FBook.LoadContactsETags();
  }
  const auto OthersCard = [this](int64_t ID) { return FOthers && FOthers->IndexOfSyncInfo(false, ID) >= 0; };
  for (int I = 0; I < FBook.ContactCount(); ++I)
  {
    TCDContact* Card = FBook.GetContact(I);
    const int64_t ID = RemoteIDOf(Card->FHRef);
    const int Index = FSyncInfo.IndexOfSyncInfo(false, ID);
    const TSyncInfo* Record = Index < 0 ? nullptr : FSyncInfo.Get(Index);
    const TContact* Item = Record ? FByID.value(Record->FidLocalRecord) : nullptr;
    // A card the other kind pairs is that kind's, and unchanged here. Group cards are few, and
    // their members' pairs change without the card: each of them is read at every run.
    Card->FGetOnNextMultiget =
      !(!Record && OthersCard(ID)) && (!Record || FGroups || Record->FHash != RemoteHash(Card) ||
                                       !Item || Record->FLastChanged.Value() < Item->GetLastChanged().Value());
  }
  FBook.MultiGet(4, 50);
  if (!FBook.LoadError().isEmpty())
    throw Exception(FBook.LoadError());
  // A card that came has its own ETag.
  for (auto It = FUnchanged.begin(); It != FUnchanged.end();)
    It = It.key()->FETagOnly ? std::next(It) : FUnchanged.erase(It);
  QSet<int64_t> Seen;
  for (int I = 0; I < FBook.ContactCount(); ++I)
  {
    TCDContact* Card = FBook.GetContact(I);
    const int64_t ID = RemoteIDOf(Card->FHRef);
    // A card listed twice (another name for the same file) counts once.
    if (Seen.contains(ID))
      continue;
    Seen.insert(ID);
    // A card that did not come keeps standing for its item unchanged: only one with a record
    // may.
    const bool Paired = FSyncInfo.IndexOfSyncInfo(false, ID) >= 0;
    if (Card->FETagOnly && !Paired)
      continue;
    // A card that came damaged cannot say which kind it is: the kind that pairs it reports it,
    // and the contacts one that no kind pairs.
    if (!Card->FETagOnly && !Card->FWhole)
    {
      // Read again by the next run, also by the kind that leaves it to the other: the token stays
      // the one this run started from, whose changes still name it (none: the next run lists
      // the book). Past a newer token its record would stand for it unchanged, and another
      // client's edit of it would never arrive.
      if (FNewSyncToken)
        *FNewSyncToken = FSyncToken;
      if (!Paired && (FGroups || OthersCard(ID)))
        continue;
      Card->FETagOnly = true;
      FDamaged.insert(Card);
      FRemotes.push_back(Card);
      continue;
    }
    if (!Card->FETagOnly && IsGroupCard(*Card) != FGroups)
      continue;
    FRemotes.push_back(Card);
  }
}

QString TCardsKind::RemoteKey(TRemote Record) const
{
  const QString& HRef = Card(Record)->FHRef;
  return HRef.startsWith(u'/') ? HRef : QUrl(HRef).path(QUrl::FullyEncoded);
}

QString TCardsKind::IndexName() const
{
  return FBook.GetBaseURL();
}

TCloudMergeKind::TRemote TCardsKind::AddRemote()
{
  TCDContact* New = FBook.NewContact();
  FRemotes.push_back(New);
  return New;
}

void TCardsKind::RemoveRemote(TRemote Record)
{
  std::erase(FRemotes, Card(Record));
  if (FLinks)
    FLinks->DeleteLinks(CardIDOf(Card(Record)->FHRef));
  // A card never stored (one whose item could not go up) leaves the book without a request.
  if (!Card(Record)->FStored)
    Card(Record)->FHRef.clear();
  NoteDelete(Card(Record));
}

TCloudMergeKind::TLocal TCardsKind::AddLocal()
{
  TContact* New = FLocal.AddNew();
  FItems.push_back(New);
  FByID.insert(New->GetidItem(), New);
  return New;
}

void TCardsKind::DeleteLocal(TLocal Item)
{
  DropLocal(Item);
  FLocal.MoveToTrash(Contact(Item), true);
}

void TCardsKind::DropLocal(TLocal Item)
{
  std::erase(FItems, Contact(Item));
  FByID.remove(Contact(Item)->GetidItem());
}

void TCardsKind::DiscardNewLocal(TLocal Item)
{
  const int64_t ID = Contact(Item)->GetidItem();
  DropLocal(Item);
  FLocal.DropFromList(FLocal.IndexOfItem(ID));
}

void TCardsKind::SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString*)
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
  else if (Key == FieldKey(ContactField::Notes))
    To.SetFieldByIDHTML(ContactField::Notes, From.GetFieldByIDHTML(ContactField::Notes));
  else if (Key.startsWith(u'F'))
  {
    // A formatted value keeps its form.
    const int32_t ID = Key.mid(1).toInt();
    if (HasFormattedValue(From, ID))
      To.SetFieldByIDHTML(ID, From.GetFieldByIDHTML(ID));
    else
      To.SetFieldByID(ID, From.GetFieldByID(ID));
  }
}

void TCardsKind::KeepLosingVersion(TRemote Record, TLocal Item)
{
  TContact* Merged = Contact(Item);
  TContactList Stored(FLocal.GetDB(), 0, false, FGroups);
  Stored.Load(QString::number(Merged->GetidItem()));
  if (Stored.Count() == 0)
    return;
  CopyCard(*Card(Record), *Stored.Items(0), false);
  FormattedFromCard(*Card(Record), *Stored.Items(0));
  Stored.Store(true);
  Merged->FModified = true;
}

void TCardsKind::CopyToLocal(TRemote Record, TLocal Item)
{
  Readable(Record);
  CopyCard(*Card(Record), *Contact(Item), true);
  FormattedFromCard(*Card(Record), *Contact(Item));
  if (!FLinks)
    return;
  TLinkList& Related = Contact(Item)->GetNonTextLinks();
  Related.Load();
  CloudLinks::CopyNonTextLink(*FLinks, CardIDOf(Card(Record)->FHRef), Related);
  // Its links name the cloud's ids until the item-links pass maps them.
  if (FSyncIDs)
    *FSyncIDs << QString::number(Contact(Item)->GetidItem());
}

void TCardsKind::CopyToRemote(TLocal Item, TRemote Record)
{
  // A stored card is edited in place: without its text the lines of other programs would be
  // lost.
  if (Card(Record)->FStored)
    Readable(Record);
  TContact& From = *Contact(Item);
  TCDContact& To = *Card(Record);
  const QString idCard = CardIDOf(To.FHRef);
  if (FLinks)
    FLinks->DeleteLinks(idCard);
  CopyItem(From, To);
  CopyCustomHTMLToCard(From, To, FFields,
                       [&](const QString& HTML) { return FLinks ? FLinks->StoreURLToLinks(idCard, HTML) : HTML; });
  if (FLinks)
  {
    const QString HTML = From.GetFieldByIDHTML(ContactField::Notes);
    To.SetOtherValue(NotesHTMLProperty, HTML == From.GetFieldByID(ContactField::Notes)
                                          ? QString()
                                          : FLinks->StoreURLToLinks(idCard, HTML));
    TLinkList& Related = From.GetNonTextLinks();
    Related.Load();
    CloudLinks::CopyNonTextLink(Related, idCard, *FLinks);
  }
  NoteStore(Card(Record));
}

void TCardsKind::Readable(TRemote Record) const
{
  if (FDamaged.contains(Card(Record)))
    throw ECloudItemUnavailable(GetLangStr(UnreadableText).replace(QLatin1String("%s"), Card(Record)->FHRef));
  if (Card(Record)->FETagOnly)
    throw ECloudItemUnavailable(Card(Record)->FHRef);
}

TContact& TCardsKind::Read(TRemote Record) const
{
  Readable(Record);
  TContact*& Read = FRead[Card(Record)];
  if (!Read)
  {
    Read = FCards.AddNew();
    CopyCard(*Card(Record), *Read, false);
    FormattedFromCard(*Card(Record), *Read);
  }
  return *Read;
}

void TCardsKind::FormattedFromCard(TCDContact& Card, TContact& Item) const
{
  const QString idCard = CardIDOf(Card.FHRef);
  CopyCustomHTMLToContact(Card, Item, FFields, [&](const QString& HTML) {
    return FLinks ? FLinks->LoadLinksToURL(idCard, HTML) : HTML;
  });
  const QString HTML = Card.GetOtherValue(NotesHTMLProperty);
  if (FLinks && !HTML.isEmpty())
    Item.SetFieldByIDHTML(ContactField::Notes, FLinks->LoadLinksToURL(idCard, HTML));
}
