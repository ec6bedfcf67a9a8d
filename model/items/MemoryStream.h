#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include "platform/core/Exception.h"

// A read of a stream that ended before the expected number of bytes.
ZELK_DECLARE_EXCEPTION(EReadError, Exception)

// The model's in-memory byte stream: a buffer over its own byte array, open for reading and
// writing, with whole-stream and whole-file loading.
class TMemoryStream : public QBuffer
{
public:
  TMemoryStream();
  // Replaces the content with all of Source, read from its start. Source must know its size;
  // a source that delivers fewer bytes than it announced raises EReadError.
  void LoadFromStream(QIODevice& Source);
  void LoadFromFile(const QString& FileName);
};
