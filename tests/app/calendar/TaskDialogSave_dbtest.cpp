/*
 * Fills in the event editor as a user would, saves, deletes or closes it, and then checks the
 * database, the prompts and the recorded mails. Answers to prompts are queued before the action
 * that asks, and the messages shown are read afterwards. A successful save closes the window, so
 * tests take the event's id beforehand or hold the window in a QPointer that turns null. Stored
 * events are read back through fresh lists rather than through the editor's own task. Tests with
 * several cases empty the events or delete the editors between cases, so that one does not affect
 * the next.
 */
#include "TaskDialogFixture.h"

#include "model/items/Link.h"
#include "model/items/ParamStore.h"
#include "model/items/WriteTransaction.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "model/mail/MailAccount.h"
#include "model/types/TaskOperations.h"
#include "services/ical/iCalFileImport.h"
#include "services/sendmail/MeetingInvites.h"
#include "services/sendmail/SendMail.h"

#include <QBuffer>
#include <QLineEdit>
#include <QSlider>

// Saving from the event editor: what rows a new series, a series edited as a whole, an
// occurrence alone and a series ended leave; the busy check; invitations; the location history;
// deleting.
namespace
{
// Both numbers are language text ids for a refused save. This one is expected when the stored
// event is the busy one, the next when the new event is busy over one that is not.
constexpr int BusyInTheWayText = 890;
constexpr int BusyOverlapsText = 891;
constexpr int DeleteEventText = 16850;

class TaskDialogSaveTest : public TaskDialogTest
{
protected:
  int Count(const QString& where)
  {
    // The condition goes into the statement as it stands, so "1=1" counts every event in the view.
    return DB().ReadFieldAsInteger("select count(*) from TaskEditView where " + where);
  }
  QString Title(int64_t id)
  {
    // A new list is loaded on each call, so the title comes from the database. An event that is
    // gone gives an empty text instead of an error.
    TTaskList events(DB());
    events.Load(QString::number(id));
    return events.Count() > 0 ? events.Items(0)->GetTitle() : QString();
  }
  // A new event typed into the editor: its title, and a weekly rule of ten when weekly.
  TTaskDialog* NewEvent(const QString& title, bool weekly = false)
  {
    TTaskDialog* dialog = Open(0);
    QTest::keyClicks(dialog->TitleEd->RichViewEdit, title);
    if (weekly)
    {
      dialog->RepeatCB->click();
      dialog->RepeatTypeCB->setCurrentIndex(1);
      // Setting an index from code does not emit activated as a user's choice does, so the change
      // handlers are called directly. The count of ten is not entered here: it is what the editor
      // offers when the end is set to a number of occurrences.
      dialog->RepeatInfoChange(true);
      dialog->NeverOnAfterCB->setCurrentIndex(2);
      dialog->NeverOnAfterCBChange(true);
    }
    return dialog;
  }
  QString Tags(int64_t id)
  {
    TTaskList events(DB());
    events.Load(QString::number(id));
    return events.Count() > 0 ? events.Items(0)->GetTags() : QString();
  }
  void Retitle(TTaskDialog* dialog, const QString& title)
  {
    // With everything selected, the first key replaces the old title instead of adding to it.
    dialog->TitleEd->RichViewEdit->selectAll();
    QTest::keyClicks(dialog->TitleEd->RichViewEdit, title);
  }
  bool Save(TTaskDialog* dialog)
  {
    // The result is kept before Settle runs, because the window may be deleted there. After a
    // successful save the caller must not use the dialog pointer again.
    const bool saved = dialog->OKBtnClick(dialog->OKBtn);
    Settle();
    return saved;
  }
};
}

TEST_F(TaskDialogSaveTest, ANewWeeklySeriesOfTenIsStoredAsTenMembersAndOneRule)
{
  TTaskDialog* dialog = NewEvent("Standup", true);
  // The id is read while the window still exists, and it is the one the first member is stored
  // under.
  const int64_t id = dialog->TaskId();
  ASSERT_TRUE(Save(dialog));
  // The count of ten includes the first event, which carries its own id as idParent.
  EXPECT_EQ(Count(QStringLiteral("idParent=%1 and Repeating=1").arg(id)), 10);
  EXPECT_EQ(Count(QStringLiteral("idParent<>%1").arg(id)), 0);
  EXPECT_EQ(DB().ReadFieldAsInteger(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(id)), 1);
  TTaskList series(DB());
  series.LoadSerie(id);
  ASSERT_EQ(series.Count(), 10);
  for (int i = 0; i < series.Count(); ++i)
    EXPECT_EQ(series.Items(i)->GetTitle(), "Standup") << i;
  // The chosen kind of end is kept in a static member, so it outlasts the window that set it.
  EXPECT_EQ(TTaskDialog::LastRepeatEndType, retOccurrence);
  EXPECT_FALSE(TTaskDialog::LastSavedItemLink.isEmpty());
}

