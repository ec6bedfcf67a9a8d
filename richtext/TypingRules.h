#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QTextCursor;

// The rules typing follows in formatted text, apart from any editor: the note page and the tag
// text field both apply them to their keys.

// The hashtags of a text, in text order, each as often as it stands there. A tag begins with a
// "#" at the start of a word and ends at a blank, tab, line break, ",", "." or ";"; a "#"
// inside a word begins none, and a second "#" inside a tag drops that tag. A lone "#" gives an
// empty tag: the caller decides whether that means anything.
QStringList ScanForTags(const QString& text);

// Whether a paragraph's first piece of text turns into a horizontal line at Enter: three or
// more "-" and nothing else.
bool IsRuleText(const QString& text);

// The zoom after one turn of the wheel with Ctrl: down (delta 0 or less) divides by 1.25, up
// multiplies by 1.25, rounded, within 10 and 500 per cent.
int WheelZoom(int zoom, int delta);

// The text direction chosen by Ctrl and Shift held together on one side: right-to-left only
// for the right-hand pair under a keyboard layout of a language written that way; None when
// neither side holds both keys.
enum class TTextDirectionChord
{
  None,
  LeftToRight,
  RightToLeft,
};
TTextDirectionChord TextDirectionOfChord(bool leftCtrl, bool leftShift, bool rightCtrl, bool rightShift,
                                         QLocale::Language layoutLanguage);

// In overwrite mode a typed character replaces the one after the caret: the cursor selects it.
// At the end of a line nothing is selected (the character is inserted), and a selection stays
// as it is (typing replaces it as always).
void SelectForOverwrite(QTextCursor& cursor);

// Enter at the cursor where a line is concerned, one step to undo: a paragraph whose first
// piece of text is a rule (IsRuleText) loses it and gets a horizontal line, and the new
// paragraph Enter makes never inherits a line. False, changing nothing, when the paragraph
// neither begins with a rule nor has a line: Enter is then the editor's.
bool EnterAtLine(QTextCursor& cursor);
