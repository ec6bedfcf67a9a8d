#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/core/Exception.h"

class QFile;

// An import file beyond what an import reads.
ZELK_DECLARE_EXCEPTION(EImportFileTooLarge, Exception)
// A file that is not of the kind an import reads (another program's database, a picture …): the
// message names the kind expected, and nothing was stored.
ZELK_DECLARE_EXCEPTION(EImportFormat, Exception)

// Import files are read whole; a larger one is refused rather than exhausting memory.
constexpr qint64 MaxImportFileBytes = 256LL * 1024 * 1024;

// How text without a byte-order mark is read: as UTF-8, and in the "ANSI" character set when
// the bytes are not valid UTF-8 (the delimited-text import); or in the "ANSI" set at once (the
// HTML print-out import, whose writer used the system code page).
enum class TNoMarkEncoding
{
  Utf8ThenAnsi,
  Ansi,
};

// The text of an import file's bytes: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE
// (and is not part of the text); without one the rule above applies.
QString DecodeImportText(const QByteArray& Bytes, TNoMarkEncoding NoMark);
// The file's bytes. Raises Exception when the file cannot be read and EImportFileTooLarge
// beyond MaxImportFileBytes.
QByteArray ReadImportBytes(const QString& FileName);
// The file open for reading, for an import that reads it a piece at a time; raises as
// ReadImportBytes does, a file larger than MaxImportFileBytes before anything is read.
std::unique_ptr<QFile> OpenImportFile(const QString& FileName);
// Whether decoded text can be a text file: it holds no NUL character, which a binary file
// decodes to at once and no text file holds.
bool IsImportText(const QString& Text);
// The file's text by the same rule. Raises Exception when the file cannot be read and
// EImportFileTooLarge beyond MaxImportFileBytes.
QString ReadImportFile(const QString& FileName, TNoMarkEncoding NoMark);
