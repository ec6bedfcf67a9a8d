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

void TTagsList::Parse(const QString& text, std::vector<int>* sourceStart, std::vector<int>* sourceEnd)
{
  TFontStyles style;
  TColor color;
  TColor bgColor;
  if (FLines.size() > 1)
  {
    style = FLastStyle;
    color = FLastColor;
    bgColor = FLastBgColor;
  }
  else
  {
    style = FDefStyle;
    color = FDefColor;
    bgColor = clNone;
    FPrevColor = FDefColor;
  }
  QString url;
  bool highlight = false;
  int listCounter = 0;
  int32_t currentList = 0;
  int32_t itemBase = 0;
  int32_t itemId = 0;
  bool highlightColorsKnown = false;
  TColor highlightColor = 0;
  TColor highlightBg = 0;

  if (FLines.empty())
    FLines.emplace_back();
  TTags& line = FLines.back();
  const int first = line.Count();
  FText.clear();
  FText.reserve(text.size());
  line.FItems.reserve(line.FItems.size() + text.size() + 1);

  const auto take = [&](QChar c, int from, int to) {
    FText.append(c);
    TTag tag;
    tag.Style = style;
    tag.URL = url;
    tag.ListItemID = itemId;
    if (highlight)
    {
      if (!highlightColorsKnown)
      {
        highlightColorsKnown = true;
        const bool lightWindow = ColorBrightness(clWindow) >= 0.5;
        highlightColor = lightWindow ? clHighlightText : clBlack;
        highlightBg = lightWindow ? clHighlight : 0x0080EEFF;
      }
      tag.Color = highlightColor;
      tag.BgColor = highlightBg;
    }
    else
    {
      tag.Color = color;
      tag.BgColor = bgColor;
    }
    line.FItems.push_back(std::move(tag));
    if (sourceStart)
    {
      sourceStart->push_back(from);
      sourceEnd->push_back(to);
    }
  };

  const int size = text.size();
  // The next ">" and "=" found so far: the scan only moves forward, so each is looked for
  // once per stretch of text however many "<" stand before it. A cache below `from` is stale;
  // `size` means there is none.
  int nextClose = -1;
  int nextEq = -1;
  const auto findFrom = [&](int& cache, QChar c, int from) {
    if (cache < from)
    {
      cache = text.indexOf(c, from);
      if (cache < 0)
        cache = size;
    }
    return cache;
  };

  // Applies the tag text[start, end) and answers whether it is one of ours; anything else
  // stays text. Work is bounded by what a known tag can be, not by the length of the text.
  const auto applyTag = [&](int start, int end) -> bool {
    int nameEnd = start;
    while (nameEnd < end && text[nameEnd] != ' ' && nameEnd - start <= MaxTagName)
      ++nameEnd;
    if (nameEnd - start > MaxTagName)
      return false;
    QString name = text.mid(start, nameEnd - start).toLower();
    const bool closing = name.startsWith('/');
    if (closing)
      name.remove(0, 1);
    QString attrName;
    int valueStart = end;
    if (!closing && nameEnd < end)
    {
      const int attrStart = nameEnd + 1;
      const int eq = std::min(findFrom(nextEq, '=', attrStart), end);
      // Only "color" and "href" are read; longer names are no match and need no copy.
      if (eq - attrStart <= 5)
        attrName = text.mid(attrStart, eq - attrStart).toLower();
      valueStart = std::min(eq + 1, end);
    }
    const auto attrValue = [&]() { return DequoteValue(text.mid(valueStart, end - valueStart)); };
    const auto switchStyle = [&](TFontStyles bit) {
      style = closing ? (style & ~bit) : (style | bit);
      return true;
    };
    if (name == QLatin1String("b") || name == QLatin1String("bold") || name == QLatin1String("strong"))
      return switchStyle(fsBold);
    if (name == QLatin1String("i") || name == QLatin1String("italic"))
      return switchStyle(fsItalic);
    if (name == QLatin1String("u") || name == QLatin1String("underline"))
      return switchStyle(fsUnderline);
    if (name == QLatin1String("s") || name == QLatin1String("strike"))
      return switchStyle(fsStrikeOut);
    if (name == QLatin1String("font") || name == QLatin1String("fb"))
    {
      const bool background = name == QLatin1String("fb");
      if (closing)
      {
        if (background)
          bgColor = clNone;
        else
          color = FDefColor;   // the default, not the colour before the tag
        return true;
      }
      TColor value;
      if (attrName != QLatin1String("color") || end - valueStart > MaxColorValue
          || !TagColorFromString(attrValue(), value))
        return false;
      (background ? bgColor : color) = value;
      return true;
    }
    if (name == QLatin1String("a"))
    {
      if (closing)
      {
        style &= ~fsUnderline;
        color = FPrevColor;
        url.clear();
        return true;
      }
      if (attrName != QLatin1String("href"))
        return false;
      const QString target = attrValue();
      if (target.isEmpty())
        return false;
      style |= fsUnderline;
      FPrevColor = color;
      url = target;
      color = TagLinkIsMissingFile(url) ? FMissedURLColor : FURLColor;
      return true;
    }
    if (name == QLatin1String("m"))
    {
      highlight = !closing;
      return true;
    }
    if (name == QLatin1String("ul") || name == QLatin1String("ol"))
    {
      if (closing)
        currentList = 0;
      else
      {
        ++listCounter;
        currentList = name == QLatin1String("ul") ? -listCounter : listCounter;
        itemBase = static_cast<int32_t>(static_cast<uint32_t>(currentList) << 16);
      }
      return true;
    }
    if (name == QLatin1String("li"))
    {
      if (closing)
        itemId = 0;
      else
      {
        itemId = currentList > 0 ? itemBase + 1 : itemBase - 1;
        itemBase = itemId;
      }
      return true;
    }
    return false;
  };

  int i = 0;
  while (i < size)
  {
    const QChar c = text[i];
    if (c == '<')
    {
      const int close = findFrom(nextClose, '>', i + 1);
      if (close < size && close > i + 1 && applyTag(i + 1, close))
      {
        i = close + 1;
        continue;
      }
      take(c, i, i + 1);
      ++i;
      continue;
    }
    if (c == '&' && IsEntityAt(text, i))
    {
      take(text[i + 1] == 'l' ? QChar('<') : QChar('>'), i, i + 4);
      i += 4;
      continue;
    }
    take(c, i, i + 1);
    ++i;
  }
  if (line.Count() == first)
  {
    TTag tag;
    tag.Style = style;
    tag.Color = color;
    tag.BgColor = bgColor;
    tag.URL = url;
    tag.ListItemID = itemId;
    line.FItems.push_back(std::move(tag));
  }

  // The number or bullet in front of a list item stands on no background.
  int32_t previousId = 0;
  for (int p = 0; p < FText.size(); ++p)
  {
    const int32_t id = line[first + p].ListItemID;
    if (id != 0 && id != previousId)
    {
      const QString prefix = ListItemPrefix(id);
      if (QStringView(FText).mid(p).startsWith(prefix))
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

  // Default flags last, so that they also see the prefix backgrounds.
  const TTag* previous = nullptr;
  if (first > 0)
    previous = &line[first - 1];
  else
    for (int l = Count() - 2; l >= 0 && !previous; --l)
      if (FLines[l].Count() > 0)
        previous = &FLines[l].FItems.back();
  for (int p = first; p < line.Count(); ++p)
  {
    TTag& tag = line[p];
    tag.Default = previous ? SameLook(*previous, tag.Style, tag.Color, tag.BgColor)
                           : SameLook(tag, FDefStyle, FDefColor, clNone);
    previous = &tag;
  }

  FLastStyle = style;
  FLastColor = color;
  FLastBgColor = bgColor;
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
    if (q < end)
      out += breaks;

    if (!cur.URL.isEmpty() && cur.URL != next.URL)
    {
      out += QLatin1String("</a>");
      written &= ~fsUnderline;
      shown = beforeLink;
    }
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
  for (int i = from; i < to; ++i)
  {
    const QChar c = plain[i];
    if (c == '<')
      out += QLatin1String("&lt;");
    else if (c == '>')
      out += QLatin1String("&gt;");
    else
    {
      out += c;
      if (c == '&' && IsEntityAt(plain, i))
        out += EntityBreak;
    }
  }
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
