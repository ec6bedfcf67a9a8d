#pragma once

#include "services/oauth/OAuthConnection.h"

#include <QString>
#include <atomic>
#include <functional>

class TOutlookCom;

// Asked for an authorization code when no token can be had otherwise: the handler opens the
// address and writes the code it got into the last argument (empty when the user gave up).
using TOCCodeRequestEvent =
  std::function<void(TOutlookCom& Sender, const QString& WebAuthorizationURL, QString& AuthorizationCode)>;

// The client of the Graph interface and of the identity platform's code and refresh grants:
// the account's tokens, the request pattern every Graph operation follows (bearer header, one
// new token and retry after 401/403, the server's error message) and the account's address.
// One thread uses an object at a time.
class TOutlookCom
{
public:
  // graphBase and loginBase are "https://host" forms of the Graph and identity platform hosts.
  TOutlookCom(const QString& graphBase, const QString& loginBase);

  TOAuthConnection& HTTP() { return FHTTP; }

  QString ApplicationID() const { return FApplicationID; }
  void SetApplicationID(const QString& value) { FApplicationID = value; }
  QString RefreshToken() const { return FRefreshToken; }
  // A changed refresh token drops the access token; the same one keeps it.
  void SetRefreshToken(const QString& Value);
  QString AccessToken() const { return FAccessToken; }
  void SetAccessToken(const QString& value) { FAccessToken = value; }
  QString CustomScopes() const { return FCustomScopes; }
  void SetCustomScopes(const QString& value) { FCustomScopes = value; }
  QString RedirectURI() const { return FRedirectURI; }
  void SetRedirectURI(const QString& value) { FRedirectURI = value; }
  TOCCodeRequestEvent OnAuthorizationCodeRequest;
  // This client's log: its traffic (secrets masked) and its own lines.
  void SetLog(const TOAuthLog& log);

  // The Graph address of a path ("/me").
  QString GraphURL(const QString& path) const { return FGraphBase + path; }
  QString IdentityBase() const { return FIdentityBase; }
  // The authorization address of the code grant.
  QString GetCodeURL() const;
  // Makes sure of an access token: the refresh grant, else a code through
  // OnAuthorizationCodeRequest. Throws "Authorization error" when neither can be had.
  void CheckToken();
  // Exchanges an authorization code for the tokens.
  void GetTokens(const QString& Code);

  QString GetUserName();
  QString GetUserID();
  QString GetUserEMail();
  void GetAccountInfo();

  // A GET by the request pattern; the reply text, empty when the request was cancelled.
  QByteArray GetItem(const QString& URL);
  // Sends a JSON body by method; the reply of a 200 or 201, else empty.
  QByteArray StoreItem(const QByteArray& Method, const QString& URL, const QByteArray& Body);
  void DeleteItem(const QString& URL);
  // Ends the running operation from another thread.
  void CancelProgress();

private:
  QString Scopes() const;
  QByteArray Send(const QByteArray& method, const QString& url, const QByteArray& body, const QByteArray& contentType,
                  bool bodySuccess);
  QByteArray PostTokenForm(const QByteArray& body);
  void Log(const QString& line) const;

  TOAuthConnection FHTTP;
  QString FGraphBase;
  QString FIdentityBase;
  QString FApplicationID;
  QString FRefreshToken;
  QString FAccessToken;
  QString FUserName;
  QString FUserID;
  QString FUserEMail;
  std::atomic<bool> FCancel{false};
  QString FCustomScopes;
  QString FRedirectURI;
  TOAuthLog FLog;
};

// The default scopes of the code grant.
extern const char* const OCDefaultScopes;
// The Windows name of the system's time zone that event times are sent with; "UTC" when the
// system's zone has none.
const QString& OCTimeZoneName();
