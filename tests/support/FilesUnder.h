#pragma once

#include <QDir>
#include <QDirIterator>
#include <QStringList>

namespace ZelkTest
{
// Every file under the folder (hidden ones too), relative to it, sorted: what a test compares
// to see that nothing landed where it should not.
inline QStringList FilesUnder(const QString& folder)
{
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext())
    files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}
}
