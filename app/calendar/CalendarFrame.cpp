/*
 * Shows one month as six week rows under weekday headings, and turns clicks, keys, the wheel and
 * the month menu into a selected day. The frame holds the shown month, the first grid day, the
 * selection, the event counts and the drag cell; the grid widget, its friend, paints from these
 * and hands input back. User choices go through SetDateFromUser, which turns the month first and
 * then changes the selection. UpdateCalendar has to follow a change of month or of the
 * neighbouring days shown, because CellDate, EventCount and painting read what it stores.
 */
#include "app/calendar/CalendarFrame.h"

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/text/WeekStart.h"
#include "foundation/ui/ItemHint.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
constexpr int EventCountHintText = /*lang*/ 2809;
constexpr int CaptionHeight = 26;
constexpr int MaxColWidth = 26;
// Odd, so that MenuItems / 2 = 4 is the middle item, with as many months before it as after.
constexpr int MenuItems = 9;

// The frame's colours in the light and the dark theme.
struct TFrameColours
{
  QColor Text, Holiday, Hot, Busy, OtherMonth, OtherMonthHoliday, Separator;
};

const TFrameColours& Colours()
{
  static const TFrameColours Light{QColor(0x44, 0x44, 0x44), QColor(0xFF, 0x00, 0x00), QColor(0xED, 0xEB, 0xE9),
                                   QColor(0xD0, 0xD0, 0xD0), QColor(0x99, 0x99, 0x99), QColor(0xFF, 0x80, 0x80),
                                   QColor(0xDC, 0xDC, 0xDC)};
  static const TFrameColours Dark{Qt::white,
                                  QColor(0xFF, 0x8E, 0x8E),
                                  Qt::black,
                                  QColor(0x42, 0x42, 0x42),
                                  QColor(0x99, 0x99, 0x99),
                                  QColor(0xF9, 0xC7, 0xDD),
                                  QColor(0x38, 0x38, 0x38)};
  // Asked again for each cell painted, so a change of theme shows with the next repaint.
  return Params::IsZELKDarkTheme() ? Dark : Light;
}

const QColor HighlightColour(0x00, 0x67, 0xB0);
const QColor DragFrameColour(0xF7, 0xC0, 0x5B);

QString MonthCaption(QDate Day)
{
  return QLocale().standaloneMonthName(Day.month()) + QStringLiteral("  ") + QString::number(Day.year());
}

// The weekday's short caption: its first two characters, or the fifth and sixth where the
// locale's short names begin alike (as some abbreviate with a common prefix).
QString WeekdayCaption(int DayOfWeek)
{
  const QLocale Locale;
  const QString Name = Locale.dayName(DayOfWeek, QLocale::ShortFormat);
  // With names such as "day.Mo" and "day.Su" the first four characters match, and Monday becomes
  // "Mo" instead of "da".
  if (Name.size() > 4 &&
      Locale.dayName(Qt::Sunday, QLocale::ShortFormat).left(4) == Locale.dayName(Qt::Monday, QLocale::ShortFormat).left(4))
    return Name.mid(4, 2);
  return Name.left(2);
}

// The day moved to another month, keeping its number where the month is long enough.
QDate InMonth(QDate Day, QDate Month)
{
  // From 31 January to a February of 28 days this gives the 28th; without the limit the date would
  // be invalid and SetDateFromUser would ignore it.
  return QDate(Month.year(), Month.month(), std::min(Day.day(), Month.daysInMonth()));
}
}  // namespace

