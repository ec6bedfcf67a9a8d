#pragma once

#include <QString>
#include <cstdint>

#include "foundation/text/Colors.h"

// "#RRGGBB" of a colour.
QString ColorToText(TColor color);
// The colour of "#RRGGBB" (a longer text's alpha pair is ignored); clNone for an empty text,
// one without "#" or one whose six digits do not read.
TColor TextToColor(const QString& text);

// One calendar collection of a CalDAV account, as GetCalendars found it or CreateCalendar made it.
struct TCDCollection
{
  QString FName;
  QString FURL;  // absolute
  QString FCTag;
  bool FSupportVEVENT = false;
  bool FSupportVTODO = false;
  TColor FCalendarColor = clNone;
};
