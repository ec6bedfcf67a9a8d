#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "foundation/core/Notifier.h"

class TDB;

// One write of an item, as TChangedItems keeps it.
struct TWrittenItem
{
  int32_t ItemType = 0;
  int64_t ID = 0;
  TItemChange Change = icChanged;
};

// The items this process wrote to its vaults, by vault and item type, noted as the writing
// connection commits. A list shown over a vault asks it which of its items a change event
// concerns instead of reading every row's id and last change: it answers for the writes that
// went through it, and says when it no longer reaches back far enough. Writes it never heard of
// (another process's, a statement that rewrites many rows) leave it silent, so a reader that
// finds nothing noted must look at every row as before. Shared by every thread.
//
// Each write it learns of is also told, once known, to the views through the notifier's item
// change signal (TNotifier::ItemChanged), on the main thread.
class TChangedItems
{
public:
  // How many of the latest notes are kept; older ones are forgotten.
  static constexpr int Kept = 1024;

  // Where the record stands now: what is noted later lies after this mark.
  static uint64_t Mark();
  // ID of ItemType was written through DB (Change says how): noted at once when DB holds no
  // write transaction, else when DB commits it (a rollback drops it). ID 0: some items of
  // ItemType were written and which ones is not known (a statement over many rows); a look
  // over that type then answers that it does not know.
  static void Note(TDB& DB, int32_t ItemType, int64_t ID, TItemChange Change);
  // The ids of ItemType written to the vault Vault (its name as connections open it) after
  // Mark, each once, and Mark moved to now; nothing when notes after Mark were forgotten
  // already, and then the caller knows nothing of what changed.
  static std::optional<QList<int64_t>> Since(uint64_t& Mark, const QString& Vault, int32_t ItemType);

  // For TDB: the notes of its committed transaction become known, or are dropped.
  static void Committed(TDB& DB);
  static void Dropped(TDB& DB);
};
