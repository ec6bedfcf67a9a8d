/*
 * Works as a CardDAV client for the address book at FBaseURL: it finds books on a server, loads
 * cards into FContacts, and stores or deletes them. Discovery goes from the principal to the home
 * set to the list of books and may rewrite FBaseURL on the way. FSettings is what workers are
 * started with, while FHTTP keeps settings of its own, so the setters write both. A listing fills
 * FContacts with hrefs and ETags, and a multiget then fetches the cards flagged
 * FGetOnNextMultiget. Workers share FContacts, FUsedMIMEType and FLoadError under the lock of
 * FWorkers.
 */
#include "services/carddav/CDAddressbook.h"

#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "services/dav/DavBatch.h"
#include "services/dav/DavMultiget.h"
#include "services/dav/DavPut.h"
#include "services/dav/DavSyncCollection.h"
#include "services/dav/DavXml.h"
#include "services/ical/iCalCodecs.h"
#include "services/vcard/VCardText.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

namespace
{
const QString DAV = DAVNamespace;
const QString CardDAVNS = QStringLiteral("urn:ietf:params:xml:ns:carddav");
const QString CalendarServerNS = CalendarServerNamespace;
// The maker's cloud service: it wants Basic credentials at once and its redirects are
// followed by hand.
const QString CloudHostName = QStringLiteral("dav.zelk.invalid");
const QString ICloudDomain = QStringLiteral("contacts.icloud.com");
const QString ICloudContactsRoot = QStringLiteral("https://contacts.icloud.com/");
const QByteArray XmlContentType = "Content-Type: application/xml; charset=\"utf-8\"";
constexpr int MaxPrincipalRedirects = 10;

QByteArray CSBinding()
{
  return " xmlns:cs=\"" + CalendarServerNS.toUtf8() + "\"";
}

TXMLNode* First(TXMLNode* node, const QString& name, const QString& ns = DAV)
{
  return DavChild(node, name, ns);
}

QString TextOf(TXMLNode* node)
{
  return DavText(node);
}

TXMLNode* Parse(TXMLDocument& document, const QString& text)
{
  return ParseDav(document, text);
}

// Reads getlastmodified: the Internet date form, else an iCalendar date, else 0.
TDateTime StrInternetToDateTime(const QString& text)
{
  // The time is moved to UTC and rebuilt without a zone, so "Mon, 01 Jan 2024 12:00:00 +0200" is
  // passed on as 10:00. Header dates with different offsets thus stay comparable.
  const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
  if (date.isValid())
    return TDateTime::FromQDateTime(QDateTime(date.toUTC().date(), date.toUTC().time()));
  return iCalObj::iCalDateToDateTime(text.trimmed(), false);
}

QString ContentTypeOnly(const QString& contentType)
{
  return contentType.section(u';', 0, 0).trimmed();
}
}

TCDAddressbook::TCDAddressbook()
{
  // The hook is set before FHTTP is built from FSettings, so that connection gets it too. It looks
  // up FOnLog at each call, so a handler may be set after construction.
  FSettings.OnLog = [this](const QString& text)
  {
    if (FOnLog)
      FOnLog(this, text);
  };
  FHTTP = std::make_unique<TDavConnection>(FSettings);
}

TCDAddressbook::~TCDAddressbook()
{
  // Stopping only signals the threads. The wait must follow, because workers use this object
  // through their captured pointer until they end.
  StopAllThreads();
  FWorkers.WaitForAll();
}

void TCDAddressbook::SetBaseURL(const QString& value)
{
  if (value == FBaseURL)
    return;
  FBaseURL = value;
  FSettings.BasicAuthAtOnce = value.contains(CloudHostName, Qt::CaseInsensitive);
  FHTTP->Settings().BasicAuthAtOnce = FSettings.BasicAuthAtOnce;
}

void TCDAddressbook::SetUserName(const QString& value)
{
  FSettings.UserName = FHTTP->Settings().UserName = value;
}

void TCDAddressbook::SetPassword(const QString& value)
{
  FSettings.Password = FHTTP->Settings().Password = value;
}

void TCDAddressbook::SetProxy(const TProxySettings& proxy)
{
  FSettings.Proxy = FHTTP->Settings().Proxy = proxy;
}

void TCDAddressbook::SetTrustedPublicKey(const QByteArray& key)
{
  FSettings.TrustedPublicKey = FHTTP->Settings().TrustedPublicKey = key;
}

