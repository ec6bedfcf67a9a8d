/*
 * Checks the pure rules that fill in and question what a user types for an account: the outgoing
 * host guessed from the incoming one, the usual ports, the reading of a port field, and when a
 * password in clear needs a question. Each test walks a table of cases and prints the input on
 * failure, so a new rule or edge case is one more row.
 */
#include <gtest/gtest.h>

#include "mail/setup/AccountRules.h"

namespace
{
TEST(AccountRulesTest, OutgoingHostFollowsTheIncomingOnlyForKnownPrefixes)
{
  const struct
  {
    const char* Incoming;
    const char* Outgoing;
  } Cases[] = {
    {"pop.example.test", "smtp.example.test"},
    {"POP3.example.test", "smtp.example.test"},
    {"Imap.example.test", "smtp.example.test"},
    {"mail.example.test", "mail.example.test"},
    // A prefix counts only with its dot.
    {"popular.example.test", "popular.example.test"},
    {"imapserver.test", "imapserver.test"},
    {"", ""},
  };
  // The whole prefix up to the dot is replaced whatever its case, so "POP3.example.test" becomes
  // "smtp.example.test"; "mail." is no such prefix and the host comes back unchanged.
  for (const auto& Case : Cases)
    EXPECT_EQ(AccountRules::ToSMTP(Case.Incoming), Case.Outgoing) << Case.Incoming;
}

TEST(AccountRulesTest, UsualPortsBySecurity)
{
  const struct
  {
    // 0 is no encryption, 1 is STARTTLS and 2 is TLS from the first byte. STARTTLS begins on the
    // plain port, so incoming ports differ only for 2, while outgoing mail moves from 25 to 587
    // already for 1.
    int Security;
    int IMAP;
    int POP3;
    int SMTP;
  } Cases[] = {
    {0, 143, 110, 25},
    {1, 143, 110, 587},
    {2, 993, 995, 465},
  };
  for (const auto& Case : Cases)
  {
    EXPECT_EQ(AccountRules::IncomingPort(true, Case.Security), Case.IMAP) << Case.Security;
    EXPECT_EQ(AccountRules::IncomingPort(false, Case.Security), Case.POP3) << Case.Security;
    EXPECT_EQ(AccountRules::OutgoingPort(Case.Security), Case.SMTP) << Case.Security;
  }
}

TEST(AccountRulesTest, ATypedPortOutsideThePortRangeTakesTheDefault)
{
  const struct
  {
    const char* Text;
    int Port;
  } Cases[] = {
    {"993", 993}, {" 587 ", 587}, {"1", 1}, {"65535", 65535}, {"", 110},
    {"abc", 110}, {"0", 110},     {"-5", 110}, {"65536", 110}, {"99999999999", 110},
  };
  // The fallback 110 appears nowhere among the valid inputs, so a result of 110 can only be the
  // default. 65536 is one past the highest port, and 99999999999 does not even fit a 32-bit int.
  for (const auto& Case : Cases)
    EXPECT_EQ(AccountRules::PortOf(Case.Text, 110), Case.Port) << Case.Text;
}

TEST(AccountRulesTest, APasswordInClearIsAskedAboutUnlessItStaysOnThisMachine)
{
  const struct
  {
    const char* Host;
    int Security;
    const char* Password;
    bool Asks;
  } Cases[] = {
    {"mail.example.test", 0, "secret", true},
    {"192.0.2.10", 0, "secret", true},
    {"mail.example.test", 1, "secret", false},
    {"mail.example.test", 2, "secret", false},
    {"mail.example.test", 0, "", false},
    {"127.0.0.1", 0, "secret", false},
    {"127.0.53.9", 0, "secret", false},
    {"::1", 0, "secret", false},
    {"LocalHost", 0, "secret", false},
    // Only the address itself proves the loopback, not a name that starts like one.
    {"127.0.0.1.example.test", 0, "secret", true},
    {"localhost.example.test", 0, "secret", true},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(AccountRules::AsksBeforePlainPassword(Case.Host, Case.Security, Case.Password), Case.Asks)
      << Case.Host << " " << Case.Security;
}
}
