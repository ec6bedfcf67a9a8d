#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TDB;
class TMailAccountList;
class TMessage;

// One new message not yet seen.
struct TNewMailData
{
  int32_t idAccount = 0;
  int32_t idFolder = 0;
  // The folder's own special type (0 Inbox … 7 Archive; below 0 an ordinary folder), and that
  // of the first special folder above it.
  int32_t FolderType = -1;
  int32_t HighFolderType = -1;
  int64_t idMessage = 0;
  // Its account was looked at: it no longer counts for the tray.
  bool NotForTray = false;
};

// The process-wide list of new messages not yet seen, in arrival order, from which the tray
// state and the folder to open are drawn. The receive runs report every message they store
// (OnNewMessage, any thread); the mail windows remove what the user has seen or moved. Every
// operation takes the list's lock. Changes are told through the notifier's MailFolderChanged
// and NewMailChanged, queued to the main thread.
class TNewMail
{
public:
  // The folders are read on a copy of DB's connection, made on first need.
  explicit TNewMail(TDB& DB);
  ~TNewMail();
  TNewMail(const TNewMail&) = delete;
  TNewMail& operator=(const TNewMail&) = delete;

  // A message stored as new. A read message, one in Deleted Items or Spam (or below them), one
  // not to be announced (an account's first download) and one of a folder that does not show
  // its unread count make no entry. The first entry of a batch plays the sound.
  void OnNewMessage(TMessage& Message);
  // Removes the entries of the messages of a comma list of ids.
  void Delete(const QString& ID);
  // The accounts of the listed messages were looked at: their entries leave the tray.
  void OnMessage(const QString& ID);
  void ClearAccount(int32_t idAccount);
  void ClearFolder(int64_t idFolder, int32_t idAccount);
  void DeleteFolder(int32_t idFolder);
  // Every entry, and the connection with its folders.
  void Clear();

  int GetCount() const;
  TNewMailData GetItem(int Index) const;
  int GetTrayCount() const;
  bool HasFolder(int32_t idFolder) const;
  bool HasMessage(int64_t idMessage) const;
  // The newest entry's folder that is an Inbox; else the newest below an Inbox; else the
  // newest's; 0 without entries.
  int32_t GetNewMailFolder() const;

  // The sound of new mail: played on the main thread (OnPlaySound) once per batch when switched
  // on, not quiet, and the file exists.
  bool PlaySound = false;
  bool Quiet = false;
  QString SoundFile;
  std::function<void(const QString& File)> OnPlaySound;

private:
  void Changed();
  int TrayCountLocked() const;

  TDB& FMainDB;
  mutable std::mutex FLock;
  std::vector<TNewMailData> FItems;
  std::unique_ptr<TDB> FDB;
  std::unique_ptr<TMailAccountList> FAccounts;
};

// The program's tracker (installed at start, not owned); nullptr when none.
void SetNewMail(TNewMail* NewMail);
TNewMail* GetNewMail();
