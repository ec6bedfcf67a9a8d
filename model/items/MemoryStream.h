#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include "model/items/StreamValue.h"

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
