#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "mobile/android/AnSBasicItem.h"

// A calendar of the phone (first protocol version). The colour is r + g × 256 + b × 65536.
class TAnSCalendar : public TAnSBasicItem
{
public:
  using TAnSBasicItem::TAnSBasicItem;

  QString ID() const { return FID; }
  void SetID(const QString& Value) { FID = Value; }
  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  uint32_t Color() const { return FColor; }
  void SetColor(uint32_t Value) { FColor = Value; }
  bool ReadOnlyCalendar() const { return FReadOnlyCalendar; }
  bool ReadOnlyContent() const { return FReadOnlyContent; }
  QString AccountName() const { return FAccountName; }
  QString AccountType() const { return FAccountType; }
  bool HasID() const override { return !FID.isEmpty(); }

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  void Store(bool Batch);
  // A calendar the phone never had takes its events along at once.
  void Delete(bool Batch);

private:
  QString FID;
  QString FTitle;
  bool FReadOnlyCalendar = false;
  bool FReadOnlyContent = false;
  uint32_t FColor = 16777215;
  QString FAccountName;
  QString FAccountType;
};

enum class TAnSEventAvailability : uint8_t { seaBusy, seaFree, seaTentative };
enum class TAnSEventAccessLevel : uint8_t { salDefault, salConfidential, salPrivate, salPublic };
enum class TAnSEventStatus : uint8_t { sesTentative, sesConfirmed, sesCanceled };

struct TAnSEAttendee
{
  QString Name;
  int Relation = 0;  // none, attendee, organizer, performer, speaker
  int Status = 0;    // none, accepted, declined, invited, tentative
  int AttType = 0;   // none, required, optional, resource
  QString Email;
};

struct TAnSAlarm
{
  int32_t Minutes = 0;
  int Method = 0;  // default, alert, e-mail, SMS
};

struct TAnSExtProp
{
  QString Value;
  QString Name;
};

// An event of the phone (first protocol version). Times are local; on the wire a timed event's
// are UTC and an all-day event's are its local dates. Seconds do not travel.
class TAnSEvent : public TAnSBasicItem
{
public:
  // The first calendar of the server with an account name.
  explicit TAnSEvent(TAndroidServer& Server);

  QString ID() const { return FID; }
  void SetID(const QString& Value) { FID = Value; }
  bool HasID() const override { return !FID.isEmpty(); }
  TAnSCalendar* Calendar() const { return FCalendar; }
  // Raises for none.
  void SetCalendar(TAnSCalendar* Value);
  // The calendar is gone: the event keeps no reference to it.
  void ForgetCalendar() { FCalendar = nullptr; }

  QString Title, Location, Notes;
  bool AllDay = false;
  TDateTime StartTime, EndTime;
  QString OriginalID;
  TDateTime OriginalTime;
  bool OriginalAllDay = false;
  TAnSEventAvailability Availability = TAnSEventAvailability::seaBusy;
  TAnSEventAccessLevel AccessLevel = TAnSEventAccessLevel::salDefault;
  QString Organizer;
  TAnSEventStatus Status = TAnSEventStatus::sesTentative;
  std::vector<TAnSEAttendee> Attendees;
  std::vector<TAnSAlarm> Alarms;
  std::vector<TAnSExtProp> ExtProps;
  QString RecurrenceRule;

  QString AccountName() const { return FAccountName; }
  QString AccountType() const { return FAccountType; }

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  // The times are converted once the whole element is read: "allDay" may come after them.
  void FromXML(TXMLNode& Element) override;
  void Store(bool Batch);
  void Delete(bool Batch);

private:
  QString FID;
  TAnSCalendar* FCalendar = nullptr;
  QString FAccountName;
  QString FAccountType;
};
