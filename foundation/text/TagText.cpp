#include "foundation/text/TagText.h"

#include "foundation/text/HexDigits.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace
{
// A link target that names a local file or folder: an absolute path, a file URL, or a
// drive or network path from a vault written elsewhere (never present here).
bool IsFileLink(const QString& target)
{
  if (target.startsWith('/') || target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
    return true;
  if (target.startsWith(QLatin1String("\\\\")))
    return true;
  return target.size() >= 2 && target[0].isLetter() && target[0].unicode() < 128 && target[1] == ':';
}

bool FileLinkExists(const QString& target)
{
  QString path = target;
  if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
    path = QUrl(target).toLocalFile();
  return !path.isEmpty() && path.startsWith('/') && QFileInfo::exists(path);
}

// A value with one pair of enclosing quotes loses them, and "" inside reads as ".
QString DequoteValue(const QString& value)
{
  if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
    return value.mid(1, value.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
  return value;
}

bool SameLook(const TTag& a, TFontStyles style, TColor color, TColor bgColor)
{
  return a.Style == style && a.Color == color && a.BgColor == bgColor;
}

bool IsEntityAt(const QString& text, int pos)
{
  return text.size() - pos >= 4 && text[pos] == '&' && text[pos + 3] == ';'
         && (text[pos + 1] == 'l' || text[pos + 1] == 'g') && text[pos + 2] == 't';
}

// Two list ids belong to the same list when sign and the bits above the low 16 agree.
// A character outside lists (id 0) is in no list, also beside an item whose bits above
// the low 16 are 0 (an item outside any list, after an empty "<ol></ol>", is 65535):
// such an item is written inside list tags of its own, or it would read back as a bullet.
bool SameList(int32_t a, int32_t b)
{
  return a != 0 && b != 0 && (a < 0) == (b < 0) && (a >> 16) == (b >> 16);
}

QString ColorValueText(TColor color)
{
  return QStringLiteral("#%1").arg(SwapRedBlue(color), 6, 16, QLatin1Char('0'));
}

// An "&" directly followed by "lt;" or "gt;" would read as an entity: an empty search
// mark between them keeps them apart and changes nothing when parsed.
const QLatin1String EntityBreak("<m></m>");

// The longest tag name we know ("/underline") and the longest colour value worth reading.
constexpr int MaxTagName = 10;
constexpr int MaxColorValue = 64;
}

int TTags::Width(int startPos, int endPos) const
{
  int width = 0;
  for (int i = std::max(startPos, 0); i <= endPos && i < Count(); ++i)
    width += FItems[i].CharSpace;
  return width;
}

bool TagLinkIsMissingFile(const QString& target)
{
  return IsFileLink(target) && !FileLinkExists(target);
}

bool TagColorFromString(const QString& value, TColor& color)
{
  if (value.startsWith('#'))
  {
    const QString digits = value.mid(1);
    if (digits.isEmpty())
      return false;
    for (QChar c : digits)
      if (HexDigitValue(c.unicode()) < 0)
        return false;
    bool ok = false;
    const qulonglong number = digits.toULongLong(&ok, 16);
    if (!ok || number > 0xFFFFFFFFull || number == 0xFFFFFFFFull)
      return false;
    color = SwapRedBlue(static_cast<uint32_t>(number));
    return true;
  }
  return IdentToColor(QLatin1String("cl") + value, color);
}

void TTagsList::SetDefaults(TColor color, TFontStyles style)
{
  FDefColor = color;
  FDefStyle = style;
  FLines.clear();
}

void TTagsList::SetTagText(const QString& text)
{
  Parse(text, nullptr, nullptr);
}

void TTagsList::SetTagTextMapped(const QString& text, std::vector<int>& sourceStart, std::vector<int>& sourceEnd)
{
  sourceStart.clear();
  sourceEnd.clear();
  Parse(text, &sourceStart, &sourceEnd);
}

namespace
{
// What the tags read so far give the characters that follow.
struct TTagLook
{
  TFontStyles Style = 0;
  TColor Color = 0;
  TColor BgColor = clNone;
  QString URL;
  int32_t ListItemID = 0;
};

// The look a parse starts in: a later line goes on in the look the line before ended in, the
// first line starts in the defaults (and so does the colour a link gives back when it ends).
TTagLook LookAtLineStart(TTagsList& list)
{
  TTagLook look;
  if (list.FLines.size() > 1)
  {
    look.Style = list.FLastStyle;
    look.Color = list.FLastColor;
    look.BgColor = list.FLastBgColor;
  }
  else
  {
    look.Style = list.FDefStyle;
    look.Color = list.FDefColor;
    look.BgColor = clNone;
    list.FPrevColor = list.FDefColor;
  }
  return look;
}

// A tag text[start, end) split up: its name (lower case, without the "/" of a closing tag)
// and of an opening tag the name of its one attribute (lower case, only when it may be "color"
// or "href") and where the attribute's value begins.
struct TTagParts
{
  QString Name;
  bool Closing = false;
  QString AttrName;
  int ValueStart = 0;
  int End = 0;
};

// One reading of a tag text into a line: each plain character (an entity counts as the
// character it stands for) gets a TTag in the look its tags give it, FText the plain text,
// and with source maps each character the span of the text it came from. What is not one of
// our tags stays text. Work is bounded by what a known tag can be, not by the length of the
// text.
class TTagTextReader
{
public:
  TTagTextReader(TTagsList& list, TTags& line, const QString& text, const TTagLook& look, std::vector<int>* sourceStart,
                 std::vector<int>* sourceEnd)
    : FList(list), FLine(line), FSource(text), FSize(text.size()), FLook(look), FSourceStart(sourceStart),
      FSourceEnd(sourceEnd)
  {
  }

  void ReadText()
  {
    int i = 0;
    while (i < FSize)
    {
      const QChar c = FSource[i];
      if (c == '<')
      {
        const int close = FindFrom(FNextClose, '>', i + 1);
        if (close < FSize && close > i + 1 && ApplyTag(i + 1, close))
        {
          i = close + 1;
          continue;
        }
        Take(c, i, i + 1);
        ++i;
        continue;
      }
      if (c == '&' && IsEntityAt(FSource, i))
      {
        Take(FSource[i + 1] == 'l' ? QChar('<') : QChar('>'), i, i + 4);
        i += 4;
        continue;
      }
      Take(c, i, i + 1);
      ++i;
    }
  }

  const TTagLook& Look() const { return FLook; }

private:
  void Take(QChar c, int from, int to)
  {
    FList.FText.append(c);
    TTag tag;
    tag.Style = FLook.Style;
    tag.URL = FLook.URL;
    tag.ListItemID = FLook.ListItemID;
    if (FHighlight)
    {
      PickHighlightColors();
      tag.Color = FHighlightColor;
      tag.BgColor = FHighlightBg;
    }
    else
    {
      tag.Color = FLook.Color;
      tag.BgColor = FLook.BgColor;
    }
    FLine.FItems.push_back(std::move(tag));
    if (FSourceStart)
    {
      FSourceStart->push_back(from);
      FSourceEnd->push_back(to);
    }
  }

  // Search marks show in the selection's colours on a light window, else black on yellow;
  // the window's brightness is asked once, at the first marked character.
  void PickHighlightColors()
  {
    if (FHighlightColorsKnown)
      return;
    FHighlightColorsKnown = true;
    const bool lightWindow = ColorBrightness(clWindow) >= 0.5;
    FHighlightColor = lightWindow ? clHighlightText : clBlack;
    FHighlightBg = lightWindow ? clHighlight : 0x0080EEFF;
  }

  // The next c at or after from, or FSize for none. The scan only moves forward, so each ">"
  // and "=" is looked for once per stretch of text however many "<" stand before it; a cache
  // below from is stale.
  int FindFrom(int& cache, QChar c, int from)
  {
    if (cache < from)
    {
      cache = FSource.indexOf(c, from);
      if (cache < 0)
        cache = FSize;
    }
    return cache;
  }

  // False for a name longer than any tag we know.
  bool SplitTag(int start, int end, TTagParts& tag)
  {
    int nameEnd = start;
    while (nameEnd < end && FSource[nameEnd] != ' ' && nameEnd - start <= MaxTagName)
      ++nameEnd;
    if (nameEnd - start > MaxTagName)
      return false;
    tag.Name = FSource.mid(start, nameEnd - start).toLower();
    tag.Closing = tag.Name.startsWith('/');
    if (tag.Closing)
      tag.Name.remove(0, 1);
    tag.End = end;
    tag.ValueStart = end;
    if (!tag.Closing && nameEnd < end)
    {
      const int attrStart = nameEnd + 1;
      const int eq = std::min(FindFrom(FNextEq, '=', attrStart), end);
      // Only "color" and "href" are read; longer names are no match and need no copy.
      if (eq - attrStart <= 5)
        tag.AttrName = FSource.mid(attrStart, eq - attrStart).toLower();
      tag.ValueStart = std::min(eq + 1, end);
    }
    return true;
  }

  QString AttrValue(const TTagParts& tag) const
  {
    return DequoteValue(FSource.mid(tag.ValueStart, tag.End - tag.ValueStart));
  }

  // Applies the tag text[start, end) and answers whether it is one of ours.
  bool ApplyTag(int start, int end)
  {
    TTagParts tag;
    if (!SplitTag(start, end, tag))
      return false;
    const QString& name = tag.Name;
    if (name == QLatin1String("b") || name == QLatin1String("bold") || name == QLatin1String("strong"))
      return SwitchStyle(fsBold, tag.Closing);
    if (name == QLatin1String("i") || name == QLatin1String("italic"))
      return SwitchStyle(fsItalic, tag.Closing);
    if (name == QLatin1String("u") || name == QLatin1String("underline"))
      return SwitchStyle(fsUnderline, tag.Closing);
    if (name == QLatin1String("s") || name == QLatin1String("strike"))
      return SwitchStyle(fsStrikeOut, tag.Closing);
    if (name == QLatin1String("font") || name == QLatin1String("fb"))
      return ApplyFontTag(tag, name == QLatin1String("fb"));
    if (name == QLatin1String("a"))
      return ApplyLinkTag(tag);
    if (name == QLatin1String("m"))
    {
      FHighlight = !tag.Closing;
      return true;
    }
    if (name == QLatin1String("ul") || name == QLatin1String("ol"))
      return ApplyListTag(tag, name == QLatin1String("ol"));
    if (name == QLatin1String("li"))
      return ApplyListItemTag(tag);
    return false;
  }

  bool SwitchStyle(TFontStyles bit, bool closing)
  {
    FLook.Style = closing ? (FLook.Style & ~bit) : (FLook.Style | bit);
    return true;
  }

  // "font color" sets the text's colour, "fb color" its background; closing gives back the
  // default, not the colour before the tag.
  bool ApplyFontTag(const TTagParts& tag, bool background)
  {
    if (tag.Closing)
    {
      if (background)
        FLook.BgColor = clNone;
      else
        FLook.Color = FList.FDefColor;
      return true;
    }
    TColor value;
    if (tag.AttrName != QLatin1String("color") || tag.End - tag.ValueStart > MaxColorValue ||
        !TagColorFromString(AttrValue(tag), value))
      return false;
    (background ? FLook.BgColor : FLook.Color) = value;
    return true;
  }

  // A link underlines its text in the link colour (the missed colour for a local file that is
  // not there); its end gives back the colour before it.
  bool ApplyLinkTag(const TTagParts& tag)
  {
    if (tag.Closing)
    {
      FLook.Style &= ~fsUnderline;
      FLook.Color = FList.FPrevColor;
      FLook.URL.clear();
      return true;
    }
    if (tag.AttrName != QLatin1String("href"))
      return false;
    const QString target = AttrValue(tag);
    if (target.isEmpty())
      return false;
    FLook.Style |= fsUnderline;
    FList.FPrevColor = FLook.Color;
    FLook.URL = target;
    FLook.Color = TagLinkIsMissingFile(FLook.URL) ? FList.FMissedURLColor : FList.FURLColor;
    return true;
  }

  // Each list of the text gets the next number, negative for a bulleted one; its items count
  // on from the number shifted into the bits above the low 16.
  bool ApplyListTag(const TTagParts& tag, bool numbered)
  {
    if (tag.Closing)
    {
      FCurrentList = 0;
      return true;
    }
    ++FListCounter;
    FCurrentList = numbered ? FListCounter : -FListCounter;
    FItemBase = static_cast<int32_t>(static_cast<uint32_t>(FCurrentList) << 16);
    return true;
  }

  bool ApplyListItemTag(const TTagParts& tag)
  {
    if (tag.Closing)
      FLook.ListItemID = 0;
    else
    {
      FLook.ListItemID = FCurrentList > 0 ? FItemBase + 1 : FItemBase - 1;
      FItemBase = FLook.ListItemID;
    }
    return true;
  }

  TTagsList& FList;
  TTags& FLine;
  const QString& FSource;
  const int FSize;
  TTagLook FLook;
  std::vector<int>* FSourceStart;
  std::vector<int>* FSourceEnd;
  bool FHighlight = false;
  bool FHighlightColorsKnown = false;
  TColor FHighlightColor = 0;
  TColor FHighlightBg = 0;
  int FListCounter = 0;
  int32_t FCurrentList = 0;
  int32_t FItemBase = 0;
  // The next ">" and "=" found so far (FindFrom); -1 before the first search.
  int FNextClose = -1;
  int FNextEq = -1;
};

// A line without characters still gets one tag, which carries the look into the drawing.
void AddLookTag(TTags& line, const TTagLook& look)
{
  TTag tag;
  tag.Style = look.Style;
  tag.Color = look.Color;
  tag.BgColor = look.BgColor;
  tag.URL = look.URL;
  tag.ListItemID = look.ListItemID;
  line.FItems.push_back(std::move(tag));
}

// The number or bullet in front of a list item stands on no background. plain is the text the
// line's tags from first on stand for.
void ClearListPrefixBackgrounds(TTags& line, int first, const QString& plain)
{
  int32_t previousId = 0;
  for (int p = 0; p < plain.size(); ++p)
  {
    const int32_t id = line[first + p].ListItemID;
    if (id != 0 && id != previousId)
    {
      const QString prefix = ListItemPrefix(id);
      if (QStringView(plain).mid(p).startsWith(prefix))
      {
        for (int k = 0; k < prefix.size(); ++k)
          line[first + p + k].BgColor = clNone;
        previousId = line[first + p + prefix.size() - 1].ListItemID;
        p += prefix.size() - 1;
        continue;
      }
    }
    previousId = id;
  }
}

// The Default flags of the last line's tags from first on: the same look as the character
// before (the last one of an earlier line for the first), or for the very first the default
// look. Set last, so that they also see the prefix backgrounds.
void MarkDefaultLooks(TTagsList& list, int first)
{
  TTags& line = list.FLines.back();
  const TTag* previous = nullptr;
  if (first > 0)
    previous = &line[first - 1];
  else
    for (int l = list.Count() - 2; l >= 0 && !previous; --l)
      if (list.FLines[l].Count() > 0)
        previous = &list.FLines[l].FItems.back();
  for (int p = first; p < line.Count(); ++p)
  {
    TTag& tag = line[p];
    tag.Default = previous ? SameLook(*previous, tag.Style, tag.Color, tag.BgColor)
                           : SameLook(tag, list.FDefStyle, list.FDefColor, clNone);
    previous = &tag;
  }
}
}  // namespace

void TTagsList::Parse(const QString& text, std::vector<int>* sourceStart, std::vector<int>* sourceEnd)
{
  const TTagLook startLook = LookAtLineStart(*this);
  if (FLines.empty())
    FLines.emplace_back();
  TTags& line = FLines.back();
  const int first = line.Count();
  FText.clear();
  FText.reserve(text.size());
  line.FItems.reserve(line.FItems.size() + text.size() + 1);

  TTagTextReader reader(*this, line, text, startLook, sourceStart, sourceEnd);
  reader.ReadText();
  const TTagLook& endLook = reader.Look();
  if (line.Count() == first)
    AddLookTag(line, endLook);
  ClearListPrefixBackgrounds(line, first, FText);
  MarkDefaultLooks(*this, first);

  FLastStyle = endLook.Style;
  FLastColor = endLook.Color;
  FLastBgColor = endLook.BgColor;
}

QString TTagsList::GetTagText() const
{
  return GetPartTagText(0, FText.size());
}

QString TTagsList::GetPartTagText(int start, int count) const
{
  if (FLines.empty())
    return QString();
  const TTags& line = FLines.front();
  start = std::max(start, 0);
  const int end = std::min({start + count, line.Count(), static_cast<int>(FText.size())});
  const TTag none;
  QString out;
  out.reserve((end - start) * 2);
  TFontStyles written = 0;   // the style the output so far sets, as the parser will see it

  const auto openStyle = [&](TFontStyles bits) {
    static const char* const names[] = {"<b>", "<i>", "<u>", "<s>"};
    for (int b = 0; b < 4; ++b)
      if (bits & (1 << b))
        out += QLatin1String(names[b]);
    written |= bits;
  };
  const auto closeStyle = [&](TFontStyles bits) {
    static const char* const names[] = {"</b>", "</i>", "</u>", "</s>"};
    for (int b = 3; b >= 0; --b)
      if (bits & (1 << b))
        out += QLatin1String(names[b]);
    written &= ~bits;
  };
  // With FFontCloseTags a font tag is written with the style tags closed around it.
  const auto fontTag = [&](const QString& tag) {
    const TFontStyles inForce = written;
    if (FFontCloseTags)
      closeStyle(inForce);
    out += tag;
    if (FFontCloseTags)
      openStyle(inForce);
  };
  // The colour the output so far gives the parser, and the one its "</a>" gives back: a
  // link brings its own colour and underline, and its end restores the colour from before
  // it, so the tags are chosen by what the parser will have, not by the previous record.
  TColor shown = none.Color;
  TColor beforeLink = none.Color;
  const auto setColor = [&](TColor color) {
    if (color == shown)
      return;
    if (color != 0)
      fontTag(QLatin1String("<font color=\"") + ColorValueText(color) + QLatin1String("\">"));
    else
      fontTag(QLatin1String("</font>"));
    shown = color;
  };

  const TTag* prev = &none;
  int p = start;
  while (p < end)
  {
    const TTag& cur = line[p];
    const bool linkStarts = !cur.URL.isEmpty() && cur.URL != prev->URL;

    if (cur.ListItemID != 0 && !SameList(cur.ListItemID, prev->ListItemID))
      out += cur.ListItemID < 0 ? QLatin1String("<ul>") : QLatin1String("<ol>");
    if (cur.ListItemID != 0 && cur.ListItemID != prev->ListItemID)
      out += QLatin1String("<li>");
    TFontStyles opened = cur.Style & ~written;
    if (linkStarts)
      opened &= ~fsUnderline;
    openStyle(opened);
    if (!linkStarts)
      setColor(cur.Color);
    if (cur.BgColor != clNone && cur.BgColor != prev->BgColor)
      out += QLatin1String("<fb color=\"") + ColorValueText(cur.BgColor) + QLatin1String("\">");
    if (linkStarts)
    {
      // The tag ends at the first ">", so a target set in code never writes one.
      QString target = cur.URL;
      target.replace('"', QLatin1String("\"\"")).replace('>', QLatin1String("%3E"));
      out += QLatin1String("<a href=\"") + target + QLatin1String("\">");
      written |= fsUnderline;
      beforeLink = shown;
      shown = TagLinkIsMissingFile(cur.URL) ? FMissedURLColor : FURLColor;
      if (!(cur.Style & fsUnderline))
        closeStyle(fsUnderline);
      setColor(cur.Color);
    }

    AppendEscapedTagText(out, FText, p, p + 1);

    // Line breaks that follow are left out of the comparisons.
    int q = p + 1;
    while (q < end && (FText[q] == '\r' || FText[q] == '\n'))
      ++q;
    const QStringView breaks = QStringView(FText).mid(p + 1, q - p - 1);
    const TTag& next = q < end ? line[q] : none;
    // A link ends with its last character: a line break after it is no part of it, or the
    // text typed at the next line's start would join the link.
    if (!cur.URL.isEmpty() && cur.URL != next.URL)
    {
      out += QLatin1String("</a>");
      written &= ~fsUnderline;
      shown = beforeLink;
    }
    if (q < end)
      out += breaks;

    if (cur.BgColor != clNone && cur.BgColor != next.BgColor)
      out += QLatin1String("</fb>");
    if (shown != 0 && shown != next.Color)
    {
      fontTag(QLatin1String("</font>"));
      shown = 0;
    }
    closeStyle(written & ~next.Style);
    if (cur.ListItemID != 0 && cur.ListItemID != next.ListItemID)
      out += QLatin1String("</li>");
    if (cur.ListItemID != 0 && !SameList(cur.ListItemID, next.ListItemID))
      out += cur.ListItemID < 1 ? QLatin1String("</ul>") : QLatin1String("</ol>");
    if (q >= end)
      out += breaks;

    prev = &cur;
    p = q;
  }
  return out;
}

QString ListItemPrefix(int32_t id)
{
  if (id < 0)
    return QString(QChar(0x25CF)) + '\t';
  return QString::number(id & 0xFFFF) + QLatin1String(".\t");
}

QString TagTextToText(const QString& text)
{
  if (!text.contains('<') && !text.contains('&'))
    return text;
  TTagsList list;
  list.SetTagText(text);
  return list.FText;
}

QString EscapeTagText(const QString& plain)
{
  QString out;
  out.reserve(plain.size() + 8);
  AppendEscapedTagText(out, plain, 0, plain.size());
  return out;
}

void AppendEscapedTagText(QString& out, const QString& plain, int from, int to)
{
  // The runs between the characters that change are appended whole: a character at a time was
  // a tenth of a large import, which makes the formatted text of every value.
  int run = from;
  for (int i = from; i < to; ++i)
  {
    const char16_t c = plain[i].unicode();
    if (c != u'<' && c != u'>' && c != u'&')
      continue;
    out.append(QStringView(plain).mid(run, i - run));
    run = i + 1;
    if (c == u'<')
      out += QLatin1String("&lt;");
    else if (c == u'>')
      out += QLatin1String("&gt;");
    else
    {
      out += u'&';
      if (IsEntityAt(plain, i))
        out += EntityBreak;
    }
  }
  out.append(QStringView(plain).mid(run, to - run));
}

QString StrSetBR(const QString& text)
{
  QString out;
  out.reserve(text.size() + 16);
  for (int i = 0; i < text.size(); ++i)
  {
    const QChar c = text[i];
    if (c == '\r' || c == '\n')
    {
      out += QLatin1String("<br>");
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    }
    else
      out += c;
  }
  return out;
}

QString OptimizeTagText(const QString& text, bool convertBreaks, bool closeFontTags)
{
  QString result = text;
  if (text.contains('<'))
  {
    TTagsList list;
    list.FFontCloseTags = closeFontTags;
    list.SetTagText(text);
    result = list.GetTagText();
  }
  return convertBreaks ? StrSetBR(result) : result;
}
