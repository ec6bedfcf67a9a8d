#pragma once

#include <cstdint>

// Multiplication in GF(2^8) modulo x^8 + Poly (Poly holds the low eight bits of the
// field polynomial), for building the cipher tables at compile time.
constexpr uint8_t GFMul(uint8_t a, uint8_t b, uint8_t Poly)
{
  uint8_t r = 0;
  for (; b; b >>= 1)
  {
    if (b & 1)
      r ^= a;
    a = uint8_t((a & 0x80) ? ((a << 1) ^ Poly) : (a << 1));
  }
  return r;
}
