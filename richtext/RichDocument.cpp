/*
 * Turns the conventions of RichDocument.h into reads and writes of Qt formats, and looks after the
 * pictures a document holds. A colour goes into a brush and, where a brush cannot hold it, also
 * into a property beside it, which the readers take only while both agree. Pictures in "data:"
 * addresses come in through loadResource, which stores the decoded image as a resource, and the
 * functions further down look images and their encoded bytes up by name. RemoveAnchors gathers its
 * new formats while walking the text and sets them afterwards through ApplyFormatChanges.
 */
#include "richtext/RichDocument.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace
{
// A brush holds red, green and blue; system colours and the other values with a top byte
// are kept beside it.
bool FitsBrush(TColor color)
{
  return (color & 0xFF000000) == 0;
}

// The payload of a "data:" address: base64 or percent-encoded bytes after the first comma.
bool DataURLPayload(const QUrl& name, QByteArray& payload)
{
  if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
    return false;
  const QByteArray encoded = name.toEncoded(QUrl::RemoveScheme);
  const qsizetype comma = encoded.indexOf(',');
  // Bounded before anything is decoded: base64 takes four characters for three bytes, so 16 MiB of
  // picture need about 21.3 MiB of the 32 MiB allowed here.
  if (comma < 0 || encoded.size() > TRichDocument::MaxPictureBytes * 2)
    return false;
  const QByteArray header = encoded.left(comma).toLower();
  // Percent escapes are undone before base64, as an address may write "+", "/" or "=" as escapes.
  const QByteArray data = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
  if (header.endsWith(";base64"))
  {
    auto decoded = QByteArray::fromBase64Encoding(data);
    if (!decoded)
      return false;
    payload = std::move(decoded.decoded);
  }
  else
    payload = data;
  // The decoded size has its own test, since 32 MiB of base64 would still give 24 MiB.
  return payload.size() <= TRichDocument::MaxPictureBytes;
}
}

bool IsLinkFormat(const QTextCharFormat& format)
{
  // Being an anchor is not enough: AnchorFormat sets the anchor flag too, but neither an href nor
  // a link style, so a named place in the text is no link.
  return format.isAnchor() && (format.hasProperty(QTextFormat::AnchorHref) || format.hasProperty(rpLinkStyle));
}

TLinkStyle LinkStyleOf(const QTextCharFormat& format)
{
  // intProperty gives 0 for a missing property, which is lsOwnColor; a number outside the enum
  // ends there as well, so the cast makes no nameless value.
  const int style = format.intProperty(rpLinkStyle);
  return style == lsLink || style == lsMissingFile ? static_cast<TLinkStyle>(style) : lsOwnColor;
}

bool IsCheckBoxFormat(const QTextFormat& format)
{
  return format.objectType() == CheckBoxObjectType;
}

QTextCharFormat CheckBoxFormat(bool checked)
{
  QTextCharFormat format;
  format.setObjectType(CheckBoxObjectType);
  format.setProperty(rpCheckBoxChecked, checked);
  return format;
}

QTextCharFormat AnchorFormat(const QString& name, int64_t id)
{
  QTextCharFormat format;
  format.setAnchor(true);
  format.setAnchorNames({name});
  // On some platforms int64_t is long, which QVariant has no constructor of its own for; the cast
  // picks the 64-bit one.
  format.setProperty(rpAnchorId, static_cast<qlonglong>(id));
  return format;
}

QUrl EncodedPictureName(const QString& imageName)
{
  QUrl name(imageName);
  // The fragment keeps this name apart from the image's own, so the bytes do not take the image's
  // place among the resources. It replaces a fragment already there, so making the name twice
  // gives the same one.
  name.setFragment(QStringLiteral("encoded"));
  return name;
}

TColor TextColorOf(const QTextCharFormat& format)
{
  if (!format.hasProperty(QTextFormat::ForegroundBrush))
    return 0;
  const QColor shown = format.foreground().color();
  if (!shown.isValid() || shown.alpha() == 0 || format.foreground().style() == Qt::NoBrush)
    return 0;
  if (format.hasProperty(rpTagColor))
  {
    // The property may be older than the brush, when something set the foreground directly. It
    // counts only while it resolves to the colour shown; otherwise the brush wins.
    const TColor stored = static_cast<TColor>(format.property(rpTagColor).toUInt());
    if (ColorToQColor(stored).rgb() == shown.rgb())
      return stored;
  }
  // The mask leaves just the three colour bytes, so the result passes FitsBrush.
  return QColorToColor(shown) & 0x00FFFFFF;
}

TColor BackColorOf(const QTextCharFormat& format)
{
  // No background is clNone and not 0, because 0 is a colour here: SetBackColor sets a brush for
  // it.
  if (!format.hasProperty(QTextFormat::BackgroundBrush) || format.background().style() == Qt::NoBrush)
    return clNone;
  const QColor shown = format.background().color();
  if (!shown.isValid() || shown.alpha() == 0)
    return clNone;
  if (format.hasProperty(rpTagBgColor))
  {
    const TColor stored = static_cast<TColor>(format.property(rpTagBgColor).toUInt());
    if (ColorToQColor(stored).rgb() == shown.rgb())
      return stored;
  }
  return QColorToColor(shown) & 0x00FFFFFF;
}

