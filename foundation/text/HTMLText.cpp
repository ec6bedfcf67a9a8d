#include "foundation/text/HTMLText.h"

#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"

#include <gumbo.h>

#include <algorithm>
#include <vector>

namespace
{
const char* const HTMLMarkers[] = {"</a>", "</font>", "</html>", "</body>", "</pre>", "</b>", "</i>", "</ol>", "</ul>",
                                   "</table>", "<div>", "<br>", "&lt;", "&gt;", "&amp;", "&quot;", "&nbsp;"};

// Elements whose content is never shown as text.
const GumboTag SkippedTags[] = {GUMBO_TAG_HEAD, GUMBO_TAG_TITLE, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE,
                                GUMBO_TAG_TEMPLATE, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_IFRAME, GUMBO_TAG_OBJECT,
                                GUMBO_TAG_SELECT, GUMBO_TAG_TEXTAREA, GUMBO_TAG_SVG, GUMBO_TAG_MATH};

// Elements that stand on lines of their own.
const GumboTag BlockTags[] = {
  GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER, GUMBO_TAG_DD,
  GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_DT, GUMBO_TAG_FIELDSET,
  GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER, GUMBO_TAG_FORM, GUMBO_TAG_H1, GUMBO_TAG_H2,
  GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_HEADER, GUMBO_TAG_HR, GUMBO_TAG_LEGEND,
  GUMBO_TAG_LI, GUMBO_TAG_LISTING, GUMBO_TAG_MAIN, GUMBO_TAG_MENU, GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_PRE,
  GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY, GUMBO_TAG_TABLE, GUMBO_TAG_CAPTION, GUMBO_TAG_TR, GUMBO_TAG_UL,
  GUMBO_TAG_XMP, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_BODY, GUMBO_TAG_HTML};

// Tags that never stay open around their successors (void elements and those the next
// sibling closes); they do not count towards nesting depth.
const char* const FlatTags[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                                "param", "source", "track", "wbr", "p", "li", "dt", "dd", "option",
                                "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot", "colgroup",
                                "caption", "rb", "rt", "rp", "!doctype"};
// Elements whose content is raw text, so that a "<" inside is no tag.
const char* const RawTextTags[] = {"script", "style", "textarea", "title", "xmp", "plaintext", "noscript", "iframe"};

// The parser's time grows much faster than the input with the depth of open elements;
// no real page nests more than a few dozen levels.
constexpr int MaxNesting = 512;

bool IsNameChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '!';
}

QByteArrayView Slice(const QByteArray& bytes, qsizetype pos, qsizetype length)
{
  pos = std::min(pos, bytes.size());
  return QByteArrayView(bytes).sliced(pos, std::min(length, bytes.size() - pos));
}

