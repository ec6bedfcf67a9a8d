// The password fields a phone sends: hexadecimal text of any kind deciphered with any master
// password. Raises only the refusal of an unusable password; a text the desktop enciphers
// deciphers to itself.
#include "FuzzSupport.h"

#include "mobile/protocol/PhoneCipher.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzedDataProvider input(data, size);
  const std::string password = input.ConsumeRandomLengthString(300);
  const std::string rest = input.ConsumeRemainingBytesAsString();
  const QString master = QString::fromUtf8(password.data(), static_cast<qsizetype>(password.size()));
  const QString text = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));

  const QByteArray bytes = HexToBytes(text);
  ZelkFuzz::Check(bytes.size() == (text.size() + 1) / 2, "one byte per pair of characters");
  for (qsizetype j = 0; j < text.size(); j += 2)
    ZelkFuzz::Check(bytes[j / 2] == static_cast<char>(HexToInt(text.mid(j, 2))), "each byte is its pair's number");
  try
  {
    PhoneCipher::Decrypt(master, text);
    const QString encrypted = PhoneCipher::Encrypt(master, text);
    if (!master.isEmpty())
      ZelkFuzz::CheckEqual(text, PhoneCipher::Decrypt(master, encrypted), "a deciphered text is the text enciphered");
    ZelkFuzz::Check(PhoneCipher::IsUsablePassword(master) || master.isEmpty(), "a usable password was used");
  }
  catch (const EPhonePasswordTooLong&)
  {
    ZelkFuzz::Check(!PhoneCipher::IsUsablePassword(master), "only an unusable password is refused");
  }
  return 0;
}
