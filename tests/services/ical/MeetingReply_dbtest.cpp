/*
 * Feeds generated reply and cancellation mails to CheckInvite and reads back what it left behind.
 * A test imports an invitation through ImportiCal, builds a mail for it, hands the mail to
 * CheckInvite and compares three traces: the stored participants, the lines sent to the toast
 * handler and the message's processed flag. The import has to come first, since an answer is
 * matched to a meeting already stored. Toasts add up within one test, so the later size checks
 * count from its start.
 */
#include "services/ical/MeetingReply.h"

#include <QBuffer>
#include <QProcess>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Participant.h"
#include "model/types/TaskList.h"
#include "services/ical/iCalFileImport.h"

using namespace ZelkTest;

// Answers and cancellations arriving by mail for a meeting the user organised, written by
// Python's email package and python3-icalendar.
namespace
{
// The checks are EXPECTs because a gtest ASSERT cannot leave a function that returns a value.
// After a failure the caller therefore goes on with whatever the script printed, perhaps nothing.
QByteArray Python(const QStringList& Arguments)
{
  QProcess Process;
  Process.start(QStringLiteral("/usr/bin/python3"),
                QStringList{FixturePath(QStringLiteral("services/fixtures/meeting_mail.py"))} + Arguments);
  EXPECT_TRUE(Process.waitForFinished(60000)) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
  return Process.readAllStandardOutput();
}

class MeetingReplyTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The default folders must exist before Mail is used, which files its messages in this
    // account's inbox. The identity's address is the one the cancellation test looks itself up by.
    Account = Accounts.AddNew();
    Account->CreateDefaultFolders();
    Account->GetDefIdentity()->SetEmail("me@example.com");
    Account->Store(false);
    Account->GetIdentities().Store(false);
    Account->StoreFolders(false);
    // The handler keeps a pointer to this fixture, so it must not outlive it; the destructor takes
    // it out again.
    SetMeetingToastHandler([this](const QString& Line) { Toasts << Line; });
  }
  ~MeetingReplyTest() override { SetMeetingToastHandler(nullptr); }

  TDB& DB() { return Vault.DB(); }
  // The meeting imported from an invitation; its id.
  int64_t ImportMeeting(bool Occurrence = false)
  {
    QBuffer Stream;
    Stream.setData(Python(Occurrence ? QStringList{"invite", "occurrence"} : QStringList{"invite"}));
    Stream.open(QIODevice::ReadOnly);
    // Counting before and after shows that the import added a row of its own, also when a meeting
    // is already stored.
    const int64_t Before = DB().ReadFieldAsInt64("select count(*) from Tasks");
    EXPECT_EQ(ImportiCal(DB(), Stream, false, {}, {}), 1);
    EXPECT_EQ(DB().ReadFieldAsInt64("select count(*) from Tasks"), Before + 1);
    // The new row is the one whose id is not yet in Known. After a first import with id 5 the
    // condition reads "not in(0,5)"; the leading 0 keeps the list valid while Known is empty.
    // Tasks stored by another way than this method would confuse the search.
    const int64_t id =
      DB().ReadFieldAsInt64("select idTask from Tasks where idTask not in(0" + Known.join(QString()) + ")");
    Known << "," + QString::number(id);
    return id;
  }
  TMessage* Mail(const QStringList& Arguments)
  {
    TMessage* Message = Messages.AddNew();
    // Arguments follow the script's "mail" command in order, so their positions matter; a fifth
    // one, "occurrence", aims the answer at a single occurrence.
    Message->SetSourceText(Python(QStringList{"mail"} + Arguments));
    Message->SetidAccount(Account->GetidAccount());
    Message->SetidFolder(Account->GetSpecialFolders(mftInbox));
    Message->Store(false, true, true);
    return Message;
  }
  // The meeting read again: "address status optional" per participant, and its flags.
  QStringList Participants(int64_t id, bool* Cancelled = nullptr)
  {
    // A fresh list is loaded so that the result shows what was stored, not what an object in
    // memory still holds.
    TTaskList List(DB());
    List.Load(QString::number(id));
    EXPECT_EQ(List.Count(), 1);
    // EXPECT does not stop the method, so a missing meeting has to be caught before Items(0) is
    // used.
    if (List.Count() == 0)
      return {};
    if (Cancelled)
      *Cancelled = List.Items(0)->GetOrganizerCancelled();
    QStringList Result;
    TParticipantList& All = List.Items(0)->GetParticipants();
    for (int I = 0; I < All.Count(); ++I)
      Result
        << QString("%1 %2 %3").arg(All.Items(I)->FEmail).arg(int(All.Items(I)->FStatus)).arg(All.Items(I)->FOptional);
    return Result;
  }

  // Vault stays the first member: Accounts and Messages are built from DB(), and members are
  // initialised in the order of their declaration.
  TModelTestVault Vault;
  TTestLanguage Language{{6194, 6196}, {{6179, "yes|maybe|no"}}};
  TMailAccountList Accounts{DB()};
  TMailAccount* Account = nullptr;
  TMessageList Messages{DB()};
  QStringList Toasts;
  QStringList Known;  // ",id" of each imported meeting
};

