#include "sync/cloud/LinksSync.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "foundation/core/ItemID.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/ItemType.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/items/SyncFingerprint.h"
#include "model/items/WriteTransaction.h"
#include "platform/core/Exception.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"

namespace
{
QString Dequoted(const QString& Value)
{
  if (Value.size() >= 2 && Value.startsWith(u'"') && Value.endsWith(u'"'))
    return Value.mid(1, Value.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
  return Value;
}
QString Word(TItemType Type)
{
  return QString::fromLatin1(GetItemTypeInfo(Type).URLWord);
}

// The second type a module word stands for, whose records are searched after the first's:
// groups beside contacts and password entries, tabs beside notes (those by their own segment).
TItemType Companion(TItemType Type)
{
  return Type == itContact ? itContGroup : itPassGroup;
}

// A link of the open vault, in either form; a full URL of another vault is not.
bool IsOwnTarget(const QString& Target, const QString& DatabaseName)
{
  return Target.startsWith(u'/') ||
         (IsZELKURL(Target) && URLExtactDatabaseName(Target).compare(DatabaseName, Qt::CaseInsensitive) == 0);
}

// The id a kind's records hold for id (local to remote with FromLocal, else remote to local), in
// the kind's records or else its companion's; 0 without a pair; false when records failed.
bool MapID(ILinkPairs& Pairs, TItemType Type, int64_t id, bool FromLocal, int64_t& Mapped)
{
  Mapped = 0;
  const TSyncInfoList* Records = nullptr;
  if (!Pairs.SyncInfo(Type, Records))
    return false;
  Mapped = CloudRows::Partner(Records, id, FromLocal);
  if (Mapped != 0 || Type == itNote)
    return true;
  if (!Pairs.SyncInfo(Companion(Type), Records))
    return false;
  Mapped = CloudRows::Partner(Records, id, FromLocal);
  return true;
}

// A note's tab segment mapped through the tabs' records: "/<tab>", or empty.
bool MapTab(ILinkPairs& Pairs, const QString& Target, bool FromLocal, QString& Tab)
{
  Tab.clear();
  const int64_t id = URLExtactParams(Target).toLongLong();
  if (id == 0)
    return true;
  const TSyncInfoList* Records = nullptr;
  if (!Pairs.SyncInfo(itNoteTab, Records))
    return false;
  if (const int64_t Mapped = CloudRows::Partner(Records, id, FromLocal))
    Tab = u'/' + QString::number(Mapped);
  return true;
}

// A target of the open vault in remote form; false when a kind's pairs could not be had.
bool LinkToRemote(ILinkPairs& Pairs, const QString& DatabaseName, QString& Target)
{
  if (!IsOwnTarget(Target, DatabaseName))
    return true;
  const int Kind = URLExtactItemType(Target);
  const int64_t id = URLExtactItemID(Target);
  const bool ServerNamed = Kind == itContact || Kind == itTask || Kind == itToDo;
  if (id == 0)
  {
    // A link that came down naming the server's resource and found no item here yet: it goes
    // back in the form it came, never as an address of this vault.
    if (ServerNamed && !Target.startsWith(u'/'))
      if (const QString Short = Target.mid(URLGetPosItemTypeStr(Target) - 1); !Short.section(u'/', 2, 2).isEmpty())
        Target = Short;
    return true;
  }
  switch (Kind)
  {
    case itContact:
    case itTask:
    case itToDo:
    {
      // Their remote ids are the server's texts: the resource's file name, which the records of
      // the three-way merge keep with its address beside the values' fingerprint, and whose hash
      // the way down finds the item by. A record without the address names its resource by
      // the number, which the way down maps as it maps every other kind's.
      const TSyncInfoList* Records = nullptr;
      if (!Pairs.SyncInfo(TItemType(Kind), Records))
        return false;
      const auto Find = [id](const TSyncInfoList* In, QString& Remote) {
        const int Index = In ? In->IndexOfSyncInfo(true, id) : -1;
        if (Index < 0)
          return false;
        const TSyncInfo& Record = *In->Get(Index);
        if (!Record.FID2Str.isEmpty())
          Remote = Record.FID2Str.mid(Record.FID2Str.lastIndexOf(u'/') + 1);
        else if (!Record.FIDStr.isEmpty() && !TSyncFingerprint::FromText(Record.FIDStr).IsValid())
          Remote = Record.FIDStr;
        else
          Remote = QString::number(Record.FidRecord);
        return true;
      };
      QString Remote;
      if (Find(Records, Remote) || (Kind == itContact && Pairs.SyncInfo(itContGroup, Records) && Find(Records, Remote)))
        Target = u'/' + Word(TItemType(Kind)) + u'/' + Remote;
      return true;
    }
    case itNote:
    case itPassEntry:
    {
      int64_t Remote = 0;
      QString Tab;
      if (!MapID(Pairs, TItemType(Kind), id, true, Remote) ||
          (Kind == itNote && Remote != 0 && !MapTab(Pairs, Target, true, Tab)))
        return false;
      if (Remote != 0)
        Target = u'/' + Word(TItemType(Kind)) + u'/' + QString::number(Remote) + Tab;
      return true;
    }
    default:
      return true;  // mail and other kinds keep their URLs
  }
}

// A remote-form target in local form (a text id of a CalDAV or CardDAV kind found by its hash).
bool LinkToLocal(ILinkPairs& Pairs, const QString& DatabaseName, QString& Target)
{
  if (!IsOwnTarget(Target, DatabaseName))
    return true;
  const int Kind = URLExtactItemType(Target);
  int64_t id = URLExtactItemID(Target);
  if (id == 0 && Target.startsWith(u'/'))
    id = GetStrHashInt64(Target.section(u'/', 2, 2));
  if (id == 0)
    return true;
  switch (Kind)
  {
    case itContact:
    case itTask:
    case itToDo:
    case itNote:
    case itPassEntry:
    {
      int64_t Local = 0;
      QString Tab;
      if (!MapID(Pairs, TItemType(Kind), id, false, Local) ||
          (Kind == itNote && Local != 0 && !MapTab(Pairs, Target, false, Tab)))
        return false;
      if (Local != 0)
        Target = u'/' + Word(TItemType(Kind)) + u'/' + QString::number(Local) + Tab;
      return true;
    }
    default:
      return true;
  }
}

// Only what the link list needs of an item: its id and the vault its links are stored in.
class TLinkHolder : public ILinkOwner
{
public:
  TLinkHolder(TDB& DB, int64_t id) : FDB(DB), FId(id) {}
  int64_t GetidItem() const override { return FId; }
  TDB& GetDB() const override { return FDB; }
  TDateTime GetLastChanged() const override { return TDateTime(); }
  bool GetModified() const override { return false; }
  // The item itself is not touched: only its links are rewritten.
  void SetLastChanged(TDateTime) override {}
  void SetChangeState(TDateTime, bool) override {}

private:
  TDB& FDB;
  int64_t FId;
};
}  // namespace

namespace CloudLinks
{
void CopyNonTextLink(const TWDLinkList& Links, const QString& idItem, TLinkList& Item)
{
  QStringList Targets;
  for (int I = 0; I < Links.Count(); ++I)
    if (Links.Get(I).NonText && Links.Get(I).idItem == idItem)
      Targets << Links.Get(I).Link;
  QStringList Held;
  for (int I = 0; I < Item.Count(); ++I)
    Held << Item[I]->GetLink();
  if (Held == Targets)
    return;
  Item.Clear();
  for (const QString& Target : Targets)
    Item.AddNew()->SetLink(Target);
}

void CopyNonTextLink(const TLinkList& Item, const QString& idItem, TWDLinkList& Links)
{
  for (int I = 0; I < Item.Count(); ++I)
    if (!Item[I]->GetLink().isEmpty())
      Links.AddLink(idItem, Item[I]->GetLink(), true);
}

bool LinksToRemote(TWDLinkList& Links, const QString& DatabaseName, ILinkPairs& Pairs)
{
  for (int I = 0; I < Links.Count(); ++I)
  {
    TWDLink& Link = Links.Get(I);
    if (Link.IsNew && !Link.Link.isEmpty() && !LinkToRemote(Pairs, DatabaseName, Link.Link))
      return false;
  }
  return true;
}

bool SyncItemLinks(TLinkList& List, const QString& DatabaseName, ILinkPairs& Pairs)
{
  for (int I = 0; I < List.Count(); ++I)
  {
    QString Target = List[I]->GetLink();
    if (Target.isEmpty())
      continue;
    if (!LinkToLocal(Pairs, DatabaseName, Target))
      return false;
    List[I]->SetLink(Target);
  }
  return true;
}

void SyncItemsLinks(TDB& DB, const QStringList& SyncIDs, ILinkPairs& Pairs)
{
  if (SyncIDs.isEmpty())
    return;
  {
    TSQL& Any = DB.PrepareReadSQL(QStringLiteral("select first 1 idItem from Links"));
    TStatementCloser Closer(Any);
    Any.ExecQuery();
    if (Any.Eof())
      return;
  }
  TWriteTransaction Transaction(DB, false);
  for (const QString& Text : SyncIDs)
  {
    bool Number = false;
    const int64_t id = Text.toLongLong(&Number);
    if (!Number)
      throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(Text));
    TLinkHolder Item(DB, id);
    TLinkList InText(&Item, false), Related(&Item, true);
    InText.Load();
    Related.Load();
    // A failed list ends its own mapping; what was mapped is kept.
    SyncItemLinks(InText, DB.DatabaseName(), Pairs);
    SyncItemLinks(Related, DB.DatabaseName(), Pairs);
    InText.Store(false);
    Related.Store(false);
  }
  Transaction.Commit();
}

QString ReplaceLinkTargets(const QString& TagText, const std::function<QString(const QString& Target)>& Target)
{
  QString Result;
  qsizetype Done = 0;
  qsizetype At = 0;
  while ((At = TagText.indexOf(u'<', At)) >= 0)
  {
    const qsizetype Close = TagText.indexOf(u'>', At + 1);
    if (Close < 0)
      break;
    // "<a href=value>", the names in any letter case.
    const QString Tag = TagText.mid(At + 1, Close - At - 1);
    if (Tag.size() > 7 && Tag.startsWith(QLatin1String("a "), Qt::CaseInsensitive))
    {
      const qsizetype Eq = Tag.indexOf(u'=');
      if (Eq > 2 && Tag.mid(2, Eq - 2).compare(QLatin1String("href"), Qt::CaseInsensitive) == 0)
      {
        const QString Old = Dequoted(Tag.mid(Eq + 1));
        const QString New = Target(Old);
        if (New != Old)
        {
          const qsizetype ValueStart = At + 1 + Eq + 1;
          Result += TagText.mid(Done, ValueStart - Done);
          Result += u'"' + QString(New).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
          Done = Close;
        }
      }
    }
    At = Close + 1;
  }
  if (Done == 0)
    return TagText;
  return Result + TagText.mid(Done);
}
}  // namespace CloudLinks

