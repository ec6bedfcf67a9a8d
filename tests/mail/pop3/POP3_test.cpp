/*
 * Feeds the POP3 client canned server replies from a memory stream and checks both what it parses
 * and the exact bytes it sends. The client takes the replies one after the other, so their order
 * in a stream has to match the order of the calls. The tests cover parsing, the refusal to go on
 * without TLS, and the cap on a message's size.
 */
#include <gtest/gtest.h>

#include "MailBufferStream.h"
#include "ResidentBytes.h"
#include "mail/pop3/POP3.h"

using ZelkTest::ResidentBytes;

namespace
{

TEST(POP3Test, ListingsAndMessagesAreReadDotUnstuffed)
{
  TMailBufferStream Stream("+OK ready\r\n"
                           "+OK\r\nUSER\r\nUIDL\r\nSTLS\r\n.\r\n"
                           "+OK 2 320\r\n"
                           "+OK\r\n1 120\r\n2 200\r\nbogus line\r\n-3 5\r\n.\r\n"
                           "+OK\r\n1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7\r\n.\r\n"
                           "+OK 18 octets\r\nA: b\r\n\r\n..\r\n...x\r\n.\r\n"
                           "-ERR no such message\r\n");
  TPOP3 Client(Stream);
  Client.ReadGreeting();
  EXPECT_EQ(Client.Capa(), QStringList({"USER", "UIDL", "STLS"}));
  int Count = 0;
  qint64 Size = 0;
  ASSERT_TRUE(Client.Stat(Count, Size));
  EXPECT_EQ(Count, 2);
  EXPECT_EQ(Size, 320);
  QList<TPOP3::TListItem> List;
  ASSERT_TRUE(Client.List(List));
  // "bogus line" and the entry with the negative number are dropped, and the two good entries
  // remain.
  ASSERT_EQ(List.size(), 2);
  EXPECT_EQ(List[1].Number, 2);
  EXPECT_EQ(List[1].Size, 200);
  QList<TPOP3::TUidlItem> Uids;
  ASSERT_TRUE(Client.Uidl(Uids));
  ASSERT_EQ(Uids.size(), 2);
  EXPECT_EQ(Uids[0].UID, "whqtswO00WBw418f9t5JxYwZ");
  QByteArray Message;
  ASSERT_TRUE(Client.Retrieve(1, Message));
  // One leading dot goes from each stuffed line: ".." becomes "." and "...x" becomes "..x". The 18
  // octets announced shrink to 16.
  EXPECT_EQ(Message, "A: b\r\n\r\n.\r\n..x\r\n");
  EXPECT_FALSE(Client.Retrieve(2, Message));
  // The text after -ERR stays readable once the call has returned false.
  EXPECT_EQ(Client.LastReply(), "no such message");
  EXPECT_EQ(Stream.Written, "CAPA\r\nSTAT\r\nLIST\r\nUIDL\r\nRETR 1\r\nRETR 2\r\n");
}

TEST(POP3Test, StlsRefusedSendsNoPassword)
{
  struct TCase
  {
    const char* What;
    QByteArray Sent;
    QByteArray Written;
  };
  const TCase Cases[] = {
    {"not announced", "+OK ready\r\n+OK\r\nUSER\r\n.\r\n", "CAPA\r\n"},
    {"no CAPA", "+OK ready\r\n-ERR unknown\r\n", "CAPA\r\n"},
    {"answered -ERR", "+OK ready\r\n+OK\r\nSTLS\r\n.\r\n-ERR not now\r\n", "CAPA\r\nSTLS\r\n"},
  };
  for (const TCase& Case : Cases)
  {
    TMailBufferStream Stream(Case.Sent);
    TPOP3 Client(Stream);
    Client.ReadGreeting();
    Client.Capa();
    // StartTLS has to throw and not return quietly, or a caller would go on to log in unencrypted.
    // STLS itself is sent just in the third case, where the server had announced it.
    EXPECT_THROW(Client.StartTLS(), EPOP3Error) << Case.What;
    EXPECT_EQ(Stream.Written, Case.Written) << Case.What;
  }
  // After the upgrade the capabilities are asked again: those before it were unprotected.
  TMailBufferStream Stream("+OK ready\r\n+OK\r\nSTLS\r\n.\r\n+OK go ahead\r\n+OK\r\nUSER\r\nSASL XOAUTH2\r\n.\r\n");
  TPOP3 Client(Stream);
  Client.ReadGreeting();
  Client.Capa();
  Client.StartTLS();
  // The <TLS> mark shows where the stream was upgraded, so the second CAPA is seen to go out after
  // it.
  EXPECT_EQ(Stream.Written, "CAPA\r\nSTLS\r\n<TLS>CAPA\r\n");
  EXPECT_TRUE(Client.HasCapability("SASL"));
  EXPECT_FALSE(Client.HasCapability("STLS"));
}

TEST(POP3Test, MessagesBeyondTheCapAreRefused)
{
  // 1000 bytes a line, so 2048 lines make 2,048,000 bytes, about twice the cap of 1,048,576.
  const QByteArray Line = QByteArray(998, 'x') + "\r\n";
  struct TCase
  {
    const char* What;
    QByteArray Sent;
  };
  const TCase Cases[] = {
    {"3 GB announced", "+OK 3221225472 octets\r\n" + Line.repeated(2048) + ".\r\n"},
    {"unannounced", "+OK\r\n" + Line.repeated(2048) + ".\r\n"},
    {"announced small, sent large", "+OK 10 octets\r\n" + Line.repeated(2048) + ".\r\n"},
  };
  for (const TCase& Case : Cases)
  {
    TMailBufferStream Stream("+OK ready\r\n" + Case.Sent);
    TPOP3 Client(Stream, 1024 * 1024);
    Client.ReadGreeting();
    QByteArray Message;
    const qint64 Before = ResidentBytes();
    EXPECT_THROW(Client.Retrieve(1, Message), EMailProtocolError) << Case.What;
    EXPECT_LT(ResidentBytes() - Before, 10 * 1024 * 1024) << Case.What;
    // The part read before the cap was hit is not handed to the caller.
    EXPECT_TRUE(Message.isEmpty()) << Case.What;
  }
  TMailBufferStream Stream("-ERR busy\r\n");
  TPOP3 Client(Stream);
  // A refused greeting throws, unlike a refused RETR, which returns false.
  EXPECT_THROW(Client.ReadGreeting(), EPOP3Error);
}
}
