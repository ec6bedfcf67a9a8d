#pragma once

#include <QByteArray>
#include <functional>
#include <vector>

#include "model/exchange/PassImport.h"

// Entries read from a file, kept packed (each text as UTF-8 behind its length, a megabyte of
// them compressed together) until the store takes them: a fraction of the memory the entries
// themselves would hold, and no second reading of the file. Beyond its bound it gives up and
// holds nothing, so that a file whose entries would take too much memory is read again instead.
class TPassEntrySpool
{
public:
  explicit TPassEntrySpool(qsizetype MaxBytes) : FMaxBytes(MaxBytes) {}

  // Packs the entry; false, and nothing held from then on, once the bound is passed.
  bool Put(const TPassImport::TEntry& Entry);
  // Whether every entry put is held.
  bool Holds() const { return !FOverflowed; }
  size_t Count() const { return FCount; }
  qsizetype Bytes() const { return FBytes; }
  // Gives the entries back in the order they were put, each with its position.
  void ForEach(const std::function<void(TPassImport::TEntry&&, size_t)>& Take) const;

private:
  qsizetype FMaxBytes;
  // Pieces of about a megabyte that no entry spans: a single array grown by doubling would
  // hold up to twice the entries' bytes at once. All but the last are compressed.
  std::vector<QByteArray> FPieces;
  qsizetype FBytes = 0;
  size_t FCount = 0;
  bool FOverflowed = false;
};
