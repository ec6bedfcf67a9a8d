/*
 * Checks how a stored message is turned into the bytes that are sent, and how the server's and the
 * client's addresses steer a send run.
 */
#include <gtest/gtest.h>

#include "mail/runs/Outbox.h"

// The bytes a message goes out as, and the names a send run gives the server.
namespace
{
TEST(OutboxTest, BccLinesLeaveTheOutgoingSourceAndTheMailAgentTakesTheXMailerHeader)
{
  // A folded Bcc goes with its continuation line, and a Bcc in the body is left alone. Headers
  // without an empty line after them get one.
  struct TCase
  {
    const char* Name;
    QByteArray Source, Expected;
  } const Cases[] = {
    {"folded Bcc and an old X-Mailer",
     "From: a@x\r\nBcc: b@x,\r\n c@x\r\nX-Mailer: Other 1\r\nTo: d@x\r\n\r\nbody\r\nBcc: stays in the body\r\n",
     "From: a@x\r\nTo: d@x\r\nX-Mailer: Agent  v. 1\r\n\r\nbody\r\nBcc: stays in the body\r\n"},
    {"letter case of the name", "bcc: b@x\r\nSubject: s\r\n\r\n.\r\n",
     "Subject: s\r\nX-Mailer: Agent  v. 1\r\n\r\n.\r\n"},
    {"headers alone", "Subject: s\r\n", "Subject: s\r\nX-Mailer: Agent  v. 1\r\n\r\n"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(OutgoingSource(Case.Source, "Agent  v. 1"), Case.Expected) << Case.Name;
}

TEST(OutboxTest, TheGreetingNameFallsBackToLoopbackAndProvidersAreToldByTheirHosts)
{
  // An IP address is given as a literal in square brackets.
  EXPECT_EQ(HeloName("192.0.2.7"), "[192.0.2.7]");
  EXPECT_EQ(HeloName(""), "[127.0.0.1]") << "never \"[]\"";
  EXPECT_TRUE(MailAgentText().contains("  v. "));
  // Letter case in the host does not matter, and smtp.gmail.com is not among the matches.
  for (const char* Host : {"smtp-mail.OUTLOOK.com", "smtp.office365.com", "smtp.mail.yahoo.com"})
    EXPECT_TRUE(ProviderFilesSent(Host)) << Host;
  for (const char* Host : {"smtp.example.test", "smtp.gmail.com", ""})
    EXPECT_FALSE(ProviderFilesSent(Host)) << Host;
}
}