// Where the end tag "</name" (any case) begins at or after from; the end when none does.
qsizetype FindEndTag(const QByteArray& html, const QByteArray& name, qsizetype from)
{
  for (qsizetype at = html.indexOf("</", from); at >= 0; at = html.indexOf("</", at + 2))
    if (Slice(html, at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0)
      return at;
  return html.size();
}

// Walks the tags of an HTML text roughly as a browser would: comments, quoted attribute
// values and raw-text content are passed over. Calls visit(begin, end, name, closing,
// selfClosing) for every tag; a false answer drops that tag from the returned text (only
// when `rewrite` is set).
template <typename Visit>
QByteArray WalkTags(const QByteArray& html, bool rewrite, Visit visit)
{
  QByteArray out;
  if (rewrite)
    out.reserve(html.size());
  const char* data = html.constData();
  const qsizetype size = html.size();
  qsizetype copied = 0;
  qsizetype i = 0;
  while (i < size)
  {
    const qsizetype lt = html.indexOf('<', i);
    if (lt < 0)
      break;
    if (Slice(html, lt, 4) == QByteArrayView("<!--"))
    {
      const qsizetype end = html.indexOf("-->", lt + 4);
      i = end < 0 ? size : end + 3;
      continue;
    }
    qsizetype j = lt + 1;
    const bool closing = j < size && data[j] == '/';
    if (closing)
      ++j;
    const qsizetype nameStart = j;
    while (j < size && IsNameChar(data[j]))
      ++j;
    if (j == nameStart)
    {
      i = lt + 1;
      continue;
    }
    const QByteArray name = html.mid(nameStart, j - nameStart).toLower();
    char quote = 0;
    while (j < size && (quote || data[j] != '>'))
    {
      if (quote && data[j] == quote)
        quote = 0;
      else if (!quote && (data[j] == '"' || data[j] == '\''))
        quote = data[j];
      ++j;
    }
    if (j >= size)
      break;
    const bool selfClosing = data[j - 1] == '/';
    const qsizetype tagEnd = j + 1;
    const bool keep = visit(name, closing, selfClosing);
    if (rewrite && !keep)
    {
      out.append(data + copied, lt - copied);
      copied = tagEnd;
    }
    i = tagEnd;
    if (!closing && std::find_if(std::begin(RawTextTags), std::end(RawTextTags),
                                 [&](const char* t) { return name == t; }) != std::end(RawTextTags))
    {
      i = FindEndTag(html, name, i);
    }
  }
  if (rewrite)
    out.append(data + copied, size - copied);
  return out;
}

// The HTML with start tags beyond MaxNesting levels (and as many end tags) left out:
// the text stays, only the structure of absurdly deep documents is flattened.
QByteArray LimitNesting(const QByteArray& html)
{
  // Raw-text elements hold no tags, so they never nest; they are always kept.
  const auto counts = [](const QByteArray& name) {
    const auto is = [&](const char* t) { return name == t; };
    return std::none_of(std::begin(FlatTags), std::end(FlatTags), is)
           && std::none_of(std::begin(RawTextTags), std::end(RawTextTags), is);
  };
  int depth = 0;
  int deepest = 0;
  WalkTags(html, false, [&](const QByteArray& name, bool closing, bool selfClosing) {
    if (counts(name) && !selfClosing)
    {
      depth = closing ? std::max(depth - 1, 0) : depth + 1;
      deepest = std::max(deepest, depth);
    }
    return true;
  });
  if (deepest <= MaxNesting)
    return html;
  depth = 0;
  int dropped = 0;
  return WalkTags(html, true, [&](const QByteArray& name, bool closing, bool selfClosing) {
    if (!counts(name) || selfClosing)
      return true;
    if (closing)
    {
      if (dropped > 0)
      {
        --dropped;
        return false;
      }
      depth = std::max(depth - 1, 0);
      return true;
    }
    if (depth >= MaxNesting)
    {
      ++dropped;
      return false;
    }
    ++depth;
    return true;
  });
}

bool IsOneOf(GumboTag tag, const GumboTag* begin, const GumboTag* end)
{
  return std::find(begin, end, tag) != end;
}

QString Attribute(const GumboElement& element, const char* name)
{
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? QString::fromUtf8(attribute->value) : QString();
}

// Hidden by the element itself: the hidden attribute or an inline style.
bool IsHidden(const GumboElement& element)
{
  if (gumbo_get_attribute(&element.attributes, "hidden"))
    return true;
  if (element.tag == GUMBO_TAG_INPUT)
    return true;
  QString style = Attribute(element, "style").toLower();
  style.remove(' ').remove('\t').remove('\n').remove('\r');
  return style.contains(QLatin1String("display:none")) || style.contains(QLatin1String("visibility:hidden"));
}

bool IsCollapsibleSpace(QChar c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Collects the visible text with the line-break rules of rendered text: whitespace runs
// collapse to one space, blocks ask for line breaks that merge with their neighbours,
// and breaks at the very start or end are dropped.
class TextCollector
{
public:
  void Text(const QString& text, bool preformatted)
  {
    for (QChar c : text)
    {
      if (c == QChar(0x200B))
        continue;
      if (preformatted)
      {
        if (c == '\r')
          continue;
        if (c == '\n')
        {
          LineBreak();
          continue;
        }
        Put(c);
      }
      else if (IsCollapsibleSpace(c))
        FSpace = FStarted && FBreaks == 0 && !AtLineStart();
      else
        Put(c);
    }
  }

  void RequireBreaks(int count)
  {
    if (FStarted && !FCellStart)
      FBreaks = std::max(FBreaks, count);
    FSpace = false;
  }

  // A table cell is one stretch of its row's line: the breaks its paragraphs ask for at
  // its start and end give way to the TAB between cells and the row's line break.
  void EnterCell() { FCellStart = true; }

  void LeaveCell(bool lastInRow)
  {
    FBreaks = 0;
    FSpace = false;
    FCellStart = false;
    if (!lastInRow)
    {
      Tab();
      FCellStart = true;
    }
  }

  void LineBreak()
  {
    FCellStart = false;
    Flush();
    TrimLineEnd();
    FOut += QLatin1String("\r\n");
    FStarted = true;
  }

  void Tab()
  {
    Flush();
    TrimLineEnd();
    FOut += '\t';
    FStarted = true;
  }

  QString Result()
  {
    TrimLineEnd();
    return FOut;
  }

private:
  bool AtLineStart() const { return FOut.isEmpty() || FOut.endsWith('\n'); }

  void TrimLineEnd()
  {
    while (FOut.endsWith(' '))
      FOut.chop(1);
  }

  void Flush()
  {
    if (FBreaks > 0)
    {
      TrimLineEnd();
      for (int i = 0; i < FBreaks; ++i)
        FOut += QLatin1String("\r\n");
      FBreaks = 0;
      FSpace = false;
    }
    else if (FSpace)
    {
      FOut += ' ';
      FSpace = false;
    }
  }

  void Put(QChar c)
  {
    FCellStart = false;
    Flush();
    FOut += c;
    FStarted = true;
  }

  QString FOut;
  int FBreaks = 0;
  bool FSpace = false;
  bool FStarted = false;
  bool FCellStart = false;
};

void CollectText(const GumboNode* root, TextCollector& out)
{
  // An explicit stack: documents from outside may nest deeper than the call stack allows.
  struct Step
  {
    const GumboNode* Node;
    bool Leaving;
    int Preformatted;
  };
  std::vector<Step> stack{{root, false, 0}};
  while (!stack.empty())
  {
    const Step step = stack.back();
    stack.pop_back();
    const GumboNode* node = step.Node;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
    {
      out.Text(QString::fromUtf8(node->v.text.text), step.Preformatted > 0);
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_TEMPLATE)
      continue;
    const GumboVector* children =
      node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children : &node->v.element.children;
    if (node->type == GUMBO_NODE_DOCUMENT)
    {
      for (unsigned i = children->length; i > 0; --i)
        stack.push_back({static_cast<const GumboNode*>(children->data[i - 1]), false, step.Preformatted});
      continue;
    }
    const GumboElement& element = node->v.element;
    const GumboTag tag = element.tag;
    const bool block = IsOneOf(tag, std::begin(BlockTags), std::end(BlockTags));
    const int breaks = tag == GUMBO_TAG_P ? 2 : 1;
    if (step.Leaving)
    {
      if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH)
      {
        // Cells of a row are separated by TABs; the last one by the row's line break.
        const GumboNode* parent = node->parent;
        const GumboVector& siblings = parent->v.element.children;
        bool last = true;
        for (unsigned i = node->index_within_parent + 1; i < siblings.length && last; ++i)
        {
          const GumboNode* sibling = static_cast<const GumboNode*>(siblings.data[i]);
          last = !(sibling->type == GUMBO_NODE_ELEMENT
                   && (sibling->v.element.tag == GUMBO_TAG_TD || sibling->v.element.tag == GUMBO_TAG_TH));
        }
        out.LeaveCell(last);
      }
      else if (block || tag == GUMBO_TAG_P)
        out.RequireBreaks(breaks);
      continue;
    }
    if (IsOneOf(tag, std::begin(SkippedTags), std::end(SkippedTags)) || IsHidden(element))
      continue;
    if (tag == GUMBO_TAG_BR)
    {
      out.LineBreak();
      continue;
    }
    if (block || tag == GUMBO_TAG_P)
      out.RequireBreaks(breaks);
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH)
      out.EnterCell();
    const bool pre = tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_XMP
                     || tag == GUMBO_TAG_PLAINTEXT;
    stack.push_back({node, true, step.Preformatted});
    for (unsigned i = children->length; i > 0; --i)
      stack.push_back({static_cast<const GumboNode*>(children->data[i - 1]), false, step.Preformatted + (pre ? 1 : 0)});
  }
}

