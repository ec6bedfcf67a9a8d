#include "foundation/net/WebDAV.h"

#include <QUrl>
#include <map>

#include "foundation/net/CloudCipher.h"
#include "foundation/net/HttpProxy.h"
#include "foundation/net/ProxySettings.h"
#include "foundation/text/XMLDocument.h"
#include "platform/http/HttpRequest.h"

bool IsAbsoluteURL(const QString& Url)
{
  const auto Letter = [](QChar C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); };
  const qsizetype End = Url.indexOf(QLatin1String("://"));
  if (End < 1 || !Letter(Url[0]))
    return false;
  for (qsizetype I = 1; I < End; ++I)
    if (!Letter(Url[I]) && !(Url[I] >= u'0' && Url[I] <= u'9') && Url[I] != u'+' && Url[I] != u'-' && Url[I] != u'.')
      return false;
  return true;
}

namespace
{
// Characters a path keeps as they are when it is percent-encoded.
const QByteArray PathKeeps = "/!$&'()*+,;=:@";

// Buffer size of the transfers: a body chunk of half of it or more is binary data to the log.
constexpr int TransferBufferSize = 10240;

QString LocalName(const QString& Name)
{
  const qsizetype Colon = Name.lastIndexOf(':');
  return Colon < 0 ? Name : Name.mid(Colon + 1);
}

// The first element child named Name, with or without a namespace prefix.
TXMLNode* FindElement(TXMLNode* Parent, const QString& Name)
{
  if (!Parent)
    return nullptr;
  for (const auto& Child : Parent->ChildNodes())
    if (Child->NodeType() == ntElement && LocalName(Child->NodeName()) == Name)
      return Child.get();
  return nullptr;
}

QList<TXMLNode*> Elements(TXMLNode* Parent)
{
  QList<TXMLNode*> Result;
  if (Parent)
    for (const auto& Child : Parent->ChildNodes())
      if (Child->NodeType() == ntElement)
        Result << Child.get();
  return Result;
}

QDateTime ParseDate(const QString& Text)
{
  const QString Trimmed = Text.trimmed();
  QDateTime Value = QDateTime::fromString(Trimmed, Qt::RFC2822Date);
  if (!Value.isValid())
    Value = QDateTime::fromString(Trimmed, Qt::ISODate);
  return Value.isValid() ? Value.toUTC() : QDateTime();
}

int64_t ParseInt64(const QString& Text, int64_t Otherwise)
{
  bool Ok = false;
  const qlonglong Value = Text.trimmed().toLongLong(&Ok);
  return Ok ? Value : Otherwise;
}

// "scheme://host[:port]" of an address, "" of a path.
QString SchemeAndHost(const QString& Url)
{
  if (!IsAbsoluteURL(Url))
    return QString();
  const qsizetype Start = Url.indexOf(QLatin1String("://"));
  const qsizetype Slash = Url.indexOf('/', Start + 3);
  return Slash < 0 ? Url : Url.left(Slash);
}

void FillProperties(TWDObject& Object, TXMLNode* Prop)
{
  if (TXMLNode* Node = FindElement(Prop, "getetag"))
    Object.FETag = Node->Text();
  if (TXMLNode* Node = FindElement(Prop, "getlastmodified"))
    Object.FLastModified = ParseDate(Node->Text());
  if (TXMLNode* Node = FindElement(Prop, "resourcetype"))
    Object.FIsFolder = FindElement(Node, "collection") != nullptr;
  if (TXMLNode* Node = FindElement(Prop, "getcontentlength"))
    Object.FSize = static_cast<uint32_t>(ParseInt64(Node->Text(), 0));
  if (TXMLNode* Node = FindElement(Prop, "creationdate"))
    Object.FCreated = ParseDate(Node->Text());
  if (TXMLNode* Node = FindElement(Prop, "displayname"))
    Object.FDisplayName = Node->Text();
  if (TXMLNode* Node = FindElement(Prop, "getcontenttype"))
    Object.FContentType = Node->Text();
  // Servers without quotas leave these out or send a negative number: -1 then stands for
  // "unknown", which no caller may take for a full store.
  if (TXMLNode* Node = FindElement(Prop, "quota-available-bytes"))
    Object.FAvailableBytes = ParseInt64(Node->Text(), -1);
  if (TXMLNode* Node = FindElement(Prop, "quota-used-bytes"))
    Object.FUsedBytes = ParseInt64(Node->Text(), 0);
}
}

