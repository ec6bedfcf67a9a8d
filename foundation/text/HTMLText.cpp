#include "foundation/text/HTMLText.h"

#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "foundation/text/WellNestedHTML.h"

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

// No real page nests more than a few dozen levels; a parser's time grows with the depth of
// the elements it keeps open.
constexpr int MaxNesting = 256;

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
//
// A fragment (a canned response) keeps the line breaks of its text as well: it is written
// as plain text in HTML, its lines ending in CR LF, perhaps also in <br>. A run of them
// gives as many line breaks as the longer of its two kinds, so a "<br>" before a line end
// gives one.
class TextCollector
{
public:
  explicit TextCollector(bool fragment) : FFragment(fragment) {}

  void Text(const QString& text, bool preformatted)
  {
    for (qsizetype i = 0; i < text.size(); ++i)
    {
      const QChar c = text[i];
      if (c == QChar(0x200B))
        continue;
      const bool lineEnd = c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
      if (preformatted)
      {
        if (c == '\r' && !lineEnd)
          continue;
        if (lineEnd)
        {
          LineBreak();
          continue;
        }
        Put(c);
      }
      else if (FFragment && lineEnd)
      {
        if (FStarted)
          ++FTextBreaks;
        FSpace = false;
      }
      else if (IsCollapsibleSpace(c))
        FSpace = FStarted && PendingBreaks() == 0 && !AtLineStart();
      else
        Put(c);
    }
  }

  void BreakTag()
  {
    if (FFragment)
    {
      ++FTagBreaks;
      FSpace = false;
    }
    else
      LineBreak();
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
    FBreaks = FTagBreaks = FTextBreaks = 0;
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
    // Break tags at the end count, as they do outside fragments; the rest is dropped.
    FBreaks = FTextBreaks = 0;
    if (FTagBreaks > 0)
      Flush();
    TrimLineEnd();
    return FOut;
  }

private:
  bool AtLineStart() const { return FOut.isEmpty() || FOut.endsWith('\n'); }
  int PendingBreaks() const { return std::max({FBreaks, FTagBreaks, FTextBreaks}); }

  void TrimLineEnd()
  {
    while (FOut.endsWith(' '))
      FOut.chop(1);
  }

  void Flush()
  {
    if (const int breaks = PendingBreaks(); breaks > 0)
    {
      TrimLineEnd();
      for (int i = 0; i < breaks; ++i)
        FOut += QLatin1String("\r\n");
      FBreaks = FTagBreaks = FTextBreaks = 0;
      FSpace = false;
      FStarted = true;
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

  const bool FFragment;
  QString FOut;
  int FBreaks = 0;      // asked for by blocks
  int FTagBreaks = 0;   // <br> of a fragment
  int FTextBreaks = 0;  // line ends in the text of a fragment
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
      out.BreakTag();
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
  const QByteArray bytes = WellNestedHTML(html.toUtf8(), MaxNesting);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;   // the error list is of no use here and grows with bad input
  if (fragment)
    options.fragment_context = GUMBO_TAG_BODY;
  GumboOutput* output = gumbo_parse_with_options(&options, bytes.constData(), static_cast<size_t>(bytes.size()));
  if (!output)
    return QString();
  TextCollector collector(fragment);
  CollectText(output->document, collector);
  gumbo_destroy_output(&options, output);
  return collector.Result();
}

QString TextToHTML(const QString& text)
{
  // A text without markup characters and without a dot, which every address has, is its own
  // tag text: most values of an import are given back without a copy.
  if (!text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u'<' || c == u'>' || c == u'&' || c == u'.';
      }))
    return text;
  QString out;
  // Mostly the text itself: grown once, not character by character.
  out.reserve(text.size() + 16);
  int done = 0;
  for (const TURLWord& word : FindURLWords(text, false))
  {
    AppendEscapedTagText(out, text, done, word.Start);
    out += QLatin1String("<a href=\"");
    AppendLinkTarget(out, text, word);
    out += QLatin1String("\">");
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
