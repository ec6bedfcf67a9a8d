/*
 * Converts a recurrence between its JSON object and plain fields, mapping enum values and day bits
 * through tables of texts. ParseJSON clears the object and then fills pattern and range
 * separately, so a missing half keeps its cleared values. GetJSON looks the same tables up by enum
 * value, which ties the order of each table to its enum.
 */
#include "services/graph/OCRecurrence.h"

#include "services/graph/OCJson.h"

using OCJson::json;

namespace
{
const char* const PatternTexts[] = {
  "", "daily", "weekly", "absoluteMonthly", "relativeMonthly", "absoluteYearly", "relativeYearly"};
const char* const DayTexts[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
const char* const IndexTexts[] = {"first", "second", "third", "fourth", "last"};
const char* const RangeTexts[] = {"endDate", "noEnd", "numbered"};

// The position of a text in a table (exact case), or fallback.
template <size_t N>
int Position(const char* const (&table)[N], const QString& text, int fallback)
{
  // Empty entries never match, so an empty text gets the fallback even though PatternTexts starts
  // with one.
  for (size_t i = 0; i < N; ++i)
    if (text == QLatin1String(table[i]) && *table[i])
      return int(i);
  return fallback;
}

std::int64_t Integer(const json& object, const char* key)
{
  const auto it = object.find(key);
  // A missing member, a null and a fraction such as 1.5 all count as 0.
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

QDate DatePart(const QString& text)
{
  // Only the first ten characters matter: "2024-05-01T00:00:00" reads as 2024-05-01, and text that
  // is no ISO date gives an invalid QDate.
  return QDate::fromString(text.left(10), Qt::ISODate);
}
}

void TOCRecurrence::Clear()
{
  *this = TOCRecurrence();
}

void TOCRecurrence::ParseJSON(const QByteArray& text)
{
  Clear();
  const json value = OCJson::Parse(text);
  if (!value.is_object())
    return;
  const auto pattern = value.find("pattern");
  if (pattern != value.end() && pattern->is_object())
  {
    PatternType = TOCRecPatternType(Position(PatternTexts, OCJson::String(*pattern, "type"), orptNoRecurrence));
    Interval = std::uint16_t(Integer(*pattern, "interval"));
    Month = std::uint8_t(Integer(*pattern, "month"));
    DayOfMonth = std::uint8_t(Integer(*pattern, "dayOfMonth"));
    const auto days = pattern->find("daysOfWeek");
    if (days != pattern->end() && days->is_array())
      for (const json& day : *days)
        if (day.is_string())
        {
          const int at = Position(DayTexts, QString::fromStdString(day.get<std::string>()), -1);
          // An unknown day name is skipped; "monday" and "friday" set bits 1 and 5, giving 2 + 32
          // = 34.
          if (at >= 0)
            DaysOfWeek |= TOCDaysOfWeek(1 << at);
        }
    FirstDayOfWeek = TOCDayOfWeek(Position(DayTexts, OCJson::String(*pattern, "firstDayOfWeek"), odwSunday));
    WeekIndex = TOCWeekIndex(Position(IndexTexts, OCJson::String(*pattern, "index"), owiFirst));
  }
  const auto range = value.find("range");
  if (range != value.end() && range->is_object())
  {
    RangeType = TOCRecRangeType(Position(RangeTexts, OCJson::String(*range, "type"), ortNoEnd));
    StartDate = DatePart(OCJson::String(*range, "startDate"));
    const QString end = OCJson::String(*range, "endDate");
    // Year 1 is a valid QDate, so this date has to be caught by its text to leave EndDate invalid,
    // the mark for no end date.
    if (end != QLatin1String("0001-01-01"))
      EndDate = DatePart(end);
    NumberOfOccurrences = std::int32_t(Integer(*range, "numberOfOccurrences"));
  }
}

QByteArray TOCRecurrence::GetJSON() const
{
  if (PatternType == orptNoRecurrence)
    return "null";
  json days = json::array();
  // Days go out from Sunday to Saturday, whatever order they were read in.
  for (int i = 0; i < 7; ++i)
    if (DaysOfWeek & (1 << i))
      days.push_back(DayTexts[i]);
  auto date = [](const QDate& value) {
    // An invalid QDate would print as an empty string, so an unset date is written as 1899-12-30.
    return (value.isValid() ? value : QDate(1899, 12, 30)).toString(Qt::ISODate).toStdString();
  };
  const json object{{"pattern", json{{"type", PatternTexts[PatternType]},
                                     {"interval", Interval},
                                     {"month", Month},
                                     {"dayOfMonth", DayOfMonth},
                                     {"daysOfWeek", days},
                                     {"firstDayOfWeek", DayTexts[FirstDayOfWeek]},
                                     {"index", IndexTexts[WeekIndex]}}},
                    {"range", json{{"type", RangeTexts[RangeType]},
                                   {"startDate", date(StartDate)},
                                   {"endDate", date(EndDate)},
                                   {"numberOfOccurrences", NumberOfOccurrences}}}};
  return QByteArray::fromStdString(object.dump(2, ' ', true));
}
