#pragma once

#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFragment>
#include <QUrl>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/text/Colors.h"

class QTextCursor;

// The document model of every formatted text (entry notes, custom text fields, note tabs,
// mail): QTextDocument with the conventions below, written down for everyone in
// docs/RICHTEXT.md. Nothing here needs widgets: documents are built and converted on worker
// threads too, and pictures are QImage resources.

// Properties of our own on the document's formats.
enum TRichProperty : int
{
  // Character formats of links (anchor and href set): how the link's colour came about, a
  // TLinkStyle.
  rpLinkStyle = QTextFormat::UserProperty + 1,
  // Character formats: the stored colour (TColor) behind the foreground or background brush,
  // kept where a brush cannot say it (system colours such as the search-mark colours).
  rpTagColor,
  rpTagBgColor,
  // Block formats and line-separator characters: the line-break characters of tag text that
  // ended this paragraph (or line), kept only where they differ from what a writer would put
  // there by itself (see DefaultBreakText).
  rpBreakText,
  // Image formats: the picture's tag, a decimal number naming it within its text; none or
  // "0" until the note editor gives it one.
  rpPictureTag,
  // Character formats with anchor names: the anchor's id (64-bit) in its note tab.
  rpAnchorId,
  // Check-box objects: checked or not (bool).
  rpCheckBoxChecked,
  // Block formats: the line height is the room a page gave raised or lowered text (bool), not
  // one the text came with (see RaisedText.h).
  rpRaisedTextRoom,
  // Block formats: the paragraph's border (a QList<int>: style, width, then the offsets left,
  // top, right and bottom; style 0 is none) and whether formatting commands leave it alone
  // (bool), as a style template may have them (see ParaInfo.h).
  rpParaBorder,
  rpParaStyleProtect,
  // Character and block formats: the id of the style template the text or paragraph took
  // (int, see StyleTemplates.h); the style box shows it while the caret stands there.
  rpStyleTemplateId,
  // Block formats: the space a page added before a paragraph that holds both raised and lowered
  // text (double, pixels at 96 dpi) and the whole space before it then set (double), by which an
  // outside change of that space is told (see RaisedText.h).
  rpRaisedTextTop,
  rpRaisedTextTopSet,
};

// How a link is coloured. A link in the link colour follows its target: blue, or red while
// it names a local file that does not exist. A link with a colour of its own keeps it.
enum TLinkStyle : int
{
  lsOwnColor = 0,
  lsLink = 1,
  lsMissingFile = 2,
};

// Check boxes are inline objects of this type (drawn by the editor's object handler).
inline constexpr int CheckBoxObjectType = QTextFormat::UserObject + 1;
// What a check box tells as its tag (a hint, a saved form).
inline const QString CheckBoxCheckedTag = QStringLiteral("CHECKED");
inline const QString CheckBoxUncheckedTag = QStringLiteral("UNCHECKED");

// A character format that is a link: an anchor with a target, or a detected address whose
// target is still its own text (anchor without href).
bool IsLinkFormat(const QTextCharFormat& format);
TLinkStyle LinkStyleOf(const QTextCharFormat& format);
bool IsCheckBoxFormat(const QTextFormat& format);
QTextCharFormat CheckBoxFormat(bool checked);
// A horizontal line under a paragraph: the line across the page that Qt draws after a block
// with a trailing ruler (RTF: the paragraph's bottom border).
bool HasHorizontalLine(const QTextBlockFormat& format);
void SetHorizontalLine(QTextBlockFormat& format, bool line);
// The format of the text an anchor stands at: its name and its id in its note tab.
QTextCharFormat AnchorFormat(const QString& name, int64_t id);

// Where a picture keeps the bytes it came in beside its image (a QByteArray user resource), so
// that a JPEG is written again as itself and not as pixels; kept only where they matter.
QUrl EncodedPictureName(const QString& imageName);

// A picture of the document as a file holds it: the JPEG it came in while those bytes still
// are the picture shown, else PNG; format says which ("jpeg" or "png"). Empty for a name
// that is no picture.
QByteArray PictureFileData(const QTextDocument& document, const QString& imageName, QByteArray& format);

// The stored colour of a format's text or background: 0 (the default text colour) or clNone
// (no background) when it sets none or a fully transparent one.
TColor TextColorOf(const QTextCharFormat& format);
TColor BackColorOf(const QTextCharFormat& format);
// Sets them; 0 and clNone clear the brush.
void SetTextColor(QTextCharFormat& format, TColor color);
void SetBackColor(QTextCharFormat& format, TColor color);

// New character formats for fragments, gathered while walking a document (which a change
// would disturb) and set afterwards through a cursor, inside the cursor's edit block.
using TFormatChanges = std::vector<std::pair<QTextFragment, QTextCharFormat>>;
void ApplyFormatChanges(QTextCursor& cursor, const TFormatChanges& changes);

// A document that takes pictures only from what it holds: the resources added to it and
// images in "data:" addresses (bounded in size and dimensions). Plain QTextDocument reads any
// local file an imported page names (pictures, style sheets); this one never touches files
// or the network for a name. Every editor and import uses it.
class TRichDocument : public QTextDocument
{
  Q_OBJECT
public:
  using QTextDocument::QTextDocument;

  // Limits of a picture read from a "data:" address.
  static constexpr qsizetype MaxPictureBytes = 16 * 1024 * 1024;
  static constexpr int MaxPictureSide = 10000;

protected:
  QVariant loadResource(int type, const QUrl& name) override;
};

// The width, in pixels at 96 dpi, that the content of the document's top level between the
// positions From and To (-1: its end) needs however narrow the page: its widest picture with the
// indents of its paragraph, and its widest table's fixed columns and pictures with the table's
// borders, spacing and padding. Text counts for nothing, as its lines break anywhere.
int MinimumContentWidth(const QTextDocument& Document, int From = 0, int To = -1);

// The picture of a "data:" address, within the limits above; null for anything else.
QImage DecodeDataPicture(const QUrl& name);

// The name a picture from outside gets among a document's resources: made from its content,
// so that two pastes never give one name to two pictures.
QString PictureResourceName(const QImage& picture);
// Copies the pictures of from's text that to lacks, for text of from inserted into to.
void CopyPictureResources(const QTextDocument& from, QTextDocument& to);
// Takes every anchor out of the document (their ids mean something only in their own note
// tab); links stay. The change joins the document's current undo step.
void RemoveAnchors(QTextDocument& document);
