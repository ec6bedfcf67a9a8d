/*
 * Opens a zip archive from bytes in memory through libzip and hands out its entries by index. The
 * constructor gets the libzip handle or throws, so the other methods work on an open archive, and
 * TState closes it with the reader.
 */
#include "foundation/core/ZipReader.h"

#include <zip.h>

namespace
{
struct TZipFileCloser
{
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
}  // namespace

struct TZipReader::TState
{
  zip_t* Zip = nullptr;
  ~TState()
  {
    // Still null when the constructor throws, because FState is already built by then and gets
    // destroyed.
    if (Zip)
      zip_discard(Zip);
  }
};

TZipReader::TZipReader(const QByteArray& archive) : FState(std::make_unique<TState>())
{
  // libzip takes no bytes at all for an empty archive.
  if (archive.isEmpty())
    throw EZipError(QStringLiteral("The archive is empty."));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
  if (source)
    FState->Zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  // Copied before zip_error_fini, which may release the text.
  const QString reason = QString::fromUtf8(zip_error_strerror(&error));
  // A successful open takes over the source; after a failed one it is still ours to free.
  if (source && !FState->Zip)
    zip_source_free(source);
  zip_error_fini(&error);
  if (!FState->Zip)
    throw EZipError(QStringLiteral("The archive cannot be read: ") + reason);
}

TZipReader::~TZipReader() = default;

int TZipReader::Count() const
{
  return int(std::max<zip_int64_t>(0, zip_get_num_entries(FState->Zip, 0)));
}

QString TZipReader::Name(int index) const
{
  const char* name = zip_get_name(FState->Zip, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
  return name ? QString::fromUtf8(name) : QString();
}

bool TZipReader::Read(int index, int64_t limit, QByteArray& bytes) const
{
  bytes.clear();
  std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(FState->Zip, zip_uint64_t(index), 0));
  if (!file)
    return false;
  char buffer[64 * 1024];
  while (true)
  {
    const zip_int64_t read = zip_fread(file.get(), buffer, sizeof buffer);
    if (read < 0)
      return false;
    if (read == 0)
      return true;
    bytes.append(buffer, qsizetype(read));
    // Checked after the append, so on false bytes can hold up to one buffer more than limit.
    if (bytes.size() > limit)
      return false;
  }
}
