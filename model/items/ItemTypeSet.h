#pragma once

#include <cstdint>

#include "foundation/core/ItemType.h"

// A set of item types, bit n for type n.
using TItemTypes = uint32_t;
inline constexpr TItemTypes ItemTypeBit(TItemType Type)
{
  return TItemTypes(1) << Type;
}
