/*
 * Measures and paints the chips of a text document. The text layout asks intrinsicSize for the
 * room to keep and later has drawObject fill it; both take the text from the character's format
 * and use the document's default font, so the two must change together.
 */
#include "controls/TagChipObject.h"

#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/URLScan.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

QSizeF TTagChipObject::intrinsicSize(QTextDocument* document, int, const QTextFormat& format)
{
  const QString text = format.property(TextProperty).toString();
  const QFontMetrics metrics(document->defaultFont());
  // A text 40 pixels wide gets 52; the box is drawn 2 narrower, which leaves 5 on each side.
  return QSizeF(metrics.horizontalAdvance(text) + 12, Height);
}

void TTagChipObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                                const QTextFormat& format)
{
  const QString text = format.property(TextProperty).toString();
  const bool dark = Params::DarkModeIsEnabled();
  // The callback is optional, and calling an empty std::function would throw.
  const bool selected = IsSelected && IsSelected(position);
  QColor fill, ink, border;
  if (selected)
  {
    fill = dark ? ColorToQColor(clHighlight) : QColor(0x36, 0x9C, 0xE2);
    ink = ColorToQColor(clHighlightText);
  }
  else if (EmailMode)
  {
    fill = dark ? QColor(0x33, 0x33, 0x33) : QColor(0xEB, 0xEB, 0xEB);
    ink = ColorToQColor(clWindowText);
  }
  else
  {
    const int32_t color = TagColor ? TagColor(text) : GetTagColor(text);
    if (static_cast<TColor>(color) == clNone)
    {
      fill = ColorToQColor(clBtnFace);
      ink = ColorToQColor(clBtnText);
    }
    else
    {
      fill = ColorToQColor(static_cast<TColor>(color));
      ink = Brigtness(static_cast<TColor>(color)) >= 0.5 ? Qt::black : Qt::white;
    }
  }
  if (EmailMode)
    border = dark ? QColor(0xC8, 0xC8, 0xC8) : QColor(0xE0, 0xE0, 0xE0);
  else if (selected)
    border = QColor(0xE0, 0xE0, 0xE0);
  else
  {
    // A coloured tag's frame is a shade of its colour; an uncoloured one counts as white.
    const int32_t color = TagColor ? TagColor(text) : GetTagColor(text);
    // For an uncoloured tag the shade is taken from white, but the window colour decides its
    // direction.
    const TColor base = static_cast<TColor>(color) == clNone ? clWhite : static_cast<TColor>(color);
    const TColor test = static_cast<TColor>(color) == clNone ? clWindow : base;
    border = ColorToQColor(ChangeBrigtness(base, Brigtness(test) >= 0.5 ? -30 : 30));
  }
  // Comes after the ink is chosen, since it replaces it; a selected chip keeps its highlight ink.
  if (EmailMode && !selected && !IsEmailOrWName(text))
    ink = dark ? QColor(0xFF, 0x8E, 0x8E) : QColor(0xFF, 0, 0);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The half pixels put the one-pixel frame on pixel centres. A rectangle 20 high gives a box of
  // 19 in email mode, else 17.
  QRectF box = rect.adjusted(0.5, EmailMode ? 0.5 : 1.5, -1.5, EmailMode ? -0.5 : -1.5);
  QPainterPath path;
  path.addRoundedRect(box, 3.5, 3.5);
  painter->fillPath(path, fill);
  painter->setPen(border);
  painter->drawPath(path);
  painter->setPen(ink);
  painter->setFont(document->defaultFont());
  painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
  painter->restore();
}
