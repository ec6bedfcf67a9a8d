#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include "TestSupport.h"
#include "sync/cloud/CloudStore.h"

namespace ZelkTest
{
// A cloud folder on disk for the merge tests: files as the WebDAV store would hold them
// (unencrypted: the cipher has its own tests), with a list of the files written.
class TFolderCloudStore : public ICloudStore
{
public:
  QByteArray Load(const QString& FileName, bool) override
  {
    QFile File(FDir.File(FileName));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }
  void Store(const QString& FileName, const QByteArray& Bytes, bool) override
  {
    WriteFile(FDir.File(FileName), Bytes);
    Stored << FileName;
  }
  QString Path(const QString& FileName) const { return FDir.File(FileName); }

  QStringList Stored;

private:
  TempDir FDir;
};
}
