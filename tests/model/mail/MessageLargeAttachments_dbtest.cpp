#include <gtest/gtest.h>

#include "MailTestSupport.h"

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// A message stored with large attachments: their bytes are written on connections of their own
// before the message's transaction, which takes them in. The message and its attachments still
// arrive together or not at all, in plain and encrypted vaults alike.
namespace
{
using ZelkTest::TModelTestVault;
using ZelkTest::TVaultKind;

constexpr qsizetype LargeFileBytes = 300 * 1024;

class MessageLargeAttachmentsTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  void SetUp() override
  {
    Account = MailTest::AddAccountWithFolders(Accounts);
  }
  TDB& DB() { return Vault.DB(); }
  int64_t Count(const QString& SQL) { return DB().ReadFieldAsInt64(SQL); }
  // Attachment rows that belong to no message.
  int64_t RowsOfNoItem()
  {
    return Count("select count(*) from ATTACHMENTS A where not exists(select 1 from MESSAGES M "
                 "where M.idMessage=A.idParent)");
  }
  void Exec(const QString& Script) { DB().ExecSQLStrings(1, Script, false); }

  // A new draft holding the files named, each of random bytes: "big…" ones of LargeFileBytes,
  // others of 2,000 bytes.
  TMessage* Draft(const QStringList& Names)
  {
    TMessage* Message = List.AddNew();
    Message->SetidAccount(Account->GetidAccount());
    Message->SetidFolder(Account->GetSpecialFolders(mftDrafts));
    Message->SetSourceText("From: ann@x.test\r\nSubject: files\r\n\r\nsee the files\r\n");
    Attach(*Message, Names);
    return Message;
  }
  void Attach(TMessage& Message, const QStringList& Names)
  {
    for (const QString& Name : Names)
    {
      TAttachment* Attachment = Message.GetAttachments().AddNew();
      Attachment->SetFileName(Name);
      auto Data = std::make_unique<TMemoryStream>();
      Data->buffer() = ZelkTest::RandomBytes(Name.startsWith("big") ? LargeFileBytes : 2000, ++Seed);
      Attachment->FData = std::move(Data);
      Files[Name] = Attachment->FData->data();
    }
  }
  QMap<QString, QByteArray> StoredFiles(int64_t idMessage) { return MailTest::StoredAttachmentFiles(DB(), idMessage); }
  QMap<QString, QByteArray> Expected(const QStringList& Names) { return MailTest::FilesNamed(Files, Names); }

  TModelTestVault Vault{GetParam()};
  TMailAccountList Accounts{DB()};
  TMailAccount* Account = nullptr;
  TMessageList List{DB()};
  QMap<QString, QByteArray> Files;
  quint32 Seed = 0;
};

TEST_P(MessageLargeAttachmentsTest, LargeAttachmentsArriveWithTheirMessageAndAnUnchangedOneIsNotWrittenAgain)
{
  TMessage* Message = Draft({"big1.bin", "big2.bin", "small.txt"});
  Message->Store(false, true, true);
  const int64_t id = Message->GetidItem();
  EXPECT_EQ(StoredFiles(id), Expected({"big1.bin", "big2.bin", "small.txt"}));
  EXPECT_EQ(RowsOfNoItem(), 0);

  // Saved again with two more large files: those stored before keep the rows they have.
  const auto Versions = [&] {
    std::vector<int64_t> Read;
    for (int I = 0; I < 3; ++I)
      Read.push_back(DB().ReadFieldAsInt64("select rdb$record_version from ATTACHMENTS where idAttachment=:P0",
                                           Message->GetAttachments().Get(I)->FidAttachment));
    return Read;
  };
  const std::vector<int64_t> Before = Versions();
  Attach(*Message, {"big3.bin", "big4.bin"});
  Message->SetSubject("files, more");
  Message->Store(false, true, true);
  EXPECT_EQ(StoredFiles(id), Expected({"big1.bin", "big2.bin", "small.txt", "big3.bin", "big4.bin"}));
  EXPECT_EQ(RowsOfNoItem(), 0);
  EXPECT_EQ(Versions(), Before);
}

// A store that fails leaves nothing of itself, and the next one writes every file; a vault that
// refuses rows of no item gets the files written by the message's own transaction.
TEST_P(MessageLargeAttachmentsTest, AFailedStoreLeavesNoFileAndAVaultRefusingRowsOfNoItemStillGetsThemAll)
{
  const struct
  {
    const char* Name;
    const char* Trigger;
    bool FirstStoreFails;
  } Cases[] = {
    {"the message row refused",
     "create trigger TestRefuse for MESSAGES before insert as begin exception TestRefused; end^", true},
    {"rows of no item refused",
     "create trigger TestRefuse for ATTACHMENTS before insert as begin if (not exists(select 1 from MESSAGES "
     "where idMessage=new.idParent)) then exception TestRefused; end^",
     false},
  };
  Exec("create exception TestRefused 'refused';\n");
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Exec(QString("SET TERM ^ ;\n%1\nSET TERM ; ^\n").arg(Case.Trigger));
    TMessage* Message = Draft({"big1.bin", "big2.bin", "big3.bin", "small.txt"});
    const QStringList All = {"big1.bin", "big2.bin", "big3.bin", "small.txt"};
    if (Case.FirstStoreFails)
    {
      EXPECT_THROW(Message->Store(false, true, true), Exception);
      EXPECT_EQ(Count("select count(*) from ATTACHMENTS"), 0);
      Exec("drop trigger TestRefuse;\n");
      Message->Store(false, true, true);
    }
    else
    {
      Message->Store(false, true, true);
      Exec("drop trigger TestRefuse;\n");
    }
    EXPECT_EQ(StoredFiles(Message->GetidItem()), Expected(All));
    EXPECT_EQ(RowsOfNoItem(), 0);
    Exec("delete from ATTACHMENTS;\n");
  }
}

// A program that ends between writing the files and storing their message leaves rows of no
// item. A later store removes them once they are a day old; younger ones may belong to a store
// under way elsewhere.
TEST_P(MessageLargeAttachmentsTest, RowsLeftBetweenWritingAheadAndTheMessageGoOnceADayOld)
{
  const struct
  {
    qint64 Hours;
    int64_t Left;
  } Cases[] = {{23, 2}, {25, 0}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Hours);
    ZelkTest::TTestClock Clock;
    // Removing what was written ahead fails as well, as if the program had ended.
    Exec("create exception TestRefused 'refused';\nSET TERM ^ ;\n"
         "create trigger TestRefuseMessage for MESSAGES before insert as begin exception TestRefused; end^\n"
         "create trigger TestRefuseDelete for ATTACHMENTS before delete as begin exception TestRefused; end^\n"
         "SET TERM ; ^\n");
    EXPECT_THROW(Draft({"big1.bin", "big2.bin"})->Store(false, true, true), Exception);
    Exec("drop trigger TestRefuseMessage;\ndrop trigger TestRefuseDelete;\ndrop exception TestRefused;\n");
    ASSERT_EQ(RowsOfNoItem(), 2);

    Clock.Advance(Case.Hours * 3600 * 1000);
    TMessage* Later = Draft({"big3.bin", "big4.bin"});
    Later->Store(false, true, true);
    EXPECT_EQ(RowsOfNoItem(), Case.Left);
    EXPECT_EQ(StoredFiles(Later->GetidItem()), Expected({"big3.bin", "big4.bin"}));
    Exec("delete from ATTACHMENTS;\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Vaults, MessageLargeAttachmentsTest, ZelkTest::BothVaultKinds(), ZelkTest::VaultKindName);
}
