#include "foundation/text/Charsets.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <utility>
#include <vector>

const TCharSet CharSetTable[CharSetCount] = {
  {"Arabic (ISO-8859-6)", "ISO-8859-6", 28596},
  {"Arabic (Windows-1256)", "Windows-1256", 1256},
  {"Baltic (ISO-8859-4)", "ISO-8859-4", 28594},
  {"Baltic (Windows-1257)", "Windows-1257", 1257},
  {"Central European (ISO-8859-2)", "ISO-8859-2", 28592},
  {"Central European (Windows-1250)", "Windows-1250", 1250},
  {"Chinese Simplified (GB2312)", "GB2312", 936},
  {"Chinese Simplified (GB18030)", "GB18030", 54936},
  {"Chinese Simplified (GBK)", "GBK", 0},
  {"Chinese Traditional (Big5)", "Big5", 950},
  {"Cyrillic (ISO-8859-5)", "ISO-8859-5", 28595},
  {"Cyrillic (KOI8-R)", "KOI8-R", 20866},
  {"Cyrillic (Windows-1251)", "Windows-1251", 1251},
  {"Cyrillic/Ukranian (KOI8-U)", "KOI8-U", 21866},
  {"Greek (ISO-8859-7)", "ISO-8859-7", 28597},
  {"Greek (Windows-1253)", "Windows-1253", 1253},
  {"Hebrew (Windows-1255)", "Windows-1255", 1255},
  {"Japanese (ISO-2022-JP)", "ISO-2022-JP", 50220},
  {"Korean (EUC-KR)", "EUC-KR", 51949},
  {"Korean (UHC)", "ks_c_5601-1987", 949},
  {"Thai (TIS-620)", "TIS-620", 0},
  {"Turkish (ISO-8859-9)", "ISO-8859-9", 28599},
  {"Unicode (UTF-7)", "UTF-7", 65000},
  {"Unicode (UTF-8)", "UTF-8", 65001},
  {"Western (ISO-8859-1)", "ISO-8859-1", 28591},
  {"Western (ISO-8859-15)", "ISO-8859-15", 28605},
  {"Western (Windows-1252)", "Windows-1252", 1252},
};

