// Any bytes as an encrypted cloud file: it decrypts or is refused with an error, and a file that
// decrypts is made again, byte for byte, by the encryption.
#include "FuzzSupport.h"

#include <QBuffer>

#include "foundation/net/CloudCipher.h"
#include "foundation/net/WebDAV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TWebDAV Client;
  // The first byte picks the password whose check value most inputs of the corpus carry.
  QByteArray File = ZelkFuzz::Bytes(data, size);
  if (File.size() > 16 && File.at(0) == 'P')
    File.replace(0, 16, CloudCipher::CheckValue("pw"));
  Client.SetEncryptionPassword("pw");
  QBuffer Source(&File), Plain;
  Source.open(QIODevice::ReadOnly);
  Plain.open(QIODevice::ReadWrite);
  try
  {
    if (!Client.DecryptStream(Source, Plain))
      return 0;
  }
  catch (const Exception&)
  {
    ZelkFuzz::Check(Plain.data().isEmpty(), "a refused file writes nothing");
    return 0;
  }
  // A file of the check value alone is empty content, which encrypts to one block more.
  if (File.size() == 16)
    return 0;
  Plain.seek(0);
  QBuffer Again;
  Again.open(QIODevice::ReadWrite);
  Client.EncryptStream(Plain, Again);
  ZelkFuzz::Check(Again.data() == File, "the content encrypts to the same file");
  return 0;
}
