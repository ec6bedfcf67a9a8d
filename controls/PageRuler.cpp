/*
 * Draws a page's scale, margins, tab stops and paragraph indents and lets the mouse move them.
 * Values are kept in page pixels; FScale and FOffset relate them to places on the widget, in
 * painting and in reading the mouse. A press puts what is dragged into FDrag, moves change its
 * value, and the release calls the matching callback. During a drag SetPage, SetIndents and
 * SetTabs are ignored. Indents and stops belong to a horizontal ruler and show once SetIndents has
 * been called.
 */
#include "controls/PageRuler.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace
{
// How near a margin's edge the mouse grips it, in the ruler's pixels at 96 per inch.
constexpr double GripDistance = 4;
// The narrowest column of text a drag leaves, in page pixels.
constexpr double NarrowestColumn = 20;
// How far above or below the ruler a dragged tab stop is off it, in the ruler's pixels at 96
// per inch.
constexpr double OffDistance = 10;
// The ruler's thickness across, at 96 per inch.
constexpr int HorizontalThickness = 25;
constexpr int VerticalThickness = 19;
}

TSclRVRuler::TSclRVRuler(Qt::Orientation orientation, QWidget* parent)
  : QWidget(parent), FOrientation(orientation),
    FInches(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem), FPixelsPerInch(logicalDpiY())
{
  // Moves without a button held must arrive too, for the cursor that shows a grip.
  setMouseTracking(true);
  UpdateThickness();
}

void TSclRVRuler::SetPixelsPerInch(double pixelsPerInch)
{
  FPixelsPerInch = pixelsPerInch;
  UpdateThickness();
  update();
}

void TSclRVRuler::UpdateThickness()
{
  if (FOrientation == Qt::Horizontal)
    setFixedHeight(qRound(Px(HorizontalThickness)));
  else
    setFixedWidth(qRound(Px(VerticalThickness)));
}

QSize TSclRVRuler::sizeHint() const
{
  const int along = qRound(Px(200));
  return FOrientation == Qt::Horizontal ? QSize(along, qRound(Px(HorizontalThickness)))
                                        : QSize(qRound(Px(VerticalThickness)), along);
}

void TSclRVRuler::SetPage(double length, double startMargin, double endMargin)
{
  if (FDrag != dNone)
    return;  // the user's drag decides until it ends
  FLength = length;
  FStart = startMargin;
  FEnd = endMargin;
  update();
}

void TSclRVRuler::SetView(double scale, double offset)
{
  FScale = scale;
  FOffset = offset;
  update();
}

double TSclRVRuler::Along(const QPointF& point) const
{
  return FOrientation == Qt::Horizontal ? point.x() : point.y();
}

void TSclRVRuler::SetIndents(double left, double firstLine, double right)
{
  if (FDrag != dNone)
    return;
  FIndents = true;
  FIndentLeft = left;
  FIndentFirst = firstLine;
  FIndentRight = right;
  update();
}

void TSclRVRuler::SetTabs(const QList<QTextOption::Tab>& tabs)
{
  // FTab is an index into this list, so the list must not be replaced during a drag.
  if (FDrag != dNone)
    return;
  FTabs = tabs;
  update();
}

// The stop whose mark is at a point of the ruler's lower half; -1 for none.
int TSclRVRuler::TabAt(const QPointF& point) const
{
  if (!FIndents || FOrientation != Qt::Horizontal || point.y() < height() * 0.5)
    return -1;
  for (qsizetype i = 0; i < FTabs.size(); ++i)
    if (std::abs(point.x() - ToRuler(FStart + FTabs[i].position)) <= Px(GripDistance))
      return int(i);
  return -1;
}

bool TSclRVRuler::OffRuler(const QPointF& point) const
{
  // Only the distance across counts: a stop dragged past the ruler's left or right end is not off
  // it, and mouseMoveEvent holds it within the column.
  return point.y() < -Px(OffDistance) || point.y() > height() + Px(OffDistance);
}

TSclRVRuler::TDrag TSclRVRuler::Grip(const QPointF& point) const
{
  const double along = Along(point);
  const auto near = [&](double page) { return std::abs(along - ToRuler(page)) <= Px(GripDistance); };
  // The first line's mark hangs from the top, the other indents stand on the bottom; the
  // margins are taken between them.
  if (FIndents && FOrientation == Qt::Horizontal)
  {
    // With no indents, two marks stand right at the start margin's edge, so the height decides: on
    // a ruler 25 high, above 10 is the first line, below 15 the left indent, and between them the
    // margin.
    const bool upper = point.y() < height() * 0.4;
    const bool lower = point.y() > height() * 0.6;
    if (upper && near(FStart + FIndentLeft + FIndentFirst))
      return dIndentFirst;
    if (lower && near(FStart + FIndentLeft))
      return dIndentLeft;
    if (lower && near(FLength - FEnd - FIndentRight))
      return dIndentRight;
  }
  if (std::abs(along - ToRuler(FStart)) <= Px(GripDistance))
    return dStart;
  if (FOrientation == Qt::Horizontal && std::abs(along - ToRuler(FLength - FEnd)) <= Px(GripDistance))
    return dEnd;
  return dNone;
}

