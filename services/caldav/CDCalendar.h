#pragma once

#include "foundation/net/DavConnection.h"
#include "services/caldav/CDCollection.h"
#include "services/caldav/CDEvent.h"
#include "services/caldav/CDItem.h"
#include "services/caldav/CDTask.h"
#include "services/caldav/CalDAVMultiget.h"
#include "services/dav/DavWorker.h"

#include <atomic>

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TCDCalendar;
using TCalDAVLogEvent = std::function<void(TCDCalendar* sender, const QString& text)>;
using TStoreProgressEvent = std::function<void(TCDCalendar* sender, uint32_t current, uint32_t total, bool& cancel)>;
using TStoreErrorEvent = std::function<void(TCDItem* item, const QString& errorMessage)>;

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
  // The account's trusted self-signed certificate (see TDavSettings); the workers copy it.
  void SetTrustedPublicKey(const QByteArray& key);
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

  // type 0: the server's default components, 1: events only, 2: tasks only. newURL, when given,
  // is the collection's address (a caller that must know it before the collection exists);
  // else one is made in the calendar home set.
  TCDCollection* CreateCalendar(const QString& newCalendarName, int newCalendarType, TColor calColor,
                                const QString& newURL = {});
  // An address for a new collection in the calendar home set.
  QString NewCalendarURL();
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
  // The events and tasks read or made, and the all-items list (href, ETag and date of every
  // resource, no text); Delete(false) of an item removes it here.
  std::vector<std::unique_ptr<TCDItem>>& Events() { return FEvents; }
  std::vector<std::unique_ptr<TCDItem>>& Tasks() { return FTasks; }
  std::vector<std::unique_ptr<TCDItem>>& Items() { return FItems; }
  void RemoveItem(const TCDItem* item);
  TCDEvent* NewEvent();
  TCDTask* NewTask();
  TCDItem* NewItem();
  TCDItem* EventWithHRef(const QString& href) const;
  TCDItem* TaskWithHRef(const QString& href) const;
  TCDItem* ItemWithHRef(const QString& href) const;

  // Lists every resource of the collection with its ETag into Items; the lists change only
  // once the answer has come.
  void LoadAllItemsETags();
  // The collection's sync token, read before a listing so that the changes the listing may miss
  // are told by the next LoadChanges; empty when the server keeps none.
  QString GetSyncToken();
  // The changes since Token by a sync-collection report: the changed and new resources with
  // their ETags into Items, as LoadAllItemsETags lists them; Removed gets the hrefs the server
  // names as gone and NewToken the token of this state. False, with the lists as they were,
  // when the server does not answer with one: the caller lists the collection whole.
  bool LoadChanges(const QString& Token, QString& NewToken, QStringList& Removed);
  // Lists the collection's events (tasks) by calendar-query and downloads those the answer
  // holds no data for; with lastModified only resources not older than it.
  void LoadEvents(TDateTime lastModified, uint16_t maxThreads, uint16_t itemsInThread);
  void LoadTasks(TDateTime lastModified, uint16_t maxThreads, uint16_t itemsInThread);
  // The events that fall in a time range (wall-clock values as they stand).
  void LoadEvents(TDateTime startTime, TDateTime endTime, uint16_t maxThreads, uint16_t itemsInThread);
  void LoadEventsETags() { LoadEvents(TDateTime(), 10, 50); }
  void LoadTasksETags() { LoadTasks(TDateTime(), 10, 50); }
  void ResetEventsStoring() { ResetStoring(FEvents); }
  void ResetTasksStoring() { ResetStoring(FTasks); }
  void ResetItemsStoring() { ResetStoring(FItems); }
  void ClearEvents() { FEvents.clear(); }
  void ClearTasks() { FTasks.clear(); }
  void ClearItems() { FItems.clear(); }
  // The index of the task with that id (from the end), or -1.
  int IndexOfTask(const QString& id) const;
  // Downloads the flagged entries (FGetOnNextMultiget) of the list in calendar-multiget batches
  // of itemsInThread on at most maxThreads workers; returns when all have ended.
  void MultiGetEvents(uint16_t maxThreads, uint16_t itemsInThread);
  // The same on the caller's thread, up to 1000 resources a request; an entry the answer holds
  // no data for is left as it is and not asked for again.
  void MultiGetEvents();
  void MultiGetTasks();
  void MultiGetTasks(uint16_t maxThreads, uint16_t itemsInThread);
  void MultiGetFromAllItemsETags(uint16_t maxThreads, uint16_t itemsInThread);
  // Stores or deletes the flagged items on at most maxThreads workers; the first failure goes
  // to FOnStoreError (or is raised) and ends the batch once the running workers are done.
  void BatchStoreEvents(int maxThreads);
  void BatchStoreTasks(int maxThreads);
  void BatchDeleteItemsInAllItemsETags(int maxThreads);
  // Cancels what runs (any thread).
  void StopAllThreads();
  // Reads a multistatus answer into the event and task lists (see LoadEvents).
  void ParseMultigetResponse(const QString& response, QString& multiget, TDateTime lastModified, bool isEvents);
  QString LoadError() const;

  TStoreProgressEvent FOnBatchStoreProgress;
  TStoreErrorEvent FOnStoreError;
  // How a multiget worker waits before it asks again; tests record instead.
  TCalDAVSleeper FSleeper;

  TCalDAVLogEvent FOnLog;
  QString FProdId;
  // The file extension of new resources: ".ics", or ".eml" when the server's resources use it.
  // Workers learn it while new items read it, so it has a lock of its own.
  QString UsedExtension() const;
  void SetUsedExtension(const QString& value);

private:
  TDavResponse PropFind(const QString& url, const QByteArray& depth, const QByteArray& body);
  // A calendar-query (query) or, with hrefLines, a calendar-multiget of those resources.
  void InternalLoad(const QByteArray& query, const QByteArray& hrefLines, bool isEvents, TDateTime lastModified,
                    uint16_t maxThreads, uint16_t itemsInThread);
  void MultiGetInOneRequest(bool isEvents);
  void MultiGetList(std::vector<std::unique_ptr<TCDItem>>& list, uint16_t maxThreads, uint16_t itemsInThread);
  void BatchStore(std::vector<std::unique_ptr<TCDItem>>& list, int maxThreads, bool deleteOnly);
  static void ResetStoring(std::vector<std::unique_ptr<TCDItem>>& list);

  TDavSettings FSettings;
  std::unique_ptr<TDavConnection> FHTTP;
  QString FBaseURL;
  QString FCalendarHomeSet;
  QString FDefaultTZ;
  bool FNotZeroDepth = false;
  std::vector<std::unique_ptr<TCDCollection>> FCalendars;
  std::vector<std::unique_ptr<TCDItem>> FEvents;
  std::vector<std::unique_ptr<TCDItem>> FTasks;
  std::vector<std::unique_ptr<TCDItem>> FItems;
  std::atomic<bool> FCancelMultiget{false};
  std::atomic<bool> FCancelStore{false};
  QString FLoadError;
  mutable std::mutex FExtensionLock;
  QString FUsedExtension = QStringLiteral(".ics");
  // Last, so that it ends (its workers joined) before the lists go.
  mutable TDavWorkerPool FWorkers;
};
