/*
 * Moves a merge's files between memory and a WebDAV server by two separate paths. Index files go
 * through Load and Store, which share the tags and bytes remembered from the last read, so a Store
 * is tied to the version read only when a Load came first. Sub-folder files go through OpenFolder,
 * which keeps one client and its root object per folder. Queued files run on that client's workers
 * and leave their results in TQueued records, which FinishQueued gathers after waiting; the base
 * class does the same work at once in the caller's thread.
 */
#include "sync/cloud/CloudStore.h"

#include <QBuffer>

#include "foundation/crypto/Sha256Sum.h"
#include "foundation/net/WebDAV.h"
#include "sync/cloud/CloudSums.h"

struct TWebDAVCloudStore::TFolder
{
  // Guard is given Client, so it must stay declared after it: members are built in that order and
  // destroyed in reverse, so Guard goes while Client still exists.
  explicit TFolder(TCloudRun& Run) : Guard(Run, Client) {}
  TWebDAV Client;
  TCloudRun::TClientGuard Guard;
  TWDObject* Root = nullptr;
};

namespace
{
// Transfers at once for queued files, and how many may wait besides: each waiting file holds
// what its bytes are made of.
constexpr int QueuedStoreWorkers = 6;
// 4 * 6 = 24, compared with FInFlight, which counts files being sent as well as those waiting: a
// 25th file blocks its caller until one ends.
constexpr int QueuedStoreLimit = 4 * QueuedStoreWorkers;

// The answer is never empty, because an empty Error in an outcome stands for success.
QString QueuedStoreError(const std::exception& E)
{
  if (const auto* Own = dynamic_cast<const Exception*>(&E); Own && !Own->Message().isEmpty())
    return Own->Message();
  const QString Text = QString::fromUtf8(E.what());
  return Text.isEmpty() ? QStringLiteral("Unknown error") : Text;
}

void MeasureQueuedBytes(const QByteArray& Bytes, ICloudStore::TQueuedOutcome& Outcome)
{
  Outcome.Size = Bytes.size();
  Outcome.SHA256 = TSha256Sum::HexOf(Bytes);
}
}

void ICloudStore::QueueStoreFile(const QString& Folder, const QString& Name, TMakeBytes Make)
{
  TQueuedOutcome& Outcome = FStoredAtOnce[Folder][Name];
  try
  {
    // An error from Make leaves Size and SHA256 untouched, while one from StoreFile comes after
    // they are filled in, so Error alone tells whether the file was stored.
    const QByteArray Bytes = Make();
    MeasureQueuedBytes(Bytes, Outcome);
    StoreFile(Folder, Name, Bytes);
  }
  catch (const std::exception& E)
  {
    Outcome.Error = QueuedStoreError(E);
  }
}

std::map<QString, ICloudStore::TQueuedOutcome> ICloudStore::FinishQueued(const QString& Folder)
{
  // Empties the folder's entry as it answers, so a second call does not report the same files
  // again.
  return std::exchange(FStoredAtOnce[Folder], {});
}

// A file on its way: what makes its bytes, then the bytes while they are sent.
struct TWebDAVCloudStore::TQueued
{
  QString Folder;
  QString Name;
  TMakeBytes Make;
  QByteArray Bytes;
  QBuffer Stream;
  TWDObject* Object = nullptr;
  bool New = false;  // the object was made for it: it names no file until the transfer ends well
  TQueuedOutcome Outcome;
};

TWebDAVCloudStore::TWebDAVCloudStore(TCloudRun& Run) : FRun(Run) {}

TWebDAVCloudStore::~TWebDAVCloudStore() = default;

TWebDAVCloudStore::TFolder& TWebDAVCloudStore::OpenFolder(const QString& Folder)
{
  // A reference to the map's slot: it stays null when anything below throws, so the next call
  // starts afresh instead of meeting a half-made folder.
  std::unique_ptr<TFolder>& Open = FFolders[Folder];
  if (Open)
    return *Open;
  auto Made = std::make_unique<TFolder>(FRun);
  CloudFiles::SetupClient(FRun, Made->Client, QString());
  Made->Client.SetBaseURL(FRun.BaseURL + Folder + '/');
  try
  {
    Made->Root = Made->Client.GetRootObject();
  }
  catch (const EWebDAV& E)
  {
    if (!E.Message().contains(QLatin1String("404 Not Found")))
      throw;
    // Made in the cloud folder, then read as the folder it is.
    Made->Client.SetBaseURL(FRun.BaseURL);
    TWDObject* Parent = Made->Client.GetRootObject();
    if (!Parent)
      throw EWebDAV(QStringLiteral("The server names no folder at ") + FRun.BaseURL);
    try
    {
      Parent->CreateFolder(Folder);
    }
    catch (const EWebDAV& Refused)
    {
      // Another vault's run may have made it in the same moment; reading it below tells.
      if (!FolderMadeMeanwhile(Refused))
        throw;
    }
    // The client was pointed at the parent for the creation and has to be turned back before the
    // folder's own root is read.
    Made->Client.SetBaseURL(FRun.BaseURL + Folder + '/');
    Made->Root = Made->Client.GetRootObject();
  }
  if (!Made->Root)
    throw EWebDAV(QStringLiteral("The server names no folder at ") + FRun.BaseURL + Folder);
  Open = std::move(Made);
  return *Open;
}

