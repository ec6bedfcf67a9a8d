/*
 * Drives TSMTP against a scripted server: the text given to TMailBufferStream is what the server
 * will answer, and Stream.Written collects what the client sends. The replies are laid down in
 * advance, so a script must hold them in the order in which the client reads them: greeting, EHLO
 * reply, then one reply for each command. Where a whole send is compared, Written is cleared after
 * Ehlo so that it holds the mail transaction alone. Refusals are expected as exceptions, and
 * Written then shows how far the client got before it stopped.
 */
#include <gtest/gtest.h>

#include "MailBufferStream.h"
#include "mail/smtp/SMTP.h"

namespace
{
const QByteArray Greeting = "220 mx.example.test ESMTP\r\n";

TEST(SMTPTest, GreetingAndExtensions)
{
  {
    // The first line of the EHLO reply names the server, the later ones hold an extension each.
    // Lookup ignores case ("size" finds SIZE) and goes by the first word, so AUTH is found without
    // its parameters.
    TMailBufferStream Stream(Greeting +
                             "250-mx.example.test\r\n250-SIZE 1000\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n");
    TSMTP Client(Stream);
    Client.ReadGreeting();
    Client.Ehlo("client.test");
    EXPECT_TRUE(Client.HasExtension("size"));
    EXPECT_TRUE(Client.HasExtension("AUTH"));
    EXPECT_FALSE(Client.HasExtension("SMTPUTF8"));
    EXPECT_EQ(Stream.Written, "EHLO client.test\r\n");
  }
  {
    // A server that knows no EHLO gets HELO.
    TMailBufferStream Stream(Greeting + "502 unknown\r\n250 hello\r\n");
    TSMTP Client(Stream);
    Client.ReadGreeting();
    Client.Ehlo("client.test");
    EXPECT_EQ(Stream.Written, "EHLO client.test\r\nHELO client.test\r\n");
  }
  // In order: a refusing code, no code at all, a line too short for a code and its separator, a
  // code that changes from 220 to 221 within one reply, a fourth character that is neither a space
  // nor a hyphen, and 1002 continuation lines with no final line after them.
  const QByteArray Broken[] = {
    "554 go away\r\n", "hello\r\n",
    "22\r\n",          "220-first\r\n221 second\r\n",
    "220x\r\n",        "220-" + QByteArray("more\r\n220-").repeated(1001) + "last\r\n",
  };
  for (const QByteArray& Sent : Broken)
  {
    TMailBufferStream Stream(Sent);
    TSMTP Client(Stream);
    EXPECT_THROW(Client.ReadGreeting(), ESMTPError) << Sent.left(40).toStdString();
  }
}

TEST(SMTPTest, StartTLSRefusedSendsNoCredentials)
{
  struct TCase
  {
    const char* What;
    QByteArray Sent;
    QByteArray Written;
  };
  // Written tells the cases apart: STARTTLS goes out only if it was announced, and after the 454
  // nothing follows it. A server that answered HELO has announced no extensions, so the third case
  // fails like the first.
  const TCase Cases[] = {
    {"not announced", Greeting + "250-mx\r\n250 AUTH PLAIN\r\n", "EHLO c\r\n"},
    {"answered 454", Greeting + "250-mx\r\n250 STARTTLS\r\n454 TLS not available\r\n", "EHLO c\r\nSTARTTLS\r\n"},
    {"EHLO unknown", Greeting + "500 no\r\n250 hi\r\n", "EHLO c\r\nHELO c\r\n"},
  };
  for (const TCase& Case : Cases)
  {
    TMailBufferStream Stream(Case.Sent);
    TSMTP Client(Stream);
    Client.ReadGreeting();
    Client.Ehlo("c");
    EXPECT_THROW(Client.StartTLS("c"), ESMTPError) << Case.What;
    EXPECT_EQ(Stream.Written, Case.Written) << Case.What;
  }
  // After the upgrade EHLO goes again: what was offered before it was unprotected.
  TMailBufferStream Stream(Greeting +
                           "250-mx\r\n250 STARTTLS\r\n220 go ahead\r\n250-mx\r\n250 AUTH PLAIN LOGIN\r\n235 ok\r\n");
  // The test calls Ehlo once; the second EHLO in Written comes from StartTLS, which is why it
  // takes the client name too. The second reply leaves out STARTTLS, so finding it afterwards
  // would mean that the old list had been kept.
  TSMTP Client(Stream);
  Client.ReadGreeting();
  Client.Ehlo("c");
  Client.StartTLS("c");
  EXPECT_FALSE(Client.HasExtension("STARTTLS"));
  Client.AuthPlain("tester", "secret");
  EXPECT_EQ(Stream.Written, "EHLO c\r\nSTARTTLS\r\n<TLS>EHLO c\r\nAUTH PLAIN AHRlc3RlcgBzZWNyZXQ=\r\n");
}

TEST(SMTPTest, SignIns)
{
  {
    TMailBufferStream Stream("334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n235 ok\r\n");
    // These scripts begin with the reply to AUTH, as the sign-in methods are called here without
    // ReadGreeting or Ehlo. A greeting in the script would be taken for the answer to AUTH.
    TSMTP Client(Stream);
    Client.AuthLogin("tester", "secret");
    EXPECT_EQ(Stream.Written, "AUTH LOGIN\r\ndGVzdGVy\r\nc2VjcmV0\r\n");
  }
  {
    // The server's error comes as a challenge; an empty line ends the exchange.
    TMailBufferStream Stream("334 eyJzdGF0dXMiOiI0MDEifQ==\r\n535 5.7.8 bad token\r\n");
    TSMTP Client(Stream);
    try
    {
      Client.AuthXOAuth2("dXNlcj1h");
      ADD_FAILURE() << "signed in with a refused token";
    }
    catch (const ESMTPError& E)
    {
      // The exception has to carry the final 535 reply, not the 334 line that came before it.
      EXPECT_TRUE(E.Message().contains("5.7.8 bad token")) << E.Message().toStdString();
    }
    EXPECT_EQ(Stream.Written, "AUTH XOAUTH2 dXNlcj1h\r\n\r\n");
  }
  TMailBufferStream Stream("535 5.7.8 Authentication failed\r\n");
  TSMTP Client(Stream);
  EXPECT_THROW(Client.AuthPlain("tester", "wrong"), ESMTPError);
}

TEST(SMTPTest, SendingTheEnvelopeAndTheMessage)
{
  TMailBufferStream Stream(Greeting + "250-mx\r\n250 SIZE 1000000\r\n" +
                           "250 ok\r\n250 ok\r\n550 5.1.1 <b@example.test>: Recipient address rejected\r\n250 ok\r\n"
                           "354 go on\r\n250 queued\r\n");
  // One refused recipient of three does not stop the send: b goes to the callback with its full
  // reply, a and c still get the message.
  TSMTP Client(Stream);
  Client.ReadGreeting();
  Client.Ehlo("c");
  Stream.Written.clear();
  QStringList Failed;
  Client.Send("me@example.test", {"a@example.test", "b@example.test", QString::fromUtf8("c@bücher.example.test")},
              "Subject: x\r\n\r\n.\r\n..x\r\nend",
              [&](const QString& Address, const QString& Reply) { Failed << Address + u'|' + Reply; });
  EXPECT_EQ(Failed, QStringList{"b@example.test|550 5.1.1 <b@example.test>: Recipient address rejected"});
  // SIZE=25 counts the message as it was passed in: 12 + 2 + 3 + 5 + 3 bytes, before any dots are
  // added. On the wire each line that begins with a dot gets one more, so "." becomes ".." and
  // cannot end the message early. The last line had no line break and gets one before the closing
  // dot. Only the domain of c is rewritten to its ASCII form.
  EXPECT_EQ(Stream.Written,
            "MAIL FROM:<me@example.test> SIZE=25\r\n"
            "RCPT TO:<a@example.test>\r\nRCPT TO:<b@example.test>\r\nRCPT TO:<c@xn--bcher-kva.example.test>\r\n"
            "DATA\r\nSubject: x\r\n\r\n..\r\n...x\r\nend\r\n.\r\n");
}

TEST(SMTPTest, RefusedSends)
{
  struct TCase
  {
    const char* What;
    QByteArray Extensions;
    QByteArray Answers;
    QStringList To;
    QByteArray Written;
  };
  // An empty Written means that the message was refused before MAIL FROM, so no transaction was
  // opened. RSET follows only where the sender was taken but no recipient was: there a transaction
  // is still open on the server.
  const TCase Cases[] = {
    // Rewriting the mailbox name would send the mail to someone else: without SMTPUTF8 nothing goes.
    {"non-ASCII name, no SMTPUTF8", "250 mx\r\n", "", {QString::fromUtf8("jörg@example.test")}, ""},
    {"no recipient", "250 mx\r\n", "", {}, ""},
    {"an address with a line break", "250 mx\r\n", "", {"a@x.test>\r\nRCPT TO:<b@x.test"}, ""},
    {"sender refused", "250 mx\r\n", "553 no\r\n", {"a@x.test"}, "MAIL FROM:<me@x.test>\r\n"},
    {"every recipient refused",
     "250 mx\r\n",
     "250 ok\r\n550 no\r\n250 reset\r\n",
     {"a@x.test"},
     "MAIL FROM:<me@x.test>\r\nRCPT TO:<a@x.test>\r\nRSET\r\n"},
    {"message refused",
     "250 mx\r\n",
     "250 ok\r\n250 ok\r\n354 go\r\n552 too big\r\n",
     {"a@x.test"},
     "MAIL FROM:<me@x.test>\r\nRCPT TO:<a@x.test>\r\nDATA\r\nhi\r\n.\r\n"},
  };
  for (const TCase& Case : Cases)
  {
    TMailBufferStream Stream(Greeting + Case.Extensions + Case.Answers);
    TSMTP Client(Stream);
    Client.ReadGreeting();
    Client.Ehlo("c");
    Stream.Written.clear();
    // The callback is left empty, and "every recipient refused" reaches a refusal with it, so Send
    // must cope with having nobody to tell.
    EXPECT_THROW(Client.Send("me@x.test", Case.To, "hi", {}), ESMTPError) << Case.What;
    EXPECT_EQ(Stream.Written, Case.Written) << Case.What;
  }
  // With SMTPUTF8 the name goes as typed and the transaction says so.
  TMailBufferStream Stream(Greeting + "250-mx\r\n250 SMTPUTF8\r\n250 ok\r\n250 ok\r\n354 go\r\n250 ok\r\n");
  TSMTP Client(Stream);
  Client.ReadGreeting();
  Client.Ehlo("c");
  Stream.Written.clear();
  // Only the part before the @ stays in UTF-8, the domain is still converted. This message already
  // ends in a line break, so no second one is added before the closing dot.
  Client.Send("me@x.test", {QString::fromUtf8("jörg@bücher.test")}, "hi\r\n", {});
  EXPECT_EQ(
    Stream.Written,
    QString::fromUtf8("MAIL FROM:<me@x.test> SMTPUTF8\r\nRCPT TO:<jörg@xn--bcher-kva.test>\r\nDATA\r\nhi\r\n.\r\n")
      .toUtf8());
  TMailBufferStream Small("");
  // The second argument limits the message size in bytes: 11 against 10 is refused, and the stream
  // has no reply to offer.
  TSMTP Capped(Small, 10);
  EXPECT_THROW(Capped.Send("me@x.test", {"a@x.test"}, QByteArray(11, 'x'), {}), ESMTPError);
}
}