void SetTextColor(QTextCharFormat& format, TColor color)
{
  // The old property goes first, so that a plain colour set over a system colour does not leave
  // the earlier number behind. After clNone or clDefault TextColorOf gives 0.
  format.clearProperty(rpTagColor);
  if (color == 0 || color == clNone || color == clDefault)
  {
    format.clearForeground();
    return;
  }
  format.setForeground(ColorToQColor(color));
  if (!FitsBrush(color))
    format.setProperty(rpTagColor, static_cast<uint>(color));
}

void SetBackColor(QTextCharFormat& format, TColor color)
{
  format.clearProperty(rpTagBgColor);
  if (color == clNone || color == clDefault)
  {
    format.clearBackground();
    return;
  }
  format.setBackground(ColorToQColor(color));
  if (!FitsBrush(color))
    format.setProperty(rpTagBgColor, static_cast<uint>(color));
}

bool HasHorizontalLine(const QTextBlockFormat& format)
{
  // The presence of the property is what counts and not its width, so taking the line away has to
  // clear it.
  return format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

void SetHorizontalLine(QTextBlockFormat& format, bool line)
{
  if (line)
    format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
  else
    format.clearProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

void ApplyFormatChanges(QTextCursor& cursor, const TFormatChanges& changes)
{
  for (const auto& [fragment, format] : changes)
  {
    cursor.setPosition(fragment.position());
    cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
    // setCharFormat replaces the whole format instead of merging, so each entry must hold
    // everything the fragment is to keep.
    cursor.setCharFormat(format);
  }
}

namespace
{
// The widest picture of a paragraph, in pixels at 96 dpi: its own size, or the picture's.
qreal WidestPicture(const QTextDocument& Document, const QTextBlock& Block)
{
  qreal Widest = 0;
  for (auto It = Block.begin(); !It.atEnd(); ++It)
  {
    const QTextCharFormat Format = It.fragment().charFormat();
    if (!Format.isImageFormat() || IsCheckBoxFormat(Format))
      continue;
    const QTextImageFormat Image = Format.toImageFormat();
    qreal Width = Image.width();
    // A format without a width is measured by the picture itself, which may decode a "data:"
    // address on the way; a name without a picture counts 0.
    if (Width <= 0)
    {
      const QVariant Picture = Document.resource(QTextDocument::ImageResource, QUrl(Image.name()));
      Width = Picture.canConvert<QImage>() ? Picture.value<QImage>().width() : 0;
    }
    Widest = std::max(Widest, Width);
  }
  // Without a picture the paragraph needs nothing, so its margins do not count either.
  if (Widest <= 0)
    return 0;
  const QTextBlockFormat Paragraph = Block.blockFormat();
  // A picture of 300 with margins of 20 and 10 and a first-line indent of 15 needs 345. A hanging
  // (negative) indent counts as 0, as it must not make the sum smaller.
  return Widest + Paragraph.leftMargin() + Paragraph.rightMargin() + std::max<qreal>(0, Paragraph.textIndent());
}

// Each column is as wide as its fixed width or its widest picture, whichever is larger. Columns in
// per cent or of variable width are sized by their pictures alone.
qreal TableWidth(const QTextDocument& Document, const QTextTable& Table)
{
  const QTextTableFormat Format = Table.format();
  const int Columns = Table.columns();
  const QList<QTextLength> Constraints = Format.columnWidthConstraints();
  qreal Width = 0;
  for (int Column = 0; Column < Columns; ++Column)
  {
    qreal ColumnWidth = 0;
    if (Column < Constraints.size() && Constraints[Column].type() == QTextLength::FixedLength)
      ColumnWidth = Constraints[Column].rawValue();
    for (int Row = 0; Row < Table.rows(); ++Row)
    {
      const QTextTableCell Cell = Table.cellAt(Row, Column);
      if (Cell.column() != Column || Cell.row() != Row)
        continue;  // a spanned cell counts in its first column
      for (auto It = Cell.begin(); !It.atEnd(); ++It)
        if (It.currentBlock().isValid())
          ColumnWidth = std::max(ColumnWidth, WidestPicture(Document, It.currentBlock()));
    }
    Width += ColumnWidth;
  }
  // Two columns with padding 2, spacing 3 and border 1 add 2 * 2 * 2 + 3 * (3 + 2) = 23.
  Width += Columns * 2 * Format.cellPadding() + (Columns + 1) * (Format.cellSpacing() + 2 * Format.border());
  // A fixed table width is a lower bound: columns adding up to 250 in a table of 400 count as 400.
  if (Format.width().type() == QTextLength::FixedLength)
    Width = std::max(Width, Format.width().rawValue());
  return Width + Format.leftMargin() + Format.rightMargin();
}
}

// Walks the top level in text order, so the first piece past To ends the walk. A table that the
// range merely touches is measured whole.
int MinimumContentWidth(const QTextDocument& Document, int From, int To)
{
  qreal Widest = 0;
  for (auto It = Document.rootFrame()->begin(); !It.atEnd(); ++It)
  {
    if (const QTextFrame* Frame = It.currentFrame())
    {
      if (Frame->lastPosition() < From)
        continue;
      if (To >= 0 && Frame->firstPosition() > To)
        break;
      if (const auto* Table = qobject_cast<const QTextTable*>(Frame))
        Widest = std::max(Widest, TableWidth(Document, *Table));
      continue;
    }
    const QTextBlock Block = It.currentBlock();
    // length() includes the paragraph separator, and a block ending right at From still counts:
    // one at position 10 with length 5 is skipped from From = 16 on.
    if (Block.position() + Block.length() < From)
      continue;
    if (To >= 0 && Block.position() > To)
      break;
    Widest = std::max(Widest, WidestPicture(Document, Block));
  }
  // Rounded up, so 300.2 gives 301 and the widest picture still fits.
  return int(std::ceil(Widest));
}

QImage DecodeDataPicture(const QUrl& name)
{
  QByteArray payload;
  if (!DataURLPayload(name, payload))
    return {};
  QBuffer buffer(&payload);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size is asked for before the pixels are decoded, so an oversized picture is refused
  // without memory for its image. A format that cannot tell its size is refused too.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > TRichDocument::MaxPictureSide || size.height() > TRichDocument::MaxPictureSide)
    return {};
  QImage picture;
  if (!reader.read(&picture))
    return {};
  return picture;
}

QVariant TRichDocument::loadResource(int type, const QUrl& name)
{
  // An empty answer for style sheets and other types ends the request here, as the base class,
  // which would read local files, is not called. A name that fails is not kept and is tried anew
  // at the next request.
  if (type != QTextDocument::ImageResource)
    return {};
  const QImage picture = DecodeDataPicture(name);
  if (picture.isNull())
    return {};
  // Kept, so the address is decoded once.
  addResource(type, name, picture);
  return picture;
}

QByteArray PictureFileData(const QTextDocument& document, const QString& imageName, QByteArray& format)
{
  const QImage picture = document.resource(QTextDocument::ImageResource, QUrl(imageName)).value<QImage>();
  // format stays as the caller had it when there is no picture.
  if (picture.isNull())
    return {};
  QByteArray bytes = document.resource(QTextDocument::UserResource, EncodedPictureName(imageName)).toByteArray();
  if (bytes.startsWith("\xFF\xD8"))
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The bytes stand for the picture only while their dimensions agree with the image held; if
    // they differ, the image is written as PNG.
    if (QImageReader(&buffer).size() == picture.size())
    {
      format = "jpeg";
      return bytes;
    }
  }
  // Emptied first, so that nothing of the unsuitable bytes ends up in the PNG.
  bytes.clear();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  format = "png";
  return bytes;
}

QString PictureResourceName(const QImage& picture)
{
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()));
  // The size goes in as well, since the same eight pixels can be a picture of 4 by 2 or 2 by 4;
  // the "x" keeps 12 by 3 apart from 1 by 23.
  hash.addData(QByteArray::number(picture.width()) + 'x' + QByteArray::number(picture.height()));
  return QStringLiteral("pasted:") + QString::fromLatin1(hash.result().toHex());
}

