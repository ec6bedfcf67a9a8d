// Base64, quoted-printable, percent-encoding, SHA-256 and the proxy settings.
#include "foundation/text/Base64.h"
#include "foundation/text/PercentEncoding.h"
#include "foundation/text/QuotedPrintable.h"
#include "foundation/text/Sha256.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <random>

namespace
{
QByteArray Counting(int n)
{
  return ZelkTest::PatternBytes(n, 37, 11);
}
}

TEST(Base64, LineRules)
{
  // Each 3 bytes become 4 characters, so 57 bytes fill a line of 76. Of 58 bytes the last one
  // becomes a padded group of 4, which gives the sizes 76 and 4.
  struct TCase
  {
    int Bytes;
    QList<int> Lines;  // characters of each line
    bool EndsWithBreak;
  };
  const TCase cases[] = {
    {0, {}, false},
    {1, {4}, false},
    {56, {76}, true},         // padding fills the line to 76: it is a full line
    {57, {76}, true},         // exactly one full line: CR LF after it
    {58, {76, 4}, false},
    {114, {76, 76}, true},
    {115, {76, 76, 4}, false},
  };
  for (const auto& c : cases)
  {
    const QByteArray bytes = Counting(c.Bytes);
    const QString text = Base64Encode(bytes);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // A closing CR LF leaves an empty piece after the split, and so does an empty text. Dropping
    // it hides the closing break, which is why that is checked on its own below.
    if (lines.last().isEmpty())
      lines.removeLast();
    QList<int> sizes;
    for (const QString& line : lines)
      sizes << int(line.size());
    EXPECT_EQ(sizes, c.Lines) << c.Bytes << " bytes";
    EXPECT_EQ(text.endsWith(QStringLiteral("\r\n")), c.EndsWithBreak) << c.Bytes << " bytes";
    EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()), bytes) << c.Bytes << " bytes";
  }
  EXPECT_EQ(Base64Encode("abcd"), QStringLiteral("YWJjZA=="));
}

TEST(Base64, Streams)
{
  const QByteArray content = Counting(200);
  QBuffer source;
  source.setData(content);
  source.open(QIODevice::ReadOnly);
  // An encoder that began at the current position would give only the last 50 of the 200 bytes;
  // the whole content is expected.
  source.seek(150);
  const QString text = EncodeBase64(source);
  EXPECT_EQ(source.pos(), 0);
  EXPECT_EQ(text, Base64Encode(content));

  // Line breaks and stray characters are skipped; the old content goes.
  QBuffer target;
  // The 500 old bytes are longer than anything decoded here, so a target that is not shortened
  // would show its leftover.
  target.setData(QByteArray(500, 'x'));
  target.open(QIODevice::ReadWrite);
  target.seek(10);
  // The star falls inside the group YWJj, so groups of four have to be counted over alphabet
  // characters alone.
  DecodeBase64(QStringLiteral(" \tYW*Jj\r\nZA==\r\n"), target);
  EXPECT_EQ(target.data(), QByteArray("abcd"));
  EXPECT_EQ(target.pos(), 0);
  DecodeBase64(text, target);
  EXPECT_EQ(target.data(), content);
  DecodeBase64(QString(), target);
  EXPECT_TRUE(target.data().isEmpty());
}

