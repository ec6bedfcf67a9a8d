/*
 * Moves blob contents between the database and either a byte array held whole or a device and sink
 * taken in pieces. Each transfer first passes CheckReady, then creates or opens the blob in the
 * caller's transaction and keeps it in a TBlobHandle, so an exception on the way cancels it.
 * Writers return the id only once the close has succeeded. Readers ask TotalLength first and throw
 * when the bytes that arrive do not add up to it.
 */
#include "platform/firebird/FbBlob.h"

#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbTransaction.h"

#include <QIODevice>
#include <algorithm>
#include <ibase.h>
#include <vector>

namespace
{
// A segment's length is a 16-bit number, so longer content takes several calls: 70000 bytes go as
// 65535 and 4465.
constexpr unsigned SegmentSize = 65535;

// Numbers in information replies are little-endian of the given length.
qint64 InfoInteger(const unsigned char* bytes, int length)
{
  // Starts at the last byte, the most significant one: 34 12 gives 0x1234.
  quint64 value = 0;
  for (int i = length - 1; i >= 0; --i)
    value = (value << 8) | bytes[i];
  // Extends the sign of a short number: a single FF becomes -1. Eight bytes need none, and a shift
  // by 64 would be undefined.
  if (length < 8 && length > 0 && (bytes[length - 1] & 0x80))
    value |= ~quint64(0) << (8 * length);
  return static_cast<qint64>(value);
}

// A blob that is cancelled unless it was closed.
class TBlobHandle
{
public:
  explicit TBlobHandle(Firebird::IBlob* blob) : FBlob(blob) {}
  // After Close the reference is empty and Finish does nothing; otherwise the blob is cancelled,
  // and an error of that is dropped because a destructor must not throw.
  ~TBlobHandle() { Fb::Finish(FBlob, [](Firebird::IBlob* blob, auto* status) { blob->cancel(status); }); }
  TBlobHandle(const TBlobHandle&) = delete;
  TBlobHandle& operator=(const TBlobHandle&) = delete;
  Firebird::IBlob* operator->() const { return FBlob.get(); }
  void Close() { Fb::FinishOrThrow(FBlob, [](Firebird::IBlob* blob, auto* status) { blob->close(status); }); }

private:
  Fb::TRef<Firebird::IBlob> FBlob;
};

// The length the blob claims; refused beyond what a value may hold.
qint64 TotalLength(const TBlobHandle& blob)
{
  auto* status = Fb::Status();
  const unsigned char items[] = {isc_info_blob_total_length};
  unsigned char info[32] = {};
  blob->getInfo(status, sizeof(items), items, sizeof(info), info);
  Fb::Check(status);
  // Stays -1 when the reply holds another item or an odd length, so the range check below refuses
  // that too.
  qint64 total = -1;
  if (info[0] == isc_info_blob_total_length)
  {
    // The reply is the item code, a 2-byte length and the number: after the code, 04 00 10 27 00
    // 00 means 10000.
    const int length = static_cast<int>(InfoInteger(info + 1, 2));
    if (length > 0 && length <= 8)
      total = InfoInteger(info + 3, length);
  }
  if (total < 0 || total > TFbBlob::MaxSize)
    throw EFbError(QStringLiteral("A stored value is too large to be read (%1 bytes)").arg(total));
  return total;
}

// Fills the buffer from the device as far as it goes; fewer bytes only at its end.
qsizetype ReadFull(QIODevice& source, char* buffer, qsizetype size)
{
  qsizetype got = 0;
  while (got < size)
  {
    const qint64 read = source.read(buffer + got, size - got);
    if (read < 0)
      throw EFbError(QStringLiteral("Cannot read a value to store: %1").arg(source.errorString()));
    // A read of 0 bytes is the end only if the device says so or no more data comes; the wait has
    // no time limit.
    if (read == 0 && (source.atEnd() || !source.waitForReadyRead(-1)))
      break;
    got += static_cast<qsizetype>(read);
  }
  return got;
}

void CheckReady(TFbDatabase& database, TFbTransaction& transaction)
{
  if (!database.Connected())
    throw EFbError(QStringLiteral("The database connection is not open"));
  if (!transaction.InTransaction())
    throw EFbError(QStringLiteral("The transaction is not active"));
}
}

ISC_QUAD TFbBlob::Write(TFbDatabase& database, TFbTransaction& transaction, const QByteArray& content)
{
  CheckReady(database, transaction);
  ISC_QUAD id{};
  auto* status = Fb::Status();
  TBlobHandle blob(database.Handle()->createBlob(status, transaction.Handle(), &id, 0, nullptr));
  Fb::Check(status);
  // Empty content skips the loop and still yields a valid, empty blob.
  for (qsizetype pos = 0; pos < content.size();)
  {
    const unsigned length = static_cast<unsigned>(std::min<qsizetype>(SegmentSize, content.size() - pos));
    blob->putSegment(status, length, content.constData() + pos);
    Fb::Check(status);
    pos += length;
  }
  blob.Close();
  return id;
}

