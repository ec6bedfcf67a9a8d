/*
 * Runs one blocking GET on a libcurl handle made for the call and turns what happened into a
 * THttpResult. While curl_easy_perform runs, OnData collects the body and OnProgress watches the
 * announced size, the quiet time and the cancel flag, both on the calling thread and both on the
 * one TTransfer in HttpGet's stack frame. When a limit makes them stop the transfer they leave a
 * flag in it, as curl's code then says only that a callback gave up. HttpGet therefore looks at
 * the flags before the code.
 */
#include "platform/http/HttpDownload.h"

#include "platform/http/CurlHandle.h"
#include "platform/http/HostRoutes.h"

#include <QFile>

#include <chrono>

namespace
{
using TClock = std::chrono::steady_clock;

struct TTransfer
{
  QByteArray Body;
  // Counted from the start of the call, so waiting for the connection and the first byte uses up
  // ReadTimeout too.
  TClock::time_point LastData = TClock::now();
  std::chrono::milliseconds ReadTimeout{1000};
  bool Stalled = false;
  int64_t MaxBytes = 0;
  bool TooLarge = false;
  const std::atomic<bool>* Cancel = nullptr;
};

size_t OnData(char* data, size_t size, size_t count, void* user)
{
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t bytes = size * count;
  // Needed beside the check in OnProgress because an answer may come without announcing its size.
  // With MaxBytes 100 and 90 held, 10 more are kept (100 is not over 100), while 11 end the
  // transfer.
  if (transfer->Body.size() + static_cast<int64_t>(bytes) > transfer->MaxBytes)
  {
    transfer->TooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  transfer->Body.append(data, static_cast<qsizetype>(bytes));
  transfer->LastData = TClock::now();
  return bytes;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t)
{
  auto* transfer = static_cast<TTransfer*>(user);
  // The total is 0 while the size is unknown, which passes here and leaves the limit to OnData.
  if (downloadTotal > transfer->MaxBytes)
  {
    transfer->TooLarge = true;  // announced too large: no need to read it
    return 1;
  }
  if (TClock::now() - transfer->LastData > transfer->ReadTimeout)
  {
    transfer->Stalled = true;  // the peer went quiet
    return 1;
  }
  // A cancel leaves no flag: HttpGet reports it with curl's own text for an aborted callback.
  return transfer->Cancel && transfer->Cancel->load() ? 1 : 0;
}
}

THttpResult HttpGet(const QString& url, const THttpLimits& limits)
{
  THttpResult result;
  const TCurlHandle curl = NewCurlHandle();
  if (!curl)
  {
    result.Error = CurlStartError;
    return result;
  }
  TTransfer transfer;
  transfer.MaxBytes = limits.MaxBytes;
  transfer.Cancel = limits.Cancel;
  transfer.ReadTimeout = std::chrono::milliseconds(limits.ReadTimeoutMs);
  const QByteArray address = url.toUtf8();
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, address.constData());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, limits.FollowRedirects ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.ConnectTimeoutMs));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.TotalTimeoutMs));
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxBytes));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  // Keeps curl from using signals for its timeouts, which would not suit a call made from several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  TrustExtraAuthorities(handle);

  const CURLcode code = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.Status);
  const char* contentType = nullptr;
  // The pointer belongs to the handle, so the text is copied before the handle goes.
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
    result.ContentType = contentType;
  if (transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
  {
    result.TooLarge = true;
    result.Error = QString("The answer is larger than %1 bytes.").arg(limits.MaxBytes);
  }
  else if (transfer.Stalled)
    result.Error = QString("The server sent nothing for %1 ms.").arg(limits.ReadTimeoutMs);
  else if (code != CURLE_OK)
    result.Error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
  else if (result.Status < 200 || result.Status > 299)
    result.Error = QString("The server answered %1.").arg(result.Status);
  else
  {
    result.Ok = true;
    // Only a 2xx answer hands its body over; the page that came with a 404 is dropped with the
    // transfer.
    result.Body = std::move(transfer.Body);
  }
  return result;
}
