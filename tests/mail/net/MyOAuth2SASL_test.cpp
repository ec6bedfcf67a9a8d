/*
 * Checks the bytes that TMyOAuth2SASL builds from an address and an access token, both raw and in
 * Base64. No network is used, and the token is read when the frame is built, so it can be
 * exchanged between two calls.
 */
#include <gtest/gtest.h>

#include "mail/net/MyOAuth2SASL.h"

namespace
{
// The initial response of the published XOAUTH2 example (address "someuser@example.com",
// token "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"), as the wire carries it.
TEST(MyOAuth2SASLTest, InitialResponseEqualsThePublishedExampleByteForByte)
{
  const TMyOAuth2SASL Sasl("someuser@example.com", "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg");
  EXPECT_EQ(Sasl.InitialResponseBase64(),
            QByteArray("dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQmhkSFJoZG1semRHRXVZMjl0Q2cBAQ=="));
  EXPECT_EQ(TMyOAuth2SASL::ServiceName(), "XOAUTH2");
}

TEST(MyOAuth2SASLTest, FrameHoldsOneSeparatorAfterTheAddressAndTwoAfterTheToken)
{
  struct TCase
  {
    const char* Name;
    QString Token;
    QByteArray Expected;
  };
  // The literals are split after \x01 because the 'a' of "auth" would otherwise be read as another
  // hex digit. An empty token still gives a complete frame.
  const TCase Cases[] = {
    {"token", "abc", QByteArray("user=me@host.example\x01" "auth=Bearer abc\x01\x01")},
    {"empty token", "", QByteArray("user=me@host.example\x01" "auth=Bearer \x01\x01")},
  };
  for (const TCase& Case : Cases)
  {
    const TMyOAuth2SASL Sasl("me@host.example", Case.Token);
    // The challenge, host and protocol passed here leave no trace in the frame.
    const QByteArray Frame = Sasl.StartAuthenticate("challenge", "imap.host.example", "imap");
    EXPECT_EQ(Frame, Case.Expected) << Case.Name;
    EXPECT_EQ(Frame.count('\x01'), 3) << Case.Name;
  }
}

TEST(MyOAuth2SASLTest, ARefreshedTokenReplacesTheOldOneInTheSameObject)
{
  TMyOAuth2SASL Sasl("me@host.example", "old");
  Sasl.SetAccessToken("new");
  EXPECT_EQ(Sasl.StartAuthenticate(), QByteArray("user=me@host.example\x01" "auth=Bearer new\x01\x01"));
}
}
