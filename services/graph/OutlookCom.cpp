/*
 * Keeps the OAuth tokens of a Graph account and runs the requests that need them. GetItem,
 * StoreItem and DeleteItem go through Send to Call, which has CheckToken supply an access token,
 * sends the request and renews the token once after a 401 or 403. CheckToken tries the refresh
 * grant first and then an authorization code, which GetTokens exchanges. Token and Graph requests
 * share FHTTP and its CustomHeaders, so both set the headers up afresh. CancelProgress reaches a
 * running operation from another thread through FCancel and FHTTP.
 */
#include "services/graph/OutlookCom.h"

#include "services/oauth/OAuthText.h"

#include <QTimeZone>

// Separated by spaces, as OAuth wants them; offline_access is the scope that makes the identity
// platform issue a refresh token.
const char* const OCDefaultScopes =
  "User.Read Calendars.ReadWrite Contacts.ReadWrite Tasks.ReadWrite Mail.Send Mail.ReadWrite offline_access";

TOutlookCom::TOutlookCom(const QString& graphBase, const QString& loginBase)
  : FGraphBase(graphBase + QStringLiteral("/v1.0")), FIdentityBase(loginBase + QStringLiteral("/common/oauth2"))
{
  FRedirectURI = FIdentityBase + QStringLiteral("/nativeclient");
  FCodeVerifier = NewPkceVerifier();
}

void TOutlookCom::SetRefreshToken(const QString& Value)
{
  // An access token belongs to the refresh token it came with, so only a real change drops it;
  // setting the same value again costs no new token request.
  if (Value == FRefreshToken)
    return;
  FRefreshToken = Value;
  FAccessToken.clear();
}

void TOutlookCom::SetLog(const TOAuthLog& log)
{
  FLog = log;
  FHTTP.OnLog = log;
}

void TOutlookCom::Log(const QString& line) const
{
  if (FLog)
    FLog(line);
}

QString TOutlookCom::Scopes() const
{
  return FCustomScopes.isEmpty() ? QString::fromLatin1(OCDefaultScopes) : FCustomScopes;
}

// The redirect address and the verifier used here must still be set when GetTokens runs, because
// the service compares both with what this address announced.
QString TOutlookCom::GetCodeURL() const
{
  return FIdentityBase + QStringLiteral("/v2.0/authorize?client_id=") + QueryValue(FApplicationID) +
         QStringLiteral("&prompt=login&scope=") + QueryValue(Scopes()) +
         QStringLiteral("&response_type=code&redirect_uri=") + QueryValue(FRedirectURI) + PkceQuery(FCodeVerifier);
}

QByteArray TOutlookCom::PostTokenForm(const QByteArray& body)
{
  // Removes the bearer line and extra headers that the last Graph request left on the shared
  // connection.
  FHTTP.CustomHeaders.clear();
  return FHTTP.Request("POST", FIdentityBase + QStringLiteral("/v2.0/token"), body, "application/x-www-form-urlencoded")
    .Body;
}

