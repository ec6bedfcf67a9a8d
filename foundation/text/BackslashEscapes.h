#pragma once

#include <QString>

// The backslash escapes of iCalendar TEXT values as the calendar items and the cloud files use
// them: BSEscape doubles a backslash and writes a line break (CR LF, CR or LF) as "\n"; commas
// and semicolons stay as they are. BSUnescape reads "\\" as a backslash, "\n" or "\N" as CR LF
// and drops any other backslash ("\," → ",", "\;" → ";"). The pairs are read left to right, so
// an escaped backslash never starts a second escape.
QString BSEscape(const QString& text);
QString BSUnescape(const QString& text);
