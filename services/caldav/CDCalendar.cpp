/*
 * Finds an account's calendars over CalDAV and lists, creates, changes and deletes them, sending
 * small XML bodies and reading the properties out of the answers. Discovery is a chain:
 * GetUserPrincipal feeds GetCalendarHomeSet, whose cached result serves GetCalendars and
 * NewCalendarURL. FBaseURL is both the start of that chain and the collection that rename,
 * recolour and delete act on, so it must be set first. The account setters write FSettings, from
 * which worker settings are made, and the settings of the existing connection FHTTP, so that the
 * two agree.
 */
#include "services/caldav/CDCalendar.h"

#include "foundation/text/XMLDocument.h"
#include "services/ical/TimeZones.h"
#include "services/dav/DavXml.h"

#include <QUrl>
#include <QUuid>

namespace
{
const QString CalDAVNS = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QString ICalNS = QStringLiteral("http://apple.com/ns/ical/");
const QString CloudHostName = QStringLiteral("dav.zelk.invalid");
const QString ICloudDomain = QStringLiteral("icloud.com");

QByteArray Binding(const char* prefix, const QString& ns)
{
  return QByteArray(" ") + prefix + "=\"" + ns.toUtf8() + "\"";
}

QByteArray CS()
{
  return Binding("xmlns:cs", CalendarServerNamespace);
}

// The first propstat's prop of a response.
TXMLNode* Prop(TXMLNode* response)
{
  return DavChild(DavChild(response, QStringLiteral("propstat")), QStringLiteral("prop"));
}

bool IsCalendar(TXMLNode* prop)
{
  return DavChild(DavChild(prop, QStringLiteral("resourcetype")), QStringLiteral("calendar"), CalDAVNS) != nullptr;
}

QString Encoded(const QString& url)
{
  return QString::fromUtf8(QUrl(url).toEncoded());
}
}

TCDCalendar::TCDCalendar() : FDefaultTZ(LocalTimeZone())
{
  // Set before FHTTP is built, so the settings it is constructed from already hold the callback.
  // FOnLog is read at each call, so a handler assigned later is reached too.
  FSettings.OnLog = [this](const QString& text)
  {
    if (FOnLog)
      FOnLog(this, text);
  };
  FHTTP = std::make_unique<TDavConnection>(FSettings);
}

TCDCalendar::~TCDCalendar()
{
  // Cancelling comes first; otherwise the wait below would last until the running workers had
  // finished their whole job.
  StopAllThreads();
  FWorkers.WaitForAll();
}

void TCDCalendar::SetBaseURL(const QString& value)
{
  // A value with a "%" is taken as already encoded and kept as it stands; without one, a path "/a
  // b" becomes "/a%20b".
  FBaseURL = value.contains(u'%') ? value : Encoded(value);
  // The slash has to be in place before IsiCloud is asked, since that looks for "icloud.com/" and
  // would miss a bare host name. An empty value stays empty, which GetUserPrincipal reports as an
  // error.
  if (!FBaseURL.isEmpty() && !FBaseURL.endsWith(u'/'))
    FBaseURL += u'/';
  if (IsiCloud())
  {
    FSettings.BasicAuthAtOnce = true;
    FNotZeroDepth = true;
  }
  else
    FSettings.BasicAuthAtOnce = FBaseURL.contains(CloudHostName);
  FHTTP->Settings().BasicAuthAtOnce = FSettings.BasicAuthAtOnce;
}

void TCDCalendar::SetUserName(const QString& value)
{
  FSettings.UserName = FHTTP->Settings().UserName = value;
}

void TCDCalendar::SetPassword(const QString& value)
{
  FSettings.Password = FHTTP->Settings().Password = value;
}

void TCDCalendar::SetProxy(const TProxySettings& proxy)
{
  FSettings.Proxy = FHTTP->Settings().Proxy = proxy;
}

void TCDCalendar::SetTrustedPublicKey(const QByteArray& key)
{
  FSettings.TrustedPublicKey = FHTTP->Settings().TrustedPublicKey = key;
}

void TCDCalendar::SetDefaultTZ(const QString& value)
{
  FDefaultTZ = value.isEmpty() ? QStringLiteral("UTC") : value;
}

bool TCDCalendar::IsiCloud() const
{
  return FBaseURL.toLower().contains(ICloudDomain + u'/');
}