void TCDAddressbook::SetOnCertificateTrusted(std::function<void(const QByteArray&)> handler)
{
  // Workers copy the key the user trusted on the client's connection.
  FSettings.OnCertificateTrusted = FHTTP->Settings().OnCertificateTrusted = [this, handler](const QByteArray& key)
  {
    FSettings.TrustedPublicKey = key;
    if (handler)
      handler(key);
  };
}

bool TCDAddressbook::IsiCloud() const
{
  const QString url = FBaseURL.toLower();
  // The character after the domain marks the end of the host, so "contacts.icloud.com.example/"
  // does not match, while "p01-contacts.icloud.com:443/" does. A URL that ends right at the domain
  // matches only once CheckBaseURL has added its slash.
  return url.contains(ICloudDomain + u'/') || url.contains(ICloudDomain + u':');
}

QString TCDAddressbook::UsedMIMEType() const
{
  std::lock_guard guard(FWorkers.Lock());
  return FUsedMIMEType;
}

QString TCDAddressbook::LoadError() const
{
  std::lock_guard guard(FWorkers.Lock());
  return FLoadError;
}

void TCDAddressbook::CheckBaseURL()
{
  if (FBaseURL.trimmed().isEmpty())
    throw EDavError(QStringLiteral("Base URL can not be empty"));
  if (!FBaseURL.endsWith(u'/'))
    FBaseURL += u'/';
}

TDavResponse TCDAddressbook::Request(const QByteArray& method, const QString& url, const QList<QByteArray>& headers,
                                     const QByteArray& body, int maxRedirects)
{
  QList<QByteArray> all = headers;
  if (!body.isEmpty() && !std::any_of(headers.begin(), headers.end(),
                                      [](const QByteArray& h) { return h.startsWith("Content-Type:"); }))
    all += XmlContentType;
  return FHTTP->Request(method, url, all, body, maxRedirects);
}

QString TCDAddressbook::GetUserPrincipal()
{
  CheckBaseURL();
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
                          "<D:current-user-principal/></D:prop></D:propfind>";
  int attempt = 1;
  int redirects = 0;
  bool followRedirects = !FBaseURL.contains(CloudHostName, Qt::CaseInsensitive);
  while (true)
  {
    try
    {
      const TDavResponse response = Request("PROPFIND", FBaseURL, {"Depth: 0"}, body, followRedirects ? 10 : 0);
      TXMLDocument document;
      TXMLNode* principal =
          First(First(First(First(Parse(document, XMLFilter(QString::fromUtf8(response.Body))), "response"), "propstat"),
                      "prop"),
                "current-user-principal");
      if (First(principal, QStringLiteral("unauthenticated")))
        throw EDavError(QStringLiteral("Unauthenticated"));
      const QString href = TextOf(First(principal, QStringLiteral("href"))).trimmed();
      return href.isEmpty() ? QString() : AbsoluteHRef(FBaseURL, href);
    }
    catch (const EDavProtocolError& e)
    {
      if (e.Status() >= 300 && e.Status() <= 399 && !e.Location().isEmpty())
      {
        // A redirect that was not followed: go on from its target, a bounded number of times.
        if (++redirects > MaxPrincipalRedirects)
          throw;
        FBaseURL = QUrl(FBaseURL).resolved(QUrl(QString::fromUtf8(e.Location()))).toString();
        followRedirects = true;
        // The increment at the loop's end makes this 1 again, so the new address gets its own
        // well-known fallback. The count in redirects is not reset, so the eleventh redirect ends
        // the loop with a throw.
        attempt = 0;
      }
      else if (attempt == 1 && e.Status() != 401 && e.Status() != 403)
        FBaseURL = ExtractServerWProtocolName(FBaseURL) + QStringLiteral("/.well-known/carddav/");
      else
        throw;
    }
    catch (const EDavSocksError&)
    {
      // This handler and the next stand before the EDavError one, so that a SOCKS failure or a
      // cancel leaves at once and does not lead to a second try.
      throw;
    }
    catch (const EDavCancelled&)
    {
      throw;
    }
    catch (const EDavError& e)
    {
      if (attempt != 1 || e.Message() == u"Unauthenticated")
        throw;
      FBaseURL = ExtractServerWProtocolName(FBaseURL) + QStringLiteral("/.well-known/carddav/");
    }
    ++attempt;
  }
}

