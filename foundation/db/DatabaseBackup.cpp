// TDatabase: backups with their rotation and upload, validation and repair, compaction.

#include "foundation/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/core/Clock.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/BackupThread.h"
#include "foundation/net/CloudBackupUpload.h"
#include "foundation/net/UsageReport.h"
#include "foundation/db/Logs.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/db/TemplateCompaction.h"
#include "platform/firebird/FbEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "platform/firebird/FbError.h"
#include "platform/firebird/FbService.h"

#include <fcntl.h>
#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(TDatabase::BackupIgnoreChecksums == isc_spb_bkp_ignore_checksums);
static_assert(TDatabase::BackupNoGarbageCollect == isc_spb_bkp_no_garbage_collect);

namespace
{
// The name the statistics give an online kind of backup ([Backup] OnlineType).
QString OnlineBackupKindName(int32_t OnlineType)
{
  static const char* const Names[] = {"Cloud", "GoogleDrive", "OneDrive", "Dropbox"};
  return OnlineType >= 0 && OnlineType < 4 ? QString::fromLatin1(Names[OnlineType]) : QString::number(OnlineType);
}

constexpr int BackupText = /*lang*/ 1425;
constexpr int CheckingText = /*lang*/ 2617;
constexpr int DamagedQuestion = /*lang*/ 2608;
constexpr int NotCheckedText = /*lang*/ 3335;
// The check's own process crashed on the file.
constexpr int CheckCrashedText = /*lang*/ 3380;
// Where the copy of the damaged file goes.
constexpr int SafetyCopyText = /*lang*/ 3385;
// The error of a validation run that found faults: gfix's "Summary of validation errors".
constexpr intptr_t ValidationSummaryCode = 335740952;
constexpr int StillDamagedQuestion = /*lang*/ 2609;
constexpr int RepairCaption = /*lang*/ 82;
constexpr int CloudLoginCaption = /*lang*/ 1412;
constexpr int OtherConnectionsCompactText = /*lang*/ 3342;

const QString BackupMark = QStringLiteral(".backup_");
// Added to a backup's name while it is written.
const QString PartExt = QStringLiteral(".part");

bool IsMainThread()
{
  const QCoreApplication* App = QCoreApplication::instance();
  return App && QThread::currentThread() == App->thread();
}

// Settings belong to the main thread: a worker hands its changes over.
void OnMainThread(std::function<void()> Change)
{
  if (IsMainThread() || !QCoreApplication::instance())
    Change();
  else
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(Change), Qt::QueuedConnection);
}

// Runs F on the main thread and waits for it (a prompt for a worker).
template <typename F>
void WaitOnMainThread(F&& Call)
{
  if (IsMainThread() || !QCoreApplication::instance())
    Call();
  else
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(Call), Qt::BlockingQueuedConnection);
}

QString DatabaseExt()
{
  return Params::ProductInfo[Params::piFileExt];
}

// The database file's name without its folder and extension.
QString BaseName(const QString& DatabaseName)
{
  QString Name = QFileInfo(ExtractDBFileName(DatabaseName)).fileName();
  if (Name.endsWith(DatabaseExt(), Qt::CaseInsensitive))
    Name.chop(DatabaseExt().size());
  return Name;
}

QString FolderOf(const QString& DatabaseName)
{
  const QString File = ExtractDBFileName(DatabaseName);
  const QString Server = ExtractServerName(DatabaseName);
  const QString Folder =
    IncludeTrailingPathDelimiter(Server.isEmpty() ? QFileInfo(File).absolutePath() : QFileInfo(File).path());
  return Server.isEmpty() ? Folder : Server + ":" + Folder;
}

// The scheduled backups of a vault in a folder, oldest first: BaseName + ".backup_20…" + the
// extension. Other vaults' backups, the compaction's and the repair's safety copies differ.
QStringList ScheduledBackups(const QString& Folder, const QString& BaseName)
{
  QStringList Result;
  const QString Prefix = BaseName + BackupMark + "20";
  for (const QString& File : FindFiles(Folder, "*" + DatabaseExt()))
  {
    const QString Name = QFileInfo(File).fileName();
    if (Name.startsWith(Prefix) && Name.endsWith(DatabaseExt()))
      Result << File;
  }
  Result.sort();
  return Result;
}

