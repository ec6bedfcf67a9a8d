#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <vector>

class QTextCursor;
class QTextDocument;

// HTML brought into documents (the clipboard's HTML, canned responses, a message body as a
// note's first text). The page is read through gumbo, bounded in depth, and only what a
// browser shows of it goes on (nothing hidden, no style sheet: the formats its elements give
// their text), with the attributes that say how text looks and nothing else (no event
// handlers, no picture sets; links to scripts and "data:" addresses are plain text); Qt's HTML reader reads that into a document of its own that loads nothing from
// files or the network (TRichDocument), which is cleaned up and inserted at the cursor as one
// undo step. Text without a colour of its own keeps the editor's colour. Tag text is not
// HTML: it goes in through InsertTagText.

// Inserts the HTML at the cursor, replacing its selection. A comment "<!--Tab-->" is a tab;
// when the page marks a fragment ("<!--StartFragment-->" … "<!--EndFragment-->", as the
// clipboard's HTML does), only the fragment goes in, in the formats the page gives it.
// Nothing goes in, and no undo step is made, for HTML that shows nothing. Never raises.
void InsertHTML2(QTextCursor& cursor, const QString& html);

// A picture a page shows (<img>), with the size the page gives it (0 where it gives none).
struct TPagePicture
{
  QString Location;
  int Width = 0;
  int Height = 0;
};
// The pictures a page's shown <img> elements name other than by a "data:" address, each
// location once (letter case ignored), in the page's order.
std::vector<TPagePicture> PagePictures(const QString& html);

// Pictures got for a paste, by their location in lower case.
using TPastedPictures = QHash<QString, QImage>;
// The key of a location in TPastedPictures.
QString PastedPictureKey(const QString& location);

// The clipboard's HTML pasted into the note editor: the whole page as it shows, comments
// and fragment marks having no meaning of their own. With pictures, a picture the page names
// shows when pictures holds it or it is a "data:" address, and nothing shows for any other;
// without, only "data:" pictures show. Never raises.
void PasteHTML2(QTextCursor& cursor, const QString& html, const TPastedPictures* pictures = nullptr);

// The clean-up after reading a page: blanks a browser would not show at line ends are
// dropped, colours that show nothing are none, links take the link style (pages' own link
// colours stay), anchor names without an anchor id are dropped, pictures get their display
// size, and a list that ends the document is followed by an empty paragraph so the caret can
// stand after it. One undo step.
void NormalizeRichView(QTextDocument& document);
