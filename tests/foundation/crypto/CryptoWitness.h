#pragma once

#include "foundation/crypto/Cipher.h"

#include <QByteArray>
#include <cryptopp/cryptlib.h>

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
}
