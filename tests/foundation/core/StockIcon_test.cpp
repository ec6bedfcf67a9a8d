#include "foundation/core/StockIcon.h"

#include "ProgramSources.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

// Every picture a window asks for by name must be compiled in, or its button, tab or row shows
// none. The names are found in the program's source as the lookup asks for them:
//   StockIcon("name"), StockIconFile("name")   a literal argument
//   /*icon*/ "name"                            a name a table or a helper passes on
namespace
{
// Picture name → the first place that asks for it.
QMap<QString, QString> NamesAskedFor()
{
  static const QRegularExpression forms(R"(StockIcon(?:File)?\(\s*"([^"]+)\"|/\*icon\*/\s*"([^"]+)\")");
  QMap<QString, QString> names;
  ZelkTest::ForEachProgramSource([&](const QString& relative, const QString& text) {
    for (auto match = forms.globalMatch(text); match.hasNext();)
    {
      const QRegularExpressionMatch m = match.next();
      const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
      if (!names.contains(name))
        names.insert(name, ZelkTest::SourcePlace(relative, text, m.capturedStart()));
    }
  });
  return names;
}
}

TEST(StockIcon, EveryPictureTheWindowsAskForIsCompiledInAsAPicture)
{
  const QMap<QString, QString> names = NamesAskedFor();
  ASSERT_FALSE(names.isEmpty());
  for (auto it = names.cbegin(); it != names.cend(); ++it)
  {
    const std::string where = it.key().toStdString() + " (asked for at " + it.value().toStdString() + ")";
    QFile file(StockIconFile(it.key()));
    if (!file.open(QIODevice::ReadOnly))
    {
      ADD_FAILURE() << "no picture " << where;
      continue;
    }
    QXmlStreamReader svg(&file);
    EXPECT_TRUE(svg.readNextStartElement() && svg.name() == u"svg") << "not an SVG picture: " << where;
  }
}

// A picture named by its resource path anywhere else escapes the check above.
TEST(StockIcon, NoWindowNamesAPictureFileOfItsOwn)
{
  QStringList outside;
  ZelkTest::ForEachProgramSource([&](const QString& relative, const QString& text) {
    if (relative == "foundation/core/StockIcon.cpp")
      return;
    for (qsizetype at = text.indexOf(":/icons/"); at >= 0; at = text.indexOf(":/icons/", at + 1))
      outside << ZelkTest::SourcePlace(relative, text, at);
  });
  EXPECT_TRUE(outside.isEmpty()) << "ask StockIcon for these: " << outside.join(", ").toStdString();
}
