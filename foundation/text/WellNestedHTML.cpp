#include "foundation/text/WellNestedHTML.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Names = std::initializer_list<QByteArrayView>;

bool IsOneOf(QByteArrayView name, Names names)
{
  // Called for every tag against lists of dozens of names: most differ in length or first letter.
  return !name.isEmpty() && std::any_of(names.begin(), names.end(), [name](QByteArrayView n) {
           return n.size() == name.size() && n.front() == name.front() && std::memcmp(n.data(), name.data(), size_t(n.size())) == 0;
         });
}

// Elements the parser never keeps open. They are written self-closing, which also keeps
// those that only HTML knows as void (<link>, <col> …) from staying open inside SVG or MathML.
const Names VoidElements = {"area",  "base", "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",  "image",
                            "img",   "input", "keygen",  "link",    "meta", "param", "source", "track", "wbr"};

// Elements of running text, which end nothing when they start. Formatting elements among
// them (<b>, <font> …) that a block would end are reopened by a parser in every later block
// until their end tag comes; so before any other element starts, the open ones are closed.
const Names PhrasingElements = {"a",    "abbr", "b",      "bdi", "bdo",  "big",  "cite", "code",  "data",   "dfn",
                                "em",   "font", "i",      "kbd", "mark", "nobr", "q",    "s",     "samp",   "small",
                                "span", "strike", "strong", "sub", "sup",  "time", "tt",   "u",     "var",    "label"};

const Names ParagraphEnders = {"address", "article", "aside",  "blockquote", "center", "details", "dialog",  "dir",
                               "div",     "dl",      "fieldset", "figcaption", "figure", "footer", "form",   "h1",
                               "h2",      "h3",      "h4",     "h5",         "h6",     "header",  "hgroup",  "listing",
                               "main",    "menu",    "nav",    "ol",         "p",      "pre",     "section", "summary",
                               "table",   "ul",      "xmp",    "li",         "dd",     "dt",      "plaintext"};

