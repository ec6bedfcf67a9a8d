#pragma once

#include "foundation/crypto/Cipher.h"

// Twofish: 16 rounds, 128-bit block of little-endian words, input and output whitening,
// key-dependent S-boxes for the full key; keys zero-padded to 16, 24 or 32 bytes.
//
// One rule differs from the published key schedule, and the stored data depends on it:
// of each subkey pair, with A = h(2i*rho, Me) and B = ROL(h((2i+1)*rho, Mo), 8), the even
// subkey is A + B as published, but the odd one is ROL(A + (B >> 1), 9) where the
// published rule has ROL(A + 2B, 9).
class TCipher_Twofish : public TCipher
{
public:
  TCipher_Twofish();
  ~TCipher_Twofish() override;
  const char* ClassName() const override { return "TCipher_Twofish"; }

protected:
  void SetupKey(const uint8_t* Key, int Size) override;
  void Encode(uint8_t* Block) const override;
  void Decode(uint8_t* Block) const override;

  // The odd subkey of a pair from A and B as above (the vault's rule).
  virtual uint32_t OddSubkey(uint32_t A, uint32_t B) const;
  const uint32_t* Subkeys() const { return FUserData.K; } // the 40 subkeys

private:
  uint32_t G(uint32_t X) const;

  struct
  {
    uint32_t K[40];
    uint32_t SBox[4][256]; // key-dependent S-boxes with the MDS columns folded in
  } FUserData;
};