namespace
{
// A server that offers PIPELINING gets the envelope and DATA as one group; its replies are
// read in their order, a refused recipient told, and nothing of the message written unless
// DATA was answered for a sender and a recipient it took.
TEST(SMTPTest, PipelinedSends)
{
  enum TOutcome
  {
    Sent,
    Refused,  // ESMTPError: this message, the connection goes on
    GivenUp,  // another protocol error: the connection is not trusted further
  };
  struct TCase
  {
    const char* What;
    QByteArray Answers;
    QStringList Failed;
    TOutcome Outcome;
    QByteArray Written;
  };
  // All four commands go out before the first reply is read, so each case has this group in
  // Written whatever the server answered.
  const QByteArray Group = "MAIL FROM:<me@x.test>\r\nRCPT TO:<a@x.test>\r\nRCPT TO:<b@x.test>\r\nDATA\r\n";
  // The first four answers belong to the group, a fifth to the message or to RSET. In the last
  // case the server has answered 354 with no recipient taken: it now reads whatever comes as
  // message text, so even RSET would be misread and nothing more is written.
  const TCase Cases[] = {
    {"one of two refused",
     "250 ok\r\n250 ok\r\n550 no b\r\n354 go\r\n250 queued\r\n",
     {"b@x.test|550 no b"},
     Sent,
     Group + "hi\r\n.\r\n"},
    // The recipients' replies to a refused sender are about the missing sender, not them.
    {"sender refused",
     "553 no\r\n503 need MAIL\r\n503 need MAIL\r\n503 need RCPT\r\n250 reset\r\n",
     {},
     Refused,
     Group + "RSET\r\n"},
    {"every recipient refused",
     "250 ok\r\n550 no a\r\n550 no b\r\n554 no valid recipients\r\n250 reset\r\n",
     {"a@x.test|550 no a", "b@x.test|550 no b"},
     Refused,
     Group + "RSET\r\n"},
    {"DATA refused", "250 ok\r\n250 ok\r\n250 ok\r\n451 later\r\n250 reset\r\n", {}, Refused, Group + "RSET\r\n"},
    {"DATA taken without a recipient",
     "250 ok\r\n550 no a\r\n550 no b\r\n354 go\r\n",
     {"a@x.test|550 no a", "b@x.test|550 no b"},
     GivenUp,
     Group},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    TMailBufferStream Stream(Greeting + "250-mx\r\n250 PIPELINING\r\n" + Case.Answers);
    TSMTP Client(Stream);
    Client.ReadGreeting();
    Client.Ehlo("c");
    Stream.Written.clear();
    QStringList Failed;
    TOutcome Outcome = Sent;
    // Handlers are tried in order, so ESMTPError stands before the more general
    // EMailProtocolError. Outcome stays Sent if nothing is thrown.
    try
    {
      Client.Send("me@x.test", {"a@x.test", "b@x.test"}, "hi",
                  [&](const QString& Address, const QString& Reply) { Failed << Address + u'|' + Reply; });
    }
    catch (const ESMTPError&)
    {
      Outcome = Refused;
    }
    catch (const EMailProtocolError&)
    {
      Outcome = GivenUp;
    }
    EXPECT_EQ(Outcome, Case.Outcome);
    EXPECT_EQ(Failed, Case.Failed);
    EXPECT_EQ(Stream.Written, Case.Written);
  }
}
}
