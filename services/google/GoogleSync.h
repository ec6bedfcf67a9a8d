#pragma once

#include "services/oauth/OAuthConnection.h"

#include <QString>

// The Google sign-in: authorize addresses, the code exchange and the account's address, which
// also renews an expired access token once. The caller keeps the tokens. Every value sent is
// percent-encoded.

// The authorize address of a sync profile: the scopes of the flags (calendar, tasks, drive,
// contacts, mail) and always the address scope. Every code grant is bound to a PKCE verifier
// (S256, from NewPkceVerifier) that the token exchange gets again.
QString GoogleGetAuthURL(const TOAuthProviders& providers, bool Calendar, bool Tasks, bool Drive, bool Contacts,
                         bool Mail, const QString& codeVerifier, const QString& state = {});
// The authorize address of a mail account, with the address as login hint.
QString GoogleGetEmailAuthURL(const TOAuthProviders& providers, const QString& email, const QString& codeVerifier,
                              const QString& state = {});
// Exchanges a code; false (tokens unchanged) when it failed or was refused. GrantedScope, when
// given, gets the scopes the answer says were granted, empty when it does not say.
bool GoogleCalendarsGetToken(const TOAuthProviders& providers, const QString& Code, const QString& CodeVerifier,
                             QString& AccessToken, QString& RefreshToken, const TOAuthLog& log = {},
                             QString* GrantedScope = nullptr);
// Whether a mail account can work with what the sign-in granted: the whole mailbox and the
// account's address. A list the answer did not give counts as granted.
bool GoogleMailScopesGranted(const TOAuthProviders& providers, const QString& GrantedScope);
// The account's address; a refused token is renewed once through the refresh token and the new
// tokens come back. A renewal not answered 200 gives an empty address.
void GoogleGetEmail(const TOAuthProviders& providers, QString& AccessToken, QString& RefreshToken, QString& EMail,
                    const TOAuthLog& log = {});

// The target a note's hyperlink is written with: an item link gets its "%20" back as blanks,
// any other address stays as it is.
QString WriteHyperlink(const QString& target);
