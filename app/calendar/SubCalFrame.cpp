/*
 * Lays out the side panel from its size and the row choice stored for the owner view. A resize or
 * a splitter drag ends in FrameResize, which works out columns and rows, lets UpdateCalendars add
 * or free calendars to match, and then places the splitter. A pick in one calendar goes through
 * CalendarDateChanged, which realigns the others, passes the day to the agenda and emits
 * DateChanged. FLaying is set while the code itself changes calendars or splitter, so that their
 * signals are not taken for the user's actions.
 */
#include "app/calendar/SubCalFrame.h"

#include "app/calendar/CalendarFrame.h"
#include "app/calendar/TasksSubForm.h"
#include "foundation/core/Clock.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/AgendaParams.h"

#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

int TSubCalFrame::ColumnsFor(int Width)
{
  // Whole calendars only: a width of 460 gives (460 - 28) / 216 = 2, and 459 gives 1.
  return std::max((Width - SideMargin) / CalendarWidth, 1);
}

int TSubCalFrame::RowsFor(int Height, int ChosenRows)
{
  if (ChosenRows == -1)
    return std::max((Height - SplitterHeight) / CalendarHeight, 1);
  // The choice is capped only for this layout, not in the settings: 4 chosen rows in a height of
  // 700 show as (700 - 3 - 50) / 200 = 3, and a taller panel brings the fourth back.
  return std::max(std::min(ChosenRows, (Height - SplitterHeight - AgendaRoom) / CalendarHeight), 1);
}

int TSubCalFrame::SnapSplitter(int NewSize, int Height)
{
  // At a height of 700 the bottom is 697: a drag to 673 leaves 24 and hides the agenda, while one
  // to 672 leaves 25 and settles on three rows, 600.
  if (Height - SplitterHeight - NewSize < HideDistance)
    return Height - SplitterHeight;
  // At least 1, because std::clamp needs an upper bound no lower than its lower one.
  const int Fitting = std::max((Height - SplitterHeight - AgendaRoom) / CalendarHeight, 1);
  const int Rows = std::clamp(static_cast<int>(std::lround(double(NewSize) / CalendarHeight)), 1, Fitting);
  return Rows * CalendarHeight;
}

TSubCalFrame::TSubCalFrame(IModuleHost& Host, int OwnerView, QWidget* Parent)
  : QWidget(Parent), FOwnerView(OwnerView), FCurDate(Clock::Today())
{
  setObjectName("SubCalFrame");
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(SplitterHeight);
  Splitter1->setOpaqueResize(true);
  Layout->addWidget(Splitter1);
  CalendarsPan = new QWidget(Splitter1);
  CalendarsPan->setObjectName("CalendarsPan");
  auto* Rows = new QVBoxLayout(CalendarsPan);
  Rows->setContentsMargins(0, 0, 0, 0);
  Rows->setSpacing(0);
  // The stretch stays last and takes the spare height; UpdateCalendars inserts each row before it.
  Rows->addStretch(1);
  TasksPan = new QWidget(Splitter1);
  TasksPan->setObjectName("TasksPan");
  auto* Agenda = new QVBoxLayout(TasksPan);
  Agenda->setContentsMargins(0, 0, 0, 0);
  FTasksFrm = new TTasksSubForm(Host, TasksPan);
  Agenda->addWidget(FTasksFrm);
  Splitter1->addWidget(CalendarsPan);
  Splitter1->addWidget(TasksPan);
  Splitter1->setCollapsible(0, false);
  Splitter1->setCollapsible(1, true);
  Splitter1->setStretchFactor(1, 1);
  connect(Splitter1, &QSplitter::splitterMoved, this, [this](int Pos, int) {
    if (!FLaying)
      MoveSplitter(Pos);
  });
  FTasksFrm->SetSideBarDate(TDateTime::FromQDate(FCurDate));
}

void TSubCalFrame::MoveSplitter(int NewSize)
{
  const int Height = Splitter1->height();
  const int Snapped = SnapSplitter(NewSize, Height);
  // Above the bottom the rows shown are the choice; at the bottom the agenda is hidden.
  Params::SetSubCalRows(FOwnerView, Snapped < Height - SplitterHeight
                                      ? static_cast<int>(std::lround(double(Snapped) / CalendarHeight))
                                      : -1);
  LogAdd(QStringLiteral("Side panel rows %1").arg(Params::SubCalRows(FOwnerView)));
  // Must follow the store, since the layout reads the row choice back from the settings.
  FrameResize();
}

void TSubCalFrame::resizeEvent(QResizeEvent* Event)
{
  QWidget::resizeEvent(Event);
  FrameResize();
}

void TSubCalFrame::FrameResize()
{
  FCalCols = ColumnsFor(width());
  FCalRows = RowsFor(Splitter1->height(), Params::SubCalRows(FOwnerView));
  UpdateCalendars();
  PlaceSplitter();
}

void TSubCalFrame::PlaceSplitter()
{
  FLaying = true;
  const int Height = Splitter1->height();
  const bool AgendaHidden = Params::SubCalRows(FOwnerView) == -1;
  const int Top = AgendaHidden ? Height - SplitterHeight : FCalRows * CalendarHeight;
  // One row is kept even in a panel lower than a calendar, so the agenda's share could fall below
  // zero without the limit.
  Splitter1->setSizes({Top, std::max(Height - SplitterHeight - Top, 0)});
  FTasksFrm->setVisible(!AgendaHidden);
  FLaying = false;
}

