#include "foundation/text/XMLPullReader.h"

#include "foundation/core/FileUtils.h"
#include "foundation/text/Charsets.h"
#include "foundation/text/HexDigits.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>
#include <iterator>
#include <optional>

namespace
{
bool IsNameEnd(QChar c)
{
  return TXMLPullReader::IsSpace(c) || c == u'/' || c == u'<' || c == u'=' || c == u'>' || c == u'?';
}

std::optional<QChar> DecodeReference(QStringView name)
{
  static const std::pair<QLatin1StringView, QChar> named[] = {{QLatin1StringView("amp"), u'&'},
                                                              {QLatin1StringView("lt"), u'<'},
                                                              {QLatin1StringView("gt"), u'>'},
                                                              {QLatin1StringView("apos"), u'\''},
                                                              {QLatin1StringView("quot"), u'"'}};
  for (const auto& [entity, character] : named)
    if (name == entity)
      return character;
  if (!name.startsWith(u'#'))
    return std::nullopt;
  const bool hex = name.size() > 1 && name[1] == u'x';
  const QStringView digits = name.sliced(hex ? 2 : 1);
  if (digits.isEmpty())
    return std::nullopt;
  char16_t code = 0;
  for (QChar digit : digits)
  {
    const int value =
      hex ? HexDigitValue(digit.unicode()) : (digit >= u'0' && digit <= u'9' ? digit.unicode() - u'0' : -1);
    if (value < 0)
      return std::nullopt;
    code = static_cast<char16_t>(code * (hex ? 16 : 10) + value);
  }
  return QChar(code);
}

// Entity decoding with line-break folding: CR LF becomes LF (a lone CR stays); "&" with
// ";" among the next six characters and two to five characters between is a reference
// when those name amp, lt, gt, apos or quot, or are "#" with decimal or "#x" with
// hexadecimal digits (so at most four or three); every other "&" stays as it is.
QString DecodeValue(QStringView text)
{
  qsizetype i = 0;
  while (i < text.size() && text[i] != u'&' && text[i] != u'\r')
    ++i;
  if (i == text.size())
    return text.toString();
  QString out;
  out.reserve(text.size());
  out.append(text.first(i));
  for (; i < text.size(); ++i)
  {
    const QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
      continue;
    if (c == u'&')
    {
      const qsizetype semicolon = text.sliced(i, std::min<qsizetype>(7, text.size() - i)).indexOf(u';');
      if (semicolon >= 3)
        if (const std::optional<QChar> decoded = DecodeReference(text.sliced(i + 1, semicolon - 1)))
        {
          out += *decoded;
          i += semicolon;
          continue;
        }
    }
    out += c;
  }
  return out;
}

EXMLException TooLarge()
{
  return EXMLException(QStringLiteral("The XML text is larger than %1 bytes").arg(TXMLDocument::MaxBytes));
}

// The rest of a device, at most one byte beyond MaxBytes: a file is refused by its size
// before anything is read, and memory grows with the bytes that come, never reserved for the
// limit.
QByteArray ReadDocumentBytes(QIODevice& stream)
{
  if (!stream.isReadable())
    throw EXMLException(QStringLiteral("Cannot read the XML text: the stream is not open for reading"));
  if (!stream.isSequential() && stream.size() - stream.pos() > TXMLDocument::MaxBytes)
    throw TooLarge();
  return ReadAtMost(stream, TXMLDocument::MaxBytes);
}

QString DeclaredEncoding(const QByteArray& head)
{
  static const QRegularExpression declaration(
    QStringLiteral(R"(^\s*<\?xml[^>]*?\bencoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
  const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(head));
  return match.hasMatch() ? match.captured(1) : QString();
}

QString Decode(const QByteArray& bytes)
{
  if (bytes.isEmpty())
    return QString();
  const QByteArray head = bytes.left(100);
  if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes))
  {
    QStringDecoder decoder(*bom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
      throw EXMLException(QStringLiteral("The XML text does not decode as %1").arg(decoder.name()));
    if (text.startsWith(QChar(0xFEFF)))
      text.remove(0, 1);
    return text;
  }
  const QString declared = DeclaredEncoding(head);
  if (!declared.isEmpty() && declared.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) != 0)
  {
    QStringDecoder decoder(declared.toLatin1().constData());
    if (decoder.isValid())
      return decoder.decode(bytes);
  }
  QStringDecoder utf8(QStringConverter::Utf8);
  const QString text = utf8.decode(bytes);
  if (!utf8.hasError())
    return text;
  if (head.toLower().contains("utf-8"))
    throw EXMLException(QStringLiteral("The XML text is not valid UTF-8"));
  // Neither valid UTF-8 nor declared: the 8-bit character set set for such texts.
  return AnsiToString(bytes);
}
}

