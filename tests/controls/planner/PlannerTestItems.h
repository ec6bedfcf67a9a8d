#pragma once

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

inline TSPPlanItem* AddEvent(TSPCustomSource& source, TDateTime start, TDateTime end, bool allDay = false,
                             const QString& title = "Event")
{
  return source.AddItem(QString(), title, QString(), QString(), start, end, allDay, false, clNone, bsBusy, -1,
                        QString());
}
}
