/*
 * Carries out WebDAV requests and turns each outcome into a response or an exception of a fitting
 * kind. Request hands the work to Perform and judges the status it gets back. When the certificate
 * does not verify, it lets AskToTrustCertificate fetch the certificate through Perform's inspect
 * mode, show it to the user and store its key, and then repeats the request once. Cookies, the
 * accepted login and the trusted key are kept in the connection and shape the requests that
 * follow.
 */
#include "foundation/net/DavConnection.h"

#include "foundation/core/Prompt.h"
#include "foundation/core/LangTexts.h"
#include "foundation/net/HttpProxy.h"
#include "foundation/settings/Params.h"
#include "platform/http/HttpRequest.h"

#include <QCryptographicHash>
#include <QUrl>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace
{
constexpr int TrustCertificateText = /*lang*/ 16900;

struct TX509Free
{
  void operator()(X509* certificate) const { X509_free(certificate); }
};

// Gives null when the text holds no readable certificate, and the first one when it holds several.
// The BIO reads pem's own memory without a copy, so pem must stay alive until it is freed; the
// certificate does not depend on it afterwards.
std::unique_ptr<X509, TX509Free> ReadCertificate(const QByteArray& pem)
{
  BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
  if (!bio)
    return nullptr;
  std::unique_ptr<X509, TX509Free> certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return certificate;
}

QString Describe(const QByteArray& method, const QString& url, const QString& error)
{
  // The three texts go in with one call because a URL may hold "%20", which a further arg call
  // would take for a placeholder.
  return QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(method), url, error);
}
}

EDavProtocolError::EDavProtocolError(long status, const QByteArray& statusLine, const QByteArray& body,
                                     const QByteArray& contentType, const QByteArray& location)
    : EDavError(QString::fromUtf8(statusLine)), FStatus(status), FStatusLine(statusLine), FBody(body),
      FContentType(contentType), FLocation(location)
{
}

// Hashes the whole certificate, so a renewed one has another fingerprint even with the same key.
// The 32 bytes become 64 hex digits and 31 colons.
QString CertificateFingerprint(const QByteArray& pem)
{
  const auto certificate = ReadCertificate(pem);
  if (!certificate)
    return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(certificate.get(), EVP_sha256(), digest, &length);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), length).toHex(':').toUpper());
}

// Covers only the public key with its algorithm, so a certificate renewed with the same key still
// matches a stored pin.
QByteArray CertificatePublicKeyPin(const QByteArray& pem)
{
  const auto certificate = ReadCertificate(pem);
  if (!certificate)
    return {};
  // Starting from null makes OpenSSL allocate the buffer, which is ours to free once the bytes are
  // copied.
  unsigned char* der = nullptr;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &der);
  if (length <= 0)
    return {};
  const QByteArray key(reinterpret_cast<const char*>(der), length);
  OPENSSL_free(der);
  return "sha256//" + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toBase64();
}

TDavConnection::TDavConnection(TDavSettings settings)
    : FSettings(std::move(settings)), FSession(std::make_unique<THttpSession>())
{
}

// Defined here because the header only declares THttpSession, and the unique_ptr needs the
// complete type to delete it.
TDavConnection::~TDavConnection() = default;

QString TDavConnection::UserAgent()
{
  return Params::ProductInfo[Params::piProductName] + u'/' + Params::ProductInfo[Params::piVersion];
}

void TDavConnection::Cancel()
{
  FSession->Cancel();
}

void TDavConnection::ResetCancel()
{
  FSession->ResetCancel();
}

bool TDavConnection::IsCancelled() const
{
  return FSession->IsCancelled();
}

