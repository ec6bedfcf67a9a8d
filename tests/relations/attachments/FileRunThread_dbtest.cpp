/*
 * Opens a stored attachment as a private copy, changes that copy on disk and checks what the user
 * is asked and what the vault holds afterwards. Changes are noticed in three ways here: by the
 * watcher on its own while the test waits, by a direct CheckChanged, or through the vault's events
 * for closing and for stopping and starting threads. The watchers and their settle time are static
 * state shared by all tests, so the fixture ends the one and resets the other after each test.
 */
#include "relations/attachments/FileRunThread.h"

#include "FakeLauncher.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmentCommands.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ZelkTest;

namespace
{
// The permission bits of a path, or -1 when it cannot be examined, which equals no mode a test
// expects.
int Mode(const QString& path)
{
  struct stat info
  {
  };
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// A stored attachment of an entry opened from its private copy, the desktop faked.
class FileRunThreadTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // With no settling time a copy can be checked right after it is written. The value is static
    // and would carry over into later tests, hence the reset in TearDown.
    TFileRunThread::SettleMs = 0;
    FidEntry = Vault.AddEntry("Bank");
    FList = std::make_unique<TAttachmentList>(Vault.DB(), FidEntry);
    // Spaces and quotes in the name show that it reaches the copy and the questions unaltered.
    const QString Source = FFiles.File("notes of 'May'.txt");
    WriteFile(Source, "first version");
    FList->AddNew()->StoreFromFile(Source);
    // A plain pointer into FList: it is not to be used once the list has deleted that attachment.
    FAttachment = FList->Get(0);
  }

  // Runs before the fixture's members are destroyed, so the vault and the prompt still exist while
  // the watchers end.
  void TearDown() override
  {
    // Quietly: some tests leave a changed copy behind.
    TFileRunThread::PauseAttachments();
    TFileRunThread::DoneAttachments();
    TFileRunThread::SettleMs = 1000;
  }

  // The attachment's bytes, size and its entry's last change as the vault holds them.
  QByteArray StoredBytes()
  {
    // A list of its own reads the rows afresh, so the result does not depend on what FList holds
    // in memory.
    TAttachmentList Rows(Vault.DB(), FidEntry);
    Rows.Load(true);
    TMemoryStream& Stream = Rows.Get(0)->GetDataStream();
    Stream.seek(0);
    return Stream.readAll();
  }
  int32_t StoredSize()
  {
    TAttachmentList Rows(Vault.DB(), FidEntry);
    Rows.Load(false);
    return Rows.Get(0)->GetSize();
  }

  SettingsSandbox Sandbox;
  TTestLanguage Language{{}, {{2301, "T2301 %s"}, {2302, "T2302 %s"}}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  // Declared after the vault and the prompt and so destroyed before them: its destructor ends
  // watchers too.
  TFakeLauncher Launcher;
  TempDir FFiles;
  int64_t FidEntry = 0;
  std::unique_ptr<TAttachmentList> FList;
  TAttachment* FAttachment = nullptr;
};
}  // namespace

TEST_F(FileRunThreadTest, TheCopyIsPrivateAndHandedToTheDesktop)
{
  OpenAttachment(*FAttachment, false);
  ASSERT_EQ(Launcher.Launched.size(), 1);
  const QString Copy = Launcher.Launched[0];
  EXPECT_EQ(ReadFile(Copy), "first version");
  EXPECT_EQ(QFileInfo(Copy).fileName(), "notes of 'May'.txt");
  // Only the owner may read or write the copy, and only the owner may enter its folder.
  EXPECT_EQ(Mode(Copy), 0600);
  EXPECT_EQ(Mode(QFileInfo(Copy).absolutePath()), 0700);
  EXPECT_TRUE(QFileInfo(Copy).absolutePath().startsWith(QFileInfo(Params::TempFolder).absoluteFilePath()));
  EXPECT_TRUE(Prompt.Messages.isEmpty());
}

TEST_F(FileRunThreadTest, EachSaveOfTheCopyAsksOnceAndYesStoresItAndStampsTheEntry)
{
  // Puts the entry's date far back, so that the last check, for a date after 2020, passes only if
  // storing the copy stamped the entry.
  Vault.DB().ExecWriteSQL(
    1, "update PassEntryEditView set LastChanged=timestamp '2001-01-01 00:00' where idPassEntry=:P0", FidEntry, false);
  TFileRunThread* Watcher = TFileRunThread::Open(*FAttachment, false);
  const QString Copy = Watcher->FileName();

  // No change, no question.
  Watcher->CheckChanged();
  EXPECT_TRUE(Prompt.Messages.isEmpty());

  // Set before the write, because the watcher may ask as soon as the test waits.
  Prompt.MessageAnswers = {IDNO};
  WriteFile(Copy, "second");
  ASSERT_TRUE(WaitUntil([&] { return Prompt.Messages.size() == 1; }));
  EXPECT_EQ(Prompt.Messages[0], "T2301 notes of 'May'.txt");
  EXPECT_EQ(StoredBytes(), "first version");
  Watcher->CheckChanged();
  EXPECT_EQ(Prompt.Messages.size(), 1) << "asked once per change";

  Prompt.MessageAnswers = {IDYES};
  WriteFile(Copy, "third version, longer");
  ASSERT_TRUE(WaitUntil([&] { return Prompt.Messages.size() == 2; }));
  EXPECT_EQ(StoredBytes(), "third version, longer");
  // "third version, longer" has 21 characters, the first version 13, so a size left as it was
  // would show.
  EXPECT_EQ(StoredSize(), 21) << "the size follows the bytes";
  EXPECT_EQ(
    Vault.DB().ReadFieldAsInt64(
      "select count(*) from PassEntryEditView where idPassEntry=:P0 and LastChanged>timestamp '2020-01-01 00:00'",
      FidEntry),
    1)
    << "the entry is stamped";
}

