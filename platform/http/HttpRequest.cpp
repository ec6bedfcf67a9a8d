#include "platform/http/HttpRequest.h"

#include "platform/http/CurlHandle.h"

#include <QIODevice>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using TClock = std::chrono::steady_clock;

struct TTransfer
{
  const THttpRequest* Request = nullptr;
  const std::atomic<bool>* Cancel = nullptr;
  QByteArray Body;
  QByteArray StatusLine;
  long Status = 0;
  QMap<QByteArray, QByteArray> Headers;
  int64_t Received = 0;
  qint64 BodyStart = 0;
  TClock::time_point LastMove = TClock::now();
  curl_off_t LastDown = 0;
  curl_off_t LastUp = 0;
  bool Stalled = false;
  bool TooLarge = false;
  bool Cancelled = false;
  bool WriteFailed = false;
  // The lines of an answer's head so far: the traffic sees the head whole, as it sees a request's.
  QByteArray HeadIn;
};

bool Succeeded(long Status)
{
  return Status >= 200 && Status <= 299;
}

size_t OnData(char* Data, size_t Size, size_t Count, void* User)
{
  auto* Transfer = static_cast<TTransfer*>(User);
  const THttpRequest& Request = *Transfer->Request;
  const size_t Bytes = Size * Count;
  if (Transfer->Received + static_cast<int64_t>(Bytes) > Request.MaxResponseBytes)
  {
    Transfer->TooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  Transfer->Received += static_cast<int64_t>(Bytes);
  if (Request.ResponseStream && Succeeded(Transfer->Status))
  {
    if (Request.ResponseStream->write(Data, static_cast<qint64>(Bytes)) != static_cast<qint64>(Bytes))
    {
      Transfer->WriteFailed = true;
      return 0;
    }
  }
  else
    Transfer->Body.append(Data, static_cast<qsizetype>(Bytes));
  return Bytes;
}

size_t OnHeader(char* Data, size_t Size, size_t Count, void* User)
{
  auto* Transfer = static_cast<TTransfer*>(User);
  const size_t Bytes = Size * Count;
  const QByteArray Line = QByteArray(Data, static_cast<qsizetype>(Bytes)).trimmed();
  // Every answer (a 100, a redirect, the last one) begins with its status line.
  if (Line.startsWith("HTTP/"))
  {
    Transfer->StatusLine = Line;
    Transfer->Status = Line.split(' ').value(1).toLong();
    Transfer->Body.clear();
    Transfer->Headers.clear();
    Transfer->Received = 0;
  }
  else if (const qsizetype Colon = Line.indexOf(':'); Colon > 0)
  {
    const QByteArray Name = Line.left(Colon).trimmed().toLower();
    QByteArray& Value = Transfer->Headers[Name];
    // Every cookie an answer sets counts: they are kept one a line.
    Value = Name == "set-cookie" && !Value.isEmpty() ? Value + '\n' + Line.mid(Colon + 1).trimmed()
                                                      : Line.mid(Colon + 1).trimmed();
  }
  return Bytes;
}

size_t OnRead(char* Buffer, size_t Size, size_t Count, void* User)
{
  auto* Transfer = static_cast<TTransfer*>(User);
  const qint64 Got = Transfer->Request->BodyStream->read(Buffer, static_cast<qint64>(Size * Count));
  return Got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(Got);
}

int OnSeek(void* User, curl_off_t Offset, int Origin)
{
  auto* Transfer = static_cast<TTransfer*>(User);
  if (Origin != SEEK_SET)
    return CURL_SEEKFUNC_CANTSEEK;
  return Transfer->Request->BodyStream->seek(Transfer->BodyStart + Offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int OnProgress(void* User, curl_off_t DownTotal, curl_off_t DownNow, curl_off_t UpTotal, curl_off_t UpNow)
{
  auto* Transfer = static_cast<TTransfer*>(User);
  const THttpRequest& Request = *Transfer->Request;
  if (Transfer->Cancel->load())
  {
    Transfer->Cancelled = true;
    return 1;
  }
  if (DownTotal > Request.MaxResponseBytes)
  {
    Transfer->TooLarge = true;  // announced too large: no need to read it
    return 1;
  }
  const TClock::time_point Now = TClock::now();
  if (DownNow != Transfer->LastDown || UpNow != Transfer->LastUp)
  {
    Transfer->LastDown = DownNow;
    Transfer->LastUp = UpNow;
    Transfer->LastMove = Now;
  }
  else if (Now - Transfer->LastMove > std::chrono::milliseconds(Request.ReadTimeoutMs))
  {
    Transfer->Stalled = true;  // the peer went quiet
    return 1;
  }
  const int64_t BodySize =
    Request.BodyStream ? Request.BodyStream->size() - Transfer->BodyStart : static_cast<int64_t>(Request.Body.size());
  if ((Request.OnProgress && Request.OnProgress(UpNow, UpTotal ? UpTotal : BodySize)) ||
      (Request.OnReceiveProgress && Request.OnReceiveProgress(DownNow, DownTotal)))
  {
    Transfer->Cancelled = true;
    return 1;
  }
  return 0;
}

// The head of an answer that came so far, told as one piece.
void TellHeadIn(TTransfer& Transfer)
{
  if (Transfer.HeadIn.isEmpty())
    return;
  Transfer.Request->OnTraffic(true, MaskCredentials(Transfer.HeadIn));
  Transfer.HeadIn.clear();
}

int OnDebug(CURL*, curl_infotype Type, char* Data, size_t Size, void* User)
{
  TTransfer& Transfer = *static_cast<TTransfer*>(User);
  const THttpRequest& Request = *Transfer.Request;
  const QByteArray Bytes(Data, static_cast<qsizetype>(Size));
  // A head comes a line at a time and ends with an empty line; the one of an interim answer
  // (100 Continue) ends where the next status line starts.
  if (Type == CURLINFO_HEADER_IN)
  {
    if (Bytes.startsWith("HTTP/"))
      TellHeadIn(Transfer);
    Transfer.HeadIn += Bytes;
    if (Bytes == "\r\n" || Bytes == "\n")
      TellHeadIn(Transfer);
    return 0;
  }
  TellHeadIn(Transfer);
  switch (Type)
  {
  case CURLINFO_DATA_IN: Request.OnTraffic(true, Bytes); break;
  case CURLINFO_HEADER_OUT: Request.OnTraffic(false, MaskCredentials(Bytes)); break;
  case CURLINFO_DATA_OUT: Request.OnTraffic(false, Bytes); break;
  default: break;
  }
  return 0;
}

struct TSList
{
  curl_slist* List = nullptr;
  ~TSList() { curl_slist_free_all(List); }
  void Add(const QByteArray& Line) { List = curl_slist_append(List, Line.constData()); }
};

// The request's body: streamed from its device, sent from memory, or none.
void SetBodyOptions(CURL* Handle, const THttpRequest& Request, TTransfer& Transfer)
{
  if (Request.BodyStream)
  {
    Transfer.BodyStart = Request.BodyStream->pos();
    curl_easy_setopt(Handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(Handle, CURLOPT_INFILESIZE_LARGE,
                     static_cast<curl_off_t>(Request.BodyStream->size() - Transfer.BodyStart));
    curl_easy_setopt(Handle, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(Handle, CURLOPT_READDATA, &Transfer);
    curl_easy_setopt(Handle, CURLOPT_SEEKFUNCTION, OnSeek);
    curl_easy_setopt(Handle, CURLOPT_SEEKDATA, &Transfer);
  }
  else if (!Request.Body.isEmpty())
  {
    curl_easy_setopt(Handle, CURLOPT_POSTFIELDS, Request.Body.constData());
    curl_easy_setopt(Handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Request.Body.size()));
    // A redirect sends the same method and body to the new address.
    curl_easy_setopt(Handle, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  }
  else if (Request.Method == "HEAD")
    curl_easy_setopt(Handle, CURLOPT_NOBODY, 1L);
}

// Credentials and proxy. libcurl copies every string option it is given here.
void SetLoginOptions(CURL* Handle, const THttpRequest& Request)
{
  const QByteArray UserName = Request.UserName.toUtf8();
  const QByteArray Password = Request.Password.toUtf8();
  const QByteArray ProxyUrl = Request.ProxyUrl.toUtf8();
  const QByteArray ProxyUser = Request.ProxyUser.toUtf8();
  const QByteArray ProxyPassword = Request.ProxyPassword.toUtf8();
  // A server looked at for its certificate is not yet trusted with the credentials.
  if (!UserName.isEmpty() && !Request.InspectCertificate)
  {
    // With ONLY curl first asks without credentials and answers a challenge with Basic.
    curl_easy_setopt(Handle, CURLOPT_HTTPAUTH,
                     static_cast<long>(Request.BasicAuthOnChallenge ? CURLAUTH_BASIC | CURLAUTH_ONLY : CURLAUTH_BASIC));
    curl_easy_setopt(Handle, CURLOPT_USERNAME, UserName.constData());
    curl_easy_setopt(Handle, CURLOPT_PASSWORD, Password.constData());
  }
  if (!ProxyUrl.isEmpty())
  {
    curl_easy_setopt(Handle, CURLOPT_PROXY, ProxyUrl.constData());
    // The proxy the user chose, also for addresses a no_proxy variable names.
    curl_easy_setopt(Handle, CURLOPT_NOPROXY, "");
    if (!ProxyUser.isEmpty())
    {
      curl_easy_setopt(Handle, CURLOPT_PROXYUSERNAME, ProxyUser.constData());
      curl_easy_setopt(Handle, CURLOPT_PROXYPASSWORD, ProxyPassword.constData());
      if (Request.ProxyBasicAuth)
        curl_easy_setopt(Handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
  }
  else
    curl_easy_setopt(Handle, CURLOPT_PROXY, "");
}

// The certificate checks: the system's, a given authority, a pinned key, or none while the
// peer's certificate is only looked at.
void SetCertificateOptions(CURL* Handle, const THttpRequest& Request)
{
  const QByteArray CAFile = Request.CAFile.toLocal8Bit();
  if (!CAFile.isEmpty())
    curl_easy_setopt(Handle, CURLOPT_CAINFO, CAFile.constData());
  else
    TrustExtraAuthorities(Handle);
  const QByteArray PinnedKey = Request.PinnedPublicKey;
  if (Request.InspectCertificate || !PinnedKey.isEmpty())
  {
    curl_easy_setopt(Handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(Handle, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (!PinnedKey.isEmpty())
    curl_easy_setopt(Handle, CURLOPT_PINNEDPUBLICKEY, PinnedKey.constData());
  if (Request.InspectCertificate)
  {
    curl_easy_setopt(Handle, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(Handle, CURLOPT_NOBODY, 1L);
  }
}

// What became of the transfer: the answer, or why there is none, and the kind of failure.
void SetOutcome(THttpReply& Reply, TTransfer& Transfer, CURLcode Code, const char* ErrorText,
                const THttpRequest& Request, bool Cancelled)
{
  if (Transfer.Cancelled || Cancelled)
  {
    Reply.Cancelled = true;
    Reply.Error = "The transfer was cancelled.";
  }
  else if (Transfer.TooLarge || Code == CURLE_FILESIZE_EXCEEDED)
  {
    Reply.TooLarge = true;
    Reply.Error = QString("The answer is larger than %1 bytes.").arg(Request.MaxResponseBytes);
  }
  else if (Transfer.WriteFailed)
    Reply.Error = QString("The answer could not be stored: ") + Request.ResponseStream->errorString();
  else if (Transfer.Stalled)
    Reply.Error = QString("The server sent nothing for %1 ms.").arg(Request.ReadTimeoutMs);
  else if (Code != CURLE_OK)
    Reply.Error = QString::fromUtf8(ErrorText[0] ? ErrorText : curl_easy_strerror(Code));
  else
  {
    Reply.Answered = true;
    Reply.StatusLine = Transfer.StatusLine.isEmpty() ? "HTTP/1.1 " + QByteArray::number(Reply.Status)
                                                     : Transfer.StatusLine;
    Reply.Body = std::move(Transfer.Body);
    Reply.Headers = std::move(Transfer.Headers);
  }
  if (Reply.Cancelled)
    Reply.Failure = hfCancelled;
  else if (Transfer.Stalled || Code == CURLE_OPERATION_TIMEDOUT)
    Reply.Failure = hfReadTimeout;
  else if (Code == CURLE_GOT_NOTHING || Code == CURLE_PARTIAL_FILE || Code == CURLE_RECV_ERROR ||
           Code == CURLE_SEND_ERROR)
    Reply.Failure = hfConnectionClosed;
  else if (Code == CURLE_PROXY && Request.ProxyUrl.startsWith(QLatin1String("socks")))
    Reply.Failure = hfSocks;
  else if (Code == CURLE_PEER_FAILED_VERIFICATION || Code == CURLE_SSL_CACERT_BADFILE ||
           Code == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
    Reply.Failure = hfCertificate;
  else if (!Reply.Answered)
    Reply.Failure = hfOther;
}
}

// The handle and the sockets it has open: Cancel shuts those down from another thread, under
// the lock that keeps a socket from being closed (and its number reused) meanwhile.
struct THttpSession::TState
{
  TCurlHandle Handle;
  std::mutex SocketLock;
  std::set<curl_socket_t> Sockets;

  // The handle closes its sockets through Close, which needs the lock and the set.
  ~TState() { Handle.reset(); }

  static curl_socket_t Open(void* User, curlsocktype, curl_sockaddr* Address)
  {
    auto* State = static_cast<TState*>(User);
    const curl_socket_t Socket = ::socket(Address->family, Address->socktype | SOCK_CLOEXEC, Address->protocol);
    if (Socket != CURL_SOCKET_BAD)
    {
      std::lock_guard Guard(State->SocketLock);
      State->Sockets.insert(Socket);
    }
    return Socket;
  }
  static int Close(void* User, curl_socket_t Socket)
  {
    auto* State = static_cast<TState*>(User);
    std::lock_guard Guard(State->SocketLock);
    State->Sockets.erase(Socket);
    return ::close(Socket);
  }
};

THttpSession::THttpSession() : FState(std::make_unique<TState>())
{
  FState->Handle = NewCurlHandle();
}

THttpSession::~THttpSession() = default;

void THttpSession::Cancel()
{
  FCancel = true;
  std::lock_guard Guard(FState->SocketLock);
  for (const curl_socket_t Socket : FState->Sockets)
    ::shutdown(Socket, SHUT_RDWR);
}

void THttpSession::ResetCancel()
{
  FCancel = false;
}

void THttpSession::CloseConnection()
{
  // A new handle starts with no connection; the old one closes its own as it goes.
  FState->Handle = NewCurlHandle();
}

THttpReply THttpSession::Perform(const THttpRequest& Request)
{
  THttpReply Reply;
  if (!FState->Handle)
  {
    Reply.Error = CurlStartError;
    return Reply;
  }
  TTransfer Transfer;
  Transfer.Request = &Request;
  Transfer.Cancel = &FCancel;
  CURL* Handle = FState->Handle.get();
  curl_easy_reset(Handle);
  // The reset forgets the host routes the handle was made with.
  if (curl_slist* Routes = FState->Handle.get_deleter().Routes)
    curl_easy_setopt(Handle, CURLOPT_CONNECT_TO, Routes);
  const QByteArray Url = Request.Url.toUtf8();
  const QByteArray UserAgent = Request.UserAgent.toUtf8();
  char ErrorText[CURL_ERROR_SIZE] = {};

  TSList Headers;
  // The body goes at once; no server here waits for a "100 Continue" to be asked.
  Headers.Add("Expect:");
  for (const QByteArray& Line : Request.Headers)
    Headers.Add(Line);

  curl_easy_setopt(Handle, CURLOPT_OPENSOCKETFUNCTION, &TState::Open);
  curl_easy_setopt(Handle, CURLOPT_OPENSOCKETDATA, FState.get());
  curl_easy_setopt(Handle, CURLOPT_CLOSESOCKETFUNCTION, &TState::Close);
  curl_easy_setopt(Handle, CURLOPT_CLOSESOCKETDATA, FState.get());
  curl_easy_setopt(Handle, CURLOPT_URL, Url.constData());
  curl_easy_setopt(Handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  SetBodyOptions(Handle, Request, Transfer);
  // After the body options: CURLOPT_UPLOAD would otherwise make the method PUT.
  curl_easy_setopt(Handle, CURLOPT_CUSTOMREQUEST, Request.Method.constData());
  curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, Headers.List);
  SetLoginOptions(Handle, Request);
  curl_easy_setopt(Handle, CURLOPT_USERAGENT, UserAgent.constData());
  if (Request.BufferSize > 0)
  {
    curl_easy_setopt(Handle, CURLOPT_BUFFERSIZE, static_cast<long>(Request.BufferSize));
    curl_easy_setopt(Handle, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(Request.BufferSize));
  }
  curl_easy_setopt(Handle, CURLOPT_FOLLOWLOCATION, Request.MaxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(Handle, CURLOPT_MAXREDIRS, static_cast<long>(Request.MaxRedirects));
  curl_easy_setopt(Handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Request.ConnectTimeoutMs));
  curl_easy_setopt(Handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Request.MaxResponseBytes));
  curl_easy_setopt(Handle, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(Handle, CURLOPT_WRITEDATA, &Transfer);
  curl_easy_setopt(Handle, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(Handle, CURLOPT_HEADERDATA, &Transfer);
  curl_easy_setopt(Handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(Handle, CURLOPT_XFERINFODATA, &Transfer);
  curl_easy_setopt(Handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(Handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Handle, CURLOPT_ERRORBUFFER, ErrorText);
  if (Request.FreshConnection)
  {
    curl_easy_setopt(Handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(Handle, CURLOPT_FORBID_REUSE, 1L);
  }
  SetCertificateOptions(Handle, Request);
  if (Request.OnTraffic)
  {
    curl_easy_setopt(Handle, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(Handle, CURLOPT_DEBUGDATA, &Transfer);
    curl_easy_setopt(Handle, CURLOPT_VERBOSE, 1L);
  }

  const CURLcode Code = curl_easy_perform(Handle);
  // A head cut short is told as it came.
  if (Request.OnTraffic)
    TellHeadIn(Transfer);
  curl_easy_getinfo(Handle, CURLINFO_RESPONSE_CODE, &Reply.Status);
  if (Request.InspectCertificate)
  {
    curl_certinfo* Certificates = nullptr;
    if (curl_easy_getinfo(Handle, CURLINFO_CERTINFO, &Certificates) == CURLE_OK && Certificates &&
        Certificates->num_of_certs > 0)
      for (curl_slist* Item = Certificates->certinfo[0]; Item; Item = Item->next)
        if (qstrncmp(Item->data, "Cert:", 5) == 0)
          Reply.PeerCertificate = QByteArray(Item->data + 5);
  }
  // The options point at this call's buffers: none may outlive it.
  curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(Handle, CURLOPT_ERRORBUFFER, nullptr);
  SetOutcome(Reply, Transfer, Code, ErrorText, Request, FCancel.load());
  return Reply;
}

THttpReply HttpRequest(const THttpRequest& Request)
{
  THttpSession Session;
  return Session.Perform(Request);
}

QByteArray MaskCredentials(const QByteArray& Head)
{
  QList<QByteArray> Lines = Head.split('\n');
  bool Masked = false;
  for (QByteArray& Line : Lines)
  {
    const QByteArray Name = Line.left(Line.indexOf(':')).trimmed().toLower();
    if (Name == "authorization" || Name == "proxy-authorization" || Name == "cookie" || Name == "set-cookie")
    {
      Line = Line.left(Line.indexOf(':') + 1) + " ***" + (Line.endsWith('\r') ? "\r" : "");
      Masked = true;
    }
  }
  return Masked ? Lines.join('\n') : Head;
}
