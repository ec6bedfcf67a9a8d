/*
 * Keeps the tokens of one account, sends its requests and loads its colour palettes and calendar
 * list. Requests pass through layers: StoreRequest repeats rate-limited sends around
 * AuthorizedRequest, which calls CheckTokens before each send and tries once more after a refused
 * token. They share FHTTP and its CustomHeaders, so each step sets or clears the headers before it
 * sends. Palettes are kept as "key=#rrggbb" lines, which the colour getters take apart again.
 */
#include "services/google/GCalendars.h"

#include "services/google/GoogleJson.h"

#include "services/oauth/OAuthText.h"

#include <QThread>

namespace
{
using namespace GoogleJson;

// "#rrggbb" as the stored colour order: red in the low byte.
uint32_t ColorOfLine(const QString& line)
{
  // For "1=#a4bdfc" the value is "#a4bdfc": red a4, green bd and blue fc come out as 0xFCBDA4. A
  // missing or malformed value gives 0, the same number as black.
  const QString value = line.section(u'=', 1);
  if (value.size() != 7 || !value.startsWith(u'#'))
    return 0;
  bool ok = false;
  const uint32_t rgb = value.mid(1).toUInt(&ok, 16);
  if (!ok)
    return 0;
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

uint32_t ColorOfKey(const QStringList& palette, const QString& key)
{
  for (const QString& line : palette)
    if (line.section(u'=', 0, 0) == key)
      return ColorOfLine(line);
  return 0;
}

// Appends one line per entry in the order of the answer, which the getters by Index depend on. An
// entry without a background still takes its place as "key=", and its colour reads as 0.
void ReadPalette(const json& colors, const char* kind, QStringList& palette)
{
  auto it = colors.find(kind);
  if (it == colors.end() || !it->is_object())
    return;
  for (auto member = it->begin(); member != it->end(); ++member)
    if (member->is_object())
      palette << QString::fromStdString(member.key()) + u'=' + Text(*member, "background");
}
}

bool IsRateLimited(const EHttpProtocolError& error)
{
  return error.Status() == 403 && error.Body().contains("rateLimitExceeded");
}

QString FixURL(const QString& text)
{
  // A bare "#" would start the URL's fragment and cut off the rest of the path. Other characters
  // pass unchanged.
  QString result = text;
  return result.replace(u'#', QStringLiteral("%23"));
}

TGCalendars::TGCalendars(const QString& accountsBase, const QString& apiBase)
  : FAccountsBase(accountsBase), FAPIBase(apiBase)
{
  FHTTP.Accept = "application/json;charset=UTF-8,*/*;q=0.8";
}

void TGCalendars::CheckTokens()
{
  // Only an empty access token starts a renewal; its age is not looked at. That is why
  // AuthorizedRequest clears a refused token before it comes back here.
  if (AccessToken.isEmpty() && !RefreshToken.isEmpty())
  {
    // The headers may still hold the Authorization line of the last request, which must not go to
    // the token endpoint.
    FHTTP.CustomHeaders.clear();
    try
    {
      const TOAuthAnswer answer =
        FHTTP.Request("POST", TokenURL(),
                      FormBody({{QStringLiteral("client_id"), ClientID},
                                {QStringLiteral("client_secret"), ClientSecret},
                                {QStringLiteral("refresh_token"), RefreshToken},
                                {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}),
                      "application/x-www-form-urlencoded");
      if (answer.Status == 200)
      {
        const TTokenReply reply = ReadTokenReply(answer.Body);
        AccessToken = reply.AccessToken;
        // A reply may leave the refresh token out; the old one then stays in use.
        if (reply.HasRefreshToken)
          RefreshToken = reply.RefreshToken;
      }
    }
    catch (const Exception&)
    {
      // A failed renewal shows as the missing token below.
    }
  }
  if (!AccessToken.isEmpty())
    return;
  // The handler gets the account itself, so it can set AccessToken before the request goes on.
  if (OnTokenError)
    OnTokenError(*this);
  else
    throw EOAuthError(QStringLiteral("Invalid token"));
}

bool TGCalendars::GetToken(const QString& Code, const QString& CodeVerifier)
{
  try
  {
    FHTTP.CustomHeaders.clear();
    const TOAuthAnswer answer =
      FHTTP.Request("POST", TokenURL(),
                    FormBody({{QStringLiteral("client_id"), ClientID},
                              {QStringLiteral("client_secret"), ClientSecret},
                              {QStringLiteral("code"), Code},
                              {QStringLiteral("code_verifier"), CodeVerifier},
                              {QStringLiteral("redirect_uri"), RedirectURI},
                              {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}}),
                    "application/x-www-form-urlencoded");
    if (answer.Status != 200)
      return false;
    // The fields are written only after a 200 and a parsed reply, so a failed exchange keeps the
    // earlier tokens.
    const TTokenReply reply = ReadTokenReply(answer.Body);
    AccessToken = reply.AccessToken;
    if (reply.HasRefreshToken)
      RefreshToken = reply.RefreshToken;
    if (reply.HasScope)
      FLastTokenScope = reply.Scope;
    return true;
  }
  catch (const Exception&)
  {
    return false;
  }
}

TOAuthAnswer TGCalendars::AuthorizedRequest(const QByteArray& method, const QString& url, const QByteArray& body,
                                            const QByteArray& contentType)
{
  bool retried = false;
  for (;;)
  {
    CheckTokens();
    // Set in each round, because a renewal in CheckTokens clears the headers and changes the
    // token.
    FHTTP.CustomHeaders = {"Authorization: Bearer " + AccessToken.toUtf8()};
    try
    {
      return FHTTP.Request(method, url, body, contentType);
    }
    catch (const EHttpProtocolError& e)
    {
      // A new token does not lift a rate limit.
      if (retried || (e.Status() != 401 && e.Status() != 403) || IsRateLimited(e))
        throw;
      // At most two sends: a first 401 empties the token, CheckTokens renews it and the request
      // goes out again; a second 401 is raised to the caller.
      retried = true;
      AccessToken.clear();
    }
  }
}

TOAuthAnswer TGCalendars::StoreRequest(const QByteArray& method, const QString& url, const QByteArray& body,
                                       const QByteArray& contentType)
{
  for (int attempt = 0;; ++attempt)
  {
    try
    {
      return AuthorizedRequest(method, url, body, contentType);
    }
    catch (const EHttpProtocolError& e)
    {
      if (!IsRateLimited(e) || attempt >= MaxRateLimitRetries)
        throw;
      // The waits are 200, 400, 800, 1600 and 3200 ms for attempts 0 to 4, 6.2 seconds in all. A
      // sixth rate-limited answer is raised.
      const int wait = 200 << attempt;
      if (Sleep)
        Sleep(wait);
      else
        QThread::msleep(static_cast<unsigned long>(wait));
    }
  }
}

void TGCalendars::LoadColors()
{
  // Both palettes are emptied first, so a failed load leaves them empty rather than out of date.
  FCalendarColors.clear();
  FEventColors.clear();
  const TOAuthAnswer answer =
    AuthorizedRequest("GET", CalendarAPI(QStringLiteral("/colors")), {}, "application/x-www-form-urlencoded");
  if (answer.Status != 200)
    return;
  const json colors = ParseObject(answer.Body);
  ReadPalette(colors, "calendar", FCalendarColors);
  ReadPalette(colors, "event", FEventColors);
}

uint32_t TGCalendars::GetCalendarColor(int Index) const
{
  // An Index out of range yields an empty line, and so colour 0, instead of an error.
  return ColorOfLine(FCalendarColors.value(Index));
}

uint32_t TGCalendars::GetCalendarColor(const QString& Key) const
{
  return ColorOfKey(FCalendarColors, Key);
}

QString TGCalendars::GetCalendarColorKey(int Index) const
{
  return FCalendarColors.value(Index).section(u'=', 0, 0);
}

uint32_t TGCalendars::GetEventColor(int Index) const
{
  return ColorOfLine(FEventColors.value(Index));
}

uint32_t TGCalendars::GetEventColor(const QString& Key) const
{
  return ColorOfKey(FEventColors, Key);
}

QString TGCalendars::GetEventColorKey(int Index) const
{
  return FEventColors.value(Index).section(u'=', 0, 0);
}

void TGCalendars::LoadCalendars(const QString& SyncToken, TCalendarAccessRole MinAccessRole)
{
  // Indexed by TCalendarAccessRole, so the entries must follow the order of that enum.
  static const char* const roles[] = {"", "&minAccessRole=freeBusyReader", "&minAccessRole=reader",
                                      "&minAccessRole=writer", "&minAccessRole=owner"};
  LoadColors();
  // The list is rebuilt from nothing; calendar pointers handed out earlier are no longer valid.
  FCalendars.clear();
  QString pageToken;
  do
  {
    QString url = CalendarAPI(QStringLiteral("/users/me/calendarList?maxResults=2000"));
    if (!SyncToken.isEmpty())
      url += QStringLiteral("&syncToken=") + QueryValue(SyncToken);
    // A follow-up page is asked for by its token, without the role filter of the first request.
    if (!pageToken.isEmpty())
      url += QStringLiteral("&pageToken=") + QueryValue(pageToken);
    else if (MinAccessRole > marNoRestrictions && MinAccessRole <= marOwner)
      url += QLatin1String(roles[MinAccessRole]);
    TOAuthAnswer answer;
    try
    {
      answer = AuthorizedRequest("GET", url, {}, "application/x-www-form-urlencoded");
    }
    catch (const EHttpProtocolError& e)
    {
      if (e.Status() == 410)
        throw EOAuthError(QStringLiteral("Full sync required by server"));
      throw;
    }
    // Cleared before the status test, so the loop ends unless this page names another one.
    pageToken.clear();
    if (answer.Status != 200)
      break;
    const json page = ParseObject(answer.Body);
    // Each page overwrites the token, so the last page read decides what NextSyncToken returns.
    FNextSyncToken = Text(page, "nextSyncToken");
    pageToken = Text(page, "nextPageToken");
    if (auto items = page.find("items"); items != page.end() && items->is_array())
      for (const json& item : *items)
        NewCalendar()->SetJSON(QByteArray::fromStdString(item.dump()));
  }
  while (!pageToken.isEmpty());
}

TGCalendar* TGCalendars::NewCalendar()
{
  FCalendars.push_back(std::make_unique<TGCalendar>(*this));
  return FCalendars.back().get();
}

TGCalendar* TGCalendars::GetPrimaryCalendar() const
{
  for (const auto& calendar : FCalendars)
    if (calendar->IsPrimary())
      return calendar.get();
  return FCalendars.empty() ? nullptr : FCalendars.front().get();
}

void TGCalendars::DeleteCalendar(int Index)
{
  // at() raises for an Index out of range before anything is sent.
  const QString url = CalendarAPI(QStringLiteral("/calendars/") + FixURL(FCalendars.at(Index)->ID()));
  try
  {
    AuthorizedRequest("DELETE", url, {}, "application/json; charset=UTF-8");
  }
  catch (const EHttpProtocolError& e)
  {
    if (e.Status() != 404 && e.Status() != 410)
      throw;
  }
  // Reached only after the server has deleted the calendar or reported it gone (404 or 410). After
  // another error it stays in the list. Erasing frees the object, so pointers to it end here.
  FCalendars.erase(FCalendars.begin() + Index);
}

void TGCalendars::MoveEventToCalendar(const QString& EventID, const QString& SourceCalendarID,
                                      const QString& DestinationCalendarID, bool SendNotifications)
{
  QString url = CalendarAPI(QStringLiteral("/calendars/") + FixURL(SourceCalendarID) + QStringLiteral("/events/") +
                            FixURL(EventID) + QStringLiteral("/move?destination=") + FixURL(DestinationCalendarID));
  if (SendNotifications)
    url += QStringLiteral("&sendNotifications=true");
  AuthorizedRequest("POST", url, {}, "application/json; charset=UTF-8");
}