// Makes one attempt, without asking the user or judging the status. With inspect set it only looks
// at the server's certificate, which comes back as the Body of the response with status 0.
TDavResponse TDavConnection::Perform(const QByteArray& method, const QString& url, const QList<QByteArray>& headers,
                                     const QByteArray& body, int maxRedirects, bool inspect)
{
  // A cancel that came between two requests stops the next one before anything is sent.
  if (FSession->IsCancelled())
    throw EDavCancelled(Describe(method, url, QStringLiteral("The transfer was cancelled.")));
  THttpRequest request;
  request.Method = inspect ? QByteArray("HEAD") : method;
  request.Url = url;
  request.Body = inspect ? QByteArray() : body;
  // A server whose certificate did not verify is nobody yet: the look at its certificate
  // carries no credentials, cookies or headers of the account, whatever the user answers.
  if (!inspect)
  {
    request.Headers = headers;
    request.UserName = FSettings.UserName;
    request.Password = FSettings.Password;
  }
  // Once the server took the credentials they go at once: no second round trip per request.
  request.BasicAuthOnChallenge = !FSettings.BasicAuthAtOnce && !FAuthenticated;
  ApplyProxyTo(request, FSettings.Proxy);
  request.UserAgent = UserAgent();
  request.MaxRedirects = maxRedirects;
  request.ConnectTimeoutMs = FSettings.ConnectTimeoutMs;
  request.ReadTimeoutMs = FSettings.ReadTimeoutMs;
  request.MaxResponseBytes = FSettings.MaxResponseBytes;
  request.BufferSize = FSettings.BufferSize;
  request.FreshConnection = true;
  // Cookies a=1 and b=2 become the single header "Cookie: a=1; b=2".
  if (!FCookies.isEmpty() && !inspect)
  {
    QByteArrayList pairs;
    for (auto cookie = FCookies.cbegin(); cookie != FCookies.cend(); ++cookie)
      pairs += cookie.key() + '=' + cookie.value();
    request.Headers += "Cookie: " + pairs.join("; ");
  }
  request.PinnedPublicKey = FSettings.TrustedPublicKey;
  request.InspectCertificate = inspect;
  if (FSettings.OnLog)
  {
    const auto log = FSettings.OnLog;
    request.OnTraffic = [log](bool, const QByteArray& data) { log(QString::fromUtf8(data)); };
  }
  const THttpReply reply = FSession->Perform(request);
  // The cookies the server set, kept for the following requests of this connection.
  for (const QByteArray& line : reply.Headers.value("set-cookie").split('\n'))
  {
    // Of "sid=7; Path=/" only "sid" with the value "7" is kept, and a later cookie of the same
    // name replaces it. The split is at the first equals sign, so a value may hold more of them.
    // This runs before the failure is looked at.
    const QByteArray pair = line.left(line.indexOf(';')).trimmed();
    const qsizetype equals = pair.indexOf('=');
    if (equals > 0)
      FCookies[pair.left(equals)] = pair.mid(equals + 1);
  }
  // Must come before the failures are raised: an unverified certificate is the expected case here
  // and would otherwise end as EDavCertificateError.
  if (inspect)
    return TDavResponse{0, {}, reply.PeerCertificate, {}};
  const QString error = Describe(method, url, reply.Error);
  switch (reply.Failure)
  {
    case hfNone:
      break;
    case hfConnectionClosed:
      throw EDavConnectionClosed(error);
    case hfReadTimeout:
      throw EDavReadTimeout(error);
    case hfSocks:
      throw EDavSocksError(error);
    case hfCancelled:
      throw EDavCancelled(error);
    case hfCertificate:
      throw EDavCertificateError(error);
    case hfOther:
      throw EDavError(error);
  }
  // An answer other than 401 or 403, even a 404, is taken as proof that the login was accepted. A
  // connection without a user name never gets this mark.
  if (!request.UserName.isEmpty() && reply.Status != 401 && reply.Status != 403)
    FAuthenticated = true;
  return TDavResponse{reply.Status, reply.StatusLine, reply.Body, reply.Headers};
}

bool TDavConnection::AskToTrustCertificate(const QString& url)
{
  // One question per connection object: after a No, a later certificate failure goes straight to
  // the caller.
  if (FAskedForCertificate)
    return false;
  // Set before the look at the certificate, so an attempt that fails or throws counts as well.
  FAskedForCertificate = true;
  const QByteArray pem = Perform({}, url, {}, {}, 0, true).Body;
  const QString fingerprint = CertificateFingerprint(pem);
  const QByteArray pin = CertificatePublicKeyPin(pem);
  // Without a readable certificate there is nothing to show or to pin, so the user is not asked.
  if (fingerprint.isEmpty() || pin.isEmpty())
    return false;
  const QString text = GetLangStr(TrustCertificateText)
                           .replace(QStringLiteral("%s"), QUrl(url).host())
                           .replace(QStringLiteral("%f"), fingerprint)
                           .replace(u'|', u'\n');
  // No is the default button, and any answer but an explicit Yes leaves the key untrusted.
  if (PromptMessageBox(text, GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return false;
  // The next Perform reads the key from the settings, so it must be stored before Request repeats
  // the call.
  FSettings.TrustedPublicKey = pin;
  if (FSettings.OnCertificateTrusted)
    FSettings.OnCertificateTrusted(pin);
  return true;
}

TDavResponse TDavConnection::Request(const QByteArray& method, const QString& url, const QList<QByteArray>& headers,
                                     const QByteArray& body, int maxRedirects, const QList<long>& accepted)
{
  TDavResponse response;
  try
  {
    response = Perform(method, url, headers, body, maxRedirects, false);
  }
  catch (const EDavCertificateError&)
  {
    // With a key already trusted, a server showing another one raises the error without a
    // question. The bare throw passes on the original exception with its text.
    if (!FSettings.TrustedPublicKey.isEmpty() || !AskToTrustCertificate(url))
      throw;
    // Errors of this second attempt go to the caller, so there is no third.
    response = Perform(method, url, headers, body, maxRedirects, false);
  }
  // A redirect left unfollowed, such as a 302, raises too unless accepted lists it, and the
  // exception then carries its location. With 404 in accepted, a missing file comes back as an
  // ordinary response.
  if ((response.Status < 200 || response.Status > 299) && !accepted.contains(response.Status))
    throw EDavProtocolError(response.Status, response.StatusLine, response.Body, response.ContentType(),
                            response.Headers.value("location"));
  return response;
}
