#pragma once

#include "foundation/net/DavConnection.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

// Waits the given milliseconds; tests pass one that only records.
using TCalDAVSleeper = std::function<void(int milliseconds)>;

// One calendar-multiget batch of a worker: REPORT of body to url over the worker's connection.
// An answer of 503 or 401, or no answer at all, is asked again after a pause of 1000 ms, up to
// 5 times (6 requests in all); the answer that came is handed to parse unless cancel was set.
// Returns the error text of a batch that failed (empty when it did not).
QString CalDAVMultiget(TDavConnection& connection, const QString& url, const QByteArray& body,
                       const TCalDAVSleeper& sleep, const std::function<void(const QString& response)>& parse,
                       const std::atomic<bool>* cancel = nullptr);
