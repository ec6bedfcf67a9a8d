#pragma once

#include <QString>

// The VTIMEZONE definition of an IANA zone name (case-sensitive) from the table built into the
// program from the system's time-zone database: lines ending in CR LF; an alias gives the
// definition of the zone it names; empty for an unknown name. The table is read once, on first
// use, and shared by every thread.
QString GetiCalCodeForTZ(const QString& tzid);

// The computer's own zone (its IANA name), when the table knows it; else empty.
QString LocalTimeZone();
// The IANA zone of a Windows zone name: the one for territory (an ISO 3166 code) when there is
// one, else the zone's default ("001"); empty for an unknown Windows zone.
QString WindowsZoneToIana(const QString& windowsZone, const QString& territory);
