#include "foundation/text/DictionaryArchive.h"

#include "foundation/core/FileUtils.h"
#include "foundation/core/ZipReader.h"
#include "foundation/text/Spell.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace
{
// The name an entry is written under, empty when the entry is not taken.
QString TargetName(const QString& entryName, const QString& folderName)
{
  QString name = entryName;
  const QString prefix = folderName + '/';
  if (!folderName.isEmpty() && name.startsWith(prefix))
    name = name.mid(prefix.size());
  // Plain: no folder part of either kind, no leading dot (".." and hidden files), no control
  // characters; the extension decides what the spell checker will read.
  static const QRegularExpression plain(QStringLiteral("^[^./\\\\\\x00-\\x1f][^/\\\\\\x00-\\x1f]*\\.(aff|dic)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  return plain.match(name).hasMatch() ? name : QString();
}
}

QStringList ExtractDictionaryArchive(const QByteArray& archive, const QString& folder)
{
  std::unique_ptr<TZipReader> zip;
  try
  {
    zip = std::make_unique<TZipReader>(archive);
  }
  catch (const EZipError&)
  {
    throw ESpellError(QStringLiteral("The dictionary archive cannot be read."));
  }

  const QString folderName = QDir(folder).dirName();
  QDir().mkpath(folder);
  QStringList written;
  int64_t total = 0;
  for (int i = 0; i < zip->Count(); ++i)
  {
    const QString name = TargetName(zip->Name(i), folderName);
    if (name.isEmpty())
      continue;
    QByteArray bytes;
    if (!zip->Read(i, std::min(MaxDictionaryFileSize, MaxDictionaryArchiveTotal - total), bytes))
      continue;
    try
    {
      WriteFileAtomically(folder + name, bytes);
    }
    catch (const Exception&)
    {
      continue;
    }
    total += bytes.size();
    written << name;
  }
  return written;
}
