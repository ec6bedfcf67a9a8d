/*
 * Sends mail through a real postfix that delivers to dovecot, and looks at both ends: what the
 * client reports and what lands in the mailboxes. TSession brings a connection up to the point
 * where TLS is on, SignedIn adds the authentication, Message builds the text, and Delivered
 * fetches the copies by user and subject. The servers are shared by the tests of the suite, so a
 * delivery is told apart by its subject, which must not be used twice for the same mailbox. One
 * test also keeps an IMAP connection open to see a delivery wake it.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QThread>
#include <memory>
#include <thread>

#include "DovecotServer.h"
#include "MailDelivery.h"
#include "MailLoopback.h"
#include "PostfixServer.h"
#include "ServerSuite.h"
#include "mail/imap/IMAP4.h"
#include "mail/net/MailSocket.h"
#include "mail/smtp/SMTP.h"

using namespace ZelkTest;

namespace
{
// The third is bücher.example.test in its xn-- form. The mailbox is created under that name, so a
// message reaches it only if the client converts the domain.
const QString Mailboxes[] = {"a@example.test", "b@example.test", "c@xn--bcher-kva.example.test"};

// The pair for these tests, with a mailbox that only IDLE waits on.
struct TSMTPServers : TMailServers
{
  // The IDLE mailbox is added here and not to Mailboxes, because the first test loops over that
  // array and expects a copy in each.
  TSMTPServers()
    : TMailServers(QStringList(std::begin(Mailboxes), std::end(Mailboxes)) << QStringLiteral("idle@example.test"))
  {
  }
};

class SMTPServerTest : public TServerSuite<TSMTPServers>
{
protected:
  // A client on its own connection, greeted, with STARTTLS done (and EHLO again after it).
  struct TSession
  {
    // The order is fixed by the protocol: the greeting comes first, EHLO tells whether STARTTLS is
    // offered, and what was learned before TLS no longer counts afterwards. That is why StartTLS
    // takes the client name for a second EHLO.
    explicit TSession(int Port)
    {
      Socket = std::make_unique<TMailSocket>(LoopbackSettings(Port, mtlsExplicit));
      Socket->Connect();
      Client = std::make_unique<TSMTP>(*Socket);
      Client->ReadGreeting();
      Client->Ehlo("client.example.test");
      Client->StartTLS("client.example.test");
    }
    // Client works on *Socket. Members are destroyed in reverse order, so with Socket declared
    // first the client goes before it. Holding the socket by pointer keeps its address the same
    // when a session is moved.
    std::unique_ptr<TMailSocket> Socket;
    std::unique_ptr<TSMTP> Client;
  };

  // Gives a new connection on each call, so tests share no SMTP state. Authentication has to
  // follow the constructor, since postfix offers it only over TLS.
  static TSession SignedIn()
  {
    TSession Session(FServer->Postfix.Port());
    Session.Client->AuthPlain(TDovecotServer::User, TDovecotServer::Password);
    return Session;
  }

  QStringList Delivered(const QString& User, const QString& Subject) { return FServer->Delivered(User, Subject); }

  // Headers must be empty or end in CRLF, because the CRLF after it makes the blank line before
  // the body. With empty Headers the result ends in "Subject: x\r\n\r\nbody".
  static QByteArray Message(const QString& Subject, const QByteArray& Headers, const QByteArray& Body)
  {
    return "From: sender@example.test\r\nSubject: " + Subject.toUtf8() + "\r\n" + Headers + "\r\n" + Body;
  }
};

TEST_F(SMTPServerTest, EnvelopeRecipientsGetTheMessageWithoutBccOrIdnRewritesOfTheirMailbox)
{
  const QString Subject = QStringLiteral("bcc-and-idn");
  // The message names only its To; b@ and c@ travel in the envelope alone, c@ with a domain
  // that must go as xn--. Lines of dots would end the message if they were not stuffed.
  const QByteArray Body = ".\r\n..\r\n.leading dot\r\nlast line\r\n";
  TSession Session = SignedIn();
  QStringList Failed;
  // The callback is told of each refused recipient and the server's reply. A refusal does not
  // throw while another recipient is accepted, so the list must be checked as well.
  Session.Client->Send("sender@example.test",
                       {"a@example.test", "b@example.test", QString::fromUtf8("c@bücher.example.test")},
                       Message(Subject, "To: a@example.test\r\n", Body),
                       [&](const QString& Address, const QString& Reply) { Failed << Address + ": " + Reply; });
  Session.Client->Quit();
  EXPECT_TRUE(Failed.isEmpty()) << Failed.join(u'\n').toStdString();

  for (const QString& User : Mailboxes)
  {
    SCOPED_TRACE(User.toStdString());
    const QStringList Copies = Delivered(User, Subject);
    // ASSERT leaves the test here when no copy came, so Copies[0] below is not read from an empty
    // list.
    ASSERT_EQ(Copies.size(), 1) << FServer->Postfix.Log().toStdString();
    // The newline in front ties the name to the start of a header line. In the body check further
    // down, a line "." travels as ".." and loses one dot at the server, so the stored text must
    // end just as Body does.
    EXPECT_FALSE(Copies[0].contains("\nBcc:", Qt::CaseInsensitive));
    EXPECT_TRUE(Copies[0].contains("\nTo: a@example.test\n"));
    // dovecot keeps lines without their CR.
    EXPECT_TRUE(Copies[0].endsWith(QString::fromLatin1(Body).remove(u'\r').trimmed())) << Copies[0].toStdString();
  }
}

TEST_F(SMTPServerTest, AMessageDeliveredOverLmtpEndsTheIdleOfAClientOnThatInbox)
{
  TMailSocket Socket(LoopbackSettings(FServer->Dovecot.Port()));
  Socket.Connect();
  TIMAP4 Imap(Socket);
  Imap.ReadGreeting();
  // A mailbox of its own: no other test's mail can end the IDLE.
  ASSERT_TRUE(Imap.Login("idle@example.test", TDovecotServer::Password));
  ASSERT_TRUE(Imap.Select("INBOX"));
  // Whether the delivery comes before IDLE starts or during it, IDLE hears of it.
  std::string SendError;
  // Idle blocks this thread, so the message is sent from another. An exception that left the
  // thread function would end the whole process; its text is kept in SendError instead.
  std::thread Sender([&] {
    try
    {
      TSession Session = SignedIn();
      Session.Client->Send("sender@example.test", {"idle@example.test"}, Message("idle-wake", "", "body\r\n"), {});
      Session.Client->Quit();
    }
    catch (const std::exception& Error)
    {
      SendError = Error.what();
    }
  });
  // EXPECT and not ASSERT: returning from here with the thread not yet joined would terminate the
  // program. The wait is limited to 20 seconds.
  EXPECT_TRUE(Imap.Idle(nullptr, 20000)) << FServer->Postfix.Log().toStdString();
  // SendError is written by the other thread and may be read only after the join.
  Sender.join();
  EXPECT_EQ(SendError, "");
  // IDLE ended with DONE and its completion: the connection takes commands again.
  EXPECT_TRUE(Imap.LastCompletion().IsOK());
  EXPECT_TRUE(Imap.Noop());
  Imap.Logout();
}

TEST_F(SMTPServerTest, RecipientsPostfixRefusesReachTheCallbackWithItsTextWhileTheOthersGetTheMessage)
{
  struct TCase
  {
    const char* Subject;
    QStringList Recipients;
    // Compared as a prefix of "address: reply", so whatever postfix adds after this text does not
    // matter.
    QStringList Refused;  // each address with a text postfix's reply holds
    QStringList Receiving;
  };
  // The refused recipient comes first in one row and last in the other: the send must carry on
  // after a refusal, and must still finish when it ends on one.
  const TCase Cases[] = {
    {"unknown-user",
     {"nobody@example.test", "a@example.test"},
     {"nobody@example.test: 550 5.1.1 <nobody@example.test>: Recipient address rejected: User unknown"},
     {"a@example.test"}},
    {"other-domain",
     {"b@example.test", "x@elsewhere.test"},
     {"x@elsewhere.test: 554 5.7.1 <x@elsewhere.test>: Relay access denied"},
     {"b@example.test"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Subject);
    TSession Session = SignedIn();
    QStringList Failed;
    Session.Client->Send("sender@example.test", Case.Recipients, Message(Case.Subject, "", "body\r\n"),
                         [&](const QString& Address, const QString& Reply) { Failed << Address + ": " + Reply; });
    Session.Client->Quit();
    // Equal sizes keep the index below valid for both lists, which are compared in order.
    ASSERT_EQ(Failed.size(), Case.Refused.size()) << Failed.join(u'\n').toStdString();
    for (qsizetype I = 0; I < Failed.size(); ++I)
      EXPECT_TRUE(Failed[I].startsWith(Case.Refused[I])) << Failed[I].toStdString();
    for (const QString& User : Case.Receiving)
      EXPECT_EQ(Delivered(User, Case.Subject).size(), 1) << FServer->Postfix.Log().toStdString();
  }

  // Every recipient refused: the send fails, and the connection takes the next message.
  TSession Session = SignedIn();
  QStringList Failed;
  const auto OnFailed = [&](const QString& Address, const QString&) { Failed << Address; };
  // Both recipients are still reported to the callback before the error is thrown, as the next
  // check shows.
  EXPECT_THROW(Session.Client->Send("sender@example.test", {"nobody@example.test", "x@elsewhere.test"},
                                    Message("none-accepted", "", "body\r\n"), OnFailed),
               ESMTPError);
  EXPECT_EQ(Failed, QStringList({"nobody@example.test", "x@elsewhere.test"}));
  // Uses the same session on purpose. SMTP does not allow a second MAIL inside an open
  // transaction, so the failed send must have closed its own.
  Session.Client->Send("sender@example.test", {"a@example.test"}, Message("after-refusal", "", "body\r\n"), OnFailed);
  Session.Client->Quit();
  EXPECT_EQ(Delivered("a@example.test", "after-refusal").size(), 1) << FServer->Postfix.Log().toStdString();
}

TEST_F(SMTPServerTest, AMessageOverTheAnnouncedSizeIsRefusedAtTheSender)
{
  TSession Session = SignedIn();
  // SIZE is how the server announces its limit; without it there would be nothing for this test to
  // check.
  ASSERT_TRUE(Session.Client->HasExtension("SIZE"));
  // The body alone is as long as the limit, so the headers push the message over it.
  const QByteArray Big = Message("too-big", "", QByteArray(TPostfixServer::MessageSizeLimit, 'x'));
  try
  {
    Session.Client->Send("sender@example.test", {"a@example.test"}, Big, {});
    ADD_FAILURE() << "postfix took a message over its limit";
  }
  catch (const ESMTPError& Error)
  {
    // 552 is the SMTP reply for a message that exceeds the size allowed.
    EXPECT_TRUE(Error.Message().contains("552")) << Error.Message().toStdString();
  }
  Session.Client->Quit();
}

TEST_F(SMTPServerTest, SignInIsOfferedOnlyAfterStartTlsAndCheckedByDovecot)
{
  {
    // postfix offers AUTH only over TLS: the extensions asked again after STARTTLS show it.
    TMailSocket Socket(LoopbackSettings(FServer->Postfix.Port()));
    // Built by hand because TSession has already been through STARTTLS, and the extensions offered
    // before it are needed here.
    Socket.Connect();
    TSMTP Client(Socket);
    Client.ReadGreeting();
    Client.Ehlo("client.example.test");
    EXPECT_FALSE(Client.HasExtension("AUTH"));
    EXPECT_TRUE(Client.HasExtension("STARTTLS"));
    Client.StartTLS("client.example.test");
    EXPECT_TRUE(Socket.Encrypted());
    // The list must have been replaced and not added to: AUTH is new, and STARTTLS is gone because
    // TLS is already on.
    EXPECT_TRUE(Client.HasExtension("AUTH"));
    EXPECT_FALSE(Client.HasExtension("STARTTLS"));
    Client.Quit();
  }
  struct TCase
  {
    const char* What;
    // Selects the mechanism: AuthPlain when true, AuthLogin when false.
    bool Plain;
    QString Password;
    bool Accepted;
  };
  const TCase Cases[] = {
    {"PLAIN", true, TDovecotServer::Password, true},
    {"LOGIN", false, TDovecotServer::Password, true},
    {"PLAIN, wrong password", true, "wrong", false},
    {"LOGIN, wrong password", false, "wrong", false},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    // Every row needs its own connection, since SMTP allows no further AUTH once one has
    // succeeded.
    TSession Session(FServer->Postfix.Port());
    const auto SignIn = [&] {
      if (Case.Plain)
        Session.Client->AuthPlain(TDovecotServer::User, Case.Password);
      else
        Session.Client->AuthLogin(TDovecotServer::User, Case.Password);
    };
    if (Case.Accepted)
      EXPECT_NO_THROW(SignIn());
    else
    {
      try
      {
        SignIn();
        ADD_FAILURE() << "a wrong password was taken";
      }
      catch (const ESMTPError& Error)
      {
        // 535 is the reply for credentials that were refused, which tells this failure from a
        // mechanism not offered or a broken connection.
        EXPECT_TRUE(Error.Message().contains("535")) << Error.Message().toStdString();
      }
    }
    // Reached after a refused sign-in too: the session must still be in step with the server to
    // end normally.
    Session.Client->Quit();
  }
}
}
