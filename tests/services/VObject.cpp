#include "VObject.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace VObject
{
namespace
{
QByteArray Run(const QString& command, const QStringList& arguments, const QByteArray& input)
{
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               QStringList{ZelkTest::FixturePath(QStringLiteral("services/fixtures/vobject_cards.py")), command} + arguments);
  EXPECT_TRUE(python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  python.write(input);
  python.closeWriteChannel();
  python.waitForFinished(120000);
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString()
                                  << "(python3-vobject is installed by scripts/install-deps)";
  return python.readAllStandardOutput();
}
}

QStringList MakeCards(int count)
{
  const QString all = QString::fromUtf8(Run(QStringLiteral("make"), {QString::number(count)}, {}));
  QStringList cards;
  for (const QString& card : all.split(QStringLiteral("END:VCARD\r\n"), Qt::SkipEmptyParts))
    cards += card + QStringLiteral("END:VCARD\r\n");
  return cards;
}

QList<QJsonObject> ReadCards(const QStringList& cards)
{
  QList<QJsonObject> rows;
  const QByteArray out = Run(QStringLiteral("read"), {}, cards.join(QString()).toUtf8());
  for (const QByteArray& line : out.split('\n'))
    if (!line.isEmpty())
      rows += QJsonDocument::fromJson(line).object();
  return rows;
}
}
