#pragma once

#include "foundation/crypto/Cipher.h"

// Blowfish, 16 rounds, 64-bit block read as two big-endian halves, keys of 1 to 56 bytes.
class TCipher_Blowfish : public TCipher
{
public:
  TCipher_Blowfish();
  ~TCipher_Blowfish() override;
  const char* ClassName() const override { return "TCipher_Blowfish"; }

protected:
  void SetupKey(const uint8_t* Key, int Size) override;
  void Encode(uint8_t* Block) const override;
  void Decode(uint8_t* Block) const override;

private:
  uint32_t F(uint32_t X) const; // the round function
  void EncodeHalves(uint32_t& L, uint32_t& R) const;

  struct
  {
    uint32_t P[18];
    uint32_t S[4][256];
  } FUserData;
};
