#pragma once

#include <QTextBlockFormat>

class QTextCursor;

// Clear formatting: the selection goes back to the document's default text (the default font,
// no character format of its own) as one step to undo. A selection inside one paragraph changes
// only its text; with nothing selected, or across a paragraph boundary, the whole paragraphs
// touched also take defaultPara as their layout and leave their lists and check boxes. Links stay
// links with their targets, in the default link look; pictures and anchors stay. Table cells in
// the range are cleared each, every cell of a table the selection reaches, or only the selected
// cells. The same text stays selected.
void ClearFormat(QTextCursor& cursor, const QTextBlockFormat& defaultPara);
