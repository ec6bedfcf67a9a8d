#pragma once

#include "services/graph/OCRecurrence.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

class TOutlookCom;

// A To Do list of the signed-in user.
class TOCTaskFolder
{
public:
  explicit TOCTaskFolder(TOutlookCom& client) : FOutlookCom(&client) {}
  TOutlookCom& OutlookCom() const { return *FOutlookCom; }
  QString ID() const { return FID; }
  QString Name() const { return FName; }
  bool IsDefaultFolder() const { return FIsDefaultFolder; }
  bool IsFlaggedEmailsFolder() const { return FIsFlaggedEmailsFolder; }
  // Resets the list and reads a list object; "wellknownListName" tells the default list and the
  // list of flagged messages apart.
  void ParseJSON(const QByteArray& text);

private:
  TOutlookCom* FOutlookCom;
  QString FName;
  QString FID;
  bool FIsDefaultFolder = false;
  bool FIsFlaggedEmailsFolder = false;
};

enum TOCTaskStatus : std::uint8_t
{
  otsNotStarted,
  otsInProgress,
  otsCompleted,
  otsWaitingOnOthers,
  otsDeferred,
  otsDeleted  // also an entry a delta reports removed; never stored
};

// A To Do task. Due and completion dates at local midnight are plain dates, sent and read as
// dates alone; other values are local times, sent in UTC.
class TOCTask
{
public:
  TOCTask(TOutlookCom& client, const QString& parentFolderID) : FOutlookCom(&client), FParentFolderID(parentFolderID) {}

  // Resets the task and reads a task object or a removed entry.
  void ParseJSON(const QByteArray& text);
  QByteArray GetJSON() const;
  // PATCH with an id, else POST into the list; the reply is read back. A deleted task is not sent.
  void Store();
  // Marks the task complete on the service.
  void Complete();

  QString ID() const { return FID; }
  QString ChangeKey() const { return FChangeKey; }
  QString ParentFolderID() const { return FParentFolderID; }
  QString Subject() const { return FSubject; }
  void SetSubject(const QString& value) { FSubject = value; }
  QString BodyContent() const { return FBodyContent; }
  void SetBodyContent(const QString& value) { FBodyContent = value; }
  bool BodyIsHTML() const { return FBodyIsHTML; }
  void SetBodyIsHTML(bool value) { FBodyIsHTML = value; }
  QDateTime CreatedDateTime() const { return FCreatedDateTime; }
  QDateTime LastModifiedDateTime() const { return FLastModifiedDateTime; }
  QDateTime DueDateTime() const { return FDueDateTime; }
  void SetDueDateTime(const QDateTime& value) { FDueDateTime = value; }
  QDateTime CompletedDateTime() const { return FCompletedDateTime; }
  // A date completes the task; none takes a completed task back to in progress.
  void SetCompletedDateTime(const QDateTime& value);
  QDateTime ReminderDateTime() const { return FReminderDateTime; }
  void SetReminderDateTime(const QDateTime& value) { FReminderDateTime = value; }
  bool IsReminderOn() const { return FIsReminderOn; }
  void SetIsReminderOn(bool value) { FIsReminderOn = value; }
  int Importance() const { return FImportance; }
  void SetImportance(int value) { FImportance = value; }
  TOCTaskStatus Status() const { return FStatus; }
  // Any status but completed drops the completion date; completed keeps one or takes now.
  void SetStatus(TOCTaskStatus value);
  TOCRecurrence& Recurrence() { return FRecurrence; }
  QStringList& Categories() { return FCategories; }

private:
  TOutlookCom* FOutlookCom;
  QString FSubject;
  QString FID;
  QString FChangeKey;
  QDateTime FCreatedDateTime;
  QDateTime FLastModifiedDateTime;
  QString FBodyContent;
  bool FBodyIsHTML = false;
  QDateTime FCompletedDateTime;
  QDateTime FDueDateTime;
  QDateTime FReminderDateTime;
  int FImportance = 0;
  bool FIsReminderOn = false;
  QString FParentFolderID;
  TOCRecurrence FRecurrence;
  TOCTaskStatus FStatus = otsNotStarted;
  QStringList FCategories;
};
