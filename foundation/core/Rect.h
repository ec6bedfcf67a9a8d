#pragma once

#include <cstdint>

// A rectangle as stored (window places, crop rectangles): left, top, right = left + width,
// bottom = top + height.
struct TRect
{
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};
