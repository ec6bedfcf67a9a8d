#include "foundation/text/WellNestedHTML.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <initializer_list>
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

bool IsSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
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
    FName = FData.mid(at, i - at).toLower();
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
      TAttribute attribute{FData.mid(nameStart, i - nameStart).toLower(), {}};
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
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size;)
  {
    const unsigned char c = data[i];
    if (c < 0x80)
    {
      if (c == '&' || c == '<' || c == 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\f'))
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
  TTreeWriter(int maxDepth, qsizetype sizeHint) : FMaxDepth(maxDepth) { FOut.reserve(sizeHint + sizeHint / 8); }

  void Text(QByteArrayView text) { FOut.append(text); }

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
        || (start == 0 && !FOut.isEmpty() && FOut.back() != '>') || !IsPlainText(text.sliced(start)))
    {
      FOut.append(text);
      return;
    }
    FOut.append(text.first(start));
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
    const bool isVoid = IsOneOf(name, VoidElements);
    if (!IsOneOf(name, PhrasingElements) && (!isVoid || name == "hr"))
      while (!FOpen.empty() && IsOneOf(FOpen.back(), PhrasingElements))
        CloseDownTo(static_cast<qsizetype>(FOpen.size()) - 1);
    // A new item, cell, row or paragraph ends the one before it, as a parser would.
    if ((IsOneOf(name, ParagraphEnders) || name == "hr") && !FOpen.empty() && FOpen.back() == "p")
      CloseDownTo(static_cast<qsizetype>(FOpen.size()) - 1);
    if (name == "li")
      CloseInnermost({"li"}, {"ul", "ol", "menu", "dir", "table", "td", "th", "template"});
    else if (name == "dd" || name == "dt")
      CloseInnermost({"dd", "dt"}, {"dl", "table", "td", "th", "template"});
    else if (name == "td" || name == "th")
      CloseInnermost({"td", "th"}, {"tr", "table", "template"});
    else if (name == "tr")
      CloseInnermost({"tr"}, {"table", "template"});
    else if (name == "tbody" || name == "thead" || name == "tfoot")
      CloseInnermost({"tbody", "thead", "tfoot"}, {"table", "template"});
    else if (name == "option")
      CloseInnermost({"option"}, {"select", "datalist", "optgroup"});
    else if (name == "optgroup")
      CloseInnermost({"option", "optgroup"}, {"select", "datalist"});
    if (!isVoid && static_cast<int>(FOpen.size()) >= FMaxDepth + (IsOneOf(name, HiddenContentElements) ? 1 : 0))
      return false;
    FOut += '<';
    FOut += name;
    for (const TAttribute& attribute : attributes)
    {
      FOut += ' ';
      FOut += attribute.Name;
      FOut += "=\"";
      for (QByteArrayView rest = attribute.Value; !rest.isEmpty();)
      {
        const qsizetype quote = rest.indexOf('"');
        FOut.append(rest.first(quote < 0 ? rest.size() : quote));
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
      FOpen.push_back(name);
    return true;
  }

  // Inside SVG or MathML, where no element reads its content as raw text.
  bool InForeignContent() const
  {
    return std::any_of(FOpen.begin(), FOpen.end(), [](const QByteArray& n) { return n == "svg" || n == "math"; });
  }

  void End(const QByteArray& name)
  {
    if (name == "br")  // read as a line break by parsers too
    {
      Start(name, {});
      return;
    }
    for (qsizetype k = static_cast<qsizetype>(FOpen.size()) - 1; k >= 0; --k)
      if (FOpen[k] == name)
      {
        CloseDownTo(k);
        return;
      }
    if (name == "p")  // a paragraph end without its start still ends a paragraph
      FOut += "<p></p>";
  }

  QByteArray Finish()
  {
    CloseDownTo(0);
    return std::move(FOut);
  }

private:
  // Closes the innermost open element of one of names, with everything inside it, unless an
  // element of stops comes first.
  void CloseInnermost(Names names, Names stops)
  {
    for (qsizetype k = static_cast<qsizetype>(FOpen.size()) - 1; k >= 0; --k)
    {
      if (IsOneOf(FOpen[k], names))
      {
        CloseDownTo(k);
        return;
      }
      if (IsOneOf(FOpen[k], stops))
        return;
    }
  }

  void CloseDownTo(qsizetype k)
  {
    while (static_cast<qsizetype>(FOpen.size()) > k)
    {
      if (FOpen.back() != "plaintext")  // nothing ends it: all that follows is its text
      {
        FOut += "</";
        FOut += FOpen.back();
        FOut += '>';
      }
      FOpen.pop_back();
    }
  }

  const int FMaxDepth;
  bool FLessThanWritten = false;
  QByteArray FOut;
  std::vector<QByteArray> FOpen;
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
      if (IsOneOf(tokens.Name(), RawTextElements) && !out.InForeignContent())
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
