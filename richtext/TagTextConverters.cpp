/*
 * Turns HTML into tag text, reads CSS colours, and takes links out of tag text. For a conversion
 * the parsed page is walked depth first; each node gets its own copy of the style state, while
 * pending breaks, pending blanks and list counters are shared by the whole walk. Nothing pending
 * is written until the next character arrives, so white space and breaks at the end of the page
 * vanish. The colour parsers serve both the walk and the wrapping of text in a CSS style. The link
 * functions work on the parsed records and write the text back only when a link was really
 * changed.
 */
#include "richtext/TagTextConverters.h"

#include "foundation/text/TagText.h"
#include "richtext/HTMLPage.h"

#include <QColor>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Elements that stand on lines of their own.
const GumboTag BlockTags[] = {
  GUMBO_TAG_ADDRESS,  GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
  GUMBO_TAG_DD,       GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,        GUMBO_TAG_DL,
  GUMBO_TAG_DT,       GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,     GUMBO_TAG_FOOTER,
  GUMBO_TAG_FORM,     GUMBO_TAG_H1,       GUMBO_TAG_H2,         GUMBO_TAG_H3,         GUMBO_TAG_H4,
  GUMBO_TAG_H5,       GUMBO_TAG_H6,       GUMBO_TAG_HEADER,     GUMBO_TAG_HR,         GUMBO_TAG_LEGEND,
  GUMBO_TAG_LI,       GUMBO_TAG_LISTING,  GUMBO_TAG_MAIN,       GUMBO_TAG_MENU,       GUMBO_TAG_NAV,
  GUMBO_TAG_OL,       GUMBO_TAG_P,        GUMBO_TAG_PRE,        GUMBO_TAG_SECTION,    GUMBO_TAG_SUMMARY,
  GUMBO_TAG_TABLE,    GUMBO_TAG_CAPTION,  GUMBO_TAG_TR,         GUMBO_TAG_UL,         GUMBO_TAG_XMP,
  GUMBO_TAG_PLAINTEXT};

template <size_t N>
bool IsOneOf(GumboTag tag, const GumboTag (&tags)[N])
{
  return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// One colour component of rgb(): a number, or a percentage of 255; clamped.
bool ColorComponent(const QString& text, int& value)
{
  // On false, value is left as it was. "50%" reads as 50, becomes 127.5 and rounds to 128.
  QString number = text.trimmed();
  const bool percent = number.endsWith(u'%');
  if (percent)
    number.chop(1);
  bool ok = false;
  double read = number.toDouble(&ok);
  if (!ok || !std::isfinite(read))
    return false;
  if (percent)
    read = read * 255.0 / 100.0;
  value = static_cast<int>(std::lround(std::clamp(read, 0.0, 255.0)));
  return true;
}

// rgb(r, g, b), rgba(r, g, b, a) and the newer rgb(r g b / a).
bool ParseRGB(const QString& value, TColor& color)
{
  // Expects trimmed text, since the closing parenthesis must be the last character; ParseCSSColor
  // trims before calling.
  const qsizetype open = value.indexOf(u'(');
  if (open < 0 || !value.endsWith(u')'))
    return false;
  const QString function = value.left(open).trimmed().toLower();
  if (function != QLatin1String("rgb") && function != QLatin1String("rgba"))
    return false;
  // Commas, blanks and the slash all separate alike, so "rgb(255 128 0 / 50%)" gives the four
  // parts 255, 128, 0 and 50%.
  static const QRegularExpression separators(QStringLiteral("[,\\s/]+"));
  const QStringList parts = value.mid(open + 1, value.size() - open - 2).split(separators, Qt::SkipEmptyParts);
  if (parts.size() != 3 && parts.size() != 4)
    return false;
  int rgb[3];
  for (int i = 0; i < 3; ++i)
    if (!ColorComponent(parts[i], rgb[i]))
      return false;
  if (parts.size() == 4)
  {
    // A fully transparent colour names none.
    QString alpha = parts[3].trimmed();
    const bool percent = alpha.endsWith(u'%');
    if (percent)
      alpha.chop(1);
    bool ok = false;
    const double read = alpha.toDouble(&ok);
    // Only the sign of alpha matters: zero or less rejects the colour, while any partial
    // transparency is dropped and the colour counts as opaque.
    if (!ok || !std::isfinite(read) || read <= 0)
      return false;
  }
  // Red goes into the lowest byte: 255, 128, 0 gives 0x0080FF.
  color = static_cast<TColor>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
  return true;
}

bool IsHexDigits(QStringView text)
{
  // Empty text passes too, so a lone "#" is turned down only by the length check in ParseCSSColor.
  return std::all_of(text.begin(), text.end(),
                     [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); });
}