// Minutes from 1 January 2020, the form the per-user parameter "BackupLast" keeps.
const TDateTime Year2020 = TDateTime::FromQDate(QDate(2020, 1, 1));

// Writes the user's parameter Name (short values: Text alone) in a transaction of its own.
void StoreParam(TDB& DB, const QString& Name, const QString& Value)
{
  DB.StartTransaction(1);
  try
  {
    TSQL& Update = DB.PrepareWriteSQL(1, "update Param2View set Text=:P0,Text2=null where Name=:P1 and idParent=0");
    Update.Params(0).SetAsString(Value);
    Update.Params(1).SetAsString(Name);
    Update.ExecQuery();
    if (Update.RowsAffected() == 0)
    {
      TSQL& Insert = DB.PrepareWriteSQL(1, "insert into Param2View (Text,Name,idParent) values(:P0,:P1,0)");
      Insert.Params(0).SetAsString(Value);
      Insert.Params(1).SetAsString(Name);
      Insert.ExecQuery();
    }
    DB.CommitTransaction(1);
  }
  catch (...)
  {
    DB.RollbackTransaction(1);
    throw;
  }
}

// True when both folders lie on one volume (one free space for both).
bool SameVolume(const QString& A, const QString& B)
{
  return QStorageInfo(A).rootPath() == QStorageInfo(B).rootPath() &&
         QStorageInfo(A).device() == QStorageInfo(B).device();
}

// Whether this process has File open: a local vault's services run in its embedded engine.
bool ProcessHoldsOpen(const QString& File)
{
  const QString Target = QFileInfo(File).absoluteFilePath();
  for (const QFileInfo& Descriptor : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot))
    if (Descriptor.symLinkTarget() == Target)
      return true;
  return false;
}

void RemoveFile(const QString& FileName)
{
  if (ExtractServerName(FileName).isEmpty())
    QFile::remove(FileName);
}

