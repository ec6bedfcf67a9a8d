/*
 * Checks the static function that turns a client line into the form shown in the log, with no
 * socket involved.
 */
#include <gtest/gtest.h>

#include "mail/net/MailSocket.h"

namespace
{
TEST(MailSocketLogTest, CredentialsOfEveryProtocolAreMasked)
{
  struct TCase
  {
    QByteArray Line;
    QString Shown;
  };
  // All after the command or mechanism is replaced, so a LOGIN loses its user name along with the
  // password. Commands match in either case but keep their spelling: "pass pop-secret" gives "pass
  // ***".
  const TCase Cases[] = {
    {"PASS pop-secret", "PASS ***"},
    {"pass pop-secret", "pass ***"},
    {"A1 LOGIN tester imap-secret", "A1 LOGIN ***"},
    {"A1 login \"tester\" \"imap secret\"", "A1 login ***"},
    {"AUTH PLAIN AHRlc3RlcgBzZWNyZXQ=", "AUTH PLAIN ***"},
    {"AUTH XOAUTH2 dXNlcj1tZQFhdXRo", "AUTH XOAUTH2 ***"},
    {"A2 AUTHENTICATE XOAUTH2 dXNlcj1tZQFhdXRo", "A2 AUTHENTICATE XOAUTH2 ***"},
    // Nothing to hide yet: the mechanism alone, the payload follows as its own line.
    {"AUTH LOGIN", "AUTH LOGIN"},
    {"A3 AUTHENTICATE PLAIN", "A3 AUTHENTICATE PLAIN"},
    {"USER tester", "USER tester"},
    {"A4 SELECT INBOX", "A4 SELECT INBOX"},
    {"STLS", "STLS"},
    {"", ""},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TMailSocket::MaskedClientLine(Case.Line), Case.Shown) << Case.Line.toStdString();
}
}
