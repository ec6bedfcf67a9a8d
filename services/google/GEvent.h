#pragma once

#include "foundation/core/DateTime.h"
#include "services/google/GReminder.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TGCalendar;

enum TEventPrivacy
{
  epDefault,
  epPublic,
  epPrivate,
  epConfidential
};
extern const char* const EventPrivacyNames[4];

enum TEventStatus
{
  esConfirmed,
  esCancelled,
  esTentative
};

enum TGoogleMeetRequestStatus
{
  gmrsNone,
  gmrsPending,
  gmrsSuccess,
  gmrsFailure
};

// One event of a Google calendar. Its JSON is the server's own: writing starts from the text
// last read or written and changes only the members modelled here. Times are local; an all-day
// event ends on the day after its last day. Setting a plain property does not mark the event
// changed: Store(true, …) does.
class TGEvent
{
public:
  explicit TGEvent(TGCalendar& Calendar);
  ~TGEvent();

  TGCalendar& Calendar() const { return *FCalendar; }
  // Reads an event resource; the same text twice is read once. A malformed date or time raises
  // EConvertError.
  void SetJSON(const QByteArray& Text);
  // The event as JSON to send, kept as the new text. A timed start and end are written as
  // wall-clock times of the zone they are labelled with (the calendar's when unlabelled).
  QByteArray GetJSON();
  const QByteArray& JSON() const { return FJSON; }

  const QString& ID() const { return FID; }
  // Raises "Event is stored. Can not change ID for this event." for a stored event.
  void SetID(const QString& Value);
  const QString& ETag() const { return FETag; }
  QString Title;
  QString Description;
  bool AllDay = false;
  TDateTime StartTime;
  TDateTime EndTime;
  QString Location;
  TEventPrivacy Privacy = epDefault;
  QString RepeatRule;  // without "RRULE:"
  TEventStatus Status = esConfirmed;
  QString ColorKey;
  TDateTime UpdatedTime;
  TDateTime CreatedTime;
  bool Stored = false;
  bool GoogleMeetRequest = false;
  bool Deleted() const { return Status == esCancelled; }
  const QString& OriginalEventID() const { return FOriginalEventID; }
  TDateTime OriginalStartTime() const { return FOriginalStartTime; }
  bool RemindersUseDefault() const { return FRemindersUseDefault; }
  void SetRemindersUseDefault(bool Value);
  const QString& GoogleMeetURI() const { return FGoogleMeetURI; }
  TGoogleMeetRequestStatus GoogleMeetRequestStatus() const { return FGoogleMeetRequestStatus; }
  bool GoogleMeetAssigned() const { return FHasGoogleMeet; }
  // Only clears: a meeting is assigned by the server.
  void SetGoogleMeetAssigned(bool Value);
  bool MarkedChanged() const { return FChanged; }
  bool MarkedDeleted() const { return FDeleted; }

  int ReminderCount() const { return int(FReminders.size()); }
  TGReminder* GetReminder(int Index) const { return FReminders.at(size_t(Index)).get(); }
  TGReminder* NewReminder();
  void DeleteReminder(int Index);
  // A changed occurrence of this repeating event, appended to its calendar: the same event
  // moved to ExceptionStartTime, without id and rule.
  TGEvent* NewRecurrenceException(TDateTime ExceptionStartTime);

  // Server operations (GCalendarRequests.cpp). With Batch, Store only marks the event for its
  // calendar's Store and Delete only marks it for the next batch deletion.
  void Store(bool Batch, bool SendNotifications);
  void Delete(bool Batch);
  // Moves the event on the server (when both calendars and the event have ids) and into the
  // other calendar's list.
  void MoveTo(TGCalendar& Destination, bool SendNotifications);

private:
  friend class TGCalendar;
  TGCalendar* FCalendar;
  QByteArray FJSON;
  QString FID;
  QString FETag;
  std::vector<std::unique_ptr<TGReminder>> FReminders;
  bool FDeleted = false;
  bool FChanged = false;
  QString FOriginalEventID;
  TDateTime FOriginalStartTime;
  bool FRemindersUseDefault = false;
  QString FGoogleMeetURI;
  TGoogleMeetRequestStatus FGoogleMeetRequestStatus = gmrsNone;
  bool FHasGoogleMeet = false;
};

// Twelve random letters and digits, new for each call, for a conference request.
QString ReqID();
