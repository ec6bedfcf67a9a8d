#include "sync/cloud/CloudFiles.h"

#include <QBuffer>
#include <QUrl>

#include "foundation/core/ManualResetEvent.h"
#include "foundation/settings/LangStr.h"
#include "services/ical/iCalCodecs.h"

namespace
{
constexpr int LoginRefusedText = /*lang*/ 1037;
const QString Unauthorized = QStringLiteral("HTTP/1.1 401 Unauthorized");

void Rewind(QIODevice& Stream)
{
  Stream.seek(0);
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
  Client.SetMaxThreads(2);
  if (Run.OnLog)
  {
    Client.HideBinaryData = true;
    Client.OnLog = [&Run](TWebDAV*, const QString& Text) { Run.OnLog(Text); };
  }
  Client.SetEncryptionPassword(EncryptionPassword);
  Client.OnWrongEncryptionPassword = Run.OnWrongEncryptionPassword;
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

void WebDAVStoreFile(TCloudRun& Run, const QString& FileName, QIODevice& Stream, bool Encrypted, const QString* ETagRead)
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
    if (ETagRead)
      File->FRequestHeaders << (ETagRead->isEmpty() ? QByteArray("If-None-Match: *")
                                                    : "If-Match: " + ETagRead->toUtf8());
    File->UpdateFile(&Stream, nullptr, true);
    return;
  }
  catch (const EWebDAV& E)
  {
    if (Conflict(E))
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
  if (ETagRead)
    File->FRequestHeaders << (ETagRead->isEmpty() ? QByteArray("If-None-Match: *") : "If-Match: " + ETagRead->toUtf8());
  try
  {
    File->UpdateFile(&Stream, nullptr, true);
  }
  catch (const EWebDAV& E)
  {
    if (Conflict(E))
      throw ECloudStoreConflict(E.Message());
    throw;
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
  return iCalObj::iCalDateToDateTime(Text, true);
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
