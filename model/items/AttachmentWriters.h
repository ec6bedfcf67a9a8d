#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TAttachment;
class TDB;

// Attachments written as rows of no item (parent TAttachmentList::WrittenAheadParent), each
// committed on one of up to four threads with a connection of its own. The vault waits for the
// disk after every page it writes; one writer waits for each page in turn, while several
// writers' waits overlap. Each attachment is written from a copy that shares its bytes (held in
// memory or in a private file), so the caller's attachment may change or go meanwhile. The
// first writer of a set first removes the rows of no item older than a day: a program ended
// between writing them and its item's transaction (younger ones may be another user's store
// under way on a server vault).
//
// Add and Wait are the owner's, on one thread; the writers touch only their copies.
class TAttachmentWriters
{
public:
  explicit TAttachmentWriters(TDB& DB);
  // Waits for the writers; the rows they wrote stay.
  ~TAttachmentWriters();
  TAttachmentWriters(const TAttachmentWriters&) = delete;
  TAttachmentWriters& operator=(const TAttachmentWriters&) = delete;

  // One attachment handed to the writers, and what became of it.
  struct TJob
  {
    // The copy written, sharing the bytes of the attachment it was made from.
    std::unique_ptr<TAttachment> Copy;
    // Its row is committed; false while it is being written and when writing failed.
    bool Written = false;
  };

  // Starts writing a copy of Attachment (which holds its bytes) and returns at once; a writer
  // starts while fewer than four run and there are attachments none has taken.
  void Add(const TAttachment& Attachment);
  // An attachment of this id was handed over and not taken back by Take.
  bool Has(int64_t idAttachment) const;
  // Waits until every attachment handed over is written or has failed.
  void Wait();
  // Waits, then hands every job over, in the order added, and forgets them.
  std::vector<TJob> Take();
  // The copy holds the bytes Attachment holds now: the same bytes in memory (not a copy of
  // them, which would be changed ones as far as this knows) or the same private file.
  static bool SameBytes(const TAttachment& Copy, const TAttachment& Attachment);

private:
  // A writer: its own connection, then attachments until none is left.
  void Write(bool DropStale);

  TDB& FDB;
  mutable std::mutex FLock;
  std::vector<std::unique_ptr<TJob>> FJobs;
  // The next job no writer has taken, and the writers running.
  size_t FNext = 0;
  size_t FRunning = 0;
  bool FStaleDropped = false;
  std::vector<std::thread> FThreads;
};