TCalendarFrame::TCalendarFrame(QWidget* Parent) : QWidget(Parent)
{
  setObjectName("CalendarFrame");
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  DateLab = new QWidget(this);
  DateLab->setObjectName("DateLab");
  DateLab->setFixedHeight(CaptionHeight);
  auto* Row = new QHBoxLayout(DateLab);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->setSpacing(0);
  const auto MonthButton = [this](const char* Name, Qt::ArrowType Arrow, int Step) {
    auto* Btn = new QToolButton(DateLab);
    Btn->setObjectName(Name);
    Btn->setArrowType(Arrow);
    Btn->setAutoRaise(true);
    Btn->setFixedSize(16, CaptionHeight);
    // Paging with the mouse leaves the keyboard focus where it was, so the grid's keys go on
    // working.
    Btn->setFocusPolicy(Qt::NoFocus);
    // Held down, it pages on after 800 ms every 250 ms.
    Btn->setAutoRepeat(true);
    Btn->setAutoRepeatDelay(800);
    Btn->setAutoRepeatInterval(250);
    connect(Btn, &QToolButton::clicked, this, [this, Step] { StepMonth(Step); });
    return Btn;
  };
  PrevMonthBtn = MonthButton("PrevMonthBtn", Qt::LeftArrow, -1);
  NextMonthBtn = MonthButton("NextMonthBtn", Qt::RightArrow, 1);
  CaptionLab = new QLabel(DateLab);
  CaptionLab->setObjectName("CaptionLab");
  CaptionLab->setAlignment(Qt::AlignCenter);
  QFont CaptionFont = CaptionLab->font();
  CaptionFont.setPixelSize(13);
  CaptionLab->setFont(CaptionFont);
  // A QLabel has no click signal, so eventFilter catches the press that opens the month menu.
  CaptionLab->installEventFilter(this);
  Row->addWidget(PrevMonthBtn);
  Row->addWidget(CaptionLab, 1);
  Row->addWidget(NextMonthBtn);
  Column->addWidget(DateLab);
  CalendarSG = new TCalendarGrid(*this);
  Column->addWidget(CalendarSG, 1);
  // The fields are set directly, so no DateChanged goes out. UpdateCalendar comes last because it
  // needs the month, the caption label and the grid; OnCountEvents is still unset here, so the
  // counts stay 0 until the next rebuild.
  const QDate Today = Clock::Today();
  FSelectedDate = Today;
  FMonth = QDate(Today.year(), Today.month(), 1);
  UpdateCalendar();
}

void TCalendarFrame::SetMonth(QDate Value)
{
  if (!Value.isValid())
    return;
  // FMonth is kept at day 1; CellDate relies on that for both ends of the month.
  const QDate First(Value.year(), Value.month(), 1);
  if (First == FMonth)
    return;
  FMonth = First;
  UpdateCalendar();
}

void TCalendarFrame::SetSelectedDate(QDate Value)
{
  if (!Value.isValid() || Value == FSelectedDate)
    return;
  // The shown month stays as it is, so the selected day may lie outside the grid.
  FSelectedDate = Value;
  CalendarSG->update();
  emit DateChanged();
}

void TCalendarFrame::SetFirst(bool Value)
{
  if (Value == FFirst)
    return;
  // Cells that were hidden were counted as 0, so a repaint alone would show the neighbouring days
  // without their events.
  FFirst = Value;
  UpdateCalendar();
}

void TCalendarFrame::SetLast(bool Value)
{
  if (Value == FLast)
    return;
  FLast = Value;
  UpdateCalendar();
}

void TCalendarFrame::SetDateFromUser(QDate Value)
{
  if (!Value.isValid() || Value == FSelectedDate)
    return;
  // The month turns first, so that a listener to DateChanged already finds the grid rebuilt around
  // the new day.
  SetMonth(Value);
  SetSelectedDate(Value);
}

void TCalendarFrame::StepMonth(int Months)
{
  // Goes to the first of the target month: from 31 January one step on selects 1 February, whereas
  // Page Down keeps the day number where it can.
  const QDate Base = FStandAlone ? FMonth : FSelectedDate;
  const QDate Day = QDate(Base.year(), Base.month(), 1).addMonths(Months);
  SetDateFromUser(Day);
}

void TCalendarFrame::UpdateCalendar()
{
  // Must be set before the loop, since CellDate counts from it. With weeks from Monday, May 2024
  // starts on Wednesday and the grid on 29 April.
  FCalendarStartDate = StartOfTheWeek(TDateTime::FromQDate(FMonth)).ToQDate();
  for (int Cell = 0; Cell < 42; ++Cell)
  {
    // Cell 9 is column 3, row 2; PaintCell reverses this with (Row - 1) * 7 + Col - 1.
    const QDate Day = CellDate(Cell % 7 + 1, Cell / 7 + 1);
    FCounts[Cell] = Day.isValid() && OnCountEvents ? OnCountEvents(Day) : 0;
  }
  CaptionLab->setText(Caption());
  CalendarSG->update();
}

QDate TCalendarFrame::CellDate(int Col, int Row) const
{
  if (Col < 1 || Col > 7 || Row < 1 || Row > 6)
    return {};
  // Column 3, row 2 lies 7 + 2 = 9 days after the start: 8 May for a grid from 29 April.
  const QDate Day = FCalendarStartDate.addDays(7 * (Row - 1) + Col - 1);
  if (Day < FMonth && !FFirst)
    return {};
  if (Day > FMonth.addMonths(1).addDays(-1) && !FLast)
    return {};
  return Day;
}

