/*
 * Checks how Google tokens are obtained and renewed, and how an account loads and deletes its
 * calendars. The free functions take the tokens by reference and write new ones back to the
 * caller, while TGCalendars holds its own. Each test has its own scripted server, whose answers
 * must be queued in the order of the requests they serve.
 */
#include "services/google/GCalendars.h"
#include "services/google/GoogleSync.h"
#include "services/oauth/OAuthText.h"

#include "ScriptedProvider.h"

#include <gtest/gtest.h>

TEST(GoogleSyncTest, AnExpiredTokenIsRenewedOnceAndTheNewTokensComeBack)
{
  // A renewal may or may not bring a new refresh token. If it does not, the old R1 must survive,
  // or the next renewal would have nothing to send.
  const struct
  {
    const char* name;
    QByteArray renewal;
    const char* refreshAfter;
  } cases[] = {
    {"with a new refresh token", R"({"access_token":"A2","refresh_token":"R2"})", "R2"},
    {"without one", R"({"access_token":"A2"})", "R1"},
  };
  for (const auto& c : cases)
  {
    TScriptedProvider server;
    // The answers serve the refused request, the renewal and the repeated request, in that order.
    server.Answer("401 Unauthorized", R"({"error":{"code":401}})");
    server.Json(c.renewal);
    server.Json(R"({"email":"Ann@Example.test"})");
    QString access = QStringLiteral("A1"), refresh = QStringLiteral("R1"), email;
    GoogleGetEmail(server.Providers(), access, refresh, email);
    EXPECT_EQ(email, "Ann@Example.test") << c.name;
    EXPECT_EQ(access, "A2") << c.name;
    EXPECT_EQ(refresh, QString::fromLatin1(c.refreshAfter)) << c.name;
    EXPECT_EQ(server.Calls(),
              (QStringList{"GET /oauth2/v2/userinfo", "POST /o/oauth2/token", "GET /oauth2/v2/userinfo"}))
      << c.name;
    const auto requests = server.Requests();
    // The repeated request must carry the renewed token; sending A1 again would only repeat the
    // refusal.
    EXPECT_EQ(requests[2].Header("Authorization"), "Bearer A2");
    EXPECT_EQ(TScriptedProvider::FormValue(requests[1], "client_secret"), "g-secret");
  }
}

TEST(GoogleSyncTest, WithoutARefreshTokenTheRefusalReachesTheCaller)
{
  TScriptedProvider server;
  server.Answer("401 Unauthorized", "{}");
  QString access = QStringLiteral("A1"), refresh, email;
  EXPECT_THROW(GoogleGetEmail(server.Providers(), access, refresh, email), EHttpProtocolError);
  // With no refresh token there is nothing to renew with, so the 401 is raised after a single
  // request.
  EXPECT_EQ(server.Requests().size(), 1);
}

TEST(GoogleSyncTest, ACodeExchangeKeepsTheTokensWhenRefused)
{
  TScriptedProvider server;
  // A refused exchange returns false instead of throwing and leaves the caller's token as it was;
  // the second attempt then overwrites both.
  server.Answer("400 Bad Request", R"({"error":"invalid_grant"})");
  server.Json(R"({"access_token":"A1","refresh_token":"R1","scope":"s"})");
  QString access = QStringLiteral("old"), refresh = QStringLiteral("old");
  const QString verifier = NewPkceVerifier();
  EXPECT_FALSE(GoogleCalendarsGetToken(server.Providers(), QStringLiteral("a+b/c="), verifier, access, refresh));
  EXPECT_EQ(access, "old");
  EXPECT_TRUE(GoogleCalendarsGetToken(server.Providers(), QStringLiteral("a+b/c="), verifier, access, refresh));
  EXPECT_EQ(access, "A1");
  EXPECT_EQ(refresh, "R1");
  // The code contains +, / and =, which have a meaning of their own in form data, so it arrives
  // intact only if it was escaped.
  EXPECT_EQ(TScriptedProvider::FormValue(server.Requests()[1], "code"), "a+b/c=");
  EXPECT_EQ(TScriptedProvider::FormValue(server.Requests()[1], "redirect_uri"), "test.app:/auth");
  EXPECT_EQ(TScriptedProvider::FormValue(server.Requests()[1], "code_verifier"), verifier);
}