// Reads a document the way peers and servers write it rather than the way the XML
// recommendation would have it: nothing is validated and nothing is refused except an
// element without its end tag. A "<" without a name is dropped; values may lack their
// closing quote; a name without "=" is dropped; nothing a document type declares is
// expanded. Open elements are kept on a list of their own, never on the call stack, so no
// input shape makes reading slower than linear.

bool TXMLPullReader::IsAllSpace(QStringView text)
{
  for (QChar c : text)
    if (!IsSpace(c))
      return false;
  return true;
}

TXMLPullReader::TXMLPullReader(QString text)
  : FSource(std::move(text)), FData(FSource.constData()), FSize(FSource.size())
{
}

TXMLPullReader::TXMLPullReader(QIODevice& stream) : TXMLPullReader(ReadText(stream)) {}

TXMLPullReader::TXMLPullReader(std::function<QString()> more, qsizetype readAhead)
  : FData(FSource.constData()), FSize(0), FMore(std::move(more)), FReadAhead(std::max<qsizetype>(readAhead, 1)),
    FMoreToCome(true)
{
}

void TXMLPullReader::ReadAhead(qsizetype ahead)
{
  // The window keeps its memory from one refill to the next: the text read is dropped from its
  // front and the pieces go in behind the rest. A window made anew for each refill took fresh
  // memory every time, a sixth of reading a large file.
  FSource.remove(0, FPos);
  while (FMoreToCome && FSource.size() < ahead)
  {
    const QString piece = FMore();
    if (piece.isEmpty())
      FMoreToCome = false;
    FSource += piece;
  }
  FData = FSource.constData();
  FSize = FSource.size();
  FPos = 0;
}

void TXMLPullReader::StepInPieces()
{
  while (true)
  {
    // A step that stops short of the end of what was read ahead has read its whole part.
    const qsizetype pos = FPos;
    const size_t open = FOpen.size();
    const QString pending = FPendingText;
    const bool blank = FPendingIsBlank;
    FHeadShort = false;
    Step();
    if ((FPos < FSize && !FHeadShort) || !FMoreToCome)
      return;
    // A step opens or closes at most one element.
    FAhead.clear();
    FPos = pos;
    if (FOpen.size() > open)
      FOpen.pop_back();
    else if (FOpen.size() < open)
      FOpen.push_back(std::move(FClosed));
    FPendingText = pending;
    FPendingIsBlank = blank;
    ReadAhead(2 * (FSize - FPos) + FReadAhead);
  }
}

bool TXMLPullReader::ReadsAsUTF8(const QByteArray& head)
{
  const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(head);
  if (bom)
    return *bom == QStringConverter::Utf8;
  const QString declared = DeclaredEncoding(head.left(100));
  return declared.isEmpty() || declared.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) == 0;
}

QString TXMLPullReader::ReadText(QIODevice& stream)
{
  return DecodeText(ReadDocumentBytes(stream));
}