// The colour inside a "background" shorthand: the first of its words that is one.
bool BackgroundColor(const QString& value, TColor& color)
{
  // Tried whole first, which settles the plain case of a single colour.
  if (ParseCSSColor(value, color))
    return true;
  // Words outside parentheses; rgb() keeps its blanks.
  int depth = 0;
  QString word;
  // Tests the word gathered so far and empties it either way, so the next word starts fresh. Empty
  // words come from runs of blanks.
  const auto tryWord = [&]() {
    const bool found = !word.isEmpty() && ParseCSSColor(word, color);
    word.clear();
    return found;
  };
  // In "url(a.png) rgb(1, 2, 3) no-repeat" the first word is no colour, and the second stays whole
  // because its blanks are at depth 1, so it is the one taken.
  for (QChar c : value)
  {
    if (c == u'(')
      ++depth;
    else if (c == u')')
      depth = std::max(depth - 1, 0);
    // The floor of 0 above matters here: after a stray closing parenthesis a negative depth would
    // keep later blanks from ending a word.
    if (depth == 0 && c.isSpace())
    {
      if (tryWord())
        return true;
    }
    else
      word += c;
  }
  // The last word has no blank after it and is still untested.
  return tryWord();
}

bool IsCollapsibleSpace(QChar c)
{
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// What is in force at a node of the page.
struct TState
{
  // Copied to each character written, so it must be complete before the element's children are
  // visited.
  TTag Look;      // style, colours, link target and list item of its text
  int List = -1;  // index of the innermost open list in TTagTextBuilder::FLists
  bool Preformatted = false;
};

// Builds tag-text records from the nodes of a page with the line-break rules of shown text:
// white space runs collapse to one blank, blocks ask for a line break that merges with their
// neighbours', breaks at the very start or end are dropped, and a list item's end needs no
// break of its own (tag text starts a new line there by itself).
class TTagTextBuilder
{
public:
  // Adds the single line that receives all records. FList must stay declared before FRecords,
  // because members are initialised in declaration order and the reference is bound to an element
  // of FList.
  explicit TTagTextBuilder(bool noColors) : FNoColors(noColors), FRecords(FList.FLines.emplace_back()) {}

  // The state comes by value: what Apply sets holds for this element's children and is gone for
  // its siblings. That also brings back the outer list once a nested one has ended.
  void Node(const GumboNode* node, TState state, int depth)
  {
    switch (node->type)
    {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA: Text(QString::fromUtf8(node->v.text.text), state); return;
    case GUMBO_NODE_DOCUMENT: Children(node->v.document.children, state, depth); return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: break;
    default: return;  // comments
    }
    const GumboElement& element = node->v.element;
    const GumboTag tag = element.tag;
    // Beyond the depth limit an element is skipped with all its content, which bounds the
    // recursion.
    if (!IsShownElement(element) || depth > THTMLPage::MaxWalkDepth)
      return;
    if (tag == GUMBO_TAG_BR)
    {
      // Breaks before the first character are not counted. Unlike those of blocks, these add up,
      // so two in a row leave an empty line.
      if (FStarted)
        ++FTagBreaks;
      FSpace = false;
      return;
    }
    const bool block = IsOneOf(tag, BlockTags);
    // Asked for both before and after the content, so loose text on either side of a block is
    // separated from it.
    if (block)
      RequireBreak();
    Apply(element, state);
    Children(element.children, state, depth);
    if (block)
      RequireBreak();
    // Cells are not blocks; a pending blank keeps their texts apart, so cells "a" and "b" in one
    // row give "a b". The blank has a fresh look with only the last character's list item, and the
    // break at the end of the row discards it.
    if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && FStarted)
    {
      FSpace = true;
      FSpaceLook = TTag();
      FSpaceLook.ListItemID = FLastItem;
    }
  }

  QString Result() const { return FList.GetTagText(); }

private:
  void Children(const GumboVector& children, const TState& state, int depth)
  {
    for (unsigned i = 0; i < children.length; ++i)
      Node(static_cast<const GumboNode*>(children.data[i]), state, depth + 1);
  }

  // Replaces only the colours that are given; the others stay as inherited from the outer
  // elements.
  void SetColor(TState& state, const TStyleColors& colors)
  {
    if (FNoColors)
      return;
    if (colors.HasColor)
      state.Look.Color = colors.Color;
    if (colors.HasBackColor)
      state.Look.BgColor = colors.BackColor;
  }

  TStyleColors AttributeColors(const GumboElement& element, bool background)
  {
    // Both tag-text colour elements use the attribute "color"; background decides which of the two
    // colours it fills.
    TStyleColors colors;
    TColor color;
    if (ParseCSSColor(ElementAttribute(element, "color"), color))
    {
      (background ? colors.HasBackColor : colors.HasColor) = true;
      (background ? colors.BackColor : colors.Color) = color;
    }
    return colors;
  }

  // What the element itself sets for its content.
  void Apply(const GumboElement& element, TState& state)
  {
    TTag& look = state.Look;
    switch (element.tag)
    {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG: look.Style |= fsBold; break;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM: look.Style |= fsItalic; break;
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS: look.Style |= fsUnderline; break;
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL: look.Style |= fsStrikeOut; break;
    case GUMBO_TAG_FONT:
    {
      const TStyleColors colors = AttributeColors(element, false);
      // The style attribute is read only when the colour attribute gives no usable colour.
      SetColor(state, colors.HasColor ? colors : ParseStyleColors(ElementAttribute(element, "style")));
      break;
    }
    case GUMBO_TAG_SPAN: SetColor(state, ParseStyleColors(ElementAttribute(element, "style"))); break;
    case GUMBO_TAG_A:
    {
      const QString target = ElementAttribute(element, "href").trimmed();
      if (!target.isEmpty())
      {
        look.URL = target;
        look.Style |= fsUnderline;
        // Set directly and not through SetColor, so links get their colour even when FNoColors is
        // on. An element inside the link is applied later and can still override it.
        look.Color = TagLinkIsMissingFile(target) ? FList.FMissedURLColor : FList.FURLColor;
      }
      break;
    }
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    {
      const int number = ++FListCount;
      // The sign tells the kind of list, the upper 16 bits its number and the lower ones count its
      // items. A numbered list met first has base 65536 and items 65537, 65538; a bullet list met
      // first has base -65536 and items -65537, -65538.
      const int32_t list = element.tag == GUMBO_TAG_UL ? -number : number;
      // Shifted as unsigned, because left-shifting a negative value was undefined before C++20.
      FLists.push_back(static_cast<int32_t>(static_cast<uint32_t>(list) << 16));
      state.List = static_cast<int>(FLists.size()) - 1;
      // Must grow together with FLists, as both are read with the same index.
      FListNumbered.push_back(element.tag == GUMBO_TAG_OL);
      break;
    }
    case GUMBO_TAG_LI:
    {
      // The new list is noted only in this item's copy of the state, so the next stray item starts
      // another list.
      if (state.List < 0)
      {
        // An item outside any list is a bullet list of its own.
        const int number = ++FListCount;
        FLists.push_back(static_cast<int32_t>(static_cast<uint32_t>(-number) << 16));
        FListNumbered.push_back(false);
        state.List = static_cast<int>(FLists.size()) - 1;
      }
      // The counter lives in FLists and not in the state, so numbering goes on after a nested list
      // or an earlier item. It moves away from zero: up for numbered lists, down for bullets.
      int32_t& last = FLists[state.List];
      last += FListNumbered[state.List] ? 1 : -1;
      look.ListItemID = last;
      break;
    }
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT: state.Preformatted = true; break;
    default: break;
    }
    // The tag-text element for a background colour.
    if (element.tag == GUMBO_TAG_UNKNOWN && ElementName(element) == "fb")
      SetColor(state, AttributeColors(element, true));
  }

  void RequireBreak()
  {
    // Set to 1 and not counted up, so the end of one paragraph and the start of the next ask for
    // one break together.
    if (FStarted)
      FBreaks = 1;
    FSpace = false;
  }

  void Text(const QString& text, const TState& state)
  {
    for (qsizetype i = 0; i < text.size(); ++i)
    {
      const QChar c = text[i];
      if (state.Preformatted)
      {
        // A CR before an LF is skipped and the LF counts, so CRLF makes one break; a lone CR or LF
        // makes one as well.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
          continue;
        if (c == u'\r' || c == u'\n')
        {
          if (FStarted)
            ++FTagBreaks;
          continue;
        }
        Put(c, state.Look);
      }
      else if (IsCollapsibleSpace(c))
      {
        // A blank is remembered only after written text and with no break pending, so lines never
        // start with collapsed white space. A run keeps the look of its first blank.
        if (!FSpace && FStarted && FBreaks == 0 && FTagBreaks == 0)
        {
          FSpace = true;
          FSpaceLook = state.Look;
        }
      }
      else
        Put(c, state.Look);
    }
  }

  void Append(QChar c, const TTag& look)
  {
    // Text and records grow in step, one record for each UTF-16 unit; every character must be
    // added through here.
    FList.FText += c;
    FRecords.FItems.push_back(look);
  }

  // Settles what is pending before writing the character: either breaks or one blank, never both.
  void Put(QChar c, const TTag& look)
  {
    // A new list item, or the text after one, starts a line by itself.
    const bool itemChanges = FLastItem != 0 && look.ListItemID != FLastItem;
    // The two kinds of break overlap instead of adding up: two break elements followed by a block
    // give two breaks, one followed by a block gives one.
    const int breaks = std::max(FBreaks, FTagBreaks);
    if (breaks > 0 && !itemChanges)
    {
      TTag lineBreak;
      // A break within one item keeps the item's id, so the text after it stays in that item; any
      // other break belongs to no item.
      lineBreak.ListItemID = look.ListItemID == FLastItem ? FLastItem : 0;
      for (int i = 0; i < breaks; ++i)
      {
        Append(u'\r', lineBreak);
        Append(u'\n', lineBreak);
      }
    }
    else if (FSpace && !itemChanges)
      Append(u' ', FSpaceLook);
    // Cleared even when nothing was written: on leaving an item, pending breaks and blanks are
    // dropped, since the new line comes by itself.
    FBreaks = FTagBreaks = 0;
    FSpace = false;
    // What was pending has been written by now, so a paragraph holding only this character still
    // yields an empty line between its neighbours.
    if (c == QChar(0x200B))
      return;  // zero-width space: shows nothing, yet ends white space
    Append(c, look);
    FStarted = true;
    FLastItem = look.ListItemID;
  }

  const bool FNoColors;
  TTagsList FList;
  TTags& FRecords;
  std::vector<int32_t> FLists;  // per list met: its last item id (its base before the first)
  std::vector<bool> FListNumbered;
  int FListCount = 0;
  int FBreaks = 0;     // asked for by blocks: one at most
  int FTagBreaks = 0;  // <br> and line ends of preformatted text
  bool FSpace = false;
  TTag FSpaceLook;
  bool FStarted = false;
  int32_t FLastItem = 0;
};

