#pragma once

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/core/ProcessHardening.h"
#include "platform/firebird/FbError.h"
#include "platform/firebird/FbVar.h"

// The rows of a select, run by a statement on one thread (TFbSQL::SpoolRows) and read by a
// statement on another as they come (TFbSQL::ReadRows): each row's values as its connection's
// read hook left them (decoded), a blob column's content read whole. They hold decoded values,
// so their memory is wiped when given back. One writer and one reader.
class TFbRows
{
public:
  using TBytes = std::vector<unsigned char, ProcessHardening::TWipingAllocator<unsigned char>>;
  // Rows one after another, each column a byte that is 1 for NULL, then, when not NULL, its
  // value: a varying text's 2-byte count and its bytes, a blob's 4-byte length and content,
  // any other type its declared length of bytes as the message holds them.
  struct TBatch
  {
    TBytes Bytes;
    size_t Rows = 0;
  };

  // The writer gives the columns first, then the rows in batches, then the end or the failure
  // that cut them short. What comes after the end or a failure is ignored.
  void Describe(std::vector<TFbColumn> Columns, unsigned MessageLength);
  void Put(TBatch Batch);
  void End();
  void Fail(const QString& Reason);

  // The reader waits for the columns: false when the rows failed before them.
  bool WaitDescribed();
  // Once WaitDescribed answered true.
  const std::vector<TFbColumn>& Columns() const { return FColumns; }
  unsigned MessageLength() const { return FMessageLength; }
  // Waits for the next batch: true with it in Into, false after the last one; raises
  // EFbRowsLost when the writer failed before its end.
  bool Take(TBatch& Into);

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  // Written before FDescribed is set, read only after.
  std::vector<TFbColumn> FColumns;
  unsigned FMessageLength = 0;
  bool FDescribed = false;
  bool FEnded = false;
  bool FFailed = false;
  QString FFailure;
  std::deque<TBatch> FBatches;
};

// The rows a statement read from another statement's select ended before the select's end: that
// statement failed or was stopped, and what came is not the whole answer.
class EFbRowsLost : public EFbError
{
public:
  using EFbError::EFbError;
};
