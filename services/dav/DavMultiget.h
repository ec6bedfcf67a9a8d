#pragma once

#include "services/dav/DavWorker.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

// The download of a DAV client's flagged resources in multiget batches: takeBatch gives the next
// batch's href lines (empty when none is left), start runs one batch on a worker of pool, at most
// maxThreads at once. After each worker's end a loadError() that is not empty raises "Error
// loading items: " and that text, and cancel stops; either way, and on any other exit, every
// worker has been stopped and joined before this returns.
void RunMultigetBatches(TDavWorkerPool& pool, uint16_t maxThreads, std::atomic<bool>& cancel,
                        const std::function<QByteArray()>& takeBatch,
                        const std::function<void(const QByteArray& lines)>& start,
                        const std::function<QString()>& loadError);