// Links whose target matches lose target, link colour and underline.
template <typename TMatch>
bool UnlinkRecords(TTagsList& list, TMatch matches, bool keepOwnColor)
{
  bool changed = false;
  if (list.Count() == 0)
    return false;
  // Only the first line's records are visited; TTagTextBuilder, too, puts everything into one
  // line.
  for (TTag& tag : list[0].FItems)
  {
    if (tag.URL.isEmpty() || !matches(tag.URL))
      continue;
    // Must be worked out before the target is cleared, as it depends on it. With keepOwnColor a
    // colour differing from the link colour survives; without it the colour is reset in any case.
    const TColor linkColor = TagLinkIsMissingFile(tag.URL) ? list.FMissedURLColor : list.FURLColor;
    if (!keepOwnColor || tag.Color == linkColor)
      tag.Color = 0;
    tag.Style &= ~fsUnderline;
    tag.URL.clear();
    changed = true;
  }
  return changed;
}
}

// Tries functions, hex digits and then names. The result in color may be used only when true is
// returned.
bool ParseCSSColor(const QString& value, TColor& color)
{
  QString text = value.trimmed();
  // "!important" is 10 characters long; blanks before it go with the second trim.
  if (text.endsWith(QLatin1String("!important"), Qt::CaseInsensitive))
    text = text.chopped(10).trimmed();
  if (text.isEmpty())
    return false;
  if (text.contains(u'('))
    return ParseRGB(text, color);
  // Six hex digits count without the "#" as well; shorter forms need it.
  if (text.startsWith(u'#') || ((text.size() == 6) && IsHexDigits(text)))
  {
    QStringView digits = QStringView(text);
    if (text.startsWith(u'#'))
      digits = digits.mid(1);
    if (!IsHexDigits(digits))
      return false;
    QString rgb;
    // Short forms double each digit: "#f80" becomes ff8800, and after the swap 0x0088FF with red
    // in the low byte. A fourth digit, or a seventh and eighth, is alpha and ignored.
    if (digits.size() == 3 || digits.size() == 4)
      for (int i = 0; i < 3; ++i)
        rgb += QString(2, digits[i]);
    else if (digits.size() == 6 || digits.size() == 8)
      rgb = digits.left(6).toString();
    else
      return false;
    color = SwapRedBlue(rgb.toUInt(nullptr, 16));
    return true;
  }
  const QString name = text.toLower();
  // Has to come before the name lookup, because QColor knows "transparent" as a valid name and
  // would supply a colour.
  if (name == QLatin1String("transparent"))
    return false;
  if (QColor::isValidColorName(name))
  {
    color = QColorToColor(QColor::fromString(name));
    return true;
  }
  return TagColorFromString(name, color) && color != clNone && color != clDefault;
}

