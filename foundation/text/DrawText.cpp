/*
 * Lays out and paints tagged text on a QPainter, and marks search hits in such text. DrawText
 * stores the flags, base font and device, then SetText has FTags parse each line, measures its
 * characters and wraps it, and DrawTextLine paints the result run by run. FText and FTags.FLines
 * run in parallel: the same index means the same drawn line, with one record per character. With
 * DT_CALCRECT the same path runs without painting text, which leaves the positions that TagAt
 * needs. The free functions that draw or measure use a new TDrawText for each call.
 */
#include "foundation/text/DrawText.h"

#include "foundation/text/SearchQuery.h"
#include "foundation/text/StringUtils.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QTextLayout>
#include <cmath>

namespace
{
const QLatin1String Ellipsis("...");

int RoundHalfEven(double value)
{
  return static_cast<int>(std::nearbyint(value));  // the default rounding mode: halves to even
}

TFontStyles FontStyles(const QFont& font)
{
  TFontStyles style = 0;
  if (font.bold())
    style |= fsBold;
  if (font.italic())
    style |= fsItalic;
  if (font.underline())
    style |= fsUnderline;
  if (font.strikeOut())
    style |= fsStrikeOut;
  return style;
}

// The sum of the differences of the three colour channels: 0 for equal colours, 765 for black
// against white.
int RgbDistance(TColor a, TColor b)
{
  a = ColorToRGB(a);
  b = ColorToRGB(b);
  int sum = 0;
  for (int shift = 0; shift < 24; shift += 8)
    sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return sum;
}

// Lower case code unit by code unit, so that positions stay those of the original.
QString LowerSameLength(const QString& text)
{
  QString out = text;
  for (QChar& c : out)
    c = c.toLower();
  return out;
}

// The terms of a search text, lower-cased: alternatives ("||") and required terms ("&&")
// are all marked alike.
QStringList SearchTerms(const QString& searchText)
{
  QString prepared = PrepareFindText(searchText);
  prepared.replace(QLatin1String("||"), QLatin1String(",")).replace(QLatin1String("&&"), QLatin1String(","));
  QStringList terms;
  // Empty parts must go: an empty term would be found everywhere, and the search loops, which step
  // on by the length of the term, would not end. A prepared text "a||b&&c" gives the three terms
  // a, b and c.
  for (const QString& term : prepared.split(',', Qt::SkipEmptyParts))
    terms.append(LowerSameLength(term));
  return terms;
}

// Inserts the number or bullet of every list item, and a line break before every "</li>",
// so that items are drawn as lines of their own.
QString PrepareListItems(QString text)
{
  if (!text.contains(QLatin1String("<li>"), Qt::CaseInsensitive))
    return text;
  int listCounter = 0;
  int32_t list = 0;
  int32_t item = 0;
  int pos = 0;
  int close = -1;  // the next ">" at or after pos, looked for again only once passed
  while ((pos = text.indexOf('<', pos)) >= 0)
  {
    if (close <= pos)
      close = text.indexOf('>', pos + 1);
    if (close < 0)
      break;
    // The names that matter here have at most three characters.
    const QStringView head = QStringView(text).mid(pos + 1, std::min(close - pos - 1, 4));
    // A fourth character is kept so that a longer name beginning with "/ul" does not pass for it.
    // Attributes after a blank are cut off.
    const int space = head.indexOf(' ');
    const QString name = (space < 0 ? head : head.left(space)).toString().toLower();
    if (name == QLatin1String("ul") || name == QLatin1String("ol"))
    {
      ++listCounter;
      list = name == QLatin1String("ul") ? -listCounter : listCounter;
      // An item ID holds the list number in its upper 16 bits and its sign tells the kind. If the
      // first list is numbered, it starts at 65536 and its first item is 65537; a bullet list
      // coming second starts at -131072 and its first item is -131073. The shift is done unsigned
      // because list may be negative.
      item = static_cast<int32_t>(static_cast<uint32_t>(list) << 16);
    }
    else if (name == QLatin1String("/ul") || name == QLatin1String("/ol"))
    {
      list = 0;
      item = 0;
    }
    else if (name == QLatin1String("/li"))
    {
      // The break goes in before the tag, so both positions move by its two characters. pos is
      // then at the same "<" again, and the step at the end of the loop passes it.
      text.insert(pos, QLatin1String("\r\n"));
      pos += 2;
      close += 2;
    }
    else if (name == QLatin1String("li"))
    {
      // Opening tags directly after the item tag are stepped over, so that the number or bullet
      // lands behind them, for example inside a bold that covers the item.
      int after = close + 1;
      while (after + 1 < text.size() && text[after] == '<' && text[after + 1] != '/')
      {
        const int tagEnd = text.indexOf('>', after + 1);
        if (tagEnd < 0)
          break;
        after = tagEnd + 1;
      }
      item += list > 0 ? 1 : -1;
      const QString prefix = ListItemPrefix(item);
      text.insert(after, prefix);
      pos = after + prefix.size();
      // The insertion has moved the text behind it, so the remembered ">" no longer holds and is
      // searched again.
      close = -1;
      continue;
    }
    ++pos;
  }
  return text;
}

int LineHeightOf(const QPainter& canvas, int lineSpacing)
{
  return canvas.fontMetrics().height() + lineSpacing;
}
}