TDavSettings TCDCalendar::WorkerSettings() const
{
  TDavSettings settings = FSettings;
  // Once the client's own connection is authenticated, workers are told to send their credentials
  // with the first request. Only the copy is changed; FSettings keeps its value.
  settings.BasicAuthAtOnce = settings.BasicAuthAtOnce || FHTTP->Authenticated();
  return settings;
}

TDavResponse TCDCalendar::PropFind(const QString& url, const QByteArray& depth, const QByteArray& body)
{
  return FHTTP->Request("PROPFIND", url, {"Depth: " + depth, "Content-Type: application/xml; charset=utf-8"}, body);
}

// Makes at most two attempts. When the first fails with a status other than 401 or 403, or with no
// answer, the path of FBaseURL gives way to "/.well-known/caldav/" on the same server and the
// request is repeated. The new FBaseURL stays in force afterwards, and the principal's href is
// resolved against it.
QString TCDCalendar::GetUserPrincipal()
{
  if (FBaseURL.trimmed().isEmpty())
    throw EDavError(QStringLiteral("Base URL can not be empty"));
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
                          "<D:current-user-principal/></D:prop></D:propfind>";
  for (int attempt = 1;; ++attempt)
  {
    TDavResponse response;
    // Handlers are tried in order, so a closed connection, a SOCKS error or a cancellation leaves
    // at once instead of reaching the general EDavError handler, which would ask again.
    try
    {
      response = PropFind(FBaseURL, "0", body);
    }
    catch (const EDavProtocolError& e)
    {
      // 401 and 403 refuse the account rather than the address, so another address is not tried.
      if (attempt > 1 || e.Status() == 401 || e.Status() == 403)
        throw;
      FBaseURL = ExtractServerWProtocolName(FBaseURL) + QStringLiteral("/.well-known/caldav/");
      continue;
    }
    catch (const EDavConnectionClosed&)
    {
      throw;
    }
    catch (const EDavSocksError&)
    {
      throw;
    }
    catch (const EDavCancelled&)
    {
      throw;
    }
    catch (const EDavError&)
    {
      // No answer (refused, reset): the server may still know the well-known address.
      if (attempt > 1)
        throw;
      FBaseURL = ExtractServerWProtocolName(FBaseURL) + QStringLiteral("/.well-known/caldav/");
      continue;
    }
    TXMLDocument document;
    TXMLNode* root = ParseDav(document, XMLFilter(QString::fromUtf8(response.Body)));
    const QString href = DavText(DavChild(DavChild(Prop(DavChild(root, QStringLiteral("response"))),
                                                   QStringLiteral("current-user-principal")),
                                          QStringLiteral("href")))
                             .trimmed();
    // This stands outside the try, so an answer without a principal throws straight away and
    // starts no second attempt.
    if (href.isEmpty())
      throw EDavError(QStringLiteral("No user-principal"));
    return AbsoluteHRef(FBaseURL, href);
  }
}

QString TCDCalendar::GetCalendarHomeSet()
{
  // Only a home set that was found is cached: a failed lookup throws before the assignment, and
  // the next call asks the server again.
  if (!FCalendarHomeSet.isEmpty())
    return FCalendarHomeSet;
  const QString principal = GetUserPrincipal();
  if (principal.isEmpty())
    return {};
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
                          "<C:calendar-home-set xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/></D:prop></D:propfind>";
  const TDavResponse response = PropFind(principal, "0", body);
  TXMLDocument document;
  TXMLNode* root = ParseDav(document, XMLFilter(QString::fromUtf8(response.Body)));
  const QString href =
      DavText(DavChild(DavChild(Prop(DavChild(root, QStringLiteral("response"))), QStringLiteral("calendar-home-set"), CalDAVNS),
                       QStringLiteral("href")))
          .trimmed();
  if (href.isEmpty())
    throw EDavError(QStringLiteral("Calendar home set not found"));
  // Resolved against the principal, not FBaseURL, because the href was given in the principal's
  // own answer.
  FCalendarHomeSet = AbsoluteHRef(principal, href);
  return FCalendarHomeSet;
}

