/*
 * Plays Microsoft sign-ins and Graph requests against a scripted provider that stands for both the
 * login and the Graph server. The tests cover the life of the tokens: a code is exchanged, a
 * refused access token is renewed once, a refused refresh token leads to asking for a new code,
 * and a server failure leaves the tokens alone. Answers are queued in the order of the expected
 * requests, so an extra or missing request upsets the script. Others check which error text
 * reaches the caller and that logs hold neither secrets nor another thread's traffic.
 */
#include "services/graph/OutlookCom.h"
#include "services/oauth/OAuthText.h"
#include "services/oauth/OutlComSync.h"

#include "ScriptedProvider.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace
{
// Both base addresses point at the scripted server, which therefore has to outlive the client. The
// client starts without tokens; tests that need them set the refresh token first, since changing
// it drops the access token.
std::unique_ptr<TOutlookCom> NewClient(const TScriptedProvider& server)
{
  const TOAuthProviders providers = server.Providers();
  auto client = std::make_unique<TOutlookCom>(providers.GraphBase, providers.MicrosoftLoginBase);
  client->SetApplicationID(providers.MicrosoftClientID);
  return client;
}

// The address is found under userPrincipalName; this answer has no separate mail field.
const QByteArray Me = R"({"displayName":"Ann","id":"42","userPrincipalName":"ann@example.test"})";
}

TEST(OutlookComTest, ACodeReachesTheTokenEndpointUnchangedAndTheAddressIsReadOnce)
{
  TScriptedProvider server;
  server.Json(R"({"access_token":"A1","refresh_token":"R1"})");
  server.Json(Me);
  QString access, refresh, email;
  const QString verifier = NewPkceVerifier();
  OutlookComGetTokens(server.Providers(), QStringLiteral("a+b/c="), {}, access, refresh, email, verifier, {});
  EXPECT_EQ(access, "A1");
  EXPECT_EQ(refresh, "R1");
  EXPECT_EQ(email, "ann@example.test");
  const auto requests = server.Requests();
  // One token request and one read of the account are all that is sent, so the address is not
  // asked for a second time.
  ASSERT_EQ(server.Calls(), (QStringList{"POST /common/oauth2/v2.0/token", "GET /v1.0/me"}));
  EXPECT_EQ(TScriptedProvider::FormValue(requests[0], "code"), "a+b/c=");
  EXPECT_EQ(TScriptedProvider::FormValue(requests[0], "redirect_uri"), "http://localhost:8998/msauth");
  EXPECT_EQ(TScriptedProvider::FormValue(requests[0], "grant_type"), "authorization_code");
  EXPECT_EQ(TScriptedProvider::FormValue(requests[0], "code_verifier"), verifier);
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer A1");
}

TEST(OutlookComTest, ARefusedTokenIsRenewedOnceAndTheRequestRepeated)
{
  TScriptedProvider server;
  const QByteArray expired = R"({"error":{"code":"InvalidAuthenticationToken","message":"Token expired"}})";
  // The script is a refusal, a renewal and the repeated request. The renewal brings no new refresh
  // token, so R1 has to stay.
  server.Answer("401 Unauthorized", expired);
  server.Json(R"({"access_token":"A2"})");
  server.Json(Me);
  auto client = NewClient(server);
  // The refresh token goes first: set after the access token, it would drop A1, and the run would
  // begin with a renewal instead of the 401.
  client->SetRefreshToken(QStringLiteral("R1"));
  client->SetAccessToken(QStringLiteral("A1"));
  EXPECT_EQ(client->GetUserEMail(), "ann@example.test");
  EXPECT_EQ(client->AccessToken(), "A2");
  EXPECT_EQ(client->RefreshToken(), "R1");
  EXPECT_EQ(server.Calls(), (QStringList{"GET /v1.0/me", "POST /common/oauth2/v2.0/token", "GET /v1.0/me"}));
  EXPECT_EQ(TScriptedProvider::FormValue(server.Requests()[1], "refresh_token"), "R1");
  // Read once: the second call sends nothing.
  EXPECT_EQ(client->GetUserEMail(), "ann@example.test");
  // Still the three requests from before, so the second address came from the client's memory.
  EXPECT_EQ(server.Requests().size(), 3);

  // Here the renewed token is refused too. The client must not renew again, or a server that keeps
  // answering 401 would hold it in a loop; the server's own message is passed on instead.
  TScriptedProvider twice;
  twice.Answer("401 Unauthorized", expired);
  twice.Json(R"({"access_token":"A2"})");
  twice.Answer("401 Unauthorized", expired);
  auto second = NewClient(twice);
  second->SetRefreshToken(QStringLiteral("R1"));
  second->SetAccessToken(QStringLiteral("A1"));
  try
  {
    second->GetUserEMail();
    FAIL() << "a second 401 must fail";
  }
  catch (const Exception& e)
  {
    EXPECT_EQ(e.Message(), "Token expired");
  }
}

