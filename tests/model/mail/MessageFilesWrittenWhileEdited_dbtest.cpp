#include <gtest/gtest.h>

#include <functional>

#include "MailTestSupport.h"

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// A message's large files written into the vault while the message is still being edited, as
// the compose window starts them when they are attached: the save takes the rows of the files
// still there with the same bytes, writes the others itself, and the message arrives with
// exactly its files; a message never saved takes its rows along. Plain and encrypted vaults.
namespace
{
using ZelkTest::TModelTestVault;
using ZelkTest::TVaultKind;

constexpr qsizetype EditedFileBytes = 300 * 1024;

class MessageFilesWrittenWhileEditedTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  void SetUp() override
  {
    Account = MailTest::AddAccountWithFolders(Accounts);
    // Every large row inserted, by whichever connection: what a save wrote itself shows there.
    Exec("create table TestLargeInserts (idAttachment bigint);\nSET TERM ^ ;\n"
         "create trigger TestLogInsert for ATTACHMENTS after insert as begin if (new.Size>=262144) then "
         "insert into TestLargeInserts values(new.idAttachment); end^\nSET TERM ; ^\n");
  }
  TDB& DB() { return Vault.DB(); }
  int64_t Count(const QString& SQL) { return DB().ReadFieldAsInt64(SQL); }
  int64_t RowsOfNoItem()
  {
    return Count("select count(*) from ATTACHMENTS A where not exists(select 1 from MESSAGES M "
                 "where M.idMessage=A.idParent)");
  }
  int64_t LargeInserts() { return Count("select count(*) from TestLargeInserts"); }
  void Exec(const QString& Script) { DB().ExecSQLStrings(1, Script, false); }

  // A new draft in List holding the files named, each of random bytes: "big…" ones of
  // EditedFileBytes, others of 2,000 bytes.
  TMessage* Draft(TMessageList& In, const QStringList& Names)
  {
    TMessage* Message = In.AddNew();
    Message->SetidAccount(Account->GetidAccount());
    Message->SetidFolder(Account->GetSpecialFolders(mftDrafts));
    Message->SetSourceText("From: ann@x.test\r\nSubject: files\r\n\r\nsee the files\r\n");
    Attach(*Message, Names);
    return Message;
  }
  // The files as the window attaches them: each file's bytes loaded into the attachment.
  void Attach(TMessage& Message, const QStringList& Names)
  {
    for (const QString& Name : Names)
    {
      TAttachment* Attachment = Message.GetAttachments().AddNew();
      Attachment->SetFileName(Name);
      Load(*Attachment, ZelkTest::RandomBytes(Name.startsWith("big") ? EditedFileBytes : 2000, ++Seed));
    }
  }
  void Load(TAttachment& Attachment, QByteArray Bytes)
  {
    QBuffer File(&Bytes);
    File.open(QIODevice::ReadOnly);
    Attachment.LoadDataFromStream(File);
    Files[Attachment.GetFileName()] = Bytes;
  }
  static TAttachment* Named(TMessage& Message, const QString& Name)
  {
    TAttachmentList& List = Message.GetAttachments();
    return List.Get(List.IndexOfItem(Name));
  }
  QMap<QString, QByteArray> StoredFiles(int64_t idMessage) { return MailTest::StoredAttachmentFiles(DB(), idMessage); }
  QMap<QString, QByteArray> Expected(const QStringList& Names) { return MailTest::FilesNamed(Files, Names); }
  void Clear() { Exec("delete from ATTACHMENTS;\ndelete from TestLargeInserts;\n"); }

  TModelTestVault Vault{GetParam()};
  TMailAccountList Accounts{DB()};
  TMailAccount* Account = nullptr;
  TMessageList List{DB()};
  QMap<QString, QByteArray> Files;
  quint32 Seed = 0;
};

