#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

ZELK_DECLARE_EXCEPTION(EZipError, Exception)

// Reads the entries of a zip archive held in memory (the bytes must outlive the reader).
class TZipReader
{
public:
  // Throws EZipError when the bytes are no zip archive (nothing at all counts as none).
  explicit TZipReader(const QByteArray& archive);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  int Count() const;
  // The entry's name as the archive stores it; empty when it has none.
  QString Name(int index) const;
  // The entry's bytes, at most limit of them: false when it cannot be read or holds more (the
  // size an archive states is its word only, so the bytes are counted as they come).
  bool Read(int index, int64_t limit, QByteArray& bytes) const;

private:
  struct TState;
  std::unique_ptr<TState> FState;
};
