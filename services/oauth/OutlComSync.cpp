/*
 * Builds the authorize addresses for Microsoft, Yandex and Yahoo, and trades codes or refresh
 * tokens for access tokens and the account's address. The Microsoft calls each set up a fresh
 * TOutlookCom client and let it do the exchange; Yandex and Yahoo build a form body and hand it to
 * RunTokenFlow, which posts it and then asks the user-info endpoint. Nothing is kept between
 * calls: tokens and verifiers travel through the caller's parameters. The caller therefore has to
 * hold on to the verifier from the authorize address until the code is exchanged.
 */
#include "services/oauth/OutlComSync.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/StatusDisplay.h"
#include "services/graph/OutlookCom.h"
#include "services/oauth/OAuthText.h"

#include <memory>
#include <optional>

// Goes into the Microsoft authorize addresses and into the client that redeems the code. OAuth
// wants both to be equal, so they take it from this one place.
const char* const MSRedirectURI = "http://localhost:8998/msauth";
const char* const LoopbackRedirectURI = "http://localhost:8998";

namespace
{
constexpr int ExchangingTokensText = /*lang*/ 6664;
// Scopes of the first pass of OutlookComGetEMailForMail. They name no resource, unlike those of
// OutlookComMailServerScopes, and Microsoft takes such bare names as Graph permissions.
const char* const GraphMailScopes = "User.Read IMAP.AccessAsUser.All POP.AccessAsUser.All SMTP.Send offline_access";

// The caller owns the client and adds only what differs per call: scopes, verifier or stored
// tokens. A new client each time means that no token of one account is left for the next.
std::unique_ptr<TOutlookCom> NewClient(const TOAuthProviders& providers, const QString& clientID,
                                       const QString& redirectURI, const TOAuthLog& log)
{
  auto client = std::make_unique<TOutlookCom>(providers.GraphBase, providers.MicrosoftLoginBase);
  client->SetApplicationID(clientID);
  client->SetRedirectURI(redirectURI);
  PrepareConnection(client->HTTP(), providers, log);
  client->SetLog(log);
  return client;
}

// Joins with "&", so the address must already have a query, as those of all callers here do. An
// empty state adds no parameter at all.
QString WithState(QString url, const QString& state)
{
  if (!state.isEmpty())
    url += QStringLiteral("&state=") + QueryValue(state);
  return url;
}

// POSTs a token form; a refusal is logged with the server's (masked) answer and passed on.
TTokenReply PostTokens(TOAuthConnection& connection, const QString& url, const QByteArray& body, const TOAuthLog& log)
{
  // The token request is identified by its form, so headers set on the connection earlier, such as
  // the Authorization of ReadUserEMail, must not go along.
  connection.CustomHeaders.clear();
  try
  {
    const TTokenReply reply =
      ReadTokenReply(connection.Request("POST", url, body, "application/x-www-form-urlencoded").Body);
    // A JSON object without an access token counts as a failure too. It is thrown before
    // RunTokenFlow assigns anything, so the caller's stored tokens stay as they were.
    if (reply.AccessToken.isEmpty())
      throw EOAuthError(QStringLiteral("Invalid server response"));
    return reply;
  }
  catch (const EHttpProtocolError& e)
  {
    if (log)
      log(QStringLiteral("HTTP Exception: ") + QString::fromUtf8(RedactSecrets(e.Body())));
    // The bare rethrow keeps the exception's type and body for the caller; only the log line is
    // masked.
    throw;
  }
}

// The address of a user-info answer 200, lower-cased; any other answer gives none.
QString ReadUserEMail(TOAuthConnection& connection, const QString& url, const QByteArray& authorization,
                      const char* member)
{
  // Replaces the whole header list, so the request carries this one custom header.
  connection.CustomHeaders = {"Authorization: " + authorization};
  try
  {
    const TOAuthAnswer answer = connection.Request("GET", url);
    if (answer.Status != 200)
      return {};
    return ReadJSONMember(answer.Body, member).toLower();
  }
  catch (const EHttpProtocolError&)
  {
    // The tokens are already in hand here, so a refused lookup costs only the address and not the
    // sign-in. Other kinds of exception still go up to the caller.
    return {};
  }
}

// A token exchange of a provider whose client only serves as a connection: the code or refresh
// grant, then the address from the user-info endpoint.
struct TTokenFlow
{
  QString TokenURL;
  QByteArray Body;
  QString UserInfoURL;
  QByteArray AuthorizationScheme;  // "OAuth " or "Bearer "
  // The JSON member that holds the address, "default_email" for Yandex and "email" for Yahoo. The
  // pointer is not owned; the callers pass string literals.
  const char* EMailMember;
};

// The order is fixed: the user-info request is authorized by the access token that the token
// request returns. Both run over the same connection.
void RunTokenFlow(const TOAuthProviders& providers, const QString& Code, const TTokenFlow& flow, QString& AccessToken,
                  QString& RefreshToken, QString& EMail, const TOAuthLog& log)
{
  TOAuthConnection connection;
  PrepareConnection(connection, providers, log);
  // Filled only when a code is exchanged, and then alive until the function ends, so it spans both
  // requests. A plain refresh creates no status text.
  std::optional<TStatusText> status;
  if (!Code.isEmpty())
    status.emplace(QString(), GetLangStr(ExchangingTokensText), false);
  const TTokenReply reply = PostTokens(connection, flow.TokenURL, flow.Body, log);
  // A refresh reply may leave the refresh token out, which in OAuth means that the old one stays
  // in use. Assigning the empty text would lose the stored one.
  if (reply.HasRefreshToken)
    RefreshToken = reply.RefreshToken;
  // Written before the address is read, so an exception from the second request still leaves the
  // caller with the new tokens.
  AccessToken = reply.AccessToken;
  EMail =
    ReadUserEMail(connection, flow.UserInfoURL, flow.AuthorizationScheme + AccessToken.toUtf8(), flow.EMailMember);
}
}

