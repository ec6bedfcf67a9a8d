/*
 * Builds the addresses of Google's consent page, exchanges the returned code for tokens and reads
 * the account's mail address. A sign-in starts with one of the two address builders;
 * GoogleCalendarsGetToken then needs the same code verifier, and its granted scopes can be tested
 * with GoogleMailScopesGranted. GoogleGetEmail uses the tokens and may replace them in the
 * caller's variables. No state is kept between calls: each exchange works on a TGCalendars object
 * of its own.
 */
#include "services/google/GoogleSync.h"

#include "model/items/ItemURL.h"
#include "services/google/GCalendars.h"
#include "services/oauth/OAuthText.h"

namespace
{
QString Scope(const TOAuthProviders& providers, const char* path)
{
  return providers.GoogleAPIBase + QLatin1String(path);
}

QString EMailScope(const TOAuthProviders& providers)
{
  return Scope(providers, "/auth/userinfo.email");
}

QString MailScope(const TOAuthProviders& providers)
{
  // The closing slash belongs to the scope's name. The request and the later test of the granted
  // scopes both take it from here, so they compare equal.
  return providers.GoogleMailBase + u'/';
}

QString AuthBase(const TOAuthProviders& providers)
{
  // The address already has its "?" here, so callers append further parameters with "&".
  return providers.GoogleAccountsBase + QStringLiteral("/o/oauth2/auth?client_id=") +
         QueryValue(providers.GoogleClientID) + QStringLiteral("&redirect_uri=") +
         QueryValue(providers.GoogleRedirectURI);
}

QString WithState(QString url, const QString& state)
{
  if (!state.isEmpty())
    url += QStringLiteral("&state=") + QueryValue(state);
  return url;
}

std::unique_ptr<TGCalendars> NewAccount(const TOAuthProviders& providers, const TOAuthLog& log)
{
  // The account starts without tokens; it brings the client data and a prepared connection.
  auto account = std::make_unique<TGCalendars>(providers.GoogleAccountsBase, providers.GoogleAPIBase);
  account->ClientID = providers.GoogleClientID;
  account->ClientSecret = providers.GoogleClientSecret;
  account->RedirectURI = providers.GoogleRedirectURI;
  PrepareConnection(account->HTTP(), providers, log);
  return account;
}
}

QString GoogleGetAuthURL(const TOAuthProviders& providers, bool Calendar, bool Tasks, bool Drive, bool Contacts,
                         bool Mail, const QString& codeVerifier, const QString& state)
{
  QStringList scopes;
  if (Calendar)
    scopes << Scope(providers, "/auth/calendar");
  if (Tasks)
    scopes << Scope(providers, "/auth/tasks");
  if (Drive)
    scopes << Scope(providers, "/auth/drive");
  if (Contacts)
    scopes << providers.GoogleWebBase + QStringLiteral("/m8/feeds");
  if (Mail)
    scopes << MailScope(providers);
  // Asked for whatever the flags say, so the scope list is never empty and the mail address can be
  // read afterwards.
  scopes << EMailScope(providers);
  // The scopes are joined by an encoded blank, the form the authorize page reads as a list.
  QStringList encoded;
  // Each scope is encoded on its own before joining, so the "+" between them does not go through
  // QueryValue.
  for (const QString& scope : scopes)
    encoded << QueryValue(scope);
  return WithState(AuthBase(providers) + QStringLiteral("&scope=") + encoded.join(u'+') +
                     QStringLiteral("&response_type=code") + PkceQuery(codeVerifier),
                   state);
}

QString GoogleGetEmailAuthURL(const TOAuthProviders& providers, const QString& email, const QString& codeVerifier,
                              const QString& state)
{
  return WithState(AuthBase(providers) + QStringLiteral("&scope=") + QueryValue(EMailScope(providers)) + u'+' +
                     QueryValue(MailScope(providers)) + QStringLiteral("&login_hint=") + QueryValue(email) +
                     QStringLiteral("&response_type=code") + PkceQuery(codeVerifier),
                   state);
}

bool GoogleCalendarsGetToken(const TOAuthProviders& providers, const QString& Code, const QString& CodeVerifier,
                             QString& AccessToken, QString& RefreshToken, const TOAuthLog& log,
                             QString* GrantedScope)
{
  auto account = NewAccount(providers, log);
  if (!account->GetToken(Code, CodeVerifier))
    return false;
  // The caller's variables are written only after a successful exchange; on failure they keep
  // their values.
  AccessToken = account->AccessToken;
  RefreshToken = account->RefreshToken;
  if (GrantedScope)
    *GrantedScope = account->LastTokenScope();
  return true;
}

bool GoogleMailScopesGranted(const TOAuthProviders& providers, const QString& GrantedScope)
{
  // The user can untick scopes on the consent page; the list is separated by blanks.
  const QStringList Granted = GrantedScope.split(u' ', Qt::SkipEmptyParts);
  // An empty list counts as granted, since OAuth lets a server leave the scope out when it equals
  // the one requested. Otherwise both scopes must appear as whole entries.
  return Granted.isEmpty() || (Granted.contains(MailScope(providers)) && Granted.contains(EMailScope(providers)));
}

void GoogleGetEmail(const TOAuthProviders& providers, QString& AccessToken, QString& RefreshToken, QString& EMail,
                    const TOAuthLog& log)
{
  auto account = NewAccount(providers, log);
  TOAuthConnection& http = account->HTTP();
  EMail.clear();
  bool renewed = false;
  for (;;)
  {
    // The caller's token goes straight into the header. The account's own AccessToken stays empty,
    // so its AuthorizedRequest is not used here.
    http.CustomHeaders = {"Authorization: Bearer " + AccessToken.toUtf8()};
    try
    {
      const TOAuthAnswer answer =
        http.Request("GET", providers.GoogleAPIBase + QStringLiteral("/oauth2/v2/userinfo?fields=email"), {},
                     "application/x-www-form-urlencoded");
      if (answer.Status == 200)
        EMail = ReadJSONMember(answer.Body, "email");
      // With another status than 200 the address stays empty and no error is raised.
      return;
    }
    catch (const EHttpProtocolError& e)
    {
      // One renewal at most: after a 401 the token is renewed and the address asked for again; a
      // second 401 is raised, as is the first when there is no refresh token.
      if (renewed || RefreshToken.isEmpty() || (e.Status() != 400 && e.Status() != 401 && e.Status() != 403))
        throw;
    }
    renewed = true;
    // The refused token must not go along with the renewal request.
    http.CustomHeaders.clear();
    const TOAuthAnswer answer =
      http.Request("POST", providers.GoogleAccountsBase + QStringLiteral("/o/oauth2/token"),
                   FormBody({{QStringLiteral("client_id"), providers.GoogleClientID},
                             {QStringLiteral("client_secret"), providers.GoogleClientSecret},
                             {QStringLiteral("refresh_token"), RefreshToken},
                             {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}),
                   "application/x-www-form-urlencoded");
    if (answer.Status != 200)
      return;
    const TTokenReply reply = ReadTokenReply(answer.Body);
    // Written to the caller's variables, so the caller has to save them after this call to keep
    // the renewed tokens.
    AccessToken = reply.AccessToken;
    if (reply.HasRefreshToken)
      RefreshToken = reply.RefreshToken;
  }
}

QString WriteHyperlink(const QString& target)
{
  // Only targets that IsZELKURL accepts are changed: "a%20b" in one becomes "a b", while other
  // escapes stay encoded.
  if (!IsZELKURL(target))
    return target;
  QString result = target;
  return result.replace(QStringLiteral("%20"), QStringLiteral(" "));
}
