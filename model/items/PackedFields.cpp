#include "model/items/PackedFields.h"

#include "foundation/text/StringUtils.h"

namespace
{
constexpr int IDDigits = 8;
constexpr int LengthDigits = 4;
constexpr int HeaderSize = IDDigits + LengthDigits;
}

std::vector<TPackedField> UnpackFields(const QByteArray& Packed)
{
  std::vector<TPackedField> Fields;
  for (qsizetype Position = 0; Position + HeaderSize <= Packed.size();)
  {
    const int32_t ID = HexStrToInt(Packed.mid(Position, IDDigits));
    const qsizetype Length = HexStrToInt(Packed.mid(Position + IDDigits, LengthDigits));
    if (Position + HeaderSize + Length > Packed.size())
      break;
    Fields.push_back({ID, Packed.mid(Position + HeaderSize, Length)});
    Position += HeaderSize + Length;
  }
  return Fields;
}