QString TCDAddressbook::GetAddressbookHomeSet()
{
  const QString principal = GetUserPrincipal();
  // Without a principal, the address that answered is itself taken as the home set. It is read
  // after the call because GetUserPrincipal may have changed it.
  if (principal.isEmpty())
    return FBaseURL;
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop>   "
                          "<C:addressbook-home-set xmlns:C=\"urn:ietf:params:xml:ns:carddav\"/></D:prop></D:propfind>";
  const TDavResponse response = Request("PROPFIND", principal, {"Depth: 0"}, body);
  TXMLDocument document;
  const QString href =
      TextOf(First(First(First(First(First(Parse(document, XMLFilter(QString::fromUtf8(response.Body))), "response"),
                                       "propstat"),
                                 "prop"),
                           "addressbook-home-set", CardDAVNS),
                     "href"))
          .trimmed();
  if (href.isEmpty())
    throw EDavError(QStringLiteral("Address book home set not found"));
  return AbsoluteHRef(principal, href);
}

void TCDAddressbook::GetiCloudAddressbookURL(const QString& rootURL)
{
  if (FSettings.UserName.trimmed().isEmpty() || FSettings.Password.trimmed().isEmpty())
    throw EDavError(QStringLiteral("Credentials not set"));
  // Both values are saved because discovery rewrites FBaseURL as it goes; any exception puts them
  // back. On success Basic at once stays on and FBaseURL ends in "card/", the collection that
  // GetAddressbooks then lists without discovery.
  const QString before = FBaseURL;
  const bool basicBefore = FSettings.BasicAuthAtOnce;
  FBaseURL = rootURL.isEmpty() ? ICloudContactsRoot : rootURL;
  // The service challenges every request that comes without credentials.
  FSettings.BasicAuthAtOnce = FHTTP->Settings().BasicAuthAtOnce = true;
  try
  {
    QString homeSet = GetAddressbookHomeSet();
    if (!homeSet.endsWith(u'/'))
      homeSet += u'/';
    FBaseURL = homeSet + QStringLiteral("card/");
  }
  catch (...)
  {
    FBaseURL = before;
    FSettings.BasicAuthAtOnce = FHTTP->Settings().BasicAuthAtOnce = basicBefore;
    throw;
  }
}

const QStringList& TCDAddressbook::GetAddressbooks()
{
  const QString homeSet = IsiCloud() ? FBaseURL : GetAddressbookHomeSet();
  if (homeSet.isEmpty())
    return FAddressbooks;
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"" + CSBinding() +
                          "> <D:prop>  <D:displayname/>  <cs:getctag/>  <D:resourcetype/> </D:prop></D:propfind>";
  const TDavResponse response = Request("PROPFIND", homeSet, {"Depth: 1"}, body);
  TXMLDocument document;
  TXMLNode* root = Parse(document, XMLFilter(QString::fromUtf8(response.Body)));
  // The old lists are cleared only now, so a request that throws leaves them intact. FAddressbooks
  // and FCTags are filled together below and must keep equal length, since a book and its ctag are
  // matched by index.
  FAddressbooks.clear();
  FCTags.clear();
  if (!root)
    return FAddressbooks;
  for (const auto& child : root->ChildNodes())
  {
    if (child->NodeType() != ntElement)
      continue;
    QString url;
    if (TXMLNode* href = First(child.get(), QStringLiteral("href")))
      url = AbsoluteHRef(homeSet, href->Text().trimmed());
    TXMLNode* prop = First(First(child.get(), QStringLiteral("propstat")), QStringLiteral("prop"));
    const QString ctag = TextOf(First(prop, QStringLiteral("getctag"), CalendarServerNS));
    TXMLNode* displayName = First(prop, QStringLiteral("displayname"));
    if (First(First(prop, QStringLiteral("resourcetype")), QStringLiteral("addressbook"), CardDAVNS) && displayName)
    {
      FAddressbooks += displayName->Text() + u'=' + url;
      FCTags += ctag;
    }
  }
  return FAddressbooks;
}

bool TCDAddressbook::BaseURLIsAddressbook()
{
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"> <D:prop>  "
                          "<D:resourcetype/> </D:prop></D:propfind>";
  return ProbeOrFalse(
      [&]
      {
        TXMLDocument document;
        TXMLNode* first = FirstResponse(Parse(document, QString::fromUtf8(Request("PROPFIND", FBaseURL, {"Depth: 0"}, body).Body)));
        return First(First(First(First(first, "propstat"), "prop"), "resourcetype"), "addressbook", CardDAVNS) != nullptr;
      });
}