// ---------------------------------------------------------------------------------------------
// TWDObject

TWDObject::TWDObject(TWebDAV* WebDAV) : FWebDAV(WebDAV)
{
}

TWDObject::~TWDObject()
{
  FChildObjects.clear();
  FWebDAV->Dequeue(this);
}

int TWDObject::GetChildsCount()
{
  LoadChildren();
  return static_cast<int>(FChildObjects.size());
}

TWDObject* TWDObject::GetChild(int Index)
{
  LoadChildren();
  if (Index < 0 || Index >= static_cast<int>(FChildObjects.size()))
    throw EWebDAV(QStringLiteral("List index out of bounds (%1)").arg(Index));
  return FChildObjects[Index].get();
}

namespace
{
// A name as FindChildObject compares it: only the letters A to Z fold, since servers and other
// copies of the program tell "ä" from "Ä".
QString FoldName(QString Name)
{
  for (QChar& C : Name)
    if (C >= QLatin1Char('A') && C <= QLatin1Char('Z'))
      C = QChar(C.unicode() + ('a' - 'A'));
  return Name;
}
}  // namespace

TWDObject* TWDObject::FindChildObject(const QString& FileName)
{
  LoadChildren();
  if (FChildIndex.isEmpty())
    // The first of two children of one name is the one found.
    for (const auto& Child : FChildObjects)
      if (const QString Name = FoldName(Child->GetFileName()); !FChildIndex.contains(Name))
        FChildIndex.insert(Name, Child.get());
  return FChildIndex.value(FoldName(FileName), nullptr);
}

QString TWDObject::GetFileName() const
{
  return TWebDAV::DecodeURL(FHRef.mid(FHRef.lastIndexOf('/') + 1));
}

void TWDObject::Reset()
{
  ChildrenChanged();
  FChildObjects.clear();
  FChildrenLoaded = false;
}

int TWDObject::GetFilesCount(bool Recursive)
{
  int Count = 0;
  for (int I = 0; I < GetChildsCount(); ++I)
  {
    TWDObject* Child = FChildObjects[I].get();
    Count += Child->FIsFolder ? (Recursive ? Child->GetFilesCount(true) : 0) : 1;
  }
  return Count;
}

int TWDObject::GetFoldersCount(bool Recursive)
{
  int Count = 0;
  for (int I = 0; I < GetChildsCount(); ++I)
  {
    TWDObject* Child = FChildObjects[I].get();
    if (Child->FIsFolder)
      Count += 1 + (Recursive ? Child->GetFoldersCount(true) : 0);
  }
  return Count;
}

int TWDObject::GetObjectsCount(bool Recursive)
{
  int Count = 0;
  for (int I = 0; I < GetChildsCount(); ++I)
  {
    TWDObject* Child = FChildObjects[I].get();
    Count += 1 + (Recursive && Child->FIsFolder ? Child->GetObjectsCount(true) : 0);
  }
  return Count;
}

uint32_t TWDObject::GetFilesSize(bool Recursive)
{
  uint32_t Size = 0;
  for (int I = 0; I < GetChildsCount(); ++I)
  {
    TWDObject* Child = FChildObjects[I].get();
    Size += Child->FIsFolder ? (Recursive ? Child->GetFilesSize(true) : 0) : Child->FSize;
  }
  return Size;
}

bool TWDObject::HasParent(const TWDObject* Obj) const
{
  for (const TWDObject* Parent = FParentObject; Parent; Parent = Parent->FParentObject)
    if (Parent->FHRef == Obj->FHRef)
      return true;
  return false;
}

std::unique_ptr<TWDObject> TWDObject::Detach()
{
  FParentObject->ChildrenChanged();
  auto& Siblings = FParentObject->FChildObjects;
  for (auto It = Siblings.begin(); It != Siblings.end(); ++It)
    if (It->get() == this)
    {
      std::unique_ptr<TWDObject> Self = std::move(*It);
      Siblings.erase(It);
      FParentObject = nullptr;
      return Self;
    }
  return nullptr;
}