TStyleColors ParseStyleColors(const QString& style)
{
  TStyleColors colors;
  // Later declarations win over earlier ones, but one that cannot be read leaves the earlier
  // colour in place: "color:red;color:x" stays red.
  for (const QString& entry : style.split(u';', Qt::SkipEmptyParts))
  {
    const qsizetype colon = entry.indexOf(u':');
    if (colon < 0)
      continue;
    const QString name = entry.left(colon).trimmed().toLower();
    const QString value = entry.mid(colon + 1);
    TColor color;
    if (name == QLatin1String("color") && ParseCSSColor(value, color))
    {
      colors.HasColor = true;
      colors.Color = color;
    }
    else if ((name == QLatin1String("background-color") && ParseCSSColor(value, color)) ||
             (name == QLatin1String("background") && BackgroundColor(value.trimmed(), color)))
    {
      colors.HasBackColor = true;
      colors.BackColor = color;
    }
  }
  return colors;
}

QString TextStyleToTagText(const QString& text, const QString& style)
{
  // The text goes in unescaped, so it must already be tag text.
  if (text.isEmpty() || style.isEmpty())
    return text;
  const TStyleColors colors = ParseStyleColors(style);
  // System colours are written as what they show now.
  const auto value = [](TColor color) { return ColorToQColor(color).name().toUpper(); };
  QString result = text;
  if (colors.HasColor)
    result =
      QLatin1String("<font color=\"") + value(colors.Color) + QLatin1String("\">") + result + QLatin1String("</font>");
  // Applied last, so the background element encloses the font element.
  if (colors.HasBackColor)
    result =
      QLatin1String("<fb color=\"") + value(colors.BackColor) + QLatin1String("\">") + result + QLatin1String("</fb>");
  return result;
}

