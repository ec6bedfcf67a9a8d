#pragma once

class QTextCursor;
class QTextDocument;
class QTextTableCell;

// Check boxes in formatted text (docs/RICHTEXT.md): a paragraph may begin with a box the user
// ticks. These routines recognise, add, remove and rebuild boxes, in the text and in the cells
// of tables; the note editor's commands, paste, clear-format and tab loading use them.

// The left indent, and the negative first-line indent, of a paragraph that begins with a box:
// the box's width, its spacing on both sides and 2 pixels.
constexpr int CheckBoxIndent = 12 + 2 * 5 + 2;

// Whether the character at Position is a check box. A picture shown at 12 × 12 that shows a
// box (CheckBoxPictures.h) becomes one there and then.
bool RVItemIsCheckbox(QTextDocument& Document, int Position);
// Any box in the document's own paragraphs (not in its tables), or in a cell's.
bool InRVData(QTextDocument& Document);
bool CellHasCheckBoxes(const QTextTableCell& Cell);
// Whether the selection touches a box: for cells selected in a table, any of them holds one;
// otherwise any character from the start of the first selected paragraph to the selection's
// end is one. False for a null cursor.
bool RVInCheckBoxes(QTextCursor& Cursor);
// One step to undo each: an unchecked box at the start of every selected paragraph without
// one (lists removed, a hanging indent given), or the boxes of the selected paragraphs gone.
// Selected cells of a table are done cell by cell. The same text stays selected, in the
// selection's direction.
void RVAddCheckBoxes(QTextCursor& Cursor);
void RVRemoveCheckBoxes(QTextCursor& Cursor);
// Turns every picture that shows a box into a box, in cells too; the undo stack is emptied,
// as a freshly loaded document has none.
void RVCheckForCheckboxes(QTextDocument& Document);
// Ticks or unticks the box at Position, one step to undo: ticking strikes out the text after it
// up to the next box of its paragraph and greys what was in the default colour, unticking takes
// the stroke away and gives grey text the default colour back; text of another colour keeps
// it. False, changing nothing, when no box stands there.
bool RVToggleCheckBox(QTextDocument& Document, int Position);
