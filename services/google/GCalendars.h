#pragma once

#include "services/google/GCalendar.h"
#include "services/oauth/OAuthConnection.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The Google Calendar account: one connection, the tokens and their renewal, the colour palettes
// and the calendar list. Every authorized request gets a new token and one retry after 401/403.
class TGCalendars
{
public:
  // accountsBase and apiBase are "https://host" forms of Google's accounts and API hosts.
  TGCalendars(const QString& accountsBase, const QString& apiBase);

  TOAuthConnection& HTTP() { return FHTTP; }
  QString AccessToken;
  QString RefreshToken;
  QString ClientID;
  QString ClientSecret;
  QString RedirectURI = QStringLiteral("urn:ietf:wg:oauth:2.0:oob");
  // Called when no access token can be had; without it the request fails with "Invalid token".
  std::function<void(TGCalendars& Sender)> OnTokenError;
  const QString& LastTokenScope() const { return FLastTokenScope; }
  const QString& NextSyncToken() const { return FNextSyncToken; }

  // Renews the access token through the refresh token when there is none.
  void CheckTokens();
  // Exchanges a code with the PKCE verifier of its authorize address; false when the exchange
  // failed or was refused.
  bool GetToken(const QString& Code, const QString& CodeVerifier);
  // Sends an authorized request by the request pattern; answers outside 2xx raise
  // EHttpProtocolError.
  TOAuthAnswer AuthorizedRequest(const QByteArray& method, const QString& url, const QByteArray& body,
                                 const QByteArray& contentType);
  // The same for a store: a 403 "rateLimitExceeded" is sent again after a wait that doubles
  // from 200 ms, at most MaxRateLimitRetries times; then the 403 is raised.
  TOAuthAnswer StoreRequest(const QByteArray& method, const QString& url, const QByteArray& body,
                            const QByteArray& contentType);
  static constexpr int MaxRateLimitRetries = 5;
  // Waits that long; tests count the waits instead.
  std::function<void(int Milliseconds)> Sleep;

  void LoadColors();
  int CalendarColorsCount() const { return FCalendarColors.size(); }
  int EventColorsCount() const { return FEventColors.size(); }
  uint32_t GetCalendarColor(int Index) const;
  uint32_t GetCalendarColor(const QString& Key) const;
  QString GetCalendarColorKey(int Index) const;
  uint32_t GetEventColor(int Index) const;
  uint32_t GetEventColor(const QString& Key) const;
  QString GetEventColorKey(int Index) const;

  // Reads the calendar list, page by page; a 410 raises "Full sync required by server".
  void LoadCalendars(const QString& SyncToken, TCalendarAccessRole MinAccessRole);
  int GetCalendarCount() const { return static_cast<int>(FCalendars.size()); }
  TGCalendar* GetCalendar(int Index) const { return FCalendars.at(Index).get(); }
  TGCalendar* NewCalendar();
  // The first calendar marked primary, else the first one, else null.
  TGCalendar* GetPrimaryCalendar() const;
  // Deletes a calendar on the server (one already gone there too) and from the list.
  void DeleteCalendar(int Index);
  void MoveEventToCalendar(const QString& EventID, const QString& SourceCalendarID,
                           const QString& DestinationCalendarID, bool SendNotifications);

  QString CalendarAPI(const QString& path) const { return FAPIBase + QStringLiteral("/calendar/v3") + path; }
  QString BatchURL() const { return FAPIBase + QStringLiteral("/batch/calendar/v3"); }
  // Where the public links of a calendar point.
  QString CalendarWebBase = QStringLiteral("https://calendar.google.com");

private:
  QString TokenURL() const { return FAccountsBase + QStringLiteral("/o/oauth2/token"); }

  TOAuthConnection FHTTP;
  QString FAccountsBase;
  QString FAPIBase;
  std::vector<std::unique_ptr<TGCalendar>> FCalendars;
  QStringList FCalendarColors;
  QStringList FEventColors;
  QString FNextSyncToken;
  QString FLastTokenScope;
};

// A calendar or event id made fit for a path: every "#" becomes "%23".
QString FixURL(const QString& text);
// A 403 answer telling that the account sends too many requests.
bool IsRateLimited(const EHttpProtocolError& error);
