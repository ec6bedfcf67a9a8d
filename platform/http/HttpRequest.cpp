#include "platform/http/HttpRequest.h"

#include "platform/http/CurlHandle.h"

#include <chrono>

namespace
{
using TClock = std::chrono::steady_clock;

struct TTransfer
{
  const THttpRequest* Request = nullptr;
  QByteArray Body;
  QByteArray StatusLine;
  TClock::time_point LastMove = TClock::now();
  curl_off_t LastDown = 0;
  curl_off_t LastUp = 0;
  bool Stalled = false;
  bool TooLarge = false;
  bool Cancelled = false;
};

size_t OnData(char* Data, size_t Size, size_t Count, void* User)
{
  auto* Transfer = static_cast<TTransfer*>(User);
  const size_t Bytes = Size * Count;
  if (Transfer->Body.size() + static_cast<int64_t>(Bytes) > Transfer->Request->MaxResponseBytes)
  {
    Transfer->TooLarge = true;
    return 0;  // ends the transfer with a write error
  }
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
    Transfer->Body.clear();
  }
  return Bytes;
}

int OnProgress(void* User, curl_off_t DownTotal, curl_off_t DownNow, curl_off_t UpTotal, curl_off_t UpNow)
{
  auto* Transfer = static_cast<TTransfer*>(User);
  const THttpRequest& Request = *Transfer->Request;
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
  if (Request.OnProgress && Request.OnProgress(UpNow, UpTotal ? UpTotal : Request.Body.size()))
  {
    Transfer->Cancelled = true;
    return 1;
  }
  return 0;
}

int OnDebug(CURL*, curl_infotype Type, char* Data, size_t Size, void* User)
{
  const THttpRequest& Request = *static_cast<TTransfer*>(User)->Request;
  const QByteArray Bytes(Data, static_cast<qsizetype>(Size));
  switch (Type)
  {
    case CURLINFO_HEADER_IN:
    case CURLINFO_DATA_IN:
      Request.OnTraffic(true, Bytes);
      break;
    case CURLINFO_HEADER_OUT:
    case CURLINFO_DATA_OUT:
      Request.OnTraffic(false, Bytes);
      break;
    default:
      break;
  }
  return 0;
}

struct TSList
{
  curl_slist* List = nullptr;
  ~TSList() { curl_slist_free_all(List); }
  void Add(const QByteArray& Line) { List = curl_slist_append(List, Line.constData()); }
};
}

THttpReply HttpRequest(const THttpRequest& Request)
{
  THttpReply Reply;
  const TCurlHandle Curl = NewCurlHandle();
  if (!Curl)
  {
    Reply.Error = CurlStartError;
    return Reply;
  }
  TTransfer Transfer;
  Transfer.Request = &Request;
  CURL* Handle = Curl.get();
  const QByteArray Url = Request.Url.toUtf8();
  const QByteArray UserName = Request.UserName.toUtf8();
  const QByteArray Password = Request.Password.toUtf8();
  const QByteArray UserAgent = Request.UserAgent.toUtf8();
  const QByteArray ProxyUrl = Request.ProxyUrl.toUtf8();
  const QByteArray ProxyUser = Request.ProxyUser.toUtf8();
  const QByteArray ProxyPassword = Request.ProxyPassword.toUtf8();
  char ErrorText[CURL_ERROR_SIZE] = {};

  TSList Headers;
  // The body goes at once; no server here waits for a "100 Continue" to be asked.
  Headers.Add("Expect:");
  for (const QByteArray& Line : Request.Headers)
    Headers.Add(Line);

  curl_easy_setopt(Handle, CURLOPT_URL, Url.constData());
  curl_easy_setopt(Handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Handle, CURLOPT_CUSTOMREQUEST, Request.Method.constData());
  if (!Request.Body.isEmpty())
  {
    curl_easy_setopt(Handle, CURLOPT_POSTFIELDS, Request.Body.constData());
    curl_easy_setopt(Handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Request.Body.size()));
    // A redirect sends the same method and body to the new address.
    curl_easy_setopt(Handle, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  }
  else if (Request.Method == "HEAD")
    curl_easy_setopt(Handle, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, Headers.List);
  if (!UserName.isEmpty())
  {
    curl_easy_setopt(Handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(Handle, CURLOPT_USERNAME, UserName.constData());
    curl_easy_setopt(Handle, CURLOPT_PASSWORD, Password.constData());
  }
  curl_easy_setopt(Handle, CURLOPT_USERAGENT, UserAgent.constData());
  if (!ProxyUrl.isEmpty())
  {
    curl_easy_setopt(Handle, CURLOPT_PROXY, ProxyUrl.constData());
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
  if (Request.OnTraffic)
  {
    curl_easy_setopt(Handle, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(Handle, CURLOPT_DEBUGDATA, &Transfer);
    curl_easy_setopt(Handle, CURLOPT_VERBOSE, 1L);
  }

  const CURLcode Code = curl_easy_perform(Handle);
  curl_easy_getinfo(Handle, CURLINFO_RESPONSE_CODE, &Reply.Status);
  if (Transfer.Cancelled)
  {
    Reply.Cancelled = true;
    Reply.Error = "The transfer was cancelled.";
  }
  else if (Transfer.TooLarge || Code == CURLE_FILESIZE_EXCEEDED)
    Reply.Error = QString("The answer is larger than %1 bytes.").arg(Request.MaxResponseBytes);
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
  }
  return Reply;
}
