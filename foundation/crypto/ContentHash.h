#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// MD5 digests and the 64-bit content fingerprint that synchronisers store to see whether
// an item changed, and that the database keeps as its password check value. Both forms
// are stored, so they stay exactly these bytes. Safe on any thread.

QByteArray GetHash(const void* Buffer, size_t Length);    // the 16-byte MD5 digest
int64_t GetHashInt64(const void* Buffer, size_t Length);  // its first 8 bytes, little-endian
QByteArray GetStrHash(const QString& Text);               // GetHash of the UTF-16LE code units
int64_t GetStrHashInt64(const QString& Text);             // 0 for an empty text
