// The item side of TCDCalendar: its lists, listing, downloading and batch storing.
#include "services/caldav/CDCalendar.h"

#include "foundation/text/XMLDocument.h"
#include "services/dav/DavBatch.h"
#include "services/dav/DavMultiget.h"
#include "services/dav/DavSyncCollection.h"
#include "services/dav/DavXml.h"
#include "services/ical/iCalCodecs.h"

#include <QDateTime>
#include <thread>

namespace
{
const QString CalDAVNS = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QByteArray XmlType = "Content-Type: application/xml; charset=utf-8";

// Names one component inside VCALENDAR and asks just for ETag and modification date; the texts can
// follow in a multiget. The component goes in unescaped, so it must be a plain name such as VEVENT
// or VTODO.
QByteArray Query(const char* component)
{
  return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                    "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
                    "  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n  <C:filter>\r\n"
                    "   <C:comp-filter name=\"VCALENDAR\">\r\n     <C:comp-filter name=\"") +
         component + "\"/>\r\n   </C:comp-filter>\r\n  </C:filter>\r\n</C:calendar-query>";
}

// The lines go in as they are, so they must be finished D:href elements from HRefLine. Asking for
// calendar-data here gives ParseMultigetResponse the texts it hands to SetiCal.
QByteArray MultigetBody(const QByteArray& hrefLines)
{
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
         "<C:calendar-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
         "  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n    <C:calendar-data/>\r\n  </D:prop>\r\n" +
         hrefLines + "</C:calendar-multiget>";
}

// One resource of a multiget body.
QByteArray HRefLine(const QString& href)
{
  // Escaping keeps an "&" in a resource name from breaking the XML; percent-encoding stays as the
  // href has it.
  return "    <D:href xmlns:D=\"DAV:\">" + href.toHtmlEscaped().toUtf8() + "</D:href>\r\n";
}

// A multiget on the caller's thread names at most this many resources in one request.
constexpr int MaxHRefsPerRequest = 1000;

// The part after the last slash: "/cal/home/a.ics" gives "a.ics", and "/cal/home/" gives an empty
// text, by which the loaders recognise an entry to skip. Without a slash the index is -1 and the
// whole text comes back.
QString FileNameOnly(const QString& href)
{
  return href.mid(href.lastIndexOf(u'/') + 1);
}

// The result is in UTC: "Fri, 05 Jan 2024 10:00:00 +0100" becomes 09:00. A text that does not
// parse gives an empty time, which ParseMultigetResponse treats as unknown, not as old.
TDateTime InternetDate(const QString& text)
{
  const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
  return date.isValid() ? TDateTime::FromQDate(date.toUTC().date(), date.toUTC().time()) : TDateTime();
}

// Searches from the back, so of two entries with the same href the later one is found. The texts
// must be equal: a path does not match the absolute URL of the same resource.
TCDItem* WithHRef(const std::vector<std::unique_ptr<TCDItem>>& list, const QString& href)
{
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->FHRef == href)
      return it->get();
  return nullptr;
}
}

// The event is built before the lock is taken, so other threads wait just for the push. The list
// owns it; the returned pointer survives growth of the list, since the vector moves the unique_ptr
// and not the event, but it ends when a load clears the list.
TCDEvent* TCDCalendar::NewEvent()
{
  auto event = std::make_unique<TCDEvent>(this);
  TCDEvent* result = event.get();
  std::lock_guard guard(FWorkers.Lock());
  FEvents.push_back(std::move(event));
  return result;
}

TCDTask* TCDCalendar::NewTask()
{
  auto task = std::make_unique<TCDTask>(this);
  TCDTask* result = task.get();
  std::lock_guard guard(FWorkers.Lock());
  FTasks.push_back(std::move(task));
  return result;
}

// The pointer is good until LoadAllItemsETags or LoadChanges replaces FItems.
TCDItem* TCDCalendar::NewItem()
{
  return FItems.emplace_back(std::make_unique<TCDItem>(this)).get();
}

