/*
 * Fills an in-memory buffer with the whole of another stream or file; the file variant opens the
 * file and passes it to the stream variant.
 */
#include "model/items/MemoryStream.h"

#include <QFile>

TMemoryStream::TMemoryStream()
{
  open(QIODevice::ReadWrite);
}

void TMemoryStream::LoadFromStream(QIODevice& Source)
{
  if (!Source.seek(0))
    throw EReadError("Stream read error");
  const qint64 Size = Source.size();
  QByteArray Bytes(Size, Qt::Uninitialized);
  ReadStreamBytes(Source, Bytes.data(), Size);
  // QBuffer refuses setData while open; reopening puts the position at the start.
  close();
  setData(Bytes);
  open(QIODevice::ReadWrite);
}

void TMemoryStream::LoadFromFile(const QString& FileName)
{
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw Exception("Cannot open file \"" + FileName + "\". " + File.errorString());
  LoadFromStream(File);
}
