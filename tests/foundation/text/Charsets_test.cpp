/*
 * Checks the conversion of text to and from named character sets. Each table row is first compared
 * with iconv as a reference; handwritten byte strings then cover missing characters, zero bytes
 * and invalid input. A name without a row goes to the ANSI page, which is state shared by the
 * whole process, so a test that changes it has to put it back before it ends.
 */
#include "foundation/text/Charsets.h"


#include "TestSupport.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>

namespace
{
// glibc's iconv, an independent converter.
QByteArray Iconv(const char* to, const char* from, const QByteArray& in)
{
  // The target set comes first and the source second.
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1))
    throw std::runtime_error(std::string("iconv cannot convert to ") + to);
  // Eight bytes for each input byte, plus 16, leave room for wide sets and shift sequences; a
  // buffer that is too small would make iconv fail and end in the exception below.
  QByteArray out(in.size() * 8 + 16, 0);
  char* src = const_cast<char*>(in.constData());
  size_t srcLeft = size_t(in.size());
  char* dst = out.data();
  size_t dstLeft = size_t(out.size());
  // iconv moves both pointers and lowers both counts, so dstLeft afterwards tells how much of the
  // buffer stayed unused.
  size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // Runs only after a successful conversion, so an earlier failure stays in rc for the check
  // below.
  if (rc != size_t(-1))
    rc = iconv(cd, nullptr, nullptr, &dst, &dstLeft); // the closing shift sequence
  // Closed before the result is examined, so the throw does not leak the descriptor.
  iconv_close(cd);
  if (rc == size_t(-1))
    throw std::runtime_error(std::string("iconv failed for ") + to);
  // For 3 input bytes the buffer has 40; if 3 were written, dstLeft is 37 and the array is cut to
  // 3.
  out.truncate(int(out.size() - int(dstLeft)));
  return out;
}

// One fixture line: the name our table knows, the name iconv knows for the same set, and a text
// the set can hold in full.
struct TSample
{
  QString Mime;
  QByteArray Glibc;
  QString Text;
};

std::vector<TSample> Samples()
{
  std::vector<TSample> samples;
  const QByteArray file = ZelkTest::ReadFile(ZelkTest::FixturePath(QStringLiteral("foundation/text/fixtures/charsets.txt")));
  for (const QByteArray& line : file.split('\n'))
  {
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    const QList<QByteArray> f = line.split('\t');
    // A line without exactly three tab-separated fields is dropped silently; the size check in the
    // first test then reports the gap.
    if (f.size() == 3)
      samples.push_back({QString::fromLatin1(f[0]), f[1], QString::fromUtf8(f[2])});
  }
  return samples;
}
}

TEST(Charsets, EveryRowAgreesWithIconv)
{
  const auto samples = Samples();
  // An ASSERT, because the loop indexes samples by row and must not run past a short list.
  ASSERT_EQ(samples.size(), size_t(CharSetCount));
  for (int row = 0; row < CharSetCount; ++row)
  {
    const TSample& s = samples[size_t(row)];
    SCOPED_TRACE(s.Mime.toStdString());
    // Fixture lines must stand in the order of the table: line n has to be found at index n, so a
    // new row needs its line at the same position.
    ASSERT_EQ(FindCharSetIndex(s.Mime), row);
    const QByteArray expected = Iconv(s.Glibc.constData(), "UTF-8", s.Text.toUtf8());
    // Preset to true, so the check below shows that the encoder clears the flag itself.
    bool usedDefault = true;
    EXPECT_EQ(CharSetEncode(s.Mime, s.Text, '?', usedDefault).toHex(' '), expected.toHex(' '));
    EXPECT_FALSE(usedDefault);
    EXPECT_TRUE(CanEncode(s.Mime, s.Text));
    EXPECT_EQ(CharSetDecode(s.Mime, expected), s.Text);
    // The overload for a QString takes one character per byte, which is what RawByteStringToString
    // makes.
    EXPECT_EQ(CharSetDecode(s.Mime, RawByteStringToString(expected)), s.Text);
  }
}

