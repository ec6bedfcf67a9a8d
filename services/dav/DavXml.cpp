#include "services/dav/DavXml.h"

#include "foundation/text/XMLDocument.h"

QString ExtractServerName(const QString& url)
{
  const qsizetype start = url.indexOf(QStringLiteral("://"));
  if (start < 0)
    return {};
  const qsizetype end = url.indexOf(u'/', start + 3);
  return url.mid(start + 3, end < 0 ? -1 : end - start - 3);
}

QString ExtractServerWProtocolName(const QString& url)
{
  const qsizetype start = url.indexOf(QStringLiteral("://"));
  return start < 0 ? QString() : url.left(start + 3) + ExtractServerName(url);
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
  const QString absolute = href.contains(QStringLiteral("://")) ? href : ExtractServerWProtocolName(base) + href;
  return QString(absolute).replace(u' ', QStringLiteral("%20"));
}
