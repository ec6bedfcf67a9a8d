#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/db/DB.h"
#include "foundation/text/DateTime.h"

class TFbEvents;

// Handlers of the Firebird event alerts that the schema's triggers post ("PASSENTRY", …).
using TOnEventAlertP1 = void (*)(const QString& EventName);
using TOnEventAlertP2 = void (*)();

// The application's database object: a TDB that creates vault files, opens them for a user
// (server login, master password, schema version, the user's rights) and listens for the event
// alerts of other connections. It lives on the main thread; workers use copies from CreateDB.
class TDatabase : public TDB
{
public:
  TDatabase();
  ~TDatabase() override;

  // Opens a vault for the main window. A file named like a backup copy is restored first, and
  // FileName becomes the restored file's name. False (with the database closed) when the user
  // cancels or the file cannot be used; the reason has been shown.
  bool Open(QString& FileName, const QString& DataPassword);
  // The full open for a known server login.
  bool Open(const QString& FileName, const QString& UserName, const QString& UserPassword,
            const QString& DataPassword);
  // Forgets the event alert handlers, closes as TDB and clears the service flags.
  void Close();
  // Creates a new, empty vault (no master password) and leaves it closed.
  void CreateDatabase(const QString& DatabaseName);
  // The number of processes attached to the vault.
  int GetConnectionsCount();
  // Restores a backup copy into DatabaseName (a local file or "host:path") through the service
  // manager with the current login. False, with the reason shown, when the restore failed.
  bool InternalRestore(const QString& BackupFile, const QString& DatabaseName);

  // Opens the connection and registers the event alerts again, so that they survive a reopen.
  void OpenDataBase() override;

  // Event alerts: a handler listens to a comma-separated list of event names. Adding a handler
  // that is registered already (whatever its names) changes nothing. Handlers run on the main
  // thread, after the posting transaction committed, in the order they were added.
  void AddEventAlert(const QString& EventName, TOnEventAlertP1 OnAlert);
  void AddEventAlert(const QString& EventName, TOnEventAlertP2 OnAlert);
  // The same for a handler of an object: Key (the object) identifies it.
  void AddEventAlert(const QString& EventName, const void* Key, std::function<void(const QString&)> OnAlert);
  // Adds the comma-separated names to those the connection listens for.
  void RegisterEvents(const QString& EventNames);
  // Calls the handlers that listen to EventName, unless FLocked is set.
  void EventAlert(const QString& EventName);

  TDateTime FBackupLast;
  int64_t FBackupSize = 0;  // -1 while a backup runs, -2 after a cancelled one
  bool FLocked = false;     // event alerts are ignored while set
  bool FBackupServiceEnabled = false;
  bool FSecurityServiceEnabled = false;

private:
  struct TEventAlert
  {
    QStringList Names;
    const void* Key;
    std::function<void(const QString&)> Handler;
  };

  bool OpenForUser(const QString& FileName, const QString& UserName, const QString& DataPassword);
  // True when the open database has the tables of a vault.
  bool IsVault();
  bool CheckMasterPassword(const QString& FileName, const QString& DataPassword);
  bool CheckVersion(int& DBVersion);
  bool DecryptionVerified();
  // True when the engine's service manager accepts this connection's login (and, with an
  // action, runs it).
  bool ServiceAnswers(unsigned char Action);
  void ReadUserRights();
  void LoadBackupState();
  void StartEventListener();

  std::vector<TEventAlert> FEventAlerts;
  QStringList FEventNames;
  std::unique_ptr<TFbEvents> FEvents;
  // Lives on the object's thread; alerts from the client's thread are queued onto it.
  std::unique_ptr<QObject> FAlertReceiver;
};

namespace Data
{
// The login the vault is opened with: SYSDBA for the embedded engine, or the server login.
struct TServerLogin
{
  QString UserName;
  QString Password;
};
TServerLogin& CurrentLogin();

// Chooses the login for a vault name: the embedded login for a local file; for a server the
// stored login, asking for one when it has no password. False when the user cancels.
bool SetUserName(const QString& FileName);
// Adds this program's version to the vault's list of versions that opened it.
void StoreDBVersions(TDB& DB);
// The master-password check value: the first 8 bytes of the MD5 digest of the password's
// UTF-16LE form, little-endian; 0 for an empty password.
int64_t GetPasswordHash(const QString& Password);
// True when the password's bytes in the configured code page give back the same text, so the
// key made from those bytes stands for exactly this password.
bool PasswordSurvivesCodePage(const QString& Password);
// The program's message box on the main thread; on any other thread it raises Exception(Msg)
// instead, as nobody could answer there.
int MessageBox(const QString& Msg, const QString& Title, int Flags);

}
