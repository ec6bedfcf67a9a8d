#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

// The WebDAV locks one vault's cloud runs hold on the server, written down the moment the
// server grants them and struck off once released. A run killed while it stores leaves its lock
// on the server until the lock runs out (two minutes), and every vault's store of that file
// fails as locked meanwhile, this vault's too; with the token written down, the vault's next
// run releases its own lock at once. Only the token's holder can release a lock, so another
// vault's lock is never broken.
//
// The list is a small text file beside the vault (or, for a vault on a database server, in the
// program's data folder), one line per lock: the profile's id, the moment it was granted (UTC,
// ISO), the token and the file's address, tab-separated. A line that does not read is dropped.
// The file goes once no lock is left. Every profile of the vault shares the file; the calls
// take turns within the program.
class TCloudLockList
{
public:
  struct TLock
  {
    QString Url;
    QString Token;
    QDateTime Taken;  // UTC
  };

  // FileName empty: nothing is written down, nothing is found.
  TCloudLockList(QString FileName, int32_t idProfile);

  // The list's file for a vault of that database name (a vault file, or "server:/path"); empty
  // when there is no place for it.
  static QString FileFor(const QString& DatabaseName);

  const QString& FileName() const { return FFileName; }
  // Writes a granted lock down; raises Exception when the file cannot be written.
  void Taken(const QString& Url, const QString& Token);
  // Strikes a lock off (a token it does not hold changes nothing).
  void Released(const QString& Token);
  // The locks of this profile written down and not struck off: a run that ended before it
  // released them left them.
  std::vector<TLock> Left() const;

private:
  struct TLine
  {
    int32_t idProfile;
    TLock Lock;
  };
  std::vector<TLine> Read() const;
  void Write(const std::vector<TLine>& Lines) const;

  QString FFileName;
  int32_t FidProfile;
};
