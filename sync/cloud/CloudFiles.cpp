#include "sync/cloud/CloudFiles.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QUrl>
#include <memory>

#include "foundation/core/ManualResetEvent.h"
#include "foundation/settings/LangStr.h"
#include "services/ical/iCalCodecs.h"
#include "sync/cloud/CloudLocks.h"

namespace
{
constexpr int LoginRefusedText = /*lang*/ 1037;
const QString Unauthorized = QStringLiteral("HTTP/1.1 401 Unauthorized");

void Rewind(QIODevice& Stream)
{
  Stream.seek(0);
}

// How long a lock of a store lasts when its holder never releases it (a run killed meanwhile):
// the other vaults' stores fail as raced until then.
const QByteArray LockTimeout = "Timeout: Second-120";
const QByteArray LockBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
                            "<D:locktype><D:write/></D:locktype><D:owner>ZELK Vault</D:owner></D:lockinfo>";

// An exclusive write lock on one file while it is stored. A server may check a PUT's If-Match
// before it takes the body and write the file only at the end: two vaults that read the same
// version then both pass the check, and the later write silently drops the earlier one's rows,
// whose records that vault keeps, so that its next run deletes the items everywhere. Under the
// lock the server refuses every other locking client's store ("423 Locked", a raced store) and
// any write without the token, so check and write are one step. A server that keeps no locks
// gets the plain conditional store.
class TStoreLock
{
public:
  TStoreLock(TCloudRun& Run, TWebDAV& Client, const QString& Url) : FRun(Run), FClient(Client), FUrl(Url)
  {
    QByteArray Answer;
    try
    {
      Answer = FClient.Request("LOCK", FUrl,
                               {LockTimeout, "Depth: 0", "Content-Type: application/xml; charset=utf-8"}, LockBody,
                               {200, 201});
    }
    catch (const EWebDAV& E)
    {
      if (E.Message().contains(QLatin1String("423 Locked")))
        throw ECloudStoreConflict(E.Message());
      if (E.Message() == Unauthorized || Run.Cancelled())
        throw;
      if (Run.OnLog)
        Run.OnLog(QStringLiteral("NoLock ") + E.Message());
      return;
    }
    static const QRegularExpression Token(
      QStringLiteral("<(?:[\\w-]+:)?locktoken[^>]*>\\s*<(?:[\\w-]+:)?href[^>]*>\\s*([^<\\s]+)\\s*<"));
    FToken = Token.match(QString::fromUtf8(Answer)).captured(1);
    if (!FToken.isEmpty() && Run.Locks)
      try
      {
        Run.Locks->Taken(FUrl, FToken);
      }
      catch (const std::exception& E)
      {
        // The store still goes; only a kill before the release would leave the lock to run out.
        if (Run.OnLog)
          Run.OnLog(QStringLiteral("LockNotWrittenDown ") + QString::fromUtf8(E.what()));
      }
  }
  ~TStoreLock()
  {
    if (FToken.isEmpty())
      return;
    try
    {
      FClient.Request("UNLOCK", FUrl, {"Lock-Token: <" + FToken.toUtf8() + '>'}, {}, {200, 204});
      if (FRun.Locks)
        FRun.Locks->Released(FToken);
    }
    catch (const std::exception&)
    {
      // The lock runs out by itself, or the next run releases it with the token written down;
      // the store's own outcome is what the caller must hear of.
    }
  }
  TStoreLock(const TStoreLock&) = delete;
  TStoreLock& operator=(const TStoreLock&) = delete;

  // The server keeps locks and gave this one.
  bool Held() const { return !FToken.isEmpty(); }
  // The header line a write under the lock carries; none without a lock.
  QList<QByteArray> Headers() const
  {
    if (FToken.isEmpty())
      return {};
    return {"If: (<" + FToken.toUtf8() + ">)"};
  }

private:
  TCloudRun& FRun;
  TWebDAV& FClient;
  QString FUrl;
  QString FToken;
};
}

namespace
{
// The server holds a file at Url with something in it.
bool HasContent(TWebDAV& Client, const QString& Url)
{
  try
  {
    const QByteArray Answer = Client.Request("PROPFIND", Url, {"Depth: 0", "Content-Type: application/xml; charset=utf-8"},
                                             TWebDAV::PropFindBody(), {207});
    for (const auto& Object : Client.ParseMultiStatus(Answer, false))
      if (!Object->FIsFolder && Object->FSize > 0)
        return true;
    return false;
  }
  catch (const EWebDAV& E)
  {
    if (E.Message().contains(QLatin1String("404 Not Found")))
      return false;
    throw;
  }
}
}

