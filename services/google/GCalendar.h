#pragma once

#include "foundation/core/DateTime.h"
#include "services/google/GReminder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TGCalendars;
class TGEvent;

enum TCalendarPublicAccessType
{
  atNone,
  atFreeBusyReader,
  atReader
};

enum TCalendarAccessRole
{
  marNoRestrictions,
  marFreeBusyReader,
  marReader,
  marWriter,
  marOwner
};

// One calendar of a Google account with its events and default reminders. Its JSON is the
// server's own: writing starts from the text last read or written and changes only the members
// modelled here, so members the program does not know go back unchanged. Colours hold red in
// the low byte; -1 is no colour.
class TGCalendar
{
public:
  explicit TGCalendar(TGCalendars& Calendars);
  ~TGCalendar();

  TGCalendars& Calendars() const { return *FCalendars; }
  // Reads a calendar (list entry); the same text twice is read once.
  void SetJSON(const QByteArray& Text);
  // The calendar as JSON to send, kept as the new text.
  QByteArray GetJSON();
  const QByteArray& JSON() const { return FJSON; }

  const QString& ID() const { return FID; }
  const QString& ETag() const { return FETag; }
  const QString& Name() const { return FName; }
  void SetName(const QString& Value);
  const QString& NameOverride() const { return FNameOverride; }
  void SetNameOverride(const QString& Value);
  const QString& Description() const { return FDescription; }
  void SetDescription(const QString& Value);
  const QString& Location() const { return FLocation; }
  void SetLocation(const QString& Value);
  const QString& TimeZone() const { return FTimeZone; }
  void SetTimeZone(const QString& Value);
  const QString& ColorKey() const { return FColorKey; }
  // Also takes the key's colour from the account's palette (0 for an unknown key).
  void SetColorKey(const QString& Value);
  int64_t Color() const { return FColor; }
  // Also takes the key of the first palette colour equal to it, else none.
  void SetColor(int64_t Value);
  TCalendarAccessRole AccessRole() const { return FAccessRole; }
  bool IsPrimary() const { return FPrimary; }
  bool Deleted() const { return FDeleted; }
  bool IsGoogleMeetAllowed() const { return FIsGoogleMeetAllowed; }
  const QString& NextSyncToken() const { return FCalNextSyncToken; }
  // The value last set or read; PublicAccessType() asks the server.
  TCalendarPublicAccessType PublicAccessTypeValue() const { return FPublicAccessType; }
  void SetPublicAccessType(TCalendarPublicAccessType Value);
  bool Changed() const { return FChanged; }
  QString LinkHTML() const;
  QString LinkiCal() const;
  QString LinkXML() const;

  int DefaultReminderCount() const { return int(FDefaultReminders.size()); }
  TGReminder* GetDefaultReminder(int Index) const { return FDefaultReminders.at(size_t(Index)).get(); }
  TGReminder* NewDefaultReminder();
  void DeleteDefaultReminder(int Index);

  int EventCount() const { return int(FEvents.size()); }
  TGEvent* GetEvent(int Index) const { return FEvents.at(size_t(Index)).get(); }
  TGEvent* NewEvent();
  int IndexOfEvent(const TGEvent* Event) const;
  int IndexOfEventByID(const QString& ID) const;
  TGEvent* FindEventByID(const QString& ID) const;
  void Clear();

  // Server operations (GCalendarRequests.cpp). Times are local; list queries send them marked
  // UTC. A listing answered 410 raises "Full sync required by server." (or, for a listing by
  // modification time, "The requested minimum modification time lies too far in the past.").
  void LoadEvents();
  void LoadEvents(TDateTime StartMin, TDateTime StartMax);
  void LoadEvents(const QString& Text);
  void LoadEvents(TDateTime UpdatedMin, bool IncludeDeleted);
  void LoadChangedEvents(const QString& SyncToken);
  // Adds the occurrences of a repeating event to the list (0 leaves a bound open).
  void LoadInstances(TGEvent* Event, TDateTime StartMin, TDateTime StartMax);
  // The listed event of that id, else the server's, appended; null for an empty id or none.
  TGEvent* GetEventByID(const QString& EventID);
  // With Batch only marks the event for the next Store; an exception of a repeating event is
  // cancelled instead of removed.
  void DeleteEvent(int Index, bool Batch);
  void DeleteEventByID(const QString& EventID, bool Batch);
  // Sends the calendar when changed, then the marked deletions in batches of 50, then the
  // changed events.
  void Store();
  TCalendarPublicAccessType PublicAccessType();

private:
  friend class TGEvent;
  void IntenalLoadEvents(const QString& Query, bool Keep, const QString& SubPath);
  void BatchDelete();
  // Takes an event out of the list without freeing it (a move to another calendar).
  std::unique_ptr<TGEvent> TakeEvent(TGEvent* Event);
  void AdoptEvent(std::unique_ptr<TGEvent> Event);
  void RemoveEvent(int Index);
  void StoreCalendarItself();
  QString EventsURL() const;

  TGCalendars* FCalendars;
  QString FID;
  QString FName;
  QString FDescription;
  QString FLocation;
  QString FTimeZone;
  std::vector<std::unique_ptr<TGEvent>> FEvents;
  bool FChanged = true;
  QByteArray FJSON;
  TCalendarPublicAccessType FPublicAccessType = atNone;
  QString FColorKey;
  int64_t FColor = -1;
  QString FETag;
  TCalendarAccessRole FAccessRole = marOwner;
  bool FPrimary = false;
  QString FCalNextSyncToken;
  bool FDeleted = false;
  QString FNameOverride;
  std::vector<std::unique_ptr<TGReminder>> FDefaultReminders;
  bool FIsGoogleMeetAllowed = false;
};

// One answer of a batch request: the id its Content-ID names and its status line.
struct TBatchPart
{
  QString ID;
  QString StatusLine;
};
QList<TBatchPart> ReadBatchReply(const QByteArray& Body);
