/*
 * Checks that TIMAPResponseReader turns raw server bytes into whole responses, and that the mail
 * clients honour the configured message cap. The bytes go into a TMailBufferStream, Read takes one
 * response at a time from it, and Dump flattens the result to one line that is compared with a
 * literal. The kind of failure matters as much as the result: malformed or oversized input must
 * give EMailProtocolError, while input that simply stops must give EMailSocketError. The cap test
 * changes a process-wide setting and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MailBufferStream.h"
#include "foundation/settings/Params.h"
#include "mail/imap/IMAP4.h"
#include "mail/imap/IMAPResponse.h"
#include "mail/pop3/POP3.h"
#include "mail/smtp/SMTP.h"

namespace
{
// Strings get angle brackets so that a quoted value cannot pass for an atom: the atom NIL prints
// like the nil value, but the string "NIL" prints as <NIL>. Lists recurse and come out in
// parentheses, an empty one as ().
QByteArray Dump(const TIMAPValue& Value)
{
  switch (Value.Kind)
  {
  case TIMAPValue::ivAtom: return Value.Text;
  case TIMAPValue::ivString: return "<" + Value.Text + ">";
  case TIMAPValue::ivNil: return "NIL";
  case TIMAPValue::ivList: break;
  }
  QList<QByteArray> Items;
  for (const TIMAPValue& Item : Value.Items)
    Items << Dump(Item);
  return "(" + Items.join(' ') + ")";
}

// Kind, tag, number, name, [code], text, then the data values, in one line to compare.
QByteArray Dump(const TIMAPResponse& R)
{
  QList<QByteArray> Data;
  for (const TIMAPValue& Value : R.Data)
    Data << Dump(Value);
  // Indexed by R.Kind, so the order here must follow the values of that enumeration.
  const char* Kinds[] = {"*", "+", "tag"};
  // A response without a number shows -1, and an untagged one leaves the tag empty: "* 22 EXISTS"
  // gives "* |22|EXISTS|[]||". The square brackets are added here, since Code is held without
  // them.
  return QByteArray(Kinds[R.Kind]) + " " + R.Tag + "|" + QByteArray::number(R.Number) + "|" + R.Name + "|[" + R.Code +
         "]|" + R.Text + "|" + Data.join(' ');
}

TEST(IMAPResponseReaderTest, ResponsesOfEveryKind)
{
  struct TCase
  {
    QByteArray Sent;
    QByteArray Parsed;
  };
  // The expected lines also fix the letter case: "a2 no" keeps its tag as sent, but its name
  // becomes NO. A literal's count covers raw bytes, line ends included, so {3} before CR, LF and a
  // dot takes exactly those three.
  const TCase Cases[] = {
    {"A0001 OK [APPENDUID 38505 3955] APPEND completed\r\n",
     "tag A0001|-1|OK|[APPENDUID 38505 3955]|APPEND completed|"},
    {"a2 no [TRYCREATE] No such mailbox\r\n", "tag a2|-1|NO|[TRYCREATE]|No such mailbox|"},
    {"* OK [UIDVALIDITY 3857529045] UIDs valid\r\n", "* |-1|OK|[UIDVALIDITY 3857529045]|UIDs valid|"},
    {"* BYE\r\n", "* |-1|BYE|[]||"},
    {"* 22 EXISTS\r\n", "* |22|EXISTS|[]||"},
    {"+ idling\r\n", "+ |-1||[]|idling|"},
    {"+\r\n", "+ |-1||[]||"},
    {"* CAPABILITY IMAP4rev1 MOVE IDLE AUTH=PLAIN\r\n", "* |-1|CAPABILITY|[]||IMAP4rev1 MOVE IDLE AUTH=PLAIN"},
    {"* LIST (\\HasNoChildren) \"/\" \"a\\\"b\"\r\n", "* |-1|LIST|[]||(\\HasNoChildren) </> <a\"b>"},
    {"* LIST () NIL {3}\r\nx\\y\r\n", "* |-1|LIST|[]||() NIL <x\\y>"},
    {"* SEARCH 2 84 882\r\n", "* |-1|SEARCH|[]||2 84 882"},
    {"* SEARCH\r\n", "* |-1|SEARCH|[]||"},
    {"* 3 FETCH (BODY[HEADER.FIELDS (FROM TO)] {2}\r\nab FLAGS (\\Seen \\*))\r\n",
     "* |3|FETCH|[]||(BODY[HEADER.FIELDS (FROM TO)] <ab> FLAGS (\\Seen \\*))"},
    // Two literals, one of them empty, in one response.
    {"* 4 FETCH (BODY[1] {0}\r\n BODY[2] {3}\r\n\r\n.)\r\n", "* |4|FETCH|[]||(BODY[1] <> BODY[2] <\r\n.>)"},
    // The line broken before the header literal still makes one response.
    {"* 5 FETCH (UID 9 RFC822.SIZE 40 RFC822.HEADER\r\n{4}\r\nA: b)\r\n",
     "* |5|FETCH|[]||(UID 9 RFC822.SIZE 40 RFC822.HEADER <A: b>)"},
    // A status line's text is prose: a count at its end is no literal.
    {"A3 NO see {5}\r\n", "tag A3|-1|NO|[]|see {5}|"},
  };
  for (const TCase& Case : Cases)
  {
    // The second response is a marker: a literal miscounted by even one byte would leave the next
    // Read starting at the wrong place.
    TMailBufferStream Stream(Case.Sent + "A9 OK next\r\n");
    TIMAPResponseReader Reader(Stream);
    EXPECT_EQ(Dump(Reader.Read()), Case.Parsed) << Case.Sent.toStdString();
    // Exactly the response was taken: the next one reads whole.
    EXPECT_EQ(Dump(Reader.Read()), "tag A9|-1|OK|[]|next|") << Case.Sent.toStdString();
  }
}

TEST(IMAPResponseReaderTest, FetchItemsByName)
{
  // The {12} counts "Subject: x" and its line end, 10 + 2 bytes. The body comes as a quoted string
  // instead, so both string forms are covered in one response.
  TMailBufferStream Stream("* 12 FETCH (UID 4827313 FLAGS (\\Seen \\Deleted) RFC822.SIZE 44827 RFC822.HEADER {12}\r\n"
                           "Subject: x\r\n BODY[] \"body\")\r\n"
                           "* 13 FETCH (UID 99999999999 FLAGS () RFC822.SIZE -4)\r\n");
  TIMAPResponseReader Reader(Stream);
  const TIMAPFetch F = TIMAPResponseReader::Fetch(Reader.Read());
  EXPECT_EQ(F.Number, 12);
  EXPECT_EQ(F.UID, 4827313);
  EXPECT_EQ(F.FlagsText(), "\\Seen \\Deleted");
  EXPECT_TRUE(F.Deleted());
  EXPECT_EQ(F.Size, 44827);
  EXPECT_EQ(F.Header, "Subject: x\r\n");
  EXPECT_EQ(F.Body, "body");
  // A UID beyond 32 bits and a negative size are no values.
  const TIMAPFetch G = TIMAPResponseReader::Fetch(Reader.Read());
  // 99999999999 is above 4294967295, the largest 32-bit value, so UID reads as -1, just as the
  // refused size does.
  EXPECT_EQ(G.UID, -1);
  EXPECT_EQ(G.Size, -1);
  // An empty FLAGS list still counts as flags received, which is different from a response that
  // has no FLAGS item.
  EXPECT_TRUE(G.HasFlags);
  EXPECT_FALSE(G.Deleted());
  EXPECT_FALSE(G.HasHeader);
}

TEST(IMAPResponseReaderTest, HostileResponsesAreRefusedBeforeTheirBytes)
{
  struct TCase
  {
    const char* What;
    QByteArray Sent;
  };
  // The cap below is 1048576 bytes, so 1048577 is the smallest count over it. It applies to the
  // response as a whole: two literals of 600000 each fit alone, but together make 1200000.
  const TCase Cases[] = {
    // No bytes follow these counts: reading them would end in a dropped connection instead.
    {"over the cap", "* 1 FETCH (BODY[] {1048577}\r\n"},
    {"3 GB", "* 1 FETCH (BODY[] {3221225472}\r\n"},
    {"negative", "* 1 FETCH (BODY[] {-1}\r\n"},
    {"beyond 64 bits", "* 1 FETCH (BODY[] {99999999999999999999999}\r\n"},
    {"literals together over the cap",
     "* 1 FETCH (BODY[1] {600000}\r\n" + QByteArray(600000, 'x') + " BODY[2] {600000}\r\n"},
    {"nested without end", "* LIST " + QByteArray(200, '(') + "\r\n"},
    {"open quoted string", "* LIST () \"/\" \"abc\r\n"},
    {"open list", "* LIST (\\Noselect \"/\" x\r\n"},
    {"open response code", "* OK [UIDVALIDITY 3\r\n"},
    {"no tag", " OK\r\n"},
    {"tag alone", "A1\r\n"},
    {"stray bracket", "* SEARCH )\r\n"},
  };
  for (const TCase& Case : Cases)
  {
    TMailBufferStream Stream(Case.Sent);
    TIMAPResponseReader Reader(Stream, 1024 * 1024);
    try
    {
      Reader.Read();
      ADD_FAILURE() << Case.What << ": read without an error";
    }
    catch (const EMailProtocolError&)
    {
    }
    catch (const EMailSocketError& E)
    {
      // Running out of bytes means the reader accepted the input and asked for more, where it
      // should have refused what it already had.
      ADD_FAILURE() << Case.What << ": read on until " << E.what();
    }
  }
}

TEST(IMAPResponseReaderTest, EveryClientTakesTheMessageCapOfTheSettings)
{
  // A message of a megabyte and a half, each way a client meets one.
  const QByteArray Message = (QByteArray(998, 'x') + "\r\n").repeated(1600);
  // 1600 lines of 1000 bytes make 1600000 bytes, which is over a cap of 1 MB and under one of 2
  // MB.
  const QByteArray Size = QByteArray::number(Message.size());
  struct TCase
  {
    const char* What;
    QByteArray Sent;
    std::function<void(IMailStream&)> Run;
  };
  // Each script holds the server's answers in advance, so the client must issue its commands in
  // just this order, with tags counting from A0001 for IMAP. The SMTP script carries no large
  // data, as there the message goes out.
  const TCase Cases[] = {
    {"IMAP literal",
     "* PREAUTH ready\r\nA0001 OK [READ-WRITE] Select\r\n* 1 FETCH (UID 1 BODY[] {" + Size + "}\r\n" + Message +
       ")\r\nA0002 OK done\r\n",
     [&](IMailStream& Stream) {
       TIMAP4 Client(Stream);
       Client.ReadGreeting();
       ASSERT_TRUE(Client.Select("INBOX"));
       EXPECT_EQ(Client.UIDRetrieveMsgBody("1"), Message);
     }},
    {"POP3 RETR", "+OK " + Size + " octets\r\n" + Message + ".\r\n",
     [&](IMailStream& Stream) {
       QByteArray Read;
       EXPECT_TRUE(TPOP3(Stream).Retrieve(1, Read));
       EXPECT_EQ(Read, Message);
     }},
    {"SMTP DATA", "250 sender ok\r\n250 recipient ok\r\n354 go ahead\r\n250 queued\r\n",
     [&](IMailStream& Stream) { TSMTP(Stream).Send("me@x.test", {"a@x.test"}, Message, {}); }},
  };
  // The setting is shared by the whole process. The EXPECT macros below catch what Run throws, so
  // the restore after the loop is still reached.
  const int32_t Kept = Params::Mail.MaxMessageMB;
  for (const TCase& Case : Cases)
  {
    Params::Mail.MaxMessageMB = 1;
    TMailBufferStream Small(Case.Sent);
    EXPECT_THROW(Case.Run(Small), EMailProtocolError) << Case.What;
    Params::Mail.MaxMessageMB = 2;
    // A fresh stream is needed because the refused run has already consumed part of the first one.
    TMailBufferStream Large(Case.Sent);
    EXPECT_NO_THROW(Case.Run(Large)) << Case.What;
  }
  Params::Mail.MaxMessageMB = Kept;
}

TEST(IMAPResponseReaderTest, ConnectionEndsInsideAResponse)
{
  // In order: a literal with 5 of its 10 bytes, a full literal without the closing parenthesis, a
  // broken line whose literal never comes, and no bytes at all.
  const QByteArray Cases[] = {
    "* 1 FETCH (BODY[] {10}\r\nshort",
    "* 1 FETCH (BODY[] {2}\r\nab",
    "* 1 FETCH (UID 3 RFC822.HEADER\r\n",
    "",
  };
  for (const QByteArray& Sent : Cases)
  {
    TMailBufferStream Stream(Sent);
    TIMAPResponseReader Reader(Stream);
    EXPECT_THROW(Reader.Read(), EMailSocketError) << Sent.toStdString();
  }
}
}