void CloudFiles::SetupClient(TCloudRun& Run, TWebDAV& Client, const QString& EncryptionPassword)
{
  Client.UserName = Run.Login;
  Client.Password = Run.Password;
  Client.ProxyServer = Run.Proxy.Server;
  Client.ProxyPort = static_cast<uint16_t>(Run.Proxy.Port);
  Client.ProxyUsername = Run.Proxy.User;
  Client.ProxyPassword = Run.Proxy.Password;
  Client.ProxyType = Run.Proxy.ProxyType;
  Client.TrustedPublicKey = Run.KeyFor(Run.BaseURL);
  Client.SetMaxThreads(2);
  if (Run.OnLog)
  {
    Client.HideBinaryData = true;
    Client.OnLog = [&Run](TWebDAV*, const QString& Text) { Run.OnLog(Text); };
  }
  Client.SetEncryptionPassword(EncryptionPassword);
  Client.OnWrongEncryptionPassword = Run.OnWrongEncryptionPassword;
}

QByteArray TCloudRun::KeyFor(const QString& Url) const
{
  return !TrustedServer.isEmpty() && ServerOf(Url) == TrustedServer ? TrustedPublicKey : QByteArray();
}

QString TCloudRun::ServerOf(const QString& Url)
{
  const QUrl Address(Url.trimmed());
  const QString Scheme = Address.scheme().toLower();
  if (Address.host().isEmpty())
    return {};
  return QStringLiteral("%1://%2:%3")
    .arg(Scheme, Address.host().toLower())
    .arg(Address.port(Scheme == u"https" ? 443 : 80));
}

bool TCloudRun::Cancelled() const
{
  return CancelEvent && CancelEvent->IsSet();
}

void TCloudRun::AbortClients()
{
  std::lock_guard Guard(FClientsLock);
  FAborted = true;
  for (TWebDAV* Client : FClients)
    Client->Abort();
}

TCloudRun::TClientGuard::TClientGuard(TCloudRun& Run, TWebDAV& Client) : FRun(Run), FClient(Client)
{
  std::lock_guard Guard(FRun.FClientsLock);
  FRun.FClients.push_back(&FClient);
  if (FRun.FAborted)
    FClient.Abort();
}

TCloudRun::TClientGuard::~TClientGuard()
{
  std::lock_guard Guard(FRun.FClientsLock);
  std::erase(FRun.FClients, &FClient);
}

