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

// Edit boxes and combo boxes: whether a letter typed with Position characters of Text before
// it starts a sentence.
bool ShouldCapitalizeWord(const QString& Text, int Position);
bool ShouldCapitalizeWord(const QLineEdit* Edit);
bool ShouldCapitalizeWord(const QComboBox* Combo);
// Formatted-text editors: the same at the caret, reading paragraphs, tabs, pictures and fonts.
// A paragraph's start is a sentence start; InFirstCellItem and AfterListMarker say whether
// that holds also at the start of a table cell and of a list paragraph.
bool ShouldCapitalizeWord(const QTextEdit* Edit, bool InFirstCellItem, bool AfterListMarker);

// Edit and combo boxes: when Key is a small letter that starts a sentence, Key becomes its
// capital (for the host to type) and the result is true.
bool CapitalizeWord(const QLineEdit* Edit, QChar& Key);
bool CapitalizeWord(const QComboBox* Combo, QChar& Key);
// Formatted-text editors: when Key is a small letter that starts a sentence, the editor gets
// the letter as typed and then, as a second undo step, its capital; Key becomes 0 (consumed)
// and the result is true. One Undo brings the small letter back.
bool CapitalizeWord(QTextEdit* Edit, QChar& Key);