QString OutlookComGetScope(bool Calendars, bool Tasks, bool Files, bool Contacts, bool Mail)
{
  QString scope;
  if (Calendars)
    scope += QStringLiteral("Calendars.ReadWrite ");
  if (Contacts)
    scope += QStringLiteral("Contacts.ReadWrite ");
  if (Tasks)
    scope += QStringLiteral("Tasks.ReadWrite ");
  if (Files)
    scope += QStringLiteral("Files.ReadWrite.AppFolder Sites.ReadWrite.All ");
  if (Mail)
    scope += QStringLiteral("IMAP.AccessAsUser.All SMTP.Send POP.AccessAsUser.All Mail.Send ");
  return scope + QStringLiteral("Mail.ReadWrite User.ReadBasic.All User.Read offline_access");
}

QString OutlookComGetAuthURL(const TOAuthProviders& providers, const QString& scope, const QString& state,
                             const QString& codeVerifier)
{
  // PkceQuery brings its own leading "&" and throws on an empty verifier, so no address comes out
  // without a challenge. The spaces between the scopes are encoded by QueryValue.
  return WithState(providers.MicrosoftLoginBase + QStringLiteral("/common/oauth2/v2.0/authorize?client_id=") +
                     QueryValue(providers.MicrosoftClientID) + QStringLiteral("&prompt=login&scope=") +
                     QueryValue(scope) + QStringLiteral("&response_type=code&redirect_uri=") +
                     QueryValue(QString::fromLatin1(MSRedirectURI)) + PkceQuery(codeVerifier),
                   state);
}

// Differs from OutlookComGetAuthURL in two ways: the scopes are fixed to the mail set, and
// login_hint carries the address to the sign-in page.
QString OutlookComGetEmailAuthURL(const TOAuthProviders& providers, const QString& email, const QString& state,
                                  const QString& codeVerifier)
{
  return WithState(providers.MicrosoftLoginBase + QStringLiteral("/common/oauth2/v2.0/authorize?client_id=") +
                     QueryValue(providers.MicrosoftClientID) + QStringLiteral("&prompt=login&login_hint=") +
                     QueryValue(email) + QStringLiteral("&scope=") +
                     QueryValue(OutlookComGetScope(false, false, false, false, true)) +
                     QStringLiteral("&response_type=code&redirect_uri=") +
                     QueryValue(QString::fromLatin1(MSRedirectURI)) + PkceQuery(codeVerifier),
                   state);
}

