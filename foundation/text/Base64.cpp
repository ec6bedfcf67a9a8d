/*
 * Wraps Base64 text into mail-style lines when encoding and filters the text down to its alphabet
 * before decoding it into a buffer.
 */
#include "foundation/text/Base64.h"

namespace
{
constexpr int LineLength = 76;
}

QString Base64Encode(const QByteArray& Bytes)
{
  const QByteArray encoded = Bytes.toBase64();
  QString text;
  // Leaves two characters for the CR LF of each full line; 57 input bytes fill one line exactly.
  text.reserve(encoded.size() + encoded.size() / LineLength * 2);
  for (int pos = 0; pos < encoded.size(); pos += LineLength)
  {
    const QByteArray line = encoded.mid(pos, LineLength);
    text += QLatin1String(line);
    if (line.size() == LineLength)
      text += QLatin1String("\r\n");
  }
  return text;
}

QString EncodeBase64(QIODevice& Stream)
{
  Stream.seek(0);
  const QByteArray content = Stream.readAll();
  Stream.seek(0);
  return Base64Encode(content);
}

void DecodeBase64(const QString& Text, QBuffer& Stream)
{
  QByteArray kept;
  kept.reserve(Text.size());
  for (QChar c : Text)
  {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' ||
        u == '=')
      kept += char(u);
  }
  const QByteArray decoded = QByteArray::fromBase64(kept);
  // QBuffer refuses setData while open, so it is closed first and then reopened for reading and
  // writing, whatever its earlier mode.
  if (Stream.isOpen())
    Stream.close();
  Stream.setData(decoded);
  Stream.open(QIODevice::ReadWrite);
  Stream.seek(0);
}
