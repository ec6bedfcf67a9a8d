#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <latch>
#include <memory>
#include <thread>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "foundation/db/DB.h"
#include "model/items/Attachment.h"
#include "model/items/ZELKItem.h"
#include "model/types/ContactList.h"
#include "model/types/PassEntryList.h"
#include "sync/threads/SyncThread.h"

using namespace ZelkTest;

// The background refresh of a list: what changed on another connection comes back loaded.
namespace
{
// The view's window: counts the refresh events it receives.
class TView : public QObject
{
public:
  int Received = 0;
  bool event(QEvent* Event) override
  {
    if (Event->type() != SyncThreadEvent)
      return QObject::event(Event);
    ++Received;
    return true;
  }
};

class SyncThreadTest : public ::testing::Test
{
protected:
  SyncThreadTest()
  {
    InstallPassItemListMakers();
    Other = CreateDB(Vault.DB());
  }
  ~SyncThreadTest() override
  {
    DoneSyncThreads();
    SetItemListMaker(itPassEntry, {});
    SetItemListMaker(itPassGroup, {});
  }

  // Runs the main thread's events until the list's refreshes are gone or have a result.
  template <typename TList = TPassEntryList>
  void WaitForRefresh(const TList& List)
  {
    QElapsedTimer waited;
    waited.start();
    std::conditional_t<std::is_same_v<TList, TAttachmentList>, TAttachmentList, TZELKItemList>* items = nullptr;
    QStringList* deleted = nullptr;
    while (SyncThreadCount(&List) > 0 && !GetSyncResult(&List, items, deleted) && waited.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
  }

  static QStringList Subjects(TZELKItemList& Items)
  {
    QStringList subjects;
    for (int i = 0; i < Items.Count(); ++i)
      subjects << Items[i]->FSubject;
    subjects.sort();
    return subjects;
  }

  TModelTestVault Vault;
  std::unique_ptr<TDB> Other;
  TView View;
};

TEST_F(SyncThreadTest, AddedAndChangedItemsComeBackLoadedAndDeletedOnesAsIds)
{
  const int64_t y = Vault.AddEntry("Y");
  const int64_t z = Vault.AddEntry("Z");
  const int64_t w = Vault.AddEntry("W");
  Vault.AddEntry("Unchanged");
  Vault.DB().ExecWriteSQL(1, "update PassEntries set LastChanged='2021-03-02 10:00:00'", false);
  TPassEntryList list(Vault.DB());
  list.LoadAll();
  ASSERT_EQ(list.Count(), 4);

  // Another connection adds X, changes Y (within the same second: the comparison is exact),
  // deletes Z and puts back an older copy of W with its older stamp (another program's clock).
  const int64_t x = Vault.AddEntry("X");
  Other->ExecWriteSQL(
    1, "update PassEntries set Subject='Y2',LastChanged='2021-03-02 10:00:00.250' where idPassEntry=:P0", y, false);
  Other->ExecWriteSQL(1, "delete from PassEntries where idPassEntry=:P0", z, false);
  Other->ExecWriteSQL(
    1, "update PassEntries set Subject='W old',LastChanged='2021-03-01 09:00:00' where idPassEntry=:P0", w, false);

  CreateSyncThread(list, &View);
  WaitForRefresh(list);
  EXPECT_EQ(View.Received, 1);
  TZELKItemList* items = nullptr;
  QStringList* deleted = nullptr;
  ASSERT_TRUE(GetSyncResult(&list, items, deleted));
  ASSERT_TRUE(items && deleted);
  EXPECT_EQ(Subjects(*items), (QStringList{"W old", "X", "Y2"}));
  EXPECT_NE(items->FindItem(x), nullptr);
  EXPECT_EQ(*deleted, QStringList{QString::number(z)});

  CancelSyncThread(&list);
  EXPECT_EQ(SyncThreadCount(&list), 0);
  EXPECT_FALSE(GetSyncResult(&list, items, deleted));
}

TEST_F(SyncThreadTest, ARefreshThatFindsNoChangePostsNothingAndFreesItself)
{
  Vault.AddEntry("Y");
  TPassEntryList list(Vault.DB());
  list.LoadAll();

  CreateSyncThread(list, &View);
  WaitForRefresh(list);
  EXPECT_EQ(SyncThreadCount(&list), 0);
  EXPECT_EQ(View.Received, 0);
  TZELKItemList* items = nullptr;
  QStringList* deleted = nullptr;
  EXPECT_FALSE(GetSyncResult(&list, items, deleted));
}

TEST_F(SyncThreadTest, AnEmptyListReceivesTheWholeKind)
{
  Vault.AddEntry("A");
  Vault.AddEntry("B");
  TPassEntryList list(Vault.DB());

  CreateSyncThread(list, &View);
  WaitForRefresh(list);
  TZELKItemList* items = nullptr;
  QStringList* deleted = nullptr;
  ASSERT_TRUE(GetSyncResult(&list, items, deleted));
  EXPECT_EQ(Subjects(*items), (QStringList{"A", "B"}));
  EXPECT_TRUE(deleted->isEmpty());
  CancelSyncThread(&list);
}

TEST_F(SyncThreadTest, ASecondRefreshCancelsTheFirstAndOnlyTheSecondReports)
{
  Vault.AddEntry("A");
  TPassEntryList list(Vault.DB());

  CreateSyncThread(list, &View);
  CreateSyncThread(list, &View);
  WaitForRefresh(list);
  // The first, cancelled, frees itself when it ends; let it.
  QElapsedTimer waited;
  waited.start();
  while (SyncThreadCount(&list) > 1 && waited.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(View.Received, 1);
  EXPECT_EQ(SyncThreadCount(&list), 1);
  TZELKItemList* items = nullptr;
  QStringList* deleted = nullptr;
  ASSERT_TRUE(GetSyncResult(&list, items, deleted));
  EXPECT_EQ(items->Count(), 1);
  CancelSyncThread(&list);
}

TEST_F(SyncThreadTest, AViewThatIsGoneReceivesNothingAndTheStopFreesItsThread)
{
  Vault.AddEntry("A");
  TPassEntryList list(Vault.DB());
  {
    TView gone;
    CreateSyncThread(list, &gone);
  }
  WaitForRefresh(list);
  EXPECT_EQ(SyncThreadCount(&list), 1);  // a result nobody collects
  DoneSyncThreads();
  EXPECT_EQ(SyncThreadCount(&list), 0);
}

// A refresh cancelled while it works frees itself when it ends, and closes its connection on
// its own thread: the stop (a vault's close, the application's end) must not return while the
// thread has yet to close it, or the database library goes from under it.
TEST_F(SyncThreadTest, TheStopWaitsForACancelledRefreshToCloseItsConnection)
{
  Vault.AddEntry("A");
  TPassEntryList list(Vault.DB());
  std::latch working(1), cancelled(1), closing(1), release(1);
  CreateSyncThread(list, &View, {}, {}, [&](TZELKItemList& Loaded) {
    working.count_down();
    cancelled.wait();
    // Freed with the loaded items, which the thread frees just before its connection.
    const std::shared_ptr<void> hold(nullptr, [&](void*) {
      closing.count_down();
      release.wait();
    });
    Loaded.OnDelete = [hold](TZELKItem&) {};
  });
  working.wait();
  CancelSyncThread(&list);
  cancelled.count_down();
  closing.wait();
  EXPECT_EQ(SyncThreadCount(&list), 0);  // no longer listed, its connection still open
  // Held a moment longer than a stop that does not wait takes to return.
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    QThread::msleep(100);
    released = true;
    release.count_down();
  });
  DoneSyncThreads();
  EXPECT_TRUE(released.load()) << "the stop returned while the refresh had its connection open";
  releaser.join();
}

// An attachment frame's list: the attachments of its item alone, without their bytes.
TEST_F(SyncThreadTest, AnAttachmentListGetsItsItemsAddedChangedAndDeletedAttachmentsOnly)
{
  const int64_t entry = Vault.AddEntry("Y");
  const int64_t other = Vault.AddEntry("Z");
  const auto attach = [](TDB& db, int64_t parent, const QString& name) {
    TAttachmentList list(db, parent);
    TAttachment* attachment = list.AddNew();
    QByteArray bytes = name.toUtf8().repeated(100);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    attachment->LoadDataFromStream(buffer);
    attachment->SetFileName(name);
    attachment->Store(false);
    return attachment->FidAttachment;
  };
  attach(Vault.DB(), entry, "same.txt");
  const int64_t renamed = attach(Vault.DB(), entry, "old.txt");
  const int64_t gone = attach(Vault.DB(), entry, "gone.txt");
  TAttachmentList list(Vault.DB(), entry);
  list.Load(false);
  ASSERT_EQ(list.Count(), 3);

  // Another connection renames one (its stamp a millisecond on: the comparison is exact),
  // deletes one, adds one to the item and one to another item.
  {
    TAttachmentList theirs(*Other, entry);
    theirs.Load(false);
    TAttachment* attachment = theirs.FindItem(renamed);
    ASSERT_NE(attachment, nullptr);
    attachment->SetFileName("new.txt");
    attachment->StoreFileName();
  }
  Other->ExecWriteSQL(1, "update Attachments set LastChanged=dateadd(1 millisecond to LastChanged) where idAttachment=:P0",
                      renamed, false);
  Other->ExecWriteSQL(1, "delete from Attachments where idAttachment=:P0", gone, false);
  const int64_t added = attach(*Other, entry, "added.txt");
  attach(*Other, other, "elsewhere.txt");

  CreateSyncThread(list, &View);
  WaitForRefresh(list);
  EXPECT_EQ(View.Received, 1);
  TAttachmentList* items = nullptr;
  QStringList* deleted = nullptr;
  ASSERT_TRUE(GetSyncResult(&list, items, deleted));
  ASSERT_TRUE(items && deleted);
  QStringList names;
  for (int i = 0; i < items->Count(); ++i)
  {
    names << (*items)[i]->GetFileName();
    EXPECT_FALSE((*items)[i]->IsDataLoaded());
  }
  names.sort();
  EXPECT_EQ(names, (QStringList{"added.txt", "new.txt"}));
  EXPECT_NE(items->FindItem(added), nullptr);
  EXPECT_EQ(*deleted, QStringList{QString::number(gone)});
  CancelSyncThread(&list);
  EXPECT_EQ(SyncThreadCount(&list), 0);

  // Nothing changed since: nothing posted, the thread gone by itself.
  TAttachmentList fresh(Vault.DB(), entry);
  fresh.Load(false);
  CreateSyncThread(fresh, &View);
  WaitForRefresh(fresh);
  EXPECT_EQ(View.Received, 1);
  EXPECT_EQ(SyncThreadCount(&fresh), 0);
}
}  // namespace

