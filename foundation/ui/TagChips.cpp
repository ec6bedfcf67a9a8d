/*
 * Turns a list of tags into a row of chips, sizing them all first and then painting each from a
 * picture. DrawTags splits the text, measures and, unless asked for the width alone, draws clipped
 * to the rectangle. Pictures of cropped chips without search marks go into a program-wide cache.
 * Its keys hold no colour, so ClearTagChips has to run when tag colours or the theme change.
 */
#include "foundation/ui/TagChips.h"

#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/DrawText.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/CustomDraw.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QStringList>
#include <cmath>

namespace
{
constexpr int MaxTagLength = 18;
constexpr int CroppedLength = 15;
constexpr int ChipGap = 3;
constexpr int ChipPadding = 12;  // text width + this = chip width
constexpr TColor PlainChipFill = 0xF2F2F2;
constexpr TColor PlainChipOutline = 0xE0E0E0;

// The chip pictures by "tag|points". Main thread only, like every painter.
QHash<QString, QImage>& ChipCache()
{
  static QHash<QString, QImage> cache;
  return cache;
}

QFont ChipFont(const QFont& font)
{
  QFont chipFont = font;
  // A font set in pixels reports a point size of -1, so its pixel size is scaled instead. 10
  // points become 8.5, rounded to 9.
  if (font.pointSizeF() > 0)
    chipFont.setPointSize(int(std::lround(font.pointSizeF() * 0.85)));
  else
    chipFont.setPixelSize(int(std::lround(font.pixelSize() * 0.85)));
  return chipFont;
}

// "tag|points"; a screen of another pixel ratio keeps chips of its own, so they stay sharp.
QString CacheKey(const QString& tag, const QFont& font, qreal ratio)
{
  // Size 9 gives "work|9", a pixel size of 11 gives "work|11px", and a ratio of 1.5 adds "@1.5".
  QString key =
    tag + '|' + (font.pointSize() > 0 ? QString::number(font.pointSize()) : QString::number(font.pixelSize()) + "px");
  if (ratio != 1.0)
    key += '@' + QString::number(ratio);
  return key;
}
}  // namespace

TTagLook TagChipLook(const QString& tag)
{
  const TColor color = static_cast<TColor>(GetTagColor(tag));
  if (color != clNone)
    return ColoredTagLook(color);
  if (Params::IsZELKDarkTheme())
    return {clBtnFace, clBtnText, PlainChipOutline};
  return {PlainChipFill, clBlack, PlainChipOutline};
}

namespace
{
// One chip on its own transparent picture, at the density of the device it is drawn on.
QImage DrawChip(const QString& text, const QString& tag, const QFont& font, const QSize& size, qreal ratio,
                const QString& searchText)
{
  // A chip of 50 × 20 at ratio 2 gets 100 × 40 real pixels; with the ratio set on the picture, the
  // painter still works in 50 × 20.
  QImage chip(size * ratio, QImage::Format_ARGB32_Premultiplied);
  chip.setDevicePixelRatio(ratio);
  chip.fill(Qt::transparent);
  QPainter painter(&chip);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  const TTagLook colors = TagChipLook(tag);
  painter.setBrush(ColorToQColor(colors.Fill));
  const QRect rect(QPoint(0, 0), size);
  DrawRoundRect(painter, rect, int(std::lround(size.height() / 3.0)), colors.Outline);
  painter.setPen(ColorToQColor(colors.Text));
  DrawText(painter, text, rect, searchText, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  return chip;
}
}

QString CropTag(const QString& tag)
{
  if (tag.size() > MaxTagLength)
    return tag.left(CroppedLength) + QStringLiteral("...");
  return tag;
}

int DrawTags(QPainter& canvas, const QRect& rect, const QString& tags, bool fullTexts, bool measureOnly,
             const QString& searchText, bool fromRight)
{
  if (tags.isEmpty() || rect.width() <= 0)
    return 0;
  QStringList list;
  SetTextToStrings(list, tags);
  if (list.isEmpty())
    return 0;

  const QFont font = ChipFont(canvas.font());
  // Measured for the canvas's device, so the widths fit its resolution.
  const QFontMetrics metrics(font, canvas.device());
  const int height = metrics.height() + 5;
  QHash<QString, QImage>& cache = ChipCache();
  const qreal ratio = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;

  struct TChip
  {
    QString Tag;
    QString Text;
    int Width;
    bool Cached;
  };
  QList<TChip> chips;
  int total = 0;
  for (const QString& tag : list)
  {
    const QString text = fullTexts ? tag : CropTag(tag);
    // A chip that marks a search term is not the one the cache keeps; one the search text does
    // not mark is, so that typing a find text does not draw every chip of the list anew.
    const bool useCache = !fullTexts && (searchText.isEmpty() || SearchTextRanges(text, searchText).isEmpty());
    const auto cached = useCache ? cache.constFind(CacheKey(tag, font, ratio)) : cache.constEnd();
    // A cached picture gives its width without measuring the text. Rounding undoes a fractional
    // ratio: 51 at 1.5 is stored as 77 pixels, which is 51.33 and so 51 again.
    const int width = cached != cache.constEnd() ? int(std::lround(cached->deviceIndependentSize().width()))
                                                 : metrics.horizontalAdvance(text) + ChipPadding;
    chips.append({tag, text, width, useCache});
    // The gap after the last chip counts too: chips of 40 and 30 make 76.
    total += width + ChipGap;
  }
  if (measureOnly)
    return total;

  const int top = rect.top() + (rect.height() - height) / 2;
  canvas.save();
  // Intersecting keeps the clip the caller had set; restore brings it back.
  canvas.setClipRect(rect, Qt::IntersectClip);
  // In a rectangle from 0 with width 100, a first chip of 40 starts at 1 and the next at 44; from
  // the right it starts at 59 and the next one ends at 56.
  int x = fromRight ? rect.left() + rect.width() - 1 : rect.left() + 1;
  for (int i = 0; i < chips.size(); ++i)
  {
    // From the right the list is walked backwards, so the tags still read in their order.
    const TChip& chip = chips[fromRight ? chips.size() - 1 - i : i];
    const QString key = CacheKey(chip.Tag, font, ratio);
    QImage picture;
    // Looked up again, because a tag listed twice is cached by its first chip in this same loop.
    if (chip.Cached && cache.contains(key))
      picture = cache.value(key);
    else
    {
      // A picture bound for the cache is drawn without the search text, so no marks get into it.
      picture =
        DrawChip(chip.Text, chip.Tag, font, QSize(chip.Width, height), ratio, chip.Cached ? QString() : searchText);
      if (chip.Cached)
        cache.insert(key, picture);
    }
    if (fromRight)
      x -= chip.Width;
    canvas.drawImage(QPoint(x, top), picture);
    x = fromRight ? x - ChipGap : x + chip.Width + ChipGap;
  }
  canvas.restore();
  return total;
}

void ClearTagChips()
{
  ChipCache().clear();
}

int TagChipCount()
{
  return int(ChipCache().size());
}
