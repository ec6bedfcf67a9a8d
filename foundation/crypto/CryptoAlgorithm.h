#pragma once

#include "foundation/crypto/Cipher.h"

#include <QByteArray>
#include <memory>

// The cipher choice of a vault (DBPARAMS.CRYPTOALG, read with bit 7 ignored). Each choice
// pairs a cipher class with the hash that turns the password into its key.
enum TABSCryptoAlgorithm : int
{
  craRijndael_128 = 0, // TCipher_Rijndael, THash_RipeMD128: AES-128
  craRijndael_256 = 1, // TCipher_Rijndael, THash_RipeMD256: 14 rounds, the vault's expansion
  craDES_Single = 2,   // TCipher_1DES, THash_RipeMD128: first 8 digest bytes
  craDES_Triple = 3,   // TCipher_3TDES, THash_RipeMD128: K1, K2 from the digest, K3 zero
  craBlowfish = 4,     // TCipher_Blowfish, THash_RipeMD256: 256-bit key
  craTwofish_128 = 5,  // TCipher_Twofish, THash_RipeMD128
  craTwofish_256 = 6,  // TCipher_Twofish, THash_RipeMD256
  craSquare = 7,       // TCipher_Square, THash_RipeMD128
};

constexpr int CryptoAlgorithmCount = 8;

// The cipher of a choice, with its hash class set and keyed with the password bytes and
// a vector of 0xFF bytes (InitKey(Password, Vector())). nullptr for a value whose low
// seven bits are outside 0..7: such a vault is read and written without encryption.
//
// Coding one value, as the value encryption does it (the cipher is keyed again before
// every value, so each value starts from the same state and equal values give equal
// bytes; InitKey makes the repeat cheap):
//   cipher->InitKey(Password, cipher->Vector());
//   cipher->EncodeBuffer(data, data, size);   // or DecodeBuffer
std::unique_ptr<TCipher> InitCryptoAlg(int CryptoAlg, const QByteArray& Password);
