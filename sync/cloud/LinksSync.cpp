#include "sync/cloud/LinksSync.h"

#include <limits>

#include "foundation/core/ItemID.h"
#include "model/items/ItemURL.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"

namespace
{
QString Dequoted(const QString& Value)
{
  if (Value.size() >= 2 && Value.startsWith(u'"') && Value.endsWith(u'"'))
    return Value.mid(1, Value.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
  return Value;
}
}  // namespace

namespace CloudLinks
{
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
  return Row.ID;
}

void TWDLinkList::DeleteLinks(const QString& idItem)
{
  if (std::erase_if(FLinks, [&](const TWDLink& Link) { return Link.idItem == idItem; }) > 0)
    FChanged = true;
}

void TWDLinkList::DeleteTextLinks(const QString& idItem)
{
  if (std::erase_if(FLinks, [&](const TWDLink& Link) { return Link.idItem == idItem && !Link.NonText; }) > 0)
    FChanged = true;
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