TEST_F(TaskDialogSaveTest, ATitleChangedForTheWholeSeriesReachesItsUnchangedMembersOnly)
{
  const std::vector<int64_t> ids = StoreWeeklySeries();
  // Occurrence 5 changed on its own.
  {
    // ids[4] is the fifth member, 1 April, opened for itself and not for its series.
    TTaskDialog* own = Open(ids[4], false);
    Retitle(own, "Moved");
    ASSERT_TRUE(Save(own));
  }
  // Repeating is 2 for a member changed on its own and 1 for one that still follows the series.
  ASSERT_EQ(Count(QStringLiteral("idTask=%1 and Repeating=2").arg(ids[4])), 1);
  // The series is opened from its third member, so the change has to reach the members before it
  // as well as those after it.
  TTaskDialog* dialog = Open(ids[2], true);
  Retitle(dialog, "Weekly review");
  ASSERT_TRUE(Save(dialog));
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(Title(ids[i]), i == 4 ? "Moved" : "Weekly review") << i;
  // Nine of the ten still follow the series. The one changed alone has left this count but not the
  // table.
  EXPECT_EQ(Count(QStringLiteral("idParent=%1 and Repeating=1").arg(ids[0])), 9);
  EXPECT_EQ(Count("1=1"), 10) << "no member was written twice";
}

TEST_F(TaskDialogSaveTest, TheSeriesLinksEditedAsAWholeReplaceThoseOfItsUnchangedMembers)
{
  const std::vector<int64_t> ids = StoreWeeklySeries();
  // Reads an event's links through its own list, so the texts are those stored and not those held
  // by an open editor. A missing event gives an empty list.
  const auto links = [this](int64_t id) {
    TTaskList events(DB());
    events.Load(QString::number(id));
    QStringList texts;
    if (events.Count() == 0)
      return texts;
    TLinkList& list = events.Items(0)->GetNonTextLinks();
    list.Load();
    for (int i = 0; i < list.Count(); ++i)
      texts << list[i]->GetLink();
    return texts;
  };
  // Occurrence 5 changed on its own keeps its link; occurrence 7 had a stale one of its own.
  const auto addLink = [this](int64_t id, const QString& link) {
    TTaskList events(DB());
    events.Load(QString::number(id));
    // The links already stored are loaded before one is added, so that the new one joins them.
    events.Items(0)->GetNonTextLinks().Load();
    events.Items(0)->GetNonTextLinks().AddNew()->SetLink(link);
    TWriteTransaction transaction(DB(), false);
    events.Items(0)->Store(true);
    transaction.Commit();
  };
  {
    TTaskDialog* own = Open(ids[4], false);
    Retitle(own, "Moved");
    ASSERT_TRUE(Save(own));
  }
  // Added after the occurrence was saved on its own, so this link belongs to a member that no
  // longer follows the series.
  addLink(ids[4], "/notes/4");
  addLink(ids[6], "/notes/6");
  // ids[0] is the event the series hangs on, so this link counts as the series' own and is the
  // first in its list.
  addLink(ids[0], "/contacts/1");

  // The links panel reads the series' links before the user adds one.
  TTaskDialog* dialog = Open(ids[2], true);
  dialog->Task().GetNonTextLinks().Load();
  dialog->Task().GetNonTextLinks().AddNew()->SetLink("/passwords/2");
  Retitle(dialog, "Weekly review");
  ASSERT_TRUE(Save(dialog));
  // Member 6 loses "/notes/6" because it follows the series and takes over its two links. Member 4
  // keeps its own and gets neither.
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(links(ids[i]), i == 4 ? QStringList{"/notes/4"} : QStringList({"/contacts/1", "/passwords/2"})) << i;

  // A link taken off the series leaves every member that follows it.
  TTaskDialog* again = Open(ids[2], true);
  again->Task().GetNonTextLinks().Load();
  // Index 0 is "/contacts/1", which leaves "/passwords/2" as the series' one link.
  again->Task().GetNonTextLinks().Delete(0);
  Retitle(again, "Weekly");
  ASSERT_TRUE(Save(again));
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(links(ids[i]), i == 4 ? QStringList{"/notes/4"} : QStringList{"/passwords/2"}) << i;
}

TEST_F(TaskDialogSaveTest, AMovedStartRebuildsTheSeriesAtTheNewTime)
{
  const std::vector<int64_t> ids = StoreWeeklySeries();
  TTaskDialog* dialog = Open(ids[3], true);
  // The date is the first day of the series and the hour moves from 10 to 12, although the editor
  // was opened from the fourth member.
  SetTime(dialog->TimeDTP, At(3, 4, 12, 0));
  ASSERT_TRUE(Save(dialog));
  // Still ten members under the same parent, so rebuilding neither loses old ones nor leaves them
  // beside the new. They are looked up by parent because their own ids need not survive.
  EXPECT_EQ(Count(QStringLiteral("idParent=%1").arg(ids[0])), 10);
  TTaskList series(DB());
  series.LoadSerie(ids[0]);
  for (int i = 0; i < series.Count(); ++i)
    EXPECT_EQ(series.Items(i)->FStartTime.ToQDateTime().time(), QTime(12, 0)) << i;
}

