/*
 * Drives the answer to a meeting request at two levels. The plain tests feed calendar lines to the
 * folding and attendee functions and compare strings. The fixture tests build two accounts in a
 * test vault, store a message written by Python, call AnswerInvitation on its attachment, then
 * read the Outbox, the sync records and the events back from the database. Python's email and
 * icalendar packages read the reply, so it is judged by a parser independent of this program.
 * Request feeds nearly every test, so a change to its attendees, UID or summary changes expected
 * values in several places.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/crypto/ContentHash.h"
#include "mail/InvitationAnswer.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailIdentity.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/TaskList.h"

using namespace ZelkTest;

// Answering a meeting invitation by mail: the REPLY's lines, its message in the Outbox, and
// the meeting taken in on accepting.
namespace
{
// RFC 5546's group event request (section 4.2.2), with a summary line of 76 characters.
const QByteArray Request = "BEGIN:VCALENDAR\r\n"
                           "PRODID:-//Example/ExampleCalendarClient//EN\r\n"
                           "METHOD:REQUEST\r\n"
                           "VERSION:2.0\r\n"
                           "BEGIN:VEVENT\r\n"
                           "ORGANIZER:mailto:a@example.com\r\n"
                           "ATTENDEE;ROLE=CHAIR;PARTSTAT=ACCEPTED:mailto:a@example.com\r\n"
                           "ATTENDEE;RSVP=TRUE;TYPE=INDIVIDUAL;CN=Bee:mailto:b@example.com\r\n"
                           "ATTENDEE;RSVP=TRUE;TYPE=INDIVIDUAL:mailto:bb@example.com\r\n"
                           "ATTENDEE;RSVP=TRUE;TYPE=INDIVIDUAL:mailto:d@example.com\r\n"
                           "DTSTAMP:19970611T190000Z\r\n"
                           "DTSTART:19970701T200000Z\r\n"
                           "DTEND:19970701T210000Z\r\n"
                           "SUMMARY:Conference about the long agenda of the summer meeting, p\r\n"
                           " art two\r\n"
                           "UID:calsrv.example.com-873970198738777@example.com\r\n"
                           "SEQUENCE:0\r\n"
                           "STATUS:CONFIRMED\r\n"
                           "END:VEVENT\r\n"
                           "END:VCALENDAR\r\n";
// Must equal the UID line of Request character for character: the accepting test hashes it to find
// the meeting's sync record.
const QString UID = "calsrv.example.com-873970198738777@example.com";

// Python runs Script with the bytes on its standard input and answers its standard output.
QByteArray RunPython(const QString& Script, const QByteArray& Input)
{
  QProcess Python;
  Python.start("/usr/bin/python3", {"-c", Script});
  // The scripts read standard input to its end, so the channel has to be closed after writing;
  // otherwise Python would wait for more until the time-out.
  Python.write(Input);
  Python.closeWriteChannel();
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void. After
  // a failed run the caller still gets whatever was printed.
  EXPECT_TRUE(Python.waitForFinished(30000));
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  return Python.readAllStandardOutput();
}

// The invitation as Python's email package writes it: a text and the request attached.
QByteArray InvitationMessage()
{
  // The request goes in as bytes, which Python attaches in Base64, so its CRLFs and its folded
  // summary arrive unchanged. The SMTP policy ends the message's own lines with CRLF. The
  // Message-ID set here is the one the reply's References must name.
  return RunPython("import sys\n"
                   "from email.message import EmailMessage\n"
                   "from email import policy\n"
                   "m = EmailMessage()\n"
                   "m['From'] = 'Organiser <a@example.com>'\n"
                   "m['To'] = 'b@example.com'\n"
                   "m['Subject'] = 'Conference'\n"
                   "m['Message-ID'] = '<invite-1@example.com>'\n"
                   "m.set_content('Please come.\\n')\n"
                   "m.add_attachment(sys.stdin.buffer.read(), maintype='text', subtype='calendar',\n"
                   "                 params={'method': 'REQUEST'}, filename='invite.ics')\n"
                   "sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))\n",
                   Request);
}

class InvitationAnswerTest : public ::testing::Test
{
protected:
  // Home (ann@home.test) and Work, whose second identity is b@example.com.
  void SetUp() override
  {
    Home = AddAccount("Home", {"ann@home.test"});
    Work = AddAccount("Work", {"w@work.test", "b@example.com"});
  }
  TMailAccount* AddAccount(const QString& Name, const QStringList& Addresses)
  {
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName(Name);
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    for (const QString& Address : Addresses)
    {
      // The choice goes by the address text, not by position: an address equal to the first one
      // would overwrite the default identity instead of adding another.
      TMailIdentity* Identity =
        Address == Addresses.first() ? Account->GetDefIdentity() : Account->GetIdentities().AddNew();
      Identity->SetUserName(Name + " user");
      Identity->SetEmail(Address);
    }
    Account->GetIdentities().Store(false);
    Account->Store(false);
    return Account;
  }
  TMessage* StoreInvitation()
  {
    TMessage* Message = Messages.AddNew();
    Message->SetSourceText(InvitationMessage());
    Message->SetidAccount(Home->GetidAccount());
    Message->SetidFolder(Home->GetSpecialFolders(mftInbox));
    Message->Store(false, true, true);
    Message->LoadAttachmentsFromMessage();
    return Message;
  }
  // Uses a new list loaded from the database, so a test sees what was stored and not objects still
  // in memory.
  std::unique_ptr<TMessageList> InFolder(int32_t idFolder)
  {
    auto List = std::make_unique<TMessageList>(Vault.DB());
    List->LoadFromFolder(idFolder, false);
    return List;
  }

public:
  // The order of these members matters: C++ builds them from top to bottom and destroys them in
  // reverse, so both lists are gone before the vault whose database they use.
  TTestLanguage Language{{}, {{6000, "Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive"}}};
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMessageList Messages{Vault.DB()};
  TMailAccount* Home = nullptr;
  TMailAccount* Work = nullptr;
};

// The blank that starts a continuation counts towards its 75 characters. 151 characters thus
// become 75, then a blank and 74, then a blank and the last 2 (75 + 74 + 2 = 151).
TEST(InvitationAnswerLines, LongLinesAreFoldedAfterTheSeventyFifthCharacter)
{
  const QString L75(75, u'x'), L76(76, u'y'), L151(151, u'z');
  EXPECT_EQ(FoldCalendarLines({L75}), QStringList{L75});
  EXPECT_EQ(FoldCalendarLines({L76}), QStringList({QString(75, u'y'), " y"}));
  EXPECT_EQ(FoldCalendarLines({L151}), QStringList({QString(75, u'z'), " " + QString(74, u'z'), " zz"}));
  // With two folded lines joined, unfolding must remove only the breaks followed by a blank and
  // keep the one between the z line and the y line.
  EXPECT_EQ(UnfoldCalendarLines(FoldCalendarLines({L151, L76}).join("\r\n")), QStringList({L151, L76}));
}

TEST(InvitationAnswerLines, TheAttendeesOwnLineGetsTheStatusAndKeepsItsOtherParameters)
{
  // The functions work on whole lines, so the request is unfolded before it is passed in.
  const QStringList Unfolded = UnfoldCalendarLines(QString::fromUtf8(Request));
  const struct
  {
    const char* Name;
    QString Address, Status;
    QString Expected;
  } Cases[] = {
    {"named without a status", "b@example.com", "ACCEPTED",
     "ATTENDEE;RSVP=TRUE;TYPE=INDIVIDUAL;CN=Bee;PARTSTAT=ACCEPTED:mailto:b@example.com"},
    {"its status replaced", "a@example.com", "DECLINED", "ATTENDEE;ROLE=CHAIR;PARTSTAT=DECLINED:mailto:a@example.com"},
    {"not named: added after BEGIN", "x@example.com", "TENTATIVE",
     "ATTENDEE;CN=\"Xena\";PARTSTAT=TENTATIVE:mailto:x@example.com"},
  };
  for (const auto& Case : Cases)
  {
    const QStringList Lines = InvitationAnswerLines(Unfolded, Case.Address, "Xena", Case.Status);
    EXPECT_TRUE(Lines.contains("METHOD:REPLY")) << Case.Name;
    EXPECT_FALSE(Lines.contains("METHOD:REQUEST")) << Case.Name;
    EXPECT_TRUE(Lines.contains(Case.Expected)) << Case.Name;
    const QStringList Only = OnlyAttendee(Lines, Case.Address);
    QStringList Attendees = Only.filter(QRegularExpression("^ATTENDEE"));
    EXPECT_EQ(Attendees, QStringList{Case.Expected}) << Case.Name << ": every other attendee goes";
  }
  // An empty name leaves the CN parameter out altogether. The filter keeps each line holding the
  // address, so the comparison also shows that it was added just once.
  EXPECT_EQ(InvitationAnswerLines(Unfolded, "x@example.com", "", "ACCEPTED")
              .filter("x@example.com"),
            QStringList{"ATTENDEE;PARTSTAT=ACCEPTED:mailto:x@example.com"});
}

TEST_F(InvitationAnswerTest, AcceptingSendsAReplyThatPythonReadsAndTakesTheMeetingIn)
{
  TMessage* Invitation = StoreInvitation();
  TAttachment* Invite = Invitation->GetAttachments().GetInviteFor("b@example.com");
  ASSERT_NE(Invite, nullptr);
  // The name is passed empty, so the CN that Python finds in the reply can only come from the
  // attendee line of the request.
  const TInvitationAnswer Answer = AnswerInvitation(Vault.DB(), *Invitation, *Invite, "b@example.com", "", maAccepted);
  ASSERT_NE(Answer.idReply, 0);
  EXPECT_EQ(Answer.idAccount, Work->GetidAccount()) << "answered from the identity the invitation names";
  EXPECT_EQ(Answer.Imported, 1);

  auto Outbox = InFolder(Work->GetSpecialFolders(mftOutbox));
  ASSERT_EQ(Outbox->Count(), 1);
  TMessage& Reply = *Outbox->Get(0);
  EXPECT_TRUE(Reply.GetUnread());
  EXPECT_TRUE(QRegularExpression("^<\\d+@example\\.com>$").match(Reply.GetHeaderValue("Message-ID").trimmed()).hasMatch())
    << Reply.GetHeaderValue("Message-ID").toStdString();
  // Prints one line each for the content type, the addressing headers, the longest body line and
  // the method, then one for each attendee and one for the summary of each event. icalendar gives
  // a list for several attendees but a single value for one, hence the wrapping.
  const QByteArray Read = RunPython(
    "import sys\n"
    "from email import message_from_bytes, policy\n"
    "import icalendar\n"
    "m = message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)\n"
    "print(m.get_content_type(), m.get_param('method'), m.get_content_charset())\n"
    "print(m['From'].addresses[0].addr_spec, m['To'], m['Subject'], m['References'], m['Message-ID'])\n"
    "body = m.get_payload(decode=True)\n"
    "print(max(len(l) for l in body.split(b'\\r\\n')))\n"
    "cal = icalendar.Calendar.from_ical(body)\n"
    "print(cal['METHOD'])\n"
    "for e in cal.walk('VEVENT'):\n"
    "    a = e['ATTENDEE']\n"
    "    a = a if isinstance(a, list) else [a]\n"
    "    for x in a:\n"
    "        print(str(x), x.params.get('PARTSTAT'), x.params.get('CN'), x.params.get('RSVP'))\n"
    "    print(e['SUMMARY'])\n",
    Reply.GetSourceFull());
  const QStringList Out = QString::fromUtf8(Read).split('\n', Qt::SkipEmptyParts);
  // Four fixed lines, one attendee and one summary make six; a second attendee left in the reply
  // would make seven.
  ASSERT_EQ(Out.size(), 6) << Read.toStdString();
  EXPECT_EQ(Out[0], "text/calendar REPLY utf-8");
  // Python accepts several spellings of this header, so the exact text is compared as well.
  EXPECT_EQ(Reply.GetHeaderValue("Content-Type"), "text/calendar; method=REPLY; charset=\"utf-8\"");
  // To is the bare address, without the name Organiser from the invitation's From. The closing
  // bracket begins the reply's own Message-ID, whose number varies.
  EXPECT_TRUE(Out[1].startsWith("b@example.com a@example.com Re: Conference <invite-1@example.com> <"));
  // With its status added, the attendee line has 80 characters, so it is folded into 75 and a
  // continuation holding the last 5.
  EXPECT_EQ(Out[2], "75") << "the 76-character summary line is folded";
  EXPECT_EQ(Out[3], "REPLY");
  EXPECT_EQ(Out[4], "mailto:b@example.com ACCEPTED Bee TRUE") << "only the user's attendee line";
  EXPECT_EQ(Out[5], "Conference about the long agenda of the summer meeting, part two");

  TSyncInfoList Records(Vault.DB(), stImpiCal);
  Records.Load(1, 1);
  // The trail goes from the hash of the UID to the sync record, and from the record's
  // FidLocalRecord to the event, which must exist under that id.
  const int Index = Records.IndexOfSyncInfo(false, GetStrHashInt64(UID));
  ASSERT_GE(Index, 0) << "the meeting's record of type 4 keys it by its UID";
  TTaskList Events(Vault.DB());
  Events.Load(QString::number(Records.Get(Index)->FidLocalRecord));
  ASSERT_EQ(Events.Count(), 1);
  // The invitation is loaded again, so the flag must have been stored and not merely set on the
  // object in memory.
  TMessageList Stored(Vault.DB());
  Stored.Load(QString::number(Invitation->GetidItem()));
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_TRUE(Stored.Get(0)->GetHasProcessedInvite());
}

TEST_F(InvitationAnswerTest, DecliningSendsTheAnswerAndTakesNothingIn)
{
  TMessage* Invitation = StoreInvitation();
  TAttachment* Invite = Invitation->GetAttachments().GetInviteFor("_any_");
  ASSERT_NE(Invite, nullptr);
  const TInvitationAnswer Answer =
    AnswerInvitation(Vault.DB(), *Invitation, *Invite, "ann@home.test", "Ann", maDeclined);
  EXPECT_EQ(Answer.idAccount, Home->GetidAccount());
  EXPECT_EQ(Answer.Imported, 0);
  EXPECT_EQ(InFolder(Home->GetSpecialFolders(mftOutbox))->Count(), 1);
  TSyncInfoList Records(Vault.DB(), stImpiCal);
  Records.Load(1, 1);
  // gtest builds a new fixture for each test, so no record of the accepting test can be counted
  // here.
  EXPECT_EQ(Records.Count(), 0);
}
}  // namespace
