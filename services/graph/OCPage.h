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

// Where one paged run of a collection stands: the next-page and delta links of the last page.
struct TOCRun
{
  QString NextLink;
  QString DeltaLink;
  bool FirstDelta = true;

  // The Prefer lines of a pass: change tracking on a delta run's first address, the page size.
  QList<QByteArray> Headers(bool Delta, int Top) const;
  // The address of the next pass: the pending next page, else the pending delta link, else Base.
  QString Address(const QString& Base) const;
  // Takes a page's links.
  void Read(const TOCPage& Page);
  // Whether another pass follows. A delta link is followed once (its items are the last
  // changes); the next time the run ends with its token in NewDeltaToken.
  bool Next(QString& NewDeltaToken);
};