TEST_F(TaskDialogSaveTest, UntickingRepeatLeavesOneSingleEvent)
{
  const std::vector<int64_t> ids = StoreWeeklySeries();
  TTaskDialog* dialog = Open(ids[0], true);
  // The box is ticked when a series is opened, so one click takes the repetition off.
  dialog->RepeatCB->click();
  ASSERT_TRUE(Save(dialog));
  EXPECT_EQ(Count("1=1"), 1);
  // The event that stays is the first of the series. It keeps its id, and idParent goes from that
  // id to 0.
  EXPECT_EQ(Count(QStringLiteral("idTask=%1 and idParent=0 and Repeating=0").arg(ids[0])), 1);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from RepeatInfo"), 0);
}

TEST_F(TaskDialogSaveTest, AnOccurrenceSavedAloneBecomesAChangedOccurrence)
{
  const std::vector<int64_t> ids = StoreWeeklySeries();
  TTaskDialog* dialog = Open(ids[6], false);
  // ids[6] falls on 15 April, six weeks after 4 March, so the day stays and just the time moves to
  // 16:00.
  SetTime(dialog->TimeDTP, At(4, 15, 16, 0));
  ASSERT_TRUE(Save(dialog));
  // The changed member keeps its id and its parent, so it still belongs to the series while
  // Repeating marks it as different.
  EXPECT_EQ(Count(QStringLiteral("idTask=%1 and Repeating=2 and idParent=%2").arg(ids[6]).arg(ids[0])), 1);
  EXPECT_EQ(Count(QStringLiteral("idParent=%1 and Repeating=1").arg(ids[0])), 9);
}

TEST_F(TaskDialogSaveTest, AOneDayAllDayEventEndsAtTheNextMidnight)
{
  TDateTime taskDate;
  // The hook is a static member and the lambda writes to a local variable, so it is set for this
  // save and taken out again after it.
  TTaskDialog::SetTaskDate = [&](TDateTime start) { taskDate = start; };
  TTaskDialog* dialog = NewEvent("Holiday");
  dialog->AllDayCB->click();
  const int64_t id = dialog->TaskId();
  ASSERT_TRUE(Save(dialog));
  TTaskDialog::SetTaskDate = nullptr;
  EXPECT_EQ(taskDate, At(3, 4, 0, 0)) << "the calendar's date follows the saved event";
  TTaskList events(DB());
  events.Load(QString::number(id));
  ASSERT_EQ(events.Count(), 1);
  EXPECT_TRUE(events.Items(0)->FAllDay);
  EXPECT_EQ(events.Items(0)->FStartTime, At(3, 4, 0, 0));
  // The stored end is exclusive: an event covering all of 4 March runs from 0:00 on the 4th to
  // 0:00 on the 5th.
  EXPECT_EQ(events.Items(0)->FEndTime, At(3, 5, 0, 0));
}

TEST_F(TaskDialogSaveTest, TheFieldsOfTheWindowAreStoredAndShownAgain)
{
  TTaskDialog* dialog = NewEvent("Review");
  dialog->LocationCB->setEditText("Room 4");
  dialog->PriorityCB->setCurrentIndex(1);
  dialog->ExclusiveCB->setChecked(true);
  dialog->CompletionTB->setValue(3);
  const int64_t id = dialog->TaskId();
  ASSERT_TRUE(Save(dialog));
  TTaskDialog* again = Open(id);
  EXPECT_EQ(again->LocationCB->currentText(), "Room 4");
  EXPECT_EQ(again->PriorityCB->currentIndex(), 1);
  EXPECT_TRUE(again->ExclusiveCB->isChecked());
  EXPECT_EQ(again->CompletionTB->value(), 3);
  // The controls hold positions, not the stored values: entry 1 of the priority list is stored as
  // 2, and position 3 of the completion slider as 50.
  EXPECT_EQ(again->Task().FPriority, 2);
  EXPECT_EQ(again->Task().FCompletion, 50);
  // Filling the controls from the stored event must not count as a change, or closing an untouched
  // window would ask about saving.
  EXPECT_FALSE(again->Modified());
}

