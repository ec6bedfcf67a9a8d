#pragma once

#include <QString>

#include "model/items/StreamValue.h"

// The string form inside every stream of the item model (items, lists, links, anchors,
// participants, messages, mail rules): a signed 32-bit little-endian count of UTF-16 code
// units, then the units, little-endian, with no terminator and no byte-order mark.
void StoreStrToStream(QIODevice& Stream, const QString& Text);

// Reads one string written by StoreStrToStream. A stream that ends early, or whose count is
// negative or larger than what is left, raises EReadError; the count is checked before any
// memory is set aside for it, so a hostile count allocates nothing.
void LoadStrFromStream(QIODevice& Stream, QString& Text);
QString LoadStrFromStream(QIODevice& Stream);
