/*
 * Decides whether one word is marked, asking SpeltRight last and only when the rest allows it.
 */
#include "richtext/SpellingRule.h"

#include "foundation/text/StringUtils.h"

bool RichViewEditSpellingCheck(const QString& Word, const QString& TextToFind,
                               const std::function<bool(const QString&)>& SpeltRight)
{
  return TextToFind.isEmpty() && Word.size() >= 2 && !WordHasEmoji(Word) && !SpeltRight(Word);
}