// Converts a length given for 96 dpi to the device: 24 becomes 36 at 144 dpi.
int TDrawText::Scaled(int pixels) const
{
  return pixels * FDpi / 96;
}

QFont TDrawText::StyleFont(TFontStyles style)
{
  // The low four style bits are the index into the cache. The cached fonts derive from FBaseFont,
  // so DrawText has to clear the known flags whenever it takes a new one.
  const int key = style & 0x0F;
  if (!FStyleFontKnown[key])
  {
    QFont font = FBaseFont;
    // The semibold switch trades the heavy bold face for the lighter one in dense lists.
    font.setWeight((style & fsBold) ? (FTags.FUseSemibold ? QFont::DemiBold : QFont::Bold) : QFont::Normal);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    FStyleFonts[key] = font;
    FStyleFontKnown[key] = true;
  }
  return FStyleFonts[key];
}

// Sets the width of each character in the line's records and returns their sum. Records beyond the
// end of the text get width 0.
int TDrawText::FillCharSpace(TTags& line, const QString& text)
{
  const int count = std::min(static_cast<int>(text.size()), line.Count());
  for (int i = count; i < line.Count(); ++i)
    line[i].CharSpace = 0;
  // A layout per run of equal style gives every character its advance, kerning and
  // shaping included. Long runs are laid out in chunks ending at spaces, because finding
  // a character's position in a layout takes time in proportion to that position.
  constexpr int MaxChunk = 256;
  int i = 0;
  while (i < count)
  {
    const TFontStyles style = line[i].Style;
    int j = i + 1;
    while (j < count && line[j].Style == style && j - i < MaxChunk)
      ++j;
    // True when the size limit ended the run, not a change of style. The cut then moves back to
    // just behind the last space, provided that lies in the second half of the chunk; otherwise
    // the chunk keeps its 256 characters.
    if (j < count && line[j].Style == style)
    {
      const int space = i + QStringView(text).mid(i, j - i).lastIndexOf(' ');
      if (space > i + MaxChunk / 2)
        j = space + 1;
    }
    QString run = text.mid(i, j - i);
    run.replace('\t', ' ');
    QTextLayout layout(run, StyleFont(style), FDevice);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    int previous = 0;
    for (int k = 0; k < j - i; ++k)
    {
      // The edges are rounded, not the single advances, so that rounding errors do not add up:
      // edges at 5.4, 10.8 and 16.2 become 5, 11 and 16, which gives widths 5, 6 and 5. Rounding
      // each advance of 5.4 would lose a pixel by the third character.
      const qreal edge = k + 1 == j - i ? textLine.naturalTextWidth() : textLine.cursorToX(k + 1);
      const int rounded = static_cast<int>(std::lround(edge));
      line[i + k].CharSpace = rounded - previous;
      previous = rounded;
    }
    i = j;
  }
  // TABs need a second pass, since their width depends on everything to their left. With stops
  // every 48 pixels a TAB at 50 gets 46 and ends at 96; one exactly on a stop gets the full 48.
  // When no stop applies it keeps the width of a blank.
  int x = 0;
  for (int k = 0; k < count; ++k)
  {
    if (text[k] == '\t')
    {
      const int stop = line[k].ListItemID != 0 ? Scaled(24) : (FFormat & DT_EXPANDTABS) ? Scaled(48) : 0;
      if (stop > 0)
        line[k].CharSpace = stop - x % stop;
    }
    x += line[k].CharSpace;
  }
  return x;
}