const std::vector<std::unique_ptr<TCDCollection>>& TCDCalendar::GetCalendars()
{
  const QString homeSet = GetCalendarHomeSet();
  if (homeSet.isEmpty())
    return FCalendars;
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"" + CS() +
                          " xmlns:CD=\"urn:ietf:params:xml:ns:caldav\"> <D:prop>  <D:displayname/>  <x1:calendar-color" +
                          Binding("xmlns:x1", ICalNS) +
                          "/>  <cs:getctag/>\r\n  <D:resourcetype/>  <CD:supported-calendar-component-set/> "
                          "</D:prop></D:propfind>";
  const TDavResponse response = PropFind(homeSet, "1", body);
  // The new list replaces the old one, which destroys the old collections: pointers into it, such
  // as the one CreateCalendar returns, end here. When the request or the parsing throws, the old
  // list is still in place.
  FCalendars = ReadCalendars(QString::fromUtf8(response.Body), homeSet, IsiCloud());
  return FCalendars;
}

std::vector<std::unique_ptr<TCDCollection>> TCDCalendar::ReadCalendars(const QString& response, const QString& homeSet,
                                                                       bool iCloud)
{
  std::vector<std::unique_ptr<TCDCollection>> calendars;
  TXMLDocument document;
  TXMLNode* root = ParseDav(document, XMLFilter(response));
  if (!root)
    return calendars;
  for (const auto& child : root->ChildNodes())
  {
    if (child->NodeType() != ntElement)
      continue;
    TXMLNode* prop = Prop(child.get());
    TXMLNode* displayName = DavChild(prop, QStringLiteral("displayname"));
    // The Depth 1 answer also describes the home set itself and other members; the type check
    // drops what is no calendar. An empty display name passes, a missing one does not.
    if (!IsCalendar(prop) || !displayName)
      continue;
    auto collection = std::make_unique<TCDCollection>();
    collection->FName = displayName->Text();
    collection->FURL = AbsoluteHRef(homeSet, DavText(DavChild(child.get(), QStringLiteral("href"))).trimmed());
    if (iCloud)
    {
      // Drops the explicit default port: "icloud.com:443/a/" becomes "icloud.com/a/", the 8 being
      // the length of "com:443/". Addresses are later compared as plain text, so the two spellings
      // would not match.
      const qsizetype port = collection->FURL.indexOf(QStringLiteral("com:443/"), 0, Qt::CaseInsensitive);
      if (port >= 0)
        collection->FURL.replace(port, 8, QStringLiteral("com/"));
    }
    collection->FCTag = DavText(DavChild(prop, QStringLiteral("getctag"), CalendarServerNamespace));
    const QString color = DavText(DavChild(prop, QStringLiteral("calendar-color"), ICalNS)).trimmed();
    collection->FCalendarColor = color.isEmpty() ? clNone : TextToColor(color);
    bool listed = true;
    // A collection without this element is still listed, and its two support flags stay as
    // TCDCollection sets them up.
    if (TXMLNode* components = DavChild(prop, QStringLiteral("supported-calendar-component-set"), CalDAVNS))
      for (const auto& component : components->ChildNodes())
      {
        const QString name = component->GetAttribute(QStringLiteral("name")).toUpper();
        if (name == u"VEVENT")
          collection->FSupportVEVENT = true;
        else if (name == u"VTODO")
        {
          // iCloud's task lists are not calendars here.
          if (iCloud)
          {
            listed = false;
            break;
          }
          collection->FSupportVTODO = true;
        }
      }
    if (listed)
      calendars.push_back(std::move(collection));
  }
  return calendars;
}

bool TCDCalendar::BaseURLIsCalendar()
{
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"> <D:prop>  "
                          "<D:resourcetype/> </D:prop></D:propfind>";
  return ProbeOrFalse(
      [&]
      {
        TXMLDocument document;
        return IsCalendar(Prop(FirstResponse(ParseDav(document, QString::fromUtf8(PropFind(FBaseURL, "0", body).Body)))));
      });
}

QString TCDCalendar::GetCalendarCTag()
{
  // The probe costs a request of its own, but turns a wrong address into a clear error before the
  // tag is asked for.
  if (!BaseURLIsCalendar())
    throw EDavError(QStringLiteral("URL is not calendar"));
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\"" + CS() +
                          ">\r\n  <D:prop>\r\n    <cs:getctag/>\r\n  </D:prop>\r\n</D:propfind>";
  return FirstOkProp(PropFind(FBaseURL, "0", body).Body, QStringLiteral("getctag"), CalendarServerNamespace);
}

