/*
 * Draws a pop-up grid for picking an hour and a minute, and turns clicks on it into values for the
 * combo that owns it. The selector holds the two numbers, while the time format, the button
 * captions and whether a time is shown are read from the combo whenever they are needed. Painting
 * and hit testing share the same rectangle functions, so what is drawn is what can be clicked.
 * CalcSize has to run before the pop-up is used, because the cells are offset by HWidth and the
 * buttons are placed from the widget's size.
 */
#include "controls/TimeSelector.h"

#include "controls/MyTimeCombo.h"
#include "foundation/core/Clock.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/Scaling.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

namespace
{
// The caption font of the grid: a cell height of about 13 pixels at 96 dpi.
QFont CaptionFont(const QFont& base, int pixels)
{
  QFont font = base;
  font.setPixelSize(pixels);
  return font;
}
}

// The combo becomes the Qt parent and so deletes the selector; it must not be null, as FCombo is
// used unchecked. Mouse tracking delivers moves with no button held, which the hover colour of the
// buttons needs.
TTimeSelector::TTimeSelector(TMyTimeCombo* combo) : QWidget(combo, Qt::Popup | Qt::FramelessWindowHint), FCombo(combo)
{
  setObjectName("TimeSelector");
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  hide();
}

int TTimeSelector::S(int pixels) const
{
  return SPix(this, pixels);
}

// Looks for the AM/PM marker in the format in either case: "h:mm AP" gives the 12-hour layout,
// "HH:mm:ss" the 24-hour one. Nothing is cached, so a changed format also changes the cell
// positions at once.
bool TTimeSelector::Is12Hour() const
{
  return FCombo->FormatSettings().LongTimeFormat.contains(QStringLiteral("ap"), Qt::CaseInsensitive);
}

bool TTimeSelector::ShowsTime() const
{
  return !FCombo->currentText().isEmpty();
}

// Clamps first, so 25 becomes 23. With an empty box even an unchanged value is stored and
// reported; otherwise a click on hour 0 while FHoursValue is already 0 would never produce a time.
void TTimeSelector::SetHoursValue(int value)
{
  value = std::clamp(value, 0, 23);
  if (value == FHoursValue && ShowsTime())
    return;
  FHoursValue = value;
  update();
  if (OnHoursChanged)
    OnHoursChanged();
}

void TTimeSelector::SetMinutesValue(int value)
{
  value = std::clamp(value, 0, 59);
  if (value == FMinutesValue && ShowsTime())
    return;
  FMinutesValue = value;
  update();
  if (OnMinutesChanged)
    OnMinutesChanged();
}

void TTimeSelector::SetValuesSilently(int hours, int minutes)
{
  FHoursValue = std::clamp(hours, 0, 23);
  FMinutesValue = std::clamp(minutes, 0, 59);
  update();
}

// Measures in the font paintEvent uses for the button captions; the two must stay the same or the
// captions will not fit their buttons.
int TTimeSelector::ButtonTextWidth(const QString& caption) const
{
  return QFontMetrics(CaptionFont(font(), S(13))).horizontalAdvance(caption);
}

void TTimeSelector::CalcSize()
{
  const QFontMetrics metrics(CaptionFont(font(), S(13)));
  // The column for the two row labels is as wide as the wider label plus a margin, and every cell
  // is shifted right by it.
  HWidth = std::max(metrics.horizontalAdvance(HoursChar), metrics.horizontalAdvance(MinutesChar)) + S(18);
  const bool buttons = !FCombo->OKString.isEmpty() || !FCombo->NoneString.isEmpty() || !FCombo->NowString.isEmpty();
  resize(S(334) + HWidth, S(121) + (buttons ? S(40) : 0));
}