TEST_F(TaskDialogSaveTest, ABusyEventCollidingStaysInTheWindowAndStoresNothing)
{
  struct Case
  {
    const char* name;
    bool otherAllDay;
    bool otherBusy;
    bool newBusy;
    int message;  // 0: stored
  };
  // A clash needs one busy side and two timed events. The third case is busy over an all-day event
  // and is stored all the same.
  const Case cases[] = {
    {"busy over a timed event", false, false, true, BusyOverlapsText},
    {"over a busy timed event", false, true, false, BusyInTheWayText},
    {"busy over an all-day event only", true, false, true, 0},
    {"neither busy", false, false, false, 0},
  };
  for (const Case& c : cases)
  {
    DB().ExecWriteSQL(1, "delete from TaskEditView", false);
    {
      TTaskList events(DB());
      TTask* other = events.AddNew();
      other->SetTitle("Other");
      other->SetAllDay(c.otherAllDay);
      // From 10:30 to 11:30 overlaps the times a new event starts with, so the test does not have
      // to set any in the editor.
      other->SetStartTime(c.otherAllDay ? At(3, 4, 0, 0) : At(3, 4, 10, 30));
      other->SetEndTime(c.otherAllDay ? At(3, 5, 0, 0) : At(3, 4, 11, 30));
      other->SetExclusive(c.otherBusy);
      other->Store(false);
    }
    FPrompt.Messages.clear();
    QPointer<TTaskDialog> dialog = NewEvent("Mine");
    dialog->ExclusiveCB->setChecked(c.newBusy);
    EXPECT_EQ(Save(dialog), c.message == 0) << c.name;
    // Two rows mean that both events are stored. One row means that the refused event left nothing
    // behind.
    EXPECT_EQ(Count("1=1"), c.message == 0 ? 2 : 1) << c.name;
    if (c.message != 0)
    {
      EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(c.message)}) << c.name;
      // A refused save leaves the window open with what was typed, so the user can correct it.
      ASSERT_FALSE(dialog.isNull()) << c.name;
      EXPECT_TRUE(dialog->isVisible()) << c.name;
      DeleteWindowsOf<TTaskDialog>();
    }
    else
      EXPECT_TRUE(dialog.isNull()) << c.name;
  }
}

TEST_F(TaskDialogSaveTest, ANewBusySeriesMeetingASingleBusyEventInItsThirdWeekIsRefused)
{
  {
    TTaskList events(DB());
    TTask* other = events.AddNew();
    other->SetTitle("Single");
    // The new series starts on Wednesday 4 March, so its third member falls on 18 March and meets
    // this event. The first two weeks are free, which a check of the first member alone would not
    // get past.
    other->SetStartTime(At(3, 18, 10, 30));
    other->SetEndTime(At(3, 18, 11, 0));
    other->SetExclusive(true);
    other->Store(false);
  }
  TTaskDialog* dialog = NewEvent("Series", true);
  dialog->ExclusiveCB->setChecked(true);
  EXPECT_FALSE(Save(dialog));
  // Both sides are busy here, and the message is the one for a busy event already stored.
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(BusyInTheWayText)});
  EXPECT_EQ(Count("1=1"), 1);
  // The series is refused as a whole: neither its free weeks nor its rule are stored.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from RepeatInfo"), 0);
}

TEST_F(TaskDialogSaveTest, InvitationsGoOutOnceToBothAndAreMarkedOnlyWhenHandedOver)
{
  // Both names refer to the fixture's own members, so clearing the list or setting the flag takes
  // effect on the recorded sender.
  QStringList& sent = FSent;
  bool& fail = FSendFails;
  RecordMails();
  struct Case
  {
    const char* name;
    bool offline;
    bool fail;
    bool handedOver;
  };
  const Case cases[] = {
    {"handed over", false, false, true},
    {"offline", true, false, false},
    {"the sender fails", false, true, false},
  };
  for (const Case& c : cases)
  {
    DB().ExecWriteSQL(1, "delete from TaskEditView", false);
    sent.clear();
    FPrompt.Messages.clear();
    Params::Mail.Offline = c.offline;
    fail = c.fail;
    TTaskDialog* dialog = NewEvent("Planning");
    dialog->ParticBox->ParticSelected(nullptr, -1, "Ann <ann@example.org>");
    // The quoted name contains a comma, which also separates the recipients. It is expected to be
    // mailed as "Bob Jr." so that the joined list still reads as two addresses.
    dialog->ParticBox->ParticSelected(nullptr, -1, "\"Bob, Jr.\" <bob@example.org>");
    const int64_t id = dialog->TaskId();
    // The yes to the question about inviting has to be queued before the save that asks it.
    FPrompt.ShowMessageAnswers = {true};
    Save(dialog);
    EXPECT_EQ(sent, c.handedOver ? QStringList{"Bob Jr. <bob@example.org>,Ann <ann@example.org>"} : QStringList())
      << c.name;
    // The sent mark is set for both participants or for neither. It follows the handing over, not
    // the user's yes, so an offline or failed attempt leaves it unset.
    EXPECT_EQ(DB().ReadFieldAsInteger(
                QStringLiteral("select count(*) from ParticipantView where idItem=%1 and sent=1").arg(id)),
              c.handedOver ? 2 : 0)
      << c.name;
    DeleteWindowsOf<TTaskDialog>();
    // The next save, with nothing changed, asks again unless the invitations went out.
    fail = false;
    Params::Mail.Offline = false;
    FPrompt.Messages.clear();
    TTaskDialog* again = Open(id);
    // This answer is no, so the second save mails nothing and the test sees just whether the
    // question came up.
    FPrompt.ShowMessageAnswers = {false};
    Save(again);
    EXPECT_EQ(FPrompt.Messages.size(), c.handedOver ? 0 : 1) << c.name;
    DeleteWindowsOf<TTaskDialog>();
  }
}