TEST(OutlookComTest, ARefusedRefreshDropsTheTokenTriesOnceMoreThenAsksForACode)
{
  TScriptedProvider server;
  // Both refusals are answers to the refresh with R1. The third answer belongs to the exchange of
  // the code that the handler supplies.
  server.Answer("400 Bad Request", R"({"error":"invalid_grant"})");
  server.Answer("400 Bad Request", R"({"error":"invalid_grant"})");
  server.Json(R"({"access_token":"A9","refresh_token":"R9"})");
  auto client = NewClient(server);
  client->SetRefreshToken(QStringLiteral("R1"));
  QString askedURL;
  // The handler gets the authorize address and returns the code through its last argument. By then
  // the refused refresh token must be gone from the client, although the second try still sent it.
  client->OnAuthorizationCodeRequest = [&](TOutlookCom&, const QString& url, QString& code) {
    EXPECT_TRUE(client->RefreshToken().isEmpty());
    askedURL = url;
    code = QStringLiteral("C1");
  };
  client->CheckToken();
  EXPECT_EQ(client->AccessToken(), "A9");
  EXPECT_EQ(client->RefreshToken(), "R9");
  EXPECT_TRUE(askedURL.contains("/common/oauth2/v2.0/authorize?client_id=ms-client")) << askedURL.toStdString();
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3);
  EXPECT_EQ(TScriptedProvider::FormValue(requests[0], "grant_type"), "refresh_token");
  // The second try repeats the same refresh token, so one passing refusal does not force the user
  // through a new sign-in.
  EXPECT_EQ(TScriptedProvider::FormValue(requests[1], "refresh_token"), "R1");
  EXPECT_EQ(TScriptedProvider::FormValue(requests[2], "code"), "C1");
  // The code asked for is bound to the verifier the exchange sends.
  EXPECT_EQ(QUrlQuery(QUrl(askedURL)).queryItemValue(QStringLiteral("code_challenge")),
            PkceChallenge(TScriptedProvider::FormValue(requests[2], "code_verifier")));

  // The same two refusals without a handler: there is nobody to ask for a code, so the client
  // gives up with its own error.
  TScriptedProvider unhandled;
  unhandled.Answer("400 Bad Request", "{}");
  unhandled.Answer("400 Bad Request", "{}");
  auto bare = NewClient(unhandled);
  bare->SetRefreshToken(QStringLiteral("R1"));
  try
  {
    bare->CheckToken();
    FAIL() << "no handler must fail";
  }
  catch (const EOAuthError& e)
  {
    EXPECT_EQ(e.Message(), "Authorization error");
  }
}

TEST(OutlookComTest, ErrorAnswersGiveTheServersMessageOrTheHttpError)
{
  // A JSON error gives the message inside it, and an error page gives the status line, as its body
  // has no usable text. A page sent with status 200 must fail as well: taken for success, it would
  // pass for an empty item. The types with a charset show that the parameter does not disturb the
  // check.
  const struct
  {
    const char* name;
    QByteArray status;
    QByteArray body;
    QByteArray type;
    QString message;
  } cases[] = {
    {"json error", "404 Not Found", R"({"error":{"code":"X","message":"Y"}})", "application/json; charset=utf-8", "Y"},
    {"html error", "500 Internal Server Error", "<html>down</html>", "text/html", "HTTP/1.1 500 Internal Server Error"},
    {"html success", "200 OK", "<html>portal</html>", "text/html; charset=UTF-8", "Invalid server response"},
  };
  for (const auto& c : cases)
  {
    TScriptedProvider server;
    server.Answer(c.status, c.body, c.type);
    auto client = NewClient(server);
    // With an access token in place no token request is sent, so the single scripted answer goes
    // to the request under test.
    client->SetAccessToken(QStringLiteral("A1"));
    try
    {
      client->GetItem(client->GraphURL(QStringLiteral("/me/mailFolders")));
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.name;
    }
    catch (const Exception& e)
    {
      EXPECT_EQ(e.Message(), c.message) << c.name;
    }
  }
}

TEST(OutlookComTest, AChangedRefreshTokenDropsTheAccessTokenAndTheSameKeepsIt)
{
  TScriptedProvider server;
  auto client = NewClient(server);
  client->SetRefreshToken(QStringLiteral("R1"));
  client->SetAccessToken(QStringLiteral("A1"));
  // Setting the same value again must change nothing. Otherwise a caller that merely restores its
  // stored token would force a renewal each time.
  client->SetRefreshToken(QStringLiteral("R1"));
  EXPECT_EQ(client->AccessToken(), "A1");
  // With an access token present CheckToken sends nothing. The server has no answers queued and
  // its list of requests stays empty.
  client->CheckToken();
  EXPECT_TRUE(server.Requests().isEmpty());
  client->SetRefreshToken(QStringLiteral("R2"));
  EXPECT_TRUE(client->AccessToken().isEmpty());
}

