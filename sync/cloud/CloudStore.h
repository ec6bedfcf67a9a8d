#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "sync/cloud/CloudFiles.h"

// Where a cloud merge reads and writes its index files: the run's WebDAV folder, or a folder on
// disk in tests.
class ICloudStore
{
public:
  virtual ~ICloudStore() = default;
  // The file's bytes (decrypted when Encrypted); empty when there is none.
  virtual QByteArray Load(const QString& FileName, bool Encrypted) = 0;
  // Writes the file; raises ECloudStoreConflict when it changed since Load read it.
  virtual void Store(const QString& FileName, const QByteArray& Bytes, bool Encrypted) = 0;
};

// The run's WebDAV folder: a store is made only on the version of the file that Load read.
class TWebDAVCloudStore : public ICloudStore
{
public:
  explicit TWebDAVCloudStore(TCloudRun& Run) : FRun(Run) {}

  QByteArray Load(const QString& FileName, bool Encrypted) override;
  void Store(const QString& FileName, const QByteArray& Bytes, bool Encrypted) override;

private:
  TCloudRun& FRun;
  QMap<QString, QString> FETags;  // of the files read, "" for one found missing
};