// Adds one source line to FText and FTags.FLines, broken into as many drawn lines as the width
// asks for. Each line appended to FText must have its entry in FLines, because DrawTextLine reads
// both by the same index.
void TDrawText::WrapTextLine(const QString& lineText, int width)
{
  if (!FTags.FLines.empty())
    FTags.FLines.emplace_back();
  FTags.SetTagText(lineText);
  QString rest = FTags.FText;
  TTags* current = &FTags.FLines.back();
  const int measured = FillCharSpace(*current, rest);
  if (measured < width || rest.size() < 2 || !(FFormat & DT_WORDBREAK))
  {
    FText << rest;
    return;
  }
  for (;;)
  {
    // With characters 10 wide and a width of 45, "ab cd ef" overflows at the d (50). The last
    // space is at 2, so "ab" becomes a line and the rest starts at 3 with "cd ef", which breaks
    // the same way into "cd" and "ef".
    int lastSpace = -1;
    int sum = 0;
    int breakAt = -1;  // where the next line starts
    int lineLength = 0;
    for (int i = 0; i < rest.size(); ++i)
    {
      if (rest[i] == ' ')
      {
        // A blank at the very end is not counted, so it cannot cause a break by itself.
        if (i == rest.size() - 1)
          break;
        lastSpace = i;
      }
      sum += (*current)[i].CharSpace;
      if (sum > width)
      {
        if (lastSpace >= 0)
        {
          lineLength = lastSpace;
          breakAt = lastSpace + 1;
        }
        else if (i == 0)
        {
          // Even a character wider than the line is taken, so that the rest gets shorter with each
          // pass and the loop ends.
          lineLength = 1;
          breakAt = 1;
        }
        else
        {
          lineLength = i;
          breakAt = i;
        }
        break;
      }
    }
    if (breakAt < 0)
    {
      FText << rest;
      return;
    }
    FText << rest.left(lineLength);
    rest = rest.mid(breakAt);
    if (rest.isEmpty())
      return;
    // The records of the broken-off line (with the breaking space) stay; the rest moves on.
    TTags next;
    next.FItems.assign(std::make_move_iterator(current->FItems.begin() + breakAt),
                       std::make_move_iterator(current->FItems.end()));
    current->FItems.resize(breakAt);
    FTags.FLines.push_back(std::move(next));
    // Taken anew, because push_back may have moved the lines in memory.
    current = &FTags.FLines.back();
    // Only TABs depend on where a line starts; without them the widths stay valid.
    if (rest.contains('\t'))
      FillCharSpace(*current, rest);
  }
}