void TWDLinkList::Read(const QByteArray& File)
{
  FLinks.clear();
  FChanged = false;
  FTouched.clear();
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    TextDB::TField* NonText = Table.FindField("NonText");
    TWDLink Link;
    Link.ID = Table.FieldByName("ID")->AsString().trimmed().toLongLong();
    Link.idItem = Table.FieldByName("idItem")->AsString();
    Link.Link = Table.FieldByName("Link")->AsString();
    Link.NonText = NonText && NonText->GetAsInteger() == 1;
    FLinks.push_back(Link);
  });
}

QByteArray TWDLinkList::Write() const
{
  QStringList Lines{QString::fromLatin1(Header)};
  // The item's id is a text chosen by the server for some kinds: quoted like the other texts.
  for (const TWDLink& Link : FLinks)
    Lines << CloudFiles::CSVRow({QString::number(Link.ID), CloudFiles::QuotedStr(Link.idItem),
                                 CloudFiles::QuotedStr(Link.Link), CloudRows::Flag(Link.NonText)});
  return CloudFiles::CSVBytes(Lines);
}

void TWDLinkList::LoadFromFile(ICloudStore& Store, const QString& FileName, bool Encrypt)
{
  Read(Store.Load(FileName, Encrypt));
}

void TWDLinkList::StoreToFile(ICloudStore& Store, const QString& FileName, bool Encrypt, bool Rewrite)
{
  if (FChanged || Rewrite)
    Store.Store(FileName, Write(), Encrypt);
}

