/*
 * Computes SHA-256 digests through OpenSSL, either over pieces passed to Add and closed by Result,
 * or in one step with Of. The object holds one running digest context, which is started on
 * construction.
 */
#include "foundation/crypto/Sha256Sum.h"

#include <openssl/evp.h>
#include <stdexcept>

struct TSha256Sum::TContext
{
  EVP_MD_CTX* Digest = EVP_MD_CTX_new();
  ~TContext() { EVP_MD_CTX_free(Digest); }
  void Start()
  {
    if (!Digest || !EVP_DigestInit_ex(Digest, EVP_sha256(), nullptr))
      throw std::runtime_error("SHA-256 is not available");
  }
};

TSha256Sum::TSha256Sum() : FContext(std::make_unique<TContext>())
{
  FContext->Start();
}

TSha256Sum::~TSha256Sum() = default;

void TSha256Sum::Add(QByteArrayView Bytes)
{
  if (!Bytes.isEmpty())
    EVP_DigestUpdate(FContext->Digest, Bytes.data(), size_t(Bytes.size()));
}

QByteArray TSha256Sum::Result()
{
  QByteArray Digest(32, '\0');
  unsigned int Size = 0;
  EVP_DigestFinal_ex(FContext->Digest, reinterpret_cast<unsigned char*>(Digest.data()), &Size);
  // A finished context takes no more data until it is initialized again; this restart lets the
  // same object hash the next input.
  FContext->Start();
  return Digest;
}

QByteArray TSha256Sum::Of(QByteArrayView Bytes)
{
  QByteArray Digest(32, '\0');
  unsigned int Size = 0;
  if (!EVP_Digest(Bytes.data(), size_t(Bytes.size()), reinterpret_cast<unsigned char*>(Digest.data()), &Size,
                  EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 is not available");
  return Digest;
}
