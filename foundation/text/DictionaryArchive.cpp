#include "foundation/text/DictionaryArchive.h"

#include "foundation/core/FileUtils.h"
#include "foundation/text/Spell.h"

#include <QDir>
#include <QRegularExpression>
#include <memory>
#include <zip.h>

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

struct TZipCloser
{
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TZipFileCloser
{
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
}

QStringList ExtractDictionaryArchive(const QByteArray& archive, const QString& folder)
{
  // libzip takes no bytes at all for an empty archive; a download that brought nothing is none.
  if (archive.isEmpty())
    throw ESpellError(QStringLiteral("The dictionary archive cannot be read."));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
  if (!source)
    throw ESpellError(QStringLiteral("The dictionary archive cannot be read."));
  std::unique_ptr<zip_t, TZipCloser> zip(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!zip)
  {
    zip_source_free(source);
    zip_error_fini(&error);
    throw ESpellError(QStringLiteral("The dictionary archive cannot be read."));
  }
  zip_error_fini(&error);

  const QString folderName = QDir(folder).dirName();
  QDir().mkpath(folder);
  QStringList written;
  int64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i)
  {
    const char* rawName = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!rawName)
      continue;
    const QString name = TargetName(QString::fromUtf8(rawName), folderName);
    if (name.isEmpty())
      continue;
    std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(zip.get(), zip_uint64_t(i), 0));
    if (!file)
      continue;
    // The stated size is the archive's word only: read one byte past the cap to know.
    const int64_t limit = std::min(MaxDictionaryFileSize, MaxDictionaryArchiveTotal - total);
    QByteArray bytes;
    char buffer[64 * 1024];
    bool failed = false;
    while (true)
    {
      const zip_int64_t read = zip_fread(file.get(), buffer, sizeof buffer);
      if (read < 0)
        failed = true;
      if (read <= 0)
        break;
      bytes.append(buffer, qsizetype(read));
      if (bytes.size() > limit)
      {
        failed = true;
        break;
      }
    }
    if (failed)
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
