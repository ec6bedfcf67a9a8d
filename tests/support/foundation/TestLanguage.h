#pragma once

#include <initializer_list>
#include <utility>

#include "TestSupport.h"

namespace ZelkTest
{
// While it lives, language text n reads "T<n>", and the texts that take values read
// "T<n> %s %s %d %d", so tests can tell which text was shown and with what. MoreTexts are
// further plain texts a test needs; OwnTexts are texts with the wording a test gives them
// (pieces separated by "|", for instance).
class TTestLanguage
{
public:
  explicit TTestLanguage(std::initializer_list<int> MoreTexts = {},
                         std::initializer_list<std::pair<int, const char*>> OwnTexts = {});
  ~TTestLanguage();
  TTestLanguage(const TTestLanguage&) = delete;
  TTestLanguage& operator=(const TTestLanguage&) = delete;

private:
  TempDir FDir;
};
}
