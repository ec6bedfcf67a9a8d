/*
 * Checks who counts as invited to an event or to-do, and when cancelling or changing one asks the
 * user and mails the participants. The fixture swaps the outer ends for hooks: questions go to
 * TInvitePrompt, cancellations are noted in Sent, and the check for a mail account says yes. A
 * test stores items with participants, queues answers and then compares Asked and Sent.
 * SendEventInvites and SendToDoInvites are globals that outlive a test: 0 asks, and for events -1
 * stops the cancellations and 1 sends them unasked.
 */
#include "services/sendmail/MeetingInvites.h"

#include <deque>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/Participant.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

namespace
{
// Answers the Yes/No questions with a "do not show again" box from a queue (Yes, box ticked)
// and records them; without answers it says No.
class TInvitePrompt : public IPrompt
{
public:
  // Keeps the prompt it replaces so that the destructor can put it back; nested prompts must
  // therefore end in reverse order.
  TInvitePrompt() : FPrevious(GetPrompt()) { SetPrompt(this); }
  ~TInvitePrompt() override { SetPrompt(FPrevious); }
  int MessageBox(const QString&, const QString&, int) override { return IDCANCEL; }
  bool ShowMessage(const QString&, const QString& Text, bool& Show) override
  {
    // Noted before the queue is looked at, so a question nobody answers is listed too.
    Asked << Text;
    if (Answers.empty())
      return false;
    const auto [Yes, Tick] = Answers.front();
    Answers.pop_front();
    // Show is written just for a ticked box; otherwise the caller's value stays.
    if (Tick)
      Show = false;
    return Yes;
  }
  // Pairs of Yes and box ticked, used from the front: {false, true} is a No that is to be
  // remembered.
  std::deque<std::pair<bool, bool>> Answers;
  QStringList Asked;

private:
  IPrompt* FPrevious;
};

// One participant of a test item. Sent is kept apart from Status, so two unanswered guests can
// differ in nothing but whether their invitation went out.
struct TPart
{
  const char* Name;
  const char* Email;
  TParticipantStatus Status;
  bool Sent;
};

class MeetingInvitesTest : public ::testing::Test
{
protected:
  MeetingInvitesTest()
  {
    SendEventInvites = SendToDoInvites = 0;
    SetCancelSender([this](TDB&, const QString& IDs, const QString& Recipients, bool, TParticipantList& Cancel) {
      Sent << IDs + " to " + Recipients + QStringLiteral(" (%1)").arg(Cancel.Count());
    });
    SetCanSendMail([](TDB&) { return true; });
  }
  ~MeetingInvitesTest() override
  {
    // The sender captured this, so it has to be taken out before Sent is destroyed.
    SetCancelSender(nullptr);
    SetCanSendMail(nullptr);
    SendEventInvites = SendToDoInvites = 0;
  }
  TDB& DB() { return Vault.DB(); }
  template <typename TItem>
  TItem* WithParticipants(TItem* Item, const QString& Title, std::initializer_list<TPart> Parts)
  {
    Item->SetTitle(Title);
    for (const TPart& Part : Parts)
    {
      TParticipant* P = Item->GetParticipants().AddNew();
      P->SetName(Part.Name);
      P->SetEmail(Part.Email);
      P->SetStatus(Part.Status);
      P->SetInviteSent(Part.Sent);
    }
    // Stored after the participants are added, so the item has its id and its guests before a
    // check looks at it.
    Item->Store(false);
    return Item;
  }
  TTask* Event(const QString& Title, std::initializer_list<TPart> Parts)
  {
    TTask* Task = Events.AddNew();
    Task->SetStartTime(EncodeDateTime(2021, 7, 1, 10, 0, 0, 0));
    Task->SetEndTime(EncodeDateTime(2021, 7, 1, 11, 0, 0, 0));
    return WithParticipants(Task, Title, Parts);
  }
  TToDo* ToDo(const QString& Title, std::initializer_list<TPart> Parts)
  {
    return WithParticipants(ToDos.AddNew(), Title, Parts);
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  // Text 948 is cut at the bars: its third piece is the cancel question, with the item's title put
  // in for %s.
  TTestLanguage Language{{}, {{948, "a|b|Cancel %s?|Update %s?"}}};
  TModelTestVault Vault;
  // Both lists take the database in their initialisers, so they must stay declared after Vault.
  TTaskList Events{Vault.DB()};
  TToDoList ToDos{Vault.DB()};
  TInvitePrompt Prompt;
  QStringList Sent;
};

// Without a sent invitation a tentative guest counts as invited, but an unanswered one does not.
// With true as second argument all four stored items count, even the one that everybody declined.
TEST_F(MeetingInvitesTest, WhoCountsAsInvitedAndWhoNeedsAnUpdate)
{
  const struct
  {
    const char* Name;
    std::initializer_list<TPart> Parts;
    bool Invited, NeedsUpdate;
  } Cases[] = {
    {"all declined", {{"A", "a@x.example", tpsDeclined, true}, {"B", "b@x.example", tpsDeclined, false}}, false, true},
    {"unanswered, never sent", {{"A", "a@x.example", tpsNeedsAction, false}}, false, true},
    {"unanswered, sent", {{"A", "a@x.example", tpsNeedsAction, true}}, true, true},
    {"tentative", {{"A", "a@x.example", tpsTentative, false}}, true, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTask* Item = Event(Case.Name, Case.Parts);
    EXPECT_EQ(CheckTaskInvited(Item, false), Case.Invited);
    EXPECT_TRUE(CheckTaskInvited(Item, true));
    EXPECT_EQ(CheckNeedInviteUpdate(Item), Case.NeedsUpdate);
    // A Yes is queued even where no question is expected, so a wrong question would show up in
    // Sent. The assignment also discards an answer left over from the case before.
    Prompt.Answers = {{true, false}};
    CheckAndCancelTask(*Item, false, false);
    EXPECT_EQ(Sent.size(), Case.Invited ? 1 : 0) << "all declined: nothing is offered";
    Sent.clear();
  }
  // Neither an item that was not stored nor a null pointer counts as invited, even with true.
  TTask Unstored(&Events);
  EXPECT_FALSE(CheckTaskInvited(&Unstored, true));
  EXPECT_FALSE(CheckTaskInvited(nullptr, true));
}

// "Don't ask again" with No stops the event cancellations for the run; to-dos are still asked.
TEST_F(MeetingInvitesTest, ATickedNoStopsEventCancellationsButNotToDos)
{
  TTask* First = Event("Review", {{"Smith, John", "john@x.example", tpsAccepted, true}});
  TTask* Second = Event("Retro", {{"", "ann@x.example", tpsAccepted, true}});
  TToDo* Task = ToDo("Prepare", {{"Ann", "ann@x.example", tpsAccepted, true}});
  Prompt.Answers = {{false, true}};
  CheckAndCancelTask(*First, false, false);
  CheckAndCancelTask(*Second, false, false);
  // The second event was passed over without a question, not asked and answered No.
  EXPECT_EQ(Prompt.Asked, QStringList{"Cancel Review?"});
  EXPECT_EQ(SendEventInvites, -1);
  Prompt.Answers = {{true, false}};
  CheckAndCancelTask(*Task, false, false);
  EXPECT_EQ(Prompt.Asked.last(), "Cancel Prepare?");
  ASSERT_EQ(Sent.size(), 1);
  // "Smith, John" is written as Smith John below, since a comma separates the recipients.
  EXPECT_EQ(Sent[0], QString::number(Task->GetidItem()) + " to Ann <ann@x.example> (1)");

  // The queue is empty by now and a question would get a No, so the new entry in Sent shows that
  // nothing was asked.
  SendEventInvites = 1;  // always, for events
  CheckAndCancelTask(*First, false, false);
  EXPECT_EQ(Sent.last(), QString::number(First->GetidItem()) + " to Smith John <john@x.example> (1)");
}

TEST_F(MeetingInvitesTest, CancellingByIdsAsksOncePerInvitedItem)
{
  const TTask* Meeting = Event("Review", {{"", "a@x.example", tpsAccepted, true}});
  const TTask* Declined = Event("Lunch", {{"", "b@x.example", tpsDeclined, true}});
  const TToDo* Task = ToDo("Prepare", {{"", "c@x.example", tpsTentative, false}});
  Prompt.Answers = {{true, false}, {true, false}};
  EXPECT_TRUE(CheckAndCancelTasksByIDs(DB(), QStringList{QString::number(Meeting->GetidItem()),
                                                         QString::number(Declined->GetidItem()),
                                                         QString::number(Task->GetidItem())}
                                               .join(',')));
  // The to-do is asked about before the event although its id comes last in the list. The declined
  // lunch uses up no answer, so two are enough.
  EXPECT_EQ(Prompt.Asked, (QStringList{"Cancel Prepare?", "Cancel Review?"}));
  EXPECT_EQ(Sent, (QStringList{QString::number(Task->GetidItem()) + " to c@x.example (1)",
                               QString::number(Meeting->GetidItem()) + " to a@x.example (1)"}));
}

// The result is IDYES or IDNO for a question that was put and -1 when there was none to put, so
// callers can tell a No from silence.
TEST_F(MeetingInvitesTest, UpdatesAreAskedOnlyOfTheOrganisersOwnMeetings)
{
  TTask* Mine = Event("Mine", {{"A", "a@x.example", tpsNeedsAction, false}});
  Prompt.Answers = {{true, false}};
  EXPECT_EQ(CheckAndAskForUpdate(Mine, false), IDYES);
  EXPECT_EQ(CheckAndAskForUpdate(Mine, false), IDNO) << "unanswered: No";
  EXPECT_EQ(CheckAndAskForUpdate(Mine, true), -1) << "nobody invited yet: nothing to cancel";

  TTask* Theirs = Event("Theirs", {{"A", "a@x.example", tpsAccepted, true}});
  // An organizer with another address makes the meeting somebody else's: -1, though its guest has
  // accepted and was sent the invitation.
  Theirs->SetOrganizerEMail("boss@elsewhere.example");
  Theirs->Store(false);
  EXPECT_EQ(CheckAndAskForUpdate(Theirs, true), -1);

  // The same item gave IDYES above, so the account check alone makes the difference.
  SetCanSendMail([](TDB&) { return false; });
  EXPECT_EQ(CheckAndAskForUpdate(Mine, false), -1) << "no account can send";
}

// With true the list names John alone, who has accepted and was sent the invitation. With false
// everybody is added after the text already in the string, joined by commas; a guest without a
// name appears as the bare address.
TEST_F(MeetingInvitesTest, RecipientsOfAnUpdatedInvitation)
{
  TTask* Item = Event("Plan", {{"Smith, John", "john@x.example", tpsAccepted, true},
                               {"", "ann@x.example", tpsDeclined, false},
                               {"Bo", "bo@x.example", tpsNeedsAction, false}});
  QString Invited;
  PrepareTaskToUpdateInvite(*Item, true, Invited);
  EXPECT_EQ(Invited, "Smith John <john@x.example>");
  QString All = "first@x.example";
  PrepareTaskToUpdateInvite(*Item, false, All);
  EXPECT_EQ(All, "first@x.example,Smith John <john@x.example>,ann@x.example,Bo <bo@x.example>");
  // After the two calls the flags are set on all three guests, including the two whose invitation
  // had not been sent before.
  for (int I = 0; I < Item->GetParticipants().Count(); ++I)
    EXPECT_TRUE(Item->GetParticipants().Items(I)->FInviteSent && Item->GetParticipants().Items(I)->FInviteAsked);
}
}
