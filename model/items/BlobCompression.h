#pragma once

#include <QByteArray>
#include <cstdint>

#include "platform/core/Exception.h"

class QIODevice;
class TFbVar;

// Large blob values (note-tab texts, attachment data) are stored zlib-compressed when that
// pays, raw otherwise, and NULL when empty. A stored value that begins with 78 9C is a zlib
// stream; anything else is the content itself. The value encryption applies on top: content
// is compressed first and encrypted after.

ZELK_DECLARE_EXCEPTION(ECompressedValueError, Exception)

// Sets Param to NULL (absent or empty source), to the raw bytes (200 bytes or less, content
// that does not compress to under 90 %, or more than 400000 bytes whose first 61440 bytes do
// not compress below 55296), or to the compressed bytes. Content that itself begins with
// 78 9C is always stored compressed, as it would read back as a zlib stream otherwise.
void CompressStreamToField(QIODevice* Source, TFbVar& Param);

// Puts the content of Column into Target; a NULL column leaves Target untouched. A memory
// target (QBuffer) has its content replaced and is left at position 0; any other target
// receives the content at its position. Throws ECompressedValueError for a value that begins
// with 78 9C but is no complete zlib stream, or that would inflate beyond MaxInflatedSize.
void DecompressFieldToStream(const TFbVar& Column, QIODevice& Target);

// Empties Target and fills it with the zlib compression (default level) of Source's first
// Count bytes when 0 < Count < Source's size, else of all of Source; Source is read from its
// start. Returns Target's size.
int64_t Compress(QIODevice& Source, QByteArray& Target, int64_t Count);

// The stored form of content, and the content of a stored form (the two steps above without
// a statement).
QByteArray CompressedValue(QIODevice& Source);
QByteArray InflateValue(const QByteArray& Stored);

constexpr int64_t MaxInflatedSize = 0x7FFFFFF0;
