/*
 * Checks the text that sign-ins are made of, without any network: scope lists, authorize
 * addresses, PKCE values, form bodies, token and error replies, log redaction and the parser for
 * the loopback request. The pieces meet in the authorize addresses, where a verifier's challenge,
 * the state, the hint and the scopes have to survive encoding. Most tests walk a table of inputs
 * and expected outputs. One of them runs openssl through a shell to get a digest that does not
 * depend on the tested code.
 */
#include "services/google/GoogleSync.h"
#include "services/oauth/LoopbackCatcher.h"
#include "services/oauth/OAuthText.h"
#include "services/oauth/OutlComSync.h"

#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace
{
// Google's is the one redirect address set here. The Microsoft address expected further down
// therefore comes from the tested code or its defaults, not from this function.
TOAuthProviders TestProviders()
{
  TOAuthProviders providers;
  providers.MicrosoftClientID = QStringLiteral("ms-client");
  providers.YandexClientID = QStringLiteral("ya-client");
  providers.YahooClientID = QStringLiteral("yh-client");
  providers.GoogleClientID = QStringLiteral("g-client");
  providers.GoogleRedirectURI = QStringLiteral("test.app:/auth");
  return providers;
}

// Fully decodes the value, so tests compare with the plain text they passed in. An item that is
// absent gives an empty string.
QString QueryItem(const QString& url, const QString& name)
{
  return QUrlQuery(QUrl(url)).queryItemValue(name, QUrl::FullyDecoded);
}
}

TEST(OutlComSyncTest, TheScopeListsTheFlagsChunksInItsOwnOrderBeforeTheFixedTail)
{
  // With all flags off just the fixed tail is left. The comparison is on the whole string, so
  // order and single blanks count too.
  EXPECT_EQ(OutlookComGetScope(false, false, false, false, false),
            "Mail.ReadWrite User.ReadBasic.All User.Read offline_access");
  EXPECT_EQ(OutlookComGetScope(true, true, true, true, true),
            "Calendars.ReadWrite Contacts.ReadWrite Tasks.ReadWrite Files.ReadWrite.AppFolder Sites.ReadWrite.All "
            "IMAP.AccessAsUser.All SMTP.Send POP.AccessAsUser.All Mail.Send "
            "Mail.ReadWrite User.ReadBasic.All User.Read offline_access");
}

