/*
 * Feeds mails with a calendar part to the message window and checks its invitation bar, the
 * answers sent and the meeting in the vault. Small builders put an event into a calendar and the
 * calendar into a mail, which is then stored in Home's Inbox and opened. A cancellation or an
 * answer needs the meeting in the vault first, so those tests import it before opening the mail.
 * The accounts that send answers are collected in SentFrom through a static hook, which is cleared
 * after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "ComposeVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/crypto/ContentHash.h"
#include "mail/ui/MessageForm.h"
#include "model/items/SyncInfo.h"
#include "model/types/Participant.h"
#include "model/types/TaskList.h"
#include "services/ical/iCalCodecs.h"
#include "services/ical/iCalFileImport.h"

using namespace ZelkTest;

// The message window's invitation bar: an invitation answered from the identity it names, a
// cancellation applied in two steps, an answer applied to the meeting it names, and the
// summary of a message without a body of its own.
namespace
{
// Both invited addresses belong to accounts of the fixture: Ann's to Home, Bee's to Work. The UID
// is what later cancellations and answers use to name this meeting.
const QByteArray Meeting = "BEGIN:VEVENT\r\n"
                           "ORGANIZER;CN=Org:mailto:org@example.com\r\n"
                           "ATTENDEE;CN=Ann;ROLE=REQ-PARTICIPANT:mailto:ann@home.test\r\n"
                           "ATTENDEE;CN=Bee;ROLE=OPT-PARTICIPANT:mailto:b@example.com\r\n"
                           "DTSTAMP:20261101T090000Z\r\n"
                           "DTSTART:20261130T090000Z\r\n"
                           "DTEND:20261130T100000Z\r\n"
                           "SUMMARY:Budget review\r\n"
                           "UID:budget-7@example.com\r\n"
                           "END:VEVENT\r\n";

// Event has to end with a line break, because the calendar's closing line is appended straight
// after it.
QByteArray Calendar(const QByteArray& Method, const QByteArray& Event = Meeting)
{
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nMETHOD:" + Method + "\r\n" + Event +
         "END:VCALENDAR\r\n";
}

// A message from From with a short text and the calendar attached, or the calendar alone as its
// one part.
QByteArray CalendarMessage(const QByteArray& From, const QByteArray& Method, const QByteArray& Ics,
                           bool WithText = true)
{
  const QByteArray Head = "From: " + From + "\r\nTo: ann@home.test\r\nSubject: Budget review\r\n"
                                            "Message-ID: <m-" + Method.toLower() + "@example.com>\r\nMIME-Version: 1.0\r\n";
  const QByteArray Part = "Content-Type: text/calendar; method=" + Method +
                          "; charset=utf-8; name=\"invite.ics\"\r\nContent-Disposition: attachment; "
                          "filename=\"invite.ics\"\r\n\r\n" + Ics;
  // Head ends without a blank line, so Part's header lines continue the message's own header and
  // the calendar becomes its whole body.
  if (!WithText)
    return Head + Part;
  return Head + "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
                "See the meeting.\r\n--b1\r\n" + Part + "--b1--\r\n";
}

class MessageFormInviteTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    TMessageForm::MailWindowBounds = {};
    Home = AddComposeAccount(Vault.DB(), "Home", {{"Ann", "ann@home.test"}});
    Work = AddComposeAccount(Vault.DB(), "Work", {{"Will", "w@work.test"}, {"Bee", "b@example.com"}});
    TMessageForm::OnSendAnswer = [this](TMailAccount& Account) { SentFrom << Account.GetidAccount(); };
  }
  void TearDown() override
  {
    CloseMessages();
    // The hook is static and captures this fixture, so it has to be gone before the fixture is.
    TMessageForm::OnSendAnswer = nullptr;
  }
  // The stored message in Home's Inbox, open with its body shown.
  TMessageForm* Open(const QByteArray& Source)
  {
    const int64_t id = StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox, Source);
    TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
    // Open returns a value, so it can't use ASSERT; a null form is reported here and the callers
    // stop on it.
    EXPECT_TRUE(Form);
    if (Form)
      WaitShown(Form);
    return Form;
  }
  static void WaitShown(TMessageForm* Form)
  {
    // Lets queued events run first, since a timer that has not been started yet is inactive too
    // and would end the wait at once.
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([Form] { return !Form->ShowBodyTimer.isActive(); }, 5000));
  }
  // The meeting taken in from its invitation, as accepting it does; its id.
  int64_t ImportMeeting(const QByteArray& Event = Meeting)
  {
    QBuffer Data;
    Data.setData(Calendar("REQUEST", Event));
    Data.open(QIODevice::ReadOnly);
    EXPECT_NE(ImportiCal(Vault.DB(), Data, true, "ann@home.test", "Ann"), 0);
    TSyncInfoList Records(Vault.DB(), stImpiCal);
    Records.Load(1, 1);
    // Takes the last record as the one just imported, and gives 0 when there is none, which
    // callers can test for.
    return Records.Count() ? Records.Get(Records.Count() - 1)->FidLocalRecord : 0;
  }
  // Loads anew from the vault on each call; a deleted meeting gives an empty list and not null.
  std::unique_ptr<TTaskList> Stored(int64_t idEvent)
  {
    auto List = std::make_unique<TTaskList>(Vault.DB());
    List->Load(QString::number(idEvent));
    return List;
  }
  static QList<bool> Buttons(TMessageForm* Form)
  {
    // isVisibleTo leaves out whether the panel itself is shown, so this is each button's own
    // state, in the order accept, tentative, reject.
    return {Form->AcceptEventBtn->isVisibleTo(Form->EventPnl), Form->TentEventBtn->isVisibleTo(Form->EventPnl),
            Form->RejectEventBtn->isVisibleTo(Form->EventPnl)};
  }

  TTestLanguage Language{{21, 22, 6122, 6123, 6124, 6126, 6128, 6129, 6130, 6131, 6132, 6133, 6134, 6178, 6190,
                          6191, 6192, 6193, 6194},
                         {{6179, "accepted|tentative|declined"},
                          {6000, "Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive"}}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TComposeAccount Home, Work;
  QList<int32_t> SentFrom;
};

TEST_F(MessageFormInviteTest, AnInvitationIsAnsweredFromTheIdentityItNamesAndThenShowsNoButtons)
{
  // Only Work's second identity is invited.
  QByteArray ForBee = Meeting;
  // The text has to match Ann's line in Meeting exactly; otherwise nothing is replaced and Home's
  // identity stays invited too.
  ForBee.replace("ATTENDEE;CN=Ann;ROLE=REQ-PARTICIPANT:mailto:ann@home.test\r\n", "");
  TMessageForm* Form = Open(CalendarMessage("Org <org@example.com>", "REQUEST", Calendar("REQUEST", ForBee)));
  ASSERT_TRUE(Form);
  ASSERT_TRUE(Form->EventPnl->isVisibleTo(Form));
  EXPECT_EQ(Form->EventLab->text(), "T6122");
  EXPECT_EQ(Buttons(Form), QList<bool>({true, true, true}));
  EXPECT_EQ(Form->TextMem->toPlainText(), "See the meeting.") << "a message with a text keeps it";

  Form->AcceptEventBtn->click();
  // The mail lies in Home's Inbox, yet Work sends the answer, since the attendee's address decides
  // and not the folder.
  EXPECT_EQ(SentFrom, QList<int32_t>{Work.idAccount});
  ASSERT_EQ(StoredInFolder(Vault.DB(), Work.Outbox), 1);
  EXPECT_EQ(StoredInFolder(Vault.DB(), Home.Outbox), 0);
  TMessageList Outbox(Vault.DB());
  Outbox.LoadFromFolder(Work.Outbox, false);
  EXPECT_EQ(Outbox.Get(0)->GetFromAddress(), "b@example.com");
  EXPECT_EQ(Outbox.Get(0)->GetHeaderValue("To").trimmed(), "org@example.com");
  EXPECT_TRUE(Form->EventPnl->isVisibleTo(Form));
  EXPECT_EQ(Form->EventLab->text(), "T6126");
  EXPECT_EQ(Buttons(Form), QList<bool>({false, false, false}));
  TSyncInfoList Records(Vault.DB(), stImpiCal);
  Records.Load(1, 1);
  // Accepting also takes the meeting in: its sync record is found by the hash of the UID. With
  // true instead of false, as used further down, the lookup goes by the local id.
  EXPECT_GE(Records.IndexOfSyncInfo(false, GetStrHashInt64("budget-7@example.com")), 0);
}

TEST_F(MessageFormInviteTest, ACancellationMarksTheMeetingFirstAndDeletesItOnTheSecondClick)
{
  const int64_t idEvent = ImportMeeting();
  ASSERT_NE(idEvent, 0);
  TMessageForm* Form = Open(CalendarMessage("org@example.com", "CANCEL", Calendar("CANCEL")));
  ASSERT_TRUE(Form);
  ASSERT_TRUE(Form->EventPnl->isVisibleTo(Form));
  EXPECT_EQ(Form->EventLab->text(), "T6191");
  // A cancellation uses the reject button alone, and its caption tells the step: t22 marks the
  // meeting, t6193 deletes it.
  EXPECT_EQ(Buttons(Form), QList<bool>({false, false, true}));
  EXPECT_EQ(Form->RejectEventBtn->text(), "t22");

  Form->RejectEventBtn->click();
  WaitShown(Form);
  ASSERT_EQ(Stored(idEvent)->Count(), 1);
  EXPECT_TRUE(Stored(idEvent)->Items(0)->GetOrganizerCancelled());
  EXPECT_TRUE(Stored(idEvent)->Items(0)->GetTitleHTML().startsWith("<b>T6194: </b>"));
  EXPECT_EQ(Buttons(Form), QList<bool>({false, false, true})) << "the second step is still to come";
  EXPECT_EQ(Form->RejectEventBtn->text(), "t6193");

  Form->RejectEventBtn->click();
  WaitShown(Form);
  EXPECT_EQ(Stored(idEvent)->Count(), 0) << "deleted";
  EXPECT_FALSE(Form->EventPnl->isVisibleTo(Form)) << "nothing is left to apply it to";
}

TEST_F(MessageFormInviteTest, AnAnswerIsAppliedToTheMeetingOrTheOccurrenceItNames)
{
  // The three answers name the same UID. The first matches the meeting as imported, the second the
  // record rekeyed to its 30 November occurrence, and the third names 7 December, for which there
  // is no record, so no bar may appear.
  const struct
  {
    const char* Name;
    QByteArray Recurrence;
    bool KeyedOccurrence;
    bool Bar;
  } Cases[] = {
    {"the whole meeting", "", false, true},
    {"an occurrence the vault keys", "RECURRENCE-ID:20261130T090000Z\r\n", true, true},
    {"an occurrence the vault does not know", "RECURRENCE-ID:20261207T090000Z\r\n", false, false},
  };
  for (const auto& Case : Cases)
  {
    // Records from the case before would still carry the same UID and could be mistaken for those
    // of the meeting imported next.
    Vault.DB().ExecWriteSQL(1, "delete from SyncInfoView", false);
    const int64_t idEvent = ImportMeeting();
    if (Case.KeyedOccurrence)
    {
      TSyncInfoList Records(Vault.DB(), stImpiCal);
      Records.Load(1, 1);
      // The record keys the meeting by one of its occurrences, as a changed occurrence is keyed.
      const int Index = Records.IndexOfSyncInfo(true, idEvent);
      ASSERT_GE(Index, 0);
      // The key is built from the same occurrence and UID that this case's answer carries, so that
      // the lookup can match.
      Records.Get(Index)->SetidRecord(iCalObj::EventRemoteKey("20261130T090000Z", "budget-7@example.com"));
      Records.Store(false, false);
    }
    QByteArray Answer = "BEGIN:VEVENT\r\nORGANIZER:mailto:ann@home.test\r\n"
                        "ATTENDEE;PARTSTAT=TENTATIVE:mailto:carl@example.com\r\nUID:budget-7@example.com\r\n" +
                        Case.Recurrence + "DTSTAMP:20261102T090000Z\r\nEND:VEVENT\r\n";
    TMessageForm* Form = Open(CalendarMessage("carl@example.com", "REPLY", Calendar("REPLY", Answer)));
    ASSERT_TRUE(Form) << Case.Name;
    EXPECT_EQ(Form->EventPnl->isVisibleTo(Form), Case.Bar) << Case.Name;
    if (Case.Bar)
    {
      // The word is the second part of text 6179, picked by the answer's PARTSTAT=TENTATIVE.
      EXPECT_EQ(Form->EventLab->text(), "tentative") << Case.Name;
      EXPECT_EQ(Buttons(Form), QList<bool>({false, false, true})) << Case.Name;
      Form->RejectEventBtn->click();
      WaitShown(Form);
      auto Event = Stored(idEvent);
      ASSERT_EQ(Event->Count(), 1) << Case.Name;
      // Carl is not among the attendees of Meeting, so he can be found here only because the
      // answer was applied.
      TParticipantList& Participants = Event->Items(0)->GetParticipants();
      bool Tentative = false;
      for (int I = 0; I < Participants.Count(); ++I)
        Tentative = Tentative || (Participants.Items(I)->FEmail == "carl@example.com" &&
                                  Participants.Items(I)->FStatus == tpsTentative);
      EXPECT_TRUE(Tentative) << Case.Name;
      EXPECT_EQ(Form->EventLab->text(), "T6190") << Case.Name;
      EXPECT_EQ(Buttons(Form), QList<bool>({false, false, false})) << Case.Name;
    }
    CloseMessages();
  }
}

TEST_F(MessageFormInviteTest, AnInvitationWithoutABodyOfItsOwnShowsItsSummary)
{
  TMessageForm* Form =
    Open(CalendarMessage("Org <org@example.com>", "REQUEST", Calendar("REQUEST"), false));
  ASSERT_TRUE(Form);
  ASSERT_TRUE(Form->EventPnl->isVisibleTo(Form));
  const QStringList Lines = Form->TextMem->toPlainText().split('\n');
  // Stops here on a short text, since the checks below index lines up to 5.
  ASSERT_GE(Lines.size(), 7);
  EXPECT_EQ(Lines[0], "T6128");
  EXPECT_EQ(Lines[1], "T6129 Budget review");
  EXPECT_TRUE(Lines[3].startsWith("T6131 ")) << Lines[3].toStdString();
  EXPECT_TRUE(Lines[4].contains("ann@home.test")) << Lines[4].toStdString();
  EXPECT_EQ(Lines[5], "T6133 Org");
}
}  // namespace
