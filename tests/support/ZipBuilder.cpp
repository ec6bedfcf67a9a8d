#include "ZipBuilder.h"

#include "TestSupport.h"

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <zip.h>

namespace ZelkTest
{
QByteArray MakeZip(const QList<TZipEntry>& entries)
{
  TempDir dir;
  const QString fileName = dir.File("archive.zip");
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive)
    throw std::runtime_error("zip_open failed");
  for (const TZipEntry& entry : entries)
  {
    // libzip copies the bytes only at zip_close: keep them alive until then. An empty entry
    // gets no buffer, since libzip frees none for an empty source.
    void* copy = entry.Bytes.isEmpty() ? nullptr : malloc(size_t(entry.Bytes.size()));
    if (copy)
      memcpy(copy, entry.Bytes.constData(), size_t(entry.Bytes.size()));
    zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(entry.Bytes.size()), copy ? 1 : 0);
    if (!source || zip_file_add(archive, entry.Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
    {
      if (source)
        zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed for " + entry.Name.toStdString());
    }
  }
  if (zip_close(archive) != 0)
  {
    zip_discard(archive);
    throw std::runtime_error("zip_close failed");
  }
  return ReadFile(fileName);
}
}