QStringList TWebDAVCloudStore::ListFiles(const QString& Folder)
{
  TWDObject* Root = OpenFolder(Folder).Root;
  QStringList Names;
  for (int I = 0; I < Root->GetChildsCount(); ++I)
    if (TWDObject* Child = Root->GetChild(I); !Child->FIsFolder)
      Names << Child->GetFileName();
  return Names;
}

QString TWebDAVCloudStore::FolderTag(const QString& Folder)
{
  const TWDObject* Root = OpenFolder(Folder).Root;
  if (Root->FETag.isEmpty() || Root->FETag.startsWith(QLatin1String("W/")))
    return {};
  // The address is part of the tag, so two folders with equal ETags still give different answers.
  return FRun.BaseURL + Folder + u'=' + Root->FETag;
}

QByteArray TWebDAVCloudStore::LoadFile(const QString& Folder, const QString& Name)
{
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  LoadFileTo(Folder, Name, Stream, TCloudRun::MaxFileBytes);
  return Stream.data();
}

void TWebDAVCloudStore::LoadFileTo(const QString& Folder, const QString& Name, QIODevice& Stream, int64_t MaxBytes)
{
  TWDObject* File = OpenFolder(Folder).Root->FindChildObject(Name);
  if (!File)
    throw EWebDAV(QStringLiteral("The cloud folder holds no file ") + Folder + '/' + Name);
  File->DownloadFile(&Stream, nullptr, true, MaxBytes);
}

int64_t TWebDAVCloudStore::FileSize(const QString& Folder, const QString& Name)
{
  const TWDObject* File = OpenFolder(Folder).Root->FindChildObject(Name);
  // A folder of that name also gives -1, so 0 means an empty file.
  return File && !File->FIsFolder ? int64_t(File->FSize) : -1;
}

void TWebDAVCloudStore::StoreFile(const QString& Folder, const QString& Name, const QByteArray& Bytes)
{
  TWDObject* Root = OpenFolder(Folder).Root;
  if (TWDObject* File = Root->FindChildObject(Name))
  {
    QByteArray Data = Bytes;
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    File->UpdateFile(&Stream, nullptr, true);
  }
  else
    Root->UploadNewFile(Name, Bytes);
}

void TWebDAVCloudStore::StoreFileFrom(const QString& Folder, const QString& Name, QIODevice& Stream)
{
  // A caller that has just written the device leaves it at its end, and nothing would be sent from
  // there.
  Stream.seek(0);
  TWDObject* Root = OpenFolder(Folder).Root;
  if (TWDObject* File = Root->FindChildObject(Name))
    File->UpdateFile(&Stream, nullptr, true);
  else
    Root->UploadNewFile(Name, &Stream, true, nullptr);
}

void TWebDAVCloudStore::DeleteFile(const QString& Folder, const QString& Name)
{
  if (TWDObject* File = OpenFolder(Folder).Root->FindChildObject(Name))
    File->Delete();
}

