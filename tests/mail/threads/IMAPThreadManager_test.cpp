/*
 * Drives a TIMAPThreadManager step by step and checks which queued action goes to which worker and
 * when. The fixture builds the manager with fake workers, so nothing runs by itself: a test queues
 * with AddAction, calls HandOut to let one action go, and frees a worker with EndAction. In
 * between it reads the queue, the workers' events and the progress. The last test starts the
 * manager for real, with workers on their own threads, to check that it drains its queue and can
 * shut down without a deadlock.
 */
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "foundation/core/ManualResetEvent.h"
#include "foundation/db/DB.h"
#include "mail/threads/IMAPThreadManager.h"

// gtest calls this to show an action in a failure message. It stands outside the anonymous
// namespace so that the lookup by argument type can find it. The id list is cut to 20 characters
// because some tests queue lists of thousands of characters.
void PrintTo(const TIMAPActionData& Data, std::ostream* Out)
{
  *Out << "{" << int(Data.Action) << ", " << Data.idFolder << ", \"" << Data.ID.left(20).toStdString() << "\", \""
       << Data.Data1.toStdString() << "\", \"" << Data.Data2.toStdString() << "\"}";
}

namespace
{
// A worker without a thread: the test plays its part, taking and ending actions by hand.
class TFakeWorker : public TIMAPWorker
{
public:
  // Keeps the Force value of every call, so a test can tell how often a worker was cancelled as
  // well as how.
  void Cancel(bool Force) override { Cancels.push_back(Force); }
  // Busy from the moment an action is handed out until the test calls EndAction; there is no other
  // state to keep in step.
  bool IsRun() const override { return CurrentAction() != acNone; }
  double GetProgress() const override { return Progress; }
  QString GetError() const override { return Error; }
  void ClearError() override { Error.clear(); }
  bool IsCancelling() const override { return false; }
  bool IsFinished() const override { return true; }
  void Start() override {}
  void Terminate() override {}
  void BeginWork(bool FirstSync) override
  {
    ++Begun;
    BegunFirstSync = FirstSync;
  }
  int32_t ThreadNumber() const override { return 0; }

