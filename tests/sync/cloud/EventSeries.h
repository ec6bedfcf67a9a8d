#pragma once

#include <QDateTime>
#include <QStringList>
#include <map>

#include "foundation/db/DB.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

// A series with both kinds of exception, as the event sync tests send it around.
namespace ZelkTest
{
// A stored weekly series of six from Monday 21 June 2021, 10:00-11:00, titled Title, without the
// 28 June and 5 July and with 12 July moved to Tuesday 14:00 and retitled "<Title>, moved". The
// master's id. TextHTML: the master's formatted text, which its occurrences copy.
inline int64_t StoreWeeklySeries(TDB& DB, TTaskList& List, const QString& Title, const QString& TextHTML = {})
{
  TTask* Master = List.AddNew();
  Master->SetStartTime(EncodeDateTime(2021, 6, 21, 10, 0, 0, 0));
  Master->SetEndTime(EncodeDateTime(2021, 6, 21, 11, 0, 0, 0));
  Master->SetTitle(Title);
  if (!TextHTML.isEmpty())
    Master->SetTextHTML(TextHTML);
  Master->Store(false);
  TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
  Rule.SetStartDate(Master->FStartTime);
  Rule.SetRepeatType(rtWeekly);
  Rule.SetOccurCount(6);
  DB.StartTransaction(1);
  Rule.Store(true);
  Master->Store(true);
  DB.CommitTransaction(1);
  Rule.LoadToExceptions();
  std::map<QString, TTask*>& Exceptions = Rule.GetExceptions();
  Exceptions[QStringLiteral("20210628")] = nullptr;
  Exceptions[QStringLiteral("20210705")] = nullptr;
  TTask& Moved = *Exceptions[Rule.AddChangingException(EncodeDate(2021, 7, 12))];
  Moved.FStartTime = EncodeDateTime(2021, 7, 13, 14, 0, 0, 0);
  Moved.FEndTime = EncodeDateTime(2021, 7, 13, 15, 0, 0, 0);
  Moved.SetTitle(Title + QStringLiteral(", moved"));
  Moved.FRepeating = 2;
  DB.StartTransaction(1);
  Rule.StoreFromExceptions(true);
  Master->Store(true);
  DB.CommitTransaction(1);
  return Master->FidItem;
}

// The members of a stored series as "yyyy-MM-dd hh:mm title" lines, sorted.
inline QStringList SeriesLines(TDB& DB, int64_t Master)
{
  TTaskList List(DB);
  List.LoadSerie(Master);
  QStringList Lines;
  for (int I = 0; I < List.Count(); ++I)
    Lines << QDateTime(List.Items(I)->FStartTime.ToQDate(), List.Items(I)->FStartTime.ToQTime())
                 .toString(QStringLiteral("yyyy-MM-dd hh:mm ")) +
               List.Items(I)->GetTitle();
  Lines.sort();
  return Lines;
}
}
