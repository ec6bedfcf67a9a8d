#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

// One blocking HTTP(S) request of any method with libcurl, for the protocol clients (WebDAV
// and the like): a body sent as it stands, extra headers, Basic credentials sent with the
// first request, a proxy, at most MaxRedirects redirects (the method and body are sent again
// to the new address), a bounded answer and a progress callback that can stop the transfer.
// Safe to call from any thread (one easy handle per call).
struct THttpRequest
{
  QByteArray Method = "GET";
  QString Url;
  QList<QByteArray> Headers;  // "Name: value" lines
  QByteArray Body;            // sent when not empty
  QString UserName;           // Basic credentials when not empty
  QString Password;
  QString UserAgent = QStringLiteral("Mozilla/5.0");
  QString ProxyUrl;  // "" for a direct connection, else "http://", "socks4://" or "socks5://" host:port
  QString ProxyUser;
  QString ProxyPassword;
  bool ProxyBasicAuth = false;
  int MaxRedirects = 10;
  int ConnectTimeoutMs = 600000;
  // The transfer fails when no byte moves for this long.
  int ReadTimeoutMs = 600000;
  // An answer larger than this fails the transfer; it is never read further.
  int64_t MaxResponseBytes = 32 * 1024 * 1024;
  // Called while the transfer runs with the bytes sent so far and the body's size; true
  // stops the transfer.
  std::function<bool(int64_t Sent, int64_t Total)> OnProgress;
  // Receives the traffic as it passes: the request and answer heads as text, the bodies as
  // bytes (Incoming: from the server).
  std::function<void(bool Incoming, const QByteArray& Data)> OnTraffic;
};

struct THttpReply
{
  bool Answered = false;   // the server answered; Status and StatusLine hold its last answer
  long Status = 0;
  QByteArray StatusLine;   // "HTTP/1.1 404 Not Found", without the line end
  QByteArray Body;
  QString Error;           // why no answer came (empty when one came)
  bool Cancelled = false;  // OnProgress stopped the transfer
};

THttpReply HttpRequest(const THttpRequest& Request);
