#pragma once

#include <QString>

class QTextCursor;
class QTextDocument;

// Tag text (the small markup of entry notes and other short formatted texts) in and out of
// documents. Reading goes through the tag-text parser's records and writing through its
// writer, straight from the document's formats, so a text loaded and written back is what
// OptimizeTagText makes of it, and nothing a user typed can turn into markup.
//
// How tag text maps onto a document (docs/RICHTEXT.md): every line break ends a paragraph,
// and so does the start and end of a list item (tag text writes items without breaks
// between them); a break inside a list item is a line separator within the item's paragraph.
// Each tag-text list is a QTextList, bullets for <ul>, numbers for <ol>.

// Replaces the document's content by the tag text. A load, not an undo step.
void TagTextToDocument(QTextDocument& document, const QString& tagText);

// Inserts the tag text at the cursor, replacing its selection, as one undo step.
void InsertTagText(QTextCursor& cursor, const QString& tagText);

// The document as tag text. Pictures and check boxes have no tag-text form and are left
// out; links without a target of their own take the address their text names. The flags
// are those of OptimizeTagText: line breaks written as "<br>", font tags closed around
// changes of style.
QString DocumentToTagText(const QTextDocument& document, bool convertBreaks = false, bool closeFontTags = false);
