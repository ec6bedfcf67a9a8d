#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QFontMetrics;

// Fitting plain text to pixel sizes.

// The text shortened to fit the rectangle: on one line with "..." at the end, or with
// multiLine broken at blanks into CR LF lines (each line height + 4 pixels) while lines
// remain, the last one ending in "...". '' for an empty text or a rectangle without width.
QString ShortenString(const QFontMetrics& metrics, const QString& text, const QRect& rect, bool multiLine);

// The largest width among the strings.
int GetMaxTextWidth(const QFontMetrics& metrics, const QStringList& strings);

int TextHeight(const QFont& font, const QString& text);
int TextWidth(const QFont& font, const QString& text);
