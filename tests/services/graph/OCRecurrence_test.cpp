/*
 * Checks how a recurrence is read from JSON text and turned back into it, with no service
 * involved. One test parses a full weekly pattern with a dated range, feeds the written text to a
 * second object and compares the two. The other covers a range without end and texts that hold no
 * recurrence, after which the object must equal a freshly made one.
 */
#include "services/graph/OCRecurrence.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

TEST(OCRecurrenceTest, APatternAndItsRangeAreReadAndWrittenBack)
{
  TOCRecurrence recurrence;
  recurrence.ParseJSON(R"({"pattern":{"type":"weekly","interval":2,"month":0,"dayOfMonth":0,
    "daysOfWeek":["monday","friday","funday","Monday"],"firstDayOfWeek":"monday","index":"first"},
    "range":{"type":"endDate","startDate":"2025-03-03","endDate":"2025-06-30","recurrenceTimeZone":"UTC","numberOfOccurrences":0}})");
  EXPECT_EQ(recurrence.PatternType, orptWeekly);
  EXPECT_EQ(recurrence.Interval, 2);
  // Day names are read as written: two days of four texts.
  EXPECT_EQ(recurrence.DaysOfWeek, (1 << odwMonday) | (1 << odwFriday));
  EXPECT_EQ(recurrence.FirstDayOfWeek, odwMonday);
  EXPECT_EQ(recurrence.RangeType, ortDate);
  EXPECT_EQ(recurrence.StartDate, QDate(2025, 3, 3));
  EXPECT_EQ(recurrence.EndDate, QDate(2025, 6, 30));

  TOCRecurrence again;
  again.ParseJSON(recurrence.GetJSON());
  EXPECT_EQ(again, recurrence);
  const QJsonObject written = QJsonDocument::fromJson(recurrence.GetJSON()).object();
  EXPECT_EQ(written["pattern"].toObject()["daysOfWeek"].toVariant().toStringList(), (QStringList{"monday", "friday"}));
}

TEST(OCRecurrenceTest, RangesWithoutEndAndTextsThatAreNoRecurrence)
{
  TOCRecurrence recurrence;
  // QDate can hold 1 January of year 1, so the invalid EndDate expected below shows that the
  // reader takes this value as no end date.
  recurrence.ParseJSON(R"({"pattern":{"type":"absoluteYearly","interval":1,"month":2,"dayOfMonth":29},
    "range":{"type":"noEnd","startDate":"2024-02-29","endDate":"0001-01-01","numberOfOccurrences":0}})");
  EXPECT_EQ(recurrence.PatternType, orptAbsoluteYearly);
  EXPECT_FALSE(recurrence.EndDate.isValid());
  EXPECT_EQ(recurrence.RangeType, ortNoEnd);
  // A missing end date goes out as the zero date.
  EXPECT_EQ(QJsonDocument::fromJson(recurrence.GetJSON()).object()["range"].toObject()["endDate"].toString(),
            "1899-12-30");

  // The object still holds the yearly pattern when the first text arrives, so equality with a
  // fresh object shows that unusable text clears the old values.
  for (const QByteArray& text : {QByteArray("null"), QByteArray("[]"), QByteArray("{"), QByteArray(R"({"pattern":5})")})
  {
    recurrence.ParseJSON(text);
    EXPECT_EQ(recurrence, TOCRecurrence()) << text.constData();
    EXPECT_EQ(recurrence.GetJSON(), "null") << text.constData();
  }
  EXPECT_EQ(TOCRecurrence().Interval, 1);
}