void TSclRVRuler::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  const bool horizontal = FOrientation == Qt::Horizontal;
  const double across = horizontal ? height() : width();
  const double extent = horizontal ? width() : height();
  painter.fillRect(rect(), palette().color(QPalette::Button));
  const auto band = [&](double from, double to, const QColor& color) {
    from = std::max(0.0, ToRuler(from));
    to = std::min(extent, ToRuler(to));
    if (to <= from)
      return;
    const double inset = Px(4);
    const QRectF area = horizontal ? QRectF(from, inset, to - from, across - 2 * inset)
                                   : QRectF(inset, from, across - 2 * inset, to - from);
    painter.fillRect(area, color);
  };
  // A vertical ruler draws no page end and no end margin: both bands run to the widget's edge,
  // turned back into page pixels here because band takes those.
  const double pageEnd = horizontal ? FLength : (extent - FOffset) / FScale;
  band(0, pageEnd, palette().color(QPalette::Mid));
  band(FStart, horizontal ? FLength - FEnd : pageEnd, palette().color(QPalette::Base));

  // A mark every quarter of a centimetre or eighth of an inch from the text's start, numbered
  // at every whole one.
  const double unit = (FInches ? 96.0 : 96.0 / 2.54) * FScale;
  const int parts = FInches ? 8 : 4;
  painter.setPen(palette().color(QPalette::Text));
  QFont font = painter.font();
  font.setPixelSize(std::max(1, qRound(Px(9))));
  painter.setFont(font);
  const double origin = ToRuler(FStart);
  // Steps count from the text's start and are negative before it. With the origin at 100 and marks
  // 12 apart, -100 / 12 rounds down to -9; rounding outward covers both edges.
  const int first = int(std::floor(-origin / (unit / parts)));
  const int last = int(std::ceil((extent - origin) / (unit / parts)));
  for (int step = first; step <= last; ++step)
  {
    const double at = origin + step * unit / parts;
    if (step % parts == 0)
    {
      if (step == 0)
        continue;
      // Numbers grow both ways from the text's start, which has none itself.
      const QString number = QString::number(std::abs(step / parts));
      const double half = Px(10);
      const QRectF box = horizontal ? QRectF(at - half, 0, 2 * half, across) : QRectF(0, at - half, across, 2 * half);
      painter.drawText(box, Qt::AlignCenter, number);
    }
    else
    {
      // The half unit gets the longer mark: step 4 of 8 for inches, step 2 of 4 for centimetres.
      const double mark = step % (parts / 2) == 0 ? across / 4 : across / 8;
      if (horizontal)
        painter.drawLine(QPointF(at, across / 2 - mark / 2), QPointF(at, across / 2 + mark / 2));
      else
        painter.drawLine(QPointF(across / 2 - mark / 2, at), QPointF(across / 2 + mark / 2, at));
    }
  }
  PaintTabs(painter);
  PaintIndents(painter);
}

// Each stop's mark as the corner square shows its kind: a foot along the bottom and a stem up
// from where the text aligns. A stop dragged off the ruler is no longer shown.
void TSclRVRuler::PaintTabs(QPainter& painter) const
{
  if (!FIndents || FOrientation != Qt::Horizontal)
    return;
  painter.save();
  painter.setPen(QPen(palette().color(QPalette::ButtonText), Px(2), Qt::SolidLine, Qt::FlatCap));
  const double base = height() - Px(4), top = base - Px(6);
  const double foot = Px(6), half = Px(4);
  for (qsizetype i = 0; i < FTabs.size(); ++i)
  {
    if (i == FTab && FTabOff)
      continue;
    const double at = ToRuler(FStart + FTabs[i].position);
    const QTextOption::TabType kind = FTabs[i].type;
    // The foot runs to the right from a left stop, to the left from a right one and to both sides
    // for the centre and delimiter kinds; the delimiter also gets a dot.
    const double left = kind == QTextOption::LeftTab ? at : kind == QTextOption::RightTab ? at - foot : at - half;
    const double right = kind == QTextOption::LeftTab ? at + foot : kind == QTextOption::RightTab ? at : at + half;
    painter.drawLine(QPointF(at, top), QPointF(at, base));
    painter.drawLine(QPointF(left, base), QPointF(right, base));
    if (kind == QTextOption::DelimiterTab)
      painter.drawPoint(QPointF(at + Px(3), top + Px(2)));
  }
  painter.restore();
}