TEST(Charsets, Names)
{
  EXPECT_EQ(ToCharSetName(QStringLiteral("Utf_8")), QStringLiteral("UTF8"));
  EXPECT_EQ(ToCharSetName(QStringLiteral("iso-8859-1 ")), QStringLiteral("ISO88591"));
  // All three spellings reduce to UTF8, as the name checks above show, and so reach the same row.
  for (const char* name : {"utf8", "UTF-8", "utf_8"})
    EXPECT_EQ(FindCharSetIndex(QLatin1String(name)), 23) << name;
  EXPECT_EQ(FindCharSetIndex(QStringLiteral("ks_c_5601-1987")), 19);
  // -1 is the answer for an unknown or empty name.
  EXPECT_EQ(FindCharSetIndex(QStringLiteral("us-ascii")), -1);
  EXPECT_EQ(FindCharSetIndex(QString()), -1);

  // The stale entry shows that the list is replaced; appending would give CharSetCount + 1
  // entries.
  QStringList list{QStringLiteral("stale")};
  GetCharSets(list);
  ASSERT_EQ(list.size(), CharSetCount);
  EXPECT_EQ(list.first(), QStringLiteral("Arabic (ISO-8859-6)|ISO-8859-6"));
  EXPECT_EQ(list[20], QStringLiteral("Thai (TIS-620)|TIS-620"));
}

TEST(Charsets, MissingCharactersAndDefaults)
{
  struct TCase
  {
    const char* CharSet;
    QString Text;
    QByteArray Bytes;
    bool UsedDefault;
  };
  const TCase cases[] = {
    // a character missing from the set gives the default character and the flag
    {"Windows-1251", QString::fromUtf8("Жук 中 ok"), QByteArray("\xC6\xF3\xEA ? ok"), true},
    {"TIS-620", QString::fromUtf8("กขค"), QByteArray("\xA1\xA2\xA4"), false},
    {"TIS-620", QString::fromUtf8("ก€"), QByteArray("\xA1?"), true},
    {"GBK", QString::fromUtf8("中😀"), QByteArray("\xD6\xD0?"), true},
    // UTF-8 and the stateful sets cannot report a default character
    {"UTF-8", QString::fromUtf8("Жук"), QByteArray("\xD0\x96\xD1\x83\xD0\xBA"), false},
    // code-page rows end at a zero character
    {"Windows-1252", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), QByteArray("ab"), false},
  };
  for (const auto& c : cases)
  {
    // Starts as the opposite of the expected value, so the encoder has to write the flag in both
    // cases.
    bool used = !c.UsedDefault;
    EXPECT_EQ(CharSetEncode(QLatin1String(c.CharSet), c.Text, '?', used).toHex(' '), c.Bytes.toHex(' '))
      << c.CharSet;
    EXPECT_EQ(used, c.UsedDefault) << c.CharSet;
    // CanEncode tells only whether a default character was needed: the text with a zero character
    // counts as encodable though its bytes end at "ab".
    EXPECT_EQ(CanEncode(QLatin1String(c.CharSet), c.Text), !c.UsedDefault) << c.CharSet;
  }
  bool used = false;
  EXPECT_EQ(CharSetEncode(QStringLiteral("Windows-1251"), QString::fromUtf8("中"), '#', used), QByteArray("#"));
  // Without a default and a flag the overload uses "?" and returns the bytes as characters, one
  // for each.
  EXPECT_EQ(CharSetEncode(QStringLiteral("Windows-1251"), QString::fromUtf8("Ж中")), QString::fromLatin1("\xC6?"));
  EXPECT_FALSE(CanEncode(QStringLiteral("us-ascii"), QStringLiteral("abc")));
}

TEST(Charsets, DecodingEdges)
{
  // A code-page row stops at a zero byte; the converter rows drop zero characters and
  // give "?" for an invalid byte.
  EXPECT_EQ(CharSetDecode(QStringLiteral("UTF-8"), QByteArray("ab\0cd", 5)), QStringLiteral("ab"));
  // The explicit length keeps the bytes after the zero; from the pointer alone the array would end
  // before it.
  EXPECT_EQ(CharSetDecode(QStringLiteral("UTF-8"), QByteArray("\0cd", 3)), QString());
  EXPECT_EQ(CharSetDecode(QStringLiteral("TIS-620"), QByteArray("\xA1\0\xA2", 3)), QString::fromUtf8("กข"));
  EXPECT_EQ(CharSetDecode(QStringLiteral("TIS-620"), QByteArray("\xA1\xFF")), QString::fromUtf8("ก?"));
  EXPECT_EQ(CharSetDecode(QStringLiteral("UTF-8"), QByteArray()), QString());
}

