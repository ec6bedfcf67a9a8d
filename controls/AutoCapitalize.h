#pragma once

#include <QChar>
#include <QString>

class QComboBox;
class QLineEdit;
class QTextEdit;

// Capitals at the start of a sentence: a small letter typed where a sentence begins becomes
// a capital. Editors call CapitalizeWord from their key handlers while AutoCapitalize is on.

// Program-wide switch; off unless something turns it on.
inline bool AutoCapitalize = false;

// The exclamation, full stop and question marks of the scripts that have them.
bool IsEndOfSentencePunctuation(QChar c);

// Edit boxes and combo boxes: whether a letter typed with position characters of text before
// it starts a sentence.
bool ShouldCapitalizeWord(const QString& text, int position);
bool ShouldCapitalizeWord(const QLineEdit* edit);
bool ShouldCapitalizeWord(const QComboBox* combo);
// Formatted-text editors: the same at the caret, reading paragraphs, tabs, pictures and fonts.
// A paragraph's start is a sentence start; inFirstCellItem and afterListMarker say whether
// that holds also at the start of a table cell and of a list paragraph.
bool ShouldCapitalizeWord(const QTextEdit* edit, bool inFirstCellItem, bool afterListMarker);

// Edit and combo boxes: when key is a small letter that starts a sentence, key becomes its
// capital (for the host to type) and the result is true.
bool CapitalizeWord(const QLineEdit* edit, QChar& key);
bool CapitalizeWord(const QComboBox* combo, QChar& key);
// Formatted-text editors: when key is a small letter that starts a sentence, the editor gets
// the letter as typed and then, as a second undo step, its capital; key becomes 0 (consumed)
// and the result is true. One Undo brings the small letter back.
bool CapitalizeWord(QTextEdit* edit, QChar& key);