TEST_P(MessageFilesWrittenWhileEditedTest, TheSaveTakesTheRowsOfTheFilesAsTheyAreNowAndWritesTheRest)
{
  ZelkTest::TTestClock Clock;
  const struct
  {
    const char* Name;
    QStringList Attached;
    // The save comes once the files are written, else at once.
    bool Written;
    // What the user does before the save.
    std::function<void(TMessage& Message)> Edit;
    QStringList Saved;
    // Large rows inserted from attaching to saved: a file taken as written counts once.
    int64_t LargeRowsWritten;
  } Cases[] = {
    {"nothing changed",
     {"big1.bin", "big2.bin", "small.txt"},
     true,
     [](TMessage&) {},
     {"big1.bin", "big2.bin", "small.txt"},
     2},
    {"saved while the files are still being written",
     {"big1.bin", "big2.bin", "big3.bin"},
     false,
     [](TMessage&) {},
     {"big1.bin", "big2.bin", "big3.bin"},
     3},
    {"a single large file", {"big1.bin"}, true, [](TMessage&) {}, {"big1.bin"}, 1},
    {"a file removed",
     {"big1.bin", "big2.bin", "big3.bin"},
     true,
     [](TMessage& Message) {
       TAttachmentList& Attachments = Message.GetAttachments();
       Attachments.DropFromList(Attachments.IndexOfItem(QStringLiteral("big2.bin")));
     },
     {"big1.bin", "big3.bin"},
     3},
    // The replaced one once more, by the save.
    {"a file's bytes replaced",
     {"big1.bin", "big2.bin"},
     true,
     [this](TMessage& Message) { Load(*Named(Message, "big2.bin"), ZelkTest::RandomBytes(EditedFileBytes, 99)); },
     {"big1.bin", "big2.bin"},
     3},
    {"a file renamed and another attached",
     {"big1.bin", "big2.bin"},
     true,
     [this](TMessage& Message) {
       Named(Message, "big1.bin")->SetFileName("renamed.bin");
       Files["renamed.bin"] = Files["big1.bin"];
       Attach(Message, {"big3.bin"});
       Message.GetAttachments().StartWriteAhead();
     },
     {"renamed.bin", "big2.bin", "big3.bin"},
     3},
    // The other message's two, and the two removed once more, by the save.
    {"the rows removed by the day-old clean-up",
     {"big1.bin", "big2.bin"},
     true,
     [this, &Clock](TMessage&) {
       // A day later another message's save clears the rows of no item older than a day.
       Clock.Advance(25LL * 3600 * 1000);
       TMessage* Other = Draft(List, {"big8.bin", "big9.bin"});
       Other->Store(false, true, true);
       ASSERT_EQ(RowsOfNoItem(), 0);
     },
     {"big1.bin", "big2.bin"},
     6},
    // The failed save's rows removed, and written once more by the next.
    {"the message's row refused once",
     {"big1.bin", "big2.bin", "small.txt"},
     true,
     [this](TMessage& Message) {
       Exec("create exception TestRefused 'refused';\nSET TERM ^ ;\n"
            "create trigger TestRefuse for MESSAGES before insert as begin exception TestRefused; end^\n"
            "SET TERM ; ^\n");
       EXPECT_THROW(Message.Store(false, true, true), Exception);
       Exec("drop trigger TestRefuse;\ndrop exception TestRefused;\n");
       // Nothing of the failed save stays; the next one writes every file.
       EXPECT_EQ(Count("select count(*) from ATTACHMENTS"), 0);
     },
     {"big1.bin", "big2.bin", "small.txt"},
     4},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TMessage* Message = Draft(List, Case.Attached);
    Message->GetAttachments().StartWriteAhead();
    if (Case.Written)
    {
      Message->GetAttachments().WaitWriteAhead();
      // Written without the message: each large file a row of no item.
      const int64_t Large = Case.Attached.filter("big").size();
      EXPECT_EQ(RowsOfNoItem(), Large);
      EXPECT_EQ(StoredFiles(TAttachmentList::WrittenAheadParent).size(), Large);
    }
    Case.Edit(*Message);
    Message->Store(false, true, true);
    EXPECT_EQ(StoredFiles(Message->GetidItem()), Expected(Case.Saved));
    EXPECT_EQ(LargeInserts(), Case.LargeRowsWritten);
    EXPECT_EQ(RowsOfNoItem(), 0);
    Clear();
  }
}

// A message whose window closes unsaved takes the rows written for it along, once its writers
// are done; the rows a save took stay with the saved message.
TEST_P(MessageFilesWrittenWhileEditedTest, AMessageNeverSavedTakesItsWrittenRowsAlong)
{
  const struct
  {
    const char* Name;
    bool WaitForWriters;
    bool SavedFirst;
  } Cases[] = {
    {"its writers still running", false, false},
    {"its writers done", true, false},
    {"a file attached after a save", true, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    int64_t idSaved = 0;
    {
      TMessageList Window(DB());
      TMessage* Message = Draft(Window, {"big1.bin", "big2.bin"});
      if (Case.SavedFirst)
      {
        Message->Store(false, true, true);
        idSaved = Message->GetidItem();
        Attach(*Message, {"big3.bin"});
      }
      Message->GetAttachments().StartWriteAhead();
      if (Case.WaitForWriters)
      {
        Message->GetAttachments().WaitWriteAhead();
        EXPECT_EQ(RowsOfNoItem(), Case.SavedFirst ? 1 : 2);
      }
    }
    EXPECT_EQ(RowsOfNoItem(), 0);
    if (Case.SavedFirst)
    {
      EXPECT_EQ(StoredFiles(idSaved), Expected({"big1.bin", "big2.bin"}));
    }
    Clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Vaults, MessageFilesWrittenWhileEditedTest, ZelkTest::BothVaultKinds(),
                         ZelkTest::VaultKindName);
}