namespace
{
constexpr int GBKRow = 8, TISRow = 20;

// The ICU converter for each row. The Windows code pages 936, 950 and 949 are the
// extended sets (GBK, Big5 with the Microsoft additions, Unified Hangul Code), which is
// what those rows decode on the platform they come from.
const char* ConverterName(int row)
{
  static const char* const names[CharSetCount] = {
    "ISO-8859-6", "windows-1256", "ISO-8859-4", "windows-1257", "ISO-8859-2", "windows-1250", "windows-936",
    "GB18030", "GBK", "windows-950", "ISO-8859-5", "KOI8-R", "windows-1251", "KOI8-U", "ISO-8859-7",
    "windows-1253", "windows-1255", "ISO-2022-JP", "EUC-KR", "windows-949", "TIS-620", "ISO-8859-9",
    "UTF-7", "UTF-8", "ISO-8859-1", "ISO-8859-15", "windows-1252"};
  return names[row];
}

bool HasConverterPair(int row) { return row == GBKRow || row == TISRow; }

// The code pages whose conversion cannot report a default character.
bool ReportsNoDefault(int codePage)
{
  return codePage == 50220 || codePage == 54936 || codePage == 65000 || codePage == 65001;
}

bool CanEncodeCodePoint(const char* converter, const QString& ch)
{
  QStringEncoder encoder(converter, QStringConverter::Flag::Stateless);
  const QByteArray bytes = encoder.encode(ch); // encode() is lazy: convert to run it
  return encoder.isValid() && !encoder.hasError();
}

// One complete conversion. QStringEncoder keeps a stateful set (ISO-2022-JP, UTF-7) in its
// last mode and has no call that closes it, so a plain "A" is encoded after the text and
// cut off again: it forces the return to ASCII (ESC ( B, or the "-" that ends base64).
QByteArray EncodeComplete(QStringEncoder& encoder, const QString& text)
{
  QByteArray out = encoder.encode(text + QLatin1Char('A'));
  out.chop(1);
  return out;
}

// Encodes with ICU; characters the set lacks become DefaultChar. Returns false when the
// converter does not exist.
bool Encode(const char* converter, const QString& text, char defaultChar, QByteArray& out, bool& usedDefault)
{
  usedDefault = false;
  QStringEncoder encoder(converter);
  if (!encoder.isValid())
    return false;
  out = EncodeComplete(encoder, text);
  if (!encoder.hasError())
    return true;
  // Some character has no mapping: put the default character in its place and encode the
  // whole text again (a stateful set must see it in one piece).
  QString cleaned;
  cleaned.reserve(text.size());
  for (int i = 0; i < text.size();)
  {
    const int n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const QString ch = text.mid(i, n);
    if (CanEncodeCodePoint(converter, ch))
      cleaned += ch;
    else
    {
      cleaned += QLatin1Char(defaultChar);
      usedDefault = true;
    }
    i += n;
  }
  QStringEncoder again(converter);
  out = EncodeComplete(again, cleaned);
  return true;
}

// TIS-620 as the converter pair has it: ASCII, and the Thai letters and signs at
// A1-DA and DF-FB; every other byte is invalid (no Windows-874 extras such as the euro).
int TisByte(QChar c)
{
  const char16_t u = c.unicode();
  if (u < 0x80)
    return u;
  if ((u >= 0x0E01 && u <= 0x0E3A) || (u >= 0x0E3F && u <= 0x0E5B))
    return u - 0x0E01 + 0xA1;
  return -1;
}

QString TisDecode(const QByteArray& bytes)
{
  QString text;
  text.reserve(bytes.size());
  for (char ch : bytes)
  {
    const uint8_t b = uint8_t(ch);
    if (b == 0)
      continue;
    if (b < 0x80)
      text += QChar(b);
    else if ((b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB))
      text += QChar(char16_t(b - 0xA1 + 0x0E01));
    else
      text += QLatin1Char('?');
  }
  return text;
}

QByteArray TisEncode(const QString& text, char defaultChar, bool& usedDefault)
{
  QByteArray bytes;
  bytes.reserve(text.size());
  for (int i = 0; i < text.size(); ++i)
  {
    const int b = TisByte(text[i]);
    if (b < 0)
    {
      usedDefault = true;
      bytes += defaultChar;
      if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        ++i;
    }
    else
      bytes += char(b);
  }
  return bytes;
}

QString CutAtZero(const QString& text)
{
  const int zero = int(text.indexOf(QChar(0)));
  return zero < 0 ? text : text.left(zero);
}
}

namespace
{
// Constant-initialised, so a binding made while other files start up is never undone.
constinit QString* GBoundAnsiCharSet = nullptr;

QString& AnsiCharSetStore()
{
  static QString own;
  return GBoundAnsiCharSet ? *GBoundAnsiCharSet : own;
}
}

QString* BindAnsiCharSet(QString* page)
{
  return std::exchange(GBoundAnsiCharSet, page);
}

QString AnsiCharSet()
{
  const QString& name = AnsiCharSetStore();
  return name.isEmpty() ? QStringLiteral("UTF-8") : name;
}

void SetAnsiCharSet(const QString& Name)
{
  AnsiCharSetStore() = Name;
}

namespace
{
QByteArray AnsiCodePage()
{
  return AnsiCharSet().toLatin1();
}
}

QByteArray StringToAnsi(const QString& Text)
{
  QByteArray out;
  bool usedDefault = false;
  if (!Encode(AnsiCodePage().constData(), Text, '?', out, usedDefault))
    return StringToRawByteString(Text);
  return out;
}

QString AnsiToString(const QByteArray& Bytes)
{
  if (ToCharSetName(AnsiCharSet()) == QLatin1String("UTF8"))
  {
    // Bytes that are not UTF-8 come from an 8-bit page, most often windows-1252, which
    // keeps every byte.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(Bytes);
    if (!utf8.hasError())
      return text;
    QStringDecoder windows("windows-1252");
    return windows.decode(Bytes);
  }
  QStringDecoder decoder(AnsiCodePage().constData());
  if (!decoder.isValid())
    return RawByteStringToString(Bytes);
  return decoder.decode(Bytes);
}