TEST(GCalendarsTest, TheCalendarListIsReadPageByPage)
{
  TScriptedProvider server;
  // The colours are requested before the list, so this answer comes first and the list pages are
  // requests 1 to 3.
  server.Json(R"({"calendar":{"1":{"background":"#a4bdfc"},"2":{"background":"#7ae7bf"}},"event":{}})");
  int made = 0;
  for (int page = 0; page < 3; ++page)
  {
    const int count = page < 2 ? 2000 : 500;
    QByteArray items;
    // Number 4321 lies on the last page, which holds 4000 to 4499, so the primary calendar is
    // found only when all three pages are read.
    for (int i = 0; i < count; ++i, ++made)
      items += (i ? "," : "") +
               QStringLiteral(R"({"id":"c%1#x","primary":%2})").arg(made).arg(made == 4321 ? "true" : "false").toUtf8();
    const QByteArray next = page < 2 ? ",\"nextPageToken\":\"p" + QByteArray::number(page + 1) + "+\"" : QByteArray();
    server.Json("{\"nextSyncToken\":\"sync1\",\"items\":[" + items + "]" + next + "}");
  }
  // Left over for the DeleteCalendar call below; loading uses up only the four answers before it.
  server.Json("{}");
  TGCalendars account(server.Providers().GoogleAccountsBase, server.Providers().GoogleAPIBase);
  account.AccessToken = QStringLiteral("A1");
  account.LoadCalendars({}, marWriter);
  EXPECT_EQ(account.GetCalendarCount(), 4500);
  EXPECT_EQ(account.NextSyncToken(), "sync1");
  ASSERT_NE(account.GetPrimaryCalendar(), nullptr);
  EXPECT_EQ(account.GetPrimaryCalendar()->ID(), "c4321#x");
  // The colour comes back with its bytes reversed, red lowest: #a4bdfc becomes 0xfcbda4. An
  // unknown key gives 0.
  EXPECT_EQ(account.GetCalendarColor(QStringLiteral("1")), 0xfcbda4u);
  EXPECT_EQ(account.GetCalendarColor(QStringLiteral("9")), 0u);
  // The lookup by position counts from 0, so 1 is the second colour, whose key is "2".
  EXPECT_EQ(account.GetCalendarColorKey(1), "2");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4);
  EXPECT_TRUE(requests[1].Path.endsWith("maxResults=2000&minAccessRole=writer")) << requests[1].Path.toStdString();
  EXPECT_TRUE(requests[2].Path.endsWith("maxResults=2000&pageToken=p1%2B")) << requests[2].Path.toStdString();
  EXPECT_TRUE(requests[3].Path.endsWith("pageToken=p2%2B"));

  account.DeleteCalendar(0);
  EXPECT_EQ(account.GetCalendarCount(), 4499);
  EXPECT_EQ(server.Requests().last().Method, "DELETE");
  EXPECT_EQ(server.Requests().last().Path, "/calendar/v3/calendars/c0%23x");
}

TEST(GCalendarsTest, AnEmptyListHasNoPrimaryAndAGoneCalendarIsStillRemoved)
{
  TScriptedProvider server;
  TGCalendars account(server.Providers().GoogleAccountsBase, server.Providers().GoogleAPIBase);
  EXPECT_EQ(account.GetPrimaryCalendar(), nullptr);
  account.NewCalendar()->SetJSON(R"({"id":"a"})");
  account.NewCalendar()->SetJSON(R"({"id":"b"})");
  // Neither calendar is flagged as primary, so the first in the list stands in; the empty list
  // above gave null.
  EXPECT_EQ(account.GetPrimaryCalendar()->ID(), "a");
  // A 410 says the calendar no longer exists on the server, so the delete counts as done and the
  // local entry goes too.
  server.Answer("410 Gone", "{}");
  account.AccessToken = QStringLiteral("A1");
  account.DeleteCalendar(1);
  EXPECT_EQ(account.GetCalendarCount(), 1);
}

TEST(GCalendarsTest, NoTokenToBeHadFailsAsInvalidToken)
{
  TScriptedProvider server;
  server.Answer("400 Bad Request", "{}");
  TGCalendars account(server.Providers().GoogleAccountsBase, server.Providers().GoogleAPIBase);
  // Only a refresh token is set, so an access token has to be fetched before the colours; that
  // request gets the 400.
  account.RefreshToken = QStringLiteral("R1");
  try
  {
    account.LoadColors();
    FAIL() << "no token must fail";
  }
  catch (const EOAuthError& e)
  {
    EXPECT_EQ(e.Message(), "Invalid token");
  }
  int called = 0;
  // With a handler set, the failed renewal is reported to it instead of raising "Invalid token".
  // The handler supplies no token, the colour request still goes out, and its 401 is the error
  // that surfaces.
  account.OnTokenError = [&](TGCalendars&) { ++called; };
  server.Answer("400 Bad Request", "{}");
  server.Answer("401 Unauthorized", "{}");
  EXPECT_THROW(account.LoadColors(), EHttpProtocolError);
  // At least one call is required, not an exact number.
  EXPECT_GE(called, 1);
}