// Takes no lock itself, because ParseMultigetResponse calls it while already holding
// FWorkers.Lock().
TCDItem* TCDCalendar::EventWithHRef(const QString& href) const
{
  return WithHRef(FEvents, href);
}

TCDItem* TCDCalendar::TaskWithHRef(const QString& href) const
{
  return WithHRef(FTasks, href);
}

TCDItem* TCDCalendar::ItemWithHRef(const QString& href) const
{
  return WithHRef(FItems, href);
}

// Workers write FLoadError, so it is copied under their lock. MultiGetList empties it at the
// start, so an empty text afterwards means no batch reported an error.
QString TCDCalendar::LoadError() const
{
  std::lock_guard guard(FWorkers.Lock());
  return FLoadError;
}

void TCDCalendar::LoadAllItemsETags()
{
  if (FBaseURL.trimmed().isEmpty())
    throw EDavError(QStringLiteral("Base URL can not be empty"));
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
                          "  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n</D:propfind>";
  // Nothing changes before the answer is in: a broken listing must not look like an empty
  // collection.
  const TDavResponse response = PropFind(FBaseURL, "1", body);
  TXMLDocument document;
  TXMLNode* root = ParseDav(document, QString::fromUtf8(response.Body));
  std::vector<std::unique_ptr<TCDItem>> items;
  if (root)
    for (const auto& child : root->ChildNodes())
    {
      TXMLNode* prop = DavChild(DavChild(child.get(), QStringLiteral("propstat")), QStringLiteral("prop"));
      if (!DavChild(child.get(), QStringLiteral("propstat")))
        continue;
      const QString href = DavText(DavChild(child.get(), QStringLiteral("href"))).trimmed();
      // At Depth 1 the collection answers for itself too; its href ends in a slash and so has no
      // file name.
      if (FileNameOnly(href).isEmpty())
        continue;
      SetUsedExtension(href.toLower().contains(QStringLiteral(".eml")) ? QStringLiteral(".eml") : QStringLiteral(".ics"));
      auto& item = *items.emplace_back(std::make_unique<TCDItem>(this));
      item.FHRef = href;
      if (TXMLNode* modified = DavChild(prop, QStringLiteral("getlastmodified")))
        item.FLastModified = InternetDate(modified->Text());
      if (TXMLNode* etag = DavChild(prop, QStringLiteral("getetag")))
        item.FETag = etag->Text();
      // The entry has an ETag but no text yet, and it exists on the server, so a later Put does
      // not treat it as new.
      item.FETagOnly = true;
      item.FStored = true;
    }
  // An exception before this point leaves all three lists as they were. From here on, pointers
  // that callers hold into them are no longer good.
  FEvents.clear();
  FTasks.clear();
  FItems = std::move(items);
}

QString TCDCalendar::GetSyncToken()
{
  if (FBaseURL.trimmed().isEmpty())
    throw EDavError(QStringLiteral("Base URL can not be empty"));
  return DavSyncToken(*FHTTP, FBaseURL);
}

// Returns false, with both outputs empty and the lists untouched, when DavLoadChanges does. On
// true, FItems holds just the changed resources and not the whole collection; the deleted ones are
// named in Removed.
bool TCDCalendar::LoadChanges(const QString& Token, QString& NewToken, QStringList& Removed)
{
  if (FBaseURL.trimmed().isEmpty())
    throw EDavError(QStringLiteral("Base URL can not be empty"));
  NewToken.clear();
  Removed.clear();
  TDavChanges Changes;
  if (!DavLoadChanges(*FHTTP, FBaseURL, Token, Changes))
    return false;
  std::vector<std::unique_ptr<TCDItem>> items;
  for (const TDavChange& Change : Changes.Changed)
  {
    if (FileNameOnly(Change.HRef).isEmpty())
      continue;
    auto& item = *items.emplace_back(std::make_unique<TCDItem>(this));
    item.FHRef = Change.HRef;
    item.FLastModified = InternetDate(Change.LastModified);
    item.FETag = Change.ETag;
    item.FETagOnly = true;
    item.FStored = true;
  }
  FEvents.clear();
  FTasks.clear();
  FItems = std::move(items);
  Removed = Changes.Removed;
  NewToken = Changes.Token;
  return true;
}