QString TXMLPullReader::DecodeText(const QByteArray& bytes)
{
  if (bytes.size() > TXMLDocument::MaxBytes)
    throw TooLarge();
  return Decode(bytes);
}

std::vector<TXMLAttribute> TXMLPullReader::ReadAttributes(const QString& text)
{
  const TXMLPullReader reader(text);
  std::vector<TXMLAttribute> attributes;
  reader.ReadAttributes(attributes, 0, reader.FSize);
  return attributes;
}

QString TXMLPullReader::Attribute(const QString& name) const
{
  for (const TXMLAttribute& attribute : FPart.Attributes)
    if (attribute.Name == name)
      return attribute.Value;
  return QString();
}

TXMLPullReader::TToken TXMLPullReader::ReadNext()
{
  while (FAheadNext == FAhead.size())
  {
    FAhead.clear();
    FAheadNext = 0;
    if (FMoreToCome && FSize - FPos < FReadAhead)
      ReadAhead(FReadAhead);
    if (FPos >= FSize && FOpen.empty())
    {
      FPart = TPart();
      return tkEndOfText;
    }
    if (FMore)
      StepInPieces();
    else
      Step();
  }
  FPart = std::move(FAhead[FAheadNext++]);
  return FPart.Token;
}

QString TXMLPullReader::ReadElementText()
{
  const int depth = Depth();
  QString text;
  bool found = false;
  while (ReadNext() != tkEndOfText)
  {
    if (Depth() == depth && Token() == tkEndElement)
      break;
    if (!found && Depth() == depth + 1 && (Token() == tkText || Token() == tkCData))
    {
      text = FPart.Text;
      found = true;
    }
  }
  return text;
}

void TXMLPullReader::SkipElement()
{
  const int depth = Depth();
  while (ReadNext() != tkEndOfText)
    if (Depth() == depth && Token() == tkEndElement)
      return;
}

void TXMLPullReader::Step()
{
  if (FPos < FSize)
  {
    if (FOpen.empty())
      ReadTopLevel();
    else
      ReadContent();
    return;
  }
  // The end of the text inside an element: its text is reported first, then it fails.
  if (!FPendingIsBlank)
  {
    FlushText();
    return;
  }
  FPendingText.clear();
  const TOpen& open = FOpen.back();
  throw EXMLException(QStringLiteral("Tag </%1> not found\r\nText: %2")
                        .arg(open.Name, FMore ? open.Head : Span(open.Start, std::min(open.Start + 40, FSize))));
}

void TXMLPullReader::Emit(TToken token, QString name, QString text, std::vector<TXMLAttribute> attributes)
{
  // An end tag is reported while its element is still open.
  const int depth = static_cast<int>(FOpen.size()) + (token == tkEndElement ? 0 : 1);
  FAhead.push_back({token, std::move(name), std::move(text), std::move(attributes), depth});
}

void TXMLPullReader::EmitAfterText(TToken token, QString name, QString text, std::vector<TXMLAttribute> attributes)
{
  FlushText();
  Emit(token, std::move(name), std::move(text), std::move(attributes));
}

void TXMLPullReader::FlushText()
{
  if (!FPendingIsBlank)
    Emit(tkText, QString(), std::move(FPendingText));
  FPendingText.clear();
  FPendingIsBlank = true;
}

bool TXMLPullReader::At(QLatin1StringView token) const
{
  return FSize - FPos >= token.size() && QStringView(FData + FPos, token.size()) == token;
}

qsizetype TXMLPullReader::SkipSpace(qsizetype at, qsizetype end) const
{
  while (at < end && IsSpace(FData[at]))
    ++at;
  return at;
}

qsizetype TXMLPullReader::NameEnd(qsizetype at, qsizetype end) const
{
  while (at < end && !IsNameEnd(FData[at]))
    ++at;
  return at;
}

qsizetype TXMLPullReader::Find(QLatin1StringView token, qsizetype from) const
{
  return QStringView(FData, FSize).indexOf(token, from);
}

