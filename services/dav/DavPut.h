#pragma once

#include "foundation/net/DavConnection.h"

#include <QByteArray>
#include <QString>

// The resource changed (or was made) on the server since this client read it: its PUT was
// refused with 412 and the server keeps the other client's version. The caller reads it again
// and stores once more, or reports the conflict; nothing was overwritten.
ZELK_DECLARE_EXCEPTION(EDavStaleResource, EDavError)

// A conditional PUT of one resource: a new one only where none exists (If-None-Match: *), a
// known one only while the server still holds the version of etag (If-Match). On success etag
// becomes the server's new one, or empty when the answer gave none (the server changed the
// body as it stored it, RFC 4791 5.3.4); a 412 raises EDavStaleResource and keeps etag.
void DavConditionalPut(TDavConnection& connection, const QString& url, const QByteArray& contentType,
                       const QByteArray& body, bool isNew, QString& etag);

// A DELETE of one resource only while the server still holds the version of etag (If-Match;
// without an etag unconditionally). A 404 counts as gone; a 412 raises EDavStaleResource: another
// client changed the resource since this client read it, and its change stays.
void DavConditionalDelete(TDavConnection& connection, const QString& url, const QString& etag);

// Stores item now through put (its conditional PUT). Stored, nothing of it is left pending; not
// stored, the item keeps its changes and is left as a refused batch store leaves it: flagged to
// store, with its ETag, CR LF and the message as its error, which the next batch does not send
// again until the item is flagged anew, and marked stale after a 412 until a store succeeds.
// The error passes on to the caller.
template <typename TItem, typename TPut>
void DavStoreNow(TItem& item, TPut&& put)
{
  try
  {
    put();
  }
  catch (const Exception& e)
  {
    item.FToStore = true;
    item.FStoreError = item.FETag + QStringLiteral("\r\n") + e.Message();
    if (dynamic_cast<const EDavStaleResource*>(&e))
      item.FStale = true;
    throw;
  }
  item.FToStore = false;
  item.FStoreError.clear();
  item.FStale = false;
}
