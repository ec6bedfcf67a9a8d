#pragma once

#include "foundation/core/DateTime.h"

#include <QString>
#include <QStringList>

namespace CardDAV
{
// The escapes of vCard 3.0 text values. Line breaks become backslash-n, a backslash is
// doubled and a comma escaped; a ";" is left as it stands, and a backslash that already
// escapes a ";" stays single so that a value read with "\;" is written back unchanged.
QString BSEscape(const QString& text);
// The reverse: "\\" → "\", "\n" or "\N" → CR LF, "\," → ","; other backslash pairs (such as
// "\;") stay as they are.
QString BSUnescape(const QString& text);
// A text kept as one component of a value: its ";" escaped, as servers write such a text back
// whatever they were sent; and the text again from the component (or from the components an
// older writer split it into, joined).
QString EscapeComponent(const QString& text);
QString UnescapeComponent(const QString& text);
}

// "yyyymmdd" (compact) or "yyyy-mm-dd", with "Thhnnss" + "Z" (or "Thh:nn:ss" + "Z") when the
// value has a time of day; the time is written as it stands, not converted to UTC.
QString DateTimeTovCardDate(bool compact, TDateTime value);

// The text after the last "/", or the whole text when there is none.
QString FileNameOnly(const QString& text);

// The component at index, or the empty text past the end: a missing component of a
// structured value reads as empty.
inline QString VCItem(const QStringList& list, qsizetype index)
{
  return index >= 0 && index < list.size() ? list[index] : QString();
}

// A content line folded for writing: lines of at most 75 octets of UTF-8, each continuation
// beginning with one space (counted in its 75), broken only between characters; every line
// ends with CR LF.
QString FoldContentLine(const QString& line);