// Makes FileName an empty file that only its owner may read and write, also when it exists.
void MakePrivateFile(const QString& FileName)
{
  const int File = ::open(QFile::encodeName(FileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (File < 0 || ::fchmod(File, 0600) != 0)
  {
    const QString Reason = QString::fromLocal8Bit(std::strerror(errno));
    if (File >= 0)
      ::close(File);
    throw Exception("Cannot create \"" + FileName + "\": " + Reason);
  }
  ::close(File);
}
}

// ---------------------------------------------------------------------------------------------
// Service runs

void TDatabase::CloseConnection()
{
  // The client cancels the listener with its connection; OpenDataBase queues it again.
  FEvents.reset();
  if (Connected())
    CloseDataBase();
}

void TDatabase::StartService(TFbService& Service, TFbServiceRequest& Request)
{
  Service.ServerName = ExtractServerName(DatabaseName());
  Service.Params = ServiceLogin();
  Service.Attach();
  Request.AddString(isc_spb_dbname, ExtractDBFileName(DatabaseName()));
  Service.Start(Request);
}

int64_t TDatabase::InternalBackup(const QString& FileName, unsigned Options)
{
  return ServiceBackup(FileName, Options) ? GetFileSize(FileName) : -1;
}

bool TDatabase::ServiceBackup(const QString& FileName, unsigned Options)
{
  bool Made = false;
  bool Error = false;
  std::unique_ptr<TLog> Log;
  if (Params::Sync.FullLogs)
  {
    try
    {
      Log = std::make_unique<TLog>("Backup");
    }
    catch (const ELogError&)
    {
      // The backup does not depend on its log.
    }
  }
  const auto AddLog = [&Log](const QString& Line) {
    if (Log)
      Log->Add(Line);
  };
  try
  {
    // The engine writes the file as it pleases (readable by its group and others); a copy of
    // the vault is its owner's alone like the vault, from its first byte: the service writes
    // into a file made here.
    if (ExtractServerName(FileName).isEmpty())
      MakePrivateFile(FileName);
    TFbService Service;
    TFbServiceRequest Request(isc_action_svc_backup);
    Request.AddString(isc_spb_bkp_file, ExtractDBFileName(FileName));
    if (Options)
      Request.AddInt(isc_spb_options, static_cast<int>(Options));
    Request.AddTag(isc_spb_verbose);
    StartService(Service, Request);
    bool Cancelled = false;
    QString Line;
    while (Service.GetNextLine(Line))
    {
      AddLog(Line);
      if (Line.startsWith(QLatin1String("gbak: ERROR:")))
        Error = true;
      if (IsMainThread())
        QCoreApplication::processEvents();
      if (StatusCancelled())
      {
        Cancelled = true;
        // The engine's backup opens its file once it is under way, and a service left before
        // that still opens it, after the removal below: an empty file stayed behind. So a
        // local backup is left once this process's engine holds the file, or has ended.
        if (ExtractServerName(FileName).isEmpty())
          while (!ProcessHoldsOpen(FileName) && Service.GetNextLine(Line))
          {
          }
        break;
      }
    }
    // Leaving the service stops a backup that still runs.
    Service.Detach();
    Made = !Error && !Cancelled;
    // The engine may report the end before its writer has closed the file: what is measured,
    // checked and renamed next must be the whole file.
    if (Made && ExtractServerName(FileName).isEmpty())
      for (int Wait = 0; Wait < 1000 && ProcessHoldsOpen(FileName); ++Wait)
        QThread::msleep(10);
  }
  catch (const Exception& E)
  {
    Error = true;
    AddLog("Error: " + E.Message());
  }
  Log.reset();
  OnMainThread([Error] { Params::Backup.Error = Error; });
  Data::LastBackupFailed = Error;
  if (!Made)
    RemoveFile(FileName);
  return Made;
}

bool TDatabase::OnlyWarnings(const QString& Report)
{
  // "Summary of validation errors", then a count per kind of finding: what a killed large write
  // leaves (pages it had taken and not yet linked, index pages it had not yet filled) counts as
  // a warning; anything else is an error.
  static const QRegularExpression Warning(QStringLiteral("^Number of [^:]* warnings\\s*:"));
  bool Warned = false;
  for (const QString& Line : Report.split(u'\n', Qt::SkipEmptyParts))
  {
    const QString Trimmed = Line.trimmed();
    if (Trimmed.startsWith(QLatin1String("Summary of validation")))
      continue;
    if (!Warning.match(Trimmed).hasMatch())
      return false;
    Warned = true;
  }
  return Warned;
}

bool TDatabase::Validate(unsigned Options, QString* Report, bool* Ran)
{
  // A local vault's check runs in the embedded engine, which crashes or never ends on some
  // damaged pages: it runs in a process of its own that can die alone. A server's check runs in
  // the server.
  const QString Checker = CheckerProgram();
  if (!ExtractServerName(DatabaseName()).isEmpty() || Checker.isEmpty())
    return ValidateHere(Options, Report, Ran);
  QProcess Process;
  Process.setProcessChannelMode(QProcess::SeparateChannels);
  Process.start(Checker, {QString::number(Options), ExtractDBFileName(DatabaseName())});
  QString Failure;
  if (!Process.waitForStarted(30000))
    Failure = Process.errorString();
  else
  {
    QByteArray Login;
    for (const QString& Line : ServiceLogin())
      Login += Line.toUtf8() + '\n';
    Process.write(Login);
    Process.closeWriteChannel();
    while (!Process.waitForFinished(50))
    {
      if (IsMainThread())
        QCoreApplication::processEvents();
      // Cancel in the status window (or the main thread's, for the check at open) stops a check
      // that does not end.
      if (FValidateCancel || (IsMainThread() && StatusCancelled()))
      {
        Process.kill();
        Process.waitForFinished(-1);
        break;
      }
    }
  }
  const QByteArray Output = Process.readAllStandardOutput();
  const qsizetype End = Output.indexOf('\n');
  const QList<QByteArray> Head = Output.left(End).split(' ');
  // The answer counts once its first line is out, also when the engine crashed afterwards, on
  // its way out of the process.
  if (Failure.isEmpty() && End > 0 && Head.size() == 2 && (Head[0] == "0" || Head[0] == "1"))
  {
    if (Report)
      *Report = QString::fromUtf8(Output.mid(End + 1));
    if (Ran)
      *Ran = Head[1] == "1";
    return Head[0] == "1";
  }
  // A check that crashed, was stopped or never started says nothing about the file.
  if (Failure.isEmpty())
    Failure = Process.exitStatus() == QProcess::CrashExit ? GetLangStr(CheckCrashedText) : Process.errorString();
  LogAdd("The vault could not be checked: " + Failure);
  if (Report)
    *Report = Failure;
  if (Ran)
    *Ran = false;
  return false;
}

QString TDatabase::CheckerProgram()
{
  if (!QCoreApplication::instance())
    return QString();
  const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/zelk-vault-check");
  return QFileInfo(Program).isExecutable() ? Program : QString();
}

bool TDatabase::ValidateHere(unsigned Options, QString* Report, bool* Ran)
{
  QStringList Output;
  QString Failure;
  bool Findings = false;
  try
  {
    TFbService Service;
    TFbServiceRequest Request(isc_action_svc_repair);
    Request.AddInt(isc_spb_options, static_cast<int>(Options));
    StartService(Service, Request);
    QString Line;
    while (Service.GetNextLine(Line))
    {
      Output << Line;
      if (IsMainThread())
        QCoreApplication::processEvents();
    }
    Service.Detach();
  }
  catch (const Exception& E)
  {
    // The engine reports what it found as the error of the run; an error is also all there
    // is when the check could not run at all. Neither is a clean bill, but only the first
    // says anything about the file.
    Failure = E.Message();
    const auto* Fb = dynamic_cast<const EFbError*>(&E);
    Findings = Fb && (Fb->HasCode(ValidationSummaryCode) || Fb->HasCode(isc_db_corrupt) || Fb->HasCode(isc_bug_check));
  }
  for (const QString& Line : Output)
    if (Line.contains(QLatin1String(": ")))
    {
      Failure += (Failure.isEmpty() ? QString() : QStringLiteral("\n")) + Line;
      Findings = true;
    }
  if (Report)
    *Report = Failure;
  if (Ran)
    *Ran = Failure.isEmpty() || Findings;
  return Failure.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Scheduled backups

bool TDatabase::LooksLikeBackup(const QString& FileName)
{
  if (!ExtractServerName(FileName).isEmpty())
    return true;
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    return false;
  // The first record: the backup's mark (0), then the attribute of its format (2) with a
  // value of four bytes.
  const QByteArray Head = File.read(3);
  return Head.size() == 3 && Head[0] == 0 && Head[1] == 2 && Head[2] == 4;
}

void TDatabase::WaitForBackup()
{
  while (BackupRunning())
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  QCoreApplication::processEvents();
}

TDatabase::TBackupJob TDatabase::CurrentBackupJob() const
{
  TBackupJob Job;
  Job.Settings = Params::Backup;
  Job.Folder = GetBackupFolder(DatabaseName());
  return Job;
}

void TDatabase::CheckStartBackup(bool Force)
{
  if (!FBackupServiceEnabled || !Connected() || BackupRunning())
    return;
  if (!Force && Clock::Now() - FBackupLast.load() <= Params::Backup.Interval / 24.0)
    return;
  TDBThread::Run<TBackupThread>(this, CurrentBackupJob());
}

void TDatabase::Backup()
{
  Backup(CurrentBackupJob());
}

void TDatabase::Backup(const TBackupJob& Job)
{
  if (!FBackupServiceEnabled)
    return;
  const Params::TBackupParams& Settings = Job.Settings;
  OnMainThread([] { Params::Backup.UploadError.clear(); });
  const QDateTime Start = Clock::CurrentDateTime();
  FBackupLast = TDateTime::FromQDateTime(Start);
  FBackupSize = -1;
  const QString Base = BaseName(DatabaseName());
  const QString File = Job.Folder + Base + BackupMark + Start.toString("yyyyMMdd_hhmm") + DatabaseExt();

  // The parameters go through a connection of this thread's own.
  std::unique_ptr<TDB> Own;
  const auto ParamDB = [&]() -> TDB& {
    if (IsMainThread())
      return *this;
    if (!Own)
      Own = CreateDB(*this);
    return *Own;
  };
  const int BackupType = Settings.OnlineType != -1 ? Settings.OnlineType + 2 : Settings.FolderType;
  const auto StoreBackupParams = [&](int Type) {
    TDB& DB = ParamDB();
    StoreParam(DB, "BackupLast", QString::number(Year2020.ToQDateTime().secsTo(FBackupLast.load().ToQDateTime()) / 60));
    StoreParam(DB, "BackupSize", QString::number(FBackupSize.load()));
    StoreParam(DB, "BackupType", QString::number(Type));
  };

  const TStatusText Status(QString(), GetLangStr(BackupText), true);
  if (IsMainThread())
    QCoreApplication::processEvents();
  // The backup is written under a name rotation does not count and takes its own name once it
  // is whole: a backup cut off by a kill or a full disk never pushes a good one out. Such a
  // leftover of this vault goes now; no other backup of it runs, the vault being this
  // process's.
  const bool Local = ExtractServerName(File).isEmpty();
  const QString Part = File + PartExt;
  if (Local)
    for (const QString& Left : FindFiles(Job.Folder, Base + BackupMark + "*" + DatabaseExt() + PartExt))
      QFile::remove(Left);
  bool Made = ServiceBackup(Local ? Part : File, 0);
  if (Made && Local && !RenameDurably(Part, File))
  {
    RemoveFile(Part);
    Made = false;
    OnMainThread([] { Params::Backup.Error = true; });
    Data::LastBackupFailed = true;
  }
  // A backup a server wrote into a folder of its own cannot be measured (nor uploaded) here.
  const int64_t Size = Made ? GetFileSize(File) : -1;
  bool Cancelled = StatusCancelled();
  QString UploadFailure;
  if (Made && !Cancelled)
  {
    if (Settings.FolderType != -1)
    {
      FBackupSize = Size;
      // Only good copies count: a file of a backup's name that is no backup (one an earlier
      // version left when it was cut off) is of no use and goes too.
      QStringList Good;
      for (const QString& Copy : ScheduledBackups(Job.Folder, Base))
        if (LooksLikeBackup(Copy))
          Good << Copy;
        else
          QFile::remove(Copy);
      while (Good.size() > std::max(Settings.Copies, 1))
        QFile::remove(Good.takeFirst());
      if (Settings.OnlineType != -1)
        StoreBackupParams(Settings.FolderType);
    }
    // The statistics count a use of the online kind set: a backup it was not uploaded to
    // because of too little space, a missing login, a cancel or an error is none.
    bool OnlineUsed = Settings.OnlineType != -1;
    if (Settings.OnlineType == 0 && !Settings.ZCLogin.isEmpty() && !Settings.ZCPassword.isEmpty() &&
        !Settings.ZCServer.isEmpty() && Size >= 0)
    {
      std::unique_ptr<TLog> UploadLog;
      if (Params::Sync.FullLogs)
      {
        try
        {
          UploadLog = std::make_unique<TLog>("BackupUpload");
        }
        catch (const ELogError&)
        {
        }
      }
      TCloudBackupUpload Upload;
      Upload.Server = Settings.ZCServer;
      Upload.Login = Settings.ZCLogin;
      Upload.Password = Settings.ZCPassword;
      Upload.Copies = Settings.Copies;
      Upload.Cancelled = [] { return StatusCancelled(); };
      if (UploadLog)
        Upload.OnLog = [&UploadLog](const QString& Text) { UploadLog->Add(Text); };
      Upload.OnLogin = [](QString& Login, QString& Password) {
        bool Given = false;
        WaitOnMainThread([&] { Given = InputZCLogin(Login, Password); });
        return Given;
      };
      const TCloudBackupUpload::TResult Result = Upload.Upload(File, Base);
      const QString Problem = Upload.UploadError;
      OnMainThread([Problem] { Params::Backup.UploadError = Problem; });
      if (Upload.UploadedSize >= 0)
        FBackupSize = Upload.UploadedSize;
      if (Result == TCloudBackupUpload::urFailed)
        UploadFailure = Problem;
      Cancelled = StatusCancelled();
      OnlineUsed = Result == TCloudBackupUpload::urDone && !Cancelled;
    }
    if (OnlineUsed)
      ReportUsage(QStringLiteral("Backup"), OnlineBackupKindName(Settings.OnlineType));
  }

  if (Settings.FolderType == -1 || Cancelled)
    RemoveFile(File);
  if (Cancelled)
    FBackupSize = -2;
  StoreBackupParams(BackupType);
  if (!UploadFailure.isEmpty())
    throw Exception(UploadFailure);
}

bool TDatabase::InputZCLogin(QString& Login, QString& Password)
{
  IPrompt* Prompt = GetPrompt();
  bool Remember = false;
  if (!Prompt || !Prompt->InputLogin(GetLangStr(CloudLoginCaption), Login, Password, Remember))
    return false;
  Params::Backup.ZCLogin = Login;
  Params::Backup.ZCPassword = Password;
  return !Password.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Compaction

bool TDatabase::RenameFile(const QString& From, const QString& To)
{
  return RenameDurably(From, To);
}

bool TDatabase::Compress(unsigned BackupOptions)
{
  if (!FBackupServiceEnabled)
    return false;
  const QString Name = DatabaseName();
  const bool Local = ExtractServerName(Name).isEmpty();
  const QString Base = BaseName(Name);
  const QString BackupFile = GetBackupFolder(Name) + Base + ".backup_optimization" + DatabaseExt();
  QString Restored = FolderOf(Name) + Base + "_restored" + DatabaseExt();
  if (Local)
  {
    // Another file of that name (a restored copy the user keeps) is never overwritten.
    Restored = GetNewFileName(Restored);
    const int64_t Size = GetFileSize(Name);
    const QString BackupVolume = QFileInfo(BackupFile).absolutePath();
    const QString DatabaseVolume = QFileInfo(Name).absolutePath();
    if (SameVolume(BackupVolume, DatabaseVolume))
    {
      if (!CheckFreeSpace(DatabaseVolume, 2 * Size))
        return false;
    }
    else if (!CheckFreeSpace(BackupVolume, Size) || !CheckFreeSpace(DatabaseVolume, Size))
      return false;
  }

  // What another connection writes after the backup would stay behind in the file that is
  // replaced: the vault must be this connection's alone, the program's own workers stopped.
  // (Called with the connection closed, at open, nothing else uses it yet.)
  std::optional<TThreadsStopped> Stopped;
  if (Connected())
  {
    Stopped.emplace(*this);
    RefuseOtherConnections(OtherConnectionsCompactText);
  }

  // Alerts of other connections while the file is swapped would reach handlers that read a
  // database about to be replaced; they are dropped until it is open again.
  const bool WasLocked = FLocked;
  FLocked = true;
  bool Replaced = false;
  try
  {
    CloseConnection();
    if (CompactFromTemplate(BackupOptions, Restored) ||
        (ServiceBackup(BackupFile, BackupOptions) && InternalRestore(BackupFile, Restored)))
    {
      if (!Local)
      {
        DB().DatabaseName = GetIBFileName(Restored);
        Replaced = true;
      }
      else
        Replaced = ReplaceFile(Name, Restored);
    }
  }
  catch (...)
  {
    RemoveFile(BackupFile);
    if (Local)
      RemoveFile(Restored);
    FLocked = WasLocked;
    OpenDataBase();
    throw;
  }
  RemoveFile(BackupFile);
  if (Local)
    RemoveFile(Restored);
  FLocked = WasLocked;
  OpenDataBase();
  return Replaced;
}

bool TDatabase::CompactFromTemplate(unsigned BackupOptions, const QString& Restored)
{
  // A repair's compaction reads a damaged file past its faults: only the backup does that.
  if (BackupOptions != 0 || !ExtractServerName(DatabaseName()).isEmpty())
    return false;
  const Data::TServerLogin& Login = Data::CurrentLogin();
  QString Why;
  if (TemplateCompaction::Rebuild(ExtractDBFileName(DatabaseName()), VaultTemplateFile(), Restored,
                                  {"user_name=" + Login.UserName, "password=" + Login.Password}, Why))
    return true;
  LogAdd("The vault is compacted through a backup: " + Why);
  return false;
}

bool TDatabase::ReplaceFile(const QString& Name, const QString& Restored)
{
  // One rename puts the new file over the old: whenever the process dies, the vault's name
  // holds one whole vault, the old one or the new one.
  return RenameFile(Restored, Name);
}

// ---------------------------------------------------------------------------------------------
// Validation and repair at open

bool TDatabase::ValidateOnThread()
{
  FValidateThreadRun = true;
  FValidateResult = false;
  FValidateRan = false;
  FValidateReport.clear();
  FValidateCancel = false;
  TDBThread::Run<TValidateThread>(this);
  while (FValidateThreadRun)
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
    if (StatusCancelled())
      FValidateCancel = true;
  }
  return FValidateResult;
}

bool TDatabase::CheckError()
{
  CloseConnection();
  bool Valid;
  {
    // A check the engine never ends can be stopped: the vault then opens unchecked.
    const TStatusText Status(QString(), GetLangStr(CheckingText), true);
    Valid = ValidateOnThread();
  }
  try
  {
    if (Valid)
    {
      OpenDataBase();
      return true;
    }
    // What a killed large write leaves is no damage the user need hear of: it is mended on
    // the way, and the vault opens.
    if (FValidateRan && OnlyWarnings(FValidateReport))
    {
      LogAdd("The vault's check after an unclean close found warnings, which are mended: " + FValidateReport);
      Validate(ValidateMend);
      OpenDataBase();
      return true;
    }
    // A check that could not run found nothing to repair: the user learns why it did not
    // run, and the vault opens as it is.
    if (!FValidateRan)
    {
      // Said only of a vault that does open: one the engine cannot open gets the open's
      // message alone, not "opened as it is" first.
      OpenDataBase();
      Data::MessageBox(GetLangStr(NotCheckedText) + "\n\n" + FValidateReport, GetLangStr(WarningCaptionText),
                       MB_OK | MB_ICONWARNING);
      return true;
    }
    const QString Name = DatabaseName();
    const bool Local = ExtractServerName(Name).isEmpty();
    const QString SafetyCopy = GetBackupFolder(Name) + BaseName(Name) + ".backup_repair_" +
                               Clock::CurrentDateTime().toString("yyyyMMdd_hhmm") + DatabaseExt() + ".bak";
    QString Question = GetLangStr(DamagedQuestion) + "\n\n" + FValidateReport;
    if (Local)
      Question += "\n\n" + FormatText(GetLangStr(SafetyCopyText), {SafetyCopy});
    if (Data::MessageBox(Question, GetLangStr(RepairCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    {
      OpenDataBase();
      return false;
    }
    if (Local)
    {
      // One safety copy is kept, the newest: each is a whole copy of the vault.
      for (const QString& Older :
           FindFiles(GetBackupFolder(Name), BaseName(Name) + ".backup_repair_*" + DatabaseExt() + ".bak"))
        QFile::remove(Older);
      if (!QFile::copy(Name, SafetyCopy))
        throw Exception("Cannot copy the database to \"" + SafetyCopy + "\".");
      QFile::setPermissions(SafetyCopy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    Validate(ValidateMend);
    if (Validate(ValidateCheck))
    {
      OpenDataBase();
      return true;
    }
    {
      const TStatusText Status(QString(), GetLangStr(CheckingText), false);
      Compress(BackupIgnoreChecksums | BackupNoGarbageCollect);
    }
    CloseConnection();
    bool Result = Validate(ValidateCheck, &FValidateReport);
    if (!Result)
      Result = Data::MessageBox(GetLangStr(StillDamagedQuestion) + "\n\n" + FValidateReport, GetLangStr(RepairCaption),
                                MB_YESNO | MB_ICONQUESTION) == IDYES;
    OpenDataBase();
    return Result;
  }
  catch (...)
  {
    if (!Connected())
      OpenDataBase();
    throw;
  }
}
