#pragma once

#include "foundation/net/ProxySettings.h"
#include "platform/core/Exception.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

class THttpSession;

// Failures of a DAV request, by kind: callers act on the kind (a graceful close ends an
// operation quietly, a SOCKS or read time-out error is passed on, a status is compared).
ZELK_DECLARE_EXCEPTION(EDavError, Exception)
ZELK_DECLARE_EXCEPTION(EDavConnectionClosed, EDavError)  // closed before the answer was complete
ZELK_DECLARE_EXCEPTION(EDavSocksError, EDavError)
ZELK_DECLARE_EXCEPTION(EDavReadTimeout, EDavError)
ZELK_DECLARE_EXCEPTION(EDavCancelled, EDavError)
ZELK_DECLARE_EXCEPTION(EDavCertificateError, EDavError)  // not verified and not trusted

// An answer outside 2xx. The message is the status line ("HTTP/1.1 404 Not Found").
class EDavProtocolError : public EDavError
{
public:
  EDavProtocolError(long status, const QByteArray& statusLine, const QByteArray& body, const QByteArray& contentType,
                    const QByteArray& location);
  long Status() const { return FStatus; }
  QByteArray StatusLine() const { return FStatusLine; }
  QByteArray Body() const { return FBody; }
  QByteArray ContentType() const { return FContentType; }
  QByteArray Location() const { return FLocation; }  // of a redirect that was not followed

private:
  long FStatus;
  QByteArray FStatusLine, FBody, FContentType, FLocation;
};

struct TDavResponse
{
  long Status = 0;
  QByteArray StatusLine;
  QByteArray Body;
  QMap<QByteArray, QByteArray> Headers;  // names in lower case
  QByteArray ContentType() const { return Headers.value("content-type"); }
};

// What every connection of an account shares; workers copy it.
struct TDavSettings
{
  QString UserName;
  QString Password;
  // Basic credentials with the first request; otherwise only when the server asks.
  bool BasicAuthAtOnce = false;
  TProxySettings Proxy;
  int ConnectTimeoutMs = 600000;
  int ReadTimeoutMs = 600000;
  int BufferSize = 51200;
  int64_t MaxResponseBytes = 64 * 1024 * 1024;
  // The public key ("sha256//…") of the one self-signed certificate the account trusts.
  QByteArray TrustedPublicKey;
  // Called with the key when the user trusted a certificate, so the account can keep it.
  std::function<void(const QByteArray& publicKey)> OnCertificateTrusted;
  // Every block sent and received, credentials and cookies masked; may be called from the
  // thread of any connection that copied these settings.
  std::function<void(const QString& text)> OnLog;
};

// The DAV transport of one thread: each request on a fresh connection, any method with a
// body, the body sent again after a redirect (at most maxRedirects) and after a 401 challenge,
// cookies kept between the requests of the connection object, the proxy of the settings, time
// outs, certificates verified (or the account's one trusted key). Cancel may be called from
// another thread.
class TDavConnection
{
public:
  explicit TDavConnection(TDavSettings settings = {});
  ~TDavConnection();
  TDavConnection(const TDavConnection&) = delete;
  TDavConnection& operator=(const TDavConnection&) = delete;

  TDavSettings& Settings() { return FSettings; }

  // Raises EDavProtocolError for an answer outside 2xx (unless its status is in accepted),
  // the other EDavError kinds for no answer.
  TDavResponse Request(const QByteArray& method, const QString& url, const QList<QByteArray>& headers = {},
                       const QByteArray& body = {}, int maxRedirects = 10, const QList<long>& accepted = {});

  // Stops the running request at once and refuses the next ones until ResetCancel.
  void Cancel();
  void ResetCancel();
  bool IsCancelled() const;

  // True once the server accepted this connection's credentials: they then go with the first
  // request, and connections that copy the settings may do the same.
  bool Authenticated() const { return FAuthenticated; }

  // "ZELK Vault/<version>", sent with every request.
  static QString UserAgent();

private:
  TDavResponse Perform(const QByteArray& method, const QString& url, const QList<QByteArray>& headers,
                       const QByteArray& body, int maxRedirects, bool inspect);
  bool AskToTrustCertificate(const QString& url);

  TDavSettings FSettings;
  std::unique_ptr<THttpSession> FSession;
  bool FAskedForCertificate = false;
  QMap<QByteArray, QByteArray> FCookies;  // name → value, sent with every request
  bool FAuthenticated = false;
};

// The SHA-256 fingerprint ("AB:CD:…") of a PEM certificate and the pin of its public key
// ("sha256//<base64>"); both empty when the text holds no certificate.
QString CertificateFingerprint(const QByteArray& pem);
QByteArray CertificatePublicKeyPin(const QByteArray& pem);
