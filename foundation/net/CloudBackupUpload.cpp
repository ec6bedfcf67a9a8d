/*
 * Sends one backup file to a WebDAV service in pieces and then thins out the older backups there.
 * Upload compares the file size with the free space, creates the backups folder and settles a
 * refused login. SendChunks then fills a fresh upload folder and moves the result into place, and
 * PruneOldBackups runs only after that succeeded. One client serves the three stages, and each
 * points its base URL at its own folder before asking for the root object. Cancelling is polled
 * between steps and from the client's progress callback.
 */
#include "foundation/net/CloudBackupUpload.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>

#include "foundation/net/WebDAV.h"
#include "foundation/settings/LangStr.h"

namespace
{
const QString BackupsFolder = QStringLiteral("ZELK Backups");
const QString Unauthorized = QStringLiteral("HTTP/1.1 401 Unauthorized");
// The language text that tells of a login the service refused.
constexpr int LoginRefusedText = /*lang*/ 1037;

QString WithSlash(const QString& Url)
{
  return Url.endsWith('/') ? Url : Url + '/';
}
}

// The zero padding makes the order of the names as text equal to the order of the bytes. A full
// first chunk is "000000000000000-000000010485759"; the last offset is inclusive.
QString TCloudBackupUpload::ChunkName(int64_t First, int64_t Last)
{
  return QString::asprintf("%015lld-%015lld", static_cast<long long>(First), static_cast<long long>(Last));
}

QString TCloudBackupUpload::FilesRoot() const
{
  return WithSlash(Server) + "remote.php/dav/files/" + Login;
}

QString TCloudBackupUpload::UploadsRoot() const
{
  return WithSlash(Server) + "remote.php/dav/uploads/" + Login;
}

void TCloudBackupUpload::Log(const QString& Text)
{
  if (OnLog)
    OnLog(Text);
}

void TCloudBackupUpload::Setup(TWebDAV& Client) const
{
  Client.UserName = Login;
  Client.Password = Password;
  Client.ProxyServer = Proxy.Server;
  Client.ProxyPort = static_cast<uint16_t>(Proxy.Port);
  Client.ProxyUsername = Proxy.User;
  Client.ProxyPassword = Proxy.Password;
  Client.ProxyType = Proxy.ProxyType;
}

TCloudBackupUpload::TResult TCloudBackupUpload::Upload(const QString& FileName, const QString& BaseName)
{
  // Both results are reset so that a second call on the same object does not report the first
  // one's outcome.
  UploadError.clear();
  UploadedSize = -1;
  const int64_t Size = QFileInfo(FileName).size();
  TWebDAV Client;
  Setup(Client);
  Client.HideBinaryData = true;
  if (OnLog)
    Client.OnLog = [this](TWebDAV*, const QString& Text) { Log(Text); };
  Client.OnProgress = [this](TWDObject*, int64_t, int64_t, bool& Cancel) { Cancel = IsCancelled(); };
  Client.SetBaseURL(FilesRoot());

  try
  {
    TWDObject* Root = Client.GetRootObject();
    // A service without quotas reports none, or a negative number for "unlimited".
    const int64_t Available = Root ? Root->FAvailableBytes : -1;
    // A file exactly as large as the free space is refused too: 500 bytes with 500 available gives
    // "storage-500". The -1 of an unknown quota skips the test.
    if (Available >= 0 && Size >= Available)
    {
      UploadError = "storage-" + QString::number(Available);
      Log(UploadError);
      return urEndedEarly;
    }
    if (!Root)
      throw EWebDAV(QStringLiteral("The service names no folder at ") + Client.BaseURL());
    // Fails when the folder exists already, which is fine.
    Root->CreateFolder(BackupsFolder);
  }
  catch (const EWebDAV& E)
  {
    Log(E.Message());
    // Only this exact status line leads to the login question. Other errors, such as the refusal
    // to create an existing folder, are logged and the upload goes on.
    if (E.Message() == Unauthorized)
    {
      QString NewLogin = Login, NewPassword = Password;
      // The callback works on copies, so a declined question leaves Login and Password as they
      // were. An empty password counts as declined.
      if (!OnLogin || !OnLogin(NewLogin, NewPassword) || NewPassword.isEmpty())
        return urEndedEarly;
      Login = NewLogin;
      Password = NewPassword;
      // The client still holds the old login and needs the new one. FilesRoot and UploadsRoot read
      // Login at each call and follow by themselves. UploadError keeps its text even if the upload
      // then succeeds, so success is told by the result alone.
      Setup(Client);
      UploadError = GetLangStr(LoginRefusedText);
    }
  }
  if (IsCancelled())
    return urEndedEarly;

  const TResult Sent = SendChunks(Client, FileName);
  if (Sent != urDone)
    return Sent;

  try
  {
    Client.SetBaseURL(FilesRoot() + "/" + BackupsFolder);
    PruneOldBackups(Client, BaseName);
  }
  catch (const EWebDAV& E)
  {
    // The backup is in place; old copies wait for the next one.
    Log(E.Message());
  }
  return urDone;
}

