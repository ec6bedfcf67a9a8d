#pragma once

#include "foundation/crypto/Cipher.h"

#include <QByteArray>
#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cryptlib.h>
#include <cryptopp/des.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

#include <bit>
#include <functional>
#include <memory>
#include <optional>

// The witnesses the crypto tests compare with: an independent implementation (Crypto++)
// of the hashes and block ciphers, and the bare block function of the vault's ciphers.
namespace ZelkTest
{
template <class THashWitness>
QByteArray WitnessDigest(const QByteArray& data)
{
  QByteArray out(THashWitness::DIGESTSIZE, 0);
  THashWitness().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(out.data()),
                                 reinterpret_cast<const CryptoPP::byte*>(data.constData()), size_t(data.size()));
  return out;
}

// One block through a witness's encryption or decryption object.
template <class TDirection>
QByteArray WitnessBlock(const QByteArray& key, const QByteArray& block)
{
  TDirection cipher(reinterpret_cast<const CryptoPP::byte*>(key.constData()), size_t(key.size()));
  QByteArray out(block.size(), 0);
  cipher.ProcessBlock(reinterpret_cast<const CryptoPP::byte*>(block.constData()),
                      reinterpret_cast<CryptoPP::byte*>(out.data()));
  return out;
}

template <class TBlockWitness>
QByteArray WitnessEncrypt(const QByteArray& key, const QByteArray& block)
{
  return WitnessBlock<typename TBlockWitness::Encryption>(key, block);
}

template <class TBlockWitness>
QByteArray WitnessDecrypt(const QByteArray& key, const QByteArray& block)
{
  return WitnessBlock<typename TBlockWitness::Decryption>(key, block);
}

// TCipher::EncodeBuffer or TCipher::DecodeBuffer.
using TCoding = void (TCipher::*)(const void* Source, void* Dest, size_t DataSize);

// With a zero vector the first full block of the chaining mode is the bare block function.
inline QByteArray CodeBlock(TCoding code, TCipher& cipher, const QByteArray& key, const QByteArray& block)
{
  const QByteArray zero(cipher.BufSize(), 0);
  cipher.Init(key.constData(), int(key.size()), zero.constData());
  QByteArray out(block.size(), 0);
  (cipher.*code)(block.constData(), out.data(), size_t(block.size()));
  return out;
}

inline QByteArray EncodeBlock(TCipher& cipher, const QByteArray& key, const QByteArray& block)
{
  return CodeBlock(&TCipher::EncodeBuffer, cipher, key, block);
}

inline QByteArray DecodeBlock(TCipher& cipher, const QByteArray& key, const QByteArray& block)
{
  return CodeBlock(&TCipher::DecodeBuffer, cipher, key, block);
}

// Crypto++'s Twofish with the vault's odd-subkey rule, ROL(A + (B >> 1), 9) in place of the
// published ROL(A + 2B, 9); A and B come back from Crypto++'s published pair (even = A + B).
class TVaultTwofishWitness : public CryptoPP::Twofish::Encryption
{
public:
  explicit TVaultTwofishWitness(const QByteArray& key)
  {
    SetKey(reinterpret_cast<const CryptoPP::byte*>(key.constData()), size_t(key.size()));
    for (int i = 0; i < 40; i += 2)
    {
      const CryptoPP::word32 even = m_k[i], odd = m_k[i + 1];
      const CryptoPP::word32 B = std::rotr(odd, 9) - even, A = even - B;
      m_k[i + 1] = std::rotl(A + (B >> 1), 9);
    }
  }
};

// The value encryption of a cipher choice made from the witness alone: the key is the leading
// bytes of Crypto++'s RIPEMD digest of the password, the vector one block of 0xFF bytes, and
// the chain as the value-encryption rules give it: each full block C = E(P xor F), then
// F ^= C; a tail is XORed with E(F). Empty for the choices the witness has no block function
// for (1 and 3, whose key schedule and block depart from the published ones).
inline std::optional<QByteArray> WitnessValueEncryption(int alg, const QByteArray& password, const QByteArray& value)
{
  const bool wide = alg == 1 || alg == 4 || alg == 6;
  const QByteArray digest =
    wide ? WitnessDigest<CryptoPP::RIPEMD256>(password) : WitnessDigest<CryptoPP::RIPEMD128>(password);
  std::function<QByteArray(const QByteArray&)> E;
  int blockSize = 16;
  switch (alg)
  {
  case 0: E = [key = digest](const QByteArray& b) { return WitnessEncrypt<CryptoPP::AES>(key, b); }; break;
  case 2:
    blockSize = 8;
    E = [key = digest.left(8)](const QByteArray& b) { return WitnessEncrypt<CryptoPP::DES>(key, b); };
    break;
  case 4:
    blockSize = 8;
    E = [key = digest](const QByteArray& b) { return WitnessEncrypt<CryptoPP::Blowfish>(key, b); };
    break;
  case 5:
  case 6:
    E = [cipher = std::make_shared<TVaultTwofishWitness>(digest)](const QByteArray& b) {
      QByteArray out(b.size(), 0);
      cipher->ProcessBlock(reinterpret_cast<const CryptoPP::byte*>(b.constData()),
                           reinterpret_cast<CryptoPP::byte*>(out.data()));
      return out;
    };
    break;
  case 7: E = [key = digest](const QByteArray& b) { return WitnessEncrypt<CryptoPP::Square>(key, b); }; break;
  default: return std::nullopt;
  }
  const auto xorInto = [](QByteArray a, const QByteArray& b) {
    for (int i = 0; i < a.size(); ++i)
      a[i] = char(a[i] ^ b[i]);
    return a;
  };
  QByteArray feedback(blockSize, char(0xFF)), out;
  qsizetype pos = 0;
  for (; pos + blockSize <= value.size(); pos += blockSize)
  {
    const QByteArray c = E(xorInto(value.mid(pos, blockSize), feedback));
    feedback = xorInto(feedback, c);
    out += c;
  }
  if (pos < value.size())
    out += xorInto(value.mid(pos), E(feedback));
  return out;
}
}