QString TCDAddressbook::GetAddressbookCTag()
{
  if (!BaseURLIsAddressbook())
    throw EDavError(QStringLiteral("URL is not addressbook"));
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\"" + CSBinding() +
                          ">\r\n  <D:prop>\r\n    <cs:getctag/>\r\n  </D:prop>\r\n</D:propfind>";
  return FirstOkProp(Request("PROPFIND", FBaseURL, {"Depth: 0", "Content-Type: application/xml; charset=utf-8"}, body).Body,
                     QStringLiteral("getctag"), CalendarServerNS);
}

QString TCDAddressbook::GetAddressbookDisplayName()
{
  const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n"
                          "    <D:displayname/>\r\n  </D:prop>\r\n</D:propfind>";
  return FirstOkProp(XMLFilter(QString::fromUtf8(Request("PROPFIND", FBaseURL, {"Depth: 0"}, body).Body)).toUtf8(),
                     QStringLiteral("displayname"));
}

// Creates the book under a random name in the home set. The first attempt sends the wanted display
// name; if it fails, the second sends an empty one to a new address, and the name is then set by
// PROPPATCH.
void TCDAddressbook::CreateAddressbook(const QString& newAddressbookName)
{
  QString newURL;
  for (int attempt = 1; attempt <= 2; ++attempt)
  {
    // A CDATA section cannot hold "]]>".
    const QString name = attempt == 1 ? QString(newAddressbookName).replace(QStringLiteral("]]>"), QStringLiteral("]]"))
                                      : QString();
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<D:mkcol xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n"
                            "  <D:set>\r\n    <D:prop>\r\n      <D:resourcetype>\r\n        <D:collection/>\r\n"
                            "        <C:addressbook/>\r\n      </D:resourcetype>\r\n"
                            "      <D:displayname><![CDATA[" +
                            name.toUtf8() +
                            "]]></D:displayname>\r\n    </D:prop>\r\n  </D:set>\r\n</D:mkcol>";
    try
    {
      const QString homeSet = GetAddressbookHomeSet();
      QString decoded = QUrl::fromPercentEncoding(homeSet.toUtf8());
      if (!decoded.endsWith(u'/'))
        decoded += u'/';
      newURL = QString::fromUtf8(QUrl(decoded + QUuid::createUuid().toString(QUuid::WithoutBraces)).toEncoded()) + u'/';
      Request("MKCOL", newURL, {}, body);
      break;
    }
    catch (const Exception&)
    {
      if (attempt == 2)
        throw;
    }
  }
  // The book exists from here on, so it is listed before the check, which may throw. The empty
  // ctag keeps both lists at equal length.
  FAddressbooks += newAddressbookName + u'=' + newURL;
  FCTags += QString();
  const QByteArray check = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"" + CSBinding() +
                           "> <D:prop>  <D:displayname/> </D:prop></D:propfind>";
  const TDavResponse response = FHTTP->Request("PROPFIND", newURL, {XmlContentType}, check, 10, {207, 404});
  TXMLDocument document;
  const QString shown = TextOf(First(
      First(First(First(Parse(document, QString::fromUtf8(response.Body)), "response"), "propstat"), "prop"),
      "displayname"));
  // A name with "]]>" was shortened for the CDATA section, "a]]>b" to "a]]b", and the second
  // attempt sent none. Both cases differ from the wanted name here, so it is sent again in full.
  if (shown != newAddressbookName)
  {
    try
    {
      ChangeDisplayName(newURL, newAddressbookName);
    }
    catch (const Exception&)
    {
      // The book exists; only its name did not take.
    }
  }
}

void TCDAddressbook::ChangeDisplayName(const QString& url, const QString& value)
{
  TXMLDocument document;
  document.LoadFromXML(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propertyupdate xmlns:D=\"DAV:\">"
                                      "<D:set><D:prop><D:displayname/></D:prop></D:set></D:propertyupdate>"));
  First(First(First(document.DocumentElement(), "set"), "prop"), "displayname")->SetText(value);
  Request("PROPPATCH", url, {}, document.SaveToXML().toUtf8());
}

void TCDAddressbook::RenameAddressbook(const QString& newAddressbookName)
{
  ChangeDisplayName(FBaseURL, newAddressbookName);
}

void TCDAddressbook::DeleteAddressbook()
{
  const auto removeEntries = [this]
  {
    // Running from the end keeps the indices still to visit valid after a removal, and both lists
    // lose the same index. The URL is all text after the first "=", so one that holds its own "="
    // is still compared whole.
    for (qsizetype i = FAddressbooks.size() - 1; i >= 0; --i)
      if (FAddressbooks[i].section(u'=', 1) == FBaseURL)
      {
        FAddressbooks.removeAt(i);
        FCTags.removeAt(i);
      }
  };
  try
  {
    Request("DELETE", FBaseURL, {}, {});
  }
  catch (...)
  {
    removeEntries();
    throw;
  }
  removeEntries();
}