// The contacts view refreshes two contact lists of one kind: the contacts and the collected
// addresses. Each gets back only rows of its own selection, whether it was empty or not.
TEST_F(SyncThreadTest, AContactListOfCollectedAddressesGetsOnlyCollectedAddressesBack)
{
  InstallContactItemListMakers();
  const auto Store = [&](const QString& Name, bool Collected) {
    TContactList List(Vault.DB(), 0, Collected);
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(1, Name);
    Contact->Store(false);
    return Contact->GetidItem();
  };
  Store("Ann", false);
  const int64_t Bob = Store("Bob", true);
  struct TCase
  {
    const char* Name;
    bool Collected;
    bool LoadedFirst;  // the list was loaded before the other connection's change
    QStringList Expected;
  };
  const TCase Cases[] = {
    {"empty collected list", true, false, {"Bob"}},
    {"empty contact list", false, false, {"Ann"}},
    {"loaded collected list, a new contact and a collected address changed", true, true, {"Bob2"}},
    {"loaded contact list, the same changes", false, true, {"Cyd"}},
  };
  for (const TCase& Case : Cases)
  {
    TContactList List(Vault.DB(), 0, Case.Collected);
    if (Case.LoadedFirst)
    {
      List.LoadAll();
      const int64_t Cyd = Store("Cyd", false);
      Other->ExecWriteSQL(1, "update Contacts set Subject='Bob2',LastChanged=current_timestamp where idContact=:P0",
                          Bob, false);
      CreateSyncThread(List, &View);
      WaitForRefresh(List);
      Other->ExecWriteSQL(1, "delete from Contacts where idContact=:P0", Cyd, false);
      Other->ExecWriteSQL(1, "update Contacts set Subject='Bob' where idContact=:P0", Bob, false);
    }
    else
    {
      CreateSyncThread(List, &View);
      WaitForRefresh(List);
    }
    TZELKItemList* Items = nullptr;
    QStringList* Deleted = nullptr;
    ASSERT_TRUE(GetSyncResult(&List, Items, Deleted)) << Case.Name;
    EXPECT_EQ(Subjects(*Items), Case.Expected) << Case.Name;
    CancelSyncThread(&List);
  }
  SetItemListMaker(itContact, {});
  SetItemListMaker(itContGroup, {});
}