// One REPORT serves two uses, told apart by hrefLines: with lines it is a multiget of those
// resources, without them a listing by query. maxThreads and itemsInThread matter just for the
// download that may follow a listing.
void TCDCalendar::InternalLoad(const QByteArray& query, const QByteArray& hrefLines, bool isEvents,
                               TDateTime lastModified, uint16_t maxThreads, uint16_t itemsInThread)
{
  if (FBaseURL.trimmed().isEmpty())
    throw EDavError(QStringLiteral("Base URL can not be empty"));
  // A listing carries Depth once the server asked for it; a multiget of named resources starts
  // without and learns it the same way.
  const bool multigetOnly = !hrefLines.isEmpty();
  bool depth = FNotZeroDepth && !multigetOnly;
  const QByteArray body = multigetOnly ? MultigetBody(hrefLines) : query;
  TDavResponse response;
  while (true)
  {
    QList<QByteArray> headers{XmlType};
    if (depth)
      headers += "Depth: 1";
    try
    {
      response = FHTTP->Request("REPORT", FBaseURL, headers, body);
      break;
    }
    catch (const EDavProtocolError& e)
    {
      // A server that wants a Depth header with the query says so once; it gets it from then on.
      if (e.Status() != 400 || !e.Body().contains("Depth") || depth)
        throw;
      // The member makes later listings send the header at once; the local flag limits this to one
      // retry, since a second 400 is thrown on.
      FNotZeroDepth = true;
      depth = true;
    }
  }
  // A listing replaces its list once the answer is in; a multiget fills the entries it names,
  // and one the answer holds no data for stays as it is.
  QString multiget;
  // The text is a state shared with ParseMultigetResponse: empty for a multiget, "none" for a
  // listing, "multiget" once a listed entry came without its text. Three events listed by ETag
  // alone are flagged there and fetched by MultiGetList below; if the texts came at once, there is
  // no second round.
  if (!multigetOnly)
  {
    std::lock_guard guard(FWorkers.Lock());
    (isEvents ? FEvents : FTasks).clear();
    multiget = QStringLiteral("none");
  }
  ParseMultigetResponse(QString::fromUtf8(response.Body), multiget, lastModified, isEvents);
  if (multiget == u"multiget")
    MultiGetList(isEvents ? FEvents : FTasks, maxThreads, itemsInThread);
}

void TCDCalendar::MultiGetEvents()
{
  MultiGetInOneRequest(true);
}

void TCDCalendar::MultiGetTasks()
{
  MultiGetInOneRequest(false);
}

// Works on the caller's thread, one request after another. With 2500 flagged entries the rounds
// take 1000, 1000 and 500, and the fourth finds none and returns.
void TCDCalendar::MultiGetInOneRequest(bool isEvents)
{
  FCancelMultiget = false;
  const std::vector<std::unique_ptr<TCDItem>>& list = isEvents ? FEvents : FTasks;
  while (true)
  {
    QByteArray lines;
    int taken = 0;
    {
      std::lock_guard guard(FWorkers.Lock());
      for (const auto& item : list)
        if (item->FGetOnNextMultiget && taken < MaxHRefsPerRequest)
        {
          // Cleared before the request goes out, so a resource the server leaves out is not asked
          // for again and the loop ends.
          item->FGetOnNextMultiget = false;
          lines += HRefLine(item->FHRef);
          ++taken;
        }
    }
    if (taken == 0 || FCancelMultiget)
      return;
    // The 10 and 50 have no effect: the state text stays empty in a multiget, so no MultiGetList
    // follows.
    InternalLoad({}, lines, isEvents, TDateTime(), 10, 50);
  }
}