// Decides whether a listed resource is a card and, if so, remembers its bare type in
// FUsedMIMEType, which PutContact later sends; the last accepted card that had a type wins.
// "/book/a" with "text/vcard; charset=utf-8" passes by type, "/book/a.vcf" without a type by its
// name. It takes the lock itself, so ParseMultigetResponse calls it outside its locked blocks.
bool TCDAddressbook::Accepted(const QString& href, const QString& contentType)
{
  // A card is known by its type, whatever its name (servers and other clients name cards as
  // they like), or by a card's extension where the server gives no type. The book itself,
  // which some servers list with the type of its cards, is a collection: its href ends in "/".
  const QString type = ContentTypeOnly(contentType).toLower();
  if (href.endsWith(u'/') || (type != u"text/vcard" && type != u"text/x-vcard" &&
                              !href.contains(QStringLiteral(".vcf")) && !href.contains(QStringLiteral(".eml"))))
    return false;
  if (!contentType.isEmpty())
  {
    std::lock_guard guard(FWorkers.Lock());
    FUsedMIMEType = ContentTypeOnly(contentType);
  }
  return true;
}

// Replaces FContacts with what the server lists, so pointers to earlier contacts become invalid
// once the answer is in. A failed request throws before that and leaves the old list, while an
// answer without a root element leaves it empty.
void TCDAddressbook::LoadListing(const QByteArray& method, const QByteArray& body, bool withData)
{
  CheckBaseURL();
  const TDavResponse response = Request(method, FBaseURL, {"Depth: 1"}, body);
  TXMLDocument document;
  TXMLNode* root = Parse(document, XMLFilter(QString::fromUtf8(response.Body)));
  FContacts.clear();
  if (!root)
    return;
  for (const auto& child : root->ChildNodes())
  {
    TXMLNode* prop = First(First(child.get(), QStringLiteral("propstat")), QStringLiteral("prop"));
    if (!prop)
      continue;
    const QString href = TextOf(First(child.get(), QStringLiteral("href"))).trimmed();
    if (!Accepted(href, TextOf(First(prop, QStringLiteral("getcontenttype")))))
      continue;
    TCDContact* contact = NewContact();
    contact->FHRef = href;
    contact->FETagOnly = !withData;
    if (TXMLNode* modified = First(prop, QStringLiteral("getlastmodified")))
      contact->FLastModified = StrInternetToDateTime(modified->Text());
    if (TXMLNode* etag = First(prop, QStringLiteral("getetag")))
      contact->FETag = etag->Text();
    if (withData)
      contact->SetvCard(TextOf(First(prop, QStringLiteral("address-data"), CardDAVNS)));
    else
      contact->FStored = true;
  }
}

void TCDAddressbook::LoadContactsETags()
{
  LoadListing("PROPFIND",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n"
              "    <D:getcontenttype/>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n"
              "</D:propfind>",
              false);
}

QString TCDAddressbook::GetSyncToken()
{
  CheckBaseURL();
  return DavSyncToken(*FHTTP, FBaseURL);
}

// Turns the changes since Token into contacts with href, ETag and date but no card text. The list
// and both outputs are emptied before the request, so a false return leaves them empty and nothing
// of an earlier listing remains. NewToken is set last, once the changes have been taken over.
bool TCDAddressbook::LoadChanges(const QString& Token, QString& NewToken, QStringList& Removed)
{
  CheckBaseURL();
  FContacts.clear();
  Removed.clear();
  NewToken.clear();
  TDavChanges Changes;
  if (!DavLoadChanges(*FHTTP, FBaseURL, Token, Changes))
    return false;
  for (const TDavChange& Change : Changes.Changed)
  {
    if (!Accepted(Change.HRef, Change.ContentType))
      continue;
    TCDContact* contact = NewContact();
    contact->FHRef = Change.HRef;
    contact->FETagOnly = true;
    contact->FStored = true;
    contact->FLastModified = StrInternetToDateTime(Change.LastModified);
    contact->FETag = Change.ETag;
  }
  Removed = Changes.Removed;
  NewToken = Changes.Token;
  return true;
}