void TDrawText::SetText(QPainter& canvas, const QString& text, int width)
{
  const QString prepared = PrepareListItems(text);
  FText.clear();
  FTags.SetDefaults(QColorToColor(canvas.pen().color()), FontStyles(FBaseFont));
  QStringList lines = TextToLines(prepared);
  if (lines.isEmpty())
    lines << QString();  // an empty text still has its one (empty) line
  for (const QString& line : lines)
    WrapTextLine(line, width);

  if (FMaxLines > 0 && FText.size() > FMaxLines)
  {
    while (FText.size() > FMaxLines)
      FText.removeLast();
    // The records are cut to the same number of lines as the text, which also makes back() below
    // the records of the last line kept.
    FTags.FLines.resize(FMaxLines);
    if (FFormat & DT_END_ELLIPSIS)
    {
      const QFontMetrics metrics(StyleFont(FTags.FDefStyle), FDevice);
      const int ellipsisWidth = metrics.horizontalAdvance(Ellipsis);
      QString& last = FText.last();
      TTags& records = FTags.FLines.back();
      const auto cutAtSpace = [&]() {
        const int space = last.lastIndexOf(' ');
        if (space < 0)
          return false;
        last.truncate(space);
        return true;
      };
      // The last word goes without measuring, if there is a space before it. After that, words are
      // dropped until the text and the dots fit the width, and single characters once no space is
      // left. A surrogate pair is removed as a whole. In a very narrow rectangle just the dots
      // remain.
      cutAtSpace();
      while (!last.isEmpty() && records.Width(0, last.size() - 1) + ellipsisWidth > width)
        if (!cutAtSpace())
          last.chop(last.size() >= 2 && last.back().isLowSurrogate() ? 2 : 1);
      // Cut to the length of the text before the dots are added, so that there is again one record
      // per character.
      records.FItems.resize(last.size());
      for (int d = 0; d < 3; ++d)
      {
        TTag dot;
        dot.CharSpace = metrics.horizontalAdvance('.');
        dot.Color = FTags.FDefColor;
        // A record that is not Default begins a new run in DrawTextLine. The first dot therefore
        // does not join the run of the word before it, and the other two follow the first.
        dot.Default = d > 0;
        records.FItems.push_back(dot);
      }
      last += Ellipsis;
    }
  }
}

void TDrawText::DrawTextLine(QPainter& canvas, int index, const QRect& rect, int top)
{
  // Starts again at 0 for each line, so after DrawText it holds the width of the last line
  // handled.
  FLastWidth = 0;
  const QString& text = FText[index];
  TTags& line = FTags[index];
  const int count = std::min(static_cast<int>(text.size()), line.Count());
  if (count == 0)
    return;
  const int lineWidth = line.Width(0, count - 1);
  int x = rect.left();
  if (FFormat & DT_RIGHT)
    x = rect.left() + rect.width() - lineWidth - ((FTags.FDefStyle & (fsBold | fsItalic)) ? 1 : 0);
  else if (FFormat & DT_CENTER)
    x = rect.left() + RoundHalfEven((rect.width() - lineWidth) / 2.0);
  // Kept even when nothing is painted, because TagAt adds up the widths from here.
  line.FPosX = x;
  const bool paint = !(FFormat & DT_CALCRECT);
  QImage* image =
    canvas.device() && canvas.device()->devType() == QInternal::Image ? static_cast<QImage*>(canvas.device()) : nullptr;

  int i = 0;
  while (i < count)
  {
    int j = i + 1;
    // A run also ends behind a TAB. The TAB is drawn as one blank, so the text after it reaches
    // its tab stop by starting a run of its own at the summed x.
    while (j < count && line[j].Default && text[j - 1] != '\t')
      ++j;
    const int runWidth = line.Width(i, j - 1);
    if (paint)
    {
      const TTag& tag = line[i];
      const QFont font = StyleFont(tag.Style);
      // The colour the text will stand on: its own background, else what is painted there.
      TColor background = tag.BgColor;
      if (background == clNone)
      {
        background = clWindow;
        // One pixel near the start of the run stands for its whole background. It is mapped to
        // device coordinates, since the image is read in those while x and top are the painter's.
        // Where no pixel can be read, clWindow is assumed.
        const QPoint probe(std::max(rect.left(), x) + 2, top + 6);
        if (image && rect.contains(probe))
        {
          const QPoint pixel = canvas.deviceTransform().map(probe);
          if (image->rect().contains(pixel))
            background = QColorToColor(image->pixelColor(pixel));
        }
      }
      const double backBrightness = ColorBrightness(background);
      // The order of the tests matters. A background within 3 of the highlight colour takes the
      // highlight text colour before anything else. Next, a link falls back to the default colour
      // when the link colour is too close to the background. Last, the system text colours, and a
      // colour within 0.1 of the background's brightness, give way to black or white: text of 0.9
      // on a background of 0.95 becomes black.
      TColor color = tag.Color;
      if (RgbDistance(background, clHighlight) <= 3)
        color = clHighlightText;
      else if (!tag.URL.isEmpty() && std::abs(ColorBrightness(FTags.FURLColor) - backBrightness) <= 0.1 &&
               tag.Color != FTags.FMissedURLColor)
        color = FTags.FDefColor;
      else if (ColorToRGB(tag.Color) == ColorToRGB(clWindowText) ||
               ColorToRGB(tag.Color) == ColorToRGB(clHighlightText) ||
               std::abs(ColorBrightness(tag.Color) - backBrightness) <= 0.1)
        color = backBrightness >= 0.5 ? clBlack : clWhite;
      const QFontMetrics metrics(font, FDevice);
      if (tag.BgColor != clNone)
        canvas.fillRect(QRect(x, top, runWidth, metrics.height()), ColorToQColor(tag.BgColor));
      QString run = text.mid(i, j - i);
      run.replace('\t', ' ');
      canvas.setFont(font);
      canvas.setPen(ColorToQColor(color));
      // drawText expects the baseline, hence the ascent added to the top of the line.
      canvas.drawText(QPointF(x, top + metrics.ascent()), run);
    }
    FLastWidth += runWidth;
    x += runWidth;
    i = j;
  }
}

