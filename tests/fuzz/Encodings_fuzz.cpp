// The internet encodings of mail bodies and web requests: Base64, quoted-printable and
// percent-encoding. Encoded data decodes to exactly what went in, encoded lines keep to
// their length, and decoders take any text.
#include "FuzzSupport.h"

#include "foundation/text/Base64.h"
#include "foundation/text/PercentEncoding.h"
#include "foundation/text/QuotedPrintable.h"

#include <QBuffer>

namespace
{
constexpr int MaxLine = 76;

// Every line (ended by CR LF) is at most 76 characters long; with fullLines every line but
// the last is exactly that long.
void CheckLines(const QString& encoded, bool fullLines, const char* property)
{
  const QStringList lines = encoded.split(QStringLiteral("\r\n"));
  for (qsizetype i = 0; i < lines.size(); ++i)
    ZelkFuzz::Check(lines[i].size() <= MaxLine && (!fullLines || i + 1 == lines.size() || lines[i].size() == MaxLine),
                    property);
}

void CheckBase64(const QByteArray& bytes, const QString& text)
{
  const QString encoded = Base64Encode(bytes);
  CheckLines(encoded, true, "Base64 lines are 76 characters long");
  QBuffer decoded;
  DecodeBase64(encoded, decoded);
  ZelkFuzz::CheckEqual(bytes, decoded.data(), "Base64 decodes to the encoded bytes");
  DecodeBase64(text, decoded);
}

void CheckQuotedPrintable(const QString& text)
{
  const QString encoded = QPEncode(text);
  CheckLines(encoded, false, "quoted-printable lines are at most 76 characters long");
  for (QChar c : encoded)
    ZelkFuzz::Check(c.unicode() < 127 && (c.unicode() >= 32 || c == u'\t' || c == u'\r' || c == u'\n'),
                    "quoted-printable is printable ASCII");
  ZelkFuzz::CheckEqual(text, QPDecode(encoded), "quoted-printable decodes to the encoded text");
  QPDecode(text);
}

void CheckPercent(const QByteArray& bytes)
{
  const QString encoded = URLEncode(bytes);
  for (QChar c : encoded)
    ZelkFuzz::Check(c.isLetterOrNumber() || QStringView(u"-._~%").contains(c), "percent-encoding keeps only unreserved characters");
  ZelkFuzz::CheckEqual(bytes, QByteArray::fromPercentEncoding(encoded.toLatin1()), "percent-encoding decodes to the bytes");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray bytes = ZelkFuzz::Bytes(data, size);
  const QString text = ZelkFuzz::Utf8(data, size);
  CheckBase64(bytes, text);
  CheckQuotedPrintable(text);
  CheckPercent(bytes);
  return 0;
}
