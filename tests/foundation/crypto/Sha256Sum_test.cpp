#include "foundation/crypto/Sha256Sum.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

// Sums of bodies and pictures stored by earlier versions were taken with Qt's SHA-256; they
// must still match, so every case is also held against it.
TEST(Sha256Sum, DigestsAreTheStandardOnesWholeAndInPieces)
{
  QByteArray Large(3 * 1024 * 1024 + 17, '\0');
  for (qsizetype I = 0; I < Large.size(); ++I)
    Large[I] = char((I * 131) ^ (I >> 9));
  struct TCase
  {
    const char* Name;
    QByteArray Bytes;
    const char* Hex;  // `sha256sum`'s, where short enough to write down
  };
  const TCase Cases[] = {
    {"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"a zero byte", QByteArray(1, '\0'), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
    {"three MB", Large, nullptr},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const QByteArray Qt = QCryptographicHash::hash(Case.Bytes, QCryptographicHash::Sha256);
    if (Case.Hex)
    {
      EXPECT_EQ(TSha256Sum::HexOf(Case.Bytes), QByteArray(Case.Hex));
    }
    EXPECT_EQ(TSha256Sum::Of(Case.Bytes), Qt);
    // In uneven pieces, with an empty one among them.
    TSha256Sum Sum;
    const qsizetype Cut = Case.Bytes.size() / 3;
    Sum.Add(QByteArrayView(Case.Bytes).first(Cut));
    Sum.Add(QByteArrayView());
    Sum.Add(QByteArrayView(Case.Bytes).sliced(Cut));
    EXPECT_EQ(Sum.Result(), Qt);
    // A result starts the next sum afresh.
    Sum.Add(Case.Bytes);
    EXPECT_EQ(Sum.Result(), Qt);
  }
}
