#include "sync/cloud/CloudStore.h"

#include <QBuffer>

#include "foundation/net/WebDAV.h"
#include "sync/cloud/CloudSums.h"

struct TWebDAVCloudStore::TFolder
{
  explicit TFolder(TCloudRun& Run) : Guard(Run, Client) {}
  TWebDAV Client;
  TCloudRun::TClientGuard Guard;
  TWDObject* Root = nullptr;
};

TWebDAVCloudStore::TWebDAVCloudStore(TCloudRun& Run) : FRun(Run) {}

TWebDAVCloudStore::~TWebDAVCloudStore() = default;

TWebDAVCloudStore::TFolder& TWebDAVCloudStore::OpenFolder(const QString& Folder)
{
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

QByteArray TWebDAVCloudStore::Load(const QString& FileName, bool Encrypted)
{
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  QString ETag;
  bool Found = false;
  CloudFiles::WebDAVLoadFile(FRun, FileName, Stream, Encrypted, &ETag, &Found);
  FETags[FileName] = ETag;
  FFound[FileName] = Found;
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
  CloudFiles::WebDAVStoreFile(FRun, FileName, Stream, Encrypted, Read == FETags.constEnd() ? nullptr : &*Read);
  FETags.remove(FileName);
}

bool FolderMadeMeanwhile(const EWebDAV& Refused)
{
  const QString& Status = Refused.Message();
  return Status.contains(QLatin1String("405")) || Status.contains(QLatin1String("403"));
}
