#include "model/items/PackedFields.h"

#include "foundation/text/StringUtils.h"

#include <algorithm>

namespace
{
constexpr int IDDigits = 8;
constexpr int LengthDigits = 4;
constexpr int HeaderSize = IDDigits + LengthDigits;
constexpr qsizetype MaxValueSize = 0xFFFF;

// Value in Digits upper-case hexadecimal digits, zeros in front: every value packed has a
// header of two, written in place (each made as a number, in capitals and padded was three
// allocations, a tenth of an imported entry's own work).
void AppendPackedHex(QByteArray& Packed, uint32_t Value, int Digits)
{
  static constexpr char Digit[] = "0123456789ABCDEF";
  char Text[IDDigits];
  for (int I = Digits - 1; I >= 0; --I, Value >>= 4)
    Text[I] = Digit[Value & 0xF];
  Packed.append(Text, Digits);
}
}

QByteArray LeftUTF8(const QByteArray& Text, qsizetype MaxBytes)
{
  if (Text.size() <= MaxBytes)
    return Text;
  qsizetype Cut = MaxBytes;
  while (Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80)
    --Cut;
  return Text.left(Cut);
}

QByteArray PackFields(const std::vector<TPackedField>& Fields)
{
  qsizetype Size = 0;
  for (const TPackedField& Field : Fields)
    Size += HeaderSize + std::min(Field.Value.size(), MaxValueSize);
  QByteArray Packed;
  Packed.reserve(Size);
  for (const TPackedField& Field : Fields)
  {
    const QByteArray Value = LeftUTF8(Field.Value, MaxValueSize);
    AppendPackedHex(Packed, static_cast<uint32_t>(Field.idField), IDDigits);
    AppendPackedHex(Packed, static_cast<uint32_t>(Value.size()), LengthDigits);
    Packed += Value;
  }
  return Packed;
}

namespace
{
// Calls Take(id, value) for each whole record of Packed in stored order, the value a view into
// Packed; a record whose length runs past the end ends the walk.
template <typename F>
void WalkPackedFields(const QByteArray& Packed, F&& Take)
{
  // The digits are read where they stand: a copy of each would double the allocations of a
  // vault's opening, which unpacks every entry.
  const auto Hex = [&](qsizetype Position, int Digits) {
    return HexStrToInt(QByteArray::fromRawData(Packed.constData() + Position, Digits));
  };
  for (qsizetype Position = 0; Position + HeaderSize <= Packed.size();)
  {
    const int32_t ID = Hex(Position, IDDigits);
    const qsizetype Length = Hex(Position + IDDigits, LengthDigits);
    if (Position + HeaderSize + Length > Packed.size())
      break;
    Take(ID, QByteArrayView(Packed.constData() + Position + HeaderSize, Length));
    Position += HeaderSize + Length;
  }
}
}

std::vector<TPackedFieldView> UnpackFieldViews(const QByteArray& Packed)
{
  // Counted first, so that the records take one allocation rather than one per doubling: an
  // opening unpacks every entry of the vault.
  size_t Count = 0;
  WalkPackedFields(Packed, [&Count](int32_t, QByteArrayView) { ++Count; });
  std::vector<TPackedFieldView> Fields;
  Fields.reserve(Count);
  WalkPackedFields(Packed, [&Fields](int32_t ID, QByteArrayView Value) { Fields.push_back({ID, Value}); });
  return Fields;
}

std::vector<TPackedField> UnpackFields(const QByteArray& Packed)
{
  std::vector<TPackedField> Fields;
  for (const TPackedFieldView& Field : UnpackFieldViews(Packed))
    Fields.push_back({Field.idField, Field.Value.toByteArray()});
  return Fields;
}
