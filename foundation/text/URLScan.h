#pragma once

#include <QString>
#include <vector>

// Finding addresses and e-mail addresses in text. URL-field mode is for a value that is
// known to hold an address (a password entry's URL field): there any word made only of
// URL characters counts as an address.

bool IsAddress(const QString& text, bool urlFieldMode);
bool IsEmail(const QString& text);
// Like IsEmail; "Name <address>" is judged by the address inside the angle brackets.
bool IsEmailOrWName(const QString& text);
// The link target of a detected word; '' when it is neither kind of address.
QString ConvertToURL(const QString& text, bool urlFieldMode);

// One word of a text that is a link: its position and length.
struct TURLWord
{
  int Start = 0;
  int Length = 0;
};

// The link words of a text, in order, as the word scan finds them.
std::vector<TURLWord> FindURLWords(const QString& text, bool urlFieldMode);

// Appends ConvertToURL(word, false) of a word FindURLWords found in text outside URL-field mode.
void AppendLinkTarget(QString& out, const QString& text, const TURLWord& word);

// The text with every link word wrapped as <a href="target">word</a>. Neither the word
// nor the target is escaped: the input is tag text already.
QString DetectURLInString(const QString& text, bool urlFieldMode);

// Characters that end a word and never belong to an address.
bool IsQuoteLike(QChar c);
// What the word scan passes over where a word would begin: quote-like characters and the
// brackets "(", "{", ")" and "]".
bool IsQuoteOrBracket(QChar c);
// Whether the last character of a word ends a sentence or an enclosing pair rather than
// the address: quote-like characters, opening brackets, dot, colon, and ")" or "}" that
// have no partner inside the word. "]" stays.
bool DropsTrailing(QStringView word);
