#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

#include "TestSupport.h"
#include "foundation/net/WebDAV.h"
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
  bool Found(const QString& FileName) const override { return QFile::exists(FDir.File(FileName)); }
  void Store(const QString& FileName, const QByteArray& Bytes, bool) override
  {
    if (FailNext.removeOne(FileName))
      throw EWebDAV(QStringLiteral("HTTP/1.1 500 Internal Server Error"));
    WriteFile(FDir.File(FileName), Bytes);
    Stored << FileName;
  }
  QStringList ListFiles(const QString& Folder) override
  {
    QDir().mkpath(FDir.File(Folder));
    return QDir(FDir.File(Folder)).entryList(QDir::Files);
  }
  QByteArray LoadFile(const QString& Folder, const QString& Name) override
  {
    QFile File(FDir.File(Folder + '/' + Name));
    if (!File.open(QIODevice::ReadOnly))
      throw std::runtime_error("no file " + Name.toStdString());
    ++Loaded;
    return File.readAll();
  }
  void LoadFileTo(const QString& Folder, const QString& Name, QIODevice& Stream, int64_t MaxBytes) override
  {
    const QByteArray Bytes = LoadFile(Folder, Name);
    if (Bytes.size() > MaxBytes)
      throw std::runtime_error("too large: " + Name.toStdString());
    Stream.write(Bytes);
  }
  int64_t FileSize(const QString& Folder, const QString& Name) override
  {
    const QFileInfo Info(FDir.File(Folder + '/' + Name));
    return Info.isFile() ? Info.size() : -1;
  }
  void StoreFile(const QString& Folder, const QString& Name, const QByteArray& Bytes) override
  {
    WriteFile(FDir.File(Folder + '/' + Name), Bytes);
    Stored << Folder + '/' + Name;
  }
  void DeleteFile(const QString& Folder, const QString& Name) override
  {
    QFile::remove(FDir.File(Folder + '/' + Name));
    Stored << "-" + Folder + '/' + Name;
  }
  QString Path(const QString& FileName) const { return FDir.File(FileName); }
  int Loaded = 0;

  QStringList Stored;
  // The next store of each of these index files fails as a server's error would, once.
  QStringList FailNext;

private:
  TempDir FDir;
};
}