// Waits for a free slot, records the file and hands it to the client without waiting for the
// transfer. Transfer errors land in the outcome, whereas OpenFolder can still throw here. The lock
// covers just FInFlight; FQueued and FFolders are changed without it, so queueing and finishing
// belong to one thread.
void TWebDAVCloudStore::QueueStoreFile(const QString& Folder, const QString& Name, TMakeBytes Make)
{
  TFolder& Open = OpenFolder(Folder);
  if (Open.Client.MaxThreads() < QueuedStoreWorkers)
    Open.Client.SetMaxThreads(QueuedStoreWorkers);
  {
    std::unique_lock Guard(FQueueLock);
    FQueueDone.wait(Guard, [this] { return FInFlight < QueuedStoreLimit; });
    // Counted before the hand-over, because FOnDone may count the file off as soon as UpdateFile
    // is called.
    ++FInFlight;
  }
  auto Made = std::make_unique<TQueued>();
  TQueued* File = Made.get();
  File->Folder = Folder;
  File->Name = Name;
  File->Make = std::move(Make);
  File->Object = Open.Root->FindChildObject(Name);
  if (!File->Object)
  {
    File->Object = Open.Root->NewFileObject(Name);
    File->New = true;
  }
  // The list holds pointers, so File stays valid for the handlers when the vector grows.
  FQueued.push_back(std::move(Made));
  // Both run on the transfer's worker; nothing else touches the file's fields meanwhile.
  File->Object->FOnStart = [File](TWDObject*, QIODevice*& Stream, void*&) {
    File->Bytes = File->Make();
    File->Make = nullptr;
    MeasureQueuedBytes(File->Bytes, File->Outcome);
    // The buffer and its bytes live in the record because the transfer reads them after this
    // handler has returned.
    File->Stream.setBuffer(&File->Bytes);
    File->Stream.open(QIODevice::ReadOnly);
    Stream = &File->Stream;
  };
  File->Object->FOnDone = [this, File](TWDObject*, const QString& Error) {
    File->Outcome.Error = Error;
    // Cleared here too, for a transfer that ended without FOnStart having run.
    File->Make = nullptr;
    {
      std::lock_guard Guard(FQueueLock);
      --FInFlight;
    }
    FQueueDone.notify_all();
  };
  try
  {
    File->Object->UpdateFile(nullptr, nullptr, false);
  }
  catch (const std::exception& E)
  {
    File->Outcome.Error = QueuedStoreError(E);
    std::lock_guard Guard(FQueueLock);
    --FInFlight;
  }
}

std::map<QString, ICloudStore::TQueuedOutcome> TWebDAVCloudStore::FinishQueued(const QString& Folder)
{
  std::map<QString, TQueuedOutcome> Outcomes;
  // Looked up without OpenFolder, so asking about a folder that was never used sends nothing to
  // the server.
  const auto Open = FFolders.find(Folder);
  if (Open == FFolders.end() || !Open->second)
    return Outcomes;
  // Must come before the records are erased: the handlers reach them through the plain File
  // pointer.
  Open->second->Client.WaitAll();
  std::erase_if(FQueued, [&](const std::unique_ptr<TQueued>& File) {
    if (File->Folder != Folder)
      return false;
    File->Object->FOnStart = nullptr;
    File->Object->FOnDone = nullptr;
    // A new object whose transfer failed would otherwise stay in the listing, where
    // FindChildObject would take it for a stored file. One that was there before stays.
    if (!File->Outcome.Error.isEmpty() && File->New)
      File->Object->RemoveLocally();
    Outcomes[File->Name] = File->Outcome;
    return true;
  });
  return Outcomes;
}

QByteArray TWebDAVCloudStore::Load(const QString& FileName, bool Encrypted)
{
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  QString ETag;
  bool Found = false;
  CloudFiles::WebDAVLoadFile(FRun, FileName, Stream, Encrypted, &ETag, &Found);
  // Recorded before the sum check below, which may throw, so the tags and Found describe this read
  // even then.
  FETags[FileName] = ETag;
  FFound[FileName] = Found;
  if (ETag.startsWith(QLatin1String("W/")) && !Encrypted)
    FWeaklyRead[FileName] = Stream.data();
  else
    FWeaklyRead.remove(FileName);
  if (FRun.Sums && Found)
    FRun.Sums->Check(FileName, Stream.data());
  return Stream.data();
}

void TWebDAVCloudStore::Store(const QString& FileName, const QByteArray& Bytes, bool Encrypted)
{
  if (FRun.Sums)
    FRun.Sums->Announce(FileName, Bytes);
  QByteArray Data = Bytes;
  QBuffer Stream(&Data);
  Stream.open(QIODevice::ReadOnly);
  const auto Read = FETags.constFind(FileName);
  const auto Weak = FWeaklyRead.constFind(FileName);
  // A file that was not loaded gives null for both; one read with a strong tag gives null for the
  // bytes alone. The pointers lead into the maps, so the entries are removed after the call, and
  // they are kept when it throws.
  CloudFiles::WebDAVStoreFile(FRun, FileName, Stream, Encrypted, Read == FETags.constEnd() ? nullptr : &*Read,
                              Weak == FWeaklyRead.constEnd() ? nullptr : &*Weak);
  FETags.remove(FileName);
  FWeaklyRead.remove(FileName);
}

bool FolderMadeMeanwhile(const EWebDAV& Refused)
{
  // A match proves nothing by itself: OpenFolder reads the folder next, and that fails if it is
  // still missing.
  const QString& Status = Refused.Message();
  return Status.contains(QLatin1String("405")) || Status.contains(QLatin1String("403"));
}
