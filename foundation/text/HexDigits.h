#pragma once

// The value of a hexadecimal digit in either case, -1 for any other character.
constexpr int HexDigitValue(char16_t c)
{
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  return -1;
}

constexpr int HexDigitValue(char c)
{
  return HexDigitValue(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// The upper-case hexadecimal digit of the low four bits of a value.
constexpr char UpperHexDigit(unsigned value)
{
  return "0123456789ABCDEF"[value & 15];
}
