#include "sync/cloud/CloudStore.h"

#include <QBuffer>

QByteArray TWebDAVCloudStore::Load(const QString& FileName, bool Encrypted)
{
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  QString ETag;
  CloudFiles::WebDAVLoadFile(FRun, FileName, Stream, Encrypted, &ETag);
  FETags[FileName] = ETag;
  return Stream.data();
}

void TWebDAVCloudStore::Store(const QString& FileName, const QByteArray& Bytes, bool Encrypted)
{
  QByteArray Data = Bytes;
  QBuffer Stream(&Data);
  Stream.open(QIODevice::ReadOnly);
  const auto Read = FETags.constFind(FileName);
  CloudFiles::WebDAVStoreFile(FRun, FileName, Stream, Encrypted, Read == FETags.constEnd() ? nullptr : &*Read);
  FETags.remove(FileName);
}
