#pragma once

#include <QString>
#include <QStringList>

// The text forms of the token field: a list of short texts shown as chips, tag names in tag
// mode and mail addresses in e-mail mode, and the rules by which typed, pasted and dropped
// text becomes tokens. No widgets: the field calls these, and tests and the fuzzer reach them
// directly.

// Tag mode: the tokens joined by "," without blanks; a token holding a comma or a double
// quote is written in double quotes with inner quotes doubled.
QString TagsToText(const QStringList& tags);
// Tag mode: split at every comma, each piece trimmed, empty pieces dropped; no quoting is
// read, so a text TagsToText wrote reads back unchanged.
QStringList TextToTags(const QString& text);
// Tag mode: whether setting text would leave the tokens as they are (", " read as ",").
bool TagsTextUnchanged(const QStringList& tags, const QString& text);

// E-mail mode: the tokens joined by a bare "," with no quoting (a display name may hold
// commas), for the host's mail code rather than for splitting again.
QString EmailsToText(const QStringList& emails);
// E-mail mode: split at the commas outside double quotes, after ", " became ","; pieces are
// kept as they are (not trimmed), commas between quotes kept.
QStringList TextToEmails(const QString& text);
// Every comma between double quotes as "%%comma%%".
QString ReplaceCommasInQuotes(const QString& text);

// Dropped address text made splittable at blanks: blanks, commas and semicolons inside a
// display name become "_sp_", "_cm_" and "_sc_", quotes "_qt_", the blank before "<" "_sp_"
// (several such blanks one), an underscore of the text that would read as a marker "_us_";
// one real separator stays after each address.
QString EmailsProtect(const QString& text);
// Every marker back to its character, read in one pass from the left: what EmailsProtect
// wrote comes back as the text was (blanks before "<" as one); other underscores stay.
QString EmailsUnprotect(const QString& text);

// What a change of the text being typed gives: the tokens it completes (in order, not yet
// checked against the list) and the text that stays typed.
struct TTokenSplit
{
  bool Split = false;  // the text was split: the field rebuilds its chips
  QStringList Entries;
  bool AdvanceInsertion = false;  // an e-mail paste goes in after the token at the insertion point
  QString Remaining;              // stays as typed text (trimmed when put back)
};

// The text of the item being typed, in tag or e-mail mode, after typing, a paste or a drop.
TTokenSplit SplitTypedTokens(const QString& text, bool emailMode, bool pasted, bool dropped);

// Comma text with a strict delimiter: split at commas only; an entry that begins with a
// double quote ends at its closing quote (quotes removed, "" for one quote) and what follows
// up to the next comma is an entry of its own.
QStringList SplitStrictCommaText(const QString& text);

// Inserts each trimmed, non-empty entry that is not yet a token (letter case ignored) at
// position, which moves on, or at the end when position is -1.
void InsertTokens(QStringList& tokens, const QStringList& entries, int& position);
// Whether the token is in the list, letter case ignored.
bool HasToken(const QStringList& tokens, const QString& token);