  std::vector<bool> Cancels;
  // -1 means the progress is unknown, and the manager then counts nothing as missing for this
  // worker.
  double Progress = -1;
  QString Error;
  int Begun = 0;
  bool BegunFirstSync = false;
};

// Data2 stays empty here. An expectation that needs it has to spell out the whole action, because
// the comparisons cover the action as queued.
TIMAPActionData A(TIMAPAction Action, int32_t idFolder, const QString& ID = {}, const QString& Data1 = {})
{
  return {Action, idFolder, ID, Data1, {}};
}
// The sync of an outbox that a send asked for: it sends once the outbox is taken in.
TIMAPActionData SendingSync(int32_t idFolder)
{
  // The "1" in Data2 is what sets this sync apart from a plain one; the merge cases check that it
  // survives whichever of the two was queued first.
  return {acSyncFolder, idFolder, {}, {}, QStringLiteral("1")};
}

class IMAPThreadManagerTest : public ::testing::Test
{
protected:
  // Builds a manager whose workers are fakes, with Fakes[i] meant to be Worker(i). The manager
  // owns the workers, so the pointers in Fakes are good only while the returned manager lives.
  std::unique_ptr<TIMAPThreadManager> MakeManager(int Workers)
  {
    // The pointers of an earlier manager in the same test would otherwise stay in front and shift
    // the indexes.
    Fakes.clear();
    auto Manager = std::make_unique<TIMAPThreadManager>(DB, 3, false, Workers, [this](TIMAPThreadManager&, int) {
      auto Worker = std::make_unique<TFakeWorker>();
      // The raw pointer is noted before ownership passes to the manager with the return.
      Fakes.push_back(Worker.get());
      return Worker;
    });
    // Pauses the manager asks for take no time in these tests.
    Manager->SetSleep([](int) {});
    return Manager;
  }
  // Hands out until nothing more can go; what went, in order.
  static std::vector<TIMAPActionData> HandOutAll(TIMAPThreadManager& Manager)
  {
    std::vector<TIMAPActionData> Handed;
    // One HandOut lets one action go, and the worker whose event is set is the one that got it.
    // The loop counts on a successful Wait(0) taking the signal back: otherwise a worker served in
    // an earlier round would be listed again.
    while (Manager.HandOut())
      for (int i = 0; i < Manager.WorkerCount(); ++i)
        if (Manager.Worker(i).FActionEvent.Wait(0))
          Handed.push_back(Manager.Worker(i).FCurAction);
    return Handed;
  }
  TDB DB;
  // Borrowed from the manager made last, in the order its factory was called.
  std::vector<TFakeWorker*> Fakes;
};

// One row of the queue table: the state before, what is asked for, and what must have gone or
// stayed afterwards.
struct TQueueCase
{
  const char* Name;
  int Workers;
  // Actions queued and handed out before the ones under test, one worker each in pool order.
  std::vector<TIMAPActionData> Running;
  std::vector<TIMAPActionData> Added;
  std::vector<TIMAPActionData> HandedOut;
  // Compared in queue order, so a row also fixes the order of what stays behind.
  std::vector<TIMAPActionData> LeftQueued;
  // 0 where the row does not depend on a shown folder.
  int32_t ShownFolder = 0;
};

// No worker ends its action within a case, so each hand-out makes the pool tighter and what is
// left is what could not go with the workers and folders then taken.
TEST_F(IMAPThreadManagerTest, QueueMergesOrdersAndHoldsBackAsTheTableSays)
{
  const TIMAPActionData SyncAll = A(acSyncFolders, 0);
  // Traced for the pool of 4: a folder sync needs two free workers. The syncs of folders 1, 2 and
  // 3 find four, three and two free and go; the fourth finds one and stays. With one of two
  // workers busy, a folder sync stays for the same reason, and the expunge behind it stays too
  // although a worker is free, while a body load still passes it. For a move, Data1 is the
  // destination folder, which is why a running move from 1 to "8" blocks folder 8. The append of
  // 142 holds back the flag change of 42 although the ids differ.
  const std::vector<TQueueCase> Cases = {
    {"folder tree syncs asked twice are one", 4, {}, {SyncAll, SyncAll}, {SyncAll}, {}},
    {"a folder tree sync asked while one runs is dropped", 4, {SyncAll}, {SyncAll}, {}, {}},
    {"equal folder syncs are one, ids 1 and empty are two; the second waits for its busy folder",
     4,
     {},
     {A(acSyncFolder, 5, "1"), A(acSyncFolder, 5, "1"), A(acSyncFolder, 5, "")},
     {A(acSyncFolder, 5, "1")},
     {A(acSyncFolder, 5, "")}},
    {"a send's outbox sync joins the queued sync of the outbox, which then sends", 4, {},
     {A(acSyncFolder, 5), SendingSync(5)}, {SendingSync(5)}, {}},
    {"a send's outbox sync asked twice is one", 4, {}, {SendingSync(5), SendingSync(5), A(acSyncFolder, 5)},
     {SendingSync(5)}, {}},
    {"a send's outbox sync waits behind a running sync of the outbox", 4, {A(acSyncFolder, 5)}, {SendingSync(5)}, {},
     {SendingSync(5)}},
    {"a body load asked twice is one", 4, {}, {A(acLoadMessageBody, 5, "7"), A(acLoadMessageBody, 5, "7")},
     {A(acLoadMessageBody, 5, "7")}, {}},
    {"flag changes are never merged", 4, {}, {A(acChangeFlags, 5, "7", "\\Seen"), A(acChangeFlags, 5, "7", "\\Seen")},
     {A(acChangeFlags, 5, "7", "\\Seen"), A(acChangeFlags, 5, "7", "\\Seen")}, {}},
    {"a body load goes before a folder sync queued earlier", 4, {}, {A(acSyncFolder, 5), A(acLoadMessageBody, 5, "7")},
     {A(acLoadMessageBody, 5, "7"), A(acSyncFolder, 5)}, {}},
    {"body, then move, then folder sync, then the rest in arrival order",
     4,
     {},
     {A(acExpunge, 6), A(acSyncFolder, 5), A(acMoveMessages, 7, "1", "8"), A(acLoadMessageBody, 9, "3")},
     {A(acLoadMessageBody, 9, "3"), A(acMoveMessages, 7, "1", "8"), A(acSyncFolder, 5), A(acExpunge, 6)},
     {}},
    {"a flag change for 42 waits while an append of 142 is queued, then running",
     4,
     {},
     {A(acAppendMessage, 5, "142"), A(acChangeFlags, 5, "42", "\\Seen")},
     {A(acAppendMessage, 5, "142")},
     {A(acChangeFlags, 5, "42", "\\Seen")}},
    {"a flag change in another folder than the append goes at once",
     4,
     {},
     {A(acAppendMessage, 5, "142"), A(acChangeFlags, 6, "42", "\\Seen")},
     {A(acChangeFlags, 6, "42", "\\Seen"), A(acAppendMessage, 5, "142")},
     {}},
    {"a move of 43,42 waits while 42 is appended", 4, {A(acAppendMessage, 5, "42")},
     {A(acMoveMessages, 5, "43,42", "8")}, {}, {A(acMoveMessages, 5, "43,42", "8")}},
    {"a folder that is a running move's destination is busy", 4, {A(acMoveMessages, 1, "5", "8")},
     {A(acSyncFolder, 8), A(acExpunge, 8)}, {}, {A(acSyncFolder, 8), A(acExpunge, 8)}},
    {"a running body load leaves its folder free", 4, {A(acLoadMessageBody, 8, "5")}, {A(acSyncFolder, 8)},
     {A(acSyncFolder, 8)}, {}},
    {"the shown folder's sync goes first", 4, {}, {A(acSyncFolder, 5), A(acSyncFolder, 9)},
     {A(acSyncFolder, 9), A(acSyncFolder, 5)}, {}, 9},
    {"a pool of 2 hands a folder sync to two free workers", 2, {}, {A(acSyncFolder, 5)}, {A(acSyncFolder, 5)}, {}},
    {"a pool of 2 with one busy keeps the folder sync and gives the body load to the free one",
     2,
     {A(acLoadMessageBody, 1, "9")},
     {A(acSyncFolder, 5), A(acLoadMessageBody, 5, "7")},
     {A(acLoadMessageBody, 5, "7")},
     {A(acSyncFolder, 5)}},
    {"a folder sync that cannot go holds back what only arrival order would choose",
     2,
     {A(acLoadMessageBody, 1, "9")},
     {A(acSyncFolder, 5), A(acExpunge, 6)},
     {},
     {A(acSyncFolder, 5), A(acExpunge, 6)}},
    {"a pool of 4 keeps one worker free from folder syncs",
     4,
     {},
     {A(acSyncFolder, 1), A(acSyncFolder, 2), A(acSyncFolder, 3), A(acSyncFolder, 4)},
     {A(acSyncFolder, 1), A(acSyncFolder, 2), A(acSyncFolder, 3)},
     {A(acSyncFolder, 4)}},
  };
  for (const TQueueCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    auto Manager = MakeManager(Case.Workers);
    // The shown folder is static and so shared by every manager; it is set back to 0 at the end of
    // the case to keep it out of the next one.
    TIMAPThreadManager::SetShownMailFolder(Case.ShownFolder);
    for (const TIMAPActionData& Data : Case.Running)
    {
      Manager->AddAction(Data.Action, Data.idFolder, Data.ID, Data.Data1, Data.Data2);
      // Handed out straight after being added, so that each takes its worker before the next is
      // queued. A failure here would make the rest of the case meaningless, hence the assert.
      ASSERT_TRUE(Manager->HandOut());
    }
    // Without this HandOutAll would find these events still set and list the running actions among
    // the ones under test.
    for (int i = 0; i < Manager->WorkerCount(); ++i)
      Manager->Worker(i).FActionEvent.Reset();  // the running ones took theirs
    for (const TIMAPActionData& Data : Case.Added)
      Manager->AddAction(Data.Action, Data.idFolder, Data.ID, Data.Data1, Data.Data2);
    // Must come before the look at the queue, since it is this call that empties it as far as the
    // rules allow.
    EXPECT_EQ(HandOutAll(*Manager), Case.HandedOut);
    EXPECT_EQ(Manager->QueuedActions(), Case.LeftQueued);
    TIMAPThreadManager::SetShownMailFolder(0);
  }
}

TEST_F(IMAPThreadManagerTest, AHeldFlagChangeGoesOnceTheAppendEnded)
{
  auto Manager = MakeManager(4);
  Manager->AddAction(acAppendMessage, 5, "142", "1");
  Manager->AddAction(acChangeFlags, 5, "42", "\\Seen", "1");
  ASSERT_EQ(HandOutAll(*Manager), std::vector{A(acAppendMessage, 5, "142", "1")});
  // Ending the append does two things the next lines rely on: it signals the manager through
  // FEndWorkEvent and it lifts the hold on folder 5.
  Fakes[0]->EndAction();
  EXPECT_TRUE(Manager->FEndWorkEvent.Wait(0));
  // The parentheses around the braces are needed: the preprocessor would split the macro's
  // arguments at the commas inside bare braces.
  EXPECT_EQ(HandOutAll(*Manager), std::vector<TIMAPActionData>({{acChangeFlags, 5, "42", "\\Seen", "1"}}));
  // Worker 0 is free again and comes first in the pool, so it gets the flag change although
  // workers 1 to 3 were free as well.
  EXPECT_EQ(Fakes[0]->CurrentAction(), acChangeFlags);
}

// The list is cut at the first comma from the 8,000th character on. Seven-digit ids with their
// commas take 8 characters each, so 2,501 ids give 20,007 characters: two parts of 1,000 ids with
// 7,999 characters, then a rest of 501 ids with 4,007. The rest stands first in the queue.
TEST_F(IMAPThreadManagerTest, ALongIdListBecomesPartsOfAboutEightThousandCharactersLastPartFirst)
{
  auto Manager = MakeManager(4);
  QStringList Ids;
  // Stops at the first list of at least 20,000 characters: 2,500 ids give 19,999, so one more is
  // added.
  for (int i = 0; Ids.join(',').size() < 20000; ++i)
    Ids << QString::number(1000000 + i);
  const QString All = Ids.join(',');
  ASSERT_GE(All.size(), 20000);
  Manager->AddAction(acChangeFlags, 5, All, "\\Seen", "1");
  const auto Queued = Manager->QueuedActions();
  // An assert, because the lines below index all three parts.
  ASSERT_EQ(Queued.size(), 3u);
  // Cut only at commas, none lost: the parts in reverse give the list back.
  EXPECT_EQ(Queued[2].ID + "," + Queued[1].ID + "," + Queued[0].ID, All);
  EXPECT_TRUE(All.startsWith(Queued[2].ID + ","));
  EXPECT_TRUE(All.endsWith("," + Queued[0].ID));
  // Starts at 1 because part 0 is the rest, which may be much shorter than the limit.
  for (size_t i = 1; i < 3; ++i)
  {
    EXPECT_GE(Queued[i].ID.size(), 7999);
    EXPECT_LE(Queued[i].ID.size(), 8000 + 8);
  }
  // Every part has to be a complete action of its own, since the parts are handed out separately.
  for (const auto& Part : Queued)
  {
    EXPECT_EQ(Part.Action, acChangeFlags);
    EXPECT_EQ(Part.Data1, "\\Seen");
    EXPECT_EQ(Part.Data2, "1");
  }
  // The call counted as three actions, not one: (3 added - 3 queued) / 3 is 0.
  EXPECT_EQ(Manager->GetProgress(), 0.0);  // three actions added, none done
}

// The limits of the cut: a list below 8,000 characters and one without a comma stay whole, while a
// comma exactly at the 8,000th character is already a place to cut. The three calls thus give four
// queued actions, the last list as "2" followed by its 7,999 ones.
TEST_F(IMAPThreadManagerTest, ListsWithoutACommaBeyondTheLimitStayWhole)
{
  const QString Short = QString("1,").repeated(3999) + "1";      // 7,999 characters
  const QString NoComma = QString(9000, QChar(u'7'));            // one id, however long
  const QString CommaAtLimit = QString(7999, QChar(u'1')) + ",2";  // the comma is the 8,000th
  auto Manager = MakeManager(4);
  Manager->AddAction(acChangeFlags, 5, Short);
  Manager->AddAction(acChangeFlags, 5, NoComma);
  Manager->AddAction(acChangeFlags, 5, CommaAtLimit);
  const auto Queued = Manager->QueuedActions();
  ASSERT_EQ(Queued.size(), 4u);
  EXPECT_EQ(Queued[0].ID, Short);
  EXPECT_EQ(Queued[1].ID, NoComma);
  EXPECT_EQ(Queued[2].ID, "2");
  EXPECT_EQ(Queued[3].ID, QString(7999, QChar(u'1')));
}

// The answer is the index of the first free worker in the pool, or -1 if too few are free for that
// kind of action. Asking takes no worker, as the two answers of 0 in a row show. With one of three
// busy, two are free: enough for a folder sync, too few for idling. With two busy, only a plain
// action such as a flag change still finds one.
TEST_F(IMAPThreadManagerTest, FindSuspendedThreadNeedsTwoFreeForAFolderSyncAndThreeForIdle)
{
  auto Manager = MakeManager(3);
  EXPECT_EQ(Manager->FindSuspendedThread(acIdle), 0);
  EXPECT_EQ(Manager->FindSuspendedThread(acSyncFolder), 0);
  Manager->AddAction(acLoadMessageBody, 1, "1");
  ASSERT_TRUE(Manager->HandOut());
  EXPECT_EQ(Manager->FindSuspendedThread(acIdle), -1);
  EXPECT_EQ(Manager->FindSuspendedThread(acSyncFolder), 1);
  Manager->AddAction(acLoadMessageBody, 1, "2");
  ASSERT_TRUE(Manager->HandOut());
  EXPECT_EQ(Manager->FindSuspendedThread(acSyncFolder), -1);
  EXPECT_EQ(Manager->FindSuspendedThread(acChangeFlags), 2);
  Fakes[0]->EndAction();  // the first free one in pool order
  EXPECT_EQ(Manager->FindSuspendedThread(acChangeFlags), 0);
}

// Idling needs three free workers, which a pool of 2 can never have; there an idling worker would
// also leave folder syncs without the two free ones they need.
TEST_F(IMAPThreadManagerTest, IdleStartsOnceOnASpareWorkerOnlyWhenWantedAndNeverInAPoolOfTwo)
{
  struct TIdleCase
  {
    const char* Name;
    int Workers;
    bool UseIdle, Supported;
    bool Starts;
  };
  const TIdleCase Cases[] = {
    {"pool of 3, wanted and offered", 3, true, true, true},
    {"pool of 2", 2, true, true, false},
    {"the account does not want it", 3, false, true, false},
    {"the server does not offer it", 3, true, false, false},
  };
  for (const TIdleCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    auto Manager = MakeManager(Case.Workers);
    // Both conditions must hold: the account's wish and the server's offer. The rows switch off
    // one at a time.
    Manager->FAccountUseIdle = Case.UseIdle;
    Manager->FIdleSupported = Case.Supported;
    EXPECT_EQ(Manager->StartIdle(), Case.Starts);
    if (!Case.Starts)
    {
      EXPECT_EQ(Manager->FindIdleThread(), nullptr);
      continue;
    }
    EXPECT_EQ(Manager->FindIdleThread(), &Manager->Worker(0));
    // The idle action reaches the worker by the same event as a handed-out one.
    EXPECT_TRUE(Manager->Worker(0).FActionEvent.Wait(0));
    EXPECT_FALSE(Manager->StartIdle());  // one idles at a time
  }
  // A pool of 2 never idles, while its folder syncs still go whenever both are free.
  auto Manager = MakeManager(2);
  Manager->FAccountUseIdle = true;
  Manager->FIdleSupported = true;
  // Repeated to show that a refused StartIdle leaves nothing behind: if it had taken a worker, the
  // folder sync would find one free instead of two and HandOut would fail.
  for (int Round = 0; Round < 3; ++Round)
  {
    EXPECT_FALSE(Manager->StartIdle());
    Manager->AddAction(acSyncFolder, 5 + Round);
    ASSERT_TRUE(Manager->HandOut());
    // Frees the worker again, so the next round starts with both free.
    Fakes[0]->EndAction();
  }
}

TEST_F(IMAPThreadManagerTest, IsActionRunSeesQueuedAndRunningActionsWithoutError)
{
  auto Manager = MakeManager(3);
  EXPECT_FALSE(Manager->IsActionRun(acSyncFolders));
  Manager->AddAction(acSyncFolders, 0);
  EXPECT_TRUE(Manager->IsActionRun(acSyncFolders));
  ASSERT_TRUE(Manager->HandOut());
  EXPECT_TRUE(Manager->IsActionRun(acSyncFolders));
  // The action is still current on the worker, yet a worker with an error no longer counts as
  // running it.
  Fakes[0]->Error = "no route";
  EXPECT_FALSE(Manager->IsActionRun(acSyncFolders));
  EXPECT_TRUE(Manager->HasError());
  Manager->AddAction(acSyncFolder, 4);  // a folder sync asked for clears the errors shown
  EXPECT_FALSE(Manager->HasError());
  // The sync of folder 4 is still queued but is another kind of action, so it does not count for
  // acSyncFolders.
  Fakes[0]->EndAction();
  EXPECT_FALSE(Manager->IsActionRun(acSyncFolders));
}

// Worker 0 syncs folder 1 and worker 1 loads a body. The queue then holds two folder syncs with an
// expunge between them, so dropping has to pick by kind and leave the one in the middle.
TEST_F(IMAPThreadManagerTest, CancelActionDropsThatKindAndStopsItsWorkersOnly)
{
  auto Manager = MakeManager(4);
  Manager->AddAction(acSyncFolder, 1);
  ASSERT_TRUE(Manager->HandOut());
  Manager->AddAction(acLoadMessageBody, 1, "3");
  ASSERT_TRUE(Manager->HandOut());
  Manager->AddAction(acSyncFolder, 2);
  Manager->AddAction(acExpunge, 3);
  Manager->AddAction(acSyncFolder, 4);
  Manager->CancelAction(acSyncFolder);
  EXPECT_EQ(Manager->QueuedActions(), std::vector{A(acExpunge, 3)});
  // Exactly one call, and a forced one.
  EXPECT_EQ(Fakes[0]->Cancels, std::vector{true});
  EXPECT_TRUE(Fakes[1]->Cancels.empty());
}

TEST_F(IMAPThreadManagerTest, CancelEmptiesTheQueueStopsEveryWorkerAndRefusesNewActions)
{
  auto Manager = MakeManager(3);
  Manager->AddAction(acLoadMessageBody, 1, "3");
  ASSERT_TRUE(Manager->HandOut());
  Manager->AddAction(acExpunge, 3);
  Manager->Cancel(false);
  EXPECT_TRUE(Manager->QueuedActions().empty());
  // Idle workers are cancelled too, not just the one loading the body.
  for (TFakeWorker* Worker : Fakes)
    EXPECT_EQ(Worker->Cancels, std::vector{true});  // forced whatever was asked
  // Both events are set so that a manager thread waiting on either would wake and see the cancel.
  EXPECT_TRUE(Manager->FAddActionEvent.IsSet());
  EXPECT_TRUE(Manager->FEndWorkEvent.IsSet());
  // After a cancel, an added action is dropped instead of queued.
  Manager->AddAction(acSyncFolders, 0);
  EXPECT_TRUE(Manager->QueuedActions().empty());
}

// Before anything is added the progress is -1, unknown. The four actions lie in different folders,
// so none holds back another and both hand-outs succeed.
TEST_F(IMAPThreadManagerTest, ProgressCountsEveryActionAddedLessQueuedAndUnfinishedWork)
{
  auto Manager = MakeManager(3);
  EXPECT_EQ(Manager->GetProgress(), -1);
  for (int Folder = 1; Folder <= 4; ++Folder)
    Manager->AddAction(acExpunge, Folder);
  ASSERT_TRUE(Manager->HandOut());
  ASSERT_TRUE(Manager->HandOut());
  // The value works out as (4 - 2 - 0.5) / 4 = 0.375; worker 1 with its -1 takes nothing off.
  Fakes[0]->Progress = 0.5;  // Fakes[1] does not know (-1)
  // 4 added, 2 queued, half of one running missing.
  EXPECT_DOUBLE_EQ(Manager->GetProgress(), (4 - 2 - 0.5) / 4);
  // The test never calls BeginWork itself, so this shows that handing out does, once per action.
  EXPECT_EQ(Fakes[0]->Begun, 1);
}

TEST_F(IMAPThreadManagerTest, IsRunUntilConnectedAndWhileWorkIsQueuedOrRunning)
{
  auto Manager = MakeManager(2);
  EXPECT_TRUE(Manager->IsRun());  // no separator yet
  // Knowing the mailbox separator is what marks the manager as connected; from here on work alone
  // decides.
  Manager->FMailBoxSeparator = u'/';
  EXPECT_FALSE(Manager->IsRun());
  Manager->AddAction(acExpunge, 1);
  EXPECT_TRUE(Manager->IsRun());
  ASSERT_TRUE(Manager->HandOut());
  EXPECT_TRUE(Manager->IsRun());
  Fakes[0]->EndAction();
  EXPECT_FALSE(Manager->IsRun());
  // Without workers the factory is not needed, so a null one is enough here.
  auto Graph = std::make_unique<TIMAPThreadManager>(DB, 3, true, 0, nullptr);
  EXPECT_EQ(Graph->GetTask(), "Exchange");
  EXPECT_FALSE(Graph->IsRun());  // a Graph pool knows its separator from the start
}

// A worker on a thread of its own that stays in its work until its destructor, and then needs
// the manager's lock to end, as a worker does that gives back the shared token.
class TLockingWorker : public TIMAPWorker
{
public:
  TLockingWorker(TIMAPThreadManager& Manager, std::atomic<int>& Handled) : FManager(Manager), FHandled(Handled) {}
  // Whoever destroys the worker must not hold the manager's lock: the join waits for the thread,
  // and the thread takes that lock before it ends.
  ~TLockingWorker() override
  {
    FStop.Set();
    // A worker that was never started has no thread to join.
    if (FThread.joinable())
      FThread.join();
  }
  // Leaves the work running on purpose, so that asking, even by force, does not end the worker and
  // the manager has to go as far as freeing it.
  void Cancel(bool Force) override
  {
    if (Force)
      ++ForcedCancels;
  }
  bool IsRun() const override { return !FFinished; }
  double GetProgress() const override { return -1; }
  QString GetError() const override { return {}; }
  void ClearError() override {}
  bool IsCancelling() const override { return false; }
  bool IsFinished() const override { return FFinished; }
  void Start() override
  {
    FThread = std::thread([this] {
      // WaitAny gives 0 when FStop, the first in its list, is set. Each 5 ms time-out instead
      // leads to a look for a new action.
      while (TManualResetEvent::WaitAny({&FStop}, 5) != 0)
        if (FActionEvent.Wait(0))
        {
          // Counted before the action ends, so a full count tells that every action was taken, not
          // yet that the last one has ended.
          ++FHandled;
          EndAction();
        }
      // This is the step that deadlocks if the manager frees its workers under its own lock.
      const std::lock_guard Lock(FManager.Lock());
      FFinished = true;
    });
  }
  void Terminate() override {}
  void BeginWork(bool) override {}
  int32_t ThreadNumber() const override { return 0; }