void TWDObject::RemoveLocally()
{
  if (!FParentObject)
    throw EWebDAV(QStringLiteral("Can not remove root object"));
  Detach();  // frees this object: nothing may follow
}

void TWDObject::LoadChildren()
{
  if (!FIsFolder)
    throw EWebDAV(QStringLiteral("Object is not collection and has no childs"));
  if (FChildrenLoaded)
    return;
  // Objects added before the first listing (a new folder or file) are held by their callers:
  // those the listing names are kept, with its properties.
  std::vector<std::unique_ptr<TWDObject>> Added = std::move(FChildObjects);
  FChildObjects.clear();
  ChildrenChanged();
  FChildrenLoaded = true;
  const QByteArray Answer = FWebDAV->Request(
    "PROPFIND", FHRef, {"Depth: 1", "Content-Type: application/xml; charset=\"utf-8\""}, TWebDAV::PropFindBody());
  for (std::unique_ptr<TWDObject>& Child : FWebDAV->ParseMultiStatus(Answer, true))
  {
    const auto Known = std::find_if(Added.begin(), Added.end(), [&](const std::unique_ptr<TWDObject>& Object) {
      return Object && Object->FHRef == Child->FHRef;
    });
    if (Known != Added.end())
    {
      (*Known)->CopyProperties(*Child);
      Child = std::move(*Known);
    }
    Child->FParentObject = this;
    FChildObjects.push_back(std::move(Child));
  }
}

void TWDObject::CopyProperties(const TWDObject& From)
{
  FIsFolder = From.FIsFolder;
  FDisplayName = From.FDisplayName;
  FETag = From.FETag;
  FLastModified = From.FLastModified;
  FCreated = From.FCreated;
  FContentType = From.FContentType;
  FSize = From.FSize;
  FAvailableBytes = From.FAvailableBytes;
  FUsedBytes = From.FUsedBytes;
}

QString TWDObject::ChildURL(const QString& Name) const
{
  return TWebDAV::EncodeURL(TWebDAV::DecodeURL(FHRef) + "/" + Name);
}

TWDObject* TWDObject::AddChild(const QString& HRef, bool IsFolder)
{
  auto Child = std::make_unique<TWDObject>(FWebDAV);
  Child->FHRef = HRef;
  Child->FIsFolder = IsFolder;
  Child->FLastModified = QDateTime::currentDateTimeUtc();
  Child->FCreated = Child->FLastModified;
  Child->FParentObject = this;
  // Added to the index as it is: a sync run adds thousands of files one after the other.
  if (!FChildIndex.isEmpty())
    if (const QString Name = FoldName(Child->GetFileName()); !FChildIndex.contains(Name))
      FChildIndex.insert(Name, Child.get());
  FChildObjects.push_back(std::move(Child));
  return FChildObjects.back().get();
}

TWDObject* TWDObject::CreateFolder(const QString& NewFolderName)
{
  if (!FIsFolder)
    throw EWebDAV(QStringLiteral("Object is not collection"));
  const QString URL = ChildURL(NewFolderName);
  FWebDAV->Request("MKCOL", URL + "/", {}, {}, {200, 201});
  return AddChild(URL, true);
}

TWDObject* TWDObject::NewFileObject(const QString& Name)
{
  if (!FIsFolder)
    throw EWebDAV(QStringLiteral("Object is not collection"));
  QString URL = ChildURL(Name);
  while (URL.endsWith('/'))
    URL.chop(1);
  return AddChild(URL, false);
}

TWDObject* TWDObject::UploadNewFile(const QString& Filename, const QByteArray& Data)
{
  if (!FIsFolder)
    throw EWebDAV(QStringLiteral("Can not upload new file to file"));
  const QString URL = ChildURL(Filename);
  FWebDAV->Request("PUT", URL, {"Content-Type: application/octet-stream"}, Data, {}, this);
  TWDObject* File = AddChild(URL, false);
  File->FSize = static_cast<uint32_t>(Data.size());
  return File;
}

void TWDObject::Delete(bool Multithreaded, void* UserData)
{
  if (Multithreaded)
  {
    Enqueue(wdotDelete, nullptr, UserData, 0);
    return;
  }
  FWebDAV->Request("DELETE", FHRef, {}, {}, {200});
  if (!FParentObject)
  {
    FWebDAV->Reset();
    return;
  }
  Detach();  // frees this object: nothing may follow
}