void TCDAddressbook::LoadAllContacts()
{
  LoadListing("REPORT",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<C:addressbook-query xmlns:C=\"urn:ietf:params:xml:ns:carddav\" xmlns:D=\"DAV:\">\r\n"
              "  <D:prop>\r\n    <D:getcontenttype/>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n"
              "    <C:address-data/>\r\n  </D:prop>\r\n  <C:filter/>\r\n</C:addressbook-query>",
              true);
}

namespace
{
QByteArray MultigetBody(const QByteArray& hrefLines)
{
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
         "<C:addressbook-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\r\n"
         "  <D:prop>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n    <D:getcontenttype/>\r\n"
         "    <C:address-data/>\r\n  </D:prop>\r\n" +
         hrefLines + "</C:addressbook-multiget>";
}

QByteArray HRefLine(const QString& href)
{
  QString escaped = href.toHtmlEscaped();
  return "    <D:href xmlns:D=\"DAV:\">" + escaped.toUtf8() + "</D:href>\r\n";
}
}

// Fetches all flagged contacts in one request on FHTTP and fills them in place, adding none. The
// flag is cleared only for a card that was answered, so the rest are asked for again at the next
// call; the threaded form clears it when a batch is taken.
void TCDAddressbook::MultiGet()
{
  QByteArray lines;
  for (const auto& contact : FContacts)
    if (contact->FGetOnNextMultiget)
      lines += HRefLine(contact->FHRef);
  if (lines.isEmpty())
    return;
  CheckBaseURL();
  const TDavResponse response = Request("REPORT", FBaseURL, {}, MultigetBody(lines));
  TXMLDocument document;
  TXMLNode* root = Parse(document, XMLFilter(QString::fromUtf8(response.Body)));
  if (!root)
    return;
  for (const auto& child : root->ChildNodes())
  {
    TXMLNode* prop = First(First(child.get(), QStringLiteral("propstat")), QStringLiteral("prop"));
    if (!prop)
      continue;
    const QString href = TextOf(First(child.get(), QStringLiteral("href"))).trimmed();
    if (!Accepted(href, TextOf(First(prop, QStringLiteral("getcontenttype")))))
      continue;
    TCDContact* contact = ContactWithHRef(href);
    // A card asked for by another form of its address (the full URL it was stored at) answers
    // by its path: the file name tells it.
    for (auto It = FContacts.begin(); !contact && It != FContacts.end(); ++It)
      if ((*It)->FGetOnNextMultiget && FileNameOnly((*It)->FHRef) == FileNameOnly(href))
        contact = It->get();
    if (!contact)
      continue;
    TXMLNode* modified = First(prop, QStringLiteral("getlastmodified"));
    contact->FLastModified = modified ? StrInternetToDateTime(modified->Text()) : TDateTime();
    contact->FETag = TextOf(First(prop, QStringLiteral("getetag")));
    contact->FETagOnly = false;
    contact->SetvCard(TextOf(First(prop, QStringLiteral("address-data"), CardDAVNS)));
    contact->FGetOnNextMultiget = false;
  }
}

// Merges one answer into FContacts, also from worker threads. hrefs works in both directions: with
// "none" an entry without card text still becomes a contact marked ETag only; with other content
// and collect set, its href is appended as a line for a later request. earliest drops older
// entries, but only where both dates are known.
void TCDAddressbook::ParseMultigetResponse(bool collect, const QString& response, QString& hrefs, TDateTime earliest)
{
  TXMLDocument document;
  TXMLNode* root = Parse(document, response);
  if (!root)
    return;
  for (const auto& child : root->ChildNodes())
  {
    if (FCancelMultiget)
      return;
    TXMLNode* propstat = First(child.get(), QStringLiteral("propstat"));
    if (!propstat)
      continue;
    const QString href = TextOf(First(child.get(), QStringLiteral("href"))).trimmed();
    TXMLNode* prop = First(propstat, QStringLiteral("prop"));
    TXMLNode* modified = First(prop, QStringLiteral("getlastmodified"));
    const TDateTime lastModified = modified ? StrInternetToDateTime(modified->Text()) : TDateTime();
    const QString etag = TextOf(First(prop, QStringLiteral("getetag")));
    if (!earliest.IsNone() && !lastModified.IsNone() && lastModified < earliest)
      continue;
    if (!Accepted(href, TextOf(First(prop, QStringLiteral("getcontenttype")))))
      continue;
    TXMLNode* data = First(prop, QStringLiteral("address-data"), CardDAVNS);
    if (data || hrefs == u"none")
    {
      TCDContact* contact;
      {
        // The list is searched and extended under the lock, since other workers may add to it. The
        // pointer stays good afterwards, as growing the list moves the unique_ptr and not the
        // contact.
        std::lock_guard guard(FWorkers.Lock());
        contact = ContactWithHRef(href);
        if (!contact)
          contact = FContacts.emplace_back(std::make_unique<TCDContact>(this)).get();
        contact->FHRef = href;
        contact->FLastModified = lastModified;
        contact->FETag = etag;
        contact->FETagOnly = !data;
      }
      // One batch names each contact once: no other thread works on it meanwhile.
      if (data)
        contact->SetvCard(data->Text());
      else
        contact->FStored = true;
      // FLoaded is set last, after the card text, so a thread that sees it under this lock finds
      // the contact complete.
      std::lock_guard guard(FWorkers.Lock());
      contact->FLoaded = true;
    }
    else if (collect)
      hrefs += QStringLiteral("    <D:href>") + href.toHtmlEscaped() + QStringLiteral("</D:href>\r\n");
  }
}

