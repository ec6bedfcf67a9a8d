/*
 * Turns a CalDAV resource's address into the ids it is known by, rewrites the links in its
 * formatted texts between vault and cloud form, and checks that a downloaded calendar text is
 * complete. Both link directions walk the same parts and property names, and both key the links
 * file by the address's last segment. LinksOut changes the resource and the link rows together and
 * hands back the earlier rows, so a caller can restore them if the store fails.
 */
#include "sync/cloud/CalDavItems.h"

#include <QSet>
#include <QStringList>

#include "foundation/crypto/ContentHash.h"
#include "services/caldav/CDEvent.h"
#include "services/caldav/CDItem.h"
#include "sync/cloud/EventCopy.h"
#include "sync/cloud/ToDoCopy.h"

namespace CloudDav
{
int64_t RemoteIDOf(const QString& HRef)
{
  // Without a slash lastIndexOf gives -1, so mid(0) takes the whole text; "/cal/work/a1.ics"
  // hashes "a1.ics".
  return GetStrHashInt64(HRef.mid(HRef.lastIndexOf(u'/') + 1));
}

QString LinkIDOf(const QString& HRef)
{
  return HRef.mid(HRef.lastIndexOf(u'/') + 1);
}

namespace
{
// The names of the resource's properties that hold formatted text, each once.
QStringList FormattedProps(const TCDItem& Item)
{
  QStringList Names;
  for (const QString& Line : Item.CustomFields())
  {
    // The name ends at the first parameter or value separator: "NAME;P=1:text" gives "NAME".
    qsizetype End = 0;
    while (End < Line.size() && Line[End] != u';' && Line[End] != u':')
      ++End;
    const QString Name = Line.left(End);
    if ((Name.compare(QLatin1String(CloudEvents::TitleHTMLProp), Qt::CaseInsensitive) == 0 ||
         Name.compare(QLatin1String(CloudEvents::TextHTMLProp), Qt::CaseInsensitive) == 0 ||
         Name.startsWith(QLatin1String(CloudToDos::FieldHTMLProp), Qt::CaseInsensitive)) &&
        !Names.contains(Name, Qt::CaseInsensitive))
      Names << Name;
  }
  return Names;
}

// The resource and the changed occurrences it holds, each with formatted texts of its own.
std::vector<TCDItem*> TextParts(TCDItem& Item)
{
  // The pointers refer into Item, so they must not outlive it.
  std::vector<TCDItem*> Parts{&Item};
  if (const auto* Series = dynamic_cast<const TCDEvent*>(&Item))
    for (int I = 0; I < Series->ExceptionsCount(); ++I)
      if (TCDEvent* Occurrence = Series->GetExceptionInstance(I))
        Parts.push_back(Occurrence);
  return Parts;
}
}

void LinksIn(TCDItem& Item, const TWDLinkList& Links, const std::function<bool(const QString& Name)>& Known)
{
  const QString idItem = LinkIDOf(Item.FHRef);
  for (TCDItem* Part : TextParts(Item))
    for (const QString& Name : FormattedProps(*Part))
      if (Known(Name))
        if (const QString Value = CloudEvents::GetXProp(*Part, Name), Local = Links.LoadLinksToURL(idItem, Value);
            Local != Value)
          CloudEvents::SetXProp(*Part, Name, Local);
}

std::vector<TWDLink> LinksOut(TCDItem& Item, TLinkList* Related, TWDLinkList& Links)
{
  const QString idItem = LinkIDOf(Item.FHRef);
  std::vector<TWDLink> Before = Links.LinksOf(idItem);
  // Must follow the copy into Before: the rows are rebuilt from nothing, and the old ones exist
  // only there afterwards.
  Links.DeleteLinks(idItem);
  QSet<int64_t> StillNamed;
  for (TCDItem* Part : TextParts(Item))
    for (const QString& Name : FormattedProps(*Part))
    {
      const QString Value = CloudEvents::GetXProp(*Part, Name);
      if (const QString Cloud = Links.StoreURLToLinks(idItem, Value); Cloud != Value)
        CloudEvents::SetXProp(*Part, Name, Cloud);
      else
        CloudLinks::ReplaceLinkTargets(Value, [&StillNamed](const QString& Target) {
          bool IsNumber = false;
          if (const int64_t ID = Target.toLongLong(&IsNumber); IsNumber)
            StillNamed.insert(ID);
          return Target;
        });
    }
  if (Related)
    CloudLinks::CopyNonTextLink(*Related, idItem, Links);
  std::vector<TWDLink> Rows = Links.LinksOf(idItem);
  const std::size_t Made = Rows.size();
  // Old related-item rows are not brought back; those come from Related alone.
  for (const TWDLink& Row : Before)
    if (!Row.NonText && StillNamed.contains(Row.ID) && Links.IndexOfLink(idItem, Row.ID) < 0)
      Rows.push_back(Row);
  if (Rows.size() > Made)
    Links.RestoreLinks(idItem, Rows);
  return Before;
}

bool IsWhole(const TCDItem& Item, QStringView Component)
{
  // Open is the stack of components begun but not ended. BEGIN:VCALENDAR, BEGIN:VEVENT,
  // END:VCALENDAR fails, because the last one opened is VEVENT.
  const QStringList& Lines = Item.iCalLines();
  QStringList Open;
  bool Found = false;
  for (const QString& Line : Lines)
  {
    if (Line.trimmed().isEmpty())
      continue;
    if (Open.isEmpty() && Found)
      return false;  // lines after the calendar's end
    const QString Name = Line.section(u':', 0, 0).section(u';', 0, 0).trimmed().toUpper();
    const QString Value = Line.section(u':', 1).trimmed().toUpper();
    if (Name == u"BEGIN")
    {
      if (Open.isEmpty() && Value != u"VCALENDAR")
        return false;
      Open << Value;
      Found = true;
    }
    else if (Name == u"END")
    {
      if (Open.isEmpty() || Open.takeLast() != Value)
        return false;
    }
    else if (Open.isEmpty())
      return false;
  }
  // Found rejects an empty text, and a non-empty stack means the text was cut before its last END.
  return Found && Open.isEmpty() &&
         Lines.contains(QStringLiteral("BEGIN:") + Component.toString(), Qt::CaseInsensitive) &&
         (Component != u"VEVENT" || Item.FindProp(QStringLiteral("DTSTART"), {}) >= 0);
}
}