QString TCDCalendar::GetCalendarDisplayName()
{
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n"
                          "    <D:displayname/>\r\n  </D:prop>\r\n</D:propfind>";
  return FirstOkProp(PropFind(FBaseURL, "0", body).Body, QStringLiteral("displayname"));
}

QString TCDCalendar::NewCalendarURL()
{
  // Decoding first and then encoding the joined address gives one spelling, whether or not the
  // home set came with escapes. The UUID is appended directly, so the home set is expected to end
  // with "/".
  const QString decoded = QUrl::fromPercentEncoding(GetCalendarHomeSet().toUtf8());
  return Encoded(decoded + QUuid::createUuid().toString(QUuid::WithoutBraces)) + u'/';
}

// Works in three steps: create the collection, read back the name and colour the server shows,
// then send whichever differs by PROPPATCH. The second creation attempt sends an empty name, for a
// server that refuses the first body; the read-back then restores the wanted name. The returned
// pointer belongs to FCalendars and must not be deleted by the caller.
TCDCollection* TCDCalendar::CreateCalendar(const QString& newCalendarName, int newCalendarType, TColor calColor,
                                           const QString& givenURL)
{
  QString newURL;
  for (int attempt = 1; attempt <= 2; ++attempt)
  {
    // "]]>" would end the CDATA section early, so "a]]>b" is sent as "a]]b". The read-back below
    // then sees a different name, and ChangeDisplayName sends the full one.
    const QString name = attempt == 1 ? QString(newCalendarName).replace(QStringLiteral("]]>"), QStringLiteral("]]"))
                                      : QString();
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                      "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"" +
                      Binding("xmlns:ical", ICalNS) +
                      ">\r\n  <D:set>\r\n    <D:prop>\r\n      <D:displayname><![CDATA[" + name.toUtf8() +
                      "]]></D:displayname>\r\n";
    if (calColor != clNone)
      body += "      <ical:calendar-color>" + ColorToText(calColor).toUtf8() + "</ical:calendar-color>\r\n";
    if (newCalendarType > 0)
    {
      body += "      <C:supported-calendar-component-set>\r\n";
      if (newCalendarType == 1)
        body += "        <C:comp name=\"VEVENT\"/>\r\n";
      else if (newCalendarType == 2)
        body += "        <C:comp name=\"VTODO\"/>\r\n";
      body += "      </C:supported-calendar-component-set>\r\n";
    }
    body += "    </D:prop>\r\n  </D:set>\r\n</C:mkcalendar>";
    try
    {
      // Without a given address each attempt gets a fresh one, so the second cannot collide with
      // something the first left behind.
      newURL = givenURL.isEmpty() ? NewCalendarURL() : givenURL;
      FHTTP->Request(IsiCloud() ? "MKCOL" : "MKCALENDAR", newURL,
                     {"Content-Type: application/xml; charset=utf-8",
                      "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
                     body);
      break;
    }
    catch (const Exception&)
    {
      if (attempt == 2)
        throw;
    }
  }
  // Reached only after a creation request succeeded. The entry is recorded before the read-back,
  // so the calendar is known here even if that request throws.
  auto collection = std::make_unique<TCDCollection>();
  collection->FName = newCalendarName;
  collection->FCalendarColor = calColor;
  collection->FURL = newURL;
  collection->FSupportVEVENT = newCalendarType == 0 || newCalendarType == 1;
  collection->FSupportVTODO = newCalendarType == 0 || newCalendarType == 2;
  TCDCollection* result = FCalendars.emplace_back(std::move(collection)).get();

  const QByteArray check = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"" + CS() +
                           Binding("xmlns:ical", ICalNS) +
                           "> <D:prop>  <D:displayname/>  <ical:calendar-color/> </D:prop></D:propfind>";
  const TDavResponse response =
      FHTTP->Request("PROPFIND", newURL, {"Depth: 0", "Content-Type: application/xml; charset=utf-8"}, check, 10, {404});
  TXMLDocument document;
  TXMLNode* prop = Prop(DavChild(ParseDav(document, QString::fromUtf8(response.Body)), QStringLiteral("response")));
  const QString shownName = DavText(DavChild(prop, QStringLiteral("displayname")));
  TXMLNode* shownColor = DavChild(prop, QStringLiteral("calendar-color"), ICalNS);
  const TColor color = shownColor ? TextToColor(shownColor->Text().trimmed()) : 0;
  try
  {
    if (shownName != newCalendarName)
      ChangeDisplayName(newURL, newCalendarName);
    if (calColor != clNone && calColor != color)
      ChangeCalColor(newURL, calColor);
  }
  catch (const Exception&)
  {
    // The calendar exists; only its name or colour did not take.
  }
  return result;
}

void TCDCalendar::ChangeDisplayName(const QString& url, const QString& value)
{
  TXMLDocument document;
  document.LoadFromXML(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propertyupdate xmlns:D=\"DAV:\">"
                                      "<D:set><D:prop><D:displayname/></D:prop></D:set></D:propertyupdate>"));
  // The value is set as node text, which leaves escaping of characters such as "&" to the XML
  // writer. The template above is fixed, so the path to displayname exists. The entry in
  // FCalendars is not renamed here.
  DavChild(DavChild(DavChild(document.DocumentElement(), QStringLiteral("set")), QStringLiteral("prop")),
           QStringLiteral("displayname"))
      ->SetText(value);
  FHTTP->Request("PROPPATCH", url, {"Content-Type: application/xml; charset=utf-8"}, document.SaveToXML().toUtf8());
}