TDavWorker* TCDAddressbook::StartWorker(std::function<void(TDavWorker&)> work)
{
  // The worker gets its own copy of the settings. If FHTTP is already authenticated, Basic
  // credentials go out at once, which spares the new connection a refused first request.
  TDavSettings settings = FSettings;
  settings.BasicAuthAtOnce = settings.BasicAuthAtOnce || FHTTP->Authenticated();
  return FWorkers.Start(settings, std::move(work));
}

// Fetches the flagged contacts in batches of at most itemsInThread, each sent by a worker. Five
// flagged contacts and batches of 2 give requests for 2, 2 and 1, after which takeBatch returns
// nothing. An error inside a worker is kept as text for LoadError, and the last one to be written
// wins.
void TCDAddressbook::MultiGet(uint16_t maxThreads, uint16_t itemsInThread)
{
  CheckBaseURL();
  FCancelMultiget = false;
  {
    std::lock_guard guard(FWorkers.Lock());
    FLoadError.clear();
  }
  for (const auto& contact : FContacts)
    contact->FLoaded = false;
  const QString baseURL = FBaseURL;
  // Takes the next batch's href lines, in list order.
  size_t next = 0;
  const auto takeBatch = [&]
  {
    QByteArray lines;
    int taken = 0;
    std::lock_guard guard(FWorkers.Lock());
    // next does not go back, so a contact flagged again behind it waits for another call. The size
    // is read on each pass under the lock, because workers can add contacts while batches are
    // still being taken.
    for (; next < FContacts.size() && taken < itemsInThread; ++next)
      if (FContacts[next]->FGetOnNextMultiget)
      {
        // The flag goes before the request is sent, so no contact lands in two batches. The cards
        // of a failed batch have to be flagged anew to be fetched again.
        FContacts[next]->FGetOnNextMultiget = false;
        lines += HRefLine(FContacts[next]->FHRef);
        ++taken;
      }
    return lines;
  };
  const auto start = [this, baseURL](const QByteArray& lines)
  {
    StartWorker(
        [this, baseURL, lines](TDavWorker& worker)
        {
          QString text;
          try
          {
            text = QString::fromUtf8(
                worker.Connection().Request("REPORT", baseURL, {XmlContentType}, MultigetBody(lines)).Body);
            if (FCancelMultiget)
              return;
            QString none = QStringLiteral("none");
            ParseMultigetResponse(false, text, none, TDateTime());
          }
          catch (const Exception& e)
          {
            std::lock_guard guard(FWorkers.Lock());
            FLoadError = e.Message();
          }
        });
  };
  RunMultigetBatches(FWorkers, maxThreads, FCancelMultiget, takeBatch, start, [this] { return LoadError(); });
}

// Picks the card's address. A known href gives its file name under FBaseURL, whatever host or path
// it had; else the UID does, encoded so that "a/b" becomes the single segment "a%2Fb.vcf"; else a
// date and a random id, which differ at each call. FBaseURL must already end in a slash, since
// nothing here adds one.
QString TCDAddressbook::ResourceURL(const TCDContact& contact) const
{
  if (!contact.FHRef.isEmpty())
    return FBaseURL + FileNameOnly(contact.FHRef);
  if (!contact.FUID.trimmed().isEmpty())
    return FBaseURL + QString::fromLatin1(QUrl::toPercentEncoding(contact.FUID)) + QStringLiteral(".vcf");
  return FBaseURL + DateTimeTovCardDate(true, TDateTime::FromQDateTime(QDateTime::currentDateTime())) +
         QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".vcf");
}

