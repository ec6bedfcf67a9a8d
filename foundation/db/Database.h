#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/crypto/MasterKey.h"
#include "foundation/db/DB.h"
#include "foundation/settings/Params.h"
#include "foundation/core/DateTime.h"

class QThread;
class TFbEvents;
class TFbService;
class TFbServiceRequest;

// How a vault's master password becomes its key and check value. kfLegacy: the cipher is keyed
// with the password's bytes and the check value is an MD5 of it, which every version reads.
// kfHardened: both come from one Argon2id run with the salt and cost stored in the vault
// (DBPARAMS.KEYPARAMS), which older versions cannot open.
enum TKeyForm
{
  kfLegacy,
  kfHardened,
};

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
  // Creates a new, empty vault (no master password) and leaves it closed. A local vault is a
  // copy of Template, a vault the creation script made at build time, given an id of its own;
  // without a usable template (an empty name, no file, one the engine refuses) the script runs.
  void CreateDatabase(const QString& DatabaseName, const QString& Template = VaultTemplateFile());
  // The template of new vaults: the program's folder, "NewVault.template".
  static QString VaultTemplateFile();
  // The number of processes attached to the vault.
  int GetConnectionsCount();
  // Grants the server account UserName what a user of the vault needs, with the edit rights
  // given (DatabaseUsers.h).
  void Grant(const QString& UserName, bool EditCategory, bool EditContField, bool EditNoteIcon, bool InTransaction);
  // Removes a user's data and row and frees the user's bit; in the caller's write transaction 1.
  void DeleteUser(int32_t idUser, int64_t UserMask);
  // The accounts of the server, from its security service with this connection's login.
  QStringList GetServerUserNames();
  // Restores a backup copy into DatabaseName (a local file or "host:path") through the service
  // manager with the current login. False, with the reason shown, when the restore failed. A
  // local file of that name is replaced, a file on a server never (the restore fails).
  bool InternalRestore(const QString& BackupFile, const QString& DatabaseName);
  // Why a freshly restored database is not whole (an inactive index, a trigger of the backup
  // missing); empty when it is.
  static QString CheckRestored(const QString& DatabaseName, const QStringList& Triggers);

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

  // Backups, validation and compaction run through the engine's services and do nothing
  // unless the backup service answered at open (FBackupServiceEnabled). Options are the
  // service's own bits.
  static constexpr unsigned BackupIgnoreChecksums = 0x01;
  static constexpr unsigned BackupNoGarbageCollect = 0x08;
  static constexpr unsigned ValidateCheck = 0x01 | 0x80 | 0x10 | 0x20;  // validate, full, check only, ignore checksums
  static constexpr unsigned ValidateMend = 0x04 | 0x20;                 // mend, ignore checksums

  // What a scheduled backup works with: the settings and the folder, taken on the main thread.
  struct TBackupJob
  {
    Params::TBackupParams Settings;
    QString Folder;
  };
  // Starts the backup thread when the interval has passed since the last backup (or Force),
  // unless one runs.
  void CheckStartBackup(bool Force);
  bool BackupRunning() const { return FBackupThread.load() != nullptr; }
  // Waits for a running backup thread, serving the calls it makes to the main thread meanwhile.
  void WaitForBackup();
  // One scheduled backup into "<name>.backup_yyyymmdd_hhnn.zelk", with the rotation of the
  // older ones, the upload and the user's backup parameters. Raises the upload's error when it
  // ended the upload.
  void Backup();
  void Backup(const TBackupJob& Job);
  // Backs the connected database up into FileName; its size, or -1 when the backup failed
  // (then [Backup] Error is set and no file is left) or was cancelled, or when the file lies
  // on a server, where its size cannot be known.
  int64_t InternalBackup(const QString& FileName, unsigned Options);
  // Runs the validation service on the database; true when it found nothing. Report receives
  // its findings, or why it could not run (which is no clean bill either); Ran tells which.
  virtual bool Validate(unsigned Options, QString* Report = nullptr, bool* Ran = nullptr);
  // Validate in this process, through the engine's service manager. A local vault's check runs
  // in the program zelk-vault-check beside the program instead, when it is there: the engine
  // crashes on some damaged pages. Cancel in the status window, or FValidateCancel, stops it.
  bool ValidateHere(unsigned Options, QString* Report = nullptr, bool* Ran = nullptr);
  static QString CheckerProgram();
  // True when a validation's report holds warnings alone, no error.
  static bool OnlyWarnings(const QString& Report);
  // A quick look at a local backup copy: true when it begins as the engine's backups begin. An
  // empty file, or one a cut-off backup left without its first record, is none. (A backup cut
  // off later than that is found only by its restore.) True for a file on a server.
  static bool LooksLikeBackup(const QString& FileName);
  // Validation and repair of the closed connection at open; true when the database may be used.
  bool CheckError();
  // Backup and restore into a fresh file that replaces the database; false when it was not
  // replaced (the database is then the old one). The connection is open again afterwards.
  // Raises while a backup runs or other connections use the database.
  bool Compress(unsigned BackupOptions);
  // Asks for the cloud backup login on the main thread; false when none was given.
  static bool InputZCLogin(QString& Login, QString& Password);

  // The master password: every encrypted value of every table is rewritten under the new one
  // (plain when it is empty) in one transaction, then the database is compacted. Cancel in the
  // status window leaves the database as it was. Raises when other connections are open.
  // The key form is that of DefaultKeyForm() unless given.
  void ChangePassword(const QString& NewPassword, int NewCryptoAlg);
  void ChangePassword(const QString& NewPassword, int NewCryptoAlg, TKeyForm Form);
  // The form a new password takes: a hardened vault stays hardened, a legacy one legacy (its
  // owner hardens it on purpose), and a vault without a password becomes hardened unless the
  // settings ask for the compatible form.
  TKeyForm DefaultKeyForm() const;
  // The form of the open vault's master password (kfLegacy also without one).
  TKeyForm KeyForm() const { return FKeyParams.isEmpty() ? kfLegacy : kfHardened; }
  // True when Password is the open vault's master password (one whole derivation for a hardened
  // vault); true for any text when the vault has none.
  bool PasswordMatches(const QString& Password);
  // One table of the rewrite: its text and blob columns, found by its primary key (or, without
  // one, by the engine's row key). TextKeys tells which key columns are text.
  struct TRecodeTable
  {
    QString TableName;
    QStringList KeyFields;
    QList<bool> TextKeys;
    QStringList Fields;
  };
  // The tables from the schema, with every text and blob column.
  std::vector<TRecodeTable> GetRecodeTables();
  void RecodeTable(const TRecodeTable& Table);
  // Switches the update triggers (stamps, checks and history rows) of those of Tables that hold
  // rows off, and the same ones on.
  void SetActiveUpdateTrigers(bool Active, const std::vector<TRecodeTable>& Tables);
  // Switches on, and logs, every trigger of the vault that is off: the schema has none off,
  // so each was left off by a password change that was cut off.
  void ReactivateTriggers();
  // A new master password's key, check value and the form they are stored in.
  struct TNewKey
  {
    QByteArray Key;
    int CryptoAlg = 0;
    int64_t Hash = 0;
    QString KeyParams;
    bool HasKeyParams = false;
  };
  // Writes the vault's rows, recoded to the new key, into a fresh copy of the template that
  // then replaces the vault in one rename; the connection is open again afterwards, on the new
  // key when it worked. False when the vault cannot be copied so (a server's, one whose schema
  // is not the template's): the rewrite then runs in place. Cancelled: the user stopped it,
  // nothing changed. Raises, nothing changed, when there is no room for the copy.
  bool RecodeIntoCopy(const TNewKey& New, bool& Cancelled);

  std::atomic<TDateTime> FBackupLast;
  std::atomic<int64_t> FBackupSize{0};  // -1 while a backup runs, -2 after a cancelled one
  std::atomic<QThread*> FBackupThread{nullptr};
  // The status entry (its thread's status id) whose Cancel stops the running backup; 0 when none.
  std::atomic<uint32_t> FBackupStatusID{0};
  std::atomic<bool> FValidateThreadRun{false};
  std::atomic<bool> FValidateCancel{false};  // the user stopped the check at open
  bool FValidateResult = false;
  bool FValidateRan = false;  // the last validation thread's check ran (whatever it found)
  QString FValidateReport;
  bool FLocked = false;  // event alerts are ignored while set
  bool FBackupServiceEnabled = false;
  bool FSecurityServiceEnabled = false;