TEST(OutlookComTest, ConcurrentRefreshesLogIntoTheirOwnLogsAndNoSecret)
{
  // Two providers, one per thread, so that each script is its own.
  TScriptedProvider servers[2];
  for (int i = 0; i < 2; ++i)
  {
    // Each script has three steps: a renewal, the read of the account, and a second renewal for
    // the mail scope. All tokens contain the word SECRET, so one search of the log covers them
    // all.
    servers[i].Json(QStringLiteral(R"({"access_token":"ACC%1SECRET","refresh_token":"REF%1SECRET"})").arg(i).toUtf8());
    servers[i].Json(Me);
    servers[i].Json(QStringLiteral(R"({"access_token":"MAIL%1SECRET"})").arg(i).toUtf8());
  }
  QStringList logs[2];
  std::mutex locks[2];
  QString access[2], refresh[2], email[2];
  std::vector<std::thread> threads;
  // The index is captured by value because the loop variable moves on while the threads run. The
  // arrays are shared by reference, but each thread touches only the elements at its own index.
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      refresh[i] = QStringLiteral("OLD%1SECRET").arg(i);
      OutlookComGetEMailForMail(servers[i].Providers(), access[i], refresh[i], email[i], [&, i](const QString& line) {
        std::lock_guard lock(locks[i]);
        logs[i] << line;
      });
    });
  // The results are read without locks below, so both threads have to be finished first.
  for (auto& thread : threads)
    thread.join();
  for (int i = 0; i < 2; ++i)
  {
    // The mail renewal came last and gives the access token. It brought no refresh token, so the
    // one from the first renewal remains; for index 0 that is MAIL0SECRET with REF0SECRET.
    EXPECT_EQ(access[i], QStringLiteral("MAIL%1SECRET").arg(i));
    EXPECT_EQ(refresh[i], QStringLiteral("REF%1SECRET").arg(i));
    EXPECT_EQ(email[i], "ann@example.test");
    const QString log = logs[i].join(u'\n');
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET"))) << log.toStdString();
    // The other thread's traffic never lands here: its port is not in this log.
    EXPECT_FALSE(log.contains(servers[1 - i].Providers().GraphBase.section(u':', 2))) << i;
    const auto requests = servers[i].Requests();
    ASSERT_EQ(requests.size(), 3);
    // The third request is the one that asks for the mail scope, which explains why a second token
    // is needed at all.
    EXPECT_TRUE(TScriptedProvider::FormValue(requests[2], "scope").contains("/IMAP.AccessAsUser.All"));
  }
}

TEST(OutlookComTest, AFailedCodeExchangeIsLoggedWithoutTheCode)
{
  TScriptedProvider server;
  // The server repeats the code in its answer, so it could leak from the reply as well as from the
  // form that was sent.
  server.Answer("400 Bad Request", R"({"error":"invalid_grant","code":"SECRETCODE"})");
  QStringList log;
  // A value set beforehand shows that a failed exchange leaves the caller's access token as it
  // was.
  QString access = QStringLiteral("keep"), refresh, email;
  try
  {
    OutlookComGetTokens(server.Providers(), QStringLiteral("SECRETCODE"), {}, access, refresh, email, NewPkceVerifier(),
                        [&](const QString& line) { log << line; });
    FAIL() << "a refused code must fail";
  }
  catch (const EHttpProtocolError& e)
  {
    EXPECT_EQ(e.Status(), 400);
    // The exception's text may be shown or logged elsewhere, so it must not carry the code either.
    EXPECT_FALSE(e.Message().contains("SECRET"));
  }
  EXPECT_EQ(access, "keep");
  EXPECT_TRUE(log.join(u'\n').contains("HTTP Exception: "));
  EXPECT_FALSE(log.join(u'\n').contains("code=SECRETCODE")) << log.join(u'\n').toStdString();
}

TEST(OutlookComTest, AServerFailureOnTheRefreshReachesTheCallerAndKeepsTheRefreshToken)
{
  TScriptedProvider server;
  // A 503 says nothing about the refresh token, unlike the 400 in the test above. So there is no
  // second try and no request for a code, and R1 is kept for a later attempt.
  server.Answer("503 Service Unavailable", R"({"error":"temporarily_unavailable"})");
  auto client = NewClient(server);
  client->SetRefreshToken(QStringLiteral("R1"));
  int asked = 0;
  client->OnAuthorizationCodeRequest = [&](TOutlookCom&, const QString&, QString&) { ++asked; };
  try
  {
    client->CheckToken();
    FAIL() << "a 503 must fail";
  }
  catch (const EHttpProtocolError& e)
  {
    EXPECT_EQ(e.Status(), 503);
  }
  EXPECT_EQ(client->RefreshToken(), "R1");
  EXPECT_EQ(asked, 0);
  // One request in all: the failure went straight to the caller.
  EXPECT_EQ(server.Requests().size(), 1);
}