TEST(OAuthTextTest, DBBase64GivesTheAddressFormWithoutPadding)
{
  // Plus becomes minus, slash becomes underscore and trailing equals signs go: "ab+/cd==" gives
  // "ab-_cd". The input is already Base64 text; nothing is encoded here.
  const struct
  {
    const char* in;
    const char* out;
  } cases[] = {{"ab+/cd==", "ab-_cd"}, {"", ""}, {"++//", "--__"}, {"abc=", "abc"}};
  for (const auto& c : cases)
    EXPECT_EQ(DBBase64(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(OAuthTextTest, AVerifierIs32RandomBytesInAddressFormAndItsChallengeIsOpenSSLsDigest)
{
  // Twenty verifiers have to be twenty different strings; one repeat would leave the set smaller.
  // The length of 43 follows from 32 bytes being 256 bits: 42 characters of 6 bits hold 252, and
  // one more holds the last 4.
  QSet<QString> seen;
  for (int i = 0; i < 20; ++i)
  {
    const QString verifier = NewPkceVerifier();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(verifier).hasMatch())
      << verifier.toStdString();
    seen.insert(verifier);
  }
  EXPECT_EQ(seen.size(), 20);
  const QString verifier = NewPkceVerifier();
  QProcess shell;
  // The shell does the same steps independently: the raw SHA-256 digest, Base64, the two replaced
  // characters, and the padding removed.
  shell.start(
    QStringLiteral("sh"),
    {QStringLiteral("-c"), QStringLiteral("openssl dgst -sha256 -binary | base64 | tr '+/' '-_' | tr -d '='")});
  ASSERT_TRUE(shell.waitForStarted());
  shell.write(verifier.toLatin1());
  // openssl computes the digest once its input ends. With the channel left open it would keep
  // reading and waitForFinished would time out.
  shell.closeWriteChannel();
  ASSERT_TRUE(shell.waitForFinished());
  EXPECT_EQ(PkceChallenge(verifier), QString::fromLatin1(shell.readAllStandardOutput().trimmed()));

  QString kept;
  QString url;
  // This function makes the verifier itself and hands it back through kept. The caller needs that
  // same string for the later exchange, so the challenge in the address must belong to it.
  YahooGetEmailAuthURL(TestProviders(), QStringLiteral("x@example.test"), kept, url);
  EXPECT_EQ(QueryItem(url, QStringLiteral("code_challenge")), PkceChallenge(kept));
  EXPECT_EQ(QueryItem(url, QStringLiteral("code_challenge_method")), "S256");
}

TEST(OAuthTextTest, AddParamBeginsTheQueryOrContinuesIt)
{
  const struct
  {
    const char* url;
    const char* out;
  } cases[] = {{"https://h/me", "https://h/me?$top=5"}, {"https://h/me?a=1", "https://h/me?a=1&$top=5"}};
  for (const auto& c : cases)
  {
    // AddParam changes its argument in place, so each case works on a fresh string.
    QString url = QString::fromLatin1(c.url);
    AddParam(url, QStringLiteral("$top=5"));
    EXPECT_EQ(url, QString::fromLatin1(c.out));
  }
}

TEST(OAuthTextTest, AuthorizeAddressesCarryHintsScopesStateAndTheChallengeEncoded)
{
  const TOAuthProviders providers = TestProviders();
  const QString hint = QStringLiteral("a+b@example.test");
  // The ampersand and equals sign make missing encoding visible: written raw, the state would be
  // read back as "s" with a separate item t=1 behind it.
  const QString state = QStringLiteral("s&t=1");
  const QString verifier = NewPkceVerifier();
  // Mind the argument order: the Microsoft and Yandex functions take the state before the
  // verifier, the Google ones the verifier before the state. Both are strings, so a swap compiles
  // and shows up only in the checks below.
  const struct
  {
    const char* name;
    QString url;
    const char* hintKey;
  } cases[] = {
    {"microsoft", OutlookComGetEmailAuthURL(providers, hint, state, verifier), "login_hint"},
    {"yandex", YandexGetEmailAuthURL(providers, hint, state, verifier), "login_hint"},
    {"google", GoogleGetEmailAuthURL(providers, hint, verifier, state), "login_hint"},
    {"microsoft sync", OutlookComGetAuthURL(providers, QStringLiteral("User.Read"), state, verifier), nullptr},
    {"google sync", GoogleGetAuthURL(providers, true, false, false, false, false, verifier, state), nullptr},
  };
  for (const auto& c : cases)
  {
    // The two sync addresses are built without an account hint and have a null key, so this check
    // is left out for them.
    if (c.hintKey)
    {
      EXPECT_EQ(QueryItem(c.url, QLatin1String(c.hintKey)), hint) << c.name;
    }
    EXPECT_EQ(QueryItem(c.url, QStringLiteral("state")), state) << c.name;
    EXPECT_EQ(QueryItem(c.url, QStringLiteral("code_challenge")), PkceChallenge(verifier)) << c.name;
    EXPECT_EQ(QueryItem(c.url, QStringLiteral("code_challenge_method")), "S256") << c.name;
  }
  // No authorize address goes out without a challenge.
  EXPECT_THROW(OutlookComGetEmailAuthURL(providers, hint, state, {}), EOAuthError);
  EXPECT_THROW(GoogleGetAuthURL(providers, true, false, false, false, false, {}), EOAuthError);
  // The cases are picked by position, 0 for Microsoft and 2 for Google, so reordering the table
  // breaks these checks. The sign-in address asks for the same scopes as a call with just the last
  // flag set.
  EXPECT_EQ(QueryItem(cases[0].url, QStringLiteral("scope")), OutlookComGetScope(false, false, false, false, true));
  EXPECT_EQ(QueryItem(cases[0].url, QStringLiteral("redirect_uri")), "http://localhost:8998/msauth");
  EXPECT_EQ(QueryItem(cases[2].url, QStringLiteral("redirect_uri")), "test.app:/auth");
}

TEST(GoogleSyncTest, TheAuthorizeAddressAsksTheFlagsScopesAndAlwaysTheAddressScope)
{
  const TOAuthProviders providers = TestProviders();
  // The scopes are joined with plus signs. QUrlQuery does not turn a plus into a blank, even when
  // fully decoding, so the split has to be on the plus.
  auto scopes = [](const QString& url) {
    return QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded).split(u'+');
  };
  const QString verifier = NewPkceVerifier();
  // Without any flag the address scope remains, so the account's address can still be read. With
  // all five flags it comes last, after the scopes the flags add.
  EXPECT_EQ(scopes(GoogleGetAuthURL(providers, false, false, false, false, false, verifier)),
            QStringList{QStringLiteral("https://www.googleapis.com/auth/userinfo.email")});
  EXPECT_EQ(scopes(GoogleGetAuthURL(providers, true, true, true, true, true, verifier)),
            (QStringList{QStringLiteral("https://www.googleapis.com/auth/calendar"),
                         QStringLiteral("https://www.googleapis.com/auth/tasks"),
                         QStringLiteral("https://www.googleapis.com/auth/drive"),
                         QStringLiteral("https://www.google.com/m8/feeds"), QStringLiteral("https://mail.google.com/"),
                         QStringLiteral("https://www.googleapis.com/auth/userinfo.email")}));
}

TEST(GoogleSyncTest, AnItemLinkIsWrittenWithBlanksAndAnAddressAsItIs)
{
  // A web link keeps its %20, while in a ZELK link each %20 becomes a blank, the one at the very
  // end included.
  EXPECT_EQ(WriteHyperlink(QStringLiteral("https://example.test/a%20b")), "https://example.test/a%20b");
  EXPECT_EQ(WriteHyperlink(QStringLiteral("ZELK://Note%20Tab/12%20")), "ZELK://Note Tab/12 ");
}

TEST(OAuthTextTest, ErrorRepliesGiveTheirFirstMessageAndCodeAtAnyDepth)
{
  // The rows fix the search order. A message inside an array is passed over, so "late" wins over
  // "in array"; a nested object's message comes before the outer one, so "deep" wins over "outer";
  // an empty message does not hide a filled one. An array at the top, text that is not JSON and an
  // empty body give empty strings rather than an exception.
  const struct
  {
    const char* json;
    const char* message;
    const char* code;
  } cases[] = {
    {R"({"error":{"code":"X","message":"Y"}})", "Y", "X"},
    {R"({"a":[{"b":{"message":"in array"}}],"message":"late"})", "late", ""},
    {R"({"error":{"inner":{"message":"deep"}},"message":"outer"})", "deep", ""},
    {R"({"message":"","error":{"message":"second"}})", "second", ""},
    {R"(["message"])", "", ""},
    {"not json", "", ""},
    {"", "", ""},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(GetErrorMessage(c.json), QString::fromUtf8(c.message)) << c.json;
    EXPECT_EQ(GetErrorCode(c.json), QString::fromUtf8(c.code)) << c.json;
  }
}

TEST(OAuthTextTest, ATokenReplyThatIsNoObjectIsRefused)
{
  // A missing refresh token is no error. The flag reports it, so a caller can tell that it has to
  // keep the token it already holds.
  const TTokenReply reply = ReadTokenReply(R"({"access_token":"A","scope":"s"})");
  EXPECT_EQ(reply.AccessToken, "A");
  EXPECT_FALSE(reply.HasRefreshToken);
  EXPECT_TRUE(reply.HasScope);
  // An empty body, an array, a bare string and a cut-off object all throw, so none of them can
  // pass for a reply with empty fields.
  for (const char* text : {"", "[]", "\"x\"", "{"})
    EXPECT_THROW(ReadTokenReply(text), EOAuthError) << text;
}

TEST(OAuthTextTest, FormBodiesEncodeEveryValue)
{
  // Fields keep the order they are given in. A blank becomes %20 and not a plus, and the ampersand
  // in "y&z" is encoded because it would otherwise begin a new field.
  const QByteArray body =
    FormBody({{QStringLiteral("code"), QStringLiteral("a+b/c=")}, {QStringLiteral("scope"), QStringLiteral("x y&z")}});
  EXPECT_EQ(body, "code=a%2Bb%2Fc%3D&scope=x%20y%26z");
}

TEST(OAuthTextTest, RedactionMasksTokensCodesSecretsAndAuthorization)
{
  // Secrets are masked in three shapes: form or query pairs, JSON strings and the Authorization
  // header, whose scheme word stays readable. In the JSON row the token holds an escaped quote; a
  // mask ending there would leave RET2 in the log. The last row shows that names match whole:
  // error_code ends in "code" but keeps its value.
  const struct
  {
    const char* in;
    const char* out;
  } cases[] = {
    {"client_id=c&code=SECRET1&grant_type=x", "client_id=c&code=***&grant_type=x"},
    {"refresh_token=SECRET1&client_secret=SECRET2", "refresh_token=***&client_secret=***"},
    {"GET /msauth?code=SECRET1&state=s HTTP/1.1", "GET /msauth?code=***&state=s HTTP/1.1"},
    {R"({"access_token":"SECRET1","refresh_token":"SEC\"RET2","expires_in":3600})",
     R"({"access_token":"***","refresh_token":"***","expires_in":3600})"},
    {"POST / HTTP/1.1\r\nAuthorization: Bearer SECRET1\r\nHost: h\r\n",
     "POST / HTTP/1.1\r\nAuthorization: Bearer ***\r\nHost: h\r\n"},
    {"error_code=7&message=m", "error_code=7&message=m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RedactSecrets(c.in), QByteArray(c.out)) << c.in;
}

TEST(LoopbackCatcherTest, TheRequestParserReadsPathCodeAndStateOfAGet)
{
  // Complete means that no more bytes are needed, not that the request is good. A short head
  // without its blank line is incomplete, while one with 9000 bytes of padding is complete and
  // invalid even though it never ended, so a reader can stop there. Another method, a full address
  // as the target, a missing HTTP version and a leading blank are complete but invalid too. A
  // missing code stays valid and is left empty.
  const struct
  {
    QByteArray request;
    bool complete;
    bool valid;
    const char* path;
    const char* code;
    const char* state;
  } cases[] = {
    {"GET /msauth?code=M.C5&state=s1 HTTP/1.1\r\nHost: x\r\n\r\n", true, true, "/msauth", "M.C5", "s1"},
    {"GET /?code=a%2Bb%2Fc%3D&state=s%26 HTTP/1.1\r\n\r\n", true, true, "/", "a+b/c=", "s&"},
    {"GET /msauth?state=s1 HTTP/1.1\r\n\r\n", true, true, "/msauth", "", "s1"},
    {"GET /msauth?code=1 HTTP/1.1\r\nHost: x\r\n", false, false, "", "", ""},
    {"POST /msauth?code=1&state=s HTTP/1.1\r\n\r\n", true, false, "", "", ""},
    {"GET http://evil/msauth?code=1 HTTP/1.1\r\n\r\n", true, false, "", "", ""},
    {"GET /msauth?code=1\r\n\r\n", true, false, "", "", ""},
    {" GET /msauth?code=1&state=s HTTP/1.1\r\n\r\n", true, false, "", "", ""},
    {"GET /msauth?code=1&state=s HTTP/1.1\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\n", true, false, "", "", ""},
    {"GET /msauth?code=1&state=s HTTP/1.1\r\nX: " + QByteArray(9000, 'a'), true, false, "", "", ""},
  };
  for (const auto& c : cases)
  {
    const TLoopbackRequestHead head = ParseLoopbackRequest(c.request);
    // The first 40 bytes are enough to tell the rows apart and keep the long padding out of
    // failure messages.
    const std::string name = c.request.left(40).toStdString();
    EXPECT_EQ(head.Complete, c.complete) << name;
    EXPECT_EQ(head.Valid, c.valid) << name;
    // Path, code and state are compared for valid requests only; their contents after a refusal
    // are left open.
    if (c.valid)
    {
      EXPECT_EQ(head.Path, QString::fromLatin1(c.path)) << name;
      EXPECT_EQ(head.Code, QString::fromLatin1(c.code)) << name;
      EXPECT_EQ(head.State, QString::fromLatin1(c.state)) << name;
    }
  }
}