protected:
  // The file moves of a compaction.
  virtual bool RenameFile(const QString& From, const QString& To);

private:
  struct TEventAlert
  {
    QStringList Names;
    const void* Key;
    std::function<void(const QString&)> Handler;
  };

  bool OpenForUser(const QString& FileName, const QString& UserName, const QString& DataPassword);
  // The steps of OpenForUser, in their order.
  bool CheckVaultAndAccount(bool IsSYSDBA);
  bool CheckSchema(const QString& FileName);
  void RepairConnections(const QString& FileName, bool IsSYSDBA);
  bool AcceptSameUserTwice();
  void PrepareUserSession();
  // True when the open database has the tables of a vault.
  bool IsVault();
  bool CheckMasterPassword(const QString& FileName, const QString& DataPassword);
  bool CheckHardenedPassword(const QString& FileName, const QString& DataPassword, const QString& KeyParams,
                             int64_t StoredHash, int CryptoAlg);
  // The stored parameters of a hardened master key; empty for the legacy form, also in a vault
  // made before they had a place.
  QString ReadKeyParams();
  bool HasKeyParamsColumn();
  bool CheckVersion(int& DBVersion);
  bool DecryptionVerified();
  // True when the engine's service manager accepts this connection's login (and, with an
  // action, runs it).
  bool ServiceAnswers(unsigned char Action);
  void ReadUserRights();
  void LoadBackupState();
  void StartEventListener();
  // Closes the connection (and its alert listener) for a service that needs the file alone.
  void CloseConnection();
  // The "user_name" and "password" lines of the connection, for the service manager.
  QStringList ServiceLogin() const;
  // Attaches the service manager of the database's engine and starts Request on the database.
  void StartService(TFbService& Service, TFbServiceRequest& Request);
  TBackupJob CurrentBackupJob() const;
  // InternalBackup without the size: true when the service made the file.
  bool ServiceBackup(const QString& FileName, unsigned Options);
  // Raises Text (formatted with their number) while a backup runs or other connections use
  // the database.
  void RefuseOtherConnections(int Text);
  // The program's own worker threads stop (dbeStopThreads) while one lives and start again
  // (dbeStartThreads) when it ends; nested ones raise nothing.
  class TThreadsStopped
  {
  public:
    explicit TThreadsStopped(TDatabase& DB);
    ~TThreadsStopped();
    TThreadsStopped(const TThreadsStopped&) = delete;
    TThreadsStopped& operator=(const TThreadsStopped&) = delete;

  private:
    TDatabase& FDB;
  };
  int FThreadsStopped = 0;
  bool ReplaceFile(const QString& Name, const QString& Restored);
  // Makes Restored the compacted copy of the closed local vault by copying its rows into the
  // template of new vaults (TemplateCompaction), when its schema is the template's; false
  // (logged) when the compaction must go through a backup and its restore.
  bool CompactFromTemplate(unsigned BackupOptions, const QString& Restored);
  bool ValidateOnThread();
  int OtherAttachments();
  friend class TBulkWrite;
  // Closes the connection and opens it again with the file's forced writes on or off, a flush
  // of the file first when they go on: the engine changes them safely only while it opens the
  // file for its sole connection. With them off, the connection keeps a page cache of CachePages.
  void ReopenWithForcedWrites(bool On, int CachePages = 0);

  QStringList FInactiveTriggers;
  // The open vault's hardened key parameters (empty: legacy form or no password).
  QString FKeyParams;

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
// The cost of the hardened master key of new vaults: measured once on this computer and kept in
// the settings.
MasterKey::TCost KeyCost();
// True when the password's bytes in the configured code page give back the same text, so the
// key made from those bytes stands for exactly this password.
bool PasswordSurvivesCodePage(const QString& Password);
// The program's message box on the main thread; on any other thread it raises Exception(Msg)
// instead, as nobody could answer there.
int MessageBox(const QString& Msg, const QString& Title, int Flags);
// The last backup failed; the main window shows it.
inline std::atomic<bool> LastBackupFailed{false};

}