TEST_F(MeetingReplyTest, AnAcceptingReplyIsRecordedOnceOnItsAttendee)
{
  const int64_t id = ImportMeeting();
  TMessage* Reply = Mail({"REPLY", "ann@example.org", "ann@example.org", "ACCEPTED"});
  CheckInvite(*Reply);
  EXPECT_EQ(Participants(id), QStringList({QString("ann@example.org %1 0").arg(int(tpsAccepted))}));
  EXPECT_EQ(Toasts, QStringList({"yes=Ann Lee <ann@example.org>"}));
  EXPECT_TRUE(Reply->GetHasProcessedInvite());
  // Loading the message anew proves that the flag was stored as well as set on the object.
  TMessageList Stored(DB());
  Stored.Load(QString::number(Reply->GetidItem()));
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_TRUE(Stored.Get(0)->GetHasProcessedInvite());

  CheckInvite(*Reply);
  EXPECT_EQ(Toasts.size(), 1) << "a processed message is not looked at again";
  EXPECT_EQ(Participants(id).size(), 1);
}

TEST_F(MeetingReplyTest, AReplyForOneOccurrenceFindsTheOccurrenceByItsRecurrenceValue)
{
  const int64_t Series = ImportMeeting();
  const int64_t Occurrence = ImportMeeting(true);
  ASSERT_NE(Series, Occurrence);
  // Both imports carry the same attendee, so only the recurrence value can steer the answer: Ann
  // declines the occurrence and still owes an answer for the series.
  CheckInvite(*Mail({"REPLY", "ann@example.org", "ann@example.org", "DECLINED", "occurrence"}));
  EXPECT_EQ(Participants(Occurrence), QStringList({QString("ann@example.org %1 0").arg(int(tpsDeclined))}));
  EXPECT_EQ(Participants(Series), QStringList({QString("ann@example.org %1 0").arg(int(tpsNeedsAction))}));
}

TEST_F(MeetingReplyTest, ACancellationMarksTheMeetingOnceAndLeavesTheMessageOpen)
{
  const int64_t id = ImportMeeting();
  TMessage* Cancel = Mail({"CANCEL", "chair@example.org", "me@example.com", "ACCEPTED"});
  TAttachment* Attachment = Cancel->GetAttachments().GetCancelFor("me@example.com");
  ASSERT_NE(Attachment, nullptr);
  QString UID, RecurrenceID;
  // UID and RecurrenceID are filled by the call and name the meeting the cancellation is meant
  // for.
  EXPECT_EQ(ReplyValueFor("me@example.com", *Attachment, UID, RecurrenceID), maCancelled);
  EXPECT_EQ(UID, "meeting-7@example.com");

  CheckInvite(*Cancel);
  bool Cancelled = false;
  Participants(id, &Cancelled);
  EXPECT_TRUE(Cancelled);
  EXPECT_EQ(Toasts, QStringList({"T6196=Planning"}));
  EXPECT_FALSE(Cancel->GetHasProcessedInvite());
  TTaskList List(DB());
  List.Load(QString::number(id));
  EXPECT_EQ(List.Items(0)->GetTitleHTML().count("<b>T6194: </b>"), 1);

  // The processed flag is still false here, so it cannot be what stops the second run. The
  // meeting's own cancelled state does, and no second toast appears.
  CheckInvite(*Cancel);
  EXPECT_EQ(Toasts.size(), 1) << "a meeting already cancelled stays as it is";
}

TEST_F(MeetingReplyTest, AnswersFromStrangersAddThemAndEmptyAnswersChangeNothing)
{
  const int64_t id = ImportMeeting();
  CheckInvite(*Mail({"REPLY", "carl@example.org", "carl@example.org", "TENTATIVE"}));
  // Carl was not invited: he is appended after Ann with the optional mark 1, while her entry stays
  // untouched.
  EXPECT_EQ(Participants(id), QStringList({QString("ann@example.org %1 0").arg(int(tpsNeedsAction)),
                                           QString("carl@example.org %1 1").arg(int(tpsTentative))}));
  // NEEDS-ACTION carries no decision, so the message stays unprocessed and the single toast is
  // still Carl's.
  TMessage* NoAnswer = Mail({"REPLY", "ann@example.org", "ann@example.org", "NEEDS-ACTION"});
  CheckInvite(*NoAnswer);
  EXPECT_FALSE(NoAnswer->GetHasProcessedInvite());
  EXPECT_EQ(Toasts.size(), 1);

  // A local-folders message is never looked at.
  TMessage* Local = Mail({"REPLY", "ann@example.org", "ann@example.org", "ACCEPTED"});
  // Account id 1 stands for the local folders. It is set after Mail has stored the message, so
  // CheckInvite goes by the object it is given.
  Local->SetidAccount(1);
  CheckInvite(*Local);
  EXPECT_EQ(Toasts.size(), 1);
}
}
