#pragma once

#include "foundation/crypto/Cipher.h"

// DES (FIPS 46): 64-bit block read big-endian, 8-byte key with the parity bits ignored,
// shorter keys zero-padded.
class TCipher_1DES : public TCipher
{
public:
  TCipher_1DES();
  ~TCipher_1DES() override;
  const char* ClassName() const override { return "TCipher_1DES"; }

protected:
  // 16 round keys, each 48 bits as two words: the 6-bit groups 0, 2, 4, 6 and
  // 1, 3, 5, 7, one group in the low bits of each byte.
  struct TDESSchedule
  {
    uint32_t K[16][2];
  };

  explicit TCipher_1DES(const TCipherContext& Context);
  static void MakeSchedule(const uint8_t* Key8, bool ForDecryption, TDESSchedule& Schedule);
  static void DESFunc(uint8_t* Block8, const TDESSchedule& Schedule);

  void SetupKey(const uint8_t* Key, int Size) override;
  void Encode(uint8_t* Block) const override;
  void Decode(uint8_t* Block) const override;

private:
  struct
  {
    TDESSchedule Enc, Dec;
  } FUserData;
};

// Triple DES key setup: the key is zero-padded to 24 bytes and split into K1, K2, K3, so
// a 16-byte key gives K3 = eight zero bytes (not K3 = K1). Only the base of TCipher_3TDES;
// its own 8-byte block is encrypt K1, decrypt K2, encrypt K3.
class TCipher_3DES : public TCipher_1DES
{
public:
  ~TCipher_3DES() override;
  const char* ClassName() const override { return "TCipher_3DES"; }

protected:
  explicit TCipher_3DES(const TCipherContext& Context);
  void SetupKey(const uint8_t* Key, int Size) override;
  void Encode(uint8_t* Block) const override;
  void Decode(uint8_t* Block) const override;

  // 0..2 encrypt K1, decrypt K2, encrypt K3; 3..5 decrypt K3, encrypt K2, decrypt K1.
  struct
  {
    TDESSchedule S[6];
  } FUserData3;
};

// Triple DES over a 24-byte block of three DES blocks. Between the three DES layers the
// 32-bit words at bytes 4-7 and 8-11 change places (only those two), which mixes the
// first two DES blocks but leaves the third to itself.
class TCipher_3TDES : public TCipher_3DES
{
public:
  TCipher_3TDES();
  ~TCipher_3TDES() override;
  const char* ClassName() const override { return "TCipher_3TDES"; }

protected:
  void Encode(uint8_t* Block) const override;
  void Decode(uint8_t* Block) const override;
};
