#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class QIODevice;

// One blocking HTTP(S) request of any method with libcurl, for the protocol clients (WebDAV
// and the like): a body sent as it stands, extra headers, Basic credentials sent with the
// first request, a proxy, at most MaxRedirects redirects (the method and body are sent again
// to the new address), a bounded answer and a progress callback that can stop the transfer.
// Safe to call from any thread (one easy handle per call); THttpSession keeps one handle, and
// so its connection, for many requests.
struct THttpRequest
{
  QByteArray Method = "GET";
  QString Url;
  QList<QByteArray> Headers;  // "Name: value" lines
  QByteArray Body;            // sent when not empty
  // Sent instead of Body when set: its bytes from its position to its end, read as they go
  // (a redirect reads them again from the same position).
  QIODevice* BodyStream = nullptr;
  // Receives the body of a 2xx answer instead of THttpReply::Body when set, at its position;
  // the bodies of other answers still go to THttpReply::Body.
  QIODevice* ResponseStream = nullptr;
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
  // Bytes per read and write of the transfer (curl's buffers); 0 keeps curl's own.
  int BufferSize = 0;
  // Called while the transfer runs with the bytes sent so far and the body's size; true
  // stops the transfer.
  std::function<bool(int64_t Sent, int64_t Total)> OnProgress;
  // Called while the transfer runs with the answer's bytes received so far and its announced
  // size (0 while unknown); true stops the transfer.
  std::function<bool(int64_t Received, int64_t Total)> OnReceiveProgress;
  // Basic credentials only once the server asks (a 401 challenge), the request then being sent
  // again with its body; false sends them with the first request.
  bool BasicAuthOnChallenge = false;
  // The request goes over a new connection that is closed after it.
  bool FreshConnection = false;
  // "sha256//<base64 of the SHA-256 of the public key>": the one key trusted in place of a
  // certificate chain that does not verify (a server's self-signed certificate).
  QByteArray PinnedPublicKey;
  // A PEM file of the certificate authorities trusted in place of the system's (a test CA).
  QString CAFile;
  // Checks no certificate and gives the server's in THttpReply::PeerCertificate, for showing
  // its fingerprint before the user trusts it. Nothing is sent but the request head, and never
  // the credentials.
  bool InspectCertificate = false;
  // Receives the traffic as it passes: the request and answer heads as text, the bodies as
  // bytes (Incoming: from the server). Credentials in the heads (Authorization,
  // Proxy-Authorization, Cookie, Set-Cookie) come masked.
  std::function<void(bool Incoming, const QByteArray& Data)> OnTraffic;
};

// Why a request got no answer, for callers that act on the kind.
enum THttpFailure
{
  hfNone,
  hfConnectionClosed,  // the server closed the connection before its answer was complete
  hfReadTimeout,       // the server sent nothing for ReadTimeoutMs
  hfSocks,             // the SOCKS proxy refused or failed
  hfCertificate,       // the server's certificate did not verify
  hfCancelled,
  hfOther
};

struct THttpReply
{
  bool Answered = false;   // the server answered; Status and StatusLine hold its last answer
  long Status = 0;
  QByteArray StatusLine;   // "HTTP/1.1 404 Not Found", without the line end
  QByteArray Body;
  QMap<QByteArray, QByteArray> Headers;  // of the last answer, names in lower case; Set-Cookie one a line
  QString Error;           // why no answer came (empty when one came)
  bool Cancelled = false;  // OnProgress or THttpSession::Cancel stopped the transfer
  bool TooLarge = false;   // the answer passed MaxResponseBytes
  THttpFailure Failure = hfNone;
  QByteArray PeerCertificate;  // PEM, with InspectCertificate
};

THttpReply HttpRequest(const THttpRequest& Request);

// One libcurl handle kept for many requests of one thread, so that they share a connection
// while the server keeps it open. Cancel may be called from any other thread: it aborts the
// running transfer at once (its sockets are shut down), and the requests that follow, until
// ResetCancel.
class THttpSession
{
public:
  THttpSession();
  ~THttpSession();
  THttpSession(const THttpSession&) = delete;
  THttpSession& operator=(const THttpSession&) = delete;

  THttpReply Perform(const THttpRequest& Request);
  void Cancel();
  void ResetCancel();
  bool IsCancelled() const { return FCancel.load(); }
  // Closes the kept connection; the next request opens a new one.
  void CloseConnection();

private:
  struct TState;
  std::unique_ptr<TState> FState;
  std::atomic<bool> FCancel{false};
};

// A request or answer head with the values of Authorization, Proxy-Authorization, Cookie and
// Set-Cookie replaced by "***".
QByteArray MaskCredentials(const QByteArray& Head);