TEST_F(FileRunThreadTest, AReadOnlyCopyIsNeverOfferedForStoring)
{
  TFileRunThread* Watcher = TFileRunThread::Open(*FAttachment, true);
  WriteFile(Watcher->FileName(), "changed");
  Watcher->CheckChanged();
  EXPECT_TRUE(Prompt.Messages.isEmpty());
  EXPECT_EQ(StoredBytes(), "first version");
}

TEST_F(FileRunThreadTest, AChangeToAnAttachmentDeletedMeanwhileIsReportedAndTheCopyKept)
{
  TFileRunThread* Watcher = TFileRunThread::Open(*FAttachment, false);
  FList->Delete(0, false);
  WriteFile(Watcher->FileName(), "work of an hour");
  // The first answer agrees to store the change, the second closes the report that this failed.
  Prompt.MessageAnswers = {IDYES, IDOK};
  Watcher->CheckChanged();
  ASSERT_EQ(Prompt.Messages.size(), 2);
  EXPECT_EQ(Prompt.Messages[1], "T2302 notes of 'May'.txt");
  EXPECT_EQ(ReadFile(Watcher->FileName()), "work of an hour");
  EXPECT_EQ(TFileRunThread::RunningCount(), 1);
}

// The last second's save has not settled when the vault closes: it is offered once more, a
// copy looked at already is not, and every copy goes.
TEST_F(FileRunThreadTest, ClosingTheVaultAsksForAnUnsettledSaveThenDeletesEveryCopy)
{
  TFileRunThread* Writable = TFileRunThread::Open(*FAttachment, false);
  const QString First = Writable->FileName();
  // Read-only, so its change below adds no question: one message is expected for two changed
  // copies.
  const QString Second = TFileRunThread::Open(*FAttachment, true)->FileName();
  EXPECT_NE(First, Second);
  WriteFile(First, "saved just now");
  WriteFile(Second, "never stored");
  Prompt.MessageAnswers = {IDYES};
  // The event alone brings up the question. The paths were copied beforehand because the watchers
  // are gone after it.
  TDBEvents::DoEvent(dbeBeforeClose);
  EXPECT_EQ(Prompt.Messages.size(), 1);
  EXPECT_EQ(StoredBytes(), "saved just now");
  EXPECT_EQ(TFileRunThread::RunningCount(), 0);
  for (const QString& Copy : {First, Second})
  {
    EXPECT_FALSE(QFileInfo::exists(Copy));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Copy).absolutePath()));
  }
}

// A new master password or a restore rewrites the vault under its one write transaction, with
// the worker threads stopped: a store then would end that transaction halfway.
TEST_F(FileRunThreadTest, WhileTheWorkerThreadsAreStoppedNothingIsAskedAndTheirStartAsks)
{
  TFileRunThread* Watcher = TFileRunThread::Open(*FAttachment, false);
  TDBEvents::DoEvent(dbeStopThreads);
  WriteFile(Watcher->FileName(), "saved meanwhile");
  // A change is waiting, yet even a direct check stays silent until the threads start again.
  Watcher->CheckChanged();
  EXPECT_TRUE(Prompt.Messages.isEmpty());
  EXPECT_EQ(TFileRunThread::RunningCount(), 1) << "the copy outlives the stop";
  EXPECT_TRUE(QFileInfo::exists(Watcher->FileName()));

  Prompt.MessageAnswers = {IDYES};
  TDBEvents::DoEvent(dbeStartThreads);
  EXPECT_EQ(Prompt.Messages.size(), 1);
  EXPECT_EQ(StoredBytes(), "saved meanwhile");
}

// The vault closes while the question is open: the answer finds no watcher and stores nothing.
TEST_F(FileRunThreadTest, AVaultClosedDuringTheQuestionEndsTheWatcherWithoutStoring)
{
  // Stands in for the fixture's prompt within this test and closes the vault from inside the
  // question, while CheckChanged is still running. It answers yes, since after a no the unchanged
  // bytes would prove nothing.
  class TClosingPrompt : public IPrompt
  {
  public:
    TClosingPrompt() : FPrevious(GetPrompt()) { SetPrompt(this); }
    ~TClosingPrompt() override { SetPrompt(FPrevious); }
    int MessageBox(const QString&, const QString&, int) override
    {
      TDBEvents::DoEvent(dbeBeforeClose);
      return IDYES;
    }
    IPrompt* FPrevious;
  };
  TFileRunThread* Watcher = TFileRunThread::Open(*FAttachment, false);
  WriteFile(Watcher->FileName(), "changed");
  TClosingPrompt Closing;
  Watcher->CheckChanged();
  // Asks the static count, as the watcher has ended and its pointer must not be used any more.
  EXPECT_EQ(TFileRunThread::RunningCount(), 0);
  EXPECT_EQ(StoredBytes(), "first version");
}