void TWDObject::CheckMoveTarget(const TWDObject* Destination, const char* Verb) const
{
  if (!FParentObject)
    throw EWebDAV(QStringLiteral("Can not %1 root object").arg(QLatin1String(Verb)));
  if (!Destination->FIsFolder)
    throw EWebDAV(QStringLiteral("Destination is not folder"));
  if (Destination == this || Destination->FHRef == FHRef || Destination->HasParent(this))
    throw EWebDAV(QStringLiteral("Can not %1 folder to itself").arg(QLatin1String(Verb)));
}

void TWDObject::MoveObject(TWDObject* Destination, bool Overwrite)
{
  CheckMoveTarget(Destination, "move");
  // The destination's listing is read first, so that the moved object joins a loaded list.
  Destination->LoadChildren();
  const QString URL = Destination->ChildURL(GetFileName());
  FWebDAV->Move(FHRef, URL, Overwrite, "infinity");
  std::unique_ptr<TWDObject> Self = Detach();
  Self->FHRef = URL;
  Self->Reset();  // the addresses below it have changed
  Self->FParentObject = Destination;
  Destination->ChildrenChanged();
  auto& Siblings = Destination->FChildObjects;
  // Overwrite replaced a file of the same name there.
  std::erase_if(Siblings, [&](const std::unique_ptr<TWDObject>& Child) { return Child->FHRef == URL; });
  Siblings.push_back(std::move(Self));
}

TWDObject* TWDObject::CopyObject(TWDObject* Destination, bool Overwrite)
{
  CheckMoveTarget(Destination, "copy");
  Destination->LoadChildren();
  const QString Name = GetFileName();
  const QString URL = Destination->ChildURL(Name);
  FWebDAV->Request("COPY", FHRef,
                   {"Destination: " + URL.toUtf8(), QByteArray("Overwrite: ") + (Overwrite ? "T" : "F"),
                    "Depth: infinity"},
                   {});
  Destination->ChildrenChanged();
  std::erase_if(Destination->FChildObjects,
                [&](const std::unique_ptr<TWDObject>& Child) { return Child->FHRef == URL; });
  TWDObject* Copy = Destination->NewFileObject(Name);
  Copy->FIsFolder = FIsFolder;
  Copy->FDisplayName = FDisplayName;
  Copy->FContentType = FContentType;
  Copy->FSize = FSize;
  return Copy;
}

void TWDObject::Rename(const QString& NewName)
{
  if (!FParentObject)
    throw EWebDAV(QStringLiteral("Can not rename root object"));
  const QString URL = FParentObject->ChildURL(NewName);
  FWebDAV->Move(FHRef, URL, true, "infinity");
  FParentObject->ChildrenChanged();
  std::erase_if(FParentObject->FChildObjects,
                [&](const std::unique_ptr<TWDObject>& Child) { return Child.get() != this && Child->FHRef == URL; });
  FHRef = URL;
  Reset();
}

// ---------------------------------------------------------------------------------------------
// TWebDAV


void TWebDAV::SetEncryptionPassword(const QString& Value)
{
  std::lock_guard Guard(FPasswordLock);
  FEncryptionPassword = Value;
}

QString TWebDAV::EncryptionPassword() const
{
  std::lock_guard Guard(FPasswordLock);
  return FEncryptionPassword;
}

void TWebDAV::EncryptStream(QIODevice& Source, QIODevice& Dest)
{
  CloudCipher::EncryptFile(Source, Dest, EncryptionPassword());
}

bool TWebDAV::DecryptStream(QIODevice& Source, QIODevice& Dest)
{
  Source.seek(0);
  const QByteArray Check = Source.read(16);
  QString Password = EncryptionPassword();
  while (!CloudCipher::PasswordMatches(Check, Password))
  {
    if (!OnWrongEncryptionPassword)
      throw EWebDAV(QStringLiteral("Wrong password"));
    bool Cancel = false;
    OnWrongEncryptionPassword(this, Cancel);
    if (Cancel)
      return false;
    Password = EncryptionPassword();
  }
  Source.seek(16);
  CloudCipher::DecryptFile(Source, Dest, Password);
  return true;
}

