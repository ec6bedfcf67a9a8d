#pragma once

#include "controls/planner/BasePlanner.h"
#include "controls/planner/PlannerSource.h"

// Dates and events the planner tests share.
namespace PlannerTest
{
inline const TDateTime Monday = EncodeDate(2026, 12, 14);

inline TDateTime At(TDateTime day, int hour, int minute = 0)
{
  return day + (hour * 60 + minute) / 1440.0;
}

// Times compared to the millisecond: cell times are sums of day fractions.
inline int64_t MSecs(TDateTime value)
{
  return value.ToMSecs();
}

// Shows the planner over the source in a fixed 12-pixel font (line height 14, rows of 20).
inline void ShowPlanner(TSPBasePlanner& planner, TSPCustomSource& source, QSize size)
{
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  planner.setFont(font);
  planner.SetSource(&source);
  planner.resize(size);
  // A hidden widget hears of its size only when shown.
  planner.show();
}

inline TSPPlanItem* AddEvent(TSPCustomSource& source, TDateTime start, TDateTime end, bool allDay = false,
                             const QString& title = "Event")
{
  return source.AddItem(QString(), title, QString(), QString(), start, end, allDay, false, clNone, bsBusy, -1,
                        QString());
}
}