bool TCalendarFrame::CellAt(const QPoint& GridPoint, int& Col, int& Row) const
{
  const int Width = CalendarSG->ColWidth();
  const int Height = CalendarSG->RowHeight();
  const int X = GridPoint.x() - CalendarSG->LeftMargin();
  // Tested before dividing: integer division rounds towards zero, so a point just left of the grid
  // would otherwise land in column 0. A widget too small for whole cells would divide by zero.
  if (X < 0 || GridPoint.y() < 0 || Width <= 0 || Height <= 0)
    return false;
  Col = X / Width;
  Row = GridPoint.y() / Height;
  // Headings count as cells here, so a caller that wants a day must still ask CellDate. Col and
  // Row may have been changed even when the result is false.
  return Col <= 7 && Row <= 6;
}

int TCalendarFrame::EventCount(QDate Day) const
{
  const qint64 Cell = FCalendarStartDate.daysTo(Day);
  // The range test stands first and keeps the index inside the 42 counts.
  return Cell >= 0 && Cell < 42 && CellDate(Cell % 7 + 1, Cell / 7 + 1).isValid() ? FCounts[Cell] : 0;
}

QString TCalendarFrame::Caption() const
{
  // The grid starts at most six days before the first, so 14 days on is the 9th to the 15th of the
  // shown month.
  return MonthCaption(FCalendarStartDate.addDays(14));
}

QDate TCalendarFrame::DragOverAt(const QPoint& GlobalPoint)
{
  int Col = -1, Row = -1;
  QDate Day;
  if (CellAt(CalendarSG->mapFromGlobal(GlobalPoint), Col, Row) && Col > 0 && Row > 0)
    Day = CellDate(Col, Row);
  const int NewCol = Day.isValid() ? Col : -1;
  const int NewRow = Day.isValid() ? Row : -1;
  // Drag moves come in quick succession; the grid is repainted just when the framed cell changes.
  if (NewCol != FDragCol || NewRow != FDragRow)
  {
    FDragCol = NewCol;
    FDragRow = NewRow;
    CalendarSG->update();
  }
  return Day;
}

void TCalendarFrame::DragLeave()
{
  if (FDragCol < 0)
    return;
  FDragCol = FDragRow = -1;
  CalendarSG->update();
}

QMenu* TCalendarFrame::MonthsMenu()
{
  if (!FMonthsPM)
  {
    FMonthsPM = new QMenu(this);
    FMonthsPM->setObjectName("MonthsPM");
  }
  // Clearing deletes the actions the menu owns, and their connections with them, so the one menu
  // can be refilled at each opening.
  FMonthsPM->clear();
  const QDate Shown = FCalendarStartDate.addDays(14);
  for (int I = 0; I < MenuItems; ++I)
  {
    const QDate Month = Shown.addMonths(I - MenuItems / 2);
    QAction* Item = FMonthsPM->addAction(MonthCaption(Month));
    // The month is fixed when the item is made, but the day number is taken from the selection at
    // the time of the choice.
    connect(Item, &QAction::triggered, this, [this, Month] { SetDateFromUser(InMonth(FSelectedDate, Month)); });
  }
  FMonthsPM->setMinimumWidth(std::max(CaptionLab->width() - 2 * CaptionLab->height() - 11, 0));
  return FMonthsPM;
}

void TCalendarFrame::ShowMonthsMenu()
{
  QMenu* Menu = MonthsMenu();
  QAction* Middle = Menu->actions().at(MenuItems / 2);
  // The shown month lies over the caption, with four months before it and four after.
  const QPoint At = CaptionLab->mapToGlobal(QPoint((CaptionLab->width() - Menu->sizeHint().width()) / 2, 0));
  // Given an action, popup places the menu so that this action, not the menu's top, lies at the
  // point.
  Menu->setActiveAction(Middle);
  Menu->popup(At, Middle);
}