TEST(QuotedPrintable, Encoding)
{
  struct TCase
  {
    QString Text;
    QString Encoded;
  };
  const TCase cases[] = {
    {QStringLiteral("plain text, 100% ok."), QStringLiteral("plain text, 100% ok.")},
    {QStringLiteral("a=b"), QStringLiteral("a=3Db")},
    {QString::fromUtf8("café"), QStringLiteral("caf=C3=A9")},
    {QStringLiteral("end \r\nnext\t"), QStringLiteral("end=20\r\nnext=09")},
    {QStringLiteral("bare\nfeed"), QStringLiteral("bare=0Afeed")},
    {QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n\r\n")},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(QPEncode(c.Text), c.Encoded) << qPrintable(c.Text);
    EXPECT_EQ(QPDecode(c.Encoded), c.Text) << qPrintable(c.Encoded);
  }
}

TEST(QuotedPrintable, LongLinesGetSoftBreaks)
{
  // 80 letters: 75 and a soft break, then 5. An escape is never split.
  const QString letters(80, QLatin1Char('x'));
  EXPECT_EQ(QPEncode(letters), QString(75, QLatin1Char('x')) + QStringLiteral("=\r\n") + QString(5, QLatin1Char('x')));
  EXPECT_EQ(QPEncode(QString(76, QLatin1Char('x'))), QString(76, QLatin1Char('x')));
  // 74 letters and =3D would make 77 characters, over the limit of 76. The break therefore comes
  // before the escape, and the first line has 75 with its closing =.
  const QString withEscape = QString(74, QLatin1Char('x')) + QStringLiteral("=y");
  EXPECT_EQ(QPEncode(withEscape), QString(74, QLatin1Char('x')) + QStringLiteral("=\r\n=3Dy"));

  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round)
  {
    QString text;
    const int length = int(random() % 300);
    for (int i = 0; i < length; ++i)
    {
      // CR and LF are drawn separately, so lone ones occur beside pairs. The - 1 keeps the
      // literal's closing zero out of the draw.
      static const char16_t pool[] = u"aZ09 =\t\r\n.éü€東";
      text += QChar(pool[random() % (sizeof pool / sizeof pool[0] - 1)]);
    }
    const QString encoded = QPEncode(text);
    // Soft breaks contain CR LF too, so their = counts towards the 76, and a blank before that =
    // is not at the line's end.
    for (const QString& line : encoded.split(QStringLiteral("\r\n")))
    {
      ASSERT_LE(line.size(), 76) << qPrintable(encoded);
      ASSERT_FALSE(line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\t')));
    }
    ASSERT_EQ(QPDecode(encoded), text) << qPrintable(encoded);
  }
}

TEST(QuotedPrintable, LenientDecoding)
{
  struct TCase
  {
    QString Encoded;
    QString Text;
  };
  // An = before a line end or the end of the text is a soft break and vanishes, even with blanks
  // between. Otherwise, without two hex digits after it, it stays as text.
  const TCase cases[] = {
    {QStringLiteral("soft=\r\nbreak"), QStringLiteral("softbreak")},
    {QStringLiteral("soft=\nbreak"), QStringLiteral("softbreak")},
    {QStringLiteral("soft= \t\r\nbreak"), QStringLiteral("softbreak")},
    {QStringLiteral("caf=c3=a9"), QString::fromUtf8("café")},
    {QStringLiteral("a=ZZb=4"), QStringLiteral("a=ZZb=4")},
    {QStringLiteral("trailing   \r\nblanks\t"), QStringLiteral("trailing\r\nblanks")},
    {QStringLiteral("end="), QStringLiteral("end")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QPDecode(c.Encoded), c.Text) << qPrintable(c.Encoded);
}

TEST(PercentEncoding, UnreservedStayEverythingElseIsEscaped)
{
  EXPECT_EQ(URLEncode(" ~"), QStringLiteral("%20~"));
  EXPECT_EQ(URLEncode(QString::fromUtf8("é").toUtf8()), QStringLiteral("%C3%A9"));
  EXPECT_EQ(URLEncode("AZaz09-._~"), QStringLiteral("AZaz09-._~"));
  EXPECT_EQ(URLEncode("a+b/c?d=e&f%"), QStringLiteral("a%2Bb%2Fc%3Fd%3De%26f%25"));
  // The length is passed because the first byte is zero, where a plain C string would already end.
  EXPECT_EQ(URLEncode(QByteArray("\0\xFF", 2)), QStringLiteral("%00%FF"));
  EXPECT_EQ(urlEncodeRFC3986("a b"), URLEncode("a b"));
}

TEST(Sha256, UpperCaseHexOfUtf8)
{
  EXPECT_EQ(SHA256Hash(QStringLiteral("abc")),
            QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
  EXPECT_EQ(SHA256Hash(QString()), QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
  // The two texts above have the same bytes in Latin-1 and UTF-8; only this one tells the
  // encodings apart.
  EXPECT_EQ(SHA256Hash(QString::fromUtf8("é")),
            QStringLiteral("4A99557E4033C3539DE2EB65472017CAD5F9557F7A0625A09F1C3F6E2BA69C4C"));
}
