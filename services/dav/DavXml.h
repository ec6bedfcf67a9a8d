#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class TXMLDocument;
class TXMLNode;

// What the CardDAV and CalDAV clients share to read multistatus answers and to make addresses
// from their hrefs.

inline const QString DAVNamespace = QStringLiteral("DAV:");
inline const QString CalendarServerNamespace = QStringLiteral("http://calendarserver.org/ns/");

// "https://host:port" of a URL ("" unless it begins with its scheme), and the host part alone.
QString ExtractServerWProtocolName(const QString& url);
QString ExtractServerName(const QString& url);
// The response text with every "c:dt=" (any case) written "cdt=", before it is parsed.
QString XMLFilter(const QString& text);
// The first child element of node with that local name in that namespace, or nullptr (also
// for a null node, so that paths can be followed without checks).
TXMLNode* DavChild(TXMLNode* node, const QString& name, const QString& ns = DAVNamespace);
QString DavText(TXMLNode* node);
// The first child element of the document element (the first response), or nullptr.
TXMLNode* FirstResponse(TXMLNode* root);
// Parses the answer; its document element, or nullptr for none.
TXMLNode* ParseDav(TXMLDocument& document, const QString& text);
// The text of property name (in ns) of the first response's first propstat when that
// propstat's status says "200 OK"; empty otherwise.
QString FirstOkProp(const QByteArray& response, const QString& name, const QString& ns = DAVNamespace);
// Runs a yes-or-no probe of the server: the errors a caller must see (a SOCKS failure, a read
// time-out, a cancel) pass on, any other error answers false.
bool ProbeOrFalse(const std::function<bool()>& probe);

// An href made absolute against base, spaces as %20: an address that begins with its scheme
// stands as it is, a path goes to the base's server, a name without a leading "/" into the
// base's folder.
QString AbsoluteHRef(const QString& base, const QString& href);