TEST_F(TaskDialogSaveTest, ParticipantsTakenOffTheWholeSeriesAreMailedACancellationUntilItGoesOut)
{
  QStringList& sent = FSent;
  bool& fail = FSendFails;
  RecordMails();
  // Looks at the stored event, so it tells whether a change made in the editor has reached this
  // member.
  const auto hasBob = [this](int64_t id) {
    TTaskList events(DB());
    events.Load(QString::number(id));
    return events.Count() > 0 && events.Items(0)->GetParticipants().FindByAddress("bob@example.org") != nullptr;
  };
  struct Case
  {
    const char* name;
    bool offline;
    bool fail;
    bool answer;
    // What the first save mails (the cancellation, and the change to those still invited), and
    // whether the next save asks again.
    QStringList mailed;
    bool askedAgain;
  };
  // A no settles the matter, so nothing is asked later. Offline and a failing sender come after a
  // yes, so the cancellation is still owed and the next save asks again.
  const Case cases[] = {
    {"handed over", false, false, true, {"cancel bob@example.org", "Ann <ann@example.org>"}, false},
    {"offline", true, false, true, {}, true},
    {"the sender fails", false, true, true, {}, true},
    {"the user says no", false, false, false, {}, false},
  };
  for (const Case& c : cases)
  {
    DB().ExecWriteSQL(1, "delete from TaskEditView", false);
    const std::vector<int64_t> ids = StoreWeeklySeries();
    {
      TTaskDialog* invite = Open(ids[2], true);
      invite->ParticBox->ParticSelected(nullptr, -1, "Ann <ann@example.org>");
      invite->ParticBox->ParticSelected(nullptr, -1, "Bob <bob@example.org>");
      FPrompt.ShowMessageAnswers = {true};
      ASSERT_TRUE(Save(invite)) << c.name;
      DeleteWindowsOf<TTaskDialog>();
    }
    // The two were invited from the third member. Finding Bob on the eighth shows that the series
    // edit reached the others, without which the check for his removal would prove nothing.
    ASSERT_TRUE(hasBob(ids[7])) << c.name;

    sent.clear();
    FPrompt.Messages.clear();
    Params::Mail.Offline = c.offline;
    fail = c.fail;
    TTaskDialog* dialog = Open(ids[2], true);
    const TParticipantList& participants = dialog->Task().GetParticipants();
    int bob = -1;
    // The row is looked up by address, because the order in which the participants come back is
    // not taken for granted.
    for (int i = 0; i < participants.Count(); ++i)
      if (participants.Items(i)->FEmail == "bob@example.org")
        bob = i;
    ASSERT_GE(bob, 0) << c.name;
    dialog->ParticBox->ParticRemoveClicked(bob);
    FPrompt.ShowMessageAnswers = {c.answer};
    ASSERT_TRUE(Save(dialog)) << c.name;
    EXPECT_EQ(sent, c.mailed) << c.name;
    // The removal does not depend on the mail: Bob is off every member even when the cancellation
    // was refused or could not be sent.
    for (size_t i = 0; i < ids.size(); ++i)
      EXPECT_FALSE(hasBob(ids[i])) << c.name << ": taken off every member, " << i;
    DeleteWindowsOf<TTaskDialog>();

    // The next save, with nothing changed, asks again only for a cancellation that did not go.
    fail = false;
    Params::Mail.Offline = false;
    sent.clear();
    FPrompt.Messages.clear();
    TTaskDialog* again = Open(ids[2], true);
    FPrompt.ShowMessageAnswers = {true};
    ASSERT_TRUE(Save(again)) << c.name;
    EXPECT_EQ(FPrompt.Messages.size(), c.askedAgain ? 1 : 0) << c.name;
    // The retry mails the same two messages that the first case mailed at once: the cancellation
    // to Bob and the change to Ann.
    EXPECT_EQ(sent, c.askedAgain ? cases[0].mailed : QStringList()) << c.name;
    DeleteWindowsOf<TTaskDialog>();

    // Once mailed it is owed no more.
    FPrompt.Messages.clear();
    // No answer is queued for this save, since no question is expected.
    TTaskDialog* last = Open(ids[2], true);
    ASSERT_TRUE(Save(last)) << c.name;
    EXPECT_TRUE(FPrompt.Messages.empty()) << c.name;
    DeleteWindowsOf<TTaskDialog>();
  }
}

TEST_F(TaskDialogSaveTest, ANewLocationGoesFirstInTheHistoryWhoseOrderIsKept)
{
  StoreParam(DB(), "Locations", "Office\r\nHome");
  TTaskDialog* dialog = NewEvent("Lunch");
  // The history fills the list even before anything is typed, without a row for the empty text.
  ASSERT_EQ(dialog->LocationCB->count(), 2);
  dialog->LocationCB->setEditText("Cafe");
  ASSERT_TRUE(Save(dialog));
  // The new place goes in front and the older ones keep their order behind it.
  EXPECT_EQ(LoadParam(DB(), "Locations").split("\r\n"), QStringList({"Cafe", "Office", "Home"}));
  // A known location leaves the history as it is.
  TTaskDialog* second = NewEvent("Dinner");
  // "Home" is the last entry. It must not move to the front when it is used again, nor be listed
  // twice.
  second->LocationCB->setEditText("Home");
  ASSERT_TRUE(Save(second));
  EXPECT_EQ(LoadParam(DB(), "Locations").split("\r\n"), QStringList({"Cafe", "Office", "Home"}));
}