// lastModified drops resources the server dates earlier; an empty value turns that filter off.
void TCDCalendar::LoadEvents(TDateTime lastModified, uint16_t maxThreads, uint16_t itemsInThread)
{
  InternalLoad(Query("VEVENT"), {}, true, lastModified, maxThreads, itemsInThread);
}

void TCDCalendar::LoadTasks(TDateTime lastModified, uint16_t maxThreads, uint16_t itemsInThread)
{
  InternalLoad(Query("VTODO"), {}, false, lastModified, maxThreads, itemsInThread);
}

void TCDCalendar::LoadEvents(TDateTime startTime, TDateTime endTime, uint16_t maxThreads, uint16_t itemsInThread)
{
  const QByteArray query = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                           "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
                           "  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n  <C:filter>\r\n"
                           "   <C:comp-filter name=\"VCALENDAR\">\r\n     <C:comp-filter name=\"VEVENT\">\r\n"
                           "       <C:time-range start=\"" +
                           CalDAVDateTimeToiCalDate(startTime).toLatin1() + "\" end=\"" +
                           CalDAVDateTimeToiCalDate(endTime).toLatin1() +
                           "\"/>\r\n     </C:comp-filter>\r\n   </C:comp-filter>\r\n  </C:filter>\r\n</C:calendar-query>";
  InternalLoad(query, {}, true, TDateTime(), maxThreads, itemsInThread);
}

void TCDCalendar::ResetStoring(std::vector<std::unique_ptr<TCDItem>>& list)
{
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    (*it)->ResetStoring();
}

// The last match wins, and -1 means none. GetID falls back to the file name, so for a task without
// a UID the id looks like "a.ics".
int TCDCalendar::IndexOfTask(const QString& id) const
{
  for (int i = static_cast<int>(FTasks.size()) - 1; i >= 0; --i)
    if (FTasks[i]->GetID() == id)
      return i;
  return -1;
}

// Sorts one answer into FEvents and FTasks, on the caller's thread for InternalLoad and on workers
// for MultiGetList. The lists are touched under FWorkers.Lock(), but SetiCal runs between the two
// locked parts so that workers can parse side by side.
void TCDCalendar::ParseMultigetResponse(const QString& response, QString& multiget, TDateTime lastModified, bool isEvents)
{
  TXMLDocument document;
  TXMLNode* root = ParseDav(document, response);
  if (!root)
    return;
  for (const auto& child : root->ChildNodes())
  {
    // Tested for each resource, so a cancel takes effect in the middle of an answer; entries
    // already filled stay.
    if (FCancelMultiget)
      return;
    TXMLNode* propstat = DavChild(child.get(), QStringLiteral("propstat"));
    if (!propstat)
      continue;
    const QString href = DavText(DavChild(child.get(), QStringLiteral("href"))).trimmed();
    if (FileNameOnly(href).isEmpty())
      continue;
    TXMLNode* prop = DavChild(propstat, QStringLiteral("prop"));
    TXMLNode* modified = DavChild(prop, QStringLiteral("getlastmodified"));
    const TDateTime itemModified = modified ? InternetDate(modified->Text()) : TDateTime();
    const QString etag = DavText(DavChild(prop, QStringLiteral("getetag")));
    SetUsedExtension(href.toLower().contains(QStringLiteral(".eml")) ? QStringLiteral(".eml") : QStringLiteral(".ics"));
    // Both dates must be known: a resource without a date is kept, and so is one changed exactly
    // at lastModified.
    if (!lastModified.IsNone() && !itemModified.IsNone() && itemModified < lastModified)
      continue;
    TXMLNode* data = DavChild(prop, QStringLiteral("calendar-data"), CalDAVNS);
    if (!data && multiget != u"none" && multiget != u"multiget")
      continue;
    const QString text = data ? data->Text() : QString();
    // With a text, its content picks the list, so a mixed download from FItems sorts itself into
    // events and tasks. Without one, the kind the caller asked for decides.
    const bool event = data ? text.contains(QStringLiteral("VEVENT")) : isEvents;
    TCDItem* item;
    {
      std::lock_guard guard(FWorkers.Lock());
      // A resource already listed is refilled in place, so pointers to it stay good and the list
      // does not grow.
      item = event ? EventWithHRef(href) : TaskWithHRef(href);
      if (!item)
      {
        std::unique_ptr<TCDItem> created;
        if (event)
          created = std::make_unique<TCDEvent>(this);
        else
          created = std::make_unique<TCDTask>(this);
        item = (event ? FEvents : FTasks).emplace_back(std::move(created)).get();
      }
      item->FHRef = href;
      item->FLastModified = itemModified;
      item->FETag = etag;
      item->FETagOnly = !data;
    }
    // One batch names each resource once: no other thread works on this item meanwhile.
    if (data)
      item->SetiCal(text);
    std::lock_guard guard(FWorkers.Lock());
    if (!data)
    {
      // Tells InternalLoad that a second round is needed; the flag below makes takeBatch pick this
      // entry.
      multiget = QStringLiteral("multiget");
      item->FGetOnNextMultiget = true;
    }
    // The resource may stand in FItems too, where the mark shows that an answer has covered it
    // since MultiGetList reset the marks.
    if (TCDItem* entry = ItemWithHRef(href))
      entry->FLoaded = true;
  }
}