QString HTMLEscaped(QStringView text)
{
  QString out;
  out.reserve(text.size() + 16);
  for (int i = 0; i < text.size(); ++i)
  {
    const QChar c = text[i];
    switch (c.unicode())
    {
    case '&':
      out += QLatin1String("&amp;");
      break;
    case '<':
      out += QLatin1String("&lt;");
      break;
    case '>':
      out += QLatin1String("&gt;");
      break;
    case '"':
      out += QLatin1String("&quot;");
      break;
    case '\r':
    case '\n':
      out += QLatin1String("<br>\r\n");
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      break;
    default:
      out += c;
    }
  }
  return out;
}
}

bool TextIsHTML(const QString& text)
{
  const QString lower = text.toLower();
  for (const char* marker : HTMLMarkers)
    if (lower.contains(QLatin1String(marker)))
      return true;
  return false;
}

QString HTMLToText(const QString& html, bool fragment)
{
  if (html.isEmpty())
    return QString();
  const QByteArray bytes = LimitNesting(html.toUtf8());
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;   // the error list is of no use here and grows with bad input
  if (fragment)
    options.fragment_context = GUMBO_TAG_BODY;
  GumboOutput* output = gumbo_parse_with_options(&options, bytes.constData(), static_cast<size_t>(bytes.size()));
  if (!output)
    return QString();
  TextCollector collector;
  CollectText(output->document, collector);
  gumbo_destroy_output(&options, output);
  return collector.Result();
}

QString TextToHTML(const QString& text)
{
  QString out;
  int done = 0;
  for (const TURLWord& word : FindURLWords(text, false))
  {
    AppendEscapedTagText(out, text, done, word.Start);
    out += QLatin1String("<a href=\"") + ConvertToURL(text.mid(word.Start, word.Length), false)
           + QLatin1String("\">");
    AppendEscapedTagText(out, text, word.Start, word.Start + word.Length);
    out += QLatin1String("</a>");
    done = word.Start + word.Length;
  }
  AppendEscapedTagText(out, text, done, text.size());
  return out;
}

QString TextToHTMLBody(const QString& text)
{
  if (text.isEmpty())
    return text;
  QString out;
  int done = 0;
  for (const TURLWord& word : FindURLWords(text, false))
  {
    out += HTMLEscaped(QStringView(text).mid(done, word.Start - done));
    out += QLatin1String("<a href=\"") + HTMLEscaped(ConvertToURL(text.mid(word.Start, word.Length), false))
           + QLatin1String("\">") + HTMLEscaped(QStringView(text).mid(word.Start, word.Length)) + QLatin1String("</a>");
    done = word.Start + word.Length;
  }
  out += HTMLEscaped(QStringView(text).mid(done));
  return out;
}