  std::atomic<int> ForcedCancels{0};

private:
  TIMAPThreadManager& FManager;
  std::atomic<int>& FHandled;
  TManualResetEvent FStop;
  std::atomic<bool> FFinished{false};
  std::thread FThread;
};

// Answers the account preparation with success, so the manager's thread can run without a stored
// account.
class TRunningManager : public TIMAPThreadManager
{
public:
  using TIMAPThreadManager::TIMAPThreadManager;

protected:
  bool PrepareAccount() override { return true; }
};

TEST_F(IMAPThreadManagerTest, TheRunningManagerHandsOutEverythingAndItsEndWaitsForWorkersOutsideTheLock)
{
  // Declared outside the manager's block, like Sleeps, because workers and the sleep callback
  // still use them while the manager is being destroyed.
  std::atomic<int> Handled{0};
  std::vector<int> Sleeps;
  // A manager that frees its workers under its lock never ends here: fail within a minute
  // instead of at the run's time-out.
  TManualResetEvent Ended;
  // A deadlock would hang the test's own thread, which then could report nothing, so another
  // thread has to end the program.
  std::thread Watchdog([&] {
    if (!Ended.Wait(60000))
    {
      std::fprintf(stderr, "the manager's end waits for a worker that waits for its lock\n");
      std::abort();
    }
  });
  {
    TRunningManager Manager(DB, 3, false, 3, [&](TIMAPThreadManager& Owner, int) {
      return std::make_unique<TLockingWorker>(Owner, Handled);
    });
    Manager.SetSleep([&](int Milliseconds) { Sleeps.push_back(Milliseconds); });
    Manager.Start();
    for (int Folder = 1; Folder <= 6; ++Folder)
      Manager.AddAction(acSyncFolder, Folder);
    Manager.AddAction(acLoadMessageBody, 1, "7");
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Six syncs and one body load make 7. The ten-second limit turns a stuck queue into a failed
    // expectation.
    while (Handled < 7 && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(Handled.load(), 7);
    EXPECT_TRUE(Manager.QueuedActions().empty());
    EXPECT_FALSE(Manager.isFinished());
    // The workers do not end when asked: the end tries gently, then by force, then frees them
    // while they take the manager's lock to leave, which must not be held then.
  }
  // Reached only after the manager's destructor has returned, which is what the watchdog waits
  // for.
  Ended.Set();
  Watchdog.join();
  // Read without a lock, since the manager is gone. These are the pauses of the shutdown in their
  // order, and there were no others while work was handed out.
  EXPECT_EQ(Sleeps, (std::vector<int>{200, 100, 50}));
}
}  // namespace
