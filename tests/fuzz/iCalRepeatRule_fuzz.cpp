// Repeat rules of calendar files from peers (iCalendar 2.0 RRULE values and vCalendar 1.0
// rules): the readers raise only conversion errors, and what they read is written back as a
// rule that reads to the same rule again; a kept rule's end changes form without touching the
// rest.
#include "FuzzSupport.h"

#include "foundation/core/ConvertError.h"
#include "model/exchange/iCalRepeatRule.h"
#include "model/types/RepeatInfo.h"
#include "model/types/RuleDates.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzedDataProvider input(data, size);
  const int year = input.ConsumeIntegralInRange(2000, 2040);
  const int month = input.ConsumeIntegralInRange(1, 12);
  const int day = input.ConsumeIntegralInRange(1, 28);
  const std::string rest = input.ConsumeRemainingBytesAsString();
  const QString text = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
  const TDateTime start = EncodeDate(year, month, day);

  // A kept rule's end moved into another form raises nothing, changes no other part, and once
  // in a form stays as it is.
  for (TUntilForm form : {TUntilForm::UTC, TUntilForm::Floating, TUntilForm::Date})
  {
    const QString moved = WithUntilForm(text, form);
    const auto others = [](const QString& rule) {
      QStringList parts = rule.split(u';');
      parts.removeIf([](const QString& part) { return part.startsWith(QLatin1String("UNTIL="), Qt::CaseInsensitive); });
      return parts;
    };
    ZelkFuzz::Check(others(moved) == others(text), "only the end changes");
    ZelkFuzz::CheckEqual(WithUntilForm(moved, form), moved, "an end in the form stays");
  }

  // A kept rule's days: the first day first, then strictly later ones within the limits.
  std::vector<QDate> days;
  const QDate first = start.ToQDate();
  if (ExpandRuleDates(text, first, first.addYears(30), 500, days))
  {
    ZelkFuzz::Check(!days.empty() && days.front() == first && days.size() <= 500, "the first day leads, within the count");
    for (size_t i = 1; i < days.size(); ++i)
      ZelkFuzz::Check(days[i - 1] < days[i] && days[i] <= first.addYears(30), "the days rise within the limit");
  }

  TRepeatInfo rule(nullptr);
  rule.SetStartDate(start);
  try
  {
    DecodeiCalRepeatRule(text, rule);
  }
  catch (const EConvertError&)
  {
    return 0;
  }
  // A weekly rule without weekdays is written without BYDAY, which reads as the start's weekday.
  if (rule.GetRepeatType() == rtWeekly && rule.GetWeekMask() == 0)
    return 0;
  for (TUntilForm form : {TUntilForm::UTC, TUntilForm::Floating, TUntilForm::Date})
  {
    const QString written = EncodeiCalRepeatRule(rule, form);
    TRepeatInfo again(nullptr);
    again.SetStartDate(start);
    DecodeiCalRepeatRule(written, again);
    ZelkFuzz::CheckEqual(written, EncodeiCalRepeatRule(again, form), "a written rule reads to the same rule");
  }
  return 0;
}
