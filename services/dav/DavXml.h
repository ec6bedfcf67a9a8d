#pragma once

#include <QString>

class TXMLDocument;
class TXMLNode;

// What the CardDAV and CalDAV clients share to read multistatus answers and to make addresses
// from their hrefs.

inline const QString DAVNamespace = QStringLiteral("DAV:");
inline const QString CalendarServerNamespace = QStringLiteral("http://calendarserver.org/ns/");

// "https://host:port" of a URL ("" without "://"), and the host part alone.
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
// An href made absolute against base (an href with "://" stands as it is), spaces as %20.
QString AbsoluteHRef(const QString& base, const QString& href);