// Uploads the card and updates the contact only after the request went through, so a throw leaves
// FHRef and FStored as they were. FHRef then holds the full URL and not the path a listing may
// give, which is why MultiGet also compares file names.
void TCDAddressbook::PutContact(TDavConnection& connection, TCDContact& contact)
{
  const QString url = ResourceURL(contact);
  DavConditionalPut(connection, url, UsedMIMEType().toUtf8() + "; charset=UTF-8", contact.GetvCard().toUtf8(),
                    !contact.FStored, contact.FETag);
  contact.FHRef = url;
  contact.FStored = true;
}

// The contact must have an href: without a file name only FBaseURL would be left, and the DELETE
// would go to the book itself. Both callers check this first.
void TCDAddressbook::DeleteResource(TDavConnection& connection, const TCDContact& contact)
{
  connection.Request("DELETE", FBaseURL + FileNameOnly(contact.FHRef));
}

void TCDAddressbook::StoreContact(TCDContact& contact)
{
  DavStoreNow(contact, [&] { PutContact(*FHTTP, contact); });
}

void TCDAddressbook::RemoveContact(const TCDContact* contact)
{
  std::lock_guard guard(FWorkers.Lock());
  std::erase_if(FContacts, [contact](const auto& c) { return c.get() == contact; });
}

// Deletes on the server first; if that throws, the contact stays in the list. A card without an
// href is only removed here. The list owns its contacts, so the reference passed in is no longer
// valid on return.
void TCDAddressbook::DeleteContact(TCDContact& contact)
{
  if (!contact.FHRef.isEmpty())
    DeleteResource(*FHTTP, contact);
  RemoveContact(&contact);
}

void TCDAddressbook::BatchStore(uint16_t maxThreads)
{
  TDavSettings settings = FSettings;
  settings.BasicAuthAtOnce = settings.BasicAuthAtOnce || FHTTP->Authenticated();
  TDavBatch<TCDContact> batch{FWorkers, settings, maxThreads, false, FCancelStore, {}, {}, FOnStoreError};
  // Deletion wins when both marks are set, and a contact with neither mark is left alone. One
  // marked for deletion without an href needs no request.
  batch.Work = [this](TCDContact& contact, TDavConnection& connection)
  {
    if (contact.FToDelete)
    {
      if (!contact.FHRef.isEmpty())
        DeleteResource(connection, contact);
    }
    else if (contact.FToStore)
      PutContact(connection, contact);
  };
  if (FOnBatchStoreProgress)
    batch.Progress = [this](uint32_t done, uint32_t total, bool& cancel) { FOnBatchStoreProgress(this, done, total, cancel); };
  batch.Run(FContacts);
}

void TCDAddressbook::ResetBatchStoring()
{
  for (const auto& contact : FContacts)
    contact->ResetBatchStoring();
}

TCDContact* TCDAddressbook::NewContact()
{
  return FContacts.emplace_back(std::make_unique<TCDContact>(this)).get();
}

TCDContact* TCDAddressbook::ContactWithHRef(const QString& href) const
{
  for (const auto& contact : FContacts)
    if (contact->FHRef == href)
      return contact.get();
  return nullptr;
}

int TCDAddressbook::IndexOfContact(const QString& id) const
{
  // Searches from the end, so of several contacts with the same id the last index is returned.
  for (int i = ContactCount() - 1; i >= 0; --i)
    if (FContacts[i]->GetID() == id)
      return i;
  return -1;
}

void TCDAddressbook::StopAllThreads()
{
  // The flags are set before the connections are cancelled, so work that wakes from an aborted
  // request already sees the stop. Nothing here waits for the threads to end.
  FCancelMultiget = true;
  FCancelStore = true;
  FHTTP->Cancel();
  FWorkers.CancelAll();
}

QByteArray TCDAddressbook::DownloadObject(const QString& url, QString& contentType)
{
  const QUrl target(url);
  if (target.scheme() != u"http" && target.scheme() != u"https")
    throw EDavError(QStringLiteral("Only http and https objects are downloaded: ") + url);
  TDavSettings settings = FSettings;
  settings.MaxResponseBytes = MaxObjectBytes;
  // The book's credentials go only to the book's own host.
  if (target.host().compare(QUrl(FBaseURL).host(), Qt::CaseInsensitive) != 0 || target.port() != QUrl(FBaseURL).port())
  {
    settings.UserName.clear();
    settings.Password.clear();
  }
  TDavConnection connection(settings);
  const TDavResponse response = connection.Request("GET", url);
  contentType = QString::fromUtf8(response.ContentType());
  return response.Body;
}
