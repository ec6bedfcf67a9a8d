#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// The texts of the OAuth sign-in: form bodies and query values, the token and error replies of
// the providers, the PKCE verifier and its challenge, and what a log may see of the traffic.
ZELK_DECLARE_EXCEPTION(EOAuthError, Exception)

using TFormFields = std::vector<std::pair<QString, QString>>;

// "name=value&…" with every name and value percent-encoded, so that a code, token, secret or
// address holding "+", "/", "=", "&" or "@" reaches the server as it is.
QByteArray FormBody(const TFormFields& fields);
// A query value percent-encoded for an address.
QString QueryValue(const QString& value);

// Appends "?" + param to an address without "?", else "&" + param.
void AddParam(QString& URL, const QString& Param);

// A token reply: the members the sign-in reads. Has… tells whether the member was there.
struct TTokenReply
{
  QString AccessToken;
  QString RefreshToken;
  bool HasRefreshToken = false;
  QString Scope;
  bool HasScope = false;
};
// Reads a token reply; throws EOAuthError when the text is not a JSON object.
TTokenReply ReadTokenReply(const QByteArray& json);
// The text of member key of a JSON object text, lower-cased when asked; empty for anything else.
QString ReadJSONMember(const QByteArray& json, const char* key);

// The first "message" (or "code") member at any depth of a JSON object, visiting members in
// their order; empty for text that is not a JSON object or holds none.
QString GetErrorMessage(const QByteArray& json);
QString GetErrorCode(const QByteArray& json);

// Base64 in its address form: "+" → "-", "/" → "_", no "=".
QString DBBase64(const QString& base64);
// A PKCE verifier: 32 bytes of the system's cryptographic generator in address-form base64
// (43 characters), so that a code caught by another program on the machine is worth nothing.
QString NewPkceVerifier();
// The S256 challenge of a verifier: the address-form base64 of its SHA-256.
QString PkceChallenge(const QString& verifier);
// "&code_challenge=…&code_challenge_method=S256" for an authorize address; throws EOAuthError
// for an empty verifier, since no sign-in goes without one.
QString PkceQuery(const QString& verifier);
// A random state for an authorize address (32 hexadecimal digits).
QString NewOAuthState();

// The traffic as a log may keep it: the values of the token, code, secret and verifier fields of
// form bodies, query strings and JSON replies, and of Authorization headers, become "***".
QByteArray RedactSecrets(const QByteArray& traffic);
