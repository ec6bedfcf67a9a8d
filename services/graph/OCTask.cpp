/*
 * Reads task lists and tasks from JSON, writes a task back and keeps its status in step with its
 * completion date. Store sends what GetJSON builds and feeds a non-empty reply to ParseJSON, which
 * is how a new task gets its id. ParseJSON doesn't touch FParentFolderID, which Store needs for
 * the address. Store and Complete do nothing for a task whose status is otsDeleted.
 */
#include "services/graph/OCTask.h"

#include "services/graph/OCJson.h"
#include "services/graph/OutlookCom.h"

using OCJson::json;

void TOCTaskFolder::ParseJSON(const QByteArray& text)
{
  FName.clear();
  FID.clear();
  FIsDefaultFolder = FIsFlaggedEmailsFolder = false;
  const json value = OCJson::Parse(text);
  if (!value.is_object())
    return;
  auto member = [&](const char* key) { return OCJson::String(value, key); };
  FName = member("displayName");
  FID = member("id");
  const QString wellKnown = member("wellknownListName");
  FIsDefaultFolder = wellKnown == QLatin1String("defaultList");
  FIsFlaggedEmailsFolder = wellKnown == QLatin1String("flaggedEmails");
}

namespace
{
// The position is the TOCTaskStatus value in both directions, so the order here has to follow that
// enum.
const char* const StatusTexts[] = {"notStarted", "inProgress", "completed", "waitingOnOthers", "deferred", "deleted"};
// Positions 0 to 2 stand for FImportance -1 to 1, hence the shift by one when reading and writing.
const char* const Importances[] = {"low", "normal", "high"};

bool IsPlainDate(const QDateTime& value)
{
  return value.time() == QTime(0, 0);
}

// {"dateTime", "timeZone"} of a date-time member; plainDates keeps a midnight value as a date.
QDateTime ReadDateTime(const json& object, const char* key, bool plainDates)
{
  const auto it = object.find(key);
  if (it == object.end() || !it->is_object())
    return {};
  const QString text = OCJson::String(*it, "dateTime");
  // 23 characters reach as far as the milliseconds: "2024-05-01T10:30:00.0000000" is cut to
  // "2024-05-01T10:30:00.000" before parsing.
  QDateTime value = QDateTime::fromString(text.left(23), Qt::ISODateWithMs);
  if (!value.isValid())
    return {};
  // Here midnight means a calendar day, which keeps its date as local midnight. Converted as a UTC
  // moment, 1 May would become 30 April 19:00 five hours west of UTC.
  if (plainDates && value.time() == QTime(0, 0))
    return QDateTime(value.date(), QTime(0, 0));
  value.setTimeSpec(Qt::UTC);
  return value.toLocalTime();
}

json WriteDateTime(const QDateTime& value, bool plainDates)
{
  if (!value.isValid())
    return nullptr;
  // Midnight is tested in local time, matching ReadDateTime: a due date at local midnight leaves
  // as "2024-05-01" and isn't moved to another day by toUTC.
  const QString text = plainDates && IsPlainDate(value)
                         ? value.date().toString(Qt::ISODate)
                         : value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  return json{{"dateTime", text.toStdString()}, {"timeZone", "UTC"}};
}

QString BodyText(const QString& content)
{
  QString text = content;
  // Existing CR LF pairs shrink to LF first, or the second replacement would turn them into CR CR
  // LF.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
}

void TOCTask::ParseJSON(const QByteArray& text)
{
  FSubject.clear();
  FID.clear();
  FChangeKey.clear();
  FBodyContent.clear();
  FBodyIsHTML = false;
  FCreatedDateTime = FLastModifiedDateTime = FCompletedDateTime = FDueDateTime = FReminderDateTime = QDateTime();
  FImportance = 0;
  FIsReminderOn = false;
  FRecurrence.Clear();
  FStatus = otsNotStarted;
  FCategories.clear();
  const json value = OCJson::Parse(text);
  if (!value.is_object())
    return;
  const auto removed = value.find("@removed");
  if (removed != value.end() && removed->is_object() &&
      OCJson::String(*removed, "reason") == QLatin1String("deleted") && value.contains("id"))
  {
    FStatus = otsDeleted;
    FID = OCJson::String(value, "id");
    // The id of a removed entry may be wrapped as in "Tasks('AB')"; the 7 skips "Tasks('" and the
    // cut at "')" leaves AB. An id without the wrapper stays whole.
    const int at = FID.indexOf(QStringLiteral("Tasks('"));
    if (at >= 0)
    {
      FID = FID.mid(at + 7);
      const int end = FID.indexOf(QStringLiteral("')"));
      if (end >= 0)
        FID.truncate(end);
    }
    return;
  }
  auto date = [&](const char* key) {
    const QString text = OCJson::String(value, key);
    const QDateTime read = QDateTime::fromString(text, Qt::ISODateWithMs);
    return text.endsWith(QLatin1Char('Z')) ? read.toLocalTime() : read;
  };
  FCreatedDateTime = date("createdDateTime");
  FLastModifiedDateTime = date("lastModifiedDateTime");
  FSubject = OCJson::String(value, "title");
  FID = OCJson::String(value, "id");
  FChangeKey = OCJson::String(value, "changeKey");
  const auto body = value.find("body");
  if (body != value.end() && body->is_object())
  {
    FBodyIsHTML = OCJson::String(*body, "contentType") == QLatin1String("html");
    FBodyContent = BodyText(OCJson::String(*body, "content"));
  }
  FDueDateTime = ReadDateTime(value, "dueDateTime", true);
  FCompletedDateTime = ReadDateTime(value, "completedDateTime", true);
  FReminderDateTime = ReadDateTime(value, "reminderDateTime", false);
  const QString importance = OCJson::String(value, "importance");
  for (int i = 0; i < 3; ++i)
    if (importance == QLatin1String(Importances[i]))
      FImportance = i - 1;
  const auto reminder = value.find("isReminderOn");
  FIsReminderOn = reminder != value.end() && reminder->is_boolean() && reminder->get<bool>();
  const auto categories = value.find("categories");
  if (categories != value.end() && categories->is_array())
    for (const json& category : *categories)
      if (category.is_string())
        FCategories << QString::fromStdString(category.get<std::string>());
  const auto recurrence = value.find("recurrence");
  if (recurrence != value.end() && recurrence->is_object())
    FRecurrence.ParseJSON(QByteArray::fromStdString(recurrence->dump()));
  const QString status = OCJson::String(value, "status");
  for (int i = 0; i < 6; ++i)
    if (status == QLatin1String(StatusTexts[i]))
      FStatus = TOCTaskStatus(i);
}

// These members go out on each store, changed or not; unset dates and a missing recurrence are
// sent as null instead of being left out.
QByteArray TOCTask::GetJSON() const
{
  json object = json::object();
  object["title"] = FSubject.isEmpty() ? json(nullptr) : json(FSubject.toStdString());
  json categories = json::array();
  for (const QString& category : FCategories)
    categories.push_back(category.toStdString());
  object["categories"] = categories;
  object["completedDateTime"] = WriteDateTime(FCompletedDateTime, true);
  object["dueDateTime"] = WriteDateTime(FDueDateTime, true);
  object["importance"] = Importances[qBound(0, FImportance + 1, 2)];
  object["isReminderOn"] = FIsReminderOn;
  object["reminderDateTime"] = WriteDateTime(FReminderDateTime, false);
  object["body"] = json{{"contentType", FBodyIsHTML ? "html" : "text"}, {"content", FBodyContent.toStdString()}};
  if (FStatus != otsDeleted)
    object["status"] = StatusTexts[FStatus];
  // The recurrence comes as text and is parsed again to nest as an object or null; assigned
  // directly it would go out as a quoted string.
  object["recurrence"] = json::parse(FRecurrence.GetJSON().toStdString());
  return QByteArray::fromStdString(object.dump(2, ' ', true));
}

void TOCTask::Store()
{
  if (FStatus == otsDeleted)
    return;
  const QString list = QStringLiteral("/me/todo/lists/") + FParentFolderID + QStringLiteral("/tasks");
  const QByteArray reply =
    FID.isEmpty() ? FOutlookCom->StoreItem("POST", FOutlookCom->GraphURL(list), GetJSON())
                  : FOutlookCom->StoreItem("PATCH", FOutlookCom->GraphURL(list + QLatin1Char('/') + FID), GetJSON());
  // An empty reply is not parsed, since ParseJSON would clear the task.
  if (!reply.isEmpty())
    ParseJSON(reply);
}

void TOCTask::Complete()
{
  if (FStatus == otsDeleted || FID.isEmpty())
    return;
  const TOAuthAnswer answer = FOutlookCom->Call(
    "POST", FOutlookCom->GraphURL(QStringLiteral("/me/tasks('") + FID + QStringLiteral("')/complete")), {},
    "application/json; charset=UTF-8");
  // The reply's content isn't read back: success sets status and time locally, and other answers
  // leave the task as it was.
  if (answer.Status == 200 || answer.Status == 201)
  {
    FStatus = otsCompleted;
    FCompletedDateTime = QDateTime::currentDateTime();
  }
}

// A status other than completed drops the completion date, while completing a task that already
// has a date keeps that date.
void TOCTask::SetStatus(TOCTaskStatus value)
{
  FStatus = value;
  if (value != otsCompleted)
    FCompletedDateTime = QDateTime();
  else if (!FCompletedDateTime.isValid())
    FCompletedDateTime = QDateTime::currentDateTime();
}

// The counterpart of SetStatus: a valid date completes the task, and removing the date of a
// completed task puts it in progress. Other statuses survive an invalid date.
void TOCTask::SetCompletedDateTime(const QDateTime& value)
{
  FCompletedDateTime = value;
  if (value.isValid())
    FStatus = otsCompleted;
  else if (FStatus == otsCompleted)
    FStatus = otsInProgress;
}
