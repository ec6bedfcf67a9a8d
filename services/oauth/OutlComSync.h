#pragma once

#include "services/oauth/OAuthConnection.h"

#include <QString>

// The sign-in operations of the account and sync wizards, which the mail engine also runs to
// refresh stored tokens: authorize addresses and the token and address exchanges with the
// Microsoft identity platform, Yandex and Yahoo. Every value sent is percent-encoded; a state
// given to an authorize address comes back with the redirect and is checked there. Every code
// grant is bound to a PKCE verifier (S256): the caller makes one with NewPkceVerifier for the
// authorize address and hands the same one to the token exchange.
// Logs are passed in, so that two refreshes at once write only into their own.

// The loopback redirects: Microsoft's with a path, Yandex's (and Google's) bare.
extern const char* const MSRedirectURI;
extern const char* const LoopbackRedirectURI;

// The Graph scopes of a sign-in: the chunks of the flags in the order Calendars, Contacts, Tasks,
// Files, Mail, then always the mail and user scopes.
QString OutlookComGetScope(bool Calendars, bool Tasks, bool Files, bool Contacts, bool Mail);
QString OutlookComGetAuthURL(const TOAuthProviders& providers, const QString& scope, const QString& state,
                             const QString& codeVerifier);
QString OutlookComGetEmailAuthURL(const TOAuthProviders& providers, const QString& email, const QString& state,
                                  const QString& codeVerifier);
// Exchanges a code, then reads the account's address. Tokens are written only on success.
void OutlookComGetTokens(const TOAuthProviders& providers, const QString& Code, const QString& Scopes,
                         QString& AccessToken, QString& RefreshToken, QString& EMail, const QString& CodeVerifier,
                         const TOAuthLog& log);
// Reads the account's address with stored tokens (refreshing them when needed), or with
// RefreshOnly only makes sure of an access token; both tokens are written back.
void OutlookComGetEMail(const TOAuthProviders& providers, QString& AccessToken, QString& RefreshToken,
                        const QString& Scopes, const TOAuthLog& log, bool RefreshOnly, QString& EMail);
// The address through the Graph, then an access token for the mail servers (IMAP, POP, SMTP).
void OutlookComGetEMailForMail(const TOAuthProviders& providers, QString& AccessToken, QString& RefreshToken,
                               QString& EMail, const TOAuthLog& log);
// The scopes of the mail servers' resource.
QString OutlookComMailServerScopes(const TOAuthProviders& providers);

QString YandexGetEmailAuthURL(const TOAuthProviders& providers, const QString& email, const QString& state,
                              const QString& codeVerifier);
// With a code (or no refresh token) the code grant, else the refresh grant; then the address.
void YandexGetTokens(const TOAuthProviders& providers, const QString& Code, QString& AccessToken, QString& RefreshToken,
                     QString& EMail, const QString& CodeVerifier, const TOAuthLog& log);

// A new verifier and the authorize address with its challenge; the e-mail is not used.
void YahooGetEmailAuthURL(const TOAuthProviders& providers, const QString& email, QString& CodeVerifier, QString& URL);
void YahooGetTokens(const TOAuthProviders& providers, const QString& Code, QString& AccessToken, QString& RefreshToken,
                    QString& EMail, const QString& CodeVerifier, const TOAuthLog& log);