void TSubCalFrame::UpdateCalendars()
{
  const bool WasLaying = FLaying;
  FLaying = true;
  auto* Rows = static_cast<QVBoxLayout*>(CalendarsPan->layout());
  bool Changed = false;
  while (static_cast<int>(FRows.size()) < FCalRows)
  {
    auto* Row = new QWidget(CalendarsPan);
    Row->setObjectName(QStringLiteral("CalendarRow%1").arg(FRows.size() + 1));
    Row->setFixedHeight(CalendarHeight);
    Rows->insertWidget(static_cast<int>(FRows.size()), Row);
    FRows.push_back(Row);
  }
  while (static_cast<int>(FRows.size()) > FCalRows)
  {
    // Frees the row's calendars with it, so FCalendars holds stale pointers until it is replaced
    // below. Its front stays valid: rows go from the back and at least one remains.
    delete FRows.back();
    FRows.pop_back();
    Changed = true;
  }
  // The base month is the first calendar's; the chosen day stays.
  const QDate Base = FCalendars.empty() ? QDate(FCurDate.year(), FCurDate.month(), 1) : FCalendars.front()->Month();
  if (!FCalendars.empty())
    FCurDate = FCalendars.front()->SelectedDate();
  std::vector<TCalendarFrame*> All;
  const int Last = FCalCols * FCalRows - 1;
  for (int R = 0; R < FCalRows; ++R)
  {
    QWidget* Row = FRows[size_t(R)];
    // The calendars are centred in their row; a narrow panel cuts them rather than growing.
    const int Padding = std::max((width() - SideMargin - FCalCols * CalendarWidth) / 2 + SideMargin / 2, 0);
    std::vector<TCalendarFrame*> InRow;
    for (QObject* Child : Row->children())
      if (auto* Calendar = qobject_cast<TCalendarFrame*>(Child))
        InRow.push_back(Calendar);
    while (static_cast<int>(InRow.size()) > FCalCols)
    {
      delete InRow.back();
      InRow.pop_back();
      Changed = true;
    }
    while (static_cast<int>(InRow.size()) < FCalCols)
    {
      auto* Calendar = new TCalendarFrame(Row);
      Calendar->SetStandAlone(true);
      Calendar->setFixedSize(CalendarWidth, CalendarHeight);
      // A child added to a parent that is already visible stays hidden until it is shown.
      Calendar->show();
      connect(Calendar, &TCalendarFrame::DateChanged, this, [this, Calendar] {
        if (!FLaying)
          CalendarDateChanged(Calendar);
      });
      InRow.push_back(Calendar);
      // Calendars() still returns the previous list during this call.
      if (OnCalendarCreated)
        OnCalendarCreated(Calendar);
      Changed = true;
    }
    for (int C = 0; C < FCalCols; ++C)
    {
      TCalendarFrame* Calendar = InRow[size_t(C)];
      const int Tag = R * FCalCols + C;
      Calendar->setObjectName(QStringLiteral("CalendarFrame%1").arg(Tag + 1));
      Calendar->setProperty("Tag", Tag);
      // With a width of 500 and two columns, Padding is 20 + 14 = 34, which puts the calendars at
      // 35 and 251.
      Calendar->move(Padding + C * CalendarWidth + 1, 0);
      // Only the first month shows the days before it, only the last the days after it.
      Calendar->SetFirst(Tag == 0);
      Calendar->SetLast(Tag == Last);
      Calendar->SetMonth(Base.addMonths(Tag));
      Calendar->SetSelectedDate(FCurDate);
      All.push_back(Calendar);
    }
  }
  Changed = Changed || All != FCalendars;
  FCalendars = All;
  FLaying = WasLaying;
  // Called last, so the handler finds the new list in place.
  if (Changed && OnCalendarsChanged)
    OnCalendarsChanged();
}

void TSubCalFrame::CalendarDateChanged(TCalendarFrame* Calendar)
{
  const int Tag = Calendar->property("Tag").toInt();
  // A pick that leaves the calendar with Tag 2 on June makes April the first month.
  const QDate First = Calendar->Month().addMonths(-Tag);
  if (Calendar->SelectedDate() == FCurDate && !FCalendars.empty() && FCalendars.front()->Month() == First)
    return;
  FCurDate = Calendar->SelectedDate();
  FLaying = true;
  for (TCalendarFrame* Each : FCalendars)
  {
    Each->SetMonth(First.addMonths(Each->property("Tag").toInt()));
    Each->SetSelectedDate(FCurDate);
  }
  FLaying = false;
  FTasksFrm->SetSideBarDate(TDateTime::FromQDate(FCurDate));
  // An agenda that is not visible gets the new day but is not refreshed here.
  if (FTasksFrm->isVisible())
    FTasksFrm->UpdateData();
  emit DateChanged(FCurDate);
}

void TSubCalFrame::UpdateData()
{
  for (TCalendarFrame* Calendar : FCalendars)
    Calendar->UpdateCalendar();
  FTasksFrm->SetSideBarDate(TDateTime::FromQDate(FCurDate));
  FTasksFrm->UpdateData();
}