void TOutlookCom::CheckToken()
{
  if (!FAccessToken.isEmpty())
    return;
  if (!FRefreshToken.isEmpty())
  {
    // Built once before the loop, so the second attempt still sends the old refresh token although
    // the catch below has cleared FRefreshToken.
    const QByteArray body = FormBody({{QStringLiteral("client_id"), FApplicationID},
                                      {QStringLiteral("redirect_uri"), FRedirectURI},
                                      {QStringLiteral("refresh_token"), FRefreshToken},
                                      {QStringLiteral("scope"), Scopes()},
                                      {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
    // A refused refresh (4xx) drops the token and is tried once more before a new code is
    // asked for; any other failure is the caller's.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
      try
      {
        const TTokenReply reply = ReadTokenReply(PostTokenForm(body));
        FAccessToken = reply.AccessToken;
        if (reply.HasRefreshToken)
          FRefreshToken = reply.RefreshToken;
        return;
      }
      catch (const EHttpProtocolError& e)
      {
        if (e.Status() < 400 || e.Status() > 499)
          throw;
        FRefreshToken.clear();
      }
    }
  }
  if (!OnAuthorizationCodeRequest)
    throw EOAuthError(QStringLiteral("Authorization error"));
  QString code;
  OnAuthorizationCodeRequest(*this, GetCodeURL(), code);
  GetTokens(code);
}

void TOutlookCom::GetTokens(const QString& Code)
{
  const QByteArray body = FormBody({{QStringLiteral("client_id"), FApplicationID},
                                    {QStringLiteral("redirect_uri"), FRedirectURI},
                                    {QStringLiteral("code"), Code},
                                    {QStringLiteral("code_verifier"), FCodeVerifier},
                                    {QStringLiteral("scope"), Scopes()},
                                    {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}});
  QByteArray reply;
  try
  {
    reply = PostTokenForm(body);
  }
  catch (const EHttpProtocolError& e)
  {
    // The error body is logged with its secrets masked, and the exception goes on to the caller
    // unchanged.
    Log(QStringLiteral("HTTP Exception: ") + QString::fromUtf8(RedactSecrets(e.Body())));
    throw;
  }
  const TTokenReply tokens = ReadTokenReply(reply);
  FAccessToken = tokens.AccessToken;
  if (tokens.HasRefreshToken)
    FRefreshToken = tokens.RefreshToken;
}

TOAuthAnswer TOutlookCom::Call(const QByteArray& method, const QString& url, const QByteArray& body,
                               const QByteArray& contentType, const QList<QByteArray>& headers, bool bearer)
{
  bool retried = false;
  return Call(method, url, body, contentType, headers, bearer, retried);
}

// The caller owns retried: passing the same flag to several calls allows one token renewal for all
// of them, and a flag already set makes a 401 or 403 an error at once.
TOAuthAnswer TOutlookCom::Call(const QByteArray& method, const QString& url, const QByteArray& body,
                               const QByteArray& contentType, const QList<QByteArray>& headers, bool bearer,
                               bool& retried)
{
  for (;;)
  {
    // Must come before the headers are filled, since a token request clears CustomHeaders. It
    // stands outside the try, so a failed token request is not taken for a refused Graph request.
    CheckToken();
    FHTTP.CustomHeaders.clear();
    if (bearer)
      FHTTP.CustomHeaders << "Authorization: Bearer " + FAccessToken.toUtf8();
    FHTTP.CustomHeaders << headers;
    try
    {
      return FHTTP.Request(method, url, body, contentType);
    }
    catch (const EHttpProtocolError& e)
    {
      if (!retried && (e.Status() == 401 || e.Status() == 403))
      {
        // With the access token gone, the next pass makes CheckToken fetch a new one. A cancel
        // seen here ends the call with an empty answer instead.
        FAccessToken.clear();
        retried = true;
        if (FCancel)
          return {};
        continue;
      }
      if (e.ContentType().toLower().contains("application/json"))
        throw EOCServiceError(GetErrorMessage(e.Body()), e.Status(), GetErrorCode(e.Body()));
      throw;
    }
  }
}

QByteArray TOutlookCom::Send(const QByteArray& method, const QString& url, const QByteArray& body,
                             const QByteArray& contentType, bool bodySuccess)
{
  // Each operation starts uncancelled, so a cancel made before this point does not stop it.
  FCancel = false;
  FHTTP.ResetCancel();
  const TOAuthAnswer answer = Call(method, url, body, contentType);
  // Other successes, such as the 204 of a delete, give an empty result, and so does a 201 unless
  // bodySuccess is set.
  if (answer.Status == 200 || (bodySuccess && answer.Status == 201))
    return answer.Body;
  return {};
}

QByteArray TOutlookCom::GetItem(const QString& URL)
{
  return Send("GET", URL, {}, {}, false);
}

QByteArray TOutlookCom::StoreItem(const QByteArray& Method, const QString& URL, const QByteArray& Body)
{
  return Send(Method, URL, Body, "application/json; charset=UTF-8", true);
}

void TOutlookCom::DeleteItem(const QString& URL)
{
  Send("DELETE", URL, {}, {}, false);
}

void TOutlookCom::CancelProgress()
{
  FCancel = true;
  FHTTP.Cancel();
}

void TOutlookCom::GetAccountInfo()
{
  FUserID.clear();
  FUserName.clear();
  FUserEMail.clear();
  const QByteArray reply = GetItem(GraphURL(QStringLiteral("/me")));
  if (reply.isEmpty())
    return;
  // Takes the first spelling of a member and falls back to the second when that one is missing or
  // empty.
  auto member = [&](const char* key, const char* other) {
    const QString value = ReadJSONMember(reply, key);
    return value.isEmpty() ? ReadJSONMember(reply, other) : value;
  };
  FUserName = member("displayName", "DisplayName");
  FUserID = member("id", "Id");
  FUserEMail = member("userPrincipalName", "EmailAddress");
}

QString TOutlookCom::GetUserName()
{
  // The id stands for the whole account record: while it is empty, each of the three getters asks
  // the service again.
  if (FUserID.isEmpty())
    GetAccountInfo();
  return FUserName;
}

QString TOutlookCom::GetUserID()
{
  if (FUserID.isEmpty())
    GetAccountInfo();
  return FUserID;
}

QString TOutlookCom::GetUserEMail()
{
  if (FUserID.isEmpty())
    GetAccountInfo();
  return FUserEMail;
}

const QString& OCTimeZoneName()
{
  // Worked out once, on first use; a later change of the system's zone is not noticed until the
  // program restarts.
  static const QString name = [] {
    const QByteArray windowsId = QTimeZone::ianaIdToWindowsId(QTimeZone::systemTimeZoneId());
    return windowsId.isEmpty() ? QStringLiteral("UTC") : QString::fromLatin1(windowsId);
  }();
  return name;
}
