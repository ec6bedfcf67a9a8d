/*
 * Each test stores a message, applies commands to it with FollowUpMessage and loads the outcome
 * again through a new list, so what is checked is what reached the vault. The fixture supplies the
 * account, the language texts, a settable clock and the switch that makes follow-ups to-dos. With
 * that switch off, the same commands work on the message's own flag instead. CheckedFollowUp is
 * tested as the way back, from a due date to the menu item.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/settings/Params.h"
#include "mail/FollowUp.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Reminder.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

// Follow-up flags of a stored message as the message window's menu sets them, read back from
// the vault: the dates each command gives on the days of a week in May 2024 (Monday the 13th),
// a reminder that keeps its distance to the due date, completing and clearing, and the title's
// link back to the message.
namespace
{
TDateTime May2024(int Day, int Hour = 0)
{
  return TDateTime::FromQDate(QDate(2024, 5, Day), QTime(Hour, 0));
}

class FollowUpTest : public ::testing::Test
{
protected:
  // The account is stored before its folders are created and again after them, so that the folder
  // slots set in between are saved too. Stored relies on the inbox slot.
  void SetUp() override
  {
    FAccount = Accounts.AddNew();
    FAccount->SetName("Home");
    FAccount->SetUseGlobalFolders(false);
    FAccount->Store(false);
    FAccount->CreateDefaultFolders();
    FAccount->StoreFolders(false);
    FAccount->Store(false);
  }
  // Account and folder are set before the store, so each message lies in the account's inbox. The
  // subject goes into the source text unencoded, which lets a test put markup in it.
  TMessage& Stored(const QString& Subject = "Offer")
  {
    TMessage* Message = Messages.AddNew();
    Message->SetSourceText("From: a@x.test\r\nTo: b@x.test\r\nSubject: " + Subject.toUtf8() +
                           "\r\nContent-Type: text/plain\r\n\r\nPlease answer by Friday.\r\n");
    Message->SetidAccount(FAccount->GetidAccount());
    Message->SetidFolder(FAccount->GetSpecialFolders(mftInbox));
    Message->Store(false, true, true);
    return *Message;
  }
  // The message's follow-ups as stored.
  std::unique_ptr<TToDoList> FollowUps(TMessage& Message)
  {
    auto List = std::make_unique<TToDoList>(Vault.DB());
    // The lookup goes by the message's id, the same value a follow-up carries as its
    // GetFollowUpID.
    List->LoadFollowUpFor(Message.GetidItem());
    return List;
  }
  // A follow-up without an end gives an empty TDateTime, which the tests compare with for "no
  // date"; otherwise only the day counts, as May2024 gives midnight by default.
  static TDateTime Due(TToDo& ToDo) { return ToDo.FEndTime.IsNone() ? TDateTime() : FollowUpDay(ToDo.GetDueDate()); }
  // Call this before FollowUpMessage, which is passed no date and works from the clock.
  void Today(int Day) { Clock.Set(QDateTime(QDate(2024, 5, Day), QTime(10, 30))); }

  TTestLanguage Language{{}, {{4701, "Call|Forward|Follow up|Read"}}};
  // Members are built in the order declared, and Accounts and Messages take Vault.DB() in their
  // initialisers, so Vault has to stand above them.
  TModelTestVault Vault;
  TTestClock Clock{QDateTime(QDate(2024, 5, 15), QTime(10, 30))};
  TMailAccountList Accounts{Vault.DB()};
  TMessageList Messages{Vault.DB()};
  TMailAccount* FAccount = nullptr;
  // Follow-ups are to-dos while the to-do module is offered; reset to see them without it.
  std::optional<Params::TScopedAllItemsEnabled> ToDos{std::in_place};
};

// "This week" is due on Friday the 17th: from Monday the 13th it starts on the 15th, from
// Wednesday the 15th on the 17th itself. "Next week" runs from Monday the 20th to Friday the 24th,
// also from Sunday the 19th, because the week ends with Sunday.
TEST_F(FollowUpTest, EachCommandSetsTheDatesOfTheFollowUp)
{
  const struct
  {
    const char* Name;
    int Today;  // day of May 2024 (13 Monday … 19 Sunday)
    TFollowUpAction Action;
    int Start;  // 0: none
    int Due;
  } Cases[] = {
    {"today", 15, faToday, 15, 15},
    {"tomorrow", 15, faTomorrow, 16, 16},
    {"this week on Wednesday", 15, faThisWeek, 17, 17},
    {"this week on Monday", 13, faThisWeek, 15, 17},
    {"next week", 15, faNextWeek, 20, 24},
    {"next week on Sunday", 19, faNextWeek, 20, 24},
    {"no date", 15, faNoDate, 0, 0},
  };
  for (const auto& Case : Cases)
  {
    Today(Case.Today);
    // A new message for each row, so no command meets the dates an earlier one left.
    TMessage& Message = Stored(Case.Name);
    ASSERT_TRUE(FollowUpMessage(Message, Case.Action, nullptr)) << Case.Name;
    const auto List = FollowUps(Message);
    ASSERT_EQ(List->Count(), 1) << Case.Name;
    TToDo& FollowUp = *List->Items(0);
    EXPECT_EQ(FollowUpDay(FollowUp.FStartTime), Case.Start ? May2024(Case.Start) : TDateTime()) << Case.Name;
    EXPECT_EQ(Due(FollowUp), Case.Due ? May2024(Case.Due) : TDateTime()) << Case.Name;
    EXPECT_EQ(FollowUp.GetFollowUpID(), Message.GetidItem()) << Case.Name;
  }
}

TEST_F(FollowUpTest, ThisWeekFromFridayOnLeavesANewFlagAtTodayAndAnExistingOneAsItWas)
{
  for (const int Day : {17, 18, 19})
  {
    Today(Day);
    TMessage& Fresh = Stored();
    ASSERT_TRUE(FollowUpMessage(Fresh, faThisWeek, nullptr));
    EXPECT_EQ(Due(*FollowUps(Fresh)->Items(0)), May2024(Day)) << Day;

    // The flag first gets next week's dates, 20 to 24. "This week" then still returns true but
    // must leave both as they are, where a fresh flag gets today.
    TMessage& Flagged = Stored();
    ASSERT_TRUE(FollowUpMessage(Flagged, faNextWeek, nullptr));
    ASSERT_TRUE(FollowUpMessage(Flagged, faThisWeek, nullptr));
    const auto List = FollowUps(Flagged);
    EXPECT_EQ(FollowUpDay(List->Items(0)->FStartTime), May2024(20)) << Day;
    EXPECT_EQ(Due(*List->Items(0)), May2024(24)) << Day;
  }
}

TEST_F(FollowUpTest, AReminderMovesWithTheDueDateAndCompletingClearsIt)
{
  Today(13);
  // The steps below share this one message, and each starts from the due date and reminder the
  // step before has stored.
  TMessage& Message = Stored();
  // Due Monday with a reminder Monday 09:00, set through the dialog's values.
  const TFollowUpValues Monday{"Call", May2024(13), May2024(13), May2024(13, 9), nullptr};
  ASSERT_TRUE(FollowUpMessage(Message, faCustom, &Monday));
  ASSERT_EQ(FollowUps(Message)->Items(0)->GetReminder().GetTime(), May2024(13, 9));

  // "This week" on Monday: start Wednesday, due Friday; the reminder moves by four days.
  ASSERT_TRUE(FollowUpMessage(Message, faThisWeek, nullptr));
  EXPECT_EQ(FollowUps(Message)->Items(0)->GetReminder().GetTime(), May2024(17, 9));
  // Due Wednesday through the dialog keeps the time the dialog gives.
  const TFollowUpValues Wednesday{"Call", May2024(13), May2024(15), May2024(15, 9), nullptr};
  // The due date goes back from the 17th to the 15th. Moving the given reminder by those two days
  // as well would put it on the 13th; the 15th at 09:00 shows that it is taken as given.
  ASSERT_TRUE(FollowUpMessage(Message, faCustom, &Wednesday));
  auto List = FollowUps(Message);
  EXPECT_EQ(Due(*List->Items(0)), May2024(15));
  EXPECT_EQ(List->Items(0)->GetReminder().GetTime(), May2024(15, 9));
  // Tomorrow (Tuesday) from a due Wednesday: one day earlier.
  ASSERT_TRUE(FollowUpMessage(Message, faTomorrow, nullptr));
  EXPECT_EQ(FollowUps(Message)->Items(0)->GetReminder().GetTime(), May2024(14, 9));

  ASSERT_TRUE(FollowUpMessage(Message, faComplete, nullptr));
  List = FollowUps(Message);
  EXPECT_TRUE(List->Items(0)->GetReminder().GetTime().IsNone());
  EXPECT_EQ(List->Items(0)->FCompletion, 100);
  // Completion keeps the due date, Tuesday the 14th, which is tomorrow seen from the 13th passed
  // here.
  EXPECT_EQ(CheckedFollowUp(List->Items(0), May2024(13)), faTomorrow) << "the due date is checked before completion";
}

TEST_F(FollowUpTest, ClearingRemovesTheFollowUpAndAMessageWithoutOneIsLeftAlone)
{
  TMessage& Message = Stored();
  // False means there was nothing to change: clearing must not create a follow-up first. The same
  // command returns true below, once one exists.
  EXPECT_FALSE(FollowUpMessage(Message, faClear, nullptr));
  EXPECT_EQ(FollowUps(Message)->Count(), 0);
  ASSERT_TRUE(FollowUpMessage(Message, faToday, nullptr));
  ASSERT_EQ(FollowUps(Message)->Count(), 1);
  EXPECT_TRUE(FollowUpMessage(Message, faClear, nullptr));
  EXPECT_EQ(FollowUps(Message)->Count(), 0);
}

TEST_F(FollowUpTest, WithoutToDosTheFollowUpIsTheMessagesOwnFlag)
{
  // Ends the scope that offers the to-do module; the assertion after it makes sure the rest really
  // runs without it.
  ToDos.reset();
  ASSERT_FALSE(FollowUpsAreToDos());
  TMessage& Message = Stored();
  // Loads the message into a new list, so a flag changed only in memory and not stored would show
  // up.
  const auto StoredFlag = [&] {
    TMessageList List(Vault.DB());
    List.Load(QString::number(Message.GetidItem()));
    return List.Get(0)->GetFlagged();
  };
  const struct
  {
    TFollowUpAction Action;
    // What FollowUpMessage returns: true only when the flag changes. "Next week" on a flagged
    // message gives false, since the flag holds no dates to move.
    bool Written;
    bool Flagged;
  } Steps[] = {
    {faClear, false, false},  {faComplete, false, false}, {faToday, true, true},   {faNextWeek, false, true},
    {faComplete, true, false}, {faNoDate, true, true},    {faClear, true, false},
  };
  // The order of the rows matters, as each starts from the flag the previous one left.
  for (const auto& Step : Steps)
  {
    EXPECT_EQ(FollowUpMessage(Message, Step.Action, nullptr), Step.Written) << Step.Action;
    EXPECT_EQ(Message.GetFlagged(), Step.Flagged) << Step.Action;
    EXPECT_EQ(StoredFlag(), Step.Flagged) << Step.Action;
  }
  EXPECT_EQ(FollowUps(Message)->Count(), 0) << "no to-do nobody could see";
}

TEST_F(FollowUpTest, TheTitleLinksToTheMessageAndShowsItsSubjectAsText)
{
  TMessage& Message = Stored("<b>x</b> & more");
  ASSERT_TRUE(FollowUpMessage(Message, faToday, nullptr));
  const auto List = FollowUps(Message);
  TToDo& FollowUp = *List->Items(0);
  const QString Title = FollowUp.GetTitleHTML();
  EXPECT_TRUE(Title.startsWith("Follow up: <a href=\"zelk://")) << Title.toStdString();
  // The subject's tags must appear escaped as the link's text, directly after the opening tag
  // ends.
  EXPECT_TRUE(Title.contains("\">&lt;b&gt;x&lt;/b&gt; ")) << Title.toStdString();
  EXPECT_FALSE(Title.contains("<b>")) << "the subject is no markup";
  EXPECT_EQ(FollowUpTitleText(Title), "Follow up");
  // The plain title gives the subject back unescaped, without the link.
  EXPECT_EQ(FollowUp.GetTitle(), "Follow up: <b>x</b> & more");
}

// The week runs from Monday the 13th to Sunday the 19th and the next one to the 26th, so the 27th
// is custom. Today and tomorrow come before "this week", and the 14th is custom although it lies
// in this week, because it is past.
TEST_F(FollowUpTest, TheMenuChecksTheItemOfTheDueDatesWeek)
{
  // Wednesday 15 May.
  const struct
  {
    const char* Name;
    int Due;  // day of May 2024, 0 none
    TFollowUpAction Checked;
  } Cases[] = {
    {"today", 15, faToday},       {"tomorrow", 16, faTomorrow}, {"Sunday", 19, faThisWeek},
    {"next Monday", 20, faNextWeek}, {"next Sunday", 26, faNextWeek}, {"in two weeks", 27, faCustom},
    {"overdue", 14, faCustom},    {"no date", 0, faNoDate},
  };
  TToDoList List(Vault.DB());
  for (const auto& Case : Cases)
  {
    TToDo* ToDo = List.AddNew();
    // These to-dos are never stored, and today is passed in, so neither vault contents nor clock
    // decide the answer.
    ToDo->SetDueDate(Case.Due ? May2024(Case.Due) : TDateTime());
    EXPECT_EQ(CheckedFollowUp(ToDo, May2024(15)), Case.Checked) << Case.Name;
  }
  // No follow-up at all is faNone, distinct from faNoDate for one without a due date.
  EXPECT_EQ(CheckedFollowUp(nullptr, May2024(15)), faNone);
}
}
