#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One page of a Graph collection: its links and the JSON text of each element of "value".
// The links are found by walking the reply's members with exact keys, never as paths.
struct TOCPage
{
  bool IsObject = false;  // the reply was a JSON object
  QString NextLink;
  QString DeltaLink;
  QList<QByteArray> Items;
};
// Reads a page; Items stays empty when withItems is false (the pages are only walked).
TOCPage ReadOCPage(const QByteArray& reply, bool withItems = true);
// The token of a delta link: the text after "deltatoken=" (any case) up to the next "&";
// empty when the link holds none.
QString OCDeltaToken(const QString& deltaLink);
