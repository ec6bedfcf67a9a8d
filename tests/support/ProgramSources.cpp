/*
 * Walks the .cpp and .h files below the source root, passing relative path and text to a callback,
 * and turns text offsets into "path:line" places.
 */
#include "ProgramSources.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>

namespace ZelkTest
{
void ForEachProgramSource(const std::function<void(const QString& relative, const QString& text)>& visit)
{
  const QString root = SourcePath(".");
  QDirIterator files(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext())
  {
    const QString path = files.next();
    const QString relative = path.mid(root.size() + 1);
    // "build" has no slash, so "build-debug/" is skipped too.
    if (relative.startsWith("build") || relative.startsWith("tests/") || relative.startsWith("bench/") ||
        relative.startsWith('.'))
      continue;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
      visit(relative, QString::fromUtf8(file.readAll()));
  }
}

QString SourcePlace(const QString& relative, const QString& text, qsizetype at)
{
  return QString("%1:%2").arg(relative).arg(text.left(at).count(u'\n') + 1);
}
}
