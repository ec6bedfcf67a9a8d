// Protected settings values as a settings file may hold them after someone edited or
// copied it: any text decrypts to nothing unless this machine encrypted it, a value this
// machine encrypted decrypts back, and one changed digit makes it decrypt to nothing.
#include "FuzzSupport.h"

#include "foundation/crypto/ProtectedValues.h"

#include <QFile>
#include <QTemporaryDir>

namespace
{
// A machine secret of the test's own, so that no run depends on the host's.
void UseTestMachine()
{
  static QTemporaryDir folder;
  static const bool ready = [] {
    QFile machineId(folder.filePath(QStringLiteral("machine-id")));
    machineId.open(QIODevice::WriteOnly);
    machineId.write("0123456789abcdef0123456789abcdef\n");
    machineId.close();
    SetCryptKeySource({machineId.fileName(), folder.filePath(QStringLiteral("machine.key"))});
    return true;
  }();
  (void)ready;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  UseTestMachine();
  const QByteArray bytes = ZelkFuzz::Bytes(data, size);

  ZelkFuzz::CheckEqual(QByteArray(), DecryptString(bytes), "text this machine did not encrypt decrypts to nothing");
  QByteArray login = "unchanged", password = "unchanged";
  DecryptLoginPass(bytes, login, password);
  DecryptString(ZelkFuzz::Utf8(data, size));

  const QByteArray encrypted = CryptString(bytes);
  ZelkFuzz::CheckEqual(bytes, DecryptString(encrypted), "an encrypted value decrypts back");
  ZelkFuzz::CheckEqual(bytes, DecryptString(encrypted.toLower()), "lower-case digits decrypt the same");
  if (encrypted.isEmpty())
    return 0;

  DecryptLoginPass(encrypted, login, password);
  const qsizetype bar = bytes.indexOf('|');
  ZelkFuzz::CheckEqual(bar < 0 ? bytes : bytes.left(bar), login, "the login is the text before the first bar");

  QByteArray altered = encrypted;
  const qsizetype at = static_cast<qsizetype>((size * 7919u) % static_cast<size_t>(altered.size()));
  altered[at] = altered[at] == '0' ? '1' : '0';
  ZelkFuzz::CheckEqual(QByteArray(), DecryptString(altered), "an altered value decrypts to nothing");
  return 0;
}