QString MSHTMLToTagText(const QString& html, bool noColors)
{
  if (html.isEmpty())
    return QString();
  const THTMLPage page(html);
  if (!page.Document())
    return QString();
  TTagTextBuilder builder(noColors);
  builder.Node(page.Document(), TState(), 0);
  return builder.Result();
}

QString HTMLToTagText(const QString& text, bool noColors)
{
  // Without a "<" nothing is parsed, so character references such as "&amp;" stay as they are;
  // MSHTMLToTagText would decode them.
  if (!text.contains(u'<'))
    return text;
  return MSHTMLToTagText(text, noColors);
}

bool RemoveLinkFromHTML(const QString& target, QString& tagText)
{
  if (!tagText.contains(u'<'))
    return false;
  TTagsList list;
  list.SetTagText(tagText);
  // The whole target must match, ignoring case. tagText is changed only when true is returned.
  const auto matches = [&](const QString& url) { return url.compare(target, Qt::CaseInsensitive) == 0; };
  if (!UnlinkRecords(list, matches, false))
    return false;
  tagText = list.GetTagText();
  return true;
}

QString RemoveLinks(const QString& tagText)
{
  if (!tagText.contains(u'<'))
    return tagText;
  TTagsList list;
  list.SetTagText(tagText);
  // Matches every link but keeps colours the text had of its own. With no link found the original
  // string is returned, not one rebuilt from the records.
  if (!UnlinkRecords(
        list, [](const QString&) { return true; }, true))
    return tagText;
  return list.GetTagText();
}
