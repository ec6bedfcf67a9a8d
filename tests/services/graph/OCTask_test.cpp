/*
 * Checks the JSON a task writes and how its status and completion date follow each other. Each
 * task is built on a client, but the assertions look at the text from GetJSON and at the task's
 * own state, so no service is scripted here. Setting one of the two fields may change the other,
 * which makes the order of the calls in the second test part of what it checks.
 */
#include "services/graph/OCTask.h"
#include "services/graph/OutlookCom.h"

#include "ScopedTimeZone.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace
{
QJsonObject Sent(const TOCTask& task)
{
  return QJsonDocument::fromJson(task.GetJSON()).object();
}
}

TEST(OCTaskTest, DueDatesGoAsBareDatesOrUTCTimesAndReadBackAsTheyWere)
{
  // Berlin is one hour ahead of UTC in mid March and two in July, so 14:30 goes out as 13:30, and
  // 00:30 on 1 July as 22:30 on 30 June. Local midnight is the exception: it goes as the bare
  // date, unshifted.
  ZelkTest::ScopedTimeZone zone("Europe/Berlin");
  TOutlookCom client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
  struct TCase
  {
    QDateTime due;
    const char* sent;
  };
  const std::vector<TCase> cases = {
    {QDateTime(QDate(2025, 3, 14), QTime(0, 0)), "2025-03-14"},
    {QDateTime(QDate(2025, 3, 14), QTime(14, 30)), "2025-03-14T13:30:00.000"},
    {QDateTime(QDate(2025, 7, 1), QTime(0, 30)), "2025-06-30T22:30:00.000"},
  };
  for (const TCase& c : cases)
  {
    TOCTask task(client, QStringLiteral("L"));
    task.SetDueDateTime(c.due);
    const QJsonObject due = Sent(task)["dueDateTime"].toObject();
    EXPECT_EQ(due["dateTime"].toString(), c.sent);
    EXPECT_EQ(due["timeZone"].toString(), "UTC");
    TOCTask back(client, QStringLiteral("L"));
    back.ParseJSON(task.GetJSON());
    EXPECT_EQ(back.DueDateTime(), c.due) << c.sent;
  }
  TOCTask none(client, QStringLiteral("L"));
  EXPECT_TRUE(Sent(none)["dueDateTime"].isNull());
  EXPECT_TRUE(Sent(none)["title"].isNull());
  EXPECT_TRUE(Sent(none)["recurrence"].isNull());
}

TEST(OCTaskTest, StatusAndCompletionDateStayConsistent)
{
  TOutlookCom client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
  TOCTask task(client, QStringLiteral("L"));
  const QDateTime done(QDate(2025, 1, 2), QTime(9, 0));
  task.SetCompletedDateTime(done);
  EXPECT_EQ(task.Status(), otsCompleted);
  task.SetStatus(otsCompleted);
  EXPECT_EQ(task.CompletedDateTime(), done);  // an existing date is kept
  task.SetCompletedDateTime(QDateTime());
  EXPECT_EQ(task.Status(), otsInProgress);
  task.SetStatus(otsCompleted);
  EXPECT_TRUE(task.CompletedDateTime().isValid());
  task.SetStatus(otsDeferred);
  EXPECT_FALSE(task.CompletedDateTime().isValid());
  // Clearing the date took a completed task back to in progress above; a deferred one keeps its
  // status.
  task.SetCompletedDateTime(QDateTime());
  EXPECT_EQ(task.Status(), otsDeferred);

  // The raw string needs the delimiter x because the id ends in a bracket and a quote, which would
  // close a plain one.
  task.ParseJSON(
    R"x({"@odata.type":"#microsoft.graph.todoTask","id":"Tasks('AAMkT1')","@removed":{"reason":"deleted"}})x");
  EXPECT_EQ(task.Status(), otsDeleted);
  EXPECT_EQ(task.ID(), "AAMkT1");
  EXPECT_FALSE(Sent(task).contains("status"));
  task.Store();  // a deleted task is not sent: no server to reach here
}
