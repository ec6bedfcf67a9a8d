/*
 * Parses a tab-separated fixture of password, cipher number, plain value and stored bytes into
 * rows, the byte columns being hex.
 */
#include "GoldenCiphertexts.h"

#include "TestSupport.h"

#include <stdexcept>

namespace ZelkTest
{
std::vector<TGoldenCiphertext> GoldenCiphertexts()
{
  std::vector<TGoldenCiphertext> rows;
  const QByteArray text = ReadFile(FixturePath(QStringLiteral("foundation/crypto/fixtures/value-encryption.tsv")));
  for (const QByteArray& line : text.split('\n'))
  {
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    const QList<QByteArray> fields = line.split('\t');
    bool ok = fields.size() == 4;
    // A wrong field count leaves ok false and a non-numeric cipher sets it so; both end in the
    // throw.
    const int alg = ok ? fields[1].toInt(&ok) : 0;
    if (!ok)
      throw std::runtime_error("malformed line in value-encryption.tsv: " + line.toStdString());
    rows.push_back({QByteArray::fromHex(fields[0]), alg, QByteArray::fromHex(fields[2]), QByteArray::fromHex(fields[3])});
  }
  return rows;
}
}
