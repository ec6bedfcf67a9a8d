/*
 * Turns the domain part of an address into ASCII labels. PunycodeEncodeDomain cuts the text at the
 * last "@" and at the dots and hands each label to EncodeLabel, which returns ASCII labels
 * unchanged and runs PunycodeEncode twice on the others: once to measure, once to fill a buffer of
 * just that size. The encoder writes the basic characters first, then for each other code point,
 * in rising order, a variable-length number that tells where it is inserted.
 */
#include "mail/Punycode.h"

#include <QList>
#include <limits>

namespace
{
constexpr uint32_t Base = 36;
constexpr uint32_t TMin = 1;
constexpr uint32_t TMax = 26;
constexpr uint32_t Skew = 38;
constexpr uint32_t Damp = 700;
constexpr uint32_t InitialBias = 72;
constexpr uint32_t InitialN = 128;
constexpr char Delimiter = '-';

char EncodeDigit(uint32_t Digit, bool Upper)
{
  // 0..25 are letters, 26..35 the digits 0..9.
  const char Lower = char(Digit < 26 ? 'a' + Digit : '0' + (Digit - 26));
  return Upper && Digit < 26 ? char(Lower - 'a' + 'A') : Lower;
}

char EncodeBasic(char16_t C, bool Upper)
{
  if (Upper && C >= 'a' && C <= 'z')
    return char(C - 'a' + 'A');
  if (!Upper && C >= 'A' && C <= 'Z')
    return char(C - 'A' + 'a');
  return char(C);
}

// Derives the bias for the next number from the size of the last one, so that the digit thresholds
// follow the deltas. With Delta 1000, NumPoints 10 and FirstTime false: 500, then 550; that is
// above 455, so Delta becomes 15 and K 36, and the result is 36 + 540 / 53 = 46.
uint32_t Adapt(uint32_t Delta, uint32_t NumPoints, bool FirstTime)
{
  Delta = FirstTime ? Delta / Damp : Delta / 2;
  Delta += Delta / NumPoints;
  uint32_t K = 0;
  while (Delta > ((Base - TMin) * TMax) / 2)
  {
    Delta /= Base - TMin;
    K += Base;
  }
  return K + (Base - TMin + 1) * Delta / (Delta + Skew);
}

struct TCodePoint
{
  uint32_t Value;
  // The input unit the case flag is read from.
  size_t Unit;
};
}

TPunycodeStatus PunycodeEncode(size_t InputLength, const char16_t* Input, size_t& OutputLength,
                               const uint8_t* CaseFlags, char* Output)
{
  QList<TCodePoint> Points;
  Points.reserve(qsizetype(InputLength));
  for (size_t I = 0; I < InputLength; ++I)
  {
    const char16_t C = Input[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < InputLength && Input[I + 1] >= 0xDC00 && Input[I + 1] <= 0xDFFF)
    {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; its case flag is that of the
      // first unit.
      Points.append({0x10000u + ((uint32_t(C) - 0xD800u) << 10) + (uint32_t(Input[I + 1]) - 0xDC00u), I});
      ++I;
    }
    else if (C >= 0xD800 && C <= 0xDFFF)
      return pcBadInput;
    else
      Points.append({C, I});
  }

  const bool Measure = Output == nullptr;
  const size_t Capacity = Measure ? std::numeric_limits<size_t>::max() : OutputLength;
  size_t Out = 0;
  auto Flag = [&](size_t Unit) { return CaseFlags != nullptr && CaseFlags[Unit] != 0; };
  auto Put = [&](char C) {
    if (!Measure)
      Output[Out] = C;
    ++Out;
  };

  for (const TCodePoint& P : Points)
    if (P.Value < 0x80)
    {
      // Room for the delimiter that follows the basic characters.
      if (Capacity - Out < 2)
        return pcBigOutput;
      Put(CaseFlags ? EncodeBasic(char16_t(P.Value), Flag(P.Unit)) : char(P.Value));
    }

  const uint32_t Total = uint32_t(Points.size());
  // Taken before the delimiter is put, while Out still counts just the basic characters.
  const uint32_t BasicCount = uint32_t(Out);
  uint32_t Handled = BasicCount;
  if (BasicCount > 0)
    Put(Delimiter);

  uint32_t N = InitialN;
  uint32_t Delta = 0;
  uint32_t Bias = InitialBias;
  constexpr uint32_t MaxInt = std::numeric_limits<uint32_t>::max();
  while (Handled < Total)
  {
    uint32_t M = MaxInt;
    for (const TCodePoint& P : Points)
      if (P.Value >= N && P.Value < M)
        M = P.Value;
    // Tested by division, since the product added below could wrap around.
    if (M - N > (MaxInt - Delta) / (Handled + 1))
      return pcOverflow;
    Delta += (M - N) * (Handled + 1);
    N = M;
    for (const TCodePoint& P : Points)
    {
      if (P.Value < N && ++Delta == 0)
        return pcOverflow;
      if (P.Value != N)
        continue;
      // For "bücher" Delta is 124 * 6 + 1 = 745 here; the digits 10, 21 and 0 follow "bcher-" as
      // "kva".
      uint32_t Q = Delta;
      for (uint32_t K = Base;; K += Base)
      {
        // Tested ahead of the break, so the last digit, put after the loop, has room too.
        if (Out >= Capacity)
          return pcBigOutput;
        const uint32_t T = K <= Bias ? TMin : K >= Bias + TMax ? TMax : K - Bias;
        if (Q < T)
          break;
        Put(EncodeDigit(T + (Q - T) % (Base - T), false));
        Q = (Q - T) / (Base - T);
      }
      Put(EncodeDigit(Q, Flag(P.Unit)));
      Bias = Adapt(Delta, Handled + 1, Handled == BasicCount);
      Delta = 0;
      ++Handled;
    }
    ++Delta;
    ++N;
  }
  OutputLength = Out;
  return pcSuccess;
}

namespace
{
QByteArray EncodeLabel(const QString& Label)
{
  bool Basic = true;
  for (const QChar C : Label)
    Basic = Basic && C.unicode() < 0x80;
  if (Label.isEmpty() || Basic)
    return Label.toUtf8();
  const auto* Units = reinterpret_cast<const char16_t*>(Label.utf16());
  size_t Length = 0;
  // The measured Length is the capacity of the second call. A label that cannot be encoded is
  // returned as UTF-8.
  if (PunycodeEncode(size_t(Label.size()), Units, Length, nullptr, nullptr) != pcSuccess)
    return Label.toUtf8();
  QByteArray Encoded(qsizetype(Length), Qt::Uninitialized);
  if (PunycodeEncode(size_t(Label.size()), Units, Length, nullptr, Encoded.data()) != pcSuccess)
    return Label.toUtf8();
  return "xn--" + Encoded;
}
}

QByteArray PunycodeEncodeDomain(const QString& S)
{
  const qsizetype At = S.lastIndexOf(u'@');
  // Without an "@" At is -1: the prefix is empty and the split below takes the whole text.
  QByteArray Result = At >= 0 ? S.left(At + 1).toUtf8() : QByteArray();
  const QStringList Labels = S.mid(At + 1).split(u'.');
  for (qsizetype I = 0; I < Labels.size(); ++I)
  {
    if (I > 0)
      Result += '.';
    Result += EncodeLabel(Labels[I]);
  }
  return Result;
}

bool AddressNeedsUTF8(const QByteArray& Address)
{
  for (const char C : Address)
    if (uchar(C) >= 0x80)
      return true;
  return false;
}