int TWDLinkList::IndexOfLink(const QString& idItem, int64_t ID) const
{
  for (int I = 0; I < Count(); ++I)
    if (FLinks[size_t(I)].idItem == idItem && FLinks[size_t(I)].ID == ID)
      return I;
  return -1;
}

int TWDLinkList::IndexOfLink(const QString& idItem, const QString& Link) const
{
  for (int I = 0; I < Count(); ++I)
    if (FLinks[size_t(I)].idItem == idItem && FLinks[size_t(I)].Link == Link)
      return I;
  return -1;
}

QString TWDLinkList::GetLink(const QString& idItem, int64_t ID) const
{
  const int Index = ID == 0 ? -1 : IndexOfLink(idItem, ID);
  if (Index < 0)
    return QString();
  const QString& Target = FLinks[size_t(Index)].Link;
  return Target.startsWith(u'/') ? QStringLiteral("zelk://") + FDatabaseName + Target : Target;
}

int64_t TWDLinkList::AddLink(const QString& idItem, const QString& Link, bool NonText)
{
  const int Index = IndexOfLink(idItem, Link);
  if (Index >= 0)
    return FLinks[size_t(Index)].ID;
  TWDLink Row;
  do
    Row.ID = Random64(std::numeric_limits<int64_t>::max());
  while (Row.ID == 0 || std::any_of(FLinks.begin(), FLinks.end(), [&](const TWDLink& Other) { return Other.ID == Row.ID; }));
  Row.idItem = idItem;
  Row.Link = Link;
  Row.NonText = NonText;
  Row.IsNew = true;
  FLinks.push_back(Row);
  FChanged = true;
  FTouched.insert(idItem);
  return Row.ID;
}