// The marks of the paragraph's indents: the first line's above, the left and right ones below.
void TSclRVRuler::PaintIndents(QPainter& painter) const
{
  if (!FIndents || FOrientation != Qt::Horizontal)
    return;
  const double bottom = height() - Px(2);
  // With down set the triangle hangs near the top with its tip downward; otherwise it stands near
  // the bottom with its tip up.
  const auto mark = [&](double at, bool down) {
    const double tip = down ? Px(10) : bottom - Px(8);
    const double base = down ? Px(4) : bottom;
    const QPointF points[3] = {{at, tip}, {at - Px(4), base}, {at + Px(4), base}};
    painter.drawPolygon(points, 3);
  };
  painter.setPen(palette().color(QPalette::Dark));
  painter.setBrush(palette().color(QPalette::Button));
  mark(ToRuler(FStart + FIndentLeft + FIndentFirst), true);
  mark(ToRuler(FStart + FIndentLeft), false);
  mark(ToRuler(FLength - FEnd - FIndentRight), false);
}

void TSclRVRuler::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  // An indent mark wins over everything else; a margin found here is only a candidate, which a tab
  // stop at the same point replaces.
  FDrag = Grip(event->position());
  if (FDrag != dNone && FDrag != dStart && FDrag != dEnd)
    return;
  // A stop's mark before a margin's edge; a click on the text column elsewhere places a stop.
  const QPointF point = event->position();
  FTabOff = false;
  FTab = TabAt(point);
  if (FTab < 0 && FDrag == dNone && FIndents && FOrientation == Qt::Horizontal)
  {
    const double page = (point.x() - FOffset) / FScale;
    if (page > FStart && page < FLength - FEnd)
    {
      // The new stop goes to the end of the list and is dragged at once, so the same press can
      // still move it; the release sorts it in. With FStart 96, a click at page pixel 200.4 puts
      // it at 104.
      FTabs.append(QTextOption::Tab(std::round(page - FStart), FTabKind,
                                    FTabKind == QTextOption::DelimiterTab ? QChar('.') : QChar()));
      FTab = int(FTabs.size() - 1);
    }
  }
  if (FTab >= 0)
  {
    FDrag = dTab;
    update();
  }
}

void TSclRVRuler::mouseMoveEvent(QMouseEvent* event)
{
  const double along = Along(event->position());
  if (FDrag == dNone)
  {
    const bool grip = Grip(event->position()) != dNone;
    setCursor(!grip ? Qt::ArrowCursor : FOrientation == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    return;
  }
  const double page = (along - FOffset) / FScale;
  const double column = FLength - FStart - FEnd;
  // The upper limits go through std::max, since std::clamp needs them not below the lower ones,
  // which a narrow page could bring about. The first line's indent counts from the left indent:
  // with that at 40 it goes down to -40, the margin itself. In a column of 600 without a right
  // indent, the left one gets at most 580.
  if (FDrag == dTab)
  {
    FTabOff = OffRuler(event->position());
    FTabs[FTab].position = std::round(std::clamp(page - FStart, 0.0, std::max(0.0, column)));
  }
  else if (FDrag == dIndentLeft)
    FIndentLeft = std::clamp(page - FStart, 0.0, std::max(0.0, column - FIndentRight - NarrowestColumn));
  else if (FDrag == dIndentFirst)
    FIndentFirst = std::clamp(page - FStart - FIndentLeft, -FIndentLeft,
                              std::max(-FIndentLeft, column - FIndentLeft - FIndentRight));
  else if (FDrag == dIndentRight)
    FIndentRight = std::clamp(FLength - FEnd - page, 0.0, std::max(0.0, column - FIndentLeft - NarrowestColumn));
  else if (FDrag == dStart)
  {
    // A vertical ruler has no end margin to keep clear of, so its start margin is practically
    // unlimited.
    const double room = FOrientation == Qt::Horizontal ? FLength - FEnd - NarrowestColumn : 1e9;
    FStart = std::clamp(page, 0.0, std::max(0.0, room));
  }
  else
    FEnd = std::clamp(FLength - page, 0.0, std::max(0.0, FLength - FStart - NarrowestColumn));
  update();
}

void TSclRVRuler::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || FDrag == dNone)
    return;
  if (FDrag == dTab)
  {
    // Stops stand in the order of their places, one at a place.
    const QTextOption::Tab moved = FTabs.takeAt(FTab);
    const bool off = OffRuler(event->position());
    // Reset before the callback, since a SetTabs call from the handler would be ignored while
    // FDrag is set.
    FDrag = dNone;
    FTab = -1;
    FTabOff = false;
    const auto at = std::find_if(FTabs.begin(), FTabs.end(),
                                 [&](const QTextOption::Tab& tab) { return tab.position >= moved.position; });
    if (!off)
    {
      if (at != FTabs.end() && at->position == moved.position)
        *at = moved;
      else
        FTabs.insert(at, moved);
    }
    update();
    if (OnTabsChanged)
      OnTabsChanged();
    return;
  }
  const bool indent = FDrag == dIndentLeft || FDrag == dIndentFirst || FDrag == dIndentRight;
  // Cleared first here too, so that the handler can pass new values in through SetPage or
  // SetIndents.
  FDrag = dNone;
  const std::function<void()>& changed = indent ? OnIndentChanged : OnMarginChanged;
  if (changed)
    changed();
}
