/*
 * Paints small pieces of the interface directly with QPainter: category squares, priority bars,
 * tag buttons, tab captions and wizard steps. Colours are kept as TColor and converted to QColor
 * where they are painted. The rounded shapes are filled with the brush the canvas already has, so
 * a caller sets the brush before DrawRoundRect or FillRoundRect. Functions that change the
 * painter's pen, font or hints save its state and restore it before they return.
 */
#include "foundation/ui/CustomDraw.h"

#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace
{
// TColor keeps blue in the high byte and red in the low one: 0xE29C36 is red 0x36, green 0x9C,
// blue 0xE2.
constexpr TColor SelectedTagFill = 0xE29C36;
constexpr TColor TagOutline = 0xE0E0E0;
constexpr TColor TabHoverText = 0xD59D31;
constexpr TColor DarkTabHoverText = 0xFEB858;
constexpr TColor WizardText = 0x333333;
constexpr TColor LaterStepText = 0x999999;
const QString Ellipsis = QStringLiteral("...");

}

// The colour already painted at a logical point. It can be read only when the canvas paints on a
// QImage; for other devices, or a point outside the image, the window colour stands in.
TColor CanvasPixel(const QPainter& canvas, int x, int y)
{
  if (canvas.device() && canvas.device()->devType() == QInternal::Image)
  {
    const auto* image = static_cast<const QImage*>(canvas.device());
    // From logical to image pixels: x 10 under a translation of 5 at a pixel ratio of 2 is read at
    // 30.
    const QPoint p = (canvas.transform().map(QPointF(x, y)) * image->devicePixelRatio()).toPoint();
    if (image->valid(p))
      return QColorToColor(image->pixelColor(p));
  }
  return ColorToRGB(clWindow);
}

namespace
{
// A pen is centred on the line it draws, so the rectangle shrinks by half its width on each side:
// with a pen of 1, edges at 0 and 20 move to 0.5 and 19.5 and the stroke stays inside.
QRectF PenRect(const QRect& rect, qreal penWidth)
{
  const qreal half = penWidth / 2;
  return QRectF(rect).adjusted(half, half, -half, -half);
}
}

// Black text on a bright fill and white on a dark one; the outline is the fill moved 30 towards
// the text's side.
TTagLook ColoredTagLook(TColor color)
{
  if (ColorBrightness(color) >= 0.5)
    return {color, clBlack, ChangeBrigtness(color, -30)};
  return {color, clWhite, ChangeBrigtness(color, 30)};
}

int SPix(const QPainter& canvas, int pixels)
{
  return SPix(pixels, canvas.device() ? canvas.device()->logicalDpiY() : 96.0);
}

void DrawCategory(QPainter& canvas, int x, int y, TColor color, int size)
{
  if (color == clNone)
    return;
  // Read the background before the fills below cover it: the outline is darker than the colour on
  // a bright background and lighter on a dark one.
  const TColor outline = ChangeBrigtness(color, ColorBrightness(CanvasPixel(canvas, x, y)) >= 0.5 ? -24 : 24);
  canvas.fillRect(QRect(x, y, size, size), ColorToQColor(outline));
  canvas.fillRect(QRect(x + 1, y + 1, size - 2, size - 2), ColorToQColor(color));
}

QIcon CategoryIcon(TColor color, int size)
{
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawCategory(painter, 0, 0, color, size);
  return QIcon(QPixmap::fromImage(image));
}

// A priority below 1 gives a fully transparent icon of the same size, and one above 3 counts as 3.
QIcon PriorityIcon(int priority, int size)
{
  static constexpr TColor Colours[] = {0x00C0F0, 0x0080F0, 0x0000D0};  // $BBGGRR: amber to red
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (priority >= 1)
  {
    const int level = std::min(priority, 3);
    QPainter painter(&image);
    const QColor colour = ColorToQColor(Colours[level - 1]);
    // Three bars of rising height, as many filled as the priority's level.
    const int bar = std::max(1, size / 4);
    // At size 16 the bars are 4 wide with gaps of 2, so they start at 0, 6 and 12 and are 8, 12
    // and 16 high. Bars above the level are drawn in faint black.
    for (int i = 0; i < 3; ++i)
    {
      const int height = size * (i + 2) / 4;
      const QRect rect(i * (bar + std::max(1, bar / 2)), size - height, bar, height);
      painter.fillRect(rect, i < level ? colour : QColor(0, 0, 0, 40));
    }
  }
  return QIcon(QPixmap::fromImage(image));
}

// With clNone the canvas keeps its own pen. The radius is scaled to the device here; the rectangle
// is used as given.
void DrawRoundRect(QPainter& canvas, const QRect& rect, int radius, TColor penColor)
{
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  if (penColor != clNone)
    canvas.setPen(QPen(ColorToQColor(penColor), 1));
  const qreal scaled = SPix(canvas, radius);
  canvas.drawRoundedRect(PenRect(rect, canvas.pen().widthF()), scaled, scaled);
  canvas.restore();
}

void FillRoundRect(QPainter& canvas, const QRect& rect, int radius)
{
  DrawRoundRect(canvas, rect, radius, QColorToColor(canvas.brush().color()));
}

QFont EmphasisFont(QFont font)
{
  font.setWeight(font.family() == QLatin1String("Segoe UI") ? QFont::DemiBold : QFont::Bold);
  return font;
}

