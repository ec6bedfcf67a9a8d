#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class QMimeData;

// Small text helpers shared across the program. Positions are indexes from 0.

// Sorting order of texts in lists: the user's locale, letter case ignored, digit runs
// compared as numbers ("Item 2" before "Item 10"). Returns -1, 0 or 1.
int AnsiCompareText(const QString& s1, const QString& s2);

// Words are maximal runs of characters other than TAB, LF, CR, space and no-break space.
int WordCount(const QString& text);

// The local file names of dropped or pasted data, in order; the list is cleared first.
void GetFileListFromObj(const QMimeData* data, QStringList& list);

// Comma text: names separated by commas (or blanks), names with blanks, control
// characters, commas or quotes written in double quotes with "" for a quote.
QStringList CommaTextToStrings(const QString& text);
QString StringsToCommaTextQuoted(const QStringList& list);
// The reader of lists this program writes as comma text (tags, files to delete at start):
// split at the commas outside double quotes, blanks around each piece trimmed, a piece in
// double quotes read without them ("" inside for one quote), empty pieces dropped. Blanks
// never separate, so a name with blanks that an older writer left unquoted stays one name.
QStringList ReadCommaList(const QString& text);
// A list for ReadCommaList to read back, joined by separator (", " reads better, "," is
// shorter): a piece with a comma, a double quote or blanks at either end in double quotes, ""
// for a quote; every other piece as it is, so the usual list reads as typed.
QString WriteCommaList(const QStringList& list, const QString& separator);

// Every control character (below 32) becomes a space, up to the first NUL.
QString CheckChar(const QString& text);
// "0"-"9", "A"-"F", "a"-"f" give their value, anything else 0.
int HexChar(QChar c);
// Pairs of hex digits, result × 256 + pair; an odd last digit is ignored; wraps at 32 bits.
int32_t HexStrToInt(const QByteArray& hex);

// The text from position up to the next separator (or the end); position moves past
// the separator, or to the end when none follows.
QString ExtractSubString(const QString& text, int& position, QChar separator);
QString ExtractSubString(const QString& text, int& position, const QString& separator);

// Entries joined with the separator, no quoting.
QString StringsToCommaText(const QStringList& list, const QString& separator);
// The list cleared and filled with the trimmed, non-empty items of the text.
void SetTextToStrings(QStringList& list, const QString& text, const QString& separator = QStringLiteral(","));
// The ids of the comma list NewIDs that are not in the comma list OldIDs, in the order of
// NewIDs, compared as texts.
QString GetNewIDs(const QString& OldIDs, const QString& NewIDs);

// Trimmed; when longer than length, the first length - 3 characters without trailing
// spaces, then "...".
QString TruncStr(const QString& text, int length);
// The text before its count-th line-break character (each CR and each LF counts).
QString FirstLine(const QString& text, int count);
// The lines of a text as a string list holds them: split at CR LF, CR or LF, a final
// line break adding no empty line ('' gives none); and back, every line followed by CR LF.
QStringList TextToLines(const QString& text);
QString LinesToText(const QStringList& lines);
// A non-empty text moves to (or enters at) the top of the list.
void AddToHistory(QStringList& list, const QString& text);
// The next run of digits from position as a number (-1 when there is none or it does
// not fit); position moves past the run.
int ExtractNumber(const QString& text, int& position);

// A number with "." and at most maxDecimals decimals, without trailing zeros ("0.##" with two):
// 2.50 gives "2.5", 3.0 gives "3".
QString DecimalText(double value, int maxDecimals);
// True when the text holds an emoji or an emoji modifier: a code point in U+2600..U+27BF,
// U+FE00..U+FE0F, U+1F1E6..U+1F1FF, U+1F300..U+1F64F, U+1F680..U+1F6FF or U+1F900..U+1F9FF.
bool WordHasEmoji(const QString& text);

// True when Text holds Word, an ASCII word whose letters match in either case. Found through
// its first character, which a text rarely holds: a case-blind search of the whole word walks
// every character of every value an import stores.
bool ContainsASCIIWord(QStringView Text, QLatin1StringView Word);

// True when Pattern (upper case) begins a word of Candidate: its first word, any word after a
// blank, or the address after "<"; quotes, apostrophes and brackets before a word are passed
// over. The completion lists of address fields rank by it.
bool FindInWordBegin(const QString& Pattern, const QString& Candidate);
