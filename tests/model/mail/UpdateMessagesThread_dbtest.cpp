#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <zlib.h>

#include "TestLanguage.h"
#include "VaultTestSupport.h"
#include "foundation/db/DB.h"
#include "model/mail/UpdateMessagesThread.h"

using namespace ZelkTest;

// The rebuild of the message data: Message-IDs, conversations, parents and the address index,
// from the stored (compressed) header blocks.
namespace
{
QByteArray Compressed(const QByteArray& Text)
{
  uLongf Size = compressBound(uLong(Text.size()));
  QByteArray Result(qsizetype(Size), '\0');
  compress2(reinterpret_cast<Bytef*>(Result.data()), &Size, reinterpret_cast<const Bytef*>(Text.constData()),
            uLong(Text.size()), Z_DEFAULT_COMPRESSION);
  Result.resize(qsizetype(Size));
  return Result;
}

class UpdateMessagesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FVault = CopyOfNewVault(FDir.File("vault.zelk"));
    OpenVault(FDB, FVault);
    FDB.ExecSQLStrings(1,
                       "insert into MailAccounts (idAccount,Name) values (1,'mail');"
                       "insert into MailFolders (idFolder,idParent,idAccount,Name) values (10,0,1,'Inbox');"
                       "insert into MailFolders (idFolder,idParent,idAccount,Name) values (11,0,1,'Sent');"
                       "insert into MailFolders (idFolder,idParent,idAccount,Name) values (12,0,1,'Empty')",
                       false);
  }

  // A message of a folder whose headers are stored as the mail engine stores them; Created
  // orders the messages of a folder.
  void AddMessage(int64_t idMessage, int32_t idFolder, int Created, const QByteArray& Headers, bool Compress = true)
  {
    FDB.StartTransaction(1);
    TSQL& SQL = FDB.PrepareWriteSQL(
      1, "insert into Messages (idMessage,idFolder,idAccount,Created,Headers,idMessageStr,idThread) "
         "values(:P0,:P1,1,:P2,:P3,'stale','stale')");
    SQL.Params(0).SetAsInt64(idMessage);
    SQL.Params(1).SetAsInteger(idFolder);
    SetAsDateTime(SQL.Params(2), TDateTime(45000 + Created));
    SQL.Params(3).SetAsBytes(Compress ? Compressed(Headers) : Headers);
    SQL.ExecQuery();
    FDB.CommitTransaction(1);
  }

  // "id:Message-ID/thread id/parent" of every message, by id.
  std::string Messages()
  {
    return FDB
      .ReadFieldAsString("select list(idMessage||':'||coalesce(idMessageStr,'-')||'/'||coalesce(idThread,'-')||'/'||"
                         "idParent,' ') from (select * from Messages order by idMessage)")
      .toStdString();
  }

  // "message:address:type" of every address row.
  std::string Emails()
  {
    return FDB
      .ReadFieldAsString("select list(idMessage||':'||Email||':'||EmailType||':'||idUser,' ') from (select * from "
                         "MessageEmails order by idMessage,EmailType,Email)")
      .toStdString();
  }

  TTestLanguage FLanguage{3327};
  TempDir FDir;
  QString FVault;
  TDB FDB;
};
}

TEST_F(UpdateMessagesTest, RebuildsThreadsParentsAndAddresses)
{
  AddMessage(1, 10, 1,
             "Message-ID: <a@x>\r\nFrom: Ann <ANN@x.org>\r\nTo: bob@y.org,\r\n carl@z.org\r\nCc: ann@x.org\r\n"
             "Subject: start\r\n");
  AddMessage(2, 10, 2, "Message-ID: <b@x>\r\nIn-Reply-To: <a@x>\r\nReferences: <a@x>\r\nFrom: bob@y.org\r\n");
  // References A and B, answering B: thread A, parent B.
  AddMessage(3, 10, 3, "Message-ID: <c@x>\r\nReferences: <a@x> <b@x>\r\nIn-Reply-To: <b@x>\r\nFrom: ann@x.org\r\n");
  Data::UpdateMessages(FDB);
  EXPECT_EQ(Messages(), "1:a@x//0 2:b@x/a@x/1 3:c@x/a@x/2");
  // Ann also in Cc keeps the type of From; the rows belong to the message's user, not the
  // connection's.
  EXPECT_EQ(Emails(), "1:ann@x.org:0:1 1:bob@y.org:1:1 1:carl@z.org:1:1 2:bob@y.org:0:1 3:ann@x.org:0:1");
}

TEST_F(UpdateMessagesTest, FindsParentsThroughReferencesAndThreads)
{
  // A reply stored before the message it answers: neither its In-Reply-To nor its references
  // were read yet, so it has no parent; a later message of its thread finds it.
  AddMessage(5, 11, 1, "Message-ID: <r@x>\r\nReferences: <e@x> <f@x>\r\nIn-Reply-To: <f@x>\r\n");
  AddMessage(6, 11, 2, "Message-ID: <f@x>\r\nReferences: <e@x>\r\n");
  // In-Reply-To unknown, a reference known: the last known reference is the parent.
  AddMessage(7, 11, 3, "Message-ID: <g@x>\r\nIn-Reply-To: <gone@x>\r\nReferences: <f@x>,<gone@x>, <more@x>\r\n");
  // Messages of another folder are not looked at.
  AddMessage(8, 10, 4, "Message-ID: <h@x>\r\nIn-Reply-To: <g@x>\r\n");
  // Without a Message-ID and without any header at all.
  AddMessage(9, 10, 5, "From: nobody@x.org\r\n");
  AddMessage(10, 10, 6, "");
  Data::UpdateMessages(FDB);
  EXPECT_EQ(Messages(), "5:r@x/e@x/0 6:f@x/e@x/5 7:g@x/f@x/6 8:h@x/g@x/0 9://0 10://0");
}