// Scopes and verifier have to be set before GetTokens, which uses up the code. The caller's three
// values are assigned only after the client has finished its requests, so an exception from
// GetTokens or GetUserEMail leaves them untouched.
void OutlookComGetTokens(const TOAuthProviders& providers, const QString& Code, const QString& Scopes,
                         QString& AccessToken, QString& RefreshToken, QString& EMail, const QString& CodeVerifier,
                         const TOAuthLog& log)
{
  auto client = NewClient(providers, providers.MicrosoftClientID, QString::fromLatin1(MSRedirectURI), log);
  TStatusText status(QString(), GetLangStr(ExchangingTokensText), false);
  if (!Scopes.isEmpty())
    client->SetCustomScopes(Scopes);
  client->SetCodeVerifier(CodeVerifier);
  client->GetTokens(Code);
  EMail = client->GetUserEMail();
  AccessToken = client->AccessToken();
  RefreshToken = client->RefreshToken();
}

// The stored tokens go into the client first and are read back last, because either branch may
// have renewed them. With RefreshOnly, EMail is not written.
void OutlookComGetEMail(const TOAuthProviders& providers, QString& AccessToken, QString& RefreshToken,
                        const QString& Scopes, const TOAuthLog& log, bool RefreshOnly, QString& EMail)
{
  auto client = NewClient(providers, providers.MicrosoftClientID, QString::fromLatin1(MSRedirectURI), log);
  client->SetRefreshToken(RefreshToken);
  client->SetAccessToken(AccessToken);
  client->SetCustomScopes(Scopes);
  if (RefreshOnly)
    client->CheckToken();
  else
    EMail = client->GetUserEMail();
  AccessToken = client->AccessToken();
  RefreshToken = client->RefreshToken();
}

// Each permission gets the resource in front, while offline_access stays bare: it is an OpenID
// Connect scope of the sign-in service and not a permission of the resource.
QString OutlookComMailServerScopes(const TOAuthProviders& providers)
{
  QStringList scopes;
  for (const char* permission : {"user.read", "IMAP.AccessAsUser.All", "POP.AccessAsUser.All", "SMTP.Send"})
    scopes << QStringLiteral("https://") + providers.MicrosoftMailResource + u'/' + QLatin1String(permission);
  return scopes.join(u' ') + QStringLiteral(" offline_access");
}

// Two passes are needed because a Microsoft access token is good for one resource only: the Graph
// gives the address, the mail servers want their own token. The refresh token serves both, and one
// renewed in the first pass goes straight into the second.
void OutlookComGetEMailForMail(const TOAuthProviders& providers, QString& AccessToken, QString& RefreshToken,
                               QString& EMail, const TOAuthLog& log)
{
  OutlookComGetEMail(providers, AccessToken, RefreshToken, QString::fromLatin1(GraphMailScopes), log, false, EMail);
  // Otherwise the second pass would start out with the Graph token, which the mail servers do not
  // accept. If that pass throws, the caller is left with an empty access token.
  AccessToken.clear();
  // Only fills the parameter; the address from the first pass stays in EMail.
  QString scratch;
  OutlookComGetEMail(providers, AccessToken, RefreshToken, OutlookComMailServerScopes(providers), log, true, scratch);
}

