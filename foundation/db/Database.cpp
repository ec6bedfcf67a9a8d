#include "foundation/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <mutex>
#include <optional>

#include "foundation/core/FileUtils.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/ServedWork.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/DatabaseOpening.h"
#include "foundation/db/ResourceScript.h"
#include "foundation/db/SchemaUpgrade.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbError.h"
#include "platform/firebird/FbEvents.h"
#include "platform/firebird/FbService.h"

#include <cerrno>
#include <ibase.h>

using DatabaseOpening::EmbeddedPassword;
using DatabaseOpening::EmbeddedUser;
using DatabaseOpening::IsMainThread;
using DatabaseOpening::ShowOpenError;

namespace DatabaseOpening
{
const QString EmbeddedUser = QStringLiteral("SYSDBA");
const QString EmbeddedPassword = QStringLiteral("m");

bool IsMainThread()
{
  const QCoreApplication* App = QCoreApplication::instance();
  return App && QThread::currentThread() == App->thread();
}

void ShowOpenError(const QString& Text)
{
  Data::MessageBox(Text, GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
}

bool ConnectionTriggersInPlace(TDB& DB, const QString& Script)
{
  struct TTrigger
  {
    const char* Name;
    int Type;  // on connect, on disconnect
  };
  for (const TTrigger& Trigger : {TTrigger{"DB_CONNECT0", 8192}, TTrigger{"DB_DISCONNECT0", 8193}})
  {
    const QString Head = QStringLiteral("CREATE OR ALTER TRIGGER %1 ACTIVE ").arg(QLatin1String(Trigger.Name));
    const qsizetype Start = Script.indexOf(Head);
    // The engine keeps a trigger's text from the AS that ends its head line.
    const qsizetype Body = Start < 0 ? -1 : Script.indexOf(QLatin1String(" AS"), Start) + 1;
    const qsizetype End = Script.indexOf(u'^', Body);
    if (Start < 0 || Body <= 0 || End < 0)
      return false;
    // The catalogue's texts are stored plain: read as a blob, the source would go through the
    // vault's decryption, and a vault with a master password would never find its triggers in
    // place, so every open made them and their grants again.
    TSQL& SQL = DB.PrepareReadSQL(
      QStringLiteral("select cast(rdb$trigger_source as varchar(8000)) from rdb$triggers where rdb$trigger_name=:P0 "
                     "and rdb$trigger_type=:P1 and rdb$trigger_inactive=0 and rdb$trigger_sequence=0 /*$NoCr*/"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsString(QLatin1String(Trigger.Name));
    SQL.Params(1).SetAsInteger(Trigger.Type);
    SQL.ExecQuery();
    if (SQL.Eof() ||
        SQL.Fields(0).AsUTF8String().replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed() !=
          Script.mid(Body, End - Body).replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed())
      return false;
  }
  return DB.ReadFieldAsInteger(
           "select count(distinct trim(rdb$user)||rdb$privilege) from rdb$user_privileges where "
           "rdb$relation_name='CONNECTIONS' and (rdb$user='PUBLIC' and rdb$privilege='S' or "
           "rdb$user='DB_CONNECT0' and rdb$privilege in ('S','I','D') or "
           "rdb$user='DB_DISCONNECT0' and rdb$privilege in ('S','D'))") == 6;
}
}

namespace
{
// The caption of every message shown while a vault opens.
constexpr int OpenCaption = ErrorCaptionText;
// The status text while a backup copy is restored.
constexpr int RestoringText = /*lang*/ 3324;
// Why a vault does not open, and what the user is asked on the way.
constexpr int FileInUseText = /*lang*/ 2628;
constexpr int LockFilesUnusableText = /*lang*/ 3325;
constexpr int NoActiveAccountText = /*lang*/ 3322;
constexpr int AlreadyConnectedText = /*lang*/ 3307;
constexpr int UpgradeNeedsAdministratorText = /*lang*/ 2607;
constexpr int MasterPasswordText = /*lang*/ 90;
constexpr int WrongPasswordText = /*lang*/ 93;
constexpr int CodePageMismatchText = /*lang*/ 3326;
constexpr int ServerLoginText = /*lang*/ 3303;
constexpr int UnknownKeyFormText = /*lang*/ 3360;
constexpr int KeyCostTooHighText = /*lang*/ 3384;
constexpr int PleaseWaitText = /*lang*/ 6664;
// A typed master password's check shows its status window once it has run this long.
constexpr int CheckStatusDelayMs = 200;

// The code page of a Windows installation whose vaults open here.
const QByteArray WindowsCodePage = "windows-1252";
constexpr int CodePageNeededText = /*lang*/ 3329;

// A vault opened with its password's bytes in WindowsCodePage, not in the chosen page: the
// user is told which page it needs, once per vault while the program runs.
void TellCodePageNeeded(const QString& FileName, const QByteArray& Page)
{
  static std::mutex Lock;
  static QSet<QString> Told;
  {
    std::lock_guard Guard(Lock);
    if (Told.contains(FileName))
      return;
    Told.insert(FileName);
  }
  const QString Needed = QString::fromLatin1(WindowsCodePage);
  const QString Text = FormatText(GetLangStr(CodePageNeededText), {FileName, Needed, QString::fromLatin1(Page), Needed});
  if (IsMainThread())
    PromptMessageBox(Text, GetLangStr(OpenCaption), MB_OK | MB_ICONINFORMATION);
  else
    Data::LogAdd(Text);
}

// The program's own words for files that are no vault or cannot be used as one.
constexpr int NotAVaultText = /*lang*/ 3331;
constexpr int DamagedText = /*lang*/ 3332;
constexpr int UnreadableText = /*lang*/ 3333;
constexpr int ReadOnlyText = /*lang*/ 3336;

// True unless a local file's first bytes show that it is no database: a database begins with
// its header page, whose type is 1 and whose on-disk version carries the engine's mark. An
// empty file may be a vault whose writing was cut off.
bool BeginsLikeADatabase(const QString& FileName)
{
  QFile File(FileName);
  if (!ExtractServerName(FileName).isEmpty() || !File.open(QIODevice::ReadOnly))
    return true;
  const QByteArray Head = File.read(20);
  return Head.isEmpty() || (Head.size() == 20 && Head[0] == 1 && (static_cast<unsigned char>(Head[19]) & 0x80));
}

// The text for a file the engine refused to attach, 0 when the engine's own message is all
// that can be said.
int BadFileText(const Exception& Error, const QString& FileName)
{
  const auto* Fb = dynamic_cast<const EFbError*>(&Error);
  if (!Fb)
    return 0;
  if (Fb->HasCode(isc_bad_db_format))
    return NotAVaultText;
  // A file shorter than its pages say ("File size is less than expected"), unless it is too
  // short to be anything but another kind of file; or pages the engine finds broken.
  if (Fb->HasCode(isc_io_error) && Fb->HasCode(isc_random))
    return BeginsLikeADatabase(FileName) ? DamagedText : NotAVaultText;
  // A page whose flags say it is encrypted, in a vault no engine encrypts: a damaged page.
  if (Fb->HasCode(isc_db_corrupt) || Fb->HasCode(isc_bug_check) || Fb->HasCode(isc_no_crypt_plugin) ||
      Fb->HasCode(isc_decrypt_error))
    return DamagedText;
  // A folder, a file this user may not read, a database of another engine version.
  if (Fb->HasCode(isc_io_read_err) || Fb->HasCode(isc_io_access_err) || Fb->HasCode(isc_wrong_ods) ||
      Fb->HasCode(isc_badodsver))
    return UnreadableText;
  return 0;
}

// True for a local file that exists and that this process may not write: the owner's mode
// leaves it read-only, or its drive is mounted read-only.
bool IsReadOnlyFile(const QString& FileName)
{
  if (!ExtractServerName(FileName).isEmpty() || !QFileInfo(FileName).isFile())
    return false;
  if (::access(QFile::encodeName(FileName).constData(), W_OK) == 0)
    return false;
  return errno == EACCES || errno == EROFS || errno == EPERM;
}

// Copies a read-only vault into the data folder as a file of the user's own; false, with the
// reason shown, when that cannot be done.
bool CopyReadOnlyFile(const QString& FileName, QString& Copy)
{
  const QString Ext = Params::ProductInfo[Params::piFileExt];
  QString Base = QFileInfo(FileName).fileName();
  if (Base.endsWith(Ext, Qt::CaseInsensitive))
    Base.chop(Ext.size());
  const QString Folder = Params::DataFolder.isEmpty() ? QDir::homePath() + "/" : Params::DataFolder;
  QDir().mkpath(Folder);
  Copy = GetNewFileName(Folder + Base + "_copy" + Ext);
  if (!QFile::copy(FileName, Copy) || !QFile::setPermissions(Copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
  {
    QFile::remove(Copy);
    ShowOpenError("Cannot copy the database to \"" + Copy + "\".");
    return false;
  }
  return true;
}

// True unless the engine's error says something other than that the file is unusable: a right
// the account lacks, a row another connection holds, a lost connection or a server going down.
bool IsFileFault(const EFbError& Error)
{
  for (const intptr_t Code :
       {isc_no_priv, isc_login, isc_deadlock, isc_lock_conflict, isc_update_conflict, isc_lock_timeout, isc_shutdown,
        isc_att_shutdown, isc_conn_lost, isc_network_error, isc_net_connect_err, isc_net_read_err, isc_net_write_err})
    if (Error.HasCode(Code))
      return false;
  return true;
}

// Earlier versions replaced a compacted vault in two renames: the vault stepped aside to
// "<name>.replaced" (or "<name>-n.replaced") and the new file took its name. A process killed
// between the two left no file under the name; one killed before the aside copy was deleted left
// the old file, with every value the compaction meant to drop. The first comes back under the
// name, the second goes.
void RecoverSteppedAside(const QString& FileName)
{
  if (!ExtractServerName(FileName).isEmpty())
    return;
  const QFileInfo Info(FileName);
  QStringList Aside = QDir(Info.absolutePath())
                        .entryList({Info.fileName() + ".replaced", Info.fileName() + "-*.replaced"},
                                   QDir::Files | QDir::Hidden, QDir::Time);
  if (Aside.isEmpty())
    return;
  const QString Folder = IncludeTrailingPathDelimiter(Info.absolutePath());
  if (!Info.exists())
  {
    // The newest copy is the one the interrupted swap moved.
    const QString Back = Aside.takeFirst();
    if (!RenameDurably(Folder + Back, FileName))
      return;
    Data::LogAdd("The vault was taken back from \"" + Folder + Back + "\", where a cut-off compaction left it.");
  }
  for (const QString& Left : Aside)
    if (QFile::remove(Folder + Left))
      Data::LogAdd("The old copy \"" + Folder + Left + "\" that a cut-off compaction left was deleted.");
}

// True for a "name=value" line of a connection's parameters with that name, in any case.
bool IsParam(const QString& Line, const QString& Name)
{
  return Line.section('=', 0, 0).trimmed().compare(Name, Qt::CaseInsensitive) == 0;
}

// Replaces (or adds) a "name=value" line of a connection's parameters.
void SetParam(QStringList& Params, const QString& Name, const QString& Value)
{
  Params.removeIf([&](const QString& Line) { return IsParam(Line, Name); });
  Params << Name + "=" + Value;
}

// The bytes of a packed field value: records of an 8-digit field id and a 4-digit length, in
// upper-case hexadecimal. Any stored value decrypted with a wrong key fails this test.
bool LooksLikePackedFields(const QByteArray& Bytes)
{
  if (Bytes.size() < 12)
    return false;
  for (int I = 0; I < 12; ++I)
  {
    const char C = Bytes[I];
    if (!((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F')))
      return false;
  }
  return true;
}
}

// ---------------------------------------------------------------------------------------------
// TDatabase

TDatabase::TDatabase() : FAlertReceiver(std::make_unique<QObject>())
{
}

TDatabase::~TDatabase()
{
  FEvents.reset();
  Close();
}

void TDatabase::Close()
{
  FEventAlerts.clear();
  // The client cancels the listener when the connection closes; it is queued again on reopen.
  FEvents.reset();
  TDB::Close();
  FKeyParams.clear();
  FSecurityServiceEnabled = false;
  FBackupServiceEnabled = false;
}

void TDatabase::OpenDataBase()
{
  TDB::OpenDataBase();
  if (!FEventNames.isEmpty())
    StartEventListener();
}

bool TDatabase::Open(QString& FileName, const QString& DataPassword)
{
  qsizetype BackupMark = FileName.indexOf(QLatin1String(".backup_20"));
  if (BackupMark < 0)
    BackupMark = FileName.indexOf(QLatin1String(".backup_optimization"));
  if (BackupMark >= 0)
  {
    QString Target = FileName.left(BackupMark) + "_restored" + Params::ProductInfo[Params::piFileExt];
    if (ExtractServerName(Target).isEmpty())
    {
      if (!CheckFreeSpace(QFileInfo(Target).absolutePath(), GetFileSize(FileName)))
        return false;
      Target = GetNewFileName(Target);
    }
    {
      const TStatusText Status(QString(), GetLangStr(RestoringText), false);
      if (!Data::SetUserName(Target) || !InternalRestore(FileName, Target))
        return false;
    }
    FileName = Target;
  }
  RecoverSteppedAside(FileName);
  if (IsReadOnlyFile(FileName))
  {
    // The engine opens a vault for writing or not at all: a file this user may only read (or
    // one on a read-only drive) can be worked on only as a copy of the user's own.
    if (Data::MessageBox(GetLangStr(ReadOnlyText), GetLangStr(OpenCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return false;
    QString Copy;
    if (!CopyReadOnlyFile(FileName, Copy))
      return false;
    FileName = Copy;
  }
  if (!Data::SetUserName(FileName))
    return false;
  const Data::TServerLogin& Login = Data::CurrentLogin();
  return Open(FileName, Login.UserName, Login.Password, DataPassword);
}

bool TDatabase::Open(const QString& FileName, const QString& UserName, const QString& UserPassword,
                     const QString& DataPassword)
{
  SetParam(DBParams(), "user_name", UserName);
  SetParam(DBParams(), "password", UserPassword);
  for (int Attempt = 1;; ++Attempt)
  {
    try
    {
      TDB::Open(FileName);
      break;
    }
    catch (const Exception& E)
    {
      Close();
      const QString Message = E.Message();
      // A file that cannot be opened, or that another program holds open, may be free a
      // moment later: the user may try once more.
      const bool InUse = Message.contains(QLatin1String("Error while trying to open file")) ||
                         Message.contains(QLatin1String("Database already opened with engine instance"));
      if (InUse && Attempt == 1)
      {
        if (Data::MessageBox(GetLangStr(FileInUseText), GetLangStr(OpenCaption), MB_OKCANCEL | MB_ICONERROR) == IDOK)
          continue;
        return false;
      }
      if (!InUse && Message.startsWith(QLatin1String("lock manager error")))
        ShowOpenError(GetLangStr(LockFilesUnusableText));
      else if (!InUse && Message.startsWith(QLatin1String("Your user name and password are not defined.")))
        ShowOpenError(GetLangStr(NoActiveAccountText));
      else if (const int Text = InUse ? 0 : BadFileText(E, FileName))
        ShowOpenError(GetLangStr(Text) + "\n\n" + Message);
      else
        ShowOpenError(Message);
      return false;
    }
  }
  try
  {
    return OpenForUser(FileName, UserName, DataPassword);
  }
  catch (const EFbError& E)
  {
    // An engine error while the vault is read for the open comes from a page it cannot use:
    // the user is sent to a backup copy instead of meeting the same failure at every start.
    Close();
    if (!IsFileFault(E))
      throw;
    const int Text = BadFileText(E, FileName);
    ShowOpenError(GetLangStr(Text ? Text : DamagedText) + "\n\n" + E.Message());
    return false;
  }
  catch (...)
  {
    Close();
    throw;
  }
}

bool TDatabase::OpenForUser(const QString& FileName, const QString& UserName, const QString& DataPassword)
{
  if (!Params::ProgramFolder.isEmpty())
    QFile::remove(Params::ProgramFolder + "firebird.log");
  const bool IsSYSDBA = UserName.compare(EmbeddedUser, Qt::CaseInsensitive) == 0;
  if (!CheckVaultAndAccount(IsSYSDBA) || !CheckMasterPassword(FileName, DataPassword) || !CheckSchema(FileName))
    return false;
  // Nothing is written into the file before it passed the checks above: a damaged or foreign
  // file is left as it was found.
  RepairConnections(FileName, IsSYSDBA);
  if (!AcceptSameUserTwice())
    return false;
  PrepareUserSession();
  return true;
}

// The file is a vault, checked (and mended) when it was not closed cleanly, and the user's
// account is active.
bool TDatabase::CheckVaultAndAccount(bool IsSYSDBA)
{
  // Another program's database is left exactly as it is: the repairs below would write into it.
  if (!IsVault())
  {
    Close();
    ShowOpenError(GetLangStr(NotAVaultText));
    return false;
  }

  // Backups and validation go through the engine's services, which a server offers its
  // administrator only.
  FBackupServiceEnabled = IsSYSDBA && ServiceAnswers(0);
  // After a failed backup or an unclean close the file is checked (and mended) before use.
  if (FBackupServiceEnabled && IsMainThread() && (Params::Backup.Error || !Params::Files.FileClosed) && !CheckError())
  {
    Close();
    return false;
  }
  Params::Backup.Error = false;

  if (ReadFieldAsInteger("select UserActive from " + Data::OwnUserRow(*this) + " /*$NoCr*/") != 1)
  {
    Close();
    ShowOpenError(GetLangStr(NoActiveAccountText));
    return false;
  }
  return true;
}

// The vault's schema is this program's, upgraded when older; false, with the vault closed and
// the reason shown, when it cannot be used.
bool TDatabase::CheckSchema(const QString& FileName)
{
  Access::UserMask = -1;
  Access::WriteAccessMask = -1;
  int DBVersion = 0;
  bool Usable;
  try
  {
    Usable = CheckVersion(DBVersion);
  }
  catch (const EFbError& E)
  {
    // A page the engine cannot use, met on the way, is damage of the file: the open says so in
    // its own words. A step of the upgrade that failed is none: its error passes on as it is.
    if (BadFileText(E, FileName))
      throw;
    throw Exception(E.Message());
  }
  if (!Usable)
  {
    if (DBVersion <= 0)
    {
      Close();
      ShowOpenError(GetLangStr(DamagedText));
    }
    else if (DBVersion > Data::SchemaVersion)
    {
      const QString Text = FormatText(GetLangStr(IsMainThread() ? 193 : 2613),
                                      {Params::ProductInfo[Params::piVersion], FileName,
                                       QString::number(DBVersion / 16), QString::number(DBVersion % 16)});
      Close();
      if (!IsMainThread())
        throw Exception(Text);
      ShowOpenError(Text);
    }
    else if (UserID() != 1)
    {
      Close();
      ShowOpenError(GetLangStr(UpgradeNeedsAdministratorText));
    }
    else
      Close();  // the safety copy was cancelled, or the refusal has been shown
    return false;
  }
  return true;
}

// Forced writes back on and indexes built after an unfinished bulk write, and the connection
// table mended.
void TDatabase::RepairConnections(const QString& FileName, bool IsSYSDBA)
{
  // A large write (TBulkWrite) that a killed process left unfinished would leave the vault
  // without forced writes: every later commit could be lost with the power.
  if (IsSYSDBA && ExtractServerName(FileName).isEmpty() && !DB().ForcedWrites() && OtherAttachments() == 0)
    ReopenWithForcedWrites(true);
  // It can also leave indexes it had set aside inactive: every look-up by them would read the
  // whole table.
  if (IsSYSDBA && ExtractServerName(FileName).isEmpty())
    TBulkWrite::RestoreIndexes(*this);

  // The connection table and its triggers: made again when missing, and cleared of rows that
  // no live process owns (the embedded engine reports no process id).
  if (IsSYSDBA)
  {
    bool Repair;
    try
    {
      Repair = ReadFieldAsInteger("select count(idConnection) from Connections where RemotePID is null") >= 1;
    }
    catch (const Exception&)
    {
      Repair = true;
    }
    // The embedded engine records no process id, so this runs at every open of a local vault:
    // the table and its triggers are made again only when they are not as the script makes
    // them.
    const QString Script = LoadResourceScript("ConnectionsScript");
    bool InPlace = false;
    if (Repair)
      try
      {
        InPlace = DatabaseOpening::ConnectionTriggersInPlace(*this, Script);
      }
      catch (const EFbError& E)
      {
        if (IsFileFault(E))
          throw;
      }
    if (Repair)
      ExecSQLStrings(1,
                     (InPlace ? QString()
                              : "CREATE TABLE CONNECTIONS (IDCONNECTION INTEGER, USERNAME VARCHAR(31), CONNECTTIME "
                                "TIMESTAMP, REMOTEADDR VARCHAR(255), REMOTEPID INTEGER, REMOTEPROCESS VARCHAR(255));\n"
                                "COMMIT;\n" +
                                  Script + "\n") +
                       "delete from Connections where RemotePID is null;",
                     false, true);
  }
}

// Asks whether to go on when the same user is connected already; false closes the vault.
bool TDatabase::AcceptSameUserTwice()
{
  if (Params::Options.DBSameUserWarning)
  {
    int SameUser = 0;
    try
    {
      SameUser = ReadFieldAsInteger("select count(idConnection) from Connections where UserName=User");
    }
    catch (const Exception&)
    {
      // Without the connection table there is nothing to warn about.
    }
    if (SameUser >= 2)
    {
      if (!IsMainThread())
        throw Exception(GetLangStr(AlreadyConnectedText));
      bool Show = true;
      IPrompt* Prompt = GetPrompt();
      const bool Go = Prompt && Prompt->ShowMessage(GetLangStr(OpenCaption), GetLangStr(AlreadyConnectedText), Show);
      Params::Options.DBSameUserWarning = Show;
      if (!Go)
      {
        Close();
        return false;
      }
    }
  }

  return true;
}

// The user's rights, rows and settings read or made for the session.
void TDatabase::PrepareUserSession()
{
  // Only the administrator may alter the schema's triggers.
  if (UserID() == 1)
    ReactivateTriggers();
  Data::StoreDBVersions(*this);
  ReadUserRights();
  // Items are shared with some users only on a server vault that more than one user may open.
  Access::IsNetworked = !ExtractServerName(DatabaseName()).isEmpty();
  Access::MultiUser =
    Access::IsNetworked && ReadFieldAsInteger("select count(*) from UserView /*$NoCr*/") > 1;
  // The administrator of a server vault manages the server's accounts of its users.
  if (UserID() == 1 && Access::IsNetworked)
    FSecurityServiceEnabled = ServiceAnswers(isc_action_svc_display_user);

  // Both of the user's rows below are looked for in one statement: a statement's preparation
  // costs the open more than either read. Adding the one row touches nothing the other reads.
  bool ParamRowMissing = false, ContactLayoutMissing = false;
  {
    TSQL& SQL = ExecReadSQL("select (select count(*) from ParamView),(select first 1 idField from FieldEditView "
                            "where idTable=1 and idParent=1) from rdb$database");
    TStatementCloser Closer(SQL);
    ParamRowMissing = SQL.Fields(0).AsInteger() == 0;
    ContactLayoutMissing = SQL.Fields(1).IsNull() || SQL.Fields(1).AsInteger() < 1;
  }
  // The user's row may exist with its values still NULL: only a missing row is added.
  if (ParamRowMissing)
    ExecWriteSQL(1, "insert into ParamView (ViewMode,ToDosViewMode) values(0,1)", false);

  // A user's contact list layout for the contact editor starts as a copy of the list's own.
  if (ContactLayoutMissing)
    ExecSQLStrings(1,
                   "insert into FieldEditView(idField,Visible,Width,FieldIndex,idTable,idParent) "
                   "select idField,Visible,Width,FieldIndex,1,1 from FieldFullView where idTable=1 and idParent=0 "
                   "and idField not in(select idField from FieldFullView where idTable=1 and idParent=1);"
                   "update FieldEditView set Visible=1 where idField=6 and idTable=1 and idParent=1",
                   false);
  LoadBackupState();
}

bool TDatabase::IsVault()
{
  // Every vault, of any version, has the table of its parameter row and the users' table.
  return ReadFieldAsInteger("select count(*) from rdb$relations where rdb$system_flag=0 and "
                            "rdb$relation_name in ('DBPARAMS','USERS')") == 2;
}

bool TDatabase::CheckMasterPassword(const QString& FileName, const QString& DataPassword)
{
  int64_t StoredHash = 0;
  int CryptoAlg = 0;
  {
    TSQL& SQL = ExecReadSQL("select PasswordHash,CryptoAlg from DBParams");
    TStatementCloser Closer(SQL);
    if (!SQL.Eof())
    {
      StoredHash = SQL.Fields(0).IsNull() ? 0 : SQL.Fields(0).AsInt64();
      CryptoAlg = SQL.Fields(1).IsNull() ? 0 : SQL.Fields(1).AsInteger();
    }
  }
  if (StoredHash == 0)
    return true;
  const QString KeyParams = ReadKeyParams();
  if (!KeyParams.isEmpty())
    return CheckHardenedPassword(FileName, DataPassword, KeyParams, StoredHash, CryptoAlg);

  QString Password = DataPassword;
  bool Asked = false;
  while (Data::GetPasswordHash(Password) != StoredHash)
  {
    if (Asked)
      Data::MessageBox(GetLangStr(WrongPasswordText), GetLangStr(OpenCaption), MB_OK | MB_ICONERROR);
    if (!IsMainThread())
      throw Exception(GetLangStr(WrongPasswordText));
    IPrompt* Prompt = GetPrompt();
    Password.clear();
    if (!Prompt || !Prompt->InputPassword(FileName, Password, GetLangStr(MasterPasswordText)))
    {
      Close();
      return false;
    }
    Asked = true;
  }
  // The check value comes from the password itself, the key from its bytes in the code page
  // of plain texts: under another code page the check passes while the key is wrong. A vault
  // whose password was set where that page was windows-1252 (a Windows installation) opens with
  // those bytes, and the user learns once which page it needs.
  const QByteArray Page = Fb::AnsiCodePage();
  QByteArray Key;
  if (Fb::EncodeCodePage(Page, Password, Key))
  {
    SetPassword(Key, CryptoAlg);
    if (DecryptionVerified())
      return true;
  }
  QByteArray WindowsKey;
  if (Page.compare(WindowsCodePage, Qt::CaseInsensitive) != 0 && Fb::EncodeCodePage(WindowsCodePage, Password, WindowsKey)
      && WindowsKey != Key)
  {
    SetPassword(WindowsKey, CryptoAlg);
    if (DecryptionVerified())
    {
      TellCodePageNeeded(FileName, Page);
      return true;
    }
  }
  Close();
  ShowOpenError(GetLangStr(CodePageMismatchText));
  return false;
}

bool TDatabase::HasKeyParamsColumn()
{
  return ReadFieldAsInteger("select count(*) from rdb$relation_fields where rdb$relation_name='DBPARAMS' and "
                            "rdb$field_name='KEYPARAMS'") > 0;
}

QString TDatabase::ReadKeyParams()
{
  // Read before the schema is brought up to date: a vault made before the column is legacy.
  if (!HasKeyParamsColumn())
    return QString();
  return ReadFieldAsString("select KeyParams from DBParams /*$NoCr*/").trimmed();
}

bool TDatabase::CheckHardenedPassword(const QString& FileName, const QString& DataPassword, const QString& KeyParams,
                                      int64_t StoredHash, int CryptoAlg)
{
  bool TooCostly = false;
  const std::optional<MasterKey::TParams> Params = MasterKey::TParams::FromText(KeyParams, &TooCostly);
  if (!Params)
  {
    // A cost beyond any this program makes comes from a damaged or hostile file: no derivation
    // runs for it.
    Close();
    ShowOpenError(GetLangStr(TooCostly ? KeyCostTooHighText : UnknownKeyFormText));
    return false;
  }
  QString Password = DataPassword;
  bool Asked = false;
  MasterKey::TKey Key;
  for (;;)
  {
    // A wrong guess costs the whole derivation, here as anywhere else.
    if (Asked || !Password.isEmpty())
    {
      // A typed password is checked under a status window, as the derivation takes its half
      // second; one handed over (a reopen) may run under an operation's own report.
      std::optional<TStatusText> Status;
      if (Asked && IsMainThread())
        Status.emplace(CheckStatusDelayMs, QString(), GetLangStr(PleaseWaitText), false);
      Key = MasterKey::DeriveServed(Password, *Params);
      MasterKey::WipeText(Password);
      if (Key.Check == StoredHash)
        break;
    }
    if (Asked)
      Data::MessageBox(GetLangStr(WrongPasswordText), GetLangStr(OpenCaption), MB_OK | MB_ICONERROR);
    if (!IsMainThread())
      throw Exception(GetLangStr(WrongPasswordText));
    IPrompt* Prompt = GetPrompt();
    if (!Prompt || !Prompt->InputPassword(FileName, Password, GetLangStr(MasterPasswordText)))
    {
      MasterKey::WipeText(Password);
      Close();
      return false;
    }
    Asked = true;
  }
  // The connection keeps the derived key, never the password: worker connections and
  // reconnects are keyed from it.
  SetPassword(Key.Key, CryptoAlg);
  FKeyParams = KeyParams;
  return true;
}

bool TDatabase::PasswordMatches(const QString& Password)
{
  if (FReadPassword.isEmpty())
    return true;
  if (!FKeyParams.isEmpty())
  {
    const std::optional<MasterKey::TParams> Params = MasterKey::TParams::FromText(FKeyParams);
    return Params && MasterKey::DeriveServed(Password, *Params).Key == FReadPassword;
  }
  QByteArray Bytes;
  return Fb::EncodeCodePage(Fb::AnsiCodePage(), Password, Bytes) && Bytes == FReadPassword;
}

TKeyForm TDatabase::DefaultKeyForm() const
{
  if (!FKeyParams.isEmpty())
    return kfHardened;
  if (!TDB::Password().isEmpty())
    return kfLegacy;
  return Params::Security.CompatibleVaults ? kfLegacy : kfHardened;
}

bool TDatabase::DecryptionVerified()
{
  TSQL& SQL = ExecReadSQL(
    "select first 1 FieldsData from PassEntryEditView where FieldsData is not null and char_length(FieldsData)>=12");
  TStatementCloser Closer(SQL);
  return SQL.Eof() || LooksLikePackedFields(SQL.Fields(0).AsBytes());
}

void TDatabase::ReadUserRights()
{
  TSQL& SQL = ExecReadSQL(
    "select UserMask,WriteAccessMask,FullAccess,EditCategory,EditContField,EditNoteIcon from " + Data::OwnUserRow(*this) +
    " /*$NoCr*/");
  TStatementCloser Closer(SQL);
  if (!SQL.Eof())
  {
    const auto Flag = [&SQL](int Index) { return !SQL.Fields(Index).IsNull() && SQL.Fields(Index).AsInteger() == 1; };
    Access::UserMask = SQL.Fields(0).AsInt64();
    Access::WriteAccessMask = SQL.Fields(1).AsInt64();
    Access::FullAccess = Flag(2);
    Access::NoEditCategory = !Flag(3);
    Access::NoEditContField = !Flag(4);
    Access::NoEditNoteIcon = !Flag(5);
  }
}

void TDatabase::LoadBackupState()
{
  // The user's own parameters; their names are stored encrypted like every text.
  const auto Param = [this](const char* Name) -> QString {
    TSQL& SQL = PrepareReadSQL("select Text,Text2 from Param2View where Name=:P0 and idParent=:P1");
    TStatementCloser Closer(SQL);
    QByteArray Key = QByteArray(Name);
    EncodeBuffer(Key.data(), Key.size());
    SQL.Params(0).SetAsBytes(Key);
    SQL.Params(1).SetAsInt64(0);
    SQL.ExecQuery();
    return SQL.Eof() ? QString() : QString::fromUtf8(SQL.Fields(0).AsBytes() + SQL.Fields(1).AsBytes());
  };
  const TDateTime Year2020 = TDateTime::FromQDate(QDate(2020, 1, 1));
  FBackupLast = Year2020 + Param("BackupLast").toLongLong() / 1440.0;
  FBackupSize = Param("BackupSize").toLongLong();
}


QStringList TDatabase::ServiceLogin() const
{
  QStringList Login;
  for (const QString& Line : DBParams())
    if (IsParam(Line, "user_name") || IsParam(Line, "password"))
      Login << Line;
  return Login;
}

bool TDatabase::ServiceAnswers(unsigned char Action)
{
  try
  {
    TFbService Service;
    Service.ServerName = ExtractServerName(DatabaseName());
    Service.Params = ServiceLogin();
    Service.Attach();
    if (Action)
      Service.Start(TFbServiceRequest(Action));
    Service.Detach();
    return true;
  }
  catch (const Exception&)
  {
    return false;
  }
}

int TDatabase::GetConnectionsCount()
{
  try
  {
    return ReadFieldAsInteger("select count(distinct RemotePID) from Connections");
  }
  catch (const Exception&)
  {
    return ReadFieldAsInteger("select count(distinct MON$USER) from MON$ATTACHMENTS where MON$SYSTEM_FLAG=0");
  }
}

// ---------------------------------------------------------------------------------------------
// Event alerts

void TDatabase::AddEventAlert(const QString& EventName, TOnEventAlertP1 OnAlert)
{
  AddEventAlert(EventName, reinterpret_cast<const void*>(OnAlert), [OnAlert](const QString& Name) { OnAlert(Name); });
}

void TDatabase::AddEventAlert(const QString& EventName, TOnEventAlertP2 OnAlert)
{
  AddEventAlert(EventName, reinterpret_cast<const void*>(OnAlert), [OnAlert](const QString&) { OnAlert(); });
}

void TDatabase::AddEventAlert(const QString& EventName, const void* Key, std::function<void(const QString&)> OnAlert)
{
  for (const TEventAlert& Alert : FEventAlerts)
    if (Alert.Key == Key)
      return;
  QStringList Names;
  SetTextToStrings(Names, EventName);
  FEventAlerts.push_back({Names, Key, std::move(OnAlert)});
  RegisterEvents(EventName);
}

void TDatabase::RegisterEvents(const QString& EventNames)
{
  QStringList Names;
  SetTextToStrings(Names, EventNames);
  bool Added = false;
  for (const QString& Name : Names)
    if (!FEventNames.contains(Name))
    {
      FEventNames << Name;
      Added = true;
    }
  if (Added || !FEvents)
    StartEventListener();
}

void TDatabase::StartEventListener()
{
  FEvents.reset();
  if (!Connected() || FEventNames.isEmpty())
    return;
  QObject* Receiver = FAlertReceiver.get();
  FEvents = std::make_unique<TFbEvents>(DB(), FEventNames, [this, Receiver](const QStringList& Names) {
    // The client calls this on a thread of its own; the handlers belong to the main thread.
    // The receiver is destroyed with this object, which drops alerts still on their way.
    QMetaObject::invokeMethod(
      Receiver,
      [this, Names] {
        for (const QString& Name : Names)
          EventAlert(Name);
      },
      Qt::QueuedConnection);
  });
}

void TDatabase::EventAlert(const QString& EventName)
{
  if (FLocked || FEventAlerts.empty())
    return;
  // A handler may add another one; walk a copy.
  const std::vector<TEventAlert> Alerts = FEventAlerts;
  for (const TEventAlert& Alert : Alerts)
    if (Alert.Names.contains(EventName))
      Alert.Handler(EventName);
}

// ---------------------------------------------------------------------------------------------
// Module-level

namespace Data
{
TServerLogin& CurrentLogin()
{
  static TServerLogin Login;
  return Login;
}

bool SetUserName(const QString& FileName)
{
  TServerLogin& Login = CurrentLogin();
  if (ExtractServerName(GetIBFileName(FileName)).isEmpty())
  {
    Login = {EmbeddedUser, EmbeddedPassword};
    return true;
  }
  Login = {Params::Logins.ServerUser, Params::Logins.ServerPassword};
  if (!Login.Password.isEmpty())
    return true;
  if (!IsMainThread())
    throw Exception(GetLangStr(ServerLoginText));
  IPrompt* Prompt = GetPrompt();
  bool Remember = false;
  if (!Prompt || !Prompt->InputLogin(GetLangStr(ServerLoginText), Login.UserName, Login.Password, Remember))
    return false;
  Login.UserName = Login.UserName.toUpper();
  Params::Logins.ServerUser = Login.UserName;
  Params::Logins.ServerPassword = Remember ? Login.Password : QString();
  return true;
}

void StoreDBVersions(TDB& DB)
{
  const QString Version = Params::ProductInfo[Params::piVersion];
  QStringList Versions;
  SetTextToStrings(Versions, DB.ReadFieldAsString("select DBVersions from DBParams /*$NoCr*/"));
  if (Versions.contains(Version))
    return;
  Versions << Version;
  DB.StartTransaction(1);
  try
  {
    TSQL& SQL = DB.PrepareWriteSQL(1, "update DBParams set DBVersions=:P0 /*$NoCr*/");
    SQL.Params(0).SetAsString(Versions.join(", "));
    SQL.ExecQuery();
    DB.CommitTransaction(1);
  }
  catch (...)
  {
    DB.RollbackTransaction(1);
    throw;
  }
}

int64_t GetPasswordHash(const QString& Password)
{
  return GetStrHashInt64(Password);
}

MasterKey::TCost KeyCost()
{
  static std::mutex Lock;
  Params::TSecurityParams& Security = Params::Security;
  {
    std::lock_guard Guard(Lock);
    if (Security.KeyMemory != 0 && Security.KeyIterations != 0)
      return {Security.KeyMemory, Security.KeyIterations, 1};
  }
  // The first measure of a run takes a few derivations' time: on a thread of its own while the
  // window is served, and outside the lock, as the window's messages may ask again meanwhile.
  MasterKey::TCost Measured;
  TServedWork().Run([&Measured] { Measured = MasterKey::Calibrate(); });
  std::lock_guard Guard(Lock);
  if (Security.KeyMemory == 0 || Security.KeyIterations == 0)
  {
    Security.KeyMemory = Measured.MemoryKiB;
    Security.KeyIterations = Measured.Iterations;
  }
  return {Security.KeyMemory, Security.KeyIterations, 1};
}

bool PasswordSurvivesCodePage(const QString& Password)
{
  return Fb::AnsiCanHold(Password);
}

int MessageBox(const QString& Msg, const QString& Title, int Flags)
{
  if (!IsMainThread())
    throw Exception(Msg);
  return PromptMessageBox(Msg, Title, Flags);
}
}