bool TCalendarFrame::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == CaptionLab && Event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
  {
    ShowMonthsMenu();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

// --- The grid ---

TCalendarGrid::TCalendarGrid(TCalendarFrame& Frame) : QWidget(&Frame), FFrame(Frame)
{
  setObjectName("CalendarSG");
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves would arrive just while a button is held, and neither the hot cell nor
  // the hint would follow the pointer.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize TCalendarGrid::sizeHint() const
{
  return {8 * MaxColWidth + 4, 7 * 22};
}

QSize TCalendarGrid::minimumSizeHint() const
{
  return {8 * 18 + 4, 7 * 16};
}

int TCalendarGrid::ColWidth() const
{
  // A width of 300 gives 296 / 8 = 37, cut to 26; LeftMargin then centres the columns at 46 + 1 =
  // 47.
  return std::min((width() - 4) / 8, MaxColWidth);
}

int TCalendarGrid::RowHeight() const
{
  // Pixels left over by the division lie below the last row, where CellAt finds row 7 and refuses
  // it.
  return height() / 7;
}

int TCalendarGrid::LeftMargin() const
{
  return FFrame.FStandAlone ? 0 : (width() - 8 * ColWidth()) / 2 + 1;
}

QRect TCalendarGrid::CellRect(int Col, int Row) const
{
  // CellAt is the inverse of this; the two must change together.
  return {LeftMargin() + Col * ColWidth(), Row * RowHeight(), ColWidth(), RowHeight()};
}

void TCalendarGrid::paintEvent(QPaintEvent*)
{
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.fillRect(rect(), palette().color(QPalette::Base));
  for (int Row = 0; Row < 7; ++Row)
    for (int Col = 0; Col < 8; ++Col)
      PaintCell(Painter, Col, Row);
}

void TCalendarGrid::PaintCell(QPainter& Painter, int Col, int Row)
{
  const TFrameColours& C = Colours();
  const QRect Cell = CellRect(Col, Row);
  const QRect Inner = Cell.adjusted(0, 0, -1, -1);
  QFont Font = font();
  if (Row == 0)
  {
    if (Col == 0)
      return;
    Font.setPixelSize(12);
    Painter.setFont(Font);
    Painter.setPen(C.Text);
    // Read from the grid's first row, so the headings follow the first day of the week.
    const QDate Day = FFrame.FCalendarStartDate.addDays(Col - 1);
    Painter.drawText(Inner, Qt::AlignCenter, WeekdayCaption(Day.dayOfWeek()));
    return;
  }
  if (Col == 0)
  {
    // The week number of the row, none for a last row without days.
    Font.setPixelSize(11);
    Painter.setFont(Font);
    Painter.setPen(C.Separator);
    Painter.drawLine(Inner.topRight() + QPoint(0, Row == 1 ? 2 : 0), Inner.bottomRight());
    // The first cell holds the row's earliest day: if that is past the month, so is the rest. The
    // separator is already drawn and runs the full height.
    if (Row == 6 && !FFrame.CellDate(1, 6).isValid())
      return;
    Painter.setPen(palette().color(QPalette::Dark));
    // weekNumber counts ISO weeks, which begin on Monday. In a row that starts on Sunday the first
    // day still belongs to the week before, so the second day is asked.
    Painter.drawText(Inner.adjusted(0, 0, -2, 0), Qt::AlignCenter,
                     QString::number(FFrame.FCalendarStartDate.addDays(7 * (Row - 1) + 1).weekNumber()));
    return;
  }
  const QDate Day = FFrame.CellDate(Col, Row);
  const int Weekday = FFrame.FCalendarStartDate.addDays(Col - 1).dayOfWeek();
  // Bit 0 stands for Monday: Saturday, day 6, is tested with 1 << 5 = 32.
  const bool Working = (Params::Calendar.VisibleWeekDays & (1 << (Weekday - 1))) != 0;
  const bool Selected = Day.isValid() && Day == FFrame.FSelectedDate;
  const bool IsToday = Day.isValid() && Day == Clock::Today();
  QColor TextColour = Working ? C.Text : C.Holiday;
  QPainterPath Round;
  Round.addRoundedRect(QRectF(Inner).adjusted(1, 1, -1, -1), 6, 6);
  // One fill per cell: the selection goes before the hot cell, and that before a day with events.
  if (Selected)
  {
    Painter.fillPath(Round, HighlightColour);
    TextColour = Qt::white;
  }
  else if (Day.isValid() && Col == FHotCol && Row == FHotRow)
    Painter.fillPath(Round, C.Hot);
  else if (Day.isValid() && FFrame.FCounts[(Row - 1) * 7 + Col - 1] > 0)
    Painter.fillPath(Round, C.Busy);
  // Outside the chain above, so a selected or busy day is framed as well. Without a drag both
  // fields are -1 and match no cell.
  if (Col == FFrame.FDragCol && Row == FFrame.FDragRow)
  {
    Painter.setPen(DragFrameColour);
    Painter.drawRect(Inner);
  }
  if (!Day.isValid())
    return;
  if (!Selected && (Day.year() != FFrame.FMonth.year() || Day.month() != FFrame.FMonth.month()))
    TextColour = Working ? C.OtherMonth : C.OtherMonthHoliday;
  Font.setPixelSize(13);
  Font.setBold(IsToday);
  Painter.setFont(Font);
  Painter.setPen(TextColour);
  Painter.drawText(Inner, Qt::AlignCenter, QString::number(Day.day()));
  if (IsToday)
  {
    const QRect Bar(Inner.left() + 4, Inner.bottom() - 3, Inner.width() - 8, 2);
    // White on the selected day, where the highlight colour would vanish into the fill.
    Painter.fillRect(Bar, Selected ? QColor(Qt::white) : HighlightColour);
  }
}

void TCalendarGrid::mousePressEvent(QMouseEvent* Event)
{
  int Col = -1, Row = -1;
  if (Event->button() != Qt::LeftButton || !FFrame.CellAt(Event->position().toPoint(), Col, Row))
    return;
  // Only a cell that shows a day can be chosen.
  const QDate Day = FFrame.CellDate(Col, Row);
  if (!Day.isValid())
    return;
  FFrame.SetDateFromUser(Day);
  // Sent even when the day was already selected; DateChanged is not sent then.
  emit FFrame.DateClick();
}

void TCalendarGrid::mouseDoubleClickEvent(QMouseEvent* Event)
{
  if (Event->button() == Qt::LeftButton)
    emit FFrame.DateDblClick();
}

void TCalendarGrid::mouseMoveEvent(QMouseEvent* Event)
{
  int Col = -1, Row = -1;
  if (!FFrame.CellAt(Event->position().toPoint(), Col, Row))
    Col = Row = -1;
  // Outside the cells both are -1, for which CellDate gives an invalid day and the hint text
  // becomes empty.
  const QDate Day = FFrame.CellDate(Col, Row);
  const int Count = Day.isValid() ? FFrame.EventCount(Day) : 0;
  FFrame.FHintText = Count > 0 ? GetLangStr(EventCountHintText).arg(Count) : QString();
  if (Col >= 0)
  {
    const QRect Cell = CellRect(Col, Row);
    SetHint(mapToGlobal(QPoint(Cell.left() + 8, Cell.bottom() + 8)), FFrame.FHintText);
  }
  FHotCol = Col;
  FHotRow = Row;
  // An ordinary move also takes away a frame left by a drag.
  FFrame.FDragCol = FFrame.FDragRow = -1;
  update();
}

void TCalendarGrid::leaveEvent(QEvent*)
{
  FHotCol = FHotRow = -1;
  update();
}

void TCalendarGrid::keyPressEvent(QKeyEvent* Event)
{
  const QDate Day = FFrame.FSelectedDate;
  QDate To;
  switch (Event->key())
  {
  case Qt::Key_Left:
    To = Day.addDays(-1);
    break;
  case Qt::Key_Right:
    To = Day.addDays(1);
    break;
  case Qt::Key_Up:
    To = Day.addDays(-7);
    break;
  case Qt::Key_Down:
    To = Day.addDays(7);
    break;
  // A month on, the same day number where the month has it, else its last day.
  case Qt::Key_PageUp:
    To = Day.addMonths(-1);
    break;
  case Qt::Key_PageDown:
    To = Day.addMonths(1);
    break;
  default:
    // The base class leaves the key unaccepted, so it passes on to the parent widget.
    QWidget::keyPressEvent(Event);
    return;
  }
  FFrame.SetDateFromUser(To);
  Event->accept();
}

void TCalendarGrid::wheelEvent(QWheelEvent* Event)
{
  const int Steps = Event->angleDelta().y();
  // Just the sign counts: an event moves one week whatever its delta, forwards when the wheel
  // turns down. A sideways turn has no vertical part and changes nothing.
  if (Steps != 0)
    FFrame.SetDateFromUser(FFrame.FSelectedDate.addDays(Steps < 0 ? 7 : -7));
  Event->accept();
}
