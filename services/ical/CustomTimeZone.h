#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// A zone a calendar defines itself in a VTIMEZONE that the zone table does not know by name
// (Exchange's "Customized Time Zone", a Windows name with its own rules …), as the zone of the
// system's time-zone database that keeps the same offsets: the IANA name whose UTC offset
// equals the definition's at every probe of this year and the next (a fortnight apart and
// around each change), or "UTC±hh:mm" for a definition without changes. Empty when the lines
// hold no readable definition or no zone keeps its offsets. The definition's onsets are read
// from DTSTART, TZOFFSETFROM, TZOFFSETTO and a yearly RRULE (BYMONTH, BYDAY such as "-1SU")
// or RDATE values.
QString IanaZoneOfDefinition(const QStringList& vtimezoneLines);

// While it lives, the zones a document defines itself (TZID and VTIMEZONE lines of each) stand
// for their IANA equivalents on this thread, for the readers of its times; an inner scope (a
// changed occurrence read inside its series) sees the outer one's too. Names the zone table or
// the system knows keep their own meaning.
class TDocumentZones
{
public:
  explicit TDocumentZones(const QList<std::pair<QString, QStringList>>& definitions);
  ~TDocumentZones();
  TDocumentZones(const TDocumentZones&) = delete;
  TDocumentZones& operator=(const TDocumentZones&) = delete;

  // The IANA zone a definition in scope gives the name; empty when none does.
  static QString Alias(const QString& name);

private:
  QHash<QString, QString> FAliases;
  TDocumentZones* FOuter;
};
