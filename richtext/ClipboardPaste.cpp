/*
 * Reads what the clipboard offers and puts it into a document as formatted text, plain text or a
 * picture. A text paste is first built in a hidden document, where links, anchors and check boxes
 * are dealt with, and then enters the target as one fragment and one step to undo. Data that
 * cannot be used leaves the target unchanged, and the paste returns false.
 */
#include "richtext/ClipboardPaste.h"

#include "foundation/core/Clipboard.h"
#include "foundation/text/DocumentURLs.h"
#include "richtext/CheckBoxes.h"
#include "richtext/Links.h"
#include "richtext/PictureImport.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextImageFormat>

// Looks only at the formats on offer and loads nothing, so a paste may still fail after a true
// answer. A null source gives false.
bool CanPasteData(const QMimeData* source)
{
  return source &&
         (source->hasText() || source->hasHtml() || source->hasFormat(CF_RTF) || source->hasFormat(CF_ITEMLINK) ||
          source->hasImage() || !source->formats().filter(QStringLiteral("image/")).isEmpty());
}

QString MimeText(const QMimeData& source)
{
  QByteArray bytes;
  if (!LoadFromMimeData(source, QStringLiteral("text/plain;charset=utf-8"), bytes) &&
      !LoadFromMimeData(source, QStringLiteral("text/plain"), bytes))
  {
    // Text another program offers only under a name of its own (UTF8_STRING) reaches
    // QMimeData's text alone.
    const QString text = source.hasText() ? source.text() : QString();
    // Two bytes for each UTF-16 unit, to hold this text to the limit in bytes; longer text counts
    // as none.
    return text.size() * 2 > MaxClipboardBytes ? QString() : text;
  }
  return QString::fromUtf8(bytes);
}

QImage MimePicture(const QMimeData& source)
{
  QStringList formats = source.formats().filter(QStringLiteral("image/"));
  // PNG is moved to the front so that it is tried first, and taken out of its old place so that it
  // is not tried twice. A format that fails to load or decode gives way to the next.
  formats.removeAll(QStringLiteral("image/png"));
  if (source.hasFormat(QStringLiteral("image/png")))
    formats.prepend(QStringLiteral("image/png"));
  for (const QString& format : formats)
  {
    QByteArray bytes;
    if (!LoadFromMimeData(source, format, bytes))
      continue;
    const QImage picture = ReadPictureData(bytes);
    if (!picture.isNull())
      return picture;
  }
  // A picture handed over inside the program is already decoded.
  if (formats.isEmpty() && source.hasImage())
  {
    const QImage picture = qvariant_cast<QImage>(source.imageData());
    if (picture.width() <= TRichDocument::MaxPictureSide && picture.height() <= TRichDocument::MaxPictureSide)
      return picture;
  }
  return {};
}

QImage OpaquePicture(const QImage& picture)
{
  QImage opaque = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < opaque.height(); ++y)
  {
    // Only the alpha byte is set, so a transparent pixel shows the colour stored under it:
    // 0x00FFFFFF becomes opaque white. The writes go to the converted copy, not to the caller's
    // picture, and a null picture skips the loop.
    auto* line = reinterpret_cast<QRgb*>(opaque.scanLine(y));
    for (int x = 0; x < opaque.width(); ++x)
      line[x] |= 0xff000000u;
  }
  return opaque;
}

void InsertPicture(QTextCursor& cursor, const QImage& picture, const QByteArray& encoded)
{
  const QString name = PictureResourceName(picture);
  cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
  // The encoded bytes are kept under a name derived from the picture's, where the copying and
  // check box code can find them again.
  if (!encoded.isEmpty())
    cursor.document()->addResource(QTextDocument::UserResource, EncodedPictureName(name), encoded);
  QTextImageFormat format;
  format.setName(name);
  format.setWidth(picture.width());
  format.setHeight(picture.height());
  format.setVerticalAlignment(QTextCharFormat::AlignBaseline);
  cursor.beginEditBlock();
  cursor.insertImage(format);
  cursor.endEditBlock();
}

bool InsertPictureData(QTextCursor& cursor, const QByteArray& bytes)
{
  const QImage picture = ReadPictureData(bytes);
  if (picture.isNull())
    return false;
  // FF D8 opens a JPEG file. Only then are the original bytes kept; other pictures are stored just
  // as decoded pixels.
  InsertPicture(cursor, picture, bytes.startsWith("\xFF\xD8") ? bytes : QByteArray());
  return true;
}

bool RVPasteWithURLs(QTextCursor& cursor, const QMimeData& source, bool plainText)
{
  TRichDocument hidden;
  hidden.setUndoRedoEnabled(false);
  hidden.setDefaultFont(cursor.document()->defaultFont());
  QByteArray rtf;
  // RTF that is missing, unreadable or yields an empty document falls back to plain text. With
  // plainText set, the RTF is not even loaded.
  const bool formatted =
    !plainText && LoadFromMimeData(source, CF_RTF, rtf) && RTFToDocument(rtf, hidden) && !hidden.isEmpty();
  if (!formatted)
  {
    const QString text = MimeText(source);
    if (text.isEmpty())
      return false;
    // The caret's paragraph and text format, without what belongs to its own place: the
    // paragraph's list and an anchor standing there.
    QTextBlockFormat paragraph = cursor.blockFormat();
    // The index refers to a list of the target document and would mean nothing in the hidden one.
    paragraph.clearProperty(QTextFormat::ObjectIndex);
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(QTextFormat::AnchorName);
    format.clearProperty(rpAnchorId);
    // Behind a picture or a box the caret's format describes that object, and text must not take
    // it on.
    if (format.isImageFormat() || IsCheckBoxFormat(format))
      format = QTextCharFormat();
    QTextCursor hiddenCursor(&hidden);
    hiddenCursor.setBlockFormat(paragraph);
    QString lines = text;
    // The pairs go first: replacing single returns first would turn each "\r\n" into two line
    // breaks.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    hiddenCursor.insertText(lines, format);
  }
  ScanURLs(hidden, RVConvertHypertextStyle, true);
  RemoveAnchors(hidden);
  // Must run on the hidden document, because it empties the undo stack of the document it is
  // given; on the target it would lose the user's history.
  RVCheckForCheckboxes(hidden);
  // Before the insertion, so the pictures' names already lead to images when the fragment arrives.
  CopyPictureResources(hidden, *cursor.document());
  cursor.beginEditBlock();
  cursor.insertFragment(QTextDocumentFragment(&hidden));
  cursor.endEditBlock();
  ScanForMissingFiles(*cursor.document());
  return true;
}