void TWebDAV::SetBaseURL(const QString& Value)
{
  QString URL = Value;
  if (!URL.endsWith('/'))
    URL += '/';
  if (URL == FBaseURL)
    return;
  Reset();
  FBaseURL = URL;
}

void TWebDAV::Reset()
{
  FRootObject.reset();
}

TWDObject* TWebDAV::GetRootObject()
{
  if (FRootObject)
    return FRootObject.get();
  QString URL = EncodeURL(FBaseURL);
  while (URL.endsWith('/'))
    URL.chop(1);
  const QByteArray Answer =
    Request("PROPFIND", URL, {"Depth: 0", "Content-Type: application/xml; charset=\"utf-8\""}, PropFindBody());
  std::vector<std::unique_ptr<TWDObject>> Objects = ParseMultiStatus(Answer, false);
  if (!Objects.empty())
    FRootObject = std::move(Objects.front());
  return FRootObject.get();
}

void TWebDAV::LoadAll()
{
  Reset();
  std::function<void(TWDObject*)> LoadOf = [&LoadOf](TWDObject* Object) {
    if (!Object || !Object->FIsFolder)
      return;
    Object->Reset();
    for (int I = 0; I < Object->GetChildsCount(); ++I)
      LoadOf(Object->GetChild(I));
  };
  LoadOf(GetRootObject());
}

void TWebDAV::Move(const QString& Source, const QString& Destination, bool Overwrite, const QByteArray& Depth)
{
  Request("MOVE", Source,
          {"Destination: " + Destination.toUtf8(), QByteArray("Overwrite: ") + (Overwrite ? "T" : "F"), "Depth: " + Depth},
          {});
}

THttpRequest TWebDAV::NewRequest(const QByteArray& Method, const QString& Url, const QList<QByteArray>& Headers) const
{
  THttpRequest Http;
  Http.Method = Method;
  Http.Url = Url;
  Http.Headers = Headers;
  if (!ConnectionHeader.isEmpty())
    Http.Headers << "Connection: " + ConnectionHeader;
  Http.UserName = UserName;
  Http.Password = Password;
  Http.PinnedPublicKey = TrustedPublicKey;
  ApplyProxyTo(Http, TProxySettings{ProxyType, ProxyServer, ProxyPassword, ProxyUsername, ProxyPort});
  if (OnLog)
    Http.OnTraffic = [Self = const_cast<TWebDAV*>(this)](bool Incoming, const QByteArray& Data) {
      Self->LogTraffic(Incoming, Data);
    };
  return Http;
}

THttpReply TWebDAV::Perform(THttpSession& Session, const THttpRequest& Http, const QList<long>& Accepted)
{
  THttpReply Reply = Session.Perform(Http);
  if (Reply.Failure == hfCertificate)
    throw EWebDAVCertificate(Reply.Error);
  if (!Reply.Answered)
    throw EWebDAV(Reply.Error);
  if ((Reply.Status < 200 || Reply.Status > 299) && !Accepted.contains(Reply.Status))
    throw EWebDAV(StatusLine(Reply.Status, Reply.StatusLine));
  return Reply;
}

QByteArray TWebDAV::Request(const QByteArray& Method, const QString& Url, const QList<QByteArray>& Headers,
                            const QByteArray& Body, const QList<long>& Accepted, TWDObject* Sender)
{
  THttpRequest Http = NewRequest(Method, Url, Headers);
  Http.Body = Body;
  if (OnProgress)
    Http.OnProgress = [this, Sender](int64_t Sent, int64_t Total) {
      bool Cancel = false;
      OnProgress(Sender, Sent, Total, Cancel);
      return Cancel;
    };
  return Perform(*FHTTP, Http, Accepted).Body;
}

void TWebDAV::LogTraffic(bool Incoming, const QByteArray& Data)
{
  // Heads are text; a long body chunk is logged as its size when asked.
  if (HideBinaryData && 2 * Data.size() >= TransferBufferSize)
    Log(QStringLiteral("(%1 bytes of binary data)").arg(Data.size()));
  else
    Log((Incoming ? QStringLiteral("<< ") : QStringLiteral(">> ")) + QString::fromUtf8(Data));
}