void TCDCalendar::MultiGetEvents(uint16_t maxThreads, uint16_t itemsInThread)
{
  MultiGetList(FEvents, maxThreads, itemsInThread);
}

void TCDCalendar::MultiGetTasks(uint16_t maxThreads, uint16_t itemsInThread)
{
  MultiGetList(FTasks, maxThreads, itemsInThread);
}

// Returning early keeps FLoadError and the FLoaded marks of the previous download. The texts go to
// FEvents and FTasks, not into FItems.
void TCDCalendar::MultiGetFromAllItemsETags(uint16_t maxThreads, uint16_t itemsInThread)
{
  if (std::none_of(FItems.begin(), FItems.end(), [](const auto& item) { return item->FGetOnNextMultiget; }))
    return;
  MultiGetList(FItems, maxThreads, itemsInThread);
}

// Downloads the entries whose FGetOnNextMultiget was set beforehand. takeBatch turns them into
// href lines, start hands a batch to a worker, and RunMultigetBatches drives the two. A failed
// batch leaves its message in FLoadError.
void TCDCalendar::MultiGetList(std::vector<std::unique_ptr<TCDItem>>& list, uint16_t maxThreads, uint16_t itemsInThread)
{
  if (FBaseURL.trimmed().isEmpty())
    throw EDavError(QStringLiteral("Base URL can not be empty"));
  // With 0 items takeBatch would hand out nothing although entries are flagged; 0 becomes 1 and
  // 5000 becomes 1000.
  itemsInThread = std::clamp<uint16_t>(itemsInThread, 1, 1000);
  maxThreads = std::max<uint16_t>(maxThreads, 1);
  {
    std::lock_guard guard(FWorkers.Lock());
    FLoadError.clear();
  }
  FCancelMultiget = false;
  for (const auto& item : list)
    item->FLoaded = false;
  const QString url = FBaseURL;
  const TCalDAVSleeper sleeper =
      FSleeper ? FSleeper : [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // The cursor lives across calls of takeBatch, so no entry is looked at twice. 120 flagged
  // entries at 50 a batch give 50, 50 and 20, then an empty array.
  size_t next = 0;
  // The next batch's href lines; the list does not change size while workers run (they add
  // to the event and task lists, never to the list they download from unless it is one of
  // those, and then only entries with hrefs already in it).
  const auto takeBatch = [&]
  {
    QByteArray lines;
    int taken = 0;
    std::lock_guard guard(FWorkers.Lock());
    for (; next < list.size() && taken < itemsInThread; ++next)
      if (list[next]->FGetOnNextMultiget)
      {
        list[next]->FGetOnNextMultiget = false;
        lines += HRefLine(list[next]->FHRef);
        ++taken;
      }
    return lines;
  };
  const TDavSettings settings = WorkerSettings();
  // The job may run after this call has returned, so url, lines and sleeper are captured by value.
  const auto start = [this, url, sleeper, settings](const QByteArray& lines)
  {
    FWorkers.Start(settings,
                   [this, url, lines, sleeper](TDavWorker& worker)
                   {
                     const QString error = CalDAVMultiget(
                         worker.Connection(), url, MultigetBody(lines), sleeper,
                         [this](const QString& text)
                         {
                           try
                           {
                             // This state is local and dropped afterwards: a worker starts no
                             // further download.
                             QString none = QStringLiteral("none");
                             ParseMultigetResponse(text, none, TDateTime(), true);
                           }
                           catch (const Exception& e)
                           {
                             // An answer that cannot be read fails the load like one that did not come.
                             std::lock_guard guard(FWorkers.Lock());
                             FLoadError = e.Message();
                           }
                         },
                         &FCancelMultiget);
                     if (!error.isEmpty())
                     {
                       // A later message replaces an earlier one.
                       std::lock_guard guard(FWorkers.Lock());
                       FLoadError = error;
                     }
                   });
  };
  RunMultigetBatches(FWorkers, maxThreads, FCancelMultiget, takeBatch, start, [this] { return LoadError(); });
}

void TCDCalendar::BatchStoreEvents(int maxThreads)
{
  BatchStore(FEvents, maxThreads, false);
}

void TCDCalendar::BatchStoreTasks(int maxThreads)
{
  BatchStore(FTasks, maxThreads, false);
}

void TCDCalendar::BatchDeleteItemsInAllItemsETags(int maxThreads)
{
  BatchStore(FItems, maxThreads, true);
}

// Work looks at the flags that Store(true) and Delete(true) set, with the delete flag first, and
// does nothing for an item that has neither.
void TCDCalendar::BatchStore(std::vector<std::unique_ptr<TCDItem>>& list, int maxThreads, bool deleteOnly)
{
  TDavBatch<TCDItem> batch{FWorkers, WorkerSettings(), maxThreads, deleteOnly, FCancelStore, {}, {}, FOnStoreError};
  batch.Work = [this](TCDItem& item, TDavConnection& connection)
  {
    if (item.FToDelete)
    {
      // The href may be a bare path, so just its file name is joined to the base:
      // "/cal/home/a.ics" becomes FBaseURL + "a.ics". This needs a base that ends in a slash.
      if (!item.FHRef.isEmpty())
        DavConditionalDelete(connection, FBaseURL + FileNameOnly(item.FHRef), item.FETag);
    }
    else if (item.FToStore)
    {
      QString url;
      QByteArray body;
      // Raises SEQUENCE and rewrites the item's lines, so it runs once per store and before Put
      // sends the body.
      item.PrepareStore(url, body);
      item.Put(connection, url, body);
    }
  };
  // The handler gets cancel by reference and can ask through it for the batch to stop.
  if (FOnBatchStoreProgress)
    batch.Progress = [this](uint32_t done, uint32_t total, bool& cancel) { FOnBatchStoreProgress(this, done, total, cancel); };
  batch.Run(list);
}

// The flags go up before the connections are cancelled, so a loop woken by its broken request
// already finds them set. MultiGetInOneRequest and MultiGetList lower FCancelMultiget again when
// they start.
void TCDCalendar::StopAllThreads()
{
  FCancelMultiget = true;
  FCancelStore = true;
  FHTTP->Cancel();
  FWorkers.CancelAll();
}
