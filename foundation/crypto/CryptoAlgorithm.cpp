/*
 * Turns a stored algorithm number and a password into a cipher that is ready to code, by choosing
 * the class and the hash together and then keying it.
 */
#include "foundation/crypto/CryptoAlgorithm.h"

#include "foundation/crypto/CipherBlowfish.h"
#include "foundation/crypto/CipherDES.h"
#include "foundation/crypto/CipherRijndael.h"
#include "foundation/crypto/CipherSquare.h"
#include "foundation/crypto/CipherTwofish.h"

std::unique_ptr<TCipher> InitCryptoAlg(int CryptoAlg, const QByteArray& Password)
{
  std::unique_ptr<TCipher> cipher;
  THashClass hash = &THash_RipeMD128::Create;
  // The mask drops bit 7, so 129 selects the same cipher as 1.
  switch (CryptoAlg & 127)
  {
  case craRijndael_128: cipher = std::make_unique<TCipher_Rijndael>(); break;
  case craRijndael_256: cipher = std::make_unique<TCipher_Rijndael>(); hash = &THash_RipeMD256::Create; break;
  case craDES_Single: cipher = std::make_unique<TCipher_1DES>(); break;
  case craDES_Triple: cipher = std::make_unique<TCipher_3TDES>(); break;
  case craBlowfish: cipher = std::make_unique<TCipher_Blowfish>(); hash = &THash_RipeMD256::Create; break;
  case craTwofish_128: cipher = std::make_unique<TCipher_Twofish>(); break;
  case craTwofish_256: cipher = std::make_unique<TCipher_Twofish>(); hash = &THash_RipeMD256::Create; break;
  case craSquare: cipher = std::make_unique<TCipher_Square>(); break;
  default: return nullptr;
  }
  // The hash has to be set before InitKey, which derives the key from the password with it.
  cipher->SetHashClass(hash);
  cipher->InitKey(Password, cipher->Vector());
  return cipher;
}