int TDrawText::DrawText(QPainter& canvas, const QString& text, bool useSemibold, uint32_t flags, const QRect& rect)
{
  // The fields up to FDpi must be set before SetText, which measures and wraps with them.
  FFormat = flags;
  FTags.FURLColor = FURLColor;
  FTags.FMissedURLColor = FMissedURLColor;
  FTags.FUseSemibold = useSemibold;
  FBaseFont = canvas.font();
  FStyleFontKnown.fill(false);
  // Fonts are measured for the device drawn on (a printer has another resolution).
  FDevice = canvas.device();
  FDpi = FDevice ? FDevice->logicalDpiX() : 96;
  if (FDpi <= 0)
    FDpi = 96;
  canvas.save();

  SetText(canvas, text, rect.width());
  const QFontMetrics metrics(FBaseFont, FDevice);
  FTags.FLineHeight = metrics.height() + FLineSpacing;
  // Counts all lines laid out, also those that the loop below leaves out because they start
  // beneath the rectangle.
  const int result = static_cast<int>(FText.size()) * FTags.FLineHeight;
  int top = rect.top();
  if (flags & DT_BOTTOM)
    top = rect.top() + rect.height() - result;
  else if (flags & DT_VCENTER)
    top = rect.top() + RoundHalfEven((rect.height() - metrics.height()) / 2.0);
  FTags.FPosY = top;
  canvas.setClipRect(rect, Qt::IntersectClip);
  canvas.setBackgroundMode(Qt::TransparentMode);
  const int bottom = rect.top() + rect.height();
  for (int i = 0; i < FText.size(); ++i)
  {
    const int lineTop = top + i * FTags.FLineHeight;
    // The first line is handled even in a rectangle without height, so that its position and width
    // are known.
    if (i > 0 && lineTop >= bottom)
      break;
    DrawTextLine(canvas, i, rect, lineTop);
  }
  canvas.restore();
  return result;
}

// Finds the record of the character at a point, using the positions of the last DrawText. The
// pointer leads into FTags and is valid until the next layout.
const TTag* TDrawText::TagAt(int x, int y) const
{
  if (FTags.FLineHeight == 0 || y < FTags.FPosY - 2)
    return nullptr;
  const int index = (y - FTags.FPosY - 2) / FTags.FLineHeight;
  if (index < 0 || index >= FTags.Count())
    return nullptr;
  const TTags& line = FTags[index];
  if (x < line.FPosX)
    return nullptr;
  int right = line.FPosX;
  for (const TTag& tag : line.FItems)
  {
    right += tag.CharSpace;
    if (right >= x)
      return &tag;
  }
  return nullptr;
}