QString TXMLPullReader::Span(qsizetype from, qsizetype to) const
{
  return QString(FData + from, to - from);
}

// A few element names stand for most of the start tags of a document, so the text of a
// name met before is handed out again (shared) rather than copied anew for every tag.
QString TXMLPullReader::SharedName(qsizetype from, qsizetype to)
{
  const QStringView name(FData + from, to - from);
  QString& known = FNames[static_cast<size_t>(name.size() * 7 + name.front().unicode() + name.back().unicode()) %
                          std::size(FNames)];
  if (known != name)
    known = name.toString();
  return known;
}

void TXMLPullReader::ReadTopLevel()
{
  if (FData[FPos] != u'<')
  {
    const qsizetype next = Find(QLatin1StringView("<"), FPos);
    FPos = next < 0 ? FSize : next;
    return;
  }
  ReadMarkup(true);
}

void TXMLPullReader::ReadContent()
{
  if (FData[FPos] != u'<')
    ReadText();
  else if (!At(QLatin1StringView("</")))
    ReadMarkup(false);
  else if (!ReadOwnEndTag())
    ReadText();
}

void TXMLPullReader::ReadMarkup(bool topLevel)
{
  // Most markup is a start tag; only "<?" and "<!" begin anything else.
  if (FPos + 1 >= FSize || (FData[FPos + 1] != u'?' && FData[FPos + 1] != u'!'))
    ReadElement();
  else if (At(QLatin1StringView("<?")))
    ReadProcessingInstruction();
  else if (At(QLatin1StringView("<!--")))
    ReadEnclosed(tkComment, 4, QLatin1StringView("-->"));
  else if (At(QLatin1StringView("<![CDATA[")))
    ReadEnclosed(tkCData, 9, QLatin1StringView("]]>"));
  else if (topLevel && At(QLatin1StringView("<!DOCTYPE")))
    ReadEnclosed(tkDocType, 9, QLatin1StringView(">"));
  else
    ReadElement();
}

// A comment, CDATA section or document type, kept raw; without its terminator it takes the
// rest of the text and gives nothing.
void TXMLPullReader::ReadEnclosed(TToken token, qsizetype openerLength, QLatin1StringView terminator)
{
  qsizetype start = FPos + openerLength;
  if (token == tkDocType)
    start = SkipSpace(start, FSize);
  const qsizetype end = Find(terminator, start);
  if (end < 0)
  {
    FPos = FSize;
    return;
  }
  EmitAfterText(token, QString(), Span(start, end));
  FPos = end + terminator.size();
}

// Its data is kept raw and also read as attributes (the declaration's version and encoding);
// without "?>" it takes the rest of the text and gives nothing.
void TXMLPullReader::ReadProcessingInstruction()
{
  const qsizetype nameEnd = NameEnd(FPos + 2, FSize);
  const qsizetype start = SkipSpace(nameEnd, FSize);
  const qsizetype end = Find(QLatin1StringView("?>"), start);
  if (end < 0)
  {
    FPos = FSize;
    return;
  }
  std::vector<TXMLAttribute> attributes;
  ReadAttributes(attributes, start, end);
  EmitAfterText(tkProcessingInstr, Span(FPos + 2, nameEnd), Span(start, end), std::move(attributes));
  FPos = end + 2;
}

