/*
 * Asks a server for a collection's sync token and for what changed since one. Both functions turn
 * request failures into a plain result, an empty token or false, so that callers can fall back to
 * a full listing without handling exceptions.
 */
#include "services/dav/DavSyncCollection.h"

#include "foundation/net/DavConnection.h"
#include "foundation/text/XMLDocument.h"
#include "services/dav/DavXml.h"

namespace
{
const QByteArray XmlType = "Content-Type: application/xml; charset=\"utf-8\"";
}

QString DavSyncToken(TDavConnection& Connection, const QString& URL)
{
  const QByteArray Body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n"
                          "    <D:sync-token/>\r\n  </D:prop>\r\n</D:propfind>";
  try
  {
    return FirstOkProp(Connection.Request("PROPFIND", URL, {"Depth: 0", XmlType}, Body).Body,
                       QStringLiteral("sync-token"))
      .trimmed();
  }
  catch (const std::exception&)
  {
    return {};
  }
}

bool DavLoadChanges(TDavConnection& Connection, const QString& URL, const QString& Token, TDavChanges& Changes)
{
  // Cleared first, so that each return of false below leaves the caller an empty result and not an
  // earlier one.
  Changes = {};
  // The token is the server's own text and may hold markup characters: a&b has to travel as
  // a&amp;b to keep the body well-formed.
  const QByteArray Body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<D:sync-collection xmlns:D=\"DAV:\">\r\n"
                          "  <D:sync-token>" +
                          Token.toHtmlEscaped().toUtf8() +
                          "</D:sync-token>\r\n  <D:sync-level>1</D:sync-level>\r\n  <D:prop>\r\n"
                          "    <D:getcontenttype/>\r\n    <D:getetag/>\r\n    <D:getlastmodified/>\r\n  </D:prop>\r\n"
                          "</D:sync-collection>";
  TDavResponse Response;
  try
  {
    // A refused token answers 403 or 409 with the valid-sync-token precondition.
    Response = Connection.Request("REPORT", URL, {"Depth: 0", XmlType}, Body);
  }
  catch (const std::exception&)
  {
    return false;
  }
  TXMLDocument Document;
  TXMLNode* Root = nullptr;
  try
  {
    Root = ParseDav(Document, XMLFilter(QString::fromUtf8(Response.Body)));
  }
  catch (const std::exception&)
  {
    return false;
  }
  // Without the new token the answer cannot be told from one cut on the way.
  const QString NewToken = Root ? DavText(DavChild(Root, QStringLiteral("sync-token"))).trimmed() : QString();
  if (NewToken.isEmpty())
    return false;
  // Filled apart from Changes, because a 507 entry can still end the loop with false after some
  // entries were read.
  TDavChanges Result;
  Result.Token = NewToken;
  for (const auto& Child : Root->ChildNodes())
  {
    // The root's sync-token element is a child too; having no href, it is skipped here.
    const QString HRef = DavText(DavChild(Child.get(), QStringLiteral("href"))).trimmed();
    if (HRef.isEmpty())
      continue;
    const QString Status = DavText(DavChild(Child.get(), QStringLiteral("status")));
    // The server tells the rest to a next request: what it left out of a whole listing would
    // read as deleted.
    if (Token.isEmpty() && Status.contains(QLatin1String(" 507")))
      return false;
    if (Status.contains(QLatin1String(" 404")))
    {
      Result.Removed << HRef;
      continue;
    }
    // A removed entry has its status directly in the response, a changed one has its properties in
    // a propstat. With a token given, a 507 entry also gets this far and is dropped if it has no
    // prop.
    TXMLNode* Prop = DavChild(DavChild(Child.get(), QStringLiteral("propstat")), QStringLiteral("prop"));
    if (!Prop)
      continue;
    Result.Changed.push_back({HRef, DavText(DavChild(Prop, QStringLiteral("getetag"))),
                              DavText(DavChild(Prop, QStringLiteral("getcontenttype"))),
                              DavText(DavChild(Prop, QStringLiteral("getlastmodified")))});
  }
  Changes = std::move(Result);
  return true;
}
