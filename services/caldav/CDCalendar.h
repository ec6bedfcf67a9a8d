#pragma once

#include "foundation/net/DavConnection.h"
#include "services/caldav/CDCollection.h"
#include "services/caldav/CDItem.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TCDCalendar;
using TCalDAVLogEvent = std::function<void(TCDCalendar* sender, const QString& text)>;

// The CalDAV client of one account and, at a time, one calendar collection (BaseURL): finds
// the account's calendars (principal, the well-known address, calendar home set), lists them
// with name, colour, CTag and components, and creates, renames, recolours and deletes them.
// Every request runs on the caller's thread over the client's own connection.
class TCDCalendar
{
public:
  TCDCalendar();
  ~TCDCalendar();
  TCDCalendar(const TCDCalendar&) = delete;
  TCDCalendar& operator=(const TCDCalendar&) = delete;

  QString GetBaseURL() const { return FBaseURL; }
  // Encodes a value without "%" and ends it with "/"; iCloud and the maker's cloud service get
  // Basic credentials with the first request.
  void SetBaseURL(const QString& value);
  QString GetUserName() const { return FSettings.UserName; }
  void SetUserName(const QString& value);
  QString GetPassword() const { return FSettings.Password; }
  void SetPassword(const QString& value);
  void SetProxy(const TProxySettings& proxy);
  // The zone of new items (an IANA name); empty gives "UTC".
  QString DefaultTimeZone() const { return FDefaultTZ; }
  void SetDefaultTZ(const QString& value);
  bool IsiCloud() const;
  // Calendar-query REPORTs carry "Depth: 1" (iCloud, and servers that asked for it).
  bool NotZeroDepth() const { return FNotZeroDepth; }
  void SetNotZeroDepth(bool value) { FNotZeroDepth = value; }
  // The settings a worker's connection copies (with the client's log).
  TDavSettings WorkerSettings() const;

  QString GetUserPrincipal();
  QString GetCalendarHomeSet();
  const std::vector<std::unique_ptr<TCDCollection>>& GetCalendars();
  const std::vector<std::unique_ptr<TCDCollection>>& Calendars() const { return FCalendars; }
  // The calendars of a home set's Depth 1 listing: collections of type calendar with a display
  // name (on iCloud none that holds tasks), their URLs made absolute against homeSet.
  static std::vector<std::unique_ptr<TCDCollection>> ReadCalendars(const QString& response, const QString& homeSet,
                                                                   bool iCloud);
  bool BaseURLIsCalendar();
  QString GetCalendarCTag();
  QString GetCalendarDisplayName();

  // type 0: the server's default components, 1: events only, 2: tasks only.
  TCDCollection* CreateCalendar(const QString& newCalendarName, int newCalendarType, TColor calColor);
  void RenameCalendar(const QString& newCalendarName);
  void ChangeCalendarColor(TColor newCalendarColor);
  void ChangeDisplayName(const QString& url, const QString& value);
  void ChangeCalColor(const QString& url, TColor color);
  void DeleteCalendar();

  // The VTIMEZONE text of a zone (see TimeZones.h), and whether there is one.
  static bool TimeZoneAvailable(const QString& tzid);
  static QString GetiCalendarCodeForTZ(const QString& tzid);

  // The client's own connection (one request at a time, on the caller's thread).
  TDavConnection& Connection() { return *FHTTP; }
  // The events and tasks read or made; Delete(false) of an item removes it here.
  std::vector<std::unique_ptr<TCDItem>>& Events() { return FEvents; }
  std::vector<std::unique_ptr<TCDItem>>& Tasks() { return FTasks; }
  void RemoveItem(const TCDItem* item);

  TCalDAVLogEvent FOnLog;
  QString FProdId;
  // The file extension of new resources (".ics", or what the server's resources use).
  QString FUsedExtension;

private:
  TDavResponse PropFind(const QString& url, const QByteArray& depth, const QByteArray& body);

  TDavSettings FSettings;
  std::unique_ptr<TDavConnection> FHTTP;
  QString FBaseURL;
  QString FCalendarHomeSet;
  QString FDefaultTZ;
  bool FNotZeroDepth = false;
  std::vector<std::unique_ptr<TCDCollection>> FCalendars;
  std::vector<std::unique_ptr<TCDItem>> FEvents;
  std::vector<std::unique_ptr<TCDItem>> FTasks;
};
