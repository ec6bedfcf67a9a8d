/*
 * Runs the Yandex and Yahoo token functions against a local scripted provider. Each test queues
 * the answers first, in the order the requests will come: the token reply, then the account
 * information. It then calls the function and checks both what was handed back through the
 * reference arguments and what was sent. Refusals are played as well, to show what happens to the
 * tokens, the address and the log.
 */
#include "services/oauth/OAuthText.h"
#include "services/oauth/OutlComSync.h"

#include "ScriptedProvider.h"

#include <gtest/gtest.h>

TEST(YandexTest, AnEmptyCodeWithAStoredRefreshTokenSendsTheRefreshForm)
{
  const struct
  {
    const char* name;
    QByteArray infoStatus;
    const char* email;
  } cases[] = {{"info answered", "200 OK", "ann@example.test"}, {"info refused", "403 Forbidden", ""}};
  for (const auto& c : cases)
  {
    TScriptedProvider server;
    server.Json(R"({"access_token":"A2"})");
    server.Answer(c.infoStatus, R"({"default_email":"Ann@Example.TEST"})");
    // The refresh token holds a slash and a plus, which a form has to encode. The stale address
    // shows whether an old value survives.
    QString access, refresh = QStringLiteral("R/1+"), email = QStringLiteral("stale");
    YandexGetTokens(server.Providers(), {}, access, refresh, email, {}, {});
    EXPECT_EQ(access, "A2") << c.name;
    // The reply brought no new refresh token, so the stored one stays.
    EXPECT_EQ(refresh, "R/1+") << c.name;
    // The address comes back in lower case. A 403 on the information request does not fail the
    // sign-in; it empties the address, so the stale one is not kept.
    EXPECT_EQ(email, QString::fromLatin1(c.email)) << c.name;
    const auto requests = server.Requests();
    // Asserted rather than expected, because the checks below index into the requests.
    ASSERT_EQ(server.Calls(), (QStringList{"POST /token", "GET /info"}));
    EXPECT_EQ(TScriptedProvider::FormValue(requests[0], "grant_type"), "refresh_token");
    EXPECT_EQ(TScriptedProvider::FormValue(requests[0], "refresh_token"), "R/1+");
    EXPECT_EQ(TScriptedProvider::FormValue(requests[0], "client_secret"), "ya-secret/+=");
    // Yandex is sent the word OAuth before the token, not Bearer.
    EXPECT_EQ(requests[1].Header("Authorization"), "OAuth A2");
  }
}

TEST(YahooTest, TheCodeIsExchangedWithTheVerifierAndTheAddressRead)
{
  TScriptedProvider server;
  server.Json(R"({"access_token":"A1","refresh_token":"R1"})");
  server.Json(R"({"email":"Bo@Example.test"})");
  QString access, refresh, email;
  YahooGetTokens(server.Providers(), QStringLiteral("a+b/c="), access, refresh, email, QStringLiteral("123"), {});
  EXPECT_EQ(access, "A1");
  EXPECT_EQ(refresh, "R1");
  EXPECT_EQ(email, "bo@example.test");
  EXPECT_EQ(server.Calls(), (QStringList{"POST /oauth2/get_token", "GET /openid/v1/userinfo"}));
  const auto token = server.Requests()[0];
  // The whole body is compared, so the order of the fields is fixed here as well as their
  // encoding.
  EXPECT_EQ(token.Body,
            "grant_type=authorization_code&code=a%2Bb%2Fc%3D&code_verifier=123&redirect_uri=oob&client_id=yh-client");

  TScriptedProvider refused;
  refused.Answer("401 Unauthorized", R"({"error":"invalid_client"})");
  QStringList log;
  // With an empty code and this stored token the call takes the refresh path. Its form carries R1,
  // which must not reach the log when the server refuses.
  refresh = QStringLiteral("R1");
  EXPECT_THROW(YahooGetTokens(refused.Providers(), {}, access, refresh, email, {}, [&](const QString& l) { log << l; }),
               EHttpProtocolError);
  EXPECT_TRUE(log.join(u'\n').contains("HTTP Exception: "));
  EXPECT_FALSE(log.join(u'\n').contains("refresh_token=R1"));
}

TEST(YandexTest, ATokenReplyWithoutAnAccessTokenIsAnErrorAndChangesNoToken)
{
  // One reply is an object that lacks the access token, the other is no object at all. Both have
  // to end in the same exception.
  for (const QByteArray& reply : {QByteArray(R"({"token_type":"bearer"})"), QByteArray("[]")})
  {
    TScriptedProvider server;
    server.Json(reply);
    QString access = QStringLiteral("A0"), refresh = QStringLiteral("R0"), email;
    EXPECT_THROW(
      YandexGetTokens(server.Providers(), QStringLiteral("C1"), access, refresh, email, QStringLiteral("v"), {}),
      EOAuthError)
      << reply.toStdString();
    // The old pair is still there, so the arguments may be overwritten only once a reply has
    // proved usable.
    EXPECT_EQ(access, "A0");
    EXPECT_EQ(refresh, "R0");
  }
}

TEST(YandexTest, TheCodeIsExchangedWithTheVerifier)
{
  TScriptedProvider server;
  server.Json(R"({"access_token":"A1","refresh_token":"R1"})");
  server.Json(R"({"default_email":"ann@example.test"})");
  QString access, refresh, email;
  const QString verifier = NewPkceVerifier();
  YandexGetTokens(server.Providers(), QStringLiteral("C1"), access, refresh, email, verifier, {});
  EXPECT_EQ(access, "A1");
  EXPECT_EQ(TScriptedProvider::FormValue(server.Requests()[0], "code_verifier"), verifier);
}
