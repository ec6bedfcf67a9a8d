#include "richtext/RichDocument.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QTextCursor>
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
  if (comma < 0 || encoded.size() > TRichDocument::MaxPictureBytes * 2)
    return false;
  const QByteArray header = encoded.left(comma).toLower();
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
  return payload.size() <= TRichDocument::MaxPictureBytes;
}
}

bool IsLinkFormat(const QTextCharFormat& format)
{
  return format.isAnchor() && (format.hasProperty(QTextFormat::AnchorHref) || format.hasProperty(rpLinkStyle));
}

TLinkStyle LinkStyleOf(const QTextCharFormat& format)
{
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
  format.setProperty(rpAnchorId, static_cast<qlonglong>(id));
  return format;
}

QUrl EncodedPictureName(const QString& imageName)
{
  QUrl name(imageName);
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
    const TColor stored = static_cast<TColor>(format.property(rpTagColor).toUInt());
    if (ColorToQColor(stored).rgb() == shown.rgb())
      return stored;
  }
  return QColorToColor(shown) & 0x00FFFFFF;
}

TColor BackColorOf(const QTextCharFormat& format)
{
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

void ApplyFormatChanges(QTextCursor& cursor, const TFormatChanges& changes)
{
  for (const auto& [fragment, format] : changes)
  {
    cursor.setPosition(fragment.position());
    cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
  }
}

QImage DecodeDataPicture(const QUrl& name)
{
  QByteArray payload;
  if (!DataURLPayload(name, payload))
    return {};
  QBuffer buffer(&payload);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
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
  if (type != QTextDocument::ImageResource)
    return {};
  const QImage picture = DecodeDataPicture(name);
  if (picture.isNull())
    return {};
  // Kept, so the address is decoded once.
  addResource(type, name, picture);
  return picture;
}