QString MarkSearchText(const QString& text, const QString& searchText)
{
  TTagsList list;
  std::vector<int> starts;
  std::vector<int> ends;
  // starts and ends give the place of each plain character in the tagged source. Searching the
  // plain text finds words that tags interrupt and does not match inside a tag.
  list.SetTagTextMapped(text, starts, ends);
  if (list.FText.isEmpty())
    return QString();
  QString work = text;
  QString plain = LowerSameLength(list.FText);
  bool mapped = true;
  for (const QString& needle : SearchTerms(searchText))
  {
    // The marks of an earlier term have shifted the source, so it is mapped again. This waits
    // until another term needs it, and a term without hits leaves the map valid.
    if (!mapped)
    {
      TTagsList again;
      again.SetTagTextMapped(work, starts, ends);
      plain = LowerSameLength(again.FText);
      mapped = true;
    }
    std::vector<int> found;
    for (int at = plain.indexOf(needle); at >= 0; at = plain.indexOf(needle, at + needle.size()))
      found.push_back(at);
    if (found.empty())
      continue;
    QString marked;
    // Seven is the length of an opening and a closing mark together.
    marked.reserve(work.size() + static_cast<int>(found.size()) * 7);
    int copied = 0;
    for (const int at : found)
    {
      const int from = starts[at];
      const int to = ends[at + needle.size() - 1];
      marked += QStringView(work).mid(copied, from - copied);
      marked += QLatin1String("<m>");
      marked += QStringView(work).mid(from, to - from);
      marked += QLatin1String("</m>");
      copied = to;
    }
    marked += QStringView(work).mid(copied);
    work = marked;
    mapped = false;
  }
  return work;
}

int DrawTagText(QPainter& canvas, const QString& text, const QRect& rect, int maxLines, bool useSemibold,
                uint32_t flags)
{
  if (text.isEmpty())
    return LineHeightOf(canvas, 2);
  TDrawText drawer;
  drawer.FMaxLines = maxLines;
  return drawer.DrawText(canvas, text, useSemibold, flags, rect);
}

QList<TTextRange> SearchTextRanges(const QString& plainText, const QString& searchText)
{
  QList<TTextRange> ranges;
  const QString plain = LowerSameLength(plainText);
  // The ranges come term by term, not sorted by position, and those of different terms may
  // overlap: "ab" and "bc" in "abc" give 0 and 1, both of length 2.
  for (const QString& needle : SearchTerms(searchText))
    for (int at = plain.indexOf(needle); at >= 0; at = plain.indexOf(needle, at + needle.size()))
      ranges.append({at, static_cast<int>(needle.size())});
  return ranges;
}

int DrawTagText(QPainter& canvas, const QString& text, const QRect& rect, int maxLines, bool useSemibold,
                const QString& searchText, uint32_t flags)
{
  if (searchText.isEmpty())
    return DrawTagText(canvas, text, rect, maxLines, useSemibold, flags);
  return DrawTagText(canvas, MarkSearchText(text, searchText), rect, maxLines, useSemibold, flags);
}

int DrawTagText(QPainter& canvas, const QString& text, const QRect& rect, int lineSpacing, TColor linkColor,
                uint32_t flags)
{
  if (text.isEmpty())
    return LineHeightOf(canvas, lineSpacing);
  TDrawText drawer;
  drawer.FLineSpacing = lineSpacing;
  drawer.FURLColor = linkColor;
  return drawer.DrawText(canvas, text, false, flags, rect);
}

int DrawTagTextWidth(QPainter& canvas, const QString& text, const QRect& rect, uint32_t flags)
{
  if (text.isEmpty())
    return 0;
  TDrawText drawer;
  // This paints the text as well, unless the flags contain DT_CALCRECT.
  drawer.DrawText(canvas, text, false, flags, rect);
  return drawer.FLastWidth;
}

QString GetTagTextURL(QPainter& canvas, const QString& text, const QRect& rect, int lineSpacing, int x, int y,
                      uint32_t flags)
{
  if (text.isEmpty())
    return QString();
  TDrawText drawer;
  drawer.FLineSpacing = lineSpacing;
  // Repeats the layout without painting. The rectangle, spacing and flags must be those the text
  // was drawn with, or the point meets a different character.
  drawer.DrawText(canvas, text, false, flags | DT_CALCRECT, rect);
  const TTag* tag = drawer.TagAt(x, y);
  return tag ? tag->URL : QString();
}

int DrawText(QPainter& canvas, const QString& plainText, const QRect& rect, const QString& searchText, uint32_t flags)
{
  // Escaped first, so that characters with a meaning in tagged text are shown as they are; 0 sets
  // no limit on the lines.
  return DrawTagText(canvas, EscapeTagText(plainText), rect, 0, false, searchText, flags);
}