QString ToCharSetName(const QString& Name)
{
  QString out;
  out.reserve(Name.size());
  for (QChar c : Name)
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
      out += c;
    else if (c >= u'a' && c <= u'z')
      out += QChar(c.unicode() - 32);
  return out;
}

int FindCharSetIndex(const QString& Name)
{
  // Mail decodes header by header: the table's names are made comparable once.
  static const std::vector<QString> names = [] {
    std::vector<QString> list;
    for (const TCharSet& row : CharSetTable)
      list.push_back(ToCharSetName(QLatin1String(row.MimeName)));
    return list;
  }();
  const QString wanted = ToCharSetName(Name);
  for (int i = CharSetCount - 1; i >= 0; --i)
    if (names[size_t(i)] == wanted)
      return i;
  return -1;
}

QString CharSetDecode(const QString& CharSet, const QByteArray& Bytes)
{
  if (Bytes.isEmpty())
    return {};
  const int row = FindCharSetIndex(CharSet);
  if (row < 0)
    return AnsiToString(Bytes);
  if (row == TISRow)
    return TisDecode(Bytes);
  if (HasConverterPair(row))
  {
    // As the converter pair does it: zero characters are dropped and an invalid sequence
    // gives "?".
    QStringDecoder decoder(ConverterName(row));
    QString text = decoder.decode(Bytes);
    text.remove(QChar(0));
    text.replace(QChar(QChar::ReplacementCharacter), QLatin1Char('?'));
    return text;
  }
  const int zero = int(Bytes.indexOf('\0'));
  QStringDecoder decoder(ConverterName(row));
  if (!decoder.isValid())
    return AnsiToString(Bytes);
  return decoder.decode(zero < 0 ? Bytes : Bytes.left(zero));
}

QString CharSetDecode(const QString& CharSet, const QString& RawBytes)
{
  return CharSetDecode(CharSet, StringToRawByteString(RawBytes));
}

QByteArray CharSetEncode(const QString& CharSet, const QString& Text, char DefaultChar, bool& UsedDefault)
{
  UsedDefault = false;
  const int row = FindCharSetIndex(CharSet);
  if (Text.isEmpty() || row < 0)
    return StringToAnsi(Text);
  QByteArray out;
  bool used = false;
  if (row == TISRow)
  {
    out = TisEncode(Text, DefaultChar, used);
    UsedDefault = used;
    return out;
  }
  if (HasConverterPair(row))
  {
    Encode(ConverterName(row), Text, DefaultChar, out, used);
    UsedDefault = used;
    return out;
  }
  if (!Encode(ConverterName(row), CutAtZero(Text), DefaultChar, out, used))
    return StringToAnsi(Text);
  if (!ReportsNoDefault(CharSetTable[row].CodePage))
    UsedDefault = used;
  return out;
}

QString CharSetEncode(const QString& CharSet, const QString& Text)
{
  bool usedDefault = false;
  return RawByteStringToString(CharSetEncode(CharSet, Text, '?', usedDefault));
}

bool CanEncode(const QString& CharSet, const QString& Text)
{
  const int row = FindCharSetIndex(CharSet);
  if (row < 0)
    return false;
  if (!HasConverterPair(row) && ReportsNoDefault(CharSetTable[row].CodePage))
    return true;
  if (row == TISRow)
    return std::all_of(Text.begin(), Text.end(), [](QChar c) { return TisByte(c) >= 0; });
  QStringEncoder encoder(ConverterName(row));
  const QByteArray bytes = encoder.encode(HasConverterPair(row) ? Text : CutAtZero(Text));
  return encoder.isValid() && !encoder.hasError();
}

void GetCharSets(QStringList& List)
{
  List.clear();
  for (const TCharSet& row : CharSetTable)
    List << QLatin1String(row.DisplayName) + QLatin1Char('|') + QLatin1String(row.MimeName);
}

QByteArray StringToRawByteString(const QString& Text)
{
  QByteArray bytes(Text.size(), Qt::Uninitialized);
  for (int i = 0; i < Text.size(); ++i)
    bytes[i] = Text[i].unicode() < 256 ? char(Text[i].unicode()) : '?';
  return bytes;
}

QString RawByteStringToString(const QByteArray& Bytes)
{
  return QString::fromLatin1(Bytes);
}