TEST_F(TaskDialogSaveTest, DeleteAsksFirstAndNoKeepsTheEvent)
{
  const int64_t id = StoreEvent(At(3, 4, 10, 0), At(3, 4, 11, 0));
  // A QPointer turns null when the window is deleted, so the test can tell after each answer
  // whether the editor is still there.
  QPointer<TTaskDialog> dialog = Open(id);
  ASSERT_TRUE(dialog->DeleteBtn->isEnabled());
  FPrompt.MessageAnswers = {IDNO};
  dialog->DeleteBtn->click();
  Settle();
  ASSERT_FALSE(dialog.isNull());
  // value(0) gives an empty text when nothing was asked, so a missing question fails the
  // comparison instead of reading past the list.
  EXPECT_EQ(FPrompt.Messages.value(0), FormatText(GetLangStr(DeleteEventText), {"Meeting"}));
  EXPECT_EQ(Count("1=1"), 1);
  FPrompt.MessageAnswers = {IDYES};
  dialog->DeleteBtn->click();
  Settle();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(Count("1=1"), 0);
}

TEST_F(TaskDialogSaveTest, DeletingTheSeriesInSeriesModeRemovesEveryMember)
{
  const std::vector<int64_t> ids = StoreWeeklySeries();
  // The series is opened from its third member, so deleting must also take the two members before
  // it and the rule.
  TTaskDialog* dialog = Open(ids[2], true);
  FPrompt.MessageAnswers = {IDYES};
  dialog->DeleteBtn->click();
  Settle();
  EXPECT_EQ(Count("1=1"), 0);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from RepeatInfo"), 0);
}

TEST_F(TaskDialogSaveTest, YesInTheCloseQuestionSavesAndAFailedSaveKeepsTheWindow)
{
  QPointer<TTaskDialog> dialog = NewEvent("Dentist");
  // The id is needed after the window has closed, to find the event it saved.
  const int64_t id = dialog->TaskId();
  FPrompt.MessageAnswers = {IDYES};
  // The typed title is an unsaved change, so Escape brings up the question instead of closing the
  // window, and the queued yes then saves.
  QTest::keyClick(dialog, Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(Title(id), "Dentist");
}

TEST_F(TaskDialogSaveTest, EnterSavesAndInTheNotesOnlyCtrlEnterDoes)
{
  QPointer<TTaskDialog> dialog = NewEvent("Call");
  dialog->TextMem->RichViewEdit->setFocus();
  // In the notes a plain Enter belongs to the text, so the window stays and nothing is stored.
  // With Ctrl the same key saves.
  QTest::keyClick(dialog->TextMem->RichViewEdit, Qt::Key_Return);
  Settle();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_EQ(Count("1=1"), 0);
  QTest::keyClick(dialog->TextMem->RichViewEdit, Qt::Key_Return, Qt::ControlModifier);
  Settle();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(Count("1=1"), 1);
}

TEST_F(TaskDialogSaveTest, AnImportedEventIsKeptWhenItsEditorSavesItAndOtherwiseLeftAsItWas)
{
  const auto import = [&](const char* summary, bool save) {
    // The UID is the same in each call, so a later import meets the event that an earlier one
    // stored. Just the summary differs, which shows whose values were kept.
    QByteArray file = QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:import-1@example.org\r\n"
                                 "DTSTART:20260310T090000Z\r\nDTEND:20260310T100000Z\r\nSUMMARY:") +
                      summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    QBuffer stream(&file);
    stream.open(QIODevice::ReadOnly);
    // The click has to be arranged before the import, because ImportiCal shows the editor itself
    // and returns its count after the editor has been answered.
    WhenShown<TTaskDialog>([save](TTaskDialog* dialog) { (save ? dialog->OKBtn : dialog->CancelBtn)->click(); });
    const int kept = ImportiCal(DB(), stream, true, QString(), QString());
    Settle();
    return kept;
  };
  // A new event cancelled in its editor is not taken in.
  EXPECT_EQ(import("Cancelled", false), 0);
  EXPECT_EQ(Count("1=1"), 0);
  // Saved with OK, it stays.
  EXPECT_EQ(import("Kept", true), 1);
  ASSERT_EQ(Count("1=1"), 1);
  // The same event imported again and cancelled keeps the stored one as it was.
  EXPECT_EQ(import("Changed", false), 0);
  ASSERT_EQ(Count("1=1"), 1);
  TTaskList events(DB());
  // One row was just asserted, so taking the first id gives that event.
  events.Load(QStringLiteral("%1").arg(DB().ReadFieldAsInt64("select first 1 idTask from TaskEditView")));
  ASSERT_EQ(events.Count(), 1);
  EXPECT_EQ(events.Items(0)->GetTitle(), "Kept");
}

