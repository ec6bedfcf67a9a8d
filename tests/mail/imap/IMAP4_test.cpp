/*
 * Checks the exact bytes the client sends and what it makes of given answers, without a server:
 * the stream hands out answers prepared in advance and collects the client's output in Written.
 * The client numbers its commands from A0001, and a prepared completion must carry the tag of its
 * command, so a command added to a test shifts the tags after it. TScripted uses up two tags for
 * login and selection; tests of the greeting, STARTTLS and authentication build stream and client
 * themselves.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "MailBufferStream.h"
#include "mail/imap/IMAP4.h"

namespace
{
// A client signed in and with INBOX selected on canned answers; Answers follow the selection
// (their tags go on from A0003). Written holds what the client sent after the selection.
struct TScripted
{
  // The capabilities travel in the answer to LOGIN, so the client knows them without a CAPABILITY
  // command, which would take a tag of its own.
  explicit TScripted(const QByteArray& Capabilities, const QByteArray& Answers)
    : Stream("* OK ready\r\nA0001 OK [CAPABILITY IMAP4rev1 " + Capabilities +
             "] Logged in\r\nA0002 OK [READ-WRITE] Select\r\n" + Answers)
  {
    EXPECT_TRUE(Client.Login("u", "p"));
    EXPECT_TRUE(Client.Select("INBOX"));
    // Drops the bytes of LOGIN and SELECT, so a test compares only its own commands.
    Stream.Written.clear();
  }
  TMailBufferStream Stream;
  TIMAP4 Client{Stream};
  // The comma expression reads the greeting and yields true. Members are initialised in the order
  // of their declaration and before the constructor's body, so Stream and Client exist by now and
  // Login finds the greeting already consumed.
  bool Greeted = (Client.ReadGreeting(), true);
};

TEST(IMAP4Test, NamesAndFlagsCannotEndTheirCommand)
{
  struct TCase
  {
    QString Name;
    QByteArray Wire;
  };
  // Characters outside printable ASCII are sent as UTF-16 in a base64 form between & and -, and &
  // itself becomes "&-". The line break in the fourth row is the bytes 00 0D 00 0A, which gives
  // AA0ACg, so no real line break is left in the command. Quotes and backslashes stay ASCII and
  // get a backslash in front.
  const TCase Cases[] = {
    {QString::fromUtf8("Ünïcode & Co"), "\"&ANw-n&AO8-code &- Co\""},
    {"a\"b", "\"a\\\"b\""},
    {"x\\y", "\"x\\\\y\""},
    {"a\r\nA9 DELETE INBOX", "\"a&AA0ACg-A9 DELETE INBOX\""},
    {QString::fromUtf8("日本語"), "\"&ZeVnLIqe-\""},
  };
  for (const TCase& Case : Cases)
  {
    // A new client for each row keeps the tag at A0003.
    TScripted S("", "A0003 OK done\r\n");
    EXPECT_TRUE(S.Client.UIDCopyMsg("7", Case.Name));
    EXPECT_EQ(S.Stream.Written, "A0003 UID COPY 7 " + Case.Wire + "\r\n");
    EXPECT_EQ(DecodeMailboxName(EncodeMailboxName(Case.Name)), Case.Name);
  }

  struct TFlagCase
  {
    QString Flags;
    QByteArray Atoms;
  };
  // Words are separated at spaces only and are kept or dropped whole. In the third row "x)", the
  // line break and "A9" form one word, which is dropped; LOGOUT remains and travels inside the
  // parentheses as an ordinary keyword. A word with a quote, a brace or a letter outside ASCII
  // goes too, as does a backslash on its own. With no word left the list is sent empty.
  const TFlagCase Flags[] = {
    {"\\Seen \\Flagged $Label1 Work", "\\Seen \\Flagged $Label1 Work"},
    {"a b)", "a"},
    {"x)\r\nA9 LOGOUT", "LOGOUT"},
    {"\"quoted\" \\ {5} ok", "ok"},
    {QString::fromUtf8("Zürich \\Seen"), "\\Seen"},
    {"", ""},
  };
  for (const TFlagCase& Case : Flags)
  {
    TScripted S("", "A0003 OK done\r\n");
    EXPECT_TRUE(S.Client.UIDStoreFlags("7", Case.Flags, true));
    EXPECT_EQ(S.Stream.Written, "A0003 UID STORE 7 +FLAGS.SILENT (" + Case.Atoms + ")\r\n") << Case.Flags.toStdString();
  }
}

TEST(IMAP4Test, UidsAndStoreForms)
{
  // Two answers are enough, because only the last two calls send anything; the refused ones must
  // not use up a tag.
  TScripted S("", "A0003 OK\r\nA0004 OK\r\n");
  // Nothing to store on: done, and nothing sent.
  EXPECT_TRUE(S.Client.UIDStoreFlags("", "\\Seen", true));
  EXPECT_TRUE(S.Client.UIDStoreFlags("", "\\Seen"));
  EXPECT_EQ(S.Stream.Written, "");
  // A uid text that is no uid set never reaches the wire.
  EXPECT_FALSE(S.Client.UIDStoreFlags("1 (\\Seen)\r\nA9 EXPUNGE", "\\Seen", true));
  // An empty uid set makes a copy or a move fail, although a store on it counts as done: the
  // caller asked for a message in the target, and none would be there.
  EXPECT_FALSE(S.Client.UIDCopyMsg("", "Archive"));
  EXPECT_FALSE(S.Client.UIDCopyMsg("5", ""));
  EXPECT_FALSE(S.Client.UIDMoveMsg("", "Archive"));
  EXPECT_EQ(S.Stream.Written, "");
  // The third argument chooses the form: true sends +FLAGS, false -FLAGS, and without it a plain
  // FLAGS replaces the whole set.
  EXPECT_TRUE(S.Client.UIDStoreFlags("1:3,7", "\\Seen", false));
  EXPECT_TRUE(S.Client.UIDStoreFlags("*", "\\Answered"));
  EXPECT_EQ(S.Stream.Written,
            "A0003 UID STORE 1:3,7 -FLAGS.SILENT (\\Seen)\r\nA0004 UID STORE * FLAGS.SILENT (\\Answered)\r\n");
}

TEST(IMAP4Test, MoveWithAndWithoutTheServersMove)
{
  struct TCase
  {
    QByteArray Capabilities;
    QByteArray Answers;
    bool Moved;
    QByteArray Wire;
  };
  // With MOVE one command does it all; without it the source is flagged only after the copy
  // succeeded. In the last row the result is false although the copy was made, so a caller that
  // simply tries again would get a second one.
  const TCase Cases[] = {
    {"MOVE", "A0003 OK moved\r\n", true, "A0003 UID MOVE 4 \"Archive\"\r\n"},
    {"", "A0003 OK copied\r\nA0004 OK stored\r\n", true,
     "A0003 UID COPY 4 \"Archive\"\r\nA0004 UID STORE 4 +FLAGS.SILENT (\\Deleted)\r\n"},
    // A failed copy flags nothing.
    {"", "A0003 NO [TRYCREATE] no such mailbox\r\n", false, "A0003 UID COPY 4 \"Archive\"\r\n"},
    {"", "A0003 OK copied\r\nA0004 NO read-only\r\n", false,
     "A0003 UID COPY 4 \"Archive\"\r\nA0004 UID STORE 4 +FLAGS.SILENT (\\Deleted)\r\n"},
  };
  for (const TCase& Case : Cases)
  {
    TScripted S(Case.Capabilities, Case.Answers);
    EXPECT_EQ(S.Client.UIDMoveMsg("4", "Archive"), Case.Moved) << Case.Answers.toStdString();
    EXPECT_EQ(S.Stream.Written, Case.Wire);
  }
}

TEST(IMAP4Test, AppendWaitsForTheGoAhead)
{
  const QDateTime Date(QDate(2024, 1, 5), QTime(9, 3, 7), QTimeZone::utc());
  {
    TScripted S("", "+ go ahead\r\nA0003 OK [APPENDUID 1 5] done\r\n");
    // The literal counts 20 bytes: 10 for the subject, 4 for two line breaks, 4 for "body" and 2
    // for its end. The line break after them belongs to the command and is not counted. The flag
    // word "x)y" is dropped.
    EXPECT_TRUE(S.Client.AppendMsgNoEncodeFromStream("Sent", "Subject: x\r\n\r\nbody\r\n", "\\Seen x)y", Date));
    EXPECT_EQ(S.Stream.Written,
              "A0003 APPEND \"Sent\" (\\Seen) \" 5-Jan-2024 09:03:07 +0000\" {20}\r\nSubject: x\r\n\r\nbody\r\n\r\n");
  }
  {
    // Refused before the literal: the message is not sent.
    TScripted S("", "A0003 NO [OVERQUOTA] full\r\n");
    // Empty flags and a null date leave their fields out altogether; neither an empty list nor an
    // empty string is sent.
    EXPECT_FALSE(S.Client.AppendMsgNoEncodeFromStream("Sent", "Subject: x\r\n", "", QDateTime()));
    EXPECT_EQ(S.Stream.Written, "A0003 APPEND \"Sent\" {12}\r\n");
  }
  TScripted S("", "");
  EXPECT_FALSE(S.Client.AppendMsgNoEncodeFromStream("", "x", "", QDateTime()));
  // The stream holds no further answer, so a command sent here would have nothing to read; the
  // empty name has to be caught before.
  EXPECT_EQ(S.Stream.Written, "");
}

TEST(IMAP4Test, DatesInInternalForm)
{
  // A day below ten is padded with a space and not with a zero, which keeps the text 26 characters
  // long. The month names are the English ones that IMAP prescribes.
  const struct
  {
    QDateTime Date;
    QString Text;
  } Cases[] = {
    {QDateTime(QDate(2024, 1, 5), QTime(9, 3, 7), QTimeZone::utc()), " 5-Jan-2024 09:03:07 +0000"},
    {QDateTime(QDate(2024, 1, 15), QTime(0, 0, 0), QTimeZone::utc()), "15-Jan-2024 00:00:00 +0000"},
    {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone::utc()), "31-Dec-1999 23:59:59 +0000"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(DateTimeGMTToImapStr(Case.Date), Case.Text);
}

TEST(IMAP4Test, InfoFetchRecords)
{
  // The second response breaks its line before the header literal; the third is deleted; the
  // fourth repeats a UID.
  TScripted S(
    "",
    "* 1 FETCH (UID 10 FLAGS (\\Seen) RFC822.SIZE 120 RFC822.HEADER {14}\r\nSubject: a\r\n\r\n)\r\n"
    "* 2 FETCH (UID 11 FLAGS () RFC822.SIZE 80 RFC822.HEADER\r\n{12}\r\nSubject: b\r\n)\r\n"
    "* 3 FETCH (UID 12 FLAGS (\\Deleted) RFC822.SIZE 90 RFC822.HEADER {3}\r\nX: )\r\n"
    "A0003 OK done\r\n"
    "* 1 FETCH (UID 10 FLAGS (\\Seen))\r\n* 1 FETCH (FLAGS (\\Seen) UID 10)\r\n* 3 FETCH (UID 12 FLAGS (\\Deleted))\r\n"
    "A0004 OK done\r\n");
  TMessageInfoList List;
  // Message 3 has \Deleted and is left out, but its literal must still be read to its third byte,
  // or the completion behind it would not be found. The entries keep the server's numbers.
  EXPECT_TRUE(S.Client.UIDRetrieveMsgsInfo("1:*", List, true, false));
  ASSERT_EQ(List.size(), 2);
  EXPECT_EQ(List[0].UID, 10);
  EXPECT_EQ(List[0].Size, 120);
  EXPECT_EQ(List[0].FlagsStr, "\\Seen");
  EXPECT_EQ(List[0].Headers, "Subject: a");
  EXPECT_EQ(List[1].Number, 2);
  EXPECT_EQ(List[1].Headers, "Subject: b");
  EXPECT_EQ(S.Stream.Written, "A0003 UID FETCH 1:* (FLAGS RFC822.SIZE RFC822.HEADER)\r\n");

  // Now deleted messages count, and UID 10 comes twice with its items in a different order but
  // makes one entry. The list is filled anew: two entries, not four.
  EXPECT_TRUE(S.Client.UIDRetrieveMsgsInfo("1:*", List, false, true));
  ASSERT_EQ(List.size(), 2);
  EXPECT_EQ(List[1].UID, 12);
  EXPECT_EQ(List[1].FlagsStr, "\\Deleted");
  EXPECT_FALSE(S.Client.UIDRetrieveMsgsInfo("", List, false, true));
}

TEST(IMAP4Test, CommandsNeedTheirState)
{
  TMailBufferStream Stream("* OK ready\r\n");
  TIMAP4 Client(Stream);
  Client.ReadGreeting();
  TMessageInfoList List;
  // Both calls need a signed-in session and throw before writing a byte, which the empty Written
  // confirms.
  EXPECT_THROW(Client.CreateMailBox("x"), EIMAPStateError);
  EXPECT_THROW(Client.UIDRetrieveMsgsInfo("1", List, false, false), EIMAPStateError);
  EXPECT_EQ(Stream.Written, "");

  TMailBufferStream Refused("* BYE too busy\r\n");
  TIMAP4 Other(Refused);
  // A server may refuse a connection with BYE in place of a greeting; that is an exception, so no
  // command can follow by oversight.
  EXPECT_THROW(Other.ReadGreeting(), EMailProtocolError);

  // A completion with a tag the client never sent does not end the command.
  TMailBufferStream Wrong("* OK ready\r\nA0007 OK what\r\nA0001 NO really\r\n");
  TIMAP4 Third(Wrong);
  Third.ReadGreeting();
  // This command has the tag A0001, so the line with A0007 is passed over and the NO behind it
  // decides.
  EXPECT_FALSE(Third.Noop());
  EXPECT_EQ(Third.LastCompletion().Text, "really");
  // Nor does it complete a command when nothing else comes.
  EXPECT_THROW(Third.Noop(), EMailSocketError);
}
}

namespace
{
TEST(IMAP4Test, StartTLSRefusedSendsNoCredentials)
{
  struct TCase
  {
    const char* What;
    QByteArray Sent;
    QByteArray Written;
  };
  // In the first row the announced list alone is enough to give up, and STARTTLS is never sent. In
  // the other two the server's NO or BAD does it. Written shows in all three that nothing follows.
  const TCase Cases[] = {
    {"not announced", "* OK ready\r\n* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nA0001 OK\r\n", "A0001 CAPABILITY\r\n"},
    {"answered NO", "* OK ready\r\n* CAPABILITY IMAP4rev1 STARTTLS\r\nA0001 OK\r\nA0002 NO not now\r\n",
     "A0001 CAPABILITY\r\nA0002 STARTTLS\r\n"},
    {"answered BAD", "* OK ready\r\n* CAPABILITY IMAP4rev1 STARTTLS\r\nA0001 OK\r\nA0002 BAD what\r\n",
     "A0001 CAPABILITY\r\nA0002 STARTTLS\r\n"},
  };
  for (const TCase& Case : Cases)
  {
    TMailBufferStream Stream(Case.Sent);
    TIMAP4 Client(Stream);
    Client.ReadGreeting();
    Client.Capability();
    EXPECT_THROW(Client.StartTLS(), EMailProtocolError) << Case.What;
    EXPECT_EQ(Stream.Written, Case.Written) << Case.What;
  }
  // After the upgrade the capabilities are asked again: those before it were unprotected.
  TMailBufferStream Stream("* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\nA0001 OK go ahead\r\n"
                           "* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nA0002 OK\r\n");
  TIMAP4 Client(Stream);
  Client.ReadGreeting();
  // The greeting already announced STARTTLS, so no CAPABILITY is needed before it and the upgrade
  // gets the first tag.
  Client.StartTLS();
  // The <TLS> mark stands where the stream was told to encrypt, which proves that the second
  // command went out after the upgrade.
  EXPECT_EQ(Stream.Written, "A0001 STARTTLS\r\n<TLS>A0002 CAPABILITY\r\n");
  EXPECT_FALSE(Client.HasCapability("STARTTLS"));
  EXPECT_TRUE(Client.HasCapability("AUTH=PLAIN"));
}

TEST(IMAP4Test, AuthenticateWithAndWithoutInitialResponse)
{
  struct TCase
  {
    const char* What;
    QByteArray Capabilities;
    QByteArray Answers;
    bool Plain;
    bool Signed;
    QByteArray Written;
  };
  // With SASL-IR the first response goes on the command's own line; without it the client waits
  // for the "+" and sends it on a line by itself. A "+" after a response already sent carries the
  // server's error text, and the client has to answer it with an empty line before the refusal
  // arrives, as in the third row.
  const TCase Cases[] = {
    {"PLAIN after a continuation", "IMAP4rev1", "+ \r\nA0001 OK [CAPABILITY IMAP4rev1] in\r\n", true, true,
     "A0001 AUTHENTICATE PLAIN\r\nAHRlc3RlcgBzZWNyZXQ=\r\n"},
    {"PLAIN with SASL-IR", "IMAP4rev1 SASL-IR", "A0001 OK [CAPABILITY IMAP4rev1] in\r\n", true, true,
     "A0001 AUTHENTICATE PLAIN AHRlc3RlcgBzZWNyZXQ=\r\n"},
    {"XOAUTH2 refused through a challenge", "IMAP4rev1 SASL-IR", "+ eyJzdGF0dXMiOiI0MDEifQ==\r\nA0001 NO bad token\r\n",
     false, false, "A0001 AUTHENTICATE XOAUTH2 dXNlcj1h\r\n\r\n"},
    {"PLAIN refused", "IMAP4rev1", "+ \r\nA0001 NO [AUTHENTICATIONFAILED] no\r\n", true, false,
     "A0001 AUTHENTICATE PLAIN\r\nAHRlc3RlcgBzZWNyZXQ=\r\n"},
  };
  for (const TCase& Case : Cases)
  {
    TMailBufferStream Stream("* OK [CAPABILITY " + Case.Capabilities + "] ready\r\n" + Case.Answers);
    TIMAP4 Client(Stream);
    Client.ReadGreeting();
    // The XOAUTH2 text is sent exactly as the caller gives it, so it has to be encoded beforehand,
    // while user and password for PLAIN are encoded by the client.
    EXPECT_EQ(Case.Plain ? Client.AuthenticatePlain("tester", "secret") : Client.AuthenticateXOAuth2("dXNlcj1h"),
              Case.Signed)
      << Case.What;
    // After a refusal the session is still open and not signed in, so another method can be tried.
    EXPECT_EQ(Client.State(), Case.Signed ? TIMAP4::isAuthenticated : TIMAP4::isNotAuthenticated) << Case.What;
    EXPECT_EQ(Stream.Written, Case.Written) << Case.What;
  }
}

TEST(IMAP4Test, IdleEndsWithDoneWrittenByTheClient)
{
  struct TCase
  {
    const char* What;
    QByteArray Answers;
    bool Stop;
    bool Changed;
    QByteArray Written;
  };
  // DONE is sent only while IDLE is running: once the server has completed or refused the command,
  // or has said BYE, it would arrive as a command of its own. "* OK Still here" is no change and
  // the waiting goes on; EXISTS is one and ends it.
  const TCase Cases[] = {
    {"a message came", "+ idling\r\n* OK Still here\r\n* 3 EXISTS\r\nA0003 OK done\r\n", false, true,
     "A0003 IDLE\r\nDONE\r\n"},
    {"asked to stop", "+ idling\r\nA0003 OK done\r\n", true, false, "A0003 IDLE\r\nDONE\r\n"},
    {"the server ended IDLE", "+ idling\r\nA0003 OK ended\r\n", false, false, "A0003 IDLE\r\n"},
    {"the server said goodbye", "+ idling\r\n* BYE shutting down\r\n", false, false, "A0003 IDLE\r\n"},
    {"IDLE refused", "A0003 BAD no IDLE\r\n", false, false, "A0003 IDLE\r\n"},
  };
  for (const TCase& Case : Cases)
  {
    TScripted S("IDLE", Case.Answers);
    // The flag may be set before the call, as in the second row: IDLE is still begun and then
    // closed with DONE, and the completion is read.
    const std::atomic<bool> Stop{Case.Stop};
    EXPECT_EQ(S.Client.Idle(&Stop), Case.Changed) << Case.What;
    EXPECT_EQ(S.Stream.Written, Case.Written) << Case.What;
  }
}
}

namespace
{
TEST(IMAP4Test, SearchAndQuota)
{
  TScripted S("QUOTA", "* SEARCH 2 84 4294967296 x 882\r\nA0003 OK\r\n"
                       "A0004 NO [BADCHARSET] no\r\n"
                       "* QUOTAROOT \"Ünï\" \"\"\r\n* QUOTA \"\" (MESSAGE 10 100 STORAGE 512 1024)\r\nA0005 OK\r\n"
                       "* QUOTAROOT INBOX\r\nA0006 OK\r\n");
  QList<qint64> UIDs;
  ASSERT_TRUE(S.Client.UIDSearch("UNSEEN SINCE 1-Feb-2024", UIDs));
  // 4294967296 is one more than a 32-bit UID can hold and "x" is no number; both are skipped, and
  // the 882 behind them is still taken.
  EXPECT_EQ(UIDs, QList<qint64>({2, 84, 882}));
  EXPECT_FALSE(S.Client.UIDSearch("CHARSET X SUBJECT y", UIDs));
  // A refused search empties the list, so the UIDs of the one before cannot be taken for its
  // result.
  EXPECT_TRUE(UIDs.isEmpty());
  // Criteria with a line break, or none at all, are turned down before sending; the next command
  // therefore has the tag A0005.
  EXPECT_FALSE(S.Client.UIDSearch("ALL\r\nA9 EXPUNGE", UIDs));
  EXPECT_FALSE(S.Client.UIDSearch("", UIDs));
  qint64 Used = 0;
  qint64 Limit = 0;
  // The pair for STORAGE is picked out although MESSAGE stands before it, and the numbers are
  // passed on as the server gave them.
  ASSERT_TRUE(S.Client.GetQuotaRoot(QString::fromUtf8("Ünï"), Used, Limit));
  EXPECT_EQ(Used, 512);
  EXPECT_EQ(Limit, 1024);
  // A mailbox without a quota is no failure: the call succeeds and -1 replaces the 512 left over
  // in Used.
  ASSERT_TRUE(S.Client.GetQuotaRoot("INBOX", Used, Limit));
  EXPECT_EQ(Used, -1);
  EXPECT_EQ(S.Stream.Written, "A0003 UID SEARCH UNSEEN SINCE 1-Feb-2024\r\nA0004 UID SEARCH CHARSET X SUBJECT y\r\n"
                              "A0005 GETQUOTAROOT \"&ANw-n&AO8-\"\r\nA0006 GETQUOTAROOT \"INBOX\"\r\n");
}
}

namespace
{
TEST(IMAP4Test, ASetFetchTakesTheMessagesAskedForAndTheLimitGoesWithItsCommand)
{
  const QByteArray Large(70000, 'x');
  // An unasked flag change without a body comes first; the second message gives its UID after
  // its body.
  TScripted S("", "* 4 FETCH (UID 4 RFC822.SIZE 5)\r\n* 5 FETCH (RFC822.SIZE 3 UID 5)\r\n* 6 FETCH (UID 6)\r\n"
                  "A0003 OK done\r\n"
                  "* 1 FETCH (FLAGS (\\Seen))\r\n* 2 FETCH (UID 4 FLAGS (\\Seen \\Flagged) BODY[] {5}\r\nHello)\r\n"
                  "* 3 FETCH (FLAGS () BODY[] {3}\r\nabc UID 5)\r\nA0004 OK done\r\n"
                  "* 9 FETCH (UID 20 BODY[] {70000}\r\n" +
                    Large + ")\r\nA0005 OK done\r\n"
                            "* 2 FETCH (UID 4 FLAGS () BODY[] {5}\r\nHello)\r\nA0006 NO [SERVERBUG] the rest is lost\r\n");
  QHash<qint64, qint64> Sizes;
  ASSERT_TRUE(S.Client.UIDRetrieveMsgSizes("4:6", Sizes));
  // Message 6 came without a size and gets no entry, rather than one of zero.
  EXPECT_EQ(Sizes, (QHash<qint64, qint64>{{4, 5}, {5, 3}}));

  QList<TFetchedMessage> Messages;
  // Sizes tells the client what to expect, 5 bytes for UID 4 and 3 for UID 5, and sets the limit
  // for this answer. The flag change of message 1 has no body and makes no entry.
  ASSERT_TRUE(S.Client.UIDRetrieveMsgSet("4:5", Sizes, Messages));
  ASSERT_EQ(Messages.size(), 2);
  EXPECT_EQ(Messages[0].UID, 4);
  EXPECT_EQ(Messages[0].Source, "Hello");
  EXPECT_EQ(Messages[0].FlagsStr, "\\Seen \\Flagged");
  EXPECT_EQ(Messages[1].UID, 5);
  EXPECT_EQ(Messages[1].Source, "abc");
  // The next command's answer is not held to the set's sizes.
  EXPECT_EQ(S.Client.UIDRetrieveMsgBody("20").size(), Large.size());
  // What came before a refusal is whole, and kept.
  EXPECT_FALSE(S.Client.UIDRetrieveMsgSet("4:5", Sizes, Messages));
  // The list is filled anew, so the "abc" of the earlier call is gone and only the message sent
  // before the NO is in it.
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0].UID, 4);
  EXPECT_EQ(S.Stream.Written, "A0003 UID FETCH 4:6 (RFC822.SIZE)\r\nA0004 UID FETCH 4:5 (UID FLAGS BODY.PEEK[])\r\n"
                              "A0005 UID FETCH 20 (BODY.PEEK[])\r\nA0006 UID FETCH 4:5 (UID FLAGS BODY.PEEK[])\r\n");
  // A NO is a regular completion and leaves the mailbox selected, unlike the broken answers in the
  // next test.
  EXPECT_EQ(S.Client.State(), TIMAP4::isSelected);
}

TEST(IMAP4Test, ASetFetchRefusesAnAnswerBeyondWhatWasAnnouncedAndLeavesTheConnection)
{
  // Each line is valid and brings no message, so only a limit on the answer as a whole can stop
  // it: 5000 lines of 27 bytes are 135000, for messages announced with 8 in all.
  QByteArray Endless;
  for (int i = 0; i < 5000; ++i)
    Endless += "* 2 FETCH (FLAGS (\\Seen))\r\n";
  const struct
  {
    const char* What;
    QByteArray Answer;
  } Cases[] = {
    // Refused from its count alone: the bytes after it never come.
    {"a literal beyond the answer's room", "* 2 FETCH (UID 4 FLAGS () BODY[] {99999999}\r\n"},
    {"a message larger than announced",
     "* 2 FETCH (UID 4 FLAGS () BODY[] {2000}\r\n" + QByteArray(2000, 'x') + ")\r\nA0003 OK done\r\n"},
    {"a message not asked for", "* 2 FETCH (UID 7 FLAGS () BODY[] {5}\r\nHello)\r\nA0003 OK done\r\n"},
    {"a message sent twice",
     "* 2 FETCH (UID 4 FLAGS () BODY[] {5}\r\nHello)\r\n* 2 FETCH (UID 4 FLAGS () BODY[] {5}\r\nHello)\r\n"
     "A0003 OK done\r\n"},
    // Without a completion: the stream's end would be a socket error of another kind.
    {"an answer that goes on and on", Endless},
  };
  for (const auto& Case : Cases)
  {
    // Each row needs a new client, since the one before it ends logged out.
    TScripted S("", Case.Answer);
    QList<TFetchedMessage> Messages;
    // Announced are 5 bytes for UID 4 and 3 for UID 5. The literal of 2000 breaks the first
    // figure, and UID 7 has no entry at all.
    EXPECT_THROW(S.Client.UIDRetrieveMsgSet("4:5", {{4, 5}, {5, 3}}, Messages), EMailProtocolError) << Case.What;
    // What is left of the answer would be read as the next command's.
    EXPECT_EQ(S.Client.State(), TIMAP4::isLoggedOut) << Case.What;
  }
}
}