void TCDCalendar::ChangeCalColor(const QString& url, TColor color)
{
  const QByteArray body = "<?xml version=\"1.0\"?>\r\n<D:propertyupdate xmlns:D=\"DAV:\">\r\n  <D:set>\r\n"
                          "    <D:prop><calendar-color" +
                          Binding("xmlns", ICalNS) + ">" + ColorToText(color).toUtf8() +
                          "</calendar-color></D:prop>\r\n  </D:set>\r\n</D:propertyupdate>";
  // The local entry changes before the request is sent and keeps the new colour if that throws. An
  // address that is not in the list is still sent to the server.
  for (const auto& collection : FCalendars)
    if (collection->FURL == url)
    {
      collection->FCalendarColor = color;
      break;
    }
  FHTTP->Request("PROPPATCH", url, {"Content-Type: application/xml; charset=utf-8"}, body);
}

void TCDCalendar::RenameCalendar(const QString& newCalendarName)
{
  // Acts on FBaseURL, which must therefore be the calendar's own address and not the account's
  // starting point.
  ChangeDisplayName(FBaseURL, newCalendarName);
}

void TCDCalendar::ChangeCalendarColor(TColor newCalendarColor)
{
  ChangeCalColor(FBaseURL, newCalendarColor);
}

void TCDCalendar::DeleteCalendar()
{
  const auto remove = [this]
  { std::erase_if(FCalendars, [this](const auto& collection) { return collection->FURL == FBaseURL; }); };
  try
  {
    // The local entry goes whether the request succeeds or throws, and the error still reaches the
    // caller. A calendar the server kept shows up again with the next GetCalendars.
    FHTTP->Request("DELETE", FBaseURL);
  }
  catch (...)
  {
    remove();
    throw;
  }
  remove();
}

QString TCDCalendar::UsedExtension() const
{
  std::lock_guard guard(FExtensionLock);
  return FUsedExtension;
}

void TCDCalendar::SetUsedExtension(const QString& value)
{
  // A blank value falls back to ".ics", so readers get a usable extension; the lock matters
  // because workers write while new items read.
  std::lock_guard guard(FExtensionLock);
  FUsedExtension = value.trimmed().isEmpty() ? QStringLiteral(".ics") : value;
}

void TCDCalendar::RemoveItem(const TCDItem* item)
{
  // The lists are visited by pointer because vectors of unique_ptr cannot be copied. Erasing
  // destroys the item, so the caller's pointer is dead afterwards; it is only compared here, and
  // one in no list changes nothing.
  for (auto* list : {&FEvents, &FTasks, &FItems})
    std::erase_if(*list, [item](const auto& entry) { return entry.get() == item; });
}

bool TCDCalendar::TimeZoneAvailable(const QString& tzid)
{
  return !GetiCalCodeForTZ(tzid).isEmpty();
}

QString TCDCalendar::GetiCalendarCodeForTZ(const QString& tzid)
{
  return GetiCalCodeForTZ(tzid);
}