QString YandexGetEmailAuthURL(const TOAuthProviders& providers, const QString& email, const QString& state,
                              const QString& codeVerifier)
{
  // Only the challenge travels in this address. The verifier itself is first sent by
  // YandexGetTokens, so the redirect's code alone does not get a token.
  return WithState(providers.YandexOAuthBase + QStringLiteral("/authorize?response_type=code&client_id=") +
                     QueryValue(providers.YandexClientID) + QStringLiteral("&redirect_uri=") +
                     QueryValue(QString::fromLatin1(LoopbackRedirectURI)) + QStringLiteral("&login_hint=") +
                     QueryValue(email) + QStringLiteral("&force_confirm=yes&display=popup") + PkceQuery(codeVerifier),
                   state);
}

void YandexGetTokens(const TOAuthProviders& providers, const QString& Code, QString& AccessToken, QString& RefreshToken,
                     QString& EMail, const QString& CodeVerifier, const TOAuthLog& log)
{
  // A code wins over a refresh token: code "c1" with token "r1" takes the code grant, no code with
  // "r1" the refresh grant. With both empty the code grant goes out with an empty code.
  const bool codeGrant = !Code.isEmpty() || RefreshToken.isEmpty();
  // The body is finished before RunTokenFlow starts, since that call may overwrite RefreshToken
  // through its reference. FormBody does the encoding, so the values go in raw.
  const QByteArray body = codeGrant ? FormBody({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                                {QStringLiteral("code"), Code},
                                                {QStringLiteral("code_verifier"), CodeVerifier},
                                                {QStringLiteral("client_id"), providers.YandexClientID},
                                                {QStringLiteral("client_secret"), providers.YandexClientSecret}})
                                    : FormBody({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                                {QStringLiteral("refresh_token"), RefreshToken},
                                                {QStringLiteral("client_id"), providers.YandexClientID},
                                                {QStringLiteral("client_secret"), providers.YandexClientSecret}});
  // The space in "OAuth " matters because the token is joined on directly: token "t1" gives the
  // header "Authorization: OAuth t1".
  RunTokenFlow(providers, Code,
               {providers.YandexOAuthBase + QStringLiteral("/token"), body,
                providers.YandexLoginBase + QStringLiteral("/info"), "OAuth ", "default_email"},
               AccessToken, RefreshToken, EMail, log);
}

void YahooGetEmailAuthURL(const TOAuthProviders& providers, const QString&, QString& CodeVerifier, QString& URL)
{
  // Unlike the other authorize functions, this one makes the verifier itself. The caller has to
  // keep it for YahooGetTokens, as a second call makes a new one that does not fit the first
  // address.
  CodeVerifier = NewPkceVerifier();
  URL = providers.YahooLoginBase + QStringLiteral("/oauth2/request_auth?client_id=") +
        QueryValue(providers.YahooClientID) + QStringLiteral("&redirect_uri=oob") + PkceQuery(CodeVerifier) +
        QStringLiteral("&prompt=login&response_type=code");
}

void YahooGetTokens(const TOAuthProviders& providers, const QString& Code, QString& AccessToken, QString& RefreshToken,
                    QString& EMail, const QString& CodeVerifier, const TOAuthLog& log)
{
  // The same choice of grant as in YandexGetTokens.
  const bool codeGrant = !Code.isEmpty() || RefreshToken.isEmpty();
  // "oob" repeats the redirect of the authorize address, which the code grant has to match. No
  // client secret is sent; the verifier ties the code to its authorize request.
  const QByteArray body = codeGrant ? FormBody({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                                {QStringLiteral("code"), Code},
                                                {QStringLiteral("code_verifier"), CodeVerifier},
                                                {QStringLiteral("redirect_uri"), QStringLiteral("oob")},
                                                {QStringLiteral("client_id"), providers.YahooClientID}})
                                    : FormBody({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                                {QStringLiteral("refresh_token"), RefreshToken},
                                                {QStringLiteral("redirect_uri"), QStringLiteral("oob")},
                                                {QStringLiteral("client_id"), providers.YahooClientID}});
  RunTokenFlow(providers, Code,
               {providers.YahooLoginBase + QStringLiteral("/oauth2/get_token"), body,
                providers.YahooLoginBase + QStringLiteral("/openid/v1/userinfo"), "Bearer ", "email"},
               AccessToken, RefreshToken, EMail, log);
}
