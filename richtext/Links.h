#pragma once

#include <QIODevice>
#include <QPointF>
#include <QString>
#include <QTextCharFormat>
#include <QTextFragment>
#include <optional>
#include <vector>

class QTextCursor;
class QTextDocument;
class TDB;

// Links in formatted text: character formats that are anchors with their target as href and
// a link style (RichDocument.h). These routines serve every editor: the note editor, the
// tag-text field and the address detection while typing.

// The format of text with the link switched on or off. A link is blue and underlined in the
// link colour; leaving a link gives the default text colour without underline. A format that
// already is (or is not) a link comes back as it is. The result holds no anchor name: it is
// the format of text typed or inserted beside an anchor, which is no part of the anchor.
QTextCharFormat RVConvertHypertextStyle(const QTextCharFormat& format, bool makeLink);

// A link's format marked as pointing to a missing file (red), or, when the file is there,
// back in the link colour. Links with a colour of their own keep it until they are marked.
QTextCharFormat RVConvertLinkToDisabled(const QTextCharFormat& format, bool missing);

// The link that covers a character: the characters of its paragraph around it with the same
// target. A link without a target of its own (an address found while typing) targets the
// address its text names.
struct TLinkRun
{
  int Start = -1;  // -1: no link there
  int End = -1;
  QString Text;
  QString Target;
};
TLinkRun LinkAt(const QTextDocument& document, int position);
// Every link of the document, in order.
std::vector<TLinkRun> DocumentLinks(const QTextDocument& document);

// The target a link takes once its text was edited in place from before's to after's: a link
// that showed its own address (its target is its text or the address its text names) follows
// its text, to the address the new text names, or stops being a link (an empty target) when
// the new text names none but the old one did; a link whose target differs from its text keeps
// it. Null when the target stays as it is.
std::optional<QString> EditedLinkTarget(const TLinkRun& before, const TLinkRun& after, bool urlFieldMode);

// Whether a link target names a local file or folder: a path (a drive or network path of
// another system included), a path in the home folder ("~/…") or a "file:" address; and the
// path it names.
bool IsLocalLink(const QString& target);
QString LocalLinkPath(const QString& target);

// Whether a link target names a local file or folder that is not there. Parameters after a
// program's name are cut off the way command lines are split.
bool IsMissingFileLink(const QString& target);

// Marks every link to a file or folder that does not exist (table cells included) and gives
// links whose target is there again the link colour. The change joins the last undo step,
// so a load or paste and the marks it brings undo together. True when anything changed.
bool ScanForMissingFiles(QTextDocument& document);

// Inserts a link with the caption at the cursor, replacing its selection; without a target the
// caption goes in as plain text (which is how a link is removed). A target that begins with
// "zelk://" and holds ", zelk://" names several items: the captions are read as comma text
// and the links go in separated by ", ", all as one undo step. The typing format afterwards
// is the one from before.
void RVInsertLink(QTextCursor& cursor, const QString& caption, const QString& target);

// Inserts the links of a link stream (CF_ITEMLINK's pairs of stream strings: target, then caption),
// separated by ", ", as one undo step. A malformed stream raises EReadError before anything
// is inserted.
void RVInsertLinkFromStream(QTextCursor& cursor, QIODevice& stream);

// The hint for the character at a document position, or under a point in document
// coordinates (exact hits only): a link's target with a line telling how to open it, or for
// an item of the open vault the first lines of its text; a check box's or picture's tag;
// empty elsewhere. openDB may be null.
QString RVGetHint(const QTextDocument& document, int position, TDB* openDB);
QString RVGetHint(QTextDocument& document, const QPointF& point, TDB* openDB);

// The link text a command works on. Without a selection the link around the caret is
// selected: the one the caret stands in, else the one that ends at the caret, else the one
// that begins there, in the caret's paragraph. Target becomes the link target all the
// selected text shares (empty when parts differ or are no link). False when nothing is
// selected then.
bool RVHasItems(QTextCursor& cursor, QString& target);

// The first and last text fragment that the cursor's selection covers; false without one.
bool RVGetSelectionBounds(const QTextCursor& cursor, QTextFragment& first, QTextFragment& last);
