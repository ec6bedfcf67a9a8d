#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TDavConnection;

// The changes of a collection since a sync token (RFC 6578), which the CardDAV and CalDAV
// clients read alike.
struct TDavChange
{
  QString HRef;
  QString ETag;
  QString ContentType;
  QString LastModified;  // as the server wrote it
};

struct TDavChanges
{
  // The token of the state the answer describes.
  QString Token;
  // Each changed or new resource with its ETag, in the answer's order.
  std::vector<TDavChange> Changed;
  // The hrefs the server names as gone.
  QStringList Removed;
};

// The collection's sync token (PROPFIND of depth 0), read before a listing so that what changes
// during it is told by the next report; empty when the server keeps none or does not answer.
QString DavSyncToken(TDavConnection& Connection, const QString& URL);

// A sync-collection report of level 1 on URL since Token. False, with Changes empty, when the
// server does not answer with a new token (a token it no longer knows, the report not supported,
// an answer that cannot be read or was cut on the way): the caller lists the collection whole.
// An empty Token asks for every resource: a listing of the whole collection and the token of that
// moment in one request, which many servers answer far sooner than a Depth-1 PROPFIND; an answer
// the server cut (507 on the collection) is no listing and gives false too.
bool DavLoadChanges(TDavConnection& Connection, const QString& URL, const QString& Token, TDavChanges& Changes);