namespace CloudFiles
{
QString CloudBaseURL(TSyncType Type, const QString& ProfileURL, const QString& ServiceRoot)
{
  if (Type == stZELKCloud)
    return ServiceRoot.endsWith('/') ? ServiceRoot : ServiceRoot + "/";
  const QString Folder = QString::fromLatin1(CloudFolder) + "/";
  const qsizetype RemotePhp = ProfileURL.toLower().indexOf(QLatin1String("remote.php"));
  if (RemotePhp >= 0)
    return ProfileURL.left(RemotePhp + 10) + "/webdav/" + Folder;
  const qsizetype SchemeEnd = ProfileURL.indexOf(QLatin1String("://"));
  const qsizetype Slash = SchemeEnd < 0 ? -1 : ProfileURL.indexOf('/', SchemeEnd + 3);
  const QString Host = Slash < 0 ? ProfileURL : ProfileURL.left(Slash);
  if (ProfileURL.size() > Host.size() + 1)
    return (ProfileURL.endsWith('/') ? ProfileURL : ProfileURL + "/") + Folder;
  return Host + "/remote.php/webdav/" + Folder;
}

bool PlainHttpToOtherComputer(const QString& URL)
{
  const QUrl Address(URL.trimmed());
  if (Address.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
    return false;
  const QString Host = Address.host().toLower();
  return !(Host == QLatin1String("localhost") || Host.startsWith(QLatin1String("127.")) ||
           Host == QLatin1String("::1"));
}

void WebDAVLoadFile(TCloudRun& Run, const QString& FileName, QIODevice& Stream, bool Encrypted, QString* ETag,
                    bool* Found)
{
  if (ETag)
    ETag->clear();
  if (Found)
    *Found = false;
  if (Run.Cancelled())
    return;
  const QString Old = Run.OldEncrPass ? Run.OldEncrPass() : QString();
  TWebDAV Client;
  const TCloudRun::TClientGuard Known(Run, Client);
  SetupClient(Run, Client, Encrypted ? (Old.isEmpty() ? Run.Password : Old) : QString());
  Client.SetBaseURL(Run.BaseURL + FileName);
  try
  {
    TWDObject* File = Client.GetRootObject();
    if (!File)
      throw EWebDAV(QStringLiteral("The server names no file at ") + Client.BaseURL());
    // Known before the content: a file whose password question is cancelled is still the
    // version a store replaces ("overwrite" writes it anew from this vault).
    if (ETag)
      *ETag = File->FETag;
    if (Found)
      *Found = true;
    File->DownloadFile(&Stream, nullptr, true, TCloudRun::MaxFileBytes);
    if (ETag)
      *ETag = File->FETag;
  }
  catch (const EWebDAV& E)
  {
    if (E.Message() == Unauthorized)
    {
      if (Run.CancelEvent)
        Run.CancelEvent->Set();
      throw EWebDAV(GetLangStr(LoginRefusedText));
    }
    const bool PasswordCancelled =
      E.Message() == QLatin1String("Cancelled") && Encrypted && Run.CancelOldEncrPass && Run.CancelOldEncrPass();
    if (!PasswordCancelled && !E.Message().contains(QLatin1String("404 Not Found")))
      throw;
    if (Found && !PasswordCancelled)
      *Found = false;
  }
  Rewind(Stream);
}

void WebDAVStoreFile(TCloudRun& Run, const QString& FileName, QIODevice& Stream, bool Encrypted, const QString* ETagRead,
                     const QByteArray* BytesRead)
{
  Rewind(Stream);
  TWebDAV Client;
  const TCloudRun::TClientGuard Known(Run, Client);
  SetupClient(Run, Client, Encrypted ? Run.Password : QString());
  const auto Conflict = [](const EWebDAV& E) { return E.Message().contains(QLatin1String("412 Precondition Failed")); };
  try
  {
    Client.SetBaseURL(Run.BaseURL + FileName);
    TWDObject* File = Client.GetRootObject();
    if (!File)
      throw EWebDAV(QStringLiteral("The server names no file at ") + Client.BaseURL());
    std::unique_ptr<TStoreLock> Lock;
    if (ETagRead && !ETagRead->isEmpty())
      Lock = std::make_unique<TStoreLock>(Run, Client, File->FHRef);
    if (Lock)
      File->FRequestHeaders << Lock->Headers();
    if (ETagRead && ETagRead->startsWith(QLatin1String("W/")) && BytesRead)
    {
      // No If-Match meets a weak tag: the file as it is now, under the lock, must be the one read.
      if (Client.Request("GET", File->FHRef, {}, {}, {200}) != *BytesRead)
        throw ECloudStoreConflict(QStringLiteral("HTTP/1.1 412 Precondition Failed"));
    }
    else if (ETagRead)
      File->FRequestHeaders << (ETagRead->isEmpty() ? QByteArray("If-None-Match: *")
                                                    : "If-Match: " + ETagRead->toUtf8());
    File->UpdateFile(&Stream, nullptr, true);
    return;
  }
  catch (const EWebDAV& E)
  {
    if (Conflict(E))
      throw ECloudStoreConflict(E.Message());
    if (E.Message().contains(QLatin1String("423 Locked")))
      throw ECloudStoreConflict(E.Message());
  }
  // No such file yet: made in the folder.
  Rewind(Stream);
  Client.SetBaseURL(Run.BaseURL);
  TWDObject* Folder = Client.GetRootObject();
  if (!Folder)
    throw EWebDAV(QStringLiteral("The server names no folder at ") + Client.BaseURL());
  TWDObject* File = Folder->NewFileObject(FileName);
  File->FUploadByNew = true;
  // A file found missing is made under a lock too: two vaults that both found it missing would
  // otherwise both pass If-None-Match. Under the lock the file must still hold nothing (a
  // server may make an empty file for the lock of a missing one, which no If-None-Match passes).
  std::unique_ptr<TStoreLock> Lock;
  if (ETagRead && ETagRead->isEmpty())
  {
    Lock = std::make_unique<TStoreLock>(Run, Client, File->FHRef);
    if (Lock->Held() && HasContent(Client, File->FHRef))
      throw ECloudStoreConflict(QStringLiteral("HTTP/1.1 412 Precondition Failed"));
  }
  if (Lock && Lock->Held())
    File->FRequestHeaders << Lock->Headers();
  else if (ETagRead)
    File->FRequestHeaders << (ETagRead->isEmpty() ? QByteArray("If-None-Match: *") : "If-Match: " + ETagRead->toUtf8());
  try
  {
    File->UpdateFile(&Stream, nullptr, true);
  }
  catch (const EWebDAV& E)
  {
    if (Conflict(E) || E.Message().contains(QLatin1String("423 Locked")))
      throw ECloudStoreConflict(E.Message());
    throw;
  }
}

void ReleaseLeftLocks(TCloudRun& Run)
{
  if (!Run.Locks)
    return;
  const std::vector<TCloudLockList::TLock> Left = Run.Locks->Left();
  if (Left.empty())
    return;
  TWebDAV Client;
  const TCloudRun::TClientGuard Known(Run, Client);
  SetupClient(Run, Client, QString());
  const QUrl Folder(Run.BaseURL);
  const auto InFolder = [&Folder](const QString& Url) {
    const QUrl File(Url);
    return File.scheme().compare(Folder.scheme(), Qt::CaseInsensitive) == 0 &&
           File.host().compare(Folder.host(), Qt::CaseInsensitive) == 0 && File.port(0) == Folder.port(0) &&
           File.adjusted(QUrl::NormalizePathSegments).path().startsWith(Folder.path());
  };
  for (const TCloudLockList::TLock& Lock : Left)
  {
    if (Run.Cancelled())
      return;
    if (!InFolder(Lock.Url))
    {
      if (Run.OnLog)
        Run.OnLog(QStringLiteral("LeftLockElsewhere ") + Lock.Url);
    }
    else
      try
      {
        Client.Request("UNLOCK", Lock.Url, {"Lock-Token: <" + Lock.Token.toUtf8() + '>'}, {}, {200, 204});
        if (Run.OnLog)
          Run.OnLog(QStringLiteral("LeftLockReleased ") + Lock.Url);
      }
      catch (const EWebDAV& E)
      {
        if (Run.Cancelled())
          return;
        // Ran out already, or the server keeps it until it runs out: nothing more to do.
        if (Run.OnLog)
          Run.OnLog(QStringLiteral("LeftLockNotReleased ") + Lock.Url + ' ' + E.Message());
      }
    try
    {
      Run.Locks->Released(Lock.Token);
    }
    catch (const std::exception& E)
    {
      // Tried again by the next run; this one goes on.
      if (Run.OnLog)
        Run.OnLog(QStringLiteral("LockNotStruckOff ") + QString::fromUtf8(E.what()));
    }
  }
}

QString QuotedStr(const QString& Text)
{
  if (!Text.contains('"') && !Text.contains(';') && !Text.contains('\r') && !Text.contains('\n'))
    return Text;
  return '"' + QString(Text).replace(QLatin1String("\""), QLatin1String("\"\"")) + '"';
}

QString ToValueStr(const QString& Value, const QString& Default)
{
  return Value == Default ? QString() : Value;
}

QString ToValueStr(int64_t Value, int64_t Default)
{
  return Value == Default ? QString() : QString::number(Value);
}

QString ToValueStr(TDateTime Value)
{
  return Value.Value() == 0 ? QString() : DateText(Value);
}

QString ToValueStr(bool Value)
{
  return Value ? QStringLiteral("1") : QString();
}

QString DateText(TDateTime Value)
{
  return iCalObj::DateTimeToiCalDate(Value);
}

TDateTime ParseDateText(const QString& Text)
{
  // A damaged text may read as a time of thousands of hours: no day of the calendar, and no
  // time a row could be written back with.
  constexpr double FirstDay = -693593.0;  // 1 January of the year 1
  constexpr double EndDay = 2958466.0;    // the day after 31 December 9999
  const TDateTime Value = iCalObj::iCalDateToDateTime(Text, true);
  return Value.Value() >= FirstDay && Value.Value() < EndDay ? Value : TDateTime();
}

QByteArray CSVBytes(const QStringList& Lines)
{
  QByteArray Bytes = "\xEF\xBB\xBF";
  for (const QString& Line : Lines)
    Bytes += Line.toUtf8() + "\r\n";
  return Bytes;
}

QString CSVRow(const QStringList& Values)
{
  QString Row;
  for (const QString& Value : Values)
    Row += Value + ';';
  return Row;
}
}
