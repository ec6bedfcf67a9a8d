#pragma once

#include <QString>

class QTextCursor;

// Changing the case of formatted text (the note editor's change-case commands): the letters of
// the selection change, their formats stay.

enum class TTextCase
{
  Lower,
  Upper,
  // Each word's first letter upper case, its other letters lower case.
  Capitalized,
};

// Whether a word begins inside the selection of Text from Start, Length characters long: the
// selection starts the text, follows a character that is no letter or digit, or holds such a
// character before its last one.
bool WordsBeginInSelection(const QString& Text, int Start, int Length);

// The case the change-case key gives next for the selected text: all lower case gives
// capitalised words when a word begins in the selection, else upper case; all upper case gives
// lower case; mixed letters upper case; no letters lower case.
TTextCase NextTextCase(const QString& Selected, bool WordsBegin);

// Text in the case, as long as it was (a character whose other case takes more characters
// stays); Before is the character before it (a word begins at a letter or digit
// after any other character, or at the start when Before is null).
QString InTextCase(const QString& Text, TTextCase Case, QChar Before = QChar());

// Changes the case of the cursor's selection as one step to undo, each character keeping its
// format; the selection stays. Pictures and other objects are left alone.
void RVChangeCase(QTextCursor& Cursor, TTextCase Case);