// Sets not in the table use the "ANSI" code page of the settings: UTF-8 by default, or the
// windows-125x page of a vault shared with Windows.
TEST(Charsets, AnsiFallback)
{
  // The checks below depend on the default page, so a page left over from another test stops this
  // one here.
  ASSERT_EQ(AnsiCharSet(), QStringLiteral("UTF-8"));
  EXPECT_EQ(CharSetDecode(QStringLiteral("us-ascii"), QByteArray("\xE2\x82\xAC\xC3\xA9")), QString::fromUtf8("€é"));
  // 0x80 cannot begin a UTF-8 character, so the bytes are read as single-byte text, where 0x80 is
  // € and 0xE9 is é as in windows-1252.
  EXPECT_EQ(CharSetDecode(QStringLiteral("us-ascii"), QByteArray("\x80\xE9")), QString::fromUtf8("€é")) << "not UTF-8";
  EXPECT_EQ(AnsiToString(QByteArray("caf\xE9")), QString::fromUtf8("café"))
    << "what could begin a UTF-8 character, at the end";
  bool used = true;
  // UTF-8 can hold 中, so the '#' is not needed and the flag is cleared.
  EXPECT_EQ(CharSetEncode(QStringLiteral("x-unknown"), QString::fromUtf8("€é中"), '#', used),
            QByteArray("\xE2\x82\xAC\xC3\xA9\xE4\xB8\xAD"));
  EXPECT_FALSE(used);
  EXPECT_EQ(StringToAnsi(QString::fromUtf8("P\xC3\xA4ss")), QByteArray("P\xC3\xA4ss"));

  SetAnsiCharSet(QStringLiteral("windows-1252"));
  EXPECT_EQ(CharSetDecode(QStringLiteral("us-ascii"), QByteArray("\x80\xE9")), QString::fromUtf8("€é"));
  // A character missing from the ANSI page comes out as "?" here, not as the '#' passed in.
  EXPECT_EQ(CharSetEncode(QStringLiteral("x-unknown"), QString::fromUtf8("€é中"), '#', used), QByteArray("\x80\xE9?"));
  EXPECT_EQ(StringToAnsi(QString::fromUtf8("P\xC3\xA4ss")), QByteArray("P\xE4ss"));

  SetAnsiCharSet(QStringLiteral("windows-1251"));
  EXPECT_EQ(AnsiToString(QByteArray("\xC6")), QString::fromUtf8("Ж"));
  EXPECT_EQ(StringToAnsi(QString::fromUtf8("Ж")), QByteArray("\xC6"));
  EXPECT_EQ(CharSetDecode(QStringLiteral("us-ascii"), QByteArray("\xC6")), QString::fromUtf8("Ж"));
  // Puts the shared page back; the assertion at the top of this test relies on it.
  SetAnsiCharSet(QStringLiteral("UTF-8"));
}

// The settings bind the field that holds the page: text reads and writes that field, and
// keeps a page of its own while none is bound.
TEST(Charsets, TheBoundFieldHoldsThePage)
{
  QString field = QStringLiteral("KOI8-U");
  // The call returns the field bound before, which is kept to be bound again at the end: field is
  // a local variable and must not stay bound after the test.
  QString* const before = BindAnsiCharSet(&field);
  EXPECT_EQ(AnsiCharSet(), QStringLiteral("KOI8-U"));
  EXPECT_EQ(StringToAnsi(QString::fromUtf8("Ж")), QByteArray("\xF6"));
  SetAnsiCharSet(QStringLiteral("windows-1251"));
  EXPECT_EQ(field, QStringLiteral("windows-1251"));
  field.clear();
  EXPECT_EQ(AnsiCharSet(), QStringLiteral("UTF-8")) << "an empty field is the default";

  EXPECT_EQ(BindAnsiCharSet(nullptr), &field);
  SetAnsiCharSet(QStringLiteral("windows-1252"));
  EXPECT_EQ(AnsiCharSet(), QStringLiteral("windows-1252")) << "unbound, text keeps its own";
  EXPECT_TRUE(field.isEmpty());
  // Has to come before the rebinding; with a field bound, the empty name would be written to that
  // field.
  SetAnsiCharSet(QString());
  BindAnsiCharSet(before);
}

TEST(Charsets, RawByteStrings)
{
  // Characters up to U+00FF become the byte of the same value; € lies above that and becomes "?".
  EXPECT_EQ(StringToRawByteString(QString::fromUtf8("aé€")), QByteArray("a\xE9?"));
  EXPECT_EQ(RawByteStringToString(QByteArray("a\xE9\xFF")), QString::fromUtf8("aéÿ"));
}
