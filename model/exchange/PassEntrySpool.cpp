#include "model/exchange/PassEntrySpool.h"

#include <cstring>

namespace
{
constexpr qsizetype PieceBytes = 1024 * 1024;

class TPacker
{
public:
  explicit TPacker(QByteArray& Bytes) : FBytes(Bytes) {}
  template <typename T>
  void Number(T Value)
  {
    FBytes.append(reinterpret_cast<const char*>(&Value), sizeof Value);
  }
  void Bytes(const QByteArray& Data)
  {
    Number(static_cast<qint64>(Data.size()));
    FBytes.append(Data);
  }
  void Text(const QString& Value) { Bytes(Value.toUtf8()); }

private:
  QByteArray& FBytes;
};

// Reads what TPacker wrote, in the same process: the bytes are its own, so they are trusted.
class TUnpacker
{
public:
  explicit TUnpacker(const QByteArray& Bytes) : FData(Bytes.constData()), FEnd(Bytes.constData() + Bytes.size()) {}
  bool AtEnd() const { return FData >= FEnd; }
  template <typename T>
  T Number()
  {
    T Value;
    std::memcpy(&Value, FData, sizeof Value);
    FData += sizeof Value;
    return Value;
  }
  QByteArray Bytes()
  {
    const auto Size = Number<qint64>();
    QByteArray Data(FData, static_cast<qsizetype>(Size));
    FData += Size;
    return Data;
  }
  QString Text()
  {
    const auto Size = Number<qint64>();
    QString Value = QString::fromUtf8(FData, static_cast<qsizetype>(Size));
    FData += Size;
    return Value;
  }
  size_t Count() { return static_cast<size_t>(Number<quint32>()); }

private:
  const char* FData;
  const char* FEnd;
};
}

void TPassEntrySpool::Compressed() const
{
  if (!FCompressing.valid())
    return;
  TPiece& Piece = FPieces[FPieces.size() - 2];
  QByteArray Packed = FCompressing.get();
  FBytes += Packed.size() - Piece.Bytes.size();
  Piece.Bytes = std::move(Packed);
  Piece.Compressed = true;
}

bool TPassEntrySpool::Put(const TPassImport::TEntry& Entry)
{
  if (FOverflowed)
    return false;
  if (FPieces.empty() || FPieces.back().Bytes.size() >= PieceBytes)
  {
    // Past half the bound a full piece is held compressed until the store takes its entries:
    // the texts of a user's entries shrink to a sixth or so. The reading goes on meanwhile; one
    // piece at a time is under way, so at most one more megabyte is held whole. Below it the
    // pieces stay as they are: compressing a user's few thousand entries and inflating them
    // again cost a tenth of the import's processor time, for memory the bound allows anyway.
    Compressed();
    if (!FPieces.empty() && FBytes > FMaxBytes / 2)
      FCompressing =
        std::async(std::launch::async, [Piece = FPieces.back().Bytes] { return qCompress(Piece, 1); });
    FPieces.emplace_back();
    FPieces.back().Bytes.reserve(PieceBytes + PieceBytes / 4);
  }
  QByteArray& Piece = FPieces.back().Bytes;
  FBytes -= Piece.size();
  TPacker Pack(Piece);
  Pack.Number(static_cast<qint32>(Entry.Group));
  Pack.Number(static_cast<quint32>(Entry.OtherGroups.size()));
  for (const int Group : Entry.OtherGroups)
    Pack.Number(static_cast<qint32>(Group));
  Pack.Number(static_cast<quint32>(Entry.Values.size()));
  for (const auto& [idField, Value] : Entry.Values)
  {
    Pack.Number(idField);
    Pack.Text(Value);
  }
  Pack.Number(static_cast<quint32>(Entry.NamedValues.size()));
  for (const auto& [Name, Value] : Entry.NamedValues)
  {
    Pack.Text(Name);
    Pack.Text(Value);
  }
  Pack.Number(static_cast<quint32>(Entry.MaskedNames.size()));
  for (const QString& Name : Entry.MaskedNames)
    Pack.Text(Name);
  Pack.Text(Entry.Tags);
  Pack.Number(Entry.Created.Value());
  Pack.Number(static_cast<quint32>(Entry.Attachments.size()));
  for (const TPassImport::TAttachment& Attachment : Entry.Attachments)
  {
    Pack.Text(Attachment.FileName);
    Pack.Bytes(Attachment.Data);
  }
  ++FCount;
  FBytes += Piece.size();
  // The bound holds for the compressed pieces: one still under way is waited for.
  if (FBytes > FMaxBytes)
    Compressed();
  if (FBytes <= FMaxBytes)
    return true;
  FOverflowed = true;
  FPieces.clear();
  FBytes = 0;
  return false;
}

void TPassEntrySpool::ForEach(const std::function<void(TPassImport::TEntry&&, size_t)>& Take) const
{
  if (FOverflowed)
    return;
  Compressed();
  std::future<QByteArray> Next;
  size_t Index = 0;
  for (size_t At = 0; At < FPieces.size(); ++At)
  {
    // One compressed piece at a time is whole again, and the next one is made whole while the
    // entries of this one are taken.
    QByteArray Piece;
    if (!FPieces[At].Compressed)
      Piece = FPieces[At].Bytes;
    else
      Piece = Next.valid() ? Next.get() : qUncompress(FPieces[At].Bytes);
    if (At + 1 < FPieces.size() && FPieces[At + 1].Compressed)
      Next = std::async(std::launch::async, [Packed = FPieces[At + 1].Bytes] { return qUncompress(Packed); });
    for (TUnpacker Unpack(Piece); !Unpack.AtEnd(); ++Index)
    {
      TPassImport::TEntry Entry;
      Entry.Group = Unpack.Number<qint32>();
      Entry.OtherGroups.resize(Unpack.Count());
      for (int& Group : Entry.OtherGroups)
        Group = Unpack.Number<qint32>();
      Entry.Values.resize(Unpack.Count());
      for (auto& [idField, Value] : Entry.Values)
      {
        idField = Unpack.Number<int32_t>();
        Value = Unpack.Text();
      }
      Entry.NamedValues.resize(Unpack.Count());
      for (auto& [Name, Value] : Entry.NamedValues)
      {
        Name = Unpack.Text();
        Value = Unpack.Text();
      }
      for (size_t Count = Unpack.Count(); Count > 0; --Count)
        Entry.MaskedNames << Unpack.Text();
      Entry.Tags = Unpack.Text();
      Entry.Created = TDateTime(Unpack.Number<double>());
      Entry.Attachments.resize(Unpack.Count());
      for (TPassImport::TAttachment& Attachment : Entry.Attachments)
      {
        Attachment.FileName = Unpack.Text();
        Attachment.Data = Unpack.Bytes();
      }
      Take(std::move(Entry), Index);
    }
  }
}
