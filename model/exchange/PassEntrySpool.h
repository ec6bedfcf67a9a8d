#pragma once

#include <QByteArray>
#include <functional>
#include <future>
#include <vector>

#include "model/exchange/PassImport.h"

// Entries read from a file, kept packed (each text as UTF-8 behind its length, in pieces of about
// a megabyte) until the store takes them: a fraction of the memory the entries themselves would
// hold, and no second reading of the file. Beyond its bound it gives up and holds nothing, so
// that a file whose entries would take too much memory is read again instead. Pieces are held
// as they are up to half the bound; past it, a full piece is compressed on a thread of its own
// while the next one fills, and when they are given back a compressed piece is inflated on one
// while the taker works through the piece before it.
class TPassEntrySpool
{
public:
  explicit TPassEntrySpool(qsizetype MaxBytes) : FMaxBytes(MaxBytes) {}

  // Packs the entry; false, and nothing held from then on, once the bound is passed.
  bool Put(const TPassImport::TEntry& Entry);
  // Whether every entry put is held.
  bool Holds() const { return !FOverflowed; }
  size_t Count() const { return FCount; }
  // The bytes held, the full pieces compressed.
  qsizetype Bytes() const
  {
    Compressed();
    return FBytes;
  }
  // Gives the entries back in the order they were put, each with its position.
  void ForEach(const std::function<void(TPassImport::TEntry&&, size_t)>& Take) const;

private:
  // Waits for the compression under way, if any, and keeps its result in place of the piece.
  void Compressed() const;

  qsizetype FMaxBytes;
  struct TPiece
  {
    QByteArray Bytes;
    bool Compressed = false;
  };
  // Pieces of about a megabyte that no entry spans: a single array grown by doubling would
  // hold up to twice the entries' bytes at once. The one before the last is being compressed
  // while FCompressing runs; its bytes count as they are until it ends.
  mutable std::vector<TPiece> FPieces;
  mutable qsizetype FBytes = 0;
  mutable std::future<QByteArray> FCompressing;
  size_t FCount = 0;
  bool FOverflowed = false;
};
