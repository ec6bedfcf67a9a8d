#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/net/WebDAV.h"
#include "sync/cloud/CloudFiles.h"

// Where a cloud merge reads and writes its index files: the run's WebDAV folder, or a folder on
// disk in tests.
class ICloudStore
{
public:
  virtual ~ICloudStore() = default;
  // The file's bytes (decrypted when Encrypted); empty when there is none.
  virtual QByteArray Load(const QString& FileName, bool Encrypted) = 0;
  // Whether the file was there when Load last read it (a missing file reads as empty).
  virtual bool Found(const QString& FileName) const = 0;
  // Writes the file; raises ECloudStoreConflict when it changed since Load read it.
  virtual void Store(const QString& FileName, const QByteArray& Bytes, bool Encrypted) = 0;

  // The files of a sub-folder of the cloud folder (the icons' pictures, the attachments'
  // contents), kept as they are. A folder that is missing is made. Failures raise.
  virtual QStringList ListFiles(const QString& Folder) = 0;
  // A tag of the folder that changes whenever a file is added to it or removed from it, so that
  // a run that knows what the folder held under a tag need not list it again; empty when the
  // store cannot tell (then the folder is listed). A missing folder is made.
  virtual QString FolderTag(const QString&) { return {}; }
  virtual QByteArray LoadFile(const QString& Folder, const QString& Name) = 0;
  // The file into Stream, at most MaxBytes (more fails the transfer).
  virtual void LoadFileTo(const QString& Folder, const QString& Name, QIODevice& Stream, int64_t MaxBytes) = 0;
  // The size the folder's listing gives the file; -1 when it names no such file.
  virtual int64_t FileSize(const QString& Folder, const QString& Name) = 0;
  virtual void StoreFile(const QString& Folder, const QString& Name, const QByteArray& Bytes) = 0;
  // The same from a device, from its start to its end (a large attachment's content in a file);
  // a store that can send it as it reads it does, this one reads it whole.
  virtual void StoreFileFrom(const QString& Folder, const QString& Name, QIODevice& Stream)
  {
    Stream.seek(0);
    StoreFile(Folder, Name, Stream.readAll());
  }
  virtual void DeleteFile(const QString& Folder, const QString& Name) = 0;

  // Stores of many files that go on while the caller goes on: a queued file's bytes are made
  // by Make as its transfer begins, on the transfer's thread, so that several are made and sent
  // at once. FinishQueued waits for every file queued for Folder and answers how each went, by
  // name: the size and SHA-256 (hex) of the bytes sent, or the error. A store that has no
  // transfer threads makes and sends each file as it is queued.
  struct TQueuedOutcome
  {
    int64_t Size = 0;
    QByteArray SHA256;
    QString Error;  // empty when the file was stored
  };
  using TMakeBytes = std::function<QByteArray()>;
  virtual void QueueStoreFile(const QString& Folder, const QString& Name, TMakeBytes Make);
  virtual std::map<QString, TQueuedOutcome> FinishQueued(const QString& Folder);

private:
  std::map<QString, std::map<QString, TQueuedOutcome>> FStoredAtOnce;
};

// The run's WebDAV folder: a store is made only on the version of the file that Load read.
class TWebDAVCloudStore : public ICloudStore
{
public:
  explicit TWebDAVCloudStore(TCloudRun& Run);
  ~TWebDAVCloudStore() override;

  QByteArray Load(const QString& FileName, bool Encrypted) override;
  bool Found(const QString& FileName) const override { return FFound.value(FileName, true); }
  void Store(const QString& FileName, const QByteArray& Bytes, bool Encrypted) override;
  QStringList ListFiles(const QString& Folder) override;
  // The folder's address with its strong ETag, which apache2 makes of the folder's time of
  // change; a weak one (changed within the second) is no tag.
  QString FolderTag(const QString& Folder) override;
  QByteArray LoadFile(const QString& Folder, const QString& Name) override;
  void LoadFileTo(const QString& Folder, const QString& Name, QIODevice& Stream, int64_t MaxBytes) override;
  int64_t FileSize(const QString& Folder, const QString& Name) override;
  void StoreFile(const QString& Folder, const QString& Name, const QByteArray& Bytes) override;
  // Sent as it is read: never whole in memory.
  void StoreFileFrom(const QString& Folder, const QString& Name, QIODevice& Stream) override;
  void DeleteFile(const QString& Folder, const QString& Name) override;
  // Sent by the folder's client's workers, a bounded number waiting at a time.
  void QueueStoreFile(const QString& Folder, const QString& Name, TMakeBytes Make) override;
  std::map<QString, TQueuedOutcome> FinishQueued(const QString& Folder) override;

private:
  struct TFolder;
  struct TQueued;
  // The folder's client and listing, made by its first use.
  TFolder& OpenFolder(const QString& Folder);

  TCloudRun& FRun;
  QMap<QString, QString> FETags;  // of the files read, "" for one found missing
  // The bytes of the plain files read with a weak tag, which no If-Match meets: the store
  // compares the file as it is then with them instead.
  QMap<QString, QByteArray> FWeaklyRead;
  QMap<QString, bool> FFound;
  // Before the folders: their clients' workers end, in the folders' destruction, with the
  // queued files still there.
  std::mutex FQueueLock;
  std::condition_variable FQueueDone;
  int FInFlight = 0;  // queued files whose transfer has not ended
  std::vector<std::unique_ptr<TQueued>> FQueued;
  std::map<QString, std::unique_ptr<TFolder>> FFolders;
};

// Whether a refused MKCOL may be the folder another run made in the same moment, so that reading
// the folder again tells: a server that saw the folder answers 405, and one whose own mkdir met
// it half-way (as apache's does) answers 403.
bool FolderMadeMeanwhile(const EWebDAV& Refused);
