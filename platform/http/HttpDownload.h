#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

// One blocking HTTP(S) GET with libcurl, bounded in size and time. Only http and https
// are spoken, also after a redirect. Safe to call from any thread (one easy handle per
// call).
struct THttpLimits
{
  int ConnectTimeoutMs = 1000;
  // The transfer fails when no byte arrives for this long.
  int ReadTimeoutMs = 1000;
  // The whole transfer, redirects included, ends after this long.
  int TotalTimeoutMs = 120000;
  // A body larger than this fails the transfer; it is never read further.
  int64_t MaxBytes = 32 * 1024 * 1024;
  bool FollowRedirects = true;
  // Checked while the transfer runs; set it to abort.
  const std::atomic<bool>* Cancel = nullptr;
};

struct THttpResult
{
  bool Ok = false;         // a 2xx answer whose body was read whole
  long Status = 0;         // the HTTP status of the last answer, 0 when none came
  QByteArray Body;         // empty unless Ok
  QByteArray ContentType;  // the Content-Type of the last answer, empty when it had none
  QString Error;           // why it failed
  bool TooLarge = false;   // it failed because the body passed MaxBytes
};

THttpResult HttpGet(const QString& url, const THttpLimits& limits = {});
