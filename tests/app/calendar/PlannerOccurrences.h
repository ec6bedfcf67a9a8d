#pragma once

#include "controls/planner/DayRowsPlanner.h"
#include "controls/planner/DisplayItems.h"
#include "controls/planner/PlanItem.h"
#include "foundation/text/DateUtils.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <set>

// The occurrences of a planner's rows that start in [From, To): "start end" in UTC (a whole day
// as its dates), the title after them when asked, one per plan item however many rows it
// spans; an occurrence shown twice goes into Twice as well.
inline QStringList PlannerOccurrences(TSPDayRowsPlanner& Planner, TDateTime From, TDateTime To, QStringList& Twice,
                                      bool WithTitle = false)
{
  std::set<TSPPlanItem*> Seen;
  QStringList Result;
  const auto Text = [](TDateTime Value, bool Day) {
    if (Day)
      return Value.ToQDate().toString("yyyyMMdd");
    const TDateTime UTC = LocalDateTimeToUTC(Value);
    return QDateTime(UTC.ToQDate(), UTC.ToQTime()).toString("yyyyMMdd'T'HHmmss'Z'");
  };
  for (int Row = 0; Row < Planner.ItemListCount(); ++Row)
  {
    TSPDisplayItems& Items = *Planner.GetItemLists(Row);
    for (int I = 0; I < Items.Count(); ++I)
    {
      TSPPlanItem* Item = Items.Items(I)->Item();
      if (!Seen.insert(Item).second || Item->StartTime() < From || Item->StartTime() >= To)
        continue;
      QString Occurrence =
        Text(Item->StartTime(), Item->AllDayEvent()) + " " +
        Text(Item->AllDayEvent() ? TDateTime(std::ceil(Item->EndTime().Value())) : Item->EndTime(),
             Item->AllDayEvent());
      if (WithTitle)
        Occurrence += " " + Item->Title();
      if (Result.contains(Occurrence))
        Twice << Occurrence;
      Result << Occurrence;
    }
  }
  return Result;
}