void TXMLPullReader::ReadElement()
{
  const qsizetype start = FPos;
  const qsizetype nameEnd = NameEnd(start + 1, FSize);
  if (nameEnd == start + 1)
  {
    ++FPos;  // a "<" that starts no name is dropped
    return;
  }
  if (static_cast<qsizetype>(FOpen.size()) >= TXMLDocument::MaxDepth)
    throw EXMLException(QStringLiteral("XML nested deeper than %1 levels").arg(TXMLDocument::MaxDepth));
  QString name = SharedName(start + 1, nameEnd);
  std::vector<TXMLAttribute> attributes;
  FPos = nameEnd;
  while (true)
  {
    FPos = ReadAttributes(attributes, FPos, FSize);
    // Cut off inside its start tag, it ends there.
    const bool empty = FPos >= FSize || At(QLatin1StringView("/>"));
    if (empty || FData[FPos] == u'>')
    {
      FPos = std::min(FPos + (empty ? 2 : 1), FSize);
      EmitAfterText(tkStartElement, name, QString(), std::move(attributes));
      FHeadShort = FMoreToCome && start + 40 > FSize;
      FOpen.push_back({std::move(name), start, FMore ? Span(start, std::min(start + 40, FSize)) : QString()});
      if (empty)
      {
        Emit(tkEndElement, FOpen.back().Name, QString());
        FOpen.pop_back();
      }
      return;
    }
    ++FPos;  // a stray character between attributes is passed over
  }
}

// "</", the open element's own name, optional white space and ">" close it.
bool TXMLPullReader::ReadOwnEndTag()
{
  const QString& name = FOpen.back().Name;
  qsizetype at = FPos + 2;
  if (FSize - at < name.size() || QStringView(FData + at, name.size()) != name)
    return false;
  at = SkipSpace(at + name.size(), FSize);
  if (at >= FSize || FData[at] != u'>')
    return false;
  FPos = at + 1;
  EmitAfterText(tkEndElement, name, QString());
  // Kept for a step done again with more text (StepInPieces), instead of a copy of the last
  // open element before every step.
  FClosed = std::move(FOpen.back());
  FOpen.pop_back();
  return true;
}

// Up to the next "<" (a "<" it starts at is its own). Pieces that only a dropped "<"
// separates, or an end tag taken as text, make one text: it is reported when another part
// or the end tag follows, unless it is white space alone.
void TXMLPullReader::ReadText()
{
  const qsizetype start = FPos;
  const qsizetype next = Find(QLatin1StringView("<"), start + 1);
  FPos = next < 0 ? FSize : next;
  const QStringView piece(FData + start, FPos - start);
  FPendingIsBlank = FPendingIsBlank && IsAllSpace(piece);
  FPendingText += DecodeValue(piece);
}

// name=value pairs from at up to end: white space around "=" is allowed, a value is in
// double or single quotes (a doubled quote stands for one; a missing closing quote takes the
// rest) or runs unquoted to the next name-ending character, a name without "=" is dropped.
// Stops at a character that starts no name and returns its position.
qsizetype TXMLPullReader::ReadAttributes(std::vector<TXMLAttribute>& attributes, qsizetype at, qsizetype end) const
{
  while (true)
  {
    at = SkipSpace(at, end);
    const qsizetype nameStart = at;
    at = NameEnd(at, end);
    if (at == nameStart)
      return at;
    const qsizetype nameEnd = at;
    at = SkipSpace(at, end);
    if (at >= end || FData[at] != u'=')
      continue;
    at = SkipSpace(at + 1, end);
    QString value;
    if (at < end && (FData[at] == u'"' || FData[at] == u'\''))
    {
      const QChar quote = FData[at];
      const qsizetype valueStart = ++at;
      bool doubled = false;
      while (at < end && (FData[at] != quote || (at + 1 < end && FData[at + 1] == quote)))
      {
        doubled = doubled || FData[at] == quote;
        at += FData[at] == quote ? 2 : 1;
      }
      const QStringView raw(FData + valueStart, at - valueStart);
      value = doubled ? DecodeValue(raw.toString().replace(QString(2, quote), QString(quote))) : DecodeValue(raw);
      at = std::min(at + 1, end);
    }
    else
    {
      const qsizetype valueStart = at;
      at = NameEnd(at, end);
      value = DecodeValue(QStringView(FData + valueStart, at - valueStart));
    }
    attributes.push_back({Span(nameStart, nameEnd), std::move(value)});
  }
}
