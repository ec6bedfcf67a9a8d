#pragma once

#include <QByteArray>
#include <QDateTime>

// Dates of mail headers (RFC 5322 and the obsolete forms RFC 822 allowed):
// "[Mon,] 2 Jan 2006 15:04[:05] +0100", two- and three-digit years, the zone names UT, UTC,
// GMT, Z and the North American ones (EST, EDT, CST, CDT, MST, MDT, PST, PDT, AST, ADT); other
// alphabetic zones and "-0000" count as UTC. Comments and extra blanks are skipped.
// The moment in UTC, or an invalid QDateTime when the text holds no date.
QDateTime ParseInternetDate(const QByteArray& Text);
