/*
 * Turns the texts of the phone's item elements into values and back: dates, colours, line breaks,
 * id lists, pictures and file names. The functions share no state. A number that can't be read
 * falls back to a default, while Base64 data and pictures over their bounds are refused.
 * FilterString finishes through ToCRLF, and ReadPicture gets its bytes from DecodeBounded.
 */
#include "AnSValues.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

#include "foundation/core/ConvertError.h"
#include "foundation/text/Base64.h"

int64_t AnSValues::ToInt64(const QString& text, int64_t defaultValue)
{
  bool ok = false;
  // A number too large for 64 bits fails the conversion just as letters do, so it gives the
  // default too.
  const int64_t value = text.trimmed().toLongLong(&ok);
  return ok ? value : defaultValue;
}

TDateTime AnSValues::ParseDateTime(const QString& text)
{
  const QString value = text.trimmed();
  // Fields are cut by position and the separators are never looked at, so a "T" between date and
  // time reads like a space.
  auto part = [&value](int from, int length, int defaultValue) {
    bool ok = false;
    const int number = value.mid(from, length).toInt(&ok);
    return ok ? number : defaultValue;
  };
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  if (value.size() >= 10)
  {
    year = part(0, 4, 1900);
    month = part(5, 2, 1);
    day = part(8, 2, 1);
  }
  if (value.size() > 10 && value.size() < 20)
  {
    hour = part(11, 2, 0);
    minute = part(14, 2, 0);
    // "2024-03-05 14:30" has 16 characters: nothing stands at position 17, so the seconds become
    // 0.
    second = part(17, 2, 0);
  }
  return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

QString AnSValues::FormatDateTime(TDateTime value, bool withTime)
{
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  QString text = QStringLiteral("%1-%2-%3")
                   .arg(year, 4, 10, QChar(u'0'))
                   .arg(month, 2, 10, QChar(u'0'))
                   .arg(day, 2, 10, QChar(u'0'));
  if (withTime)
    text += QStringLiteral(" %1:%2:%3")
              .arg(hour, 2, 10, QChar(u'0'))
              .arg(minute, 2, 10, QChar(u'0'))
              .arg(second, 2, 10, QChar(u'0'));
  return text;
}

QString AnSValues::EncodeColor(uint32_t color)
{
  // 0x0080FF gives "255:128:0"; the top byte is dropped.
  return QStringLiteral("%1:%2:%3").arg(color & 0xFF).arg((color >> 8) & 0xFF).arg((color >> 16) & 0xFF);
}

uint32_t AnSValues::ParseColor(const QString& text)
{
  const QStringList parts = text.split(u':');
  if (parts.size() < 3 || parts[2].isEmpty())
    return 0;
  auto byte = [](const QString& part) {
    bool ok = false;
    const qlonglong value = part.trimmed().toLongLong(&ok);
    // The remainder of a negative number is negative in C++, hence the added 256: -1 becomes 255,
    // and 256 becomes 0.
    return ok ? static_cast<uint32_t>(((value % 256) + 256) % 256) : 0u;
  };
  // The blue part is the rest after the second colon.
  const QString blue = text.section(u':', 2);
  return byte(parts[0]) | (byte(parts[1]) << 8) | (byte(blue) << 16);
}

QString AnSValues::ToCRLF(const QString& text)
{
  QString result = text;
  // CR LF pairs must shrink to LF first; otherwise their CR would count as a break of its own and
  // each line end would double.
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  return result.replace(u'\n', QStringLiteral("\r\n"));
}

QString AnSValues::FilterString(const QString& text)
{
  QString result = text;
  for (QChar& c : result)
  {
    const char16_t u = c.unicode();
    if ((u <= 8) || u == 11 || u == 12 || (u >= 14 && u <= 31) || u == 127)
      c = u' ';
  }
  return ToCRLF(result);
}

QStringList AnSValues::SplitIDs(const QString& text)
{
  QStringList ids;
  for (const QString& id : text.split(u',', Qt::SkipEmptyParts))
    if (!id.trimmed().isEmpty())
      ids << id.trimmed();
  return ids;
}

bool AnSValues::DecodeBounded(const QString& text, qsizetype maxBytes, QByteArray& bytes)
{
  bytes.clear();
  // Base64 holds three bytes in four characters (line breaks aside).
  const qsizetype characters =
    std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace() && c != u'='; });
  // The division rounds down, so this refuses only what is surely too long. With maxBytes 10, 20
  // characters give 15 > 12 and stop here; 16 give 12, are decoded and then measured exactly.
  if (characters / 4 * 3 > maxBytes + 2)
    return false;
  QBuffer buffer;
  DecodeBase64(text, buffer);
  if (buffer.data().size() > maxBytes)
    return false;
  bytes = buffer.data();
  return true;
}

QByteArray AnSValues::ReadPicture(const QString& text)
{
  QByteArray bytes;
  if (!DecodeBounded(text, MaxPictureBytes, bytes) || bytes.isEmpty())
    return {};
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > MaxPictureSide || size.height() > MaxPictureSide)
    return {};
  return bytes;
}

QString AnSValues::SafeFileName(const QString& name, const QString& fallback)
{
  // Backslashes become slashes first, since QFileInfo splits on them only under Windows:
  // "..\x\a.txt" leaves "a.txt".
  QString result = QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
  if (result == u"." || result == u"..")
    result.clear();
  return result.isEmpty() ? fallback : result;
}
