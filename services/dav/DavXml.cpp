/*
 * Builds addresses and reads multistatus answers for DAV requests. The URL helpers cut at "://"
 * and at the next slash, and AbsoluteHRef builds on them. The XML helpers are made to chain:
 * ParseDav gives the document element, FirstResponse and DavChild step down from it, and DavText
 * ends the path; a null node passes through each step, so one missing element yields an empty
 * text. FirstOkProp is such a chain run on raw bytes.
 */
#include "services/dav/DavXml.h"

#include "foundation/net/DavConnection.h"
#include "foundation/net/WebDAV.h"
#include "foundation/text/XMLDocument.h"

QString ExtractServerName(const QString& url)
{
  if (!IsAbsoluteURL(url))
    return {};
  const qsizetype start = url.indexOf(QStringLiteral("://"));
  const qsizetype end = url.indexOf(u'/', start + 3);
  return url.mid(start + 3, end < 0 ? -1 : end - start - 3);
}

QString ExtractServerWProtocolName(const QString& url)
{
  if (!IsAbsoluteURL(url))
    return {};
  return url.left(url.indexOf(QStringLiteral("://")) + 3) + ExtractServerName(url);
}

QString XMLFilter(const QString& text)
{
  return QString(text).replace(QStringLiteral("c:dt="), QStringLiteral("cdt="), Qt::CaseInsensitive);
}

TXMLNode* DavChild(TXMLNode* node, const QString& name, const QString& ns)
{
  return node ? node->ChildNodes().FindNode(name, ns) : nullptr;
}

QString DavText(TXMLNode* node)
{
  return node ? node->Text() : QString();
}

TXMLNode* FirstResponse(TXMLNode* root)
{
  if (!root)
    return nullptr;
  for (const auto& child : root->ChildNodes())
    if (child->NodeType() == ntElement)
      return child.get();
  return nullptr;
}

TXMLNode* ParseDav(TXMLDocument& document, const QString& text)
{
  document.LoadFromXML(text);
  return document.DocumentElement();
}

QString AbsoluteHRef(const QString& base, const QString& href)
{
  QString absolute;
  if (IsAbsoluteURL(href))
    absolute = href;
  else if (href.isEmpty() || href.startsWith(u'/'))
    absolute = ExtractServerWProtocolName(base) + href;
  else
  {
    // A name without its leading "/" is relative to the base's folder (RFC 3986 5.2): what
    // follows the base's last "/" is a name, not a folder.
    const QString server = ExtractServerWProtocolName(base);
    const QString path = base.mid(server.size());
    QString folder = path.left(path.lastIndexOf(u'/') + 1);
    // A base without a path leaves the folder empty; the slash keeps the name from running into
    // the host.
    if (!folder.startsWith(u'/'))
      folder.prepend(u'/');
    absolute = server + folder + href;
  }
  return absolute.replace(u' ', QStringLiteral("%20"));
}

QString FirstOkProp(const QByteArray& response, const QString& name, const QString& ns)
{
  // The nodes below belong to this document, so it must outlive them; only copied text leaves the
  // method.
  TXMLDocument document;
  TXMLNode* propstat = DavChild(FirstResponse(ParseDav(document, QString::fromUtf8(response))), QStringLiteral("propstat"));
  if (!DavText(DavChild(propstat, QStringLiteral("status"))).contains(QStringLiteral("200 OK")))
    return {};
  return DavText(DavChild(DavChild(propstat, QStringLiteral("prop")), name, ns));
}

bool ProbeOrFalse(const std::function<bool()>& probe)
{
  // Handlers are tried in order, so the three rethrown types must stay ahead of the general one.
  try
  {
    return probe();
  }
  catch (const EDavSocksError&)
  {
    throw;
  }
  catch (const EDavReadTimeout&)
  {
    throw;
  }
  catch (const EDavCancelled&)
  {
    throw;
  }
  catch (const Exception&)
  {
    return false;
  }
}
