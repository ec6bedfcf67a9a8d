#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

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
  explicit TOCCalendar(TOutlookCom& client) : FOutlookCom(&client) {}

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

private:
  TOutlookCom* FOutlookCom;
  QString FName;
  TOCCalendarColor FColor = -1;
  QString FID;
  QString FChangeKey;
  bool FCanEdit = true;
  QString FHexColor;
  bool FIsDefaultCalendar = false;
};