void CopyPictureResources(const QTextDocument& from, QTextDocument& to)
{
  for (QTextBlock block = from.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat())
        continue;
      const QUrl name(format.toImageFormat().name());
      const QVariant picture = from.resource(QTextDocument::ImageResource, name);
      if (picture.isValid() && !to.resource(QTextDocument::ImageResource, name).isValid())
        to.addResource(QTextDocument::ImageResource, name, picture);
      // The encoded bytes go along, so that PictureFileData can still write a copied JPEG as
      // itself.
      const QVariant encoded = from.resource(QTextDocument::UserResource, EncodedPictureName(name.toString()));
      if (encoded.isValid())
        to.addResource(QTextDocument::UserResource, EncodedPictureName(name.toString()), encoded);
    }
}

void RemoveAnchors(QTextDocument& document)
{
  TFormatChanges changes;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
    {
      QTextCharFormat format = it.fragment().charFormat();
      if (format.anchorNames().isEmpty() && !format.hasProperty(rpAnchorId))
        continue;
      format.clearProperty(QTextFormat::AnchorName);
      format.clearProperty(rpAnchorId);
      // Text that is also a link with an href keeps the anchor flag, because IsLinkFormat asks for
      // it.
      if (format.anchorHref().isEmpty())
        format.setAnchor(false);
      changes.emplace_back(it.fragment(), format);
    }
  // Without anchors no edit block is opened, so the undo history stays untouched.
  if (changes.empty())
    return;
  QTextCursor cursor(&document);
  cursor.joinPreviousEditBlock();
  ApplyFormatChanges(cursor, changes);
  cursor.endEditBlock();
}