QByteArray TFbBlob::Read(TFbDatabase& database, TFbTransaction& transaction, ISC_QUAD id)
{
  CheckReady(database, transaction);
  auto* status = Fb::Status();
  TBlobHandle blob(database.Handle()->openBlob(status, transaction.Handle(), &id, 0, nullptr));
  Fb::Check(status);

  const qint64 total = TotalLength(blob);

  // The bytes start out uninitialized, so the size check after the loop must pass before they are
  // returned.
  QByteArray content(static_cast<qsizetype>(total), Qt::Uninitialized);
  qsizetype pos = 0;
  for (;;)
  {
    unsigned char* target = reinterpret_cast<unsigned char*>(content.data()) + pos;
    const unsigned room = static_cast<unsigned>(std::min<qsizetype>(SegmentSize, content.size() - pos));
    unsigned got = 0;
    // Reached at once for an empty blob; asking for one byte more tells whether the data really
    // ends here.
    if (room == 0)
    {
      // The content is complete; anything more than the blob announced is refused.
      unsigned char probe[1];
      const int result = blob->getSegment(status, sizeof(probe), probe, &got);
      Fb::Check(status);
      if (result != Firebird::IStatus::RESULT_NO_DATA && got > 0)
        throw EFbError(QStringLiteral("A stored value is longer than its recorded size"));
      break;
    }
    const int result = blob->getSegment(status, room, target, &got);
    Fb::Check(status);
    if (result == Firebird::IStatus::RESULT_NO_DATA)
      break;
    // A segment longer than the room arrives in parts, its rest with the next call, so only the
    // count matters.
    pos += got;
  }
  if (pos != content.size())
    throw EFbError(QStringLiteral("A stored value is shorter than its recorded size"));
  blob.Close();
  return content;
}

ISC_QUAD TFbBlob::Write(TFbDatabase& database, TFbTransaction& transaction, QIODevice& source,
                        const TPieceCoder& coder)
{
  CheckReady(database, transaction);
  // A sequential source cannot go back and is read from where it stands.
  if (!source.isSequential() && !source.seek(0))
    throw EFbError(QStringLiteral("Cannot read a value to store from its start"));
  ISC_QUAD id{};
  auto* status = Fb::Status();
  TBlobHandle blob(database.Handle()->createBlob(status, transaction.Handle(), &id, 0, nullptr));
  Fb::Check(status);
  std::vector<char> piece(PieceSize);
  qint64 total = 0;
  for (;;)
  {
    const qsizetype length = ReadFull(source, piece.data(), PieceSize);
    if (length == 0)
      break;
    total += length;
    // Checked before the piece is sent; the throw cancels the blob with the pieces already in it.
    if (total > MaxSize)
      throw EFbError(QStringLiteral("A value to store is too large (over %1 bytes)").arg(MaxSize));
    if (coder)
      coder(reinterpret_cast<unsigned char*>(piece.data()), static_cast<int>(length));
    blob->putSegment(status, static_cast<unsigned>(length), piece.data());
    Fb::Check(status);
    // A short piece is the last. Content of exactly 65536 bytes ends at the zero length above
    // instead, after two full pieces.
    if (length < PieceSize)
      break;
  }
  blob.Close();
  return id;
}

void TFbBlob::Read(TFbDatabase& database, TFbTransaction& transaction, ISC_QUAD id, const TPieceSink& sink,
                   const TPieceCoder& coder)
{
  CheckReady(database, transaction);
  auto* status = Fb::Status();
  TBlobHandle blob(database.Handle()->openBlob(status, transaction.Handle(), &id, 0, nullptr));
  Fb::Check(status);
  const qint64 total = TotalLength(blob);
  std::vector<char> piece(PieceSize);
  qint64 read = 0;
  int filled = 0;
  const auto handOver = [&] {
    if (coder)
      coder(reinterpret_cast<unsigned char*>(piece.data()), filled);
    sink(piece.data(), filled);
    filled = 0;
  };
  for (;;)
  {
    unsigned got = 0;
    // Stored segments need not match the pieces: one of 65535 bytes comes as 32768 and 32767, and
    // the next call fills the missing byte. The room is never 0, as a full piece is handed over at
    // once.
    const int result = blob->getSegment(status, static_cast<unsigned>(PieceSize - filled), piece.data() + filled, &got);
    Fb::Check(status);
    if (result == Firebird::IStatus::RESULT_NO_DATA)
      break;
    filled += static_cast<int>(got);
    read += got;
    // Thrown before the hand-over, so the sink gets no byte beyond the recorded size; earlier
    // pieces have already reached it, so a caller must discard them on an exception.
    if (read > total)
      throw EFbError(QStringLiteral("A stored value is longer than its recorded size"));
    if (filled == PieceSize)
      handOver();
  }
  if (read != total)
    throw EFbError(QStringLiteral("A stored value is shorter than its recorded size"));
  // The shorter last piece; for an empty blob the sink is never called.
  if (filled > 0)
    handOver();
  blob.Close();
}
