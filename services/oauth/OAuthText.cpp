/*
 * Builds and reads the texts of the OAuth exchange: form bodies and query parts, the PKCE pair and
 * state of a sign-in, JSON replies, and log text with its secrets masked. The functions are free
 * and keep no state between calls, so the caller must hold on to a verifier from NewPkceVerifier:
 * PkceQuery sends only its hash. The JSON readers share ParseObject, which turns malformed input
 * into null, and each decides whether that is an error or an empty result.
 */
#include "services/oauth/OAuthText.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace
{
using json = nlohmann::ordered_json;

// Null when the text is not a JSON object.
json ParseObject(const QByteArray& text)
{
  // The last argument turns exceptions off: bad JSON gives a discarded value, which is not an
  // object and so becomes null.
  json value = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  return value.is_object() ? value : json();
}

QString StringOf(const json& value)
{
  if (value.is_string())
    return QString::fromStdString(value.get<std::string>());
  if (value.is_null() || value.is_discarded())
    return {};
  // Numbers, booleans, arrays and objects come back as their JSON text, so a code of 400 reads as
  // "400".
  return QString::fromStdString(value.dump());
}

// The members of an object in their order, depth first into member objects (arrays are not
// searched); an explicit stack, so no recursion on the input's depth.
QString FindMember(const json& root, const std::string& key)
{
  std::vector<std::pair<const json*, json::const_iterator>> stack{{&root, root.begin()}};
  while (!stack.empty())
  {
    auto& [object, it] = stack.back();
    if (it == object->end())
    {
      stack.pop_back();
      continue;
    }
    const json& member = *it;
    const bool found = it.key() == key;
    // Must move on before emplace_back below, which may reallocate the stack and leave the
    // reference "it" dangling.
    ++it;
    if (found)
    {
      // A match that is null or empty does not end the search:
      // {"message":null,"error":{"message":"Bad"}} gives "Bad". A matching object is returned as
      // text, not searched.
      const QString text = StringOf(member);
      if (!text.isEmpty())
        return text;
    }
    else if (member.is_object())
      stack.emplace_back(&member, member.begin());
  }
  return {};
}
}

QByteArray FormBody(const TFormFields& fields)
{
  QByteArray body;
  for (const auto& [name, value] : fields)
  {
    if (!body.isEmpty())
      body += '&';
    // Escaping both sides keeps "&" and "=" in the data apart from the separators; a space becomes
    // "%20".
    body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return body;
}

QString QueryValue(const QString& value)
{
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void AddParam(QString& URL, const QString& Param)
{
  // Param is appended as it is, so its value must already be encoded, for instance by QueryValue.
  URL += (URL.contains(u'?') ? u'&' : u'?') + Param;
}

TTokenReply ReadTokenReply(const QByteArray& text)
{
  const json reply = ParseObject(text);
  if (!reply.is_object())
    throw EOAuthError(QStringLiteral("Invalid server response"));
  // A missing access token raises nothing and leaves AccessToken empty. The Has flags tell a
  // member that was sent empty or null from one that was not sent.
  TTokenReply result;
  if (auto it = reply.find("access_token"); it != reply.end())
    result.AccessToken = StringOf(*it);
  if (auto it = reply.find("refresh_token"); it != reply.end())
  {
    result.RefreshToken = StringOf(*it);
    result.HasRefreshToken = true;
  }
  if (auto it = reply.find("scope"); it != reply.end())
  {
    result.Scope = StringOf(*it);
    result.HasScope = true;
  }
  return result;
}

QString ReadJSONMember(const QByteArray& text, const char* key)
{
  const json reply = ParseObject(text);
  if (!reply.is_object())
    return {};
  // Looks at the top level only, unlike the two error readers below, which also search nested
  // objects.
  auto it = reply.find(key);
  return it == reply.end() ? QString() : StringOf(*it);
}

QString GetErrorMessage(const QByteArray& text)
{
  const json reply = ParseObject(text);
  return reply.is_object() ? FindMember(reply, "message") : QString();
}

QString GetErrorCode(const QByteArray& text)
{
  const json reply = ParseObject(text);
  return reply.is_object() ? FindMember(reply, "code") : QString();
}

QString DBBase64(const QString& base64)
{
  QString result = base64;
  // Gives the URL-safe alphabet without padding: "+/8=" becomes "-_8".
  result.replace(u'+', u'-').replace(u'/', u'_').remove(u'=');
  return result;
}

QString NewPkceVerifier()
{
  QByteArray bytes(32, '\0');
  // Eight 32-bit words fill the 32 bytes from the system's generator. Their base64 form has 43
  // characters once the padding is gone, the shortest verifier PKCE allows.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
  return DBBase64(QString::fromLatin1(bytes.toBase64()));
}

QString PkceChallenge(const QString& verifier)
{
  // The hash covers the verifier's characters, not the random bytes behind them, since the
  // characters are what the server receives.
  const QByteArray hash = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
  return DBBase64(QString::fromLatin1(hash.toBase64()));
}

QString PkceQuery(const QString& verifier)
{
  if (verifier.isEmpty())
    throw EOAuthError(QStringLiteral("A sign-in without a PKCE verifier"));
  // Starts with "&", so it belongs after a query that already has a parameter.
  return QStringLiteral("&code_challenge=") + PkceChallenge(verifier) + QStringLiteral("&code_challenge_method=S256");
}

QString NewOAuthState()
{
  QByteArray bytes(16, '\0');
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
  return QString::fromLatin1(bytes.toHex());
}

QByteArray RedactSecrets(const QByteArray& traffic)
{
  // The name must follow the start, "?", "&" or white space, so "error_code=5" stays readable
  // while "code=abc&state=x" becomes "code=***&state=x".
  static const QRegularExpression formField(
    QStringLiteral("((?:^|[?&\\s])(?:access_token|refresh_token|id_token|code|client_secret|code_verifier|"
                   "password)=)[^&\\s]*"));
  // Steps over escaped quotes, so a value holding \" is masked to its real end. The match takes
  // the closing quote too, which the replacement puts back.
  static const QRegularExpression jsonField(
    QStringLiteral("(\"(?:access_token|refresh_token|id_token|client_secret|code_verifier)\"\\s*:\\s*\")"
                   "(?:[^\"\\\\]|\\\\.)*\""));
  // Keeps a known scheme word and masks the rest of the line: "Authorization: Bearer abc" becomes
  // "Authorization: Bearer ***".
  static const QRegularExpression header(
    QStringLiteral(
      "((?:^|\\n)(?:Authorization|Proxy-Authorization|Cookie|Set-Cookie):[ \\t]*(?:Bearer |OAuth |Basic )?)[^\\r\\n]*"),
    QRegularExpression::CaseInsensitiveOption);
  QString text = QString::fromUtf8(traffic);
  text.replace(formField, QStringLiteral("\\1***"));
  text.replace(jsonField, QStringLiteral("\\1***\""));
  text.replace(header, QStringLiteral("\\1***"));
  return text.toUtf8();
}