// Takes right and bottom as exclusive edges. QRect built from two points includes both of them,
// hence the minus one: edges 16 and 38 give a width of 22.
QRect TTimeSelector::Edges(int left, int top, int right, int bottom) const
{
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect TTimeSelector::HourCellRect(int i) const
{
  const int column = Is12Hour() ? i % 12 : i % 12;
  // In the 12-hour layout the upper row belongs to AM and PM, so all the hours go in the lower
  // one. In the 24-hour layout 0 to 11 are above and 12 to 23 below: hour 14 is in column 2 of the
  // lower row.
  const bool lower = Is12Hour() || i >= 12;
  return Edges(S(25 * column + 16) + HWidth, lower ? S(46) : S(17), S(25 * column + 38) + HWidth,
               lower ? S(65) : S(36));
}

QRect TTimeSelector::MinuteCellRect(int i) const
{
  return Edges(S(25 * i + 16) + HWidth, S(79), S(25 * i + 38) + HWidth, S(98));
}

QRect TTimeSelector::AMRect() const
{
  const int left = S(15) + HWidth;
  return Edges(left, S(10), left + S(60), S(10) + S(30));
}

QRect TTimeSelector::PMRect() const
{
  const int left = S(81) + HWidth;
  return Edges(left, S(10), left + S(60), S(10) + S(30));
}

QRect TTimeSelector::OKRect() const
{
  if (FCombo->OKString.isEmpty())
    return {};
  const int w = ButtonTextWidth(FCombo->OKString);
  return Edges(width() - w - S(60), height() - S(45), width() - S(20), height() - S(15));
}

QRect TTimeSelector::NoneRect() const
{
  if (FCombo->NoneString.isEmpty())
    return {};
  const int w = ButtonTextWidth(FCombo->NoneString);
  // Placed first as if it were the right-most button, then moved left when there is an OK button:
  // one 60 pixels wide moves it by 70.
  QRect r = Edges(width() - w - S(60), height() - S(45), width() - S(20), height() - S(15));
  const QRect ok = OKRect();
  if (!ok.isEmpty())
    r.translate(-(ok.width() + 10), 0);
  return r;
}

QRect TTimeSelector::NowRect() const
{
  if (FCombo->NowString.isEmpty())
    return {};
  const int w = ButtonTextWidth(FCombo->NowString);
  return Edges(S(20), height() - S(45), w + S(60), height() - S(15));
}

void TTimeSelector::paintEvent(QPaintEvent*)
{
  QPainter canvas(this);
  const QPalette& palette = this->palette();
  const QColor window = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  canvas.fillRect(rect(), window);
  canvas.setPen(ColorToQColor(clActiveBorder));
  canvas.drawRect(rect().adjusted(0, 0, -1, -1));

  const bool twelve = Is12Hour();
  canvas.setFont(CaptionFont(font(), S(13)));
  canvas.setPen(text);
  canvas.drawText(Edges(S(20), 0, S(20) + HWidth, (twelve ? S(67) : S(38)) - 5), Qt::AlignBottom | Qt::AlignLeft,
                  HoursChar);
  canvas.drawText(Edges(S(20), S(65), S(20) + HWidth, S(99) - 5), Qt::AlignBottom | Qt::AlignLeft, MinutesChar);
  canvas.setFont(font());

  // With no None caption a half of the day is marked even while the box is empty. The hour and
  // minute cells ask ShowsTime() instead and stay unmarked then.
  const bool showsTime = ShowsTime() || FCombo->NoneString.isEmpty();
  if (twelve)
  {
    const QLocale locale = FCombo->FormatSettings().Locale;
    auto radio = [&](QPoint at, bool checked, const QString& caption, QPoint textAt) {
      QStyleOptionButton option;
      option.initFrom(this);
      option.rect = QRect(at, QSize(S(13), S(13)));
      option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
      canvas.fillRect(option.rect, window);
      style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &canvas, this);
      canvas.setPen(text);
      canvas.drawText(QRect(textAt, QSize(S(60), S(20))), Qt::AlignLeft | Qt::AlignVCenter, caption);
    };
    radio(QPoint(S(22) + HWidth, S(18)), showsTime && FHoursValue < 12, locale.amText(), QPoint(S(38) + HWidth, S(14)));
    radio(QPoint(S(85) + HWidth, S(18)), showsTime && FHoursValue >= 12, locale.pmText(),
          QPoint(S(101) + HWidth, S(14)));
  }

  const QColor highlight = palette.color(QPalette::Highlight);
  const QColor highlightText = palette.color(QPalette::HighlightedText);
  auto cell = [&](const QRect& r, const QString& label, bool current) {
    canvas.fillRect(r, current ? highlight : window);
    canvas.setPen(current ? highlightText : text);
    canvas.drawText(r.adjusted(0, 0, 0, -S(1)), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, label);
  };
  const int hours = twelve ? 12 : 24;
  // Cells are numbered from 0 in both layouts, so 15 hours marks cell 3 in the 12-hour one, and
  // cell 0 is labelled 12.
  const int currentHour = twelve ? FHoursValue % 12 : FHoursValue;
  for (int i = 0; i < hours; ++i)
    cell(HourCellRect(i), QString::number(twelve && i == 0 ? 12 : i), ShowsTime() && i == currentHour);
  // A minute cell is marked only on an exact match: at 35 the eighth cell is marked, at 37 none.
  for (int i = 0; i < 12; ++i)
    cell(MinuteCellRect(i), QStringLiteral("%1").arg(5 * i, 2, 10, QLatin1Char('0')),
         ShowsTime() && FMinutesValue == 5 * i);

  const bool lightWindow = ColorBrightness(QColorToColor(window)) >= 0.5;
  auto button = [&](const QRect& r, const QString& caption) {
    if (r.isEmpty())
      return;
    if (r.contains(FMouse))
    {
      canvas.fillRect(r, lightWindow ? QColor(0x31, 0x9D, 0xD5) : highlight);
      canvas.setPen(Qt::white);
    }
    else
    {
      canvas.fillRect(r, palette.color(QPalette::Button));
      canvas.setPen(ColorToQColor(clActiveBorder));
      canvas.drawRect(r.adjusted(0, 0, -1, -1));
      canvas.setPen(palette.color(QPalette::ButtonText));
    }
    canvas.setFont(CaptionFont(font(), S(13)));
    canvas.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption);
  };
  button(OKRect(), FCombo->OKString);
  button(NoneRect(), FCombo->NoneString);
  button(NowRect(), FCombo->NowString);
}

