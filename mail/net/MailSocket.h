#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/net/ProxySettings.h"
#include "mail/net/MailStream.h"
#include "platform/core/Exception.h"

class QSslSocket;

// A failure of a mail connection: refused, timed out, dropped, an untrusted certificate, a
// line beyond its cap. The message says which and names the server.
ZELK_DECLARE_EXCEPTION(EMailSocketError, Exception)
// The certificate was not trusted; the message names its SHA-256 fingerprint.
ZELK_DECLARE_EXCEPTION(EMailCertificateError, EMailSocketError)
// The run was cancelled while the connection waited.
ZELK_DECLARE_EXCEPTION(EMailCancelled, EMailSocketError)

enum TMailTLS : uint8_t
{
  mtlsNone,      // plain; a protocol may upgrade with its own command (StartTLS)
  mtlsExplicit,  // plain first, upgraded by the protocol's command
  mtlsImplicit,  // TLS from the first byte
};

// What a connection is made with: the server, TLS, the account's time-out, the proxy, and the
// certificates the user accepted for this server and port.
struct TMailSocketSettings
{
  QString Host;
  uint16_t Port = 0;
  TMailTLS TLS = mtlsNone;
  // Connect and read time-out, seconds (the account's Timeout).
  int TimeoutSeconds = 300;
  // ProxyType 2 is SOCKS 4, 3 and above SOCKS 5; others connect directly.
  TProxySettings Proxy;
  // SHA-256 fingerprints (TMailSocket::Fingerprint form) of leaf certificates the user accepted
  // for Host and Port.
  QStringList TrustedFingerprints;
  // Asked about a certificate that fails verification, only for a caller the user waits for
  // (the wizard, a check with Show). Answers whether to trust it; the caller keeps the answer.
  // Empty: the certificate is refused.
  std::function<bool(const QString& Fingerprint, const QString& Reason)> OnUntrusted;
  // The traffic, a line each, "C: " or "S: " before it; credentials are masked.
  std::function<void(const QString& Line)> OnLog;
  // The longest line ReadLine accepts, in bytes, the line end included.
  int MaxLineLength = 64 * 1024;
};

// A blocking client connection to a mail server for a worker thread, on QSslSocket: created,
// used and destroyed on one thread. Every wait is cut into slices of at most 100 ms, so that a
// cancel (the thread's flag, or Abort from any thread) ends a stalled connect or read within
// that slice. TLS verifies the chain and the host name against the system's certificates; a
// leaf the user accepted for this host and port passes too. SOCKS 5 goes through Qt's proxy,
// SOCKS 4 is spoken here.
class TMailSocket : public IMailStream
{
public:
  explicit TMailSocket(TMailSocketSettings Settings);
  ~TMailSocket() override;
  TMailSocket(const TMailSocket&) = delete;
  TMailSocket& operator=(const TMailSocket&) = delete;

  // Connects (through the proxy) and, with implicit TLS, completes the handshake. Throws.
  void Connect();
  // Upgrades a plain connection to TLS (after the protocol's STARTTLS or STLS was answered).
  void StartTLS() override;
  bool Encrypted() const;
  bool Connected() const;
  void Disconnect();

  // One line without its CR LF (a lone LF ends one too). Throws at the cap, at the time-out,
  // at the connection's end before a line, and when cancelled.
  QByteArray ReadLine() override;
  // Exactly Count bytes.
  QByteArray ReadBytes(qsizetype Count) override;
  bool WaitForLine(int Ms) override;
  void Write(const QByteArray& Data) override;
  // Data and CR LF, logged as one client line.
  void WriteLine(const QByteArray& Line) override;
  // Logged line by line, written at once.
  void WriteLines(const QList<QByteArray>& Lines) override;

  // Any thread: ends the current and every later wait (as cancelling does).
  void Abort();
  // The flag of the thread the connection works for; its setting ends the waits.
  void SetCancelFlag(const std::atomic<bool>* Flag) { FCancelFlag = Flag; }

  // The server's leaf certificate once encrypted.
  QSslCertificate PeerCertificate() const;

  // "AB:CD:…": the SHA-256 of the certificate's DER form in upper-case hex pairs.
  static QString Fingerprint(const QSslCertificate& Certificate);
  // A client line as the log shows it: the payload of LOGIN, PASS, AUTH and AUTHENTICATE
  // masked.
  static QString MaskedClientLine(const QByteArray& Line);
  // Certificates trusted beside the system's (a test CA).
  static void SetExtraCaCertificates(const QList<QSslCertificate>& Certificates);

private:
  // The log line of a client line, credentials masked; notes the start of a sign-in.
  void LogClientLine(const QByteArray& Line);
  void ConnectDirect(const QString& Host, uint16_t Port);
  void Socks4Handshake();
  void StartEncryption();
  // Waits in slices until Done or the time-out; throws when cancelled, timed out or dropped.
  void WaitFor(const std::function<bool(int SliceMs)>& Slice, const char* What);
  // Waits until the connection attempt started by connectToHost is made.
  void WaitConnected(const char* What);
  void CheckCancel() const;
  // Adds what arrives next to the buffer.
  void Fill();
  void Log(const QString& Prefix, const QByteArray& Line);
  QString ServerName() const;

  TMailSocketSettings FSettings;
  std::unique_ptr<QSslSocket> FSocket;
  QByteArray FBuffer;
  const std::atomic<bool>* FCancelFlag = nullptr;
  std::atomic<bool> FAborted{false};
  // Client lines after an AUTH or AUTHENTICATE until the server's next final answer carry
  // credentials.
  bool FInAuth = false;
  QStringList FSslErrors;
  QString FUntrustedFingerprint;
};
