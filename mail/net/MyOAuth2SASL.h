#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>

// The SASL mechanism XOAUTH2: the mailbox address and a bearer access token in one initial
// client response, which the protocol clients (IMAP AUTHENTICATE, POP3 and SMTP AUTH) send in
// Base64. Its security level puts it before every other mechanism a client knows.
//
// The IMAP workers of an account share one object and replace its token when their manager
// refreshes it, so the token is guarded.
class TMyOAuth2SASL
{
public:
  static constexpr int SecurityLevel = 1000000;

  TMyOAuth2SASL(const QString& EMail, const QString& AccessToken);

  // The name announced in the server's capabilities and sent with the command: "XOAUTH2".
  static QString ServiceName();
  // "user=" address 0x01 "auth=Bearer " token 0x01 0x01, as UTF-8 bytes; the challenge, host
  // and protocol play no part.
  QByteArray StartAuthenticate(const QString& Challenge = {}, const QString& Host = {},
                               const QString& ProtocolName = {}) const;
  // The same response as the wire carries it.
  QByteArray InitialResponseBase64() const;

  QString EMail() const { return FEMail; }
  void SetAccessToken(const QString& Value);

private:
  mutable std::mutex FLock;
  QString FAccessToken;
  const QString FEMail;
};