void TTimeSelector::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint at = event->position().toPoint();
  // Repaints a button only when the pointer enters or leaves it. update() merely schedules the
  // painting, so FMouse already holds the new point when paintEvent compares against it.
  for (const QRect& r : {OKRect(), NoneRect(), NowRect()})
    if (!r.isEmpty() && r.contains(at) != r.contains(FMouse))
      update(r);
  FMouse = at;
}

void TTimeSelector::mousePressEvent(QMouseEvent* event)
{
  const QPoint at = event->position().toPoint();
  if (!rect().contains(at))
  {
    // A press outside the pop-up closes it.
    FCombo->MyCloseUp();
    return;
  }
  // Assumes a hit; each branch below returns with the flag set, and only a press on blank space
  // reaches the end and clears it. A double click there therefore leaves the pop-up open.
  CanClose = true;
  const bool twelve = Is12Hour();
  for (int i = 0; i < (twelve ? 12 : 24); ++i)
    if (HourCellRect(i).contains(at))
    {
      // Keeps the half of the day in the 12-hour layout: with 15 hours set, cell 4 gives 16 and
      // cell 0 gives 12; with 9 set, cell 0 gives 0.
      SetHoursValue(twelve && FHoursValue >= 12 ? i + 12 : i);
      return;
    }
  for (int i = 0; i < 12; ++i)
    if (MinuteCellRect(i).contains(at))
    {
      SetMinutesValue(5 * i);
      return;
    }
  // AM and PM move the hour by 12 and leave the minute alone: 15 becomes 3 on AM, 9 becomes 21 on
  // PM. From an empty box at 0:00 they give 0 and 12.
  const bool emptyZero = !ShowsTime() && FHoursValue == 0 && FMinutesValue == 0;
  if (twelve && AMRect().contains(at))
  {
    SetHoursValue(emptyZero ? 0 : FHoursValue >= 12 ? FHoursValue - 12 : FHoursValue);
    return;
  }
  if (twelve && PMRect().contains(at))
  {
    SetHoursValue(emptyZero ? 12 : FHoursValue < 12 ? FHoursValue + 12 : FHoursValue);
    return;
  }
  // A button without a caption has a null rectangle, which contains no point, so it needs no
  // separate test here.
  if (NoneRect().contains(at))
  {
    FCombo->SetNone();
    DoubleClickAction();
    return;
  }
  if (NowRect().contains(at))
  {
    // The clock is read once, so the hour and minute belong to the same moment even when the
    // minute is about to turn.
    const QTime now = Clock::Now().ToQDateTime().time();
    SetHoursValue(now.hour());
    SetMinutesValue(now.minute());
    DoubleClickAction();
    return;
  }
  if (OKRect().contains(at))
  {
    DoubleClickAction();
    return;
  }
  CanClose = false;
}

void TTimeSelector::mouseDoubleClickEvent(QMouseEvent*)
{
  DoubleClickAction();
}

// The shared way out for a double click and the three buttons. It relies on CanClose from the last
// press, so the press has to be handled before this is called.
void TTimeSelector::DoubleClickAction()
{
  if (!CanClose)
    return;
  FCombo->MyCloseUp();
  FCombo->setFocus();
}

// The pop-up has the keyboard while it is open, so keys are handed to the combo and count as
// handled whatever it does with them.
void TTimeSelector::keyPressEvent(QKeyEvent* event)
{
  FCombo->HandleKey(event);
  event->accept();
}
