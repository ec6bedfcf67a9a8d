#include "foundation/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <optional>

#include "foundation/core/FileUtils.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/DatabaseOpening.h"
#include "foundation/db/ResourceScript.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/db/TemplateCompaction.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "platform/firebird/FbError.h"
#include "platform/firebird/FbService.h"

#include <sys/stat.h>

// Making a new vault, restoring one from a backup copy, and what the engine's services tell.

using DatabaseOpening::EmbeddedPassword;
using DatabaseOpening::EmbeddedUser;
using DatabaseOpening::ShowOpenError;

namespace
{
constexpr int DamagedBackupText = /*lang*/ 3334;
}

QString TDatabase::VaultTemplateFile()
{
  if (!QCoreApplication::instance())
    return QString();
  return QCoreApplication::applicationDirPath() + QStringLiteral("/NewVault.template");
}

void TDatabase::CreateDatabase(const QString& DatabaseName, const QString& Template)
{
  QString Name = DatabaseName;
  const bool ViaTemp = Params::IsPortable && !Params::DataFolder.isEmpty() &&
                       QDir(QFileInfo(DatabaseName).absolutePath()) == QDir(Params::DataFolder);
  if (ViaTemp)
    Name = Data::GetTempFileName(Params::ProductInfo[Params::piFileExt]);

  Close();
  const bool Local = ExtractServerName(Name).isEmpty();
  bool Copied = Local && !Template.isEmpty() && QFileInfo(Template).isFile() && TemplateCompaction::CopyVaultTemplate(Template, Name);
  DBParams() = QStringList{"user_name=" + EmbeddedUser, "password=" + EmbeddedPassword, "page_size=4096"};
  if (Copied)
  {
    // A template this engine cannot use (another on-disk version, a damaged file) leaves the
    // work to the script.
    try
    {
      TDB::Open(Name);
    }
    catch (const Exception& Error)
    {
      Data::LogAdd("The template of new vaults is unusable: " + Error.Message());
      Close();
      QFile::remove(Name);
      Copied = false;
    }
  }
  if (!Copied)
  {
    // The new file is written without waiting for the disk after each page: until it is whole
    // no one relies on it, and its end makes it durable at once.
    if (Local)
      DBParams() << "force_write=0";
    DB().DatabaseName = GetIBFileName(Name);
    DB().CreateDatabase();
    // Only the creation sets it: later connections to the file take the file's own setting.
    DBParams().removeAll("force_write=0");
  }
  try
  {
    if (!Copied)
    {
      // The engine makes the file readable by its group; a vault is its owner's alone, like
      // the settings and key files. Set before anything is written into it.
      if (Local && !QFile::setPermissions(Name, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception("Cannot make \"" + Name + "\" private to its owner.");
      StartTransaction(1);
      ExecSQLStrings(1, LoadResourceScript("NewDBScript"), true);
      ExecSQLStrings(1, LoadResourceScript("ConnectionsScript"), true);
      ExecSQLStrings(1, LoadResourceScript("EntrySetChangesScript"), true);
      // The scripts end with a commit of their own.
      if (!InTransaction(1))
        StartTransaction(1);
      QStringList IconIds;
      for (int Id = 0; Id < 73; ++Id)
        IconIds << QString::number(Id);
      ExecSQLBatch(1, "insert into NoteIcons (idNoteIcon,LastChanged) values(:P0,'1.1.1')", IconIds.join(','), true);
    }
    else
      StartTransaction(1);
    // Every vault has an id of its own, also one copied from the template.
    FidDB = CreateID(1);
    ExecWriteSQL(1, "update DBParams set ID=:P0", FidDB, true);
    CommitTransaction(1);
    if (Local && !Copied)
      ReopenWithForcedWrites(true);
  }
  catch (...)
  {
    Close();
    QFile::remove(Name);
    throw;
  }
  TDB::Close();
  if (ViaTemp && !QFile::rename(Name, DatabaseName))
  {
    QFile::remove(Name);
    throw Exception("Cannot move the new database to \"" + DatabaseName + "\".");
  }
  Params::Backup.Error = false;
  Params::Files.FileClosed = true;
}

namespace
{
// gbak's last step: a restore that did not say it is not complete, whatever else it said. A
// backup file cut short ends the service's output without an error line (the engine reports
// the missing end only on its own console).
const QLatin1String RestoreFinished("finishing, closing, and going home");

// The names that lines "gbak:    restoring trigger NAME" of a verbose restore name.
QString RestoredTrigger(const QString& Line)
{
  static const QLatin1String Mark("restoring trigger ");
  const qsizetype At = Line.indexOf(Mark);
  return At < 0 ? QString() : Line.mid(At + Mark.size()).trimmed();
}
}

QString TDatabase::CheckRestored(const QString& DatabaseName, const QStringList& Triggers)
{
  const Data::TServerLogin& Login = Data::CurrentLogin();
  TDB Restored;
  Restored.DBParams() = QStringList{"user_name=" + Login.UserName, "password=" + Login.Password};
  Restored.Open(GetIBFileName(DatabaseName));
  QString Problem;
  // An index whose rows could not be indexed stays switched off; the vault's schema has none.
  {
    TSQL& SQL = Restored.ExecReadSQL("select trim(rdb$index_name) from rdb$indices where coalesce(rdb$system_flag,0)=0 "
                                     "and rdb$index_inactive=1 /*$NoCr*/");
    TStatementCloser Closer(SQL);
    if (!SQL.Eof())
      Problem = "The index " + SQL.Fields(0).AsString() + " is inactive.";
  }
  if (Problem.isEmpty())
  {
    QStringList Present;
    TSQL& SQL = Restored.ExecReadSQL("select trim(rdb$trigger_name) from rdb$triggers "
                                     "where coalesce(rdb$system_flag,0)=0 /*$NoCr*/");
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      Present << SQL.Fields(0).AsString();
    for (const QString& Trigger : Triggers)
      if (!Present.contains(Trigger))
      {
        Problem = "The trigger " + Trigger + " is missing.";
        break;
      }
  }
  Restored.Close();
  return Problem;
}

void TDatabase::ReopenWithForcedWrites(bool On, int CachePages)
{
  CloseConnection();
  if (On)
    DB().FlushFile();
  const qsizetype Added = DBParams().size();
  DBParams() << (On ? QStringLiteral("force_write=1") : QStringLiteral("force_write=0"));
  // A large write through the engine's default cache of a few megabytes hands the same pages to
  // the system again and again and reads them back; its own cache keeps them until the end.
  if (!On)
    DBParams() << QStringLiteral("%1=%2").arg(QLatin1String(TFbDatabase::CachePagesParam)).arg(CachePages);
  const auto Forget = qScopeGuard([this, Added] { DBParams().erase(DBParams().begin() + Added, DBParams().end()); });
  OpenDataBase();
}

namespace
{
// Narrows the process's file creation mask for as long as it lives.
class TScopedUmask
{
public:
  explicit TScopedUmask(std::optional<mode_t> Mask)
  {
    if (Mask)
      FSaved = ::umask(*Mask);
  }
  ~TScopedUmask()
  {
    if (FSaved)
      ::umask(*FSaved);
  }
  TScopedUmask(const TScopedUmask&) = delete;
  TScopedUmask& operator=(const TScopedUmask&) = delete;

private:
  std::optional<mode_t> FSaved;
};
}

bool TDatabase::InternalRestore(const QString& BackupFile, const QString& DatabaseName)
{
  const Data::TServerLogin& Login = Data::CurrentLogin();
  const QString Target = ExtractDBFileName(DatabaseName);
  TFbService Service;
  Service.ServerName = ExtractServerName(DatabaseName);
  Service.Params = QStringList{"user_name=" + Login.UserName, "password=" + Login.Password};
  QString Error;
  bool Finished = false;
  bool Started = false;
  QStringList Triggers;
  // The embedded engine creates a local file with the modes the process allows; a restored
  // vault is its owner's alone from its first byte, also when the restore is cut off.
  const TScopedUmask Private(Service.ServerName.isEmpty() ? std::optional<mode_t>(077) : std::nullopt);
  try
  {
    Service.Attach();
    TFbServiceRequest Request(isc_action_svc_restore);
    Request.AddString(isc_spb_bkp_file, ExtractDBFileName(BackupFile));
    Request.AddString(isc_spb_dbname, Target);
    // A local target has a name no file has; on a server that cannot be seen from here, and a
    // file the server has there under that name is never replaced.
    Request.AddInt(isc_spb_options,
                   (Service.ServerName.isEmpty() ? isc_spb_res_replace : isc_spb_res_create) | isc_spb_res_use_all_space);
    Request.AddInt(isc_spb_res_buffers, 100);
    Request.AddInt(isc_spb_res_page_size, 4096);
    Request.AddTag(isc_spb_verbose);
    Service.Start(Request);
    Started = true;
    QString Line;
    while (Error.isEmpty() && Service.GetNextLine(Line))
    {
      if (Line.startsWith(QLatin1String("gbak: ERROR:")))
        Error = Line;
      else if (Line.contains(RestoreFinished))
        Finished = true;
      else if (const QString Trigger = RestoredTrigger(Line); !Trigger.isEmpty())
        Triggers << Trigger;
      // A restore takes as long as the backup before it: run from the main thread, it keeps
      // the windows painted and the progress moving meanwhile, as the backup does.
      if (const QCoreApplication* App = QCoreApplication::instance(); App && QThread::currentThread() == App->thread())
        QCoreApplication::processEvents();
    }
  }
  catch (const Exception& E)
  {
    Error = E.Message();
  }
  // The restored file is used only when it is whole: gbak went through to its last step, and
  // every trigger and index of the backup is there and in use.
  // A file that is no backup at all (an empty one a cut-off backup left) gets the program's
  // words too, not only the engine's.
  bool Damaged = !Error.isEmpty() && !LooksLikeBackup(BackupFile);
  if (Error.isEmpty() && !Finished)
  {
    Damaged = true;
    Error = "The restore ended before its last step.";
  }
  if (Error.isEmpty())
  {
    try
    {
      Error = CheckRestored(DatabaseName, Triggers);
    }
    catch (const Exception& E)
    {
      Error = E.Message();
    }
    Damaged = !Error.isEmpty();
  }
  if (Error.isEmpty())
  {
    // The engine makes the file readable by its group; a vault is its owner's alone.
    if (Service.ServerName.isEmpty())
      QFile::setPermissions(Target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
  }
  try
  {
    Service.Detach();
  }
  catch (const Exception&)
  {
    // The service is gone already; the restore's own error is what counts.
  }
  // A half-restored file is of no use to anyone.
  if (Service.ServerName.isEmpty() && Started)
    QFile::remove(Target);
  ShowOpenError(Damaged ? GetLangStr(DamagedBackupText) + "\n\n" + Error : Error);
  return false;
}