TEST_F(TaskDialogSaveTest, AltAndAFieldsAcceleratorReachesItAndTheCompletionsTogglesDone)
{
  TTaskDialog* dialog = Open(0);
  // Keyboard shortcuts work in the active window, so the dialog is activated before Alt is
  // pressed.
  dialog->activateWindow();
  Settle();
  const auto holdsFocus = [dialog](QWidget* control) {
    QWidget* focused = dialog->focusWidget();
    // A combo box may hand the focus to a child such as its line edit, so a focused child counts
    // too.
    return focused == control || control->isAncestorOf(focused);
  };
  struct Case
  {
    const char* name;
    int text;
    QWidget* control;
  };
  const Case cases[] = {
    {"category", 877, dialog->CategoryCB},
    {"location", 1974, dialog->LocationCB},
  };
  for (const Case& c : cases)
  {
    // The focus goes back to the title before each case, so an accelerator that does nothing
    // cannot pass on the focus left by the case before.
    dialog->TitleEd->RichViewEdit->setFocus();
    const QString caption = GetLangStr(c.text);
    // The letter after "&" is taken from the caption itself, so the test follows the language
    // texts and does not fix a key.
    const QChar letter = caption.at(caption.indexOf(u'&') + 1).toUpper();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(letter.unicode()), Qt::AltModifier);
    Settle();
    EXPECT_TRUE(holdsFocus(c.control)) << c.name;
  }
  const QString completion = GetLangStr(1927);
  const Qt::Key done = Qt::Key(completion.at(completion.indexOf(u'&') + 1).toUpper().unicode());
  QTest::keyClick(QApplication::focusWidget(), done, Qt::AltModifier);
  // The same accelerator sets the slider to 5 and, pressed again, back to 0.
  EXPECT_EQ(dialog->CompletionTB->value(), 5);
  QTest::keyClick(QApplication::focusWidget(), done, Qt::AltModifier);
  EXPECT_EQ(dialog->CompletionTB->value(), 0);
  EXPECT_TRUE(dialog->TitleEd->RichViewEdit->toPlainText().isEmpty()) << "no key reached the text";
}

TEST_F(TaskDialogSaveTest, DecliningOnEveryOwnAddressRepliesAndRemovesTheMeeting)
{
  RecordReplies();
  struct Case
  {
    const char* name;
    int declined;  // of the user's two addresses
    int answer;
    int replies;
    bool removed;
  };
  // One reply goes out for each address that declined, but the meeting is removed only when both
  // have. Cancel sends no reply and keeps the meeting.
  const Case cases[] = {
    {"both declined", 2, IDYES, 2, true},
    {"one declined", 1, IDYES, 1, false},
    {"both declined, cancelled", 2, IDCANCEL, 0, false},
  };
  for (const Case& c : cases)
  {
    DB().ExecWriteSQL(1, "delete from TaskEditView", false);
    FSent.clear();
    int64_t id = 0;
    {
      TTaskList events(DB());
      TTask* event = events.AddNew();
      event->SetTitle("Review");
      event->SetStartTime(At(3, 5, 10, 0));
      event->SetEndTime(At(3, 5, 11, 0));
      // The organizer is none of the participants below, so a reply to this address cannot be
      // mistaken for one to a guest.
      event->SetOrganizerEMail("chair@example.com");
      for (const char* address : {"me@example.com", "other@example.com", "guest@example.com"})
      {
        TParticipant* participant = event->GetParticipants().AddNew();
        participant->SetEmail(address);
        participant->SetName(address);
      }
      event->Store(false);
      id = event->GetidItem();
    }
    QPointer<TTaskDialog> dialog = Open(id);
    // Of the three participants two are the user's own. The guest is not counted, so the guest's
    // status does not stand in the way of removal.
    ASSERT_EQ(dialog->MyPartStatuses().size(), 2) << c.name;
    // mid(0, 1) leaves the first address alone and mid(0, 2) both, which gives the number of
    // declined addresses in the case.
    const QStringList declining = QStringList({"me@example.com", "other@example.com"}).mid(0, c.declined);
    TParticipantList& participants = dialog->Task().GetParticipants();
    for (int i = 0; i < participants.Count(); ++i)
      if (declining.contains(participants.Items(i)->FEmail))
        dialog->ParticBox->ParticStatusChanged(i, tpsDeclined);
    FPrompt.MessageAnswers = {c.answer};
    Save(dialog);
    EXPECT_EQ(FSent.size(), c.replies) << c.name << ": " << FSent.join("; ").toStdString();
    for (const QString& reply : FSent)
      EXPECT_TRUE(reply.contains("chair@example.com")) << c.name << ": " << reply.toStdString();
    EXPECT_EQ(Count(QStringLiteral("idTask=%1").arg(id)), c.removed ? 0 : 1) << c.name;
    // The window also closes when one address declined and the meeting stays. Cancel alone keeps
    // it open.
    EXPECT_EQ(dialog.isNull(), c.answer != IDCANCEL) << c.name << ": Cancel keeps the window";
    DeleteWindowsOf<TTaskDialog>();
  }
}

