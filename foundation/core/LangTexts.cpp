/*
 * Holds the interface texts in one sorted table and answers lookups by number. SetLangTexts
 * replaces the whole table, and both getters go through FindText, whose pointer is valid only
 * until the next replacement.
 */
#include "foundation/core/LangTexts.h"

#include <algorithm>

namespace
{
// The loaded texts: ids sorted as text without regard to case ("10" before "2"), so a
// lookup is a binary search over the id texts.
std::vector<std::pair<QString, QString>> Texts;

bool IdLess(const QString& a, const QString& b)
{
  return a.compare(b, Qt::CaseInsensitive) < 0;
}

const QString* FindText(int textId)
{
  const QString key = QString::number(textId);
  const auto it = std::lower_bound(Texts.begin(), Texts.end(), key,
                                   [](const auto& entry, const QString& k) { return IdLess(entry.first, k); });
  if (it == Texts.end() || it->first.compare(key, Qt::CaseInsensitive) != 0)
    return nullptr;
  return &it->second;
}
}  // namespace

void SetLangTexts(std::vector<std::pair<QString, QString>> texts)
{
  // The order must be the one FindText searches by. Being stable, the sort leaves the first of
  // several equal ids in front, and that one is found.
  std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return IdLess(a.first, b.first); });
  Texts = std::move(texts);
}

QString GetLangStr(int textId)
{
  const QString* text = FindText(textId);
  if (!text)
    return {};
  QString result = *text;
  result.replace(u'|', u'\r');
  return result;
}

QString FormatText(QString text, const QStringList& arguments)
{
  qsizetype from = 0;
  for (const QString& argument : arguments)
  {
    qsizetype at = text.indexOf(QLatin1String("%s"), from);
    const qsizetype number = text.indexOf(QLatin1String("%d"), from);
    if (at < 0 || (number >= 0 && number < at))
      at = number;
    if (at < 0)
      break;
    text.replace(at, 2, argument);
    // Searching resumes behind the inserted argument, so a "%d" inside it stays: "%s of %d" with
    // "%d" and "5" gives "%d of 5". Surplus arguments are dropped.
    from = at + argument.size();
  }
  return text;
}

QString GetLangSubStr(int textId, int n)
{
  const QString* text = FindText(textId);
  if (!text || n < 0)
    return {};
  // Splits the stored text, as GetLangStr has already turned the separators into carriage returns.
  const QStringList segments = text->split(u'|');
  return n < segments.size() ? segments[n] : QString();
}
