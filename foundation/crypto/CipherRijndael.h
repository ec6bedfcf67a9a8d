#pragma once

#include "foundation/crypto/Cipher.h"

// Rijndael with a 128-bit block. Keys up to 16 bytes give AES-128 and up to 24 bytes
// AES-192 exactly; longer keys (zero-padded to 32 bytes) run 14 rounds with the vault's
// own key expansion, which differs from AES-256 from round-key word 12 on. Vaults keyed
// with a 32-byte digest were written with that expansion, so it must stay. Where the processor
// has AES instructions they run the rounds over these same round keys.
class TCipher_Rijndael : public TCipher
{
public:
  TCipher_Rijndael();
  ~TCipher_Rijndael() override;
  const char* ClassName() const override { return "TCipher_Rijndael"; }

  int Rounds() const { return FUserData.Rounds; } // 10, 12 or 14 once keyed

protected:
  // The encryption round keys, 4 * (Rounds() + 1) words of 4 bytes in AES byte order,
  // for comparing the expansion with published round keys.
  QByteArray RoundKeyBytes() const;
  // Codes with the tables alone from now on, also where the processor has AES instructions:
  // for comparing the two.
  void UseTablesOnly() { FTablesOnly = true; }

  void SetupKey(const uint8_t* Key, int Size) override;
  void Encode(uint8_t* Block) const override;
  void Decode(uint8_t* Block) const override;
  void DecodeBlocks(const uint8_t* In, uint8_t* Out, size_t Count) const override;

private:
  bool Hardware() const;

  struct
  {
    uint32_t Enc[60];
    uint32_t Dec[60];
    int32_t Rounds;
  } FUserData;
  bool FTablesOnly = false;
};
