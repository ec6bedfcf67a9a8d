#include "ProgramSources.h"
#include "TestSupport.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Every text number the program uses must have an English text, or the control or message
// that shows it stays empty. The number is found in the source in these forms:
//   GetLangStr(123)              a literal number as the whole argument
//   GetLangSubStr(123, n)        a literal number as the first argument
//   SetTag(control, -123)        a translatable control: text 123 (its hint 10123 is optional)
//   /*lang*/ 123                 any other use: tables of text ids, named constants
// A number computed at run time (a constant plus an offset) is not seen; mark its base
// with /*lang*/ and list every number it can reach in English.lng.
namespace
{
const QString SourceDir = ZelkTest::SourcePath(".");

// The [Texts] section of the English language file: id → text, in file order.
std::vector<std::pair<int, QString>> EnglishTexts()
{
  const QString file = ZelkTest::ReadFile(SourceDir + "/resources/Languages/English.lng");
  std::vector<std::pair<int, QString>> texts;
  bool inTexts = false;
  for (QString line : file.split(u'\n'))
  {
    line = line.trimmed();
    if (line.startsWith(u'['))
      inTexts = line.compare("[Texts]", Qt::CaseInsensitive) == 0;
    else if (inTexts && line.contains(u'='))
      texts.emplace_back(line.section(u'=', 0, 0).trimmed().toInt(), line.section(u'=', 1).trimmed());
  }
  return texts;
}

// Text number → the first place that uses it.
QMap<int, QString> UsedNumbers()
{
  static const QRegularExpression forms(R"(GetLangStr\(\s*(\d+)\s*\)|GetLangSubStr\(\s*(\d+)\s*,)"
                                        R"(|SetTag\([^,;()]+,\s*-(\d+)\s*\)|/\*lang\*/\s*(\d+))");
  QMap<int, QString> used;
  ZelkTest::ForEachProgramSource([&](const QString& relative, const QString& text) {
    for (auto match = forms.globalMatch(text); match.hasNext();)
    {
      const QRegularExpressionMatch m = match.next();
      for (int group = 1; group <= 4; ++group)
        if (m.hasCaptured(group))
          used.insert(m.captured(group).toInt(), ZelkTest::SourcePlace(relative, text, m.capturedStart()));
    }
  });
  return used;
}
}

TEST(LanguageTexts, EveryUsedNumberHasAnEnglishText)
{
  QMap<int, QString> english;
  for (const auto& [id, text] : EnglishTexts())
    english.insert(id, text);
  const QMap<int, QString> used = UsedNumbers();
  ASSERT_FALSE(used.isEmpty());
  for (auto it = used.cbegin(); it != used.cend(); ++it)
    EXPECT_FALSE(english.value(it.key()).isEmpty())
      << "text " << it.key() << " (used at " << it.value().toStdString() << ") has no English text";
}

TEST(LanguageTexts, EnglishFileIsSortedWithoutDuplicates)
{
  const auto texts = EnglishTexts();
  ASSERT_FALSE(texts.empty());
  for (size_t i = 1; i < texts.size(); ++i)
    EXPECT_LT(texts[i - 1].first, texts[i].first) << "[Texts] must be sorted by number: " << texts[i - 1].first
                                                  << " comes before " << texts[i].first;
}
