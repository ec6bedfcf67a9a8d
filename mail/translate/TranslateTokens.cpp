#include "mail/translate/TranslateTokens.h"

#include <functional>

namespace
{
enum class TRunState
{
  Text,
  Tag,
  Style,
  Script
};

// Whether the characters of HTML from At spell Lower in any letter case.
bool SpellsAt(const QString& HTML, qsizetype At, QLatin1String Lower)
{
  return At >= 0 && At + Lower.size() <= HTML.size() &&
         QStringView(HTML).mid(At, Lower.size()).compare(Lower, Qt::CaseInsensitive) == 0;
}

// Walks HTML once. OnRun gets each accumulated text as a "<" ends it (whether it is worth
// translating or not) and answers what goes out in its place; OnMarkup gets every character
// that is markup. Returns the text after the last tag.
QString WalkRuns(const QString& HTML, const std::function<void(const QString& Run)>& OnRun,
                 const std::function<void(QChar Markup)>& OnMarkup)
{
  TRunState State = TRunState::Text;
  QString Run;
  for (qsizetype I = 0; I < HTML.size(); ++I)
  {
    const QChar C = HTML[I];
    if (State == TRunState::Text)
    {
      if (C != u'<')
      {
        Run += C;
        continue;
      }
      OnRun(Run);
      Run.clear();
      State = SpellsAt(HTML, I, QLatin1String("<style")) ? TRunState::Style : TRunState::Tag;
      if (SpellsAt(HTML, I, QLatin1String("<script")))
        State = TRunState::Script;
    }
    else if (C == u'>')
    {
      if (State == TRunState::Tag || (State == TRunState::Style && SpellsAt(HTML, I - 7, QLatin1String("</style>"))) ||
          (State == TRunState::Script && SpellsAt(HTML, I - 8, QLatin1String("</script>"))))
        State = TRunState::Text;
    }
    if (OnMarkup)
      OnMarkup(C);
  }
  return Run;
}
}

bool CheckStr(const QString& Run)
{
  if (Run.trimmed().size() < 2)
    return false;
  for (const QChar C : Run)
    if (C.isLetter())
      return true;
  return false;
}

QStringList HTMLToTexts(const QString& HTML)
{
  QStringList Runs;
  WalkRuns(
    HTML,
    [&Runs](const QString& Run) {
      if (CheckStr(Run))
        Runs << Run;
    },
    {});
  return Runs;
}

qsizetype HTMLTextsCount(const QString& HTML)
{
  qsizetype Count = 0;
  WalkRuns(
    HTML,
    [&Count](const QString& Run) {
      if (CheckStr(Run))
        Count += Run.size();
    },
    {});
  return Count;
}

QString HTMLFromTexts(const QString& HTML, QStringList& Runs)
{
  QString Out;
  Out.reserve(HTML.size());
  const QString Rest = WalkRuns(
    HTML,
    [&](const QString& Run) {
      if (CheckStr(Run) && !Runs.isEmpty())
        Out += Runs.takeFirst();
      else
        Out += Run;
    },
    [&Out](QChar Markup) { Out += Markup; });
  Out += Rest;
  for (const QString& Left : Runs)
    Out += Left;
  Runs.clear();
  return Out;
}
