#include "foundation/crypto/PassGenerator.h"

#include "foundation/core/LangTexts.h"
#include "platform/core/Exception.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{
constexpr int RandomSourceFailedText = /*lang*/ 6834;

// Characters as code points, so that a special set holding characters beyond the 16-bit range
// never gets half a character.
using TCharSet = std::vector<char32_t>;

TCharSet CodePoints(const QString& Text)
{
  const QList<uint> ucs4 = Text.toUcs4();
  return TCharSet(ucs4.begin(), ucs4.end());
}

TCharSet Without(const TCharSet& Set, const TCharSet& Excluded)
{
  TCharSet result;
  result.reserve(Set.size());
  for (char32_t c : Set)
    if (std::find(Excluded.begin(), Excluded.end(), c) == Excluded.end())
      result.push_back(c);
  return result;
}

bool Contains(const std::u32string& Password, const TCharSet& Set)
{
  for (char32_t c : Password)
    if (std::find(Set.begin(), Set.end(), c) != Set.end())
      return true;
  return false;
}

// Random words taken from a buffer that is refilled from the operating system, so that a
// password costs one call of the random source rather than one per character.
class TRandomWords
{
public:
  uint32_t Next()
  {
    if (FPos == FWords.size())
    {
      if (RAND_bytes(reinterpret_cast<unsigned char*>(FWords.data()), int(sizeof FWords)) != 1)
        throw Exception(GetLangStr(RandomSourceFailedText));
      FPos = 0;
    }
    return FWords[FPos++];
  }

  // Rejection sampling: words from the top partial range are drawn again, so every value
  // below Bound is equally likely.
  uint32_t Below(uint32_t Bound)
  {
    const uint32_t limit = uint32_t(-Bound) % Bound;  // 2^32 mod Bound: the biased low values
    for (;;)
    {
      const uint32_t word = Next();
      if (word >= limit)
        return word % Bound;
    }
  }

private:
  std::array<uint32_t, 64> FWords{};
  size_t FPos = FWords.size();
};
}

int CheckCount(bool Upper, bool Lower, bool Numbers, bool Special)
{
  return int(Upper) + int(Lower) + int(Numbers) + int(Special);
}

QString GeneratePassword(bool Upper, bool Lower, bool Numbers, bool Special, const QString& SpecialSet,
                         const QString& Excluded, int Length)
{
  if (Length <= 0)
    return {};
  const TCharSet excluded = CodePoints(Excluded);
  std::vector<TCharSet> classes;
  const auto addClass = [&](bool enabled, const QString& set) {
    if (enabled)
      classes.push_back(Without(CodePoints(set), excluded));
  };
  addClass(Upper, PassGenerator::UpperSet);
  addClass(Lower, PassGenerator::LowerSet);
  addClass(Numbers, PassGenerator::NumberSet);
  addClass(Special, SpecialSet);
  TCharSet pool;
  for (const TCharSet& set : classes)
    pool.insert(pool.end(), set.begin(), set.end());
  if (pool.empty())
    return {};

  const bool checkClasses = Length >= CheckCount(Upper, Lower, Numbers, Special);
  TRandomWords random;
  std::u32string password(size_t(Length), U'\0');
  for (;;)
  {
    for (char32_t& c : password)
      c = pool[random.Below(uint32_t(pool.size()))];
    bool complete = true;
    if (checkClasses)
      for (const TCharSet& set : classes)
        if (!set.empty() && !Contains(password, set))
        {
          complete = false;
          break;
        }
    if (complete)
      return QString::fromStdU32String(password);
  }
}
