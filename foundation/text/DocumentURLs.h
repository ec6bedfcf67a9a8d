#pragma once

#include <QTextCharFormat>
#include <functional>

class QTextCursor;
class QTextDocument;

// Address detection in formatted documents: a whole-document scan after pasting or
// loading, the word before the caret while the user types, and leaving a link behind.
// Text already in a link is never split or changed; other text only gains links.

// Gives the format of a text with the link switched on (makeLink) or off. Editors pass
// their own; DefaultLinkStyle makes links blue and underlined.
using TLinkStyleFunc = std::function<QTextCharFormat(const QTextCharFormat& format, bool makeLink)>;
QTextCharFormat DefaultLinkStyle(const QTextCharFormat& format, bool makeLink);

// Turns every detected word of the document (table cells included) into a link; with
// setTags the link target (ConvertToURL) becomes the anchor's href. One undo step.
// True when anything changed.
bool ScanURLs(QTextDocument& document, const TLinkStyleFunc& linkStyle, bool setTags);

// Turns the word that ends at endPosition (-1: the caret) into a link, as one undo step,
// and leaves the caret's typing format outside the link. With checkOnly nothing changes:
// the answer says whether the word would become a link. False with a selection, inside
// an existing link, or when the word is no address.
bool DetectURL(QTextCursor& cursor, const TLinkStyleFunc& linkStyle, bool setTag, bool urlFieldMode,
               int endPosition, bool checkOnly);

// Keeps typing from extending a link: when the caret's typing format is a link and
// force is set (or the caret stands at the start of its paragraph), the typing format
// becomes the link's plain twin.
void TerminateHyperlink(QTextCursor& cursor, const TLinkStyleFunc& linkStyle, bool force);
