/*
 * Runs the IMAP client against a live dovecot, and in the last test against a server with fixed
 * answers. The fixture keeps one server for its suite and gives each test a new connection that is
 * already logged in; a test then creates its mailboxes, fills them and reads them back through the
 * same client. The tests outside the fixture start servers of their own, because they need TLS, a
 * shorter capability list or a deliberately broken answer.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QSslCertificate>
#include <QThread>
#include <QTimeZone>
#include <thread>
#include <memory>

#include "DovecotServer.h"
#include "MailLoopback.h"
#include "ScriptedMailServer.h"
#include "mail/imap/IMAP4.h"
#include "mail/net/MailSocket.h"
#include "model/mail/mime/MimeMessage.h"

using namespace ZelkTest;

namespace
{
// One dovecot for the program's IMAP tests; each test works in mailboxes of its own.
class IMAP4ServerTest : public ::testing::Test
{
protected:
  // Static, because gtest calls it before it builds a fixture object; SetUp and the threads of the
  // tests take the port from GServer, so it has to be filled before the first test.
  static void SetUpTestSuite() { GServer = new TDovecotServer(QList<std::pair<QString, QString>>{}); }
  static void TearDownTestSuite()
  {
    delete GServer;
    GServer = nullptr;
  }

  void SetUp() override
  {
    TMailSocketSettings Settings;
    Settings.Host = QStringLiteral("127.0.0.1");
    Settings.Port = uint16_t(GServer->Port());
    Settings.TimeoutSeconds = 30;
    FSocket = std::make_unique<TMailSocket>(Settings);
    FSocket->Connect();
    // The client speaks over the socket it is given, so the connection comes first; the greeting
    // must be read before any command, or it would stand in front of the answer to LOGIN.
    FClient = std::make_unique<TIMAP4>(*FSocket);
    FClient->ReadGreeting();
    ASSERT_TRUE(FClient->Login(TDovecotServer::User, TDovecotServer::Password)) << GServer->Log().toStdString();
  }
  void TearDown() override
  {
    // gtest runs this even when SetUp stopped early, so the client may not exist; one that is
    // already logged out must not send a second LOGOUT.
    if (FClient && FClient->State() != TIMAP4::isLoggedOut)
      FClient->Logout();
  }

  // The names arrive decoded, so a test can compare them with the text it gave to CreateMailBox. A
  // failed listing marks the calling test as failed but still returns a list.
  QStringList Names()
  {
    QList<TIMAPMailbox> Mailboxes;
    EXPECT_TRUE(FClient->ListMailBoxes(Mailboxes));
    QStringList Result;
    for (const TIMAPMailbox& Mailbox : Mailboxes)
      Result << Mailbox.Name;
    return Result;
  }

  // The flags without \Recent, which the server adds to new messages of the session.
  static QString Flags(const QString& FlagsStr)
  {
    // Whole words are compared after the split, so "\Seen \Recent a" becomes "\Seen a", and runs
    // of spaces shrink to one.
    QStringList Words = FlagsStr.split(u' ', Qt::SkipEmptyParts);
    Words.removeAll(QStringLiteral("\\Recent"));
    return Words.join(u' ');
  }

  // The number of x's varies the size: Message(96) carries 96, Message(97) none. The lone dot
  // would end a message in SMTP or POP3; in IMAP it is plain data and has to survive.
  static QByteArray Message(int I)
  {
    return "From: a@example.test\r\nSubject: message " + QByteArray::number(I) + "\r\n\r\n" + QByteArray(I % 97, 'x') +
           "\r\n.\r\nend\r\n";
  }

  static inline TDovecotServer* GServer = nullptr;
  // Declared before FClient and therefore destroyed after it, so the client never outlasts its
  // connection.
  std::unique_ptr<TMailSocket> FSocket;
  std::unique_ptr<TIMAP4> FClient;
};

TEST_F(IMAP4ServerTest, AwkwardMailboxNamesAreCreatedListedSelectedAndRenamed)
{
  const QString Cases[] = {QString::fromUtf8("Ünïcode & Co"), "a\"b", "x\\y", QString::fromUtf8("日本語")};
  for (const QString& Name : Cases)
  {
    ASSERT_TRUE(FClient->CreateMailBox(Name))
      << Name.toStdString() << ": " << FClient->LastCompletion().Text.toStdString();
    EXPECT_TRUE(Names().contains(Name)) << Name.toStdString();
    EXPECT_TRUE(FClient->Select(Name)) << Name.toStdString();
    EXPECT_GT(FClient->UIDValidity(), 0);
    const QString Renamed = Name + QStringLiteral(" 2");
    // The mailbox is still the selected one here, so this also covers renaming a mailbox that is
    // open.
    EXPECT_TRUE(FClient->RenameMailBox(Name, Renamed)) << Name.toStdString();
    const QStringList After = Names();
    EXPECT_TRUE(After.contains(Renamed)) << Renamed.toStdString();
    EXPECT_FALSE(After.contains(Name)) << Name.toStdString();
  }
  // A name that carries a second command stays one name: the server refuses its control
  // characters (and echoes it, line break and all, in its answer), and INBOX is still there.
  const QString Hostile = "q\r\nA9 DELETE INBOX";
  EXPECT_FALSE(FClient->CreateMailBox(Hostile));
  EXPECT_FALSE(FClient->DeleteMailBox(Hostile));
  EXPECT_TRUE(Names().contains("INBOX"));
  EXPECT_FALSE(FClient->Select("no such mailbox"));
}

TEST_F(IMAP4ServerTest, AMimeMessageIsAppendedWholeAsTheWriterWritesIt)
{
  // Text that 7 bits cannot carry, lines a dot begins, and binary data in an attachment: the
  // literal must count the bytes the writer makes of them, line ends included.
  TMimeMessage Msg;
  Msg.Headers = {"From: a@example.test", "To: b@example.test", "Subject: written"};
  Msg.ContentType = "multipart/mixed";
  TMimePart Text;
  Text.ContentType = "text/plain";
  Text.CharSet = "utf-8";
  Text.ContentTransfer = "8bit";
  // The literal is split after \x9F because a hex escape takes as many hex digits as follow, and
  // the "e" would become part of it. The two letters before it take two bytes each in UTF-8, so a
  // count of characters would be too small.
  Text.Body = "Gr\xC3\xBC\xC3\x9F"
              "e\r\n.\r\n..x\r\nend";
  TMimePart Data;
  Data.PartType = mptAttachment;
  Data.ContentType = "application/octet-stream";
  Data.Disposition = "attachment";
  Data.FileName = "data.bin";
  Data.Body = RandomBytes(5000, 7);
  Msg.Parts = {Text, Data};

  ASSERT_TRUE(FClient->CreateMailBox("Written"));
  ASSERT_TRUE(FClient->AppendMsg("Written", Msg, "\\Seen", QDateTime()));
  EXPECT_FALSE(FClient->AppendMsg("", Msg, "", QDateTime()));
  ASSERT_TRUE(FClient->Select("Written"));
  TMessageInfoList Infos;
  // The third argument asks for the headers, the fourth for messages flagged \Deleted as well;
  // here headers are wanted and deleted messages left out.
  ASSERT_TRUE(FClient->UIDRetrieveMsgsInfo("1:*", Infos, true, false));
  ASSERT_EQ(Infos.size(), 1);
  EXPECT_EQ(Flags(Infos[0].FlagsStr), "\\Seen");
  const QByteArray Stored = FClient->UIDRetrieveMsgBody(QString::number(Infos[0].UID));
  // The size the server announces and the bytes it delivers must agree, or something was lost or
  // converted on the way.
  EXPECT_EQ(Stored.size(), Infos[0].Size);

  // TMimeMessage::Read is given lines without their ends. The split removes the \n and the loop at
  // most one \r, so a \r elsewhere in a line would stay.
  QList<QByteArray> Lines = Stored.split('\n');
  for (QByteArray& Line : Lines)
    Line.chop(Line.endsWith('\r') ? 1 : 0);
  const TMimeMessage Back = TMimeMessage::Read(Lines);
  EXPECT_TRUE(Back.Headers.contains("Subject: written"));
  ASSERT_EQ(Back.Parts.size(), 2u);
  EXPECT_EQ(Back.Parts[0].Body, Text.Body);
  EXPECT_EQ(Back.Parts[1].Body, Data.Body);
  EXPECT_EQ(Back.Parts[1].FileName, "data.bin");
}

TEST_F(IMAP4ServerTest, AppendStoreFetchAndMove)
{
  ASSERT_TRUE(FClient->CreateMailBox("Work"));
  ASSERT_TRUE(FClient->CreateMailBox("Archive"));
  const QDateTime Date(QDate(2024, 1, 5), QTime(9, 3, 7), QTimeZone::utc());
  ASSERT_TRUE(FClient->AppendMsgNoEncodeFromStream("Work", Message(1), "\\Seen a b)", Date));
  // A null date sends none, and the server then stamps the message with the time of arrival; the
  // date searches below rely on that to tell the two messages apart.
  ASSERT_TRUE(FClient->AppendMsgNoEncodeFromStream("Work", Message(2), "", QDateTime()));
  EXPECT_FALSE(FClient->AppendMsgNoEncodeFromStream("no such mailbox", Message(3), "", QDateTime()));

  ASSERT_TRUE(FClient->Select("Work"));
  TMessageInfoList Infos;
  ASSERT_TRUE(FClient->UIDRetrieveMsgsInfo("1:*", Infos, true, false));
  ASSERT_EQ(Infos.size(), 2);
  // The flag text's "b)" never reached the server; "a" did, as a keyword.
  EXPECT_EQ(Flags(Infos[0].FlagsStr), "\\Seen a");
  const QString First = QString::number(Infos[0].UID);
  const QString Second = QString::number(Infos[1].UID);

  EXPECT_EQ(FClient->UIDRetrieveMsgBody(First), Message(1));
  QByteArray Got;
  QString GotFlags;
  // The lambda's parameters Message and Flags hide the fixture's functions of the same names, so
  // the values are copied out and compared after the call.
  EXPECT_TRUE(
    FClient->UIDRetrieveMsg(Second, [&](const QString&, const QByteArray& Message, const QString& Flags, bool&, int) {
      Got = Message;
      GotFlags = Flags;
    }));
  EXPECT_EQ(Got, Message(2));
  // BODY.PEEK leaves the message unseen.
  EXPECT_EQ(Flags(GotFlags), "");

  // true adds the named flags and false removes them, leaving the others alone: First goes from
  // "\Seen a" to "a".
  EXPECT_TRUE(FClient->UIDStoreFlags(Second, "\\Flagged $Work", true));
  EXPECT_TRUE(FClient->UIDStoreFlags(First, "\\Seen", false));
  ASSERT_TRUE(FClient->UIDRetrieveMsgsInfo("1:*", Infos, false, false));
  ASSERT_EQ(Infos.size(), 2);
  EXPECT_EQ(Flags(Infos[0].FlagsStr), "a");
  EXPECT_EQ(Flags(Infos[1].FlagsStr), "\\Flagged $Work");
  QList<qint64> Found;
  ASSERT_TRUE(FClient->UIDSearch("FLAGGED", Found));
  EXPECT_EQ(Found, QList<qint64>{Second.toLongLong()});
  ASSERT_TRUE(FClient->UIDSearch("SUBJECT \"message 1\"", Found));
  EXPECT_EQ(Found, QList<qint64>{First.toLongLong()});
  // The date given to APPEND is the internal date the server keeps.
  ASSERT_TRUE(FClient->UIDSearch("ON 5-Jan-2024", Found));
  EXPECT_EQ(Found, QList<qint64>{First.toLongLong()});
  // BEFORE excludes the day it names, so the message dated 5 January is not found, and the other
  // one carries the date of the run.
  ASSERT_TRUE(FClient->UIDSearch("BEFORE 5-Jan-2024", Found));
  EXPECT_TRUE(Found.isEmpty());

  // Makes sure the next call takes the server's own MOVE; by the other way First would remain in
  // Work with a \Deleted flag.
  ASSERT_TRUE(FClient->HasCapability("MOVE"));
  EXPECT_TRUE(FClient->UIDMoveMsg(First, "Archive"));
  EXPECT_FALSE(FClient->UIDMoveMsg(Second, "no such mailbox"));
  // First is gone without an expunge, while the refused move left Second where it was.
  ASSERT_TRUE(FClient->RetrieveAllMsgInfo(Infos));
  ASSERT_EQ(Infos.size(), 1);
  EXPECT_EQ(Infos[0].UID, Second.toInt());
  ASSERT_TRUE(FClient->Select("Archive"));
  ASSERT_TRUE(FClient->UIDRetrieveMsgsInfo("1:*", Infos, true, false));
  ASSERT_EQ(Infos.size(), 1);
  // The header text comes without its last line break and the blank line after it.
  EXPECT_EQ(Infos[0].Headers, "From: a@example.test\r\nSubject: message 1");
}

TEST_F(IMAP4ServerTest, InfoFetchOfSixHundredMessages)
{
  ASSERT_TRUE(FClient->CreateMailBox("Many"));
  qint64 Total = 0;
  for (int I = 0; I < 600; ++I)
  {
    ASSERT_TRUE(FClient->AppendMsgNoEncodeFromStream("Many", Message(I), I % 3 == 0 ? "\\Deleted" : "", QDateTime()));
    // Every third message, starting with 0, is flagged \Deleted: 200 of 600. Total adds up only
    // the 400 others, to be compared with the second listing.
    Total += I % 3 == 0 ? 0 : Message(I).size();
  }
  ASSERT_TRUE(FClient->Select("Many"));
  TMessageInfoList Infos;
  ASSERT_TRUE(FClient->UIDRetrieveMsgsInfo("1:*", Infos, true, true));
  ASSERT_EQ(Infos.size(), 600);
  for (const TMessageInfo& Info : Infos)
  {
    // Sequence numbers start at 1 and follow the order of appending, so number 1 is Message(0).
    EXPECT_EQ(Info.Size, Message(Info.Number - 1).size()) << Info.Number;
    EXPECT_EQ(Info.Headers, "From: a@example.test\r\nSubject: message " + QByteArray::number(Info.Number - 1));
  }
  ASSERT_TRUE(FClient->UIDRetrieveMsgsInfo("1:*", Infos, true, false));
  ASSERT_EQ(Infos.size(), 400);
  qint64 Sum = 0;
  for (const TMessageInfo& Info : Infos)
    Sum += Info.Size;
  EXPECT_EQ(Sum, Total);
  // The listing before only skipped the flagged messages; this removes them from the mailbox, so
  // the 400 left are all there is.
  EXPECT_TRUE(FClient->ExpungeMailBox());
  ASSERT_TRUE(FClient->RetrieveAllMsgInfo(Infos));
  EXPECT_EQ(Infos.size(), 400);
}
}

namespace
{
TEST_F(IMAP4ServerTest, IdleReportsADeliveryAndStopsWhenAsked)
{
  ASSERT_TRUE(FClient->CreateMailBox("Watched"));
  ASSERT_TRUE(FClient->Select("Watched"));
  // The delivery needs a connection of its own, as the fixture's client is occupied by IDLE; the
  // pause gives it time to get there. The lambda can do without captures because GServer and
  // Message are static.
  std::thread Deliverer([] {
    QThread::msleep(300);
    TMailSocketSettings Settings;
    Settings.Host = QStringLiteral("127.0.0.1");
    Settings.Port = uint16_t(GServer->Port());
    Settings.TimeoutSeconds = 30;
    TMailSocket Socket(Settings);
    Socket.Connect();
    TIMAP4 Other(Socket);
    Other.ReadGreeting();
    Other.Login(TDovecotServer::User, TDovecotServer::Password);
    Other.AppendMsgNoEncodeFromStream("Watched", Message(1), "", QDateTime());
    Other.Logout();
  });
  // Without a stop flag, Idle can return true only because the server reported the change.
  EXPECT_TRUE(FClient->Idle(nullptr, 20000));
  Deliverer.join();
  // IDLE ended: the connection takes commands again.
  EXPECT_TRUE(FClient->Noop());

  // Written by one thread while Idle reads it in another, hence atomic; the join below comes
  // before it goes out of scope.
  std::atomic<bool> Stop{false};
  std::thread Stopper([&] {
    QThread::msleep(300);
    Stop = true;
  });
  // False says that nothing changed. The OK checked below shows that IDLE was closed in order and
  // not cut off.
  EXPECT_FALSE(FClient->Idle(&Stop, 20000));
  Stopper.join();
  EXPECT_TRUE(FClient->LastCompletion().IsOK());
  EXPECT_TRUE(FClient->Noop());
}

TEST(IMAP4TLSServerTest, StartTLSThenAuthenticate)
{
  // The extra certificates belong to the class, not to one socket, so they are set before the
  // connection is encrypted and emptied at the end for the tests that follow.
  TMailSocket::SetExtraCaCertificates(QSslCertificate::fromData(ReadFile(TestCertificateFile("ca"))));
  TDovecotServer Server("server");
  TMailSocketSettings Settings;
  Settings.Host = QStringLiteral("127.0.0.1");
  Settings.Port = uint16_t(Server.Port());
  Settings.TLS = mtlsExplicit;
  Settings.TimeoutSeconds = 30;
  TMailSocket Socket(Settings);
  Socket.Connect();
  TIMAP4 Client(Socket);
  Client.ReadGreeting();
  // StartTLS throws unless the server has announced STARTTLS, so the capabilities are fetched
  // first.
  Client.Capability();
  Client.StartTLS();
  EXPECT_TRUE(Socket.Encrypted());
  // The list was renewed after the upgrade, and a server does not offer STARTTLS on a connection
  // that is already encrypted.
  EXPECT_FALSE(Client.HasCapability("STARTTLS"));
  // A refused password must leave the connection open and not signed in, since the right one is
  // tried on it next.
  EXPECT_FALSE(Client.AuthenticatePlain(TDovecotServer::User, "wrong"));
  ASSERT_TRUE(Client.AuthenticatePlain(TDovecotServer::User, TDovecotServer::Password));
  EXPECT_TRUE(Client.Select("INBOX"));
  Client.Logout();
  TMailSocket::SetExtraCaCertificates({});
}
}

namespace
{
// A server that does not offer MOVE: the message still ends in the target, by COPY and a
// \Deleted flag on the source; and the names as the server itself stores them.
TEST(IMAP4HiddenMoveServerTest, MoveWithoutTheServersMoveAndNamesAsStored)
{
  TDovecotServer Server(QList<std::pair<QString, QString>>{},
                        QStringLiteral("imap_capability = IMAP4rev1 IDLE UIDPLUS\n"));
  TMailSocketSettings Settings;
  Settings.Host = QStringLiteral("127.0.0.1");
  Settings.Port = uint16_t(Server.Port());
  Settings.TimeoutSeconds = 30;
  TMailSocket Socket(Settings);
  Socket.Connect();
  TIMAP4 Client(Socket);
  Client.ReadGreeting();
  ASSERT_TRUE(Client.Login(TDovecotServer::User, TDovecotServer::Password));
  EXPECT_FALSE(Client.HasCapability("MOVE"));
  const QString Target = QString::fromUtf8("Ünïcode & Co");
  ASSERT_TRUE(Client.CreateMailBox(Target));
  ASSERT_TRUE(Client.CreateMailBox("a\"b"));
  ASSERT_TRUE(Client.CreateMailBox("x\\y"));
  ASSERT_TRUE(Client.AppendMsgNoEncodeFromStream("INBOX", "Subject: m\r\n\r\nbody\r\n", "", QDateTime()));
  ASSERT_TRUE(Client.Select("INBOX"));
  TMessageInfoList Infos;
  ASSERT_TRUE(Client.RetrieveAllMsgInfo(Infos));
  ASSERT_EQ(Infos.size(), 1);
  const QString UID = QString::number(Infos[0].UID);
  EXPECT_FALSE(Client.UIDMoveMsg(UID, "no such mailbox"));
  // Deleted messages are included on purpose: a wrongly flagged source has to show up here for its
  // flags to be checked.
  ASSERT_TRUE(Client.UIDRetrieveMsgsInfo(UID, Infos, false, true));
  ASSERT_EQ(Infos.size(), 1);
  EXPECT_FALSE(Infos[0].FlagsStr.contains("\\Deleted")) << "a failed copy flagged the source";
  EXPECT_TRUE(Client.UIDMoveMsg(UID, Target));
  // Nothing is expunged by the move, so the source is still listed in INBOX under its old UID.
  ASSERT_TRUE(Client.UIDRetrieveMsgsInfo(UID, Infos, false, true));
  ASSERT_EQ(Infos.size(), 1);
  EXPECT_TRUE(Infos[0].FlagsStr.contains("\\Deleted"));
  ASSERT_TRUE(Client.Select(Target));
  ASSERT_TRUE(Client.RetrieveAllMsgInfo(Infos));
  EXPECT_EQ(Infos.size(), 1);
  Client.Logout();

  // Asks dovecot directly and so goes round the client's own decoding. An encoding error that the
  // decoder undoes again would pass in ListMailBoxes, but not here. The config file points doveadm
  // at this test's server.
  QProcess Doveadm;
  Doveadm.start("/usr/bin/doveadm", {"-c", Server.ConfigFile(), "mailbox", "list", "-u", TDovecotServer::User});
  ASSERT_TRUE(Doveadm.waitForFinished(30000));
  const QStringList Listed = QString::fromUtf8(Doveadm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(Listed.contains(Target)) << Listed.join(u'|').toStdString()
                                       << Doveadm.readAllStandardError().toStdString();
  EXPECT_TRUE(Listed.contains("a\"b")) << Listed.join(u'|').toStdString();
  EXPECT_TRUE(Listed.contains("x\\y")) << Listed.join(u'|').toStdString();
}

// PREAUTH starts the session signed in, so no LOGIN uses up a tag: Select is A0001, the fetch
// A0002 and the logout A0003. The literal's 12 bytes are the ten of "Subject: b" and a line break.
TEST(IMAP4ScriptedServerTest, AFetchLineBrokenBeforeItsLiteralStillGivesOneRecord)
{
  // The server breaks the FETCH line after RFC822.HEADER, before the literal's count.
  TScriptedMailServer Server(
    "* PREAUTH ready\r\n",
    {"A0001 OK [READ-WRITE] Select\r\n",
     "* 1 FETCH (UID 11 FLAGS (\\Seen) RFC822.SIZE 80 RFC822.HEADER\r\n{12}\r\nSubject: b\r\n)\r\n"
     "A0002 OK done\r\n",
     "* BYE\r\nA0003 OK\r\n"});
  TMessageInfoList Infos;
  {
    // The inner block closes the connection before the records and the received text are checked.
    TMailSocket Socket(LoopbackSettings(Server.Port()));
    Socket.Connect();
    TIMAP4 Client(Socket);
    Client.ReadGreeting();
    ASSERT_TRUE(Client.Select("INBOX"));
    EXPECT_TRUE(Client.UIDRetrieveMsgsInfo("1:*", Infos, true, false));
    // The conversation goes on after the broken response.
    Client.Logout();
  }
  ASSERT_EQ(Infos.size(), 1);
  EXPECT_EQ(Infos[0].UID, 11);
  EXPECT_EQ(Infos[0].Size, 80);
  EXPECT_EQ(Infos[0].FlagsStr, "\\Seen");
  EXPECT_EQ(Infos[0].Headers, "Subject: b");
  EXPECT_TRUE(Server.Received().endsWith("A0003 LOGOUT\r\n"));
}
}