TEST_F(UpdateMessagesTest, OverlongValuesAreCutOrLeftOut)
{
  const QByteArray LongId = QByteArray(300, 'i') + "@x";
  const QByteArray LongAddress = QByteArray(60, 'a') + "@x.org";
  AddMessage(1, 10, 1, "Message-ID: <" + LongId + ">\r\nFrom: " + LongAddress + ", ok@x.org\r\n");
  AddMessage(2, 10, 2, "Message-ID: <b@x>\r\nIn-Reply-To: <" + LongId + ">\r\n");
  Data::UpdateMessages(FDB);
  // Both ids are cut the same way, so the reply still finds its parent.
  const std::string Cut = LongId.left(255).toStdString();
  EXPECT_EQ(Messages(), "1:" + Cut + "//0 2:b@x/" + Cut + "/1");
  EXPECT_EQ(Emails(), "1:ok@x.org:0:1");
}

TEST_F(UpdateMessagesTest, AHeaderBlobThatDoesNotInflateCountsAsEmpty)
{
  AddMessage(1, 10, 1, "Message-ID: <a@x>\r\n", false);
  AddMessage(2, 10, 2, Compressed("Message-ID: <b@x>\r\n").left(8), false);
  Data::UpdateMessages(FDB);
  EXPECT_EQ(Messages(), "1://0 2://0");
}

TEST_F(UpdateMessagesTest, TheAddressRowsBelongToTheMessagesUser)
{
  FDB.ExecSQLStrings(1, "insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) "
                        "values (2,'ANNA',2,2,2,1)", false);
  AddMessage(1, 10, 1, "Message-ID: <a@x>\r\nFrom: ann@x.org\r\n");
  FDB.ExecSQLStrings(1, "update Messages set idUser=2", false);
  Data::UpdateMessages(FDB);
  EXPECT_EQ(Emails(), "1:ann@x.org:0:2");
}

TEST_F(UpdateMessagesTest, AFailingThreadFailsTheRebuildAndTheTriggersAndIndexesComeBack)
{
  AddMessage(1, 10, 1, "Message-ID: <a@x>\r\nTo: bob@y.org\r\n");
  AddMessage(2, 11, 1, "Message-ID: <b@x>\r\nFrom: ann@x.org\r\n");
  // No address row of type To can be stored.
  FDB.ExecSQLStrings(1, "alter table MessageEmails add constraint NoTo check (EmailType<>1)", false);
  EXPECT_THROW(Data::UpdateMessages(FDB), Exception);
  // The failing folder's transaction is undone; the other folder may have been done.
  EXPECT_EQ(FDB.ReadFieldAsString("select idMessageStr from Messages where idMessage=1").toStdString(), "stale");
  EXPECT_EQ(FDB.ReadFieldAsInteger("select count(*) from rdb$triggers where rdb$trigger_name in "
                                   "('MESSAGES_BU0','MESSAGEEMAILS_BI0') and rdb$trigger_inactive=0"),
            2);
  EXPECT_EQ(FDB.ReadFieldAsInteger("select count(*) from rdb$indices where rdb$index_name in ('MESSAGES_IDX3',"
                                   "'MESSAGES_IDX4','MESSAGEEMAILS_IDX1','MESSAGEEMAILS_IDX2') and "
                                   "coalesce(rdb$index_inactive,0)=0"),
            4);
}

TEST_F(UpdateMessagesTest, ManyFoldersAreSharedByBothThreads)
{
  // More folders than threads, and a thread that finds none left.
  for (int Folder = 20; Folder < 26; ++Folder)
  {
    FDB.ExecSQLStrings(1, QString("insert into MailFolders (idFolder,idParent,idAccount,Name) values (%1,0,1,'f')").arg(Folder),
                       false);
    AddMessage(Folder, Folder, 1, "Message-ID: <" + QByteArray::number(Folder) + "@x>\r\n");
  }
  Data::UpdateMessages(FDB);
  EXPECT_EQ(Messages(), "20:20@x//0 21:21@x//0 22:22@x//0 23:23@x//0 24:24@x//0 25:25@x//0");

  TFolderQueue One({20});
  TUpdateMessagesThread First(FDB, One), Second(FDB, One);
  while (!First.Finished() || !Second.Finished())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(First.TotalCount() + Second.TotalCount(), 1);
  EXPECT_TRUE(First.Error().isEmpty() && Second.Error().isEmpty());
}

TEST(UpdateMessagesThreadTest, GetEmailsKeepsTheFirstTypeOfAnAddress)
{
  QMap<QByteArray, int> List;
  TUpdateMessagesThread::GetEmails("Ann <Ann@X.org>, bob@y.org", List, 0);
  TUpdateMessagesThread::GetEmails("ann@x.org, \"Carl\" <carl@z.org>", List, 2);
  QStringList Rows;
  for (auto It = List.cbegin(); It != List.cend(); ++It)
    Rows << QString::fromLatin1(It.key()) + ':' + QString::number(It.value());
  EXPECT_EQ(Rows.join(' ').toStdString(), "ann@x.org:0 bob@y.org:0 carl@z.org:2");
}