std::vector<std::unique_ptr<TWDObject>> TWebDAV::ParseMultiStatus(const QByteArray& Xml, bool SkipFirst)
{
  std::vector<std::unique_ptr<TWDObject>> Objects;
  TXMLDocument Document;
  try
  {
    Document.LoadFromXML(QString::fromUtf8(Xml));
  }
  catch (const EXMLException& E)
  {
    throw EWebDAV(E.Message());
  }
  const QList<TXMLNode*> Responses = Elements(Document.DocumentElement());
  for (qsizetype I = SkipFirst ? 1 : 0; I < Responses.size(); ++I)
  {
    QString HRef;
    if (TXMLNode* Node = FindElement(Responses[I], "href"))
      HRef = Node->Text().trimmed();
    // A path is on the base's server; one without its leading "/" is relative to the base.
    if (!IsAbsoluteURL(HRef))
      HRef = (HRef.isEmpty() || HRef.startsWith('/') ? SchemeAndHost(FBaseURL) : FBaseURL) + HRef;
    // Servers differ in which characters they escape and in the case of the escapes; the
    // client's own form makes addresses comparable with those it builds.
    HRef = EncodeURL(DecodeURL(HRef)).trimmed();
    while (HRef.endsWith('/'))
      HRef.chop(1);
    // An address that was only its scheme ("http://") names nothing.
    if (!IsAbsoluteURL(HRef))
      HRef.clear();
    // A folder's listing may name the base folder itself or one above it.
    if (HRef.isEmpty() || (SkipFirst && EncodeURL(FBaseURL).contains(HRef)))
    {
      if (!SkipFirst)
        break;
      continue;
    }
    TXMLNode* PropStat = FindElement(Responses[I], "propstat");
    TXMLNode* Status = FindElement(PropStat, "status");
    TXMLNode* Prop = FindElement(PropStat, "prop");
    if (Status && Status->Text().contains(QLatin1String("200 OK")) && Prop)
    {
      auto Object = std::make_unique<TWDObject>(this);
      Object->FHRef = HRef;
      FillProperties(*Object, Prop);
      Objects.push_back(std::move(Object));
    }
    if (!SkipFirst)
      break;  // the root is the first response alone
  }
  return Objects;
}

void TWebDAV::Log(const QString& Text)
{
  if (!OnLog)
    return;
  // The client and its workers log through here at once; their lines must not interleave.
  std::lock_guard Guard(FLogLock);
  OnLog(this, Text);
}

QByteArray TWebDAV::PropFindBody()
{
  QByteArray Body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n  <D:prop>\r\n";
  for (const char* Name : {"getetag", "getlastmodified", "resourcetype", "getcontentlength", "creationdate",
                           "displayname", "getcontenttype", "quota-available-bytes", "quota-used-bytes"})
    Body += QByteArray("    <D:") + Name + "/>\r\n";
  return Body + "  </D:prop>\r\n</D:propfind>";
}

QString TWebDAV::StatusLine(long Status, const QByteArray& Received)
{
  const QList<QByteArray> Parts = Received.simplified().split(' ');
  if (Parts.size() >= 3 && Parts[0].startsWith("HTTP/1.") && Parts[1] == QByteArray::number(Status))
    return QString::fromUtf8(Received.simplified());
  static const std::map<long, const char*> Phrases{
    {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
    {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
    {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
    {412, "Precondition Failed"}, {413, "Request Entity Too Large"}, {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"}, {416, "Requested Range Not Satisfiable"}, {417, "Expectation Failed"},
    {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {429, "Too Many Requests"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
    {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"}, {507, "Insufficient Storage"}};
  const auto Phrase = Phrases.find(Status);
  return "HTTP/1.1 " + QString::number(Status) +
         (Phrase == Phrases.end() ? QString() : " " + QString::fromLatin1(Phrase->second));
}

QString TWebDAV::EncodeURL(const QString& Url)
{
  const QString Origin = SchemeAndHost(Url);
  return Origin + QString::fromLatin1(QUrl::toPercentEncoding(Url.mid(Origin.size()), PathKeeps));
}

QString TWebDAV::DecodeURL(const QString& Url)
{
  return QUrl::fromPercentEncoding(Url.toUtf8());
}
