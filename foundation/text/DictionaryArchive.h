#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// The largest dictionary file taken from a downloaded archive, and the most all of them may
// hold together: a small archive must not fill the disk.
inline constexpr int64_t MaxDictionaryFileSize = 64 * 1024 * 1024;
inline constexpr int64_t MaxDictionaryArchiveTotal = 128 * 1024 * 1024;

// Writes the dictionary files of a downloaded zip archive into folder (ending in "/"). Only
// entries with a plain name ending in ".aff" or ".dic" are taken: at the top of the archive,
// or inside one folder named like the dictionary folder itself. Any other entry (another
// folder, "..", an absolute name, a hidden file) is skipped, so nothing lands outside the
// folder; so is an entry larger than MaxDictionaryFileSize and whatever would pass
// MaxDictionaryArchiveTotal. Entries that cannot be read or written are skipped too. Returns
// the names (without folder) of the files written. Throws ESpellError when the bytes are no
// zip archive.
QStringList ExtractDictionaryArchive(const QByteArray& archive, const QString& folder);
