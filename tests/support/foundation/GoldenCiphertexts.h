#pragma once

#include <QByteArray>
#include <vector>

// The frozen stored bytes of the value encryption (fixtures/value-encryption.tsv): for
// each password, cipher choice and value, the bytes a vault holds for that value. Any
// change to the ciphers that alters one of them makes existing vaults unreadable.
namespace ZelkTest
{
struct TGoldenCiphertext
{
  QByteArray Password; // the password's bytes as the cipher gets them
  int CryptoAlg;       // TABSCryptoAlgorithm
  QByteArray Value;    // plain bytes
  QByteArray Stored;   // encrypted bytes, same length
};

std::vector<TGoldenCiphertext> GoldenCiphertexts(); // throws on a malformed fixture
}