void TWDLinkList::DeleteLinks(const QString& idItem)
{
  if (std::erase_if(FLinks, [&](const TWDLink& Link) { return Link.idItem == idItem; }) > 0)
  {
    FChanged = true;
    FTouched.insert(idItem);
  }
}

void TWDLinkList::MergeInto(TWDLinkList& Fresh) const
{
  for (const QString& idItem : FTouched)
    Fresh.RestoreLinks(idItem, LinksOf(idItem));
}

std::vector<TWDLink> TWDLinkList::LinksOf(const QString& idItem) const
{
  std::vector<TWDLink> Rows;
  std::copy_if(FLinks.begin(), FLinks.end(), std::back_inserter(Rows),
               [&](const TWDLink& Link) { return Link.idItem == idItem; });
  return Rows;
}

void TWDLinkList::RestoreLinks(const QString& idItem, const std::vector<TWDLink>& Rows)
{
  DeleteLinks(idItem);
  FLinks.insert(FLinks.end(), Rows.begin(), Rows.end());
  FChanged = true;
  FTouched.insert(idItem);
}

QString TWDLinkList::LoadLinksToURL(const QString& idItem, const QString& TagText) const
{
  if (!TagText.contains(QLatin1String("<a href="), Qt::CaseInsensitive))
    return TagText;
  return CloudLinks::ReplaceLinkTargets(TagText, [&](const QString& Target) {
    const QString URL = GetLink(idItem, Target.toLongLong());
    return URL.isEmpty() ? Target : URL;
  });
}

QString TWDLinkList::StoreURLToLinks(const QString& idItem, const QString& TagText)
{
  if (!TagText.contains(QLatin1String("zelk://"), Qt::CaseInsensitive))
    return TagText;
  return CloudLinks::ReplaceLinkTargets(TagText, [&](const QString& Target) {
    return IsZELKURL(Target) ? QString::number(AddLink(idItem, Target, false)) : Target;
  });
}
