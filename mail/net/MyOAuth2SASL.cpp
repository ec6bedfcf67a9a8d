/*
 * Builds the XOAUTH2 response from a fixed address and a token that another thread may replace
 * meanwhile.
 */
#include "MyOAuth2SASL.h"

TMyOAuth2SASL::TMyOAuth2SASL(const QString& EMail, const QString& AccessToken)
  : FAccessToken(AccessToken), FEMail(EMail)
{
}

QString TMyOAuth2SASL::ServiceName()
{
  return QStringLiteral("XOAUTH2");
}

QByteArray TMyOAuth2SASL::StartAuthenticate(const QString&, const QString&, const QString&) const
{
  QString Token;
  {
    std::lock_guard lock(FLock);
    Token = FAccessToken;
  }
  // The first 0x01 is a literal of its own because in "\x01auth" the hex escape would swallow the
  // a.
  return "user=" + FEMail.toUtf8() + '\x01' + "auth=Bearer " + Token.toUtf8() + "\x01\x01";
}

QByteArray TMyOAuth2SASL::InitialResponseBase64() const
{
  return StartAuthenticate().toBase64();
}

void TMyOAuth2SASL::SetAccessToken(const QString& Value)
{
  std::lock_guard lock(FLock);
  FAccessToken = Value;
}
