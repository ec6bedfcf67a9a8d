#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/net/ProxySettings.h"

class TWebDAV;

// Uploads one backup file to the maker's cloud backup service over WebDAV: the file travels
// in chunks of at most ChunkSize bytes into a new upload folder, which is then moved into place
// as one file in the "ZELK Backups" folder, where only the newest Copies backups of the vault
// are kept.
class TCloudBackupUpload
{
public:
  static constexpr int64_t ChunkSize = 10485760;
  static constexpr int ChunkAttempts = 6;

  enum TResult
  {
    urDone,        // uploaded (or, after a refused move, left to the service)
    urEndedEarly,  // not uploaded: too little space, no login, or cancelled
    urFailed,      // an error ended the upload; UploadError holds it
  };

  // Server: the service's address ("https://host/"); Login and Password its account.
  QString Server;
  QString Login;
  QString Password;
  TProxySettings Proxy;
  int Copies = 3;
  // Asked on a refused login: may change Login and Password; false when the user gave none.
  std::function<bool(QString& Login, QString& Password)> OnLogin;
  // Asked between requests and while a chunk travels: true stops the upload.
  std::function<bool()> Cancelled;
  // Receives the request log (binary data hidden) when set.
  std::function<void(const QString& Text)> OnLog;

  // The text of the last problem ("storage-<bytes>", a language text, a server's answer),
  // empty when there was none.
  QString UploadError;
  // The backup's size, once every chunk arrived.
  int64_t UploadedSize = -1;

  // Uploads FileName (a backup of the vault whose backups begin with BaseName + ".backup_").
  TResult Upload(const QString& FileName, const QString& BaseName);

  // The chunk name of the bytes First to Last: both offsets as 15-digit decimals.
  static QString ChunkName(int64_t First, int64_t Last);

private:
  void Log(const QString& Text);
  bool IsCancelled() const { return Cancelled && Cancelled(); }
  void Setup(TWebDAV& Client) const;
  TResult SendChunks(TWebDAV& Client, const QString& FileName);
  void PruneOldBackups(TWebDAV& Client, const QString& BaseName);
  QString FilesRoot() const;
  QString UploadsRoot() const;
};