TCloudBackupUpload::TResult TCloudBackupUpload::SendChunks(TWebDAV& Client, const QString& FileName)
{
  TWDObject* Folder = nullptr;
  try
  {
    Client.SetBaseURL(UploadsRoot());
    TWDObject* Uploads = Client.GetRootObject();
    if (!Uploads)
      throw EWebDAV(QStringLiteral("The service names no folder at ") + Client.BaseURL());
    // The random name keeps the chunks of this upload apart from those of any other upload of the
    // account.
    const QString FolderURL =
      Uploads->CreateFolder("ZELK-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())->FHRef;
    // FHRef is decoded first because SetBaseURL is given plain text elsewhere too, such as the
    // backups folder with its space.
    Client.SetBaseURL(TWebDAV::DecodeURL(FolderURL));
    Folder = Client.GetRootObject();
    if (!Folder)
      throw EWebDAV(QStringLiteral("The service names no folder at ") + Client.BaseURL());
  }
  catch (const EWebDAV& E)
  {
    Log(E.Message());
    UploadError = E.Message();
    return urFailed;
  }

  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
  {
    UploadError = File.errorString();
    Log(UploadError);
    return urFailed;
  }
  const int64_t Size = File.size();
  // A file of 25000000 bytes goes out as chunks starting at 0, 10485760 and 20971520, the last
  // with 4028480 bytes. An empty file sends no chunk and goes straight on to the move.
  for (int64_t First = 0; First < Size && !IsCancelled(); First += ChunkSize)
  {
    const QByteArray Chunk = File.read(std::min(ChunkSize, Size - First));
    // Nothing read before Size is reached means that the file failed or shrank, so the upload ends
    // rather than leave a gap.
    if (Chunk.isEmpty())
    {
      UploadError = File.errorString();
      Log(UploadError);
      return urFailed;
    }
    const QString Name = ChunkName(First, First + Chunk.size() - 1);
    for (int Attempt = 1;; ++Attempt)
    {
      try
      {
        Folder->UploadNewFile(Name, Chunk);
        break;
      }
      catch (const EWebDAV& E)
      {
        Log(E.Message());
        // This leaves only the loop of attempts; the outer loop and the clean-up ask again.
        // Cancelled must therefore go on answering true once it has done so.
        if (IsCancelled())
          break;
        // Five failures are each followed by another try at once; the sixth ends the upload.
        if (Attempt == ChunkAttempts)
        {
          UploadError = E.Message();
          return urFailed;
        }
      }
    }
  }

  UploadedSize = Size;
  Client.ConnectionHeader = "keep-alive";
  if (IsCancelled())
  {
    // The clean-up itself is not to be cancelled.
    Client.OnProgress = nullptr;
    try
    {
      Client.Request("DELETE", Folder->FHRef, {}, {});
    }
    catch (const EWebDAV& E)
    {
      Log(E.Message());
    }
    return urEndedEarly;
  }

  try
  {
    // The service offers the joined chunks as ".file" in the upload folder, so this move is what
    // turns them into one file. The target is encoded because the folder name holds a space.
    Client.Move(Folder->FHRef + "/.file",
                TWebDAV::EncodeURL(FilesRoot() + "/" + BackupsFolder + "/" + QFileInfo(FileName).fileName()), true,
                "infinity");
  }
  catch (const EWebDAV& E)
  {
    Log(E.Message());
    // The service refuses the move of an assembly it has already put in place itself.
    if (!E.Message().contains(QLatin1String("403 Forbidden")))
    {
      UploadError = E.Message();
      return urFailed;
    }
  }
  return urDone;
}

void TCloudBackupUpload::PruneOldBackups(TWebDAV& Client, const QString& BaseName)
{
  TWDObject* Folder = Client.GetRootObject();
  if (!Folder)
    return;
  // With the suffix included, the backups of a vault "Home" do not match those of "Home2".
  const QString Prefix = BaseName + ".backup_";
  std::vector<std::pair<QString, TWDObject*>> Backups;
  for (int I = 0; I < Folder->GetChildsCount(); ++I)
  {
    TWDObject* Child = Folder->GetChild(I);
    if (Child->GetFileName().startsWith(Prefix))
      Backups.emplace_back(Child->GetFileName(), Child);
  }
  // Names are compared as text, so what follows ".backup_" must sort by age for the oldest to come
  // first. With 5 backups and Copies 3 the loop below deletes indexes 0 and 1. Adding on the left
  // avoids an unsigned subtraction, which would wrap when there are fewer backups than copies.
  std::sort(Backups.begin(), Backups.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  // The backup just uploaded stays whatever the setting says, as a local one does.
  for (size_t I = 0; I + std::max(Copies, 1) < Backups.size(); ++I)
    Backups[I].second->Delete();
}