// Shortens the caption from its end until it fits with the dots. When not even the dots fit they
// are returned all the same, and comparing with them is what ends the loop.
QString FitTagCaption(const QFontMetrics& metrics, QString caption, int width)
{
  if (caption.isEmpty() || metrics.horizontalAdvance(caption) <= width)
    return caption;
  caption.chop(1);
  caption += Ellipsis;
  while (metrics.horizontalAdvance(caption) > width && caption != Ellipsis)
  {
    // Four characters are the three dots and one letter of the caption: "Wor..." becomes "Wo...".
    caption.chop(qMin<qsizetype>(4, caption.size()));
    caption += Ellipsis;
  }
  return caption;
}

// The parent's background is painted first, so that it shows outside the rounded corners.
// Selection takes precedence over the tag's own colour, and a tag without one looks like a plain
// button.
void PaintTagBtnBack(QAbstractButton* button, QPainter& canvas, bool selected, const QRect& rect)
{
  const QWidget* parent = button->parentWidget() ? button->parentWidget() : button;
  canvas.fillRect(rect, parent->palette().color(parent->backgroundRole()));
  QRect r = rect.adjusted(0, 1, 0, -1);
  canvas.save();
  canvas.setFont(button->font());

  const TColor color = static_cast<TColor>(GetTagColor(button->text()));
  TTagLook look{clBtnFace, clBtnText, TagOutline};
  if (selected)
    look = {Params::IsZELKDarkTheme() ? clHighlight : SelectedTagFill, clHighlightText, TagOutline};
  else if (color != clNone)
    look = ColoredTagLook(color);
  canvas.setBrush(ColorToQColor(look.Fill));
  DrawRoundRect(canvas, r, 7, look.Outline);

  const int border = button->contentsMargins().left();
  r.adjust(border, border - 2, -border, -border + 1);
  // The first direct child widget is taken for the close button, and its width is kept free of
  // text.
  if (const QWidget* closeButton = button->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    r.setWidth(r.width() - closeButton->width());
  const QString caption = FitTagCaption(QFontMetrics(canvas.font(), canvas.device()), button->text(), r.width());
  canvas.setPen(ColorToQColor(look.Text));
  canvas.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption);
  canvas.restore();
}

void TabBtnDrawText(QAbstractButton* button, QPainter& canvas, const QRect& rect)
{
  QFont font = button->font();
  // The font comes from the first top-level window that has a widget named TopPan at any depth;
  // without one the button's own font stays.
  for (const QWidget* window : QApplication::topLevelWidgets())
    if (const QWidget* topPan = window->findChild<QWidget*>(QStringLiteral("TopPan")))
    {
      font = topPan->font();
      break;
    }
  if (button->isChecked())
    font = EmphasisFont(font);
  canvas.save();
  canvas.setFont(font);
  QColor color = button->palette().color(QPalette::ButtonText);
  if (button->underMouse())
    color = ColorToQColor(Params::IsZELKDarkTheme() ? DarkTabHoverText : TabHoverText);
  canvas.setPen(color);
  QString caption = button->text();
  caption.remove(u'&');
  const QRect textRect = rect.translated(0, -1);
  canvas.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, caption);
  if (button->isChecked())
  {
    // Measured with the emphasised font and without the "&", as the caption is drawn, so the line
    // is as wide as the text. It fills the button's two lowest pixel rows.
    const int width = QFontMetrics(font, canvas.device()).horizontalAdvance(caption);
    const QRect client = button->rect();
    canvas.fillRect(QRect(textRect.center().x() - width / 2, client.bottom() - 1, width, 2),
                    ColorToQColor(clHighlight));
  }
  canvas.restore();
}

void WizardSetFonts(QWidget* control)
{
  QFont font = control->font();
  font.setPixelSize(SPix(control, 13));
  control->setFont(font);
  QPalette palette = control->palette();
  palette.setColor(QPalette::WindowText, ColorToQColor(WizardText));
  palette.setColor(QPalette::Text, ColorToQColor(WizardText));
  control->setPalette(palette);
  // Runs after the control's font is set, so that labels inheriting it are emphasised at the new
  // size. Only labels tied to an input as its buddy are changed.
  for (QLabel* label : control->findChildren<QLabel*>())
    if (label->buddy())
      label->setFont(EmphasisFont(label->font()));
}

void WizardDrawStepItems(QPainter& canvas, const QListWidget* list, int index, int currentStep, const QRect& rect,
                         const QIcon& arrow)
{
  canvas.save();
  canvas.fillRect(rect, list->palette().color(QPalette::Base));
  const QListWidgetItem* item = list->item(index);
  const int data = item ? item->data(Qt::UserRole).toInt() : 0;
  // An item may carry its step number, so that several rows can belong to one step; without one,
  // or with 0, the row number counts.
  const int step = data != 0 ? data : index;
  if (step > currentStep)
  {
    canvas.setFont(list->font());
    canvas.setPen(ColorToQColor(LaterStepText));
  }
  else
  {
    canvas.setFont(EmphasisFont(list->font()));
    canvas.setPen(ColorToQColor(clWindowText));
  }
  // The indent of 24 leaves room for the arrow, 16 wide, at the left edge.
  if (item)
    canvas.drawText(rect.adjusted(SPix(canvas, 24), SPix(canvas, 3), 0, 0), Qt::AlignLeft | Qt::AlignTop, item->text());
  if (step == currentStep && !arrow.isNull())
  {
    const int size = SPix(canvas, 16);
    arrow.paint(&canvas, QRect(rect.left(), rect.top() + (rect.height() - size) / 2, size, size));
  }
  canvas.restore();
}