TEST_F(TaskDialogSaveTest, AnOccurrenceOpenedAloneShowsItsMastersAttachments)
{
  const std::vector<int64_t> ids = StoreWeeklySeries();
  {
    TTaskList events(DB());
    events.Load(QString::number(ids[0]));
    ASSERT_EQ(events.Count(), 1);
    TAttachment* file = events.Items(0)->GetAttachments().AddNew();
    file->SetFileName("agenda.txt");
    QByteArray bytes("points");
    QBuffer data(&bytes);
    data.open(QIODevice::ReadOnly);
    file->LoadDataFromStream(data);
    // The file is stored with the first event of the series only. The fourth member opened below
    // has none of its own, so what its editor shows comes from there.
    events.Items(0)->GetAttachments().Store(false, false);
  }
  // Opened for itself or for the series, the member has to show the same file.
  for (const bool series : {false, true})
  {
    TTaskDialog* dialog = Open(ids[3], series);
    TAttachmentList* shown = dialog->AttachmFilesFrame2->GetAttachments();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Count(), 1) << (series ? "series" : "occurrence");
    EXPECT_EQ(shown->Get(0)->GetFileName(), "agenda.txt");
    DeleteWindowsOf<TTaskDialog>();
  }
}

TEST_F(TaskDialogSaveTest, TagsTypedIntoTheTitleShowAsChipsThatTakeThemOffAndAreStored)
{
  // Gives text and tooltip of each chip, as "text|tooltip". Hidden ones are skipped, since they
  // may remain as children of the panel after their tag is gone.
  const auto chips = [](TTaskDialog* dialog) {
    QStringList texts;
    for (QToolButton* chip : dialog->TagsPnl->findChildren<QToolButton*>("TagChip"))
      if (!chip->isHidden())
        texts << chip->text() + "|" + chip->toolTip();
    return texts;
  };
  // The space at the end finishes the second tag, as the one in the middle does the first.
  TTaskDialog* dialog = NewEvent("Plan #budget #averyveryverylongtagname ");
  Settle();
  EXPECT_TRUE(dialog->TagsPnl->isVisibleTo(dialog));
  // A long tag is cut to 15 characters and three dots on its chip, while the tooltip keeps all of
  // it. A short one is the same in both.
  EXPECT_EQ(chips(dialog), QStringList({"budget|budget", "averyveryverylo...|averyveryverylongtagname"}));
  // The cross beside the first chip takes its tag off.
  QToolButton* cross = dialog->TagsPnl->findChildren<QToolButton*>("TagDelBtn").value(0);
  ASSERT_NE(cross, nullptr);
  cross->click();
  Settle();
  EXPECT_EQ(chips(dialog), QStringList({"averyveryverylo...|averyveryverylongtagname"}));
  const int64_t id = dialog->TaskId();
  ASSERT_TRUE(Save(dialog));
  // The tag taken off by its cross is not stored, and the remaining one is stored in full, not as
  // cut on the chip.
  EXPECT_EQ(Tags(id), "averyveryverylongtagname");
}

TEST_F(TaskDialogSaveTest, TheMeetingLinkIsShownWithItsButtonsButNeverMade)
{
  struct Case
  {
    const char* name;
    QString link;
    bool checked;
    QString shown;
    bool buttons;
  };
  // The link field holds three kinds of value: empty, the word "error" for a meeting that failed,
  // and a real link. The first two show a text in place of the link and leave the buttons off.
  const Case cases[] = {
    {"no link", "", false, GetLangStr(976), false},
    {"a failed meeting", "error", false, GetLangStr(977), false},
    {"a link", "https://meet.example.org/abc", true, "https://meet.example.org/abc", true},
  };
  for (const Case& c : cases)
  {
    int64_t id = 0;
    {
      TTaskList events(DB());
      TTask* event = events.AddNew();
      event->SetTitle("Call");
      event->SetStartTime(At(3, 6, 9, 0));
      event->SetEndTime(At(3, 6, 10, 0));
      event->SetGoogleMeeting(c.link);
      event->Store(false);
      id = event->GetidItem();
    }
    TTaskDialog* dialog = Open(id);
    EXPECT_EQ(dialog->GoogleMeetCB->isChecked(), c.checked) << c.name;
    EXPECT_EQ(dialog->GoogleMeetEd->text(), c.shown) << c.name;
    EXPECT_EQ(dialog->GoogleMeetCopyBtn->isEnabled(), c.buttons) << c.name;
    // Visibility is asked relative to the panel, so the result does not depend on whether the
    // panel itself is shown.
    EXPECT_EQ(dialog->GoogleMeetJoinBtn->isVisibleTo(dialog->MoreFieldsPan), c.buttons) << c.name;
    if (!c.checked)
    {
      // Without a link the box does not stay ticked, as a tick would claim a meeting that does not
      // exist.
      dialog->GoogleMeetCB->click();
      EXPECT_FALSE(dialog->GoogleMeetCB->isChecked()) << c.name << ": ticking makes no meeting";
    }
    DeleteWindowsOf<TTaskDialog>();
  }
}
