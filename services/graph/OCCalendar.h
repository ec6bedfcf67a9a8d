#pragma once

#include "services/graph/OCEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TOutlookCom;

// A calendar's colour: -1 "auto", 0 "lightBlue" … 8 "lightRed"; -2 a name the client does not
// know; 9 no colour (never sent).
using TOCCalendarColor = std::int8_t;
constexpr TOCCalendarColor occcUnknown = -2;
constexpr TOCCalendarColor occcNoColor = 9;
// The Graph name of a colour from -1 to 8, else empty.
QString OCCalendarColorName(TOCCalendarColor color);
// The colour of a name in any letter case; occcUnknown for any other text.
TOCCalendarColor OCCalendarColorByName(const QString& name);

// One calendar of the signed-in user.
class TOCCalendar
{
public:
  explicit TOCCalendar(TOutlookCom& client);
  ~TOCCalendar();

  TOutlookCom& OutlookCom() const { return *FOutlookCom; }
  QString ID() const { return FID; }
  QString Name() const { return FName; }
  TOCCalendarColor Color() const { return FColor; }
  QString ChangeKey() const { return FChangeKey; }
  QString HexColor() const { return FHexColor; }
  bool CanEdit() const { return FCanEdit; }
  bool IsDefaultCalendar() const { return FIsDefaultCalendar; }

  // Resets the calendar (colour "auto", editable) and reads a calendar object.
  void ParseJSON(const QByteArray& text);

  // The events read (OCCalendarEvents.cpp). Times are local; the service is asked in UTC.
  int EventsCount() const { return int(FEvents.size()); }
  TOCEvent* GetEvent(int Index) const { return FEvents[size_t(Index)].get(); }
  TOCEvent* GetEvent(const QString& ID) const;
  TOCEvent* NewEvent();
  void LoadEvents();
  // One event, moved to Index (-1: left at the end).
  void LoadEvent(const QString& EventID, int Index);
  void LoadView(const QDateTime& StartDateTime, const QDateTime& EndDateTime);
  // The occurrences of a series, asked in windows of at most 60 months.
  void LoadSerie(const QString& MasterEventID, const QDateTime& StartDateTime, const QDateTime& EndDateTime,
                 bool ClearBefore);
  // A delta run over a calendar view from DeltaToken ("empty" when empty); the next token,
  // empty when the run ended without one.
  QString LoadSync(const QDateTime& StartDateTime, const QDateTime& EndDateTime, const QString& DeltaToken);
  // Deletes an event (on the service unless LocalItemOnly) with the listed members of its
  // series; a series whose last listed member went is read again, or dropped when that fails.
  void DeleteEvent(TOCEvent* Event, bool LocalItemOnly);
  // Drops every listed event with an id; nothing is sent.
  void DropEvents(const QString& ID);

private:
  friend class TOCEvent;
  // Pages through Path (below "/me") and reads each event into Event, or a new one.
  void InternalLoad(const QString& Path, bool ClearBefore, QString& NewDeltaToken, TOCEvent* Event, int NewIndex,
                    const QString& DeltaToken);

  TOutlookCom* FOutlookCom;
  std::vector<std::unique_ptr<TOCEvent>> FEvents;
  QString FName;
  TOCCalendarColor FColor = -1;
  QString FID;
  QString FChangeKey;
  bool FCanEdit = true;
  QString FHexColor;
  bool FIsDefaultCalendar = false;
};