// Elements whose content a parser reads as text up to their end tag, in HTML (not inside SVG
// or MathML, where they hold markup). <plaintext> has no end.
const Names RawTextElements = {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title", "plaintext"};

// Elements whose content is never shown; one of them may open a level beyond the depth, so
// that its content stays hidden.
const Names HiddenContentElements = {"head",   "title",  "script", "style",  "template", "noscript",
                                     "iframe", "object", "select", "textarea", "svg",    "math"};

// What a tag's name means to the writer, looked up once per tag rather than list by list.
enum TNameFlag : unsigned
{
  nfVoid = 1,
  nfPhrasing = 2,
  nfEndsParagraph = 4,
  nfRawText = 8,
  nfHidden = 16,
  nfForeign = 32,  // svg and math
};
// The few names whose start or end has a rule of its own.
enum class TNameKind : unsigned
{
  Other,
  P,
  Hr,
  Br,
  Li,
  DdDt,
  Cell,
  Row,
  Section,
  Option,
  Optgroup,
  Plaintext,
};

struct TNameInfo
{
  unsigned Flags = 0;
  TNameKind Kind = TNameKind::Other;
};

class TNameTable
{
public:
  TNameTable()
  {
    const auto flag = [this](Names names, unsigned flag) {
      for (const QByteArrayView name : names)
        Entry(name).Flags |= flag;
    };
    flag(VoidElements, nfVoid);
    flag(PhrasingElements, nfPhrasing);
    flag(ParagraphEnders, nfEndsParagraph);
    flag(RawTextElements, nfRawText);
    flag(HiddenContentElements, nfHidden);
    flag({"svg", "math"}, nfForeign);
    const std::pair<QByteArrayView, TNameKind> kinds[] = {
      {"p", TNameKind::P},         {"hr", TNameKind::Hr},           {"br", TNameKind::Br},
      {"li", TNameKind::Li},       {"dd", TNameKind::DdDt},         {"dt", TNameKind::DdDt},
      {"td", TNameKind::Cell},     {"th", TNameKind::Cell},         {"tr", TNameKind::Row},
      {"tbody", TNameKind::Section}, {"thead", TNameKind::Section}, {"tfoot", TNameKind::Section},
      {"option", TNameKind::Option}, {"optgroup", TNameKind::Optgroup}, {"plaintext", TNameKind::Plaintext}};
    for (const auto& [name, kind] : kinds)
      Entry(name).Kind = kind;
  }

  // Names are in lower case; one the lists do not hold means nothing special.
  TNameInfo Find(QByteArrayView name) const
  {
    if (name.size() >= qsizetype(std::size(FBuckets)) || name.isEmpty() || name[0] < 'a' || name[0] > 'z')
      return {};
    for (const auto& [known, info] : FBuckets[size_t(name.size())][size_t(name[0] - 'a')])
      if (std::memcmp(known.data(), name.data(), size_t(name.size())) == 0)
        return info;
    return {};
  }

private:
  TNameInfo& Entry(QByteArrayView name)
  {
    auto& bucket = FBuckets[size_t(name.size())][size_t(name[0] - 'a')];
    for (auto& [known, info] : bucket)
      if (known == name)
        return info;
    return bucket.emplace_back(name, TNameInfo()).second;
  }

  // By length, then first letter.
  std::vector<std::pair<QByteArrayView, TNameInfo>> FBuckets[12][26];
};

TNameInfo NameInfo(QByteArrayView name)
{
  static const TNameTable table;
  return table.Find(name);
}

bool IsSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A name in lower case. Most names come in lower case already: they stay the input's own bytes
// (which outlive the rewrite), so that reading a tag copies nothing.
QByteArray LowerName(const char* begin, qsizetype size)
{
  if (std::none_of(begin, begin + size, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return QByteArray::fromRawData(begin, size);
  return QByteArray(begin, size).toLower();
}

struct TAttribute
{
  QByteArray Name;  // in lower case
  QByteArrayView Value;
};

// The tags, comments and text of HTML as a browser's tokenizer splits them: comments end at
// "-->", "--!>" or at once ("<!-->"), other "<!" and "<?" forms at the next ">", quotes count
// only around attribute values, and "<" that begins no tag is text.
class TTokenizer
{
public:
  explicit TTokenizer(const QByteArray& html) : FData(html), FSize(html.size()) {}

  enum class TToken
  {
    End,
    Text,
    StartTag,
    EndTag,
    Doctype,
  };

  TToken Next()
  {
    while (FPos < FSize)
    {
      if (FData[FPos] != '<')
      {
        qsizetype end = FData.indexOf('<', FPos);
        if (end < 0)
          end = FSize;
        FText = QByteArrayView(FData).sliced(FPos, end - FPos);
        FPos = end;
        return TToken::Text;
      }
      const qsizetype lt = FPos;
      const char next = lt + 1 < FSize ? FData[lt + 1] : 0;
      if (next == '!')
      {
        if (QByteArrayView(FData).sliced(lt).startsWith("<!--"))
          SkipComment(lt + 4);
        else
        {
          const bool doctype = QByteArrayView(FData).sliced(lt + 2).first(std::min<qsizetype>(7, FSize - lt - 2)).compare("doctype", Qt::CaseInsensitive) == 0;
          if (SkipTo('>', lt + 2) && doctype)
          {
            FText = QByteArrayView(FData).sliced(lt, FPos - lt);
            return TToken::Doctype;
          }
        }
        continue;
      }
      if (next == '?')
      {
        SkipTo('>', lt + 2);
        continue;
      }
      if (next == '/')
      {
        const char first = lt + 2 < FSize ? FData[lt + 2] : 0;
        if (IsLetter(first))
        {
          if (ReadTag(lt + 2))
            return TToken::EndTag;
          continue;
        }
        if (first == '>')
          FPos = lt + 3;
        else if (lt + 2 >= FSize)
        {
          FText = QByteArrayView(FData).sliced(lt);
          FPos = FSize;
          return TToken::Text;
        }
        else
          SkipTo('>', lt + 2);
        continue;
      }
      if (IsLetter(next))
      {
        if (ReadTag(lt + 1))
          return TToken::StartTag;
        continue;
      }
      FText = QByteArrayView(FData).sliced(lt, 1);
      ++FPos;
      return TToken::Text;
    }
    return TToken::End;
  }

  // After the start tag of a raw-text element: its content up to the first place where a
  // parser could end it, "</" + name + a blank, "/" or ">" (a parser may read on, never stop
  // earlier); the end tag follows as the next token.
  QByteArrayView RawText(const QByteArray& name)
  {
    const qsizetype start = FPos;
    qsizetype at = FData.indexOf("</", start);
    for (; at >= 0; at = FData.indexOf("</", at + 2))
    {
      const qsizetype after = at + 2 + name.size();
      if (name != "plaintext" && after <= FSize
          && QByteArrayView(FData).sliced(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0
          && (after == FSize || IsSpace(FData[after]) || FData[after] == '/' || FData[after] == '>'))
        break;
    }
    FPos = at < 0 ? FSize : at;
    return QByteArrayView(FData).sliced(start, FPos - start);
  }

  QByteArrayView Text() const { return FText; }
  const QByteArray& Name() const { return FName; }
  const std::vector<TAttribute>& Attributes() const { return FAttributes; }

private:
  // Moves past the next c from `from`; false, and to the end, when there is none.
  bool SkipTo(char c, qsizetype from)
  {
    const qsizetype at = FData.indexOf(c, from);
    FPos = at < 0 ? FSize : at + 1;
    return at >= 0;
  }

  void SkipComment(qsizetype body)
  {
    const QByteArrayView rest = QByteArrayView(FData).sliced(body);
    if (rest.startsWith(">"))
      FPos = body + 1;
    else if (rest.startsWith("->"))
      FPos = body + 2;
    else
    {
      const qsizetype plain = FData.indexOf("-->", body);
      const qsizetype bang = FData.indexOf("--!>", body);
      if (plain < 0 && bang < 0)
        FPos = FSize;
      else if (bang < 0 || (plain >= 0 && plain < bang))
        FPos = plain + 3;
      else
        FPos = bang + 4;
    }
  }

  // A tag's name and attributes from its name on; false, and to the end, for a tag the
  // input ends inside (the parser drops it).
  bool ReadTag(qsizetype at)
  {
    const char* data = FData.constData();
    qsizetype i = at;
    while (i < FSize && !IsSpace(data[i]) && data[i] != '/' && data[i] != '>')
      ++i;
    FName = LowerName(data + at, i - at);
    FAttributes.clear();
    for (;;)
    {
      while (i < FSize && (IsSpace(data[i]) || data[i] == '/'))
        ++i;
      if (i >= FSize)
        break;
      if (data[i] == '>')
      {
        FPos = i + 1;
        return true;
      }
      const qsizetype nameStart = i++;  // a first "=" belongs to the name
      while (i < FSize && !IsSpace(data[i]) && data[i] != '/' && data[i] != '>' && data[i] != '=')
        ++i;
      TAttribute attribute{LowerName(data + nameStart, i - nameStart), {}};
      qsizetype j = i;
      while (j < FSize && IsSpace(data[j]))
        ++j;
      if (j < FSize && data[j] == '=')
      {
        ++j;
        while (j < FSize && IsSpace(data[j]))
          ++j;
        if (j < FSize && (data[j] == '"' || data[j] == '\''))
        {
          const qsizetype close = FData.indexOf(data[j], j + 1);
          if (close < 0)
            break;
          attribute.Value = QByteArrayView(data + j + 1, close - j - 1);
          j = close + 1;
        }
        else
        {
          const qsizetype valueStart = j;
          while (j < FSize && !IsSpace(data[j]) && data[j] != '>')
            ++j;
          attribute.Value = QByteArrayView(data + valueStart, j - valueStart);
        }
        i = j;
      }
      FAttributes.push_back(attribute);
    }
    FPos = FSize;
    return false;
  }

  const QByteArray& FData;
  const qsizetype FSize;
  qsizetype FPos = 0;
  QByteArrayView FText;
  QByteArray FName;
  std::vector<TAttribute> FAttributes;
};

// True when a parser reads the text as it stands: no character reference, no tag, nothing
// it rewrites (carriage returns, NUL, other control characters, noncharacters and broken
// UTF-8 become something else).
bool IsPlainText(QByteArrayView text)
{
  // The ASCII a parser takes as it stands, looked up rather than tested: text is most of a page.
  static const auto plainASCII = [] {
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
      plain[size_t(c)] = c != '&' && c != '<';
    plain['\t'] = plain['\n'] = plain['\f'] = true;
    return plain;
  }();
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size;)
  {
    const unsigned char c = data[i];
    if (c < 0x80)
    {
      if (!plainASCII[c])
        return false;
      ++i;
      continue;
    }
    const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > size)
      return false;
    char32_t code = c & (0x7F >> length);
    for (int k = 1; k < length; ++k)
    {
      if ((data[i + k] & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (data[i + k] & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || (code >= 0x80 && code <= 0x9F)
        || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
      return false;
    i += length;
  }
  return true;
}

// Writes the elements as a tree: each start tag opens an element inside the current one,
// each end tag closes the innermost open element of its name with everything inside it.
class TTreeWriter
{
public:
  TTreeWriter(int maxDepth, qsizetype sizeHint) : FMaxDepth(maxDepth) { FOut.reserve(size_t(sizeHint + sizeHint / 8)); }

  void Text(QByteArrayView text) { Append(text); }

  // Running text, set aside when it may be (see the header).
  void RunningText(QByteArrayView text, std::vector<QByteArrayView>* texts)
  {
    qsizetype start = 0;
    while (start < text.size() && IsSpace(text[start]))
      ++start;
    // Short texts cost the parser less than their marker would save. A text written right
    // after other text (where a tag was left out) may be read together with its end as the
    // rest of a character reference: it stays. Once a "<" was written as text, later text
    // joined to it may make a tag the parser reads on into what follows: all text stays.
    FLessThanWritten = FLessThanWritten || text.contains('<');
    if (!texts || FLessThanWritten || text.size() - start < 8 || texts->size() >= SetAsideTextMarkerCount
        || (start == 0 && !FOut.empty() && FOut.back() != '>') || !IsPlainText(text.sliced(start)))
    {
      Append(text);
      return;
    }
    Append(text.first(start));
    const char32_t marker = SetAsideTextMarker + char32_t(texts->size());
    // Four bytes of UTF-8: the plane lies above U+FFFF.
    FOut += char(0xF0 | (marker >> 18));
    FOut += char(0x80 | ((marker >> 12) & 0x3F));
    FOut += char(0x80 | ((marker >> 6) & 0x3F));
    FOut += char(0x80 | (marker & 0x3F));
    texts->push_back(text.sliced(start));
  }

  // False when the element was left out.
  bool Start(const QByteArray& name, const std::vector<TAttribute>& attributes)
  {
    const TNameInfo info = NameInfo(name);
    const bool isVoid = info.Flags & nfVoid;
    if (!(info.Flags & nfPhrasing) && (!isVoid || info.Kind == TNameKind::Hr))
      while (!FOpen.empty() && (FOpen.back().Info.Flags & nfPhrasing))
        CloseDownTo(static_cast<qsizetype>(FOpen.size()) - 1);
    // A new item, cell, row or paragraph ends the one before it, as a parser would.
    if (((info.Flags & nfEndsParagraph) || info.Kind == TNameKind::Hr) && !FOpen.empty() &&
        FOpen.back().Info.Kind == TNameKind::P)
      CloseDownTo(static_cast<qsizetype>(FOpen.size()) - 1);
    switch (info.Kind)
    {
    case TNameKind::Li: CloseInnermost({"li"}, {"ul", "ol", "menu", "dir", "table", "td", "th", "template"}); break;
    case TNameKind::DdDt: CloseInnermost({"dd", "dt"}, {"dl", "table", "td", "th", "template"}); break;
    case TNameKind::Cell: CloseInnermost({"td", "th"}, {"tr", "table", "template"}); break;
    case TNameKind::Row: CloseInnermost({"tr"}, {"table", "template"}); break;
    case TNameKind::Section: CloseInnermost({"tbody", "thead", "tfoot"}, {"table", "template"}); break;
    case TNameKind::Option: CloseInnermost({"option"}, {"select", "datalist", "optgroup"}); break;
    case TNameKind::Optgroup: CloseInnermost({"option", "optgroup"}, {"select", "datalist"}); break;
    default: break;
    }
    if (!isVoid && static_cast<int>(FOpen.size()) >= FMaxDepth + ((info.Flags & nfHidden) ? 1 : 0))
      return false;
    FOut += '<';
    Append(name);
    for (const TAttribute& attribute : attributes)
    {
      FOut += ' ';
      Append(attribute.Name);
      FOut += "=\"";
      for (QByteArrayView rest = attribute.Value; !rest.isEmpty();)
      {
        const qsizetype quote = rest.indexOf('"');
        Append(rest.first(quote < 0 ? rest.size() : quote));
        if (quote < 0)
          break;
        FOut += "&quot;";
        rest = rest.sliced(quote + 1);
      }
      FOut += '"';
    }
    if (isVoid)
      FOut += '/';
    FOut += '>';
    if (!isVoid)
      FOpen.push_back({name, info});
    return true;
  }

  // Inside SVG or MathML, where no element reads its content as raw text.
  bool InForeignContent() const
  {
    return std::any_of(FOpen.begin(), FOpen.end(), [](const TOpen& open) { return open.Info.Flags & nfForeign; });
  }

  void End(const QByteArray& name)
  {
    const TNameKind kind = NameInfo(name).Kind;
    if (kind == TNameKind::Br)  // read as a line break by parsers too
    {
      Start(name, {});
      return;
    }
    for (qsizetype k = static_cast<qsizetype>(FOpen.size()) - 1; k >= 0; --k)
      if (FOpen[size_t(k)].Name == name)
      {
        CloseDownTo(k);
        return;
      }
    if (kind == TNameKind::P)  // a paragraph end without its start still ends a paragraph
      FOut += "<p></p>";
  }

  QByteArray Finish()
  {
    CloseDownTo(0);
    return QByteArray(FOut.data(), qsizetype(FOut.size()));
  }

private:
  struct TOpen
  {
    QByteArray Name;
    TNameInfo Info;
  };

  void Append(QByteArrayView text) { FOut.append(text.data(), size_t(text.size())); }

  // Closes the innermost open element of one of names, with everything inside it, unless an
  // element of stops comes first.
  void CloseInnermost(Names names, Names stops)
  {
    for (qsizetype k = static_cast<qsizetype>(FOpen.size()) - 1; k >= 0; --k)
    {
      if (IsOneOf(FOpen[size_t(k)].Name, names))
      {
        CloseDownTo(k);
        return;
      }
      if (IsOneOf(FOpen[size_t(k)].Name, stops))
        return;
    }
  }

  void CloseDownTo(qsizetype k)
  {
    while (static_cast<qsizetype>(FOpen.size()) > k)
    {
      if (FOpen.back().Info.Kind != TNameKind::Plaintext)  // nothing ends it: all that follows is its text
      {
        FOut += "</";
        Append(FOpen.back().Name);
        FOut += '>';
      }
      FOpen.pop_back();
    }
  }

  const int FMaxDepth;
  bool FLessThanWritten = false;
  // A plain buffer: appending to it is most of what the writer does.
  std::string FOut;
  std::vector<TOpen> FOpen;
};
}

namespace
{
// True when the HTML holds a character of the markers' plane, as it stands (its UTF-8 starts
// with 0xF3) or by a numeric character reference.
bool HoldsMarkerPlane(const QByteArray& html)
{
  const char* data = html.constData();
  if (std::memchr(data, 0xF3, size_t(html.size())))
    return true;
  for (const char* amp = static_cast<const char*>(std::memchr(data, '&', size_t(html.size()))); amp;
       amp = static_cast<const char*>(std::memchr(amp + 1, '&', size_t(data + html.size() - amp - 1))))
  {
    const qsizetype at = amp - data;
    if (at + 1 >= html.size() || html[at + 1] != '#')
      continue;
    qsizetype i = at + 2;
    const bool hex = i < html.size() && (html[i] == 'x' || html[i] == 'X');
    i += hex ? 1 : 0;
    quint64 value = 0;
    for (; i < html.size() && value < SetAsideTextMarker; ++i)
    {
      const char c = html[i];
      int digit = -1;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      if (digit < 0)
        break;
      value = value * (hex ? 16 : 10) + quint64(digit);
    }
    if (value >= SetAsideTextMarker)
      return true;
  }
  return false;
}

QByteArray Rewrite(const QByteArray& html, int maxDepth, std::vector<QByteArrayView>* texts)
{
  TTokenizer tokens(html);
  TTreeWriter out(maxDepth, html.size());
  for (;;)
  {
    switch (tokens.Next())
    {
    case TTokenizer::TToken::End: return out.Finish();
    case TTokenizer::TToken::Text: out.RunningText(tokens.Text(), texts); break;
    case TTokenizer::TToken::Doctype: out.Text(tokens.Text()); break;
    case TTokenizer::TToken::StartTag:
    {
      const bool kept = out.Start(tokens.Name(), tokens.Attributes());
      if ((NameInfo(tokens.Name()).Flags & nfRawText) && !out.InForeignContent())
      {
        // A parser reads it as text: it is written as it stands, or left out with its element.
        const QByteArrayView raw = tokens.RawText(tokens.Name());
        if (kept)
          out.Text(raw);
      }
      break;
    }
    case TTokenizer::TToken::EndTag: out.End(tokens.Name()); break;
    }
  }
}
}

QByteArray WellNestedHTML(const QByteArray& html, int maxDepth)
{
  return Rewrite(html, maxDepth, nullptr);
}

QByteArray WellNestedHTML(const QByteArray& html, int maxDepth, std::vector<QByteArrayView>& texts)
{
  texts.clear();
  return Rewrite(html, maxDepth, HoldsMarkerPlane(html) ? nullptr : &texts);
}
