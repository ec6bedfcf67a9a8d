#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

class TView;
class TZELKItemList;

// The list separator of the user's regional settings: the semicolon where the decimal
// separator is a comma (a comma could not separate numbers there), else the comma.
QChar RegionalListSeparator(const QLocale& Locale = QLocale());

// A value as a CSV field: enclosed in double quotes, with each double quote doubled, when it
// holds a double quote, the delimiter, CR or LF; otherwise as it is (an empty value too).
QString CSVField(const QString& Value, QChar Delimiter);

// Writes the list to a CSV file with the view's visible columns, in column order: UTF-8 with
// its byte-order mark, a header line of the columns' captions, then one line per item of the
// list with the view's export texts. Every field is followed by the delimiter and every line
// ends with CR LF. Captions are quoted by the same rule as values, so a caption holding the
// delimiter stays one column. The file is written in one piece once every line is built,
// replacing an existing one. Returns the number of items written.
int CSVExport(TView& View, TZELKItemList& List, const QString& FileName, QChar Delimiter = RegionalListSeparator());
