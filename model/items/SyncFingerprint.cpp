/*
 * Turns a map of keyed values into a compact, comparable text and back. Of hashes each key and
 * value, sorts the pairs and folds them into one hash of the whole; Text writes the whole first
 * and then the pairs, low byte first and in Base64; FromText reverses this. Held searches the
 * sorted pairs, so their order has to survive the round trip.
 */
#include "model/items/SyncFingerprint.h"

#include <QByteArray>
#include <algorithm>

namespace
{
const QLatin1String Mark("S1:");
constexpr int PairBytes = 8;

void PutWord(QByteArray& Bytes, uint32_t Value)
{
  for (int Shift = 0; Shift < 32; Shift += 8)
    Bytes.append(char((Value >> Shift) & 0xFF));
}

uint32_t GetWord(const QByteArray& Bytes, qsizetype At)
{
  uint32_t Value = 0;
  for (int I = 0; I < 4; ++I)
    Value |= uint32_t(uint8_t(Bytes[At + I])) << (8 * I);
  return Value;
}
}

uint32_t TSyncFingerprint::Hash(const QString& Text)
{
  // FNV-1a over the UTF-16 units: cheap, and fixed by this code rather than by a library.
  uint32_t Value = 2166136261u;
  for (const QChar C : Text)
  {
    Value ^= C.unicode() & 0xFF;
    Value *= 16777619u;
    Value ^= C.unicode() >> 8;
    Value *= 16777619u;
  }
  // 0 is given up as a hash value, because FromText takes a whole of 0 as the sign of an invalid
  // fingerprint.
  return Value == 0 ? 1 : Value;
}

TSyncFingerprint TSyncFingerprint::Of(const TValues& Values)
{
  TSyncFingerprint Result;
  Result.FValid = true;
  for (auto It = Values.cbegin(); It != Values.cend(); ++It)
    Result.FPairs.push_back({Hash(It.key()), Hash(It.value())});
  // The order depends on the hashes alone, with the value as tie-break when two keys hash alike,
  // so equal values give the same whole. Held's binary search relies on the key order.
  std::sort(Result.FPairs.begin(), Result.FPairs.end(), [](const TPair& A, const TPair& B) {
    return A.Key != B.Key ? A.Key < B.Key : A.Value < B.Value;
  });
  uint32_t Whole = 2166136261u;
  for (const TPair& Pair : Result.FPairs)
    for (const uint32_t Word : {Pair.Key, Pair.Value})
    {
      Whole ^= Word;
      Whole *= 16777619u;
      Whole ^= Whole >> 15;
    }
  Result.FWhole = Whole == 0 ? 1 : Whole;
  return Result;
}

QString TSyncFingerprint::Text(int MaxChars) const
{
  if (!FValid)
    return QString();
  QByteArray Bytes;
  PutWord(Bytes, FWhole);
  const QByteArray WholeOnly = Bytes;
  if (!FWholeOnly)
    for (const TPair& Pair : FPairs)
    {
      PutWord(Bytes, Pair.Key);
      PutWord(Bytes, Pair.Value);
    }
  QString Result = Mark + QString::fromLatin1(Bytes.toBase64());
  // With n pairs there are 4 + 8n bytes. At 500 characters 46 pairs still fit (372 bytes, 496
  // Base64 characters, 499 with the mark); 47 need 511 and fall back to the whole.
  if (Result.size() > MaxChars)
    Result = Mark + QString::fromLatin1(WholeOnly.toBase64()) + u'-';
  return Result;
}

TSyncFingerprint TSyncFingerprint::FromText(const QString& Text)
{
  TSyncFingerprint Result;
  if (!Text.startsWith(Mark))
    return Result;
  QString Body = Text.mid(Mark.size());
  // The dash is no character of this Base64 alphabet. It tells a dropped pair list from a
  // fingerprint of no values, which also holds just 4 bytes but does know its keys.
  const bool WholeOnly = Body.endsWith(u'-');
  if (WholeOnly)
    Body.chop(1);
  const auto Decoded = QByteArray::fromBase64Encoding(Body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray& Bytes = *Decoded;
  if (!Decoded || Bytes.size() < 4 || (Bytes.size() - 4) % PairBytes != 0 || (WholeOnly && Bytes.size() != 4))
    return Result;
  Result.FWhole = GetWord(Bytes, 0);
  for (qsizetype At = 4; At < Bytes.size(); At += PairBytes)
    Result.FPairs.push_back({GetWord(Bytes, At), GetWord(Bytes, At + 4)});
  Result.FWholeOnly = WholeOnly;
  Result.FValid = Result.FWhole != 0;
  return Result;
}

bool TSyncFingerprint::Held(const QString& Key, const QString* Value) const
{
  const uint32_t KeyHash = Hash(Key);
  const auto It = std::lower_bound(FPairs.begin(), FPairs.end(), KeyHash,
                                   [](const TPair& Pair, uint32_t Wanted) { return Pair.Key < Wanted; });
  // A key that is not in the pairs matches only the question whether it was absent.
  if (It == FPairs.end() || It->Key != KeyHash)
    return Value == nullptr;
  return Value != nullptr && It->Value == Hash(*Value);
}
