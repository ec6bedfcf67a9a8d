#pragma once

#include <array>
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

// The multiplicative inverse of every field element (0 for 0), through the powers of a
// generator of the field.
constexpr std::array<uint8_t, 256> GFInverses(uint8_t Generator, uint8_t Poly)
{
  uint8_t exp[256]{}, log[256]{};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i)
  {
    exp[i] = x;
    log[x] = uint8_t(i);
    x = GFMul(x, Generator, Poly);
  }
  std::array<uint8_t, 256> inverses{};
  for (int i = 1; i < 256; ++i)
    inverses[i] = exp[(255 - log[i]) % 255];
  return inverses;
}
