#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>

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
// A file of more than 400000 bytes is never read whole into memory: its compressed form is made
// in a file of the private temporary folder, and the statement streams the value from there or
// from the file itself.
void CompressStreamToField(QIODevice* Source, TFbVar& Param);
// The same for content in memory, which the parameter shares while it is stored raw.
void CompressBytesToField(const QByteArray& Content, TFbVar& Param);

// Puts the content of Column into Target; a NULL column leaves Target untouched. A memory
// target (QBuffer) has its content replaced and is left at position 0; any other target
// receives the content at its position, inflated as it is read, so that a large value is never
// whole in memory. Throws ECompressedValueError for a value that begins with 78 9C but is no
// complete zlib stream, or that would inflate beyond MaxInflatedSize.
void DecompressFieldToStream(const TFbVar& Column, QIODevice& Target);

// The stored form of Source's whole content (read from its start in pieces) written to Target
// when it is the compressed one, with the choice CompressedValue makes. Raw: Target holds
// nothing of use, and the source's bytes are the stored form.
enum class TStoredForm
{
  Empty,
  Raw,
  Compressed
};
TStoredForm CompressToDevice(QIODevice& Source, QIODevice& Target);

// The content of a stored form that arrives in pieces, written to Target as it comes: the
// pieces as they are, or inflated when the form begins with 78 9C. Finish checks that a zlib
// stream ended. Errors as InflateValue's.
class TValueInflater
{
public:
  explicit TValueInflater(QIODevice& Target);
  ~TValueInflater();
  TValueInflater(const TValueInflater&) = delete;
  TValueInflater& operator=(const TValueInflater&) = delete;

  void Add(const char* Piece, qsizetype Size);
  void Finish();

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// Empties Target and fills it with the zlib compression of Source's first Count bytes when
// 0 < Count < Source's size, else of all of Source; Source is read from its start. Returns
// Target's size. For the many small values of mail: zlib's fastest level under the default
// level's header, so that it reads back as every stored value does.
int64_t Compress(QIODevice& Source, QByteArray& Target, int64_t Count);

// The stored form of content, and the content of a stored form (the two steps above without
// a statement).
QByteArray CompressedValue(QIODevice& Source);
// The same from bytes in memory; raw content comes back sharing them, not copied.
QByteArray CompressedValue(const QByteArray& Content);
QByteArray InflateValue(const QByteArray& Stored);

constexpr int64_t MaxInflatedSize = 0x7FFFFFF0;
