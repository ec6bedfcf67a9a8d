#pragma once

#include <QByteArray>

#include "platform/core/Exception.h"

// A compressed value that does not inflate, or would inflate beyond its bound.
ZELK_DECLARE_EXCEPTION(EGZipError, Exception)

// The content of gzip-compressed bytes (a single member or several in a row). Raises
// EGZipError for bytes that are no complete gzip stream and for content beyond MaxSize bytes,
// which is found out while inflating, before more than MaxSize bytes are held.
QByteArray GZipInflate(const QByteArray& Bytes, qint64 MaxSize);
