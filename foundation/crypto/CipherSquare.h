#pragma once

#include "foundation/crypto/Cipher.h"

// The Square block cipher: 128-bit block and key, 8 rounds, the block taken as four
// little-endian words in memory order.
class TCipher_Square : public TCipher
{
public:
  TCipher_Square();
  ~TCipher_Square() override;
  const char* ClassName() const override { return "TCipher_Square"; }

protected:
  void SetupKey(const uint8_t* Key, int Size) override;
  void Encode(uint8_t* Block) const override;
  void Decode(uint8_t* Block) const override;

private:
  struct
  {
    uint32_t Enc[9][4];
    uint32_t Dec[9][4];
  } FUserData;
};
