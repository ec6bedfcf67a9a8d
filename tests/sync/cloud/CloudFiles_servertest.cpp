#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "ApacheDavServer.h"
#include "ServerSuite.h"
#include "TestSupport.h"
#include "foundation/core/ManualResetEvent.h"
#include "foundation/net/CloudCipher.h"
#include "foundation/net/WebDAV.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudStore.h"

using namespace ZelkTest;
using namespace CloudFiles;

// The index files of a cloud folder on apache2's mod_dav: fetched, stored, encrypted, and kept
// safe from a store that races another vault's.
namespace
{
class CloudFilesServerTest : public TServerSuite<TApacheDavServer>
{
protected:
  void SetUp() override
  {
    TServerSuite::SetUp();
    const QString Folder = FServer->Root() + "/Brackenfold";
    QDir(FServer->Root()).removeRecursively();
    QDir().mkpath(Folder);
    for (const QString& Path : {FServer->Root(), Folder})
      QFile::setPermissions(Path, QFile::Permissions(0x7777));
    FRun.BaseURL = FServer->DavUrl("Brackenfold/");
    FRun.Login = TApacheDavServer::User();
    FRun.Password = TApacheDavServer::Password();
    FRun.CancelEvent = &FCancel;
  }
  QByteArray Load(const QString& Name, bool Encrypted = false, QString* ETag = nullptr)
  {
    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    WebDAVLoadFile(FRun, Name, Stream, Encrypted, ETag);
    EXPECT_EQ(Stream.pos(), 0);
    return Stream.data();
  }
  void Store(const QString& Name, const QByteArray& Data, bool Encrypted = false, const QString* ETag = nullptr)
  {
    QBuffer Stream;
    Stream.setData(Data);
    Stream.open(QIODevice::ReadOnly);
    Stream.seek(Data.size());  // the store rewinds it
    WebDAVStoreFile(FRun, Name, Stream, Encrypted, ETag);
  }
  void AgeFile(const QString& Name) const
  {
    QFile File(FServer->Root() + "/Brackenfold/" + Name);
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    ASSERT_TRUE(File.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
  }
  QByteArray OnServer(const QString& Name) const { return ReadFile(FServer->Root() + "/Brackenfold/" + Name); }

  TManualResetEvent FCancel;
  TCloudRun FRun;
};
}

TEST_F(CloudFilesServerTest, AMissingFileIsEmptyAndAStoreMakesItThenReplacesIt)
{
  QString ETag = "stale";
  EXPECT_TRUE(Load("Templates.csv", false, &ETag).isEmpty());
  EXPECT_TRUE(ETag.isEmpty());
  Store("Templates.csv", "first");
  EXPECT_EQ(OnServer("Templates.csv"), "first");
  Store("Templates.csv", "second");
  EXPECT_EQ(Load("Templates.csv", false, &ETag), "second");
  EXPECT_FALSE(ETag.isEmpty());
  EXPECT_FALSE(FCancel.IsSet());
}

TEST_F(CloudFilesServerTest, EncryptedFilesAreWrittenWithTheAccountPasswordAndReadWithTheOldOne)
{
  Store("PassEntries.csv", "secret rows", true);
  EXPECT_EQ(OnServer("PassEntries.csv").left(16), CloudCipher::CheckValue(TApacheDavServer::Password()));
  EXPECT_EQ(Load("PassEntries.csv", true), "secret rows");

  // A file another computer wrote under the account's former password.
  QBuffer Plain, Old;
  Plain.setData("older rows");
  Plain.open(QIODevice::ReadOnly);
  Old.open(QIODevice::ReadWrite);
  CloudCipher::EncryptFile(Plain, Old, "former");
  Store("PassEntries.csv", Old.data());
  EXPECT_THROW(Load("PassEntries.csv", true), EWebDAV) << "no handler: wrong password";
  FRun.OldEncrPass = [] { return QStringLiteral("former"); };
  EXPECT_EQ(Load("PassEntries.csv", true), "older rows");
  // Stores always use the account password: the file is re-encrypted with it.
  Store("PassEntries.csv", "older rows", true);
  EXPECT_EQ(OnServer("PassEntries.csv").left(16), CloudCipher::CheckValue(TApacheDavServer::Password()));
}

TEST_F(CloudFilesServerTest, ACancelledPasswordQuestionReadsAsAnEmptyFile)
{
  Store("PassGroups.csv", "groups", true);
  FRun.Password = TApacheDavServer::Password();
  bool CancelAll = false;
  FRun.CancelOldEncrPass = [&CancelAll] { return CancelAll; };
  FRun.OldEncrPass = [] { return QStringLiteral("not it"); };
  int Asked = 0;
  FRun.OnWrongEncryptionPassword = [&](TWebDAV*, bool& Cancel) {
    ++Asked;
    CancelAll = true;
    Cancel = true;
  };
  EXPECT_TRUE(Load("PassGroups.csv", true).isEmpty());
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(OnServer("PassGroups.csv").left(16), CloudCipher::CheckValue(TApacheDavServer::Password()))
    << "the file stays as it was";
}

TEST_F(CloudFilesServerTest, AStoreThatRacesAnotherVaultsStoreGets412AndChangesNothing)
{
  const struct
  {
    const char* Name;
    bool Exists;  // the file is there when this vault reads it
  } Cases[] = {{"replaced meanwhile", true}, {"made meanwhile", false}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    QFile::remove(FServer->Root() + "/Brackenfold/Templates.csv");
    if (Case.Exists)
      Store("Templates.csv", "base");
    QString ETag;
    Load("Templates.csv", false, &ETag);
    Store("Templates.csv", "other vault");  // the other vault's store
    // A file changed within the last second has a weak tag, which no If-Match meets: let it
    // have been written a while ago.
    AgeFile("Templates.csv");
    try
    {
      Store("Templates.csv", "this vault", false, &ETag);
      ADD_FAILURE() << "no conflict";
    }
    catch (const ECloudStoreConflict& E)
    {
      EXPECT_TRUE(E.Message().contains("412")) << E.Message().toStdString();
    }
    EXPECT_EQ(OnServer("Templates.csv"), "other vault");
    // With the tag of what is there now, the store goes through.
    Load("Templates.csv", false, &ETag);
    Store("Templates.csv", "this vault", false, &ETag);
    EXPECT_EQ(OnServer("Templates.csv"), "this vault");
  }
}

// A store locks its file while it writes, so that another vault's store cannot pass its own
// version check in between, also when both found the file missing: a file locked by another
// store is a raced store and stays as it is, and a store leaves no lock behind, whatever its
// outcome.
TEST_F(CloudFilesServerTest, AFileLockedByAnotherStoreIsNotWrittenAndAStoreLeavesNoLock)
{
  TWebDAV Other;
  Other.UserName = TApacheDavServer::User();
  Other.Password = TApacheDavServer::Password();
  const QString Url = FServer->DavUrl("Brackenfold/Templates.csv");
  const QByteArray LockBody = "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
                              "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";
  // Another store's lock; its token.
  const auto Lock = [&] {
    const QString Answer = QString::fromUtf8(Other.Request("LOCK", Url, {"Depth: 0", "Timeout: Second-60"}, LockBody));
    const qsizetype Start = Answer.indexOf("opaquelocktoken:");
    return Answer.mid(Start, Answer.indexOf('<', Start) - Start);
  };
  const auto Unlock = [&](const QString& Token) {
    Other.Request("UNLOCK", Url, {"Lock-Token: <" + Token.toUtf8() + ">"}, {});
  };
  const struct
  {
    const char* Name;
    bool Exists;  // the file is there when this vault reads it
  } Cases[] = {{"a file read", true}, {"a file found missing", false}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    QFile::remove(FServer->Root() + "/Brackenfold/Templates.csv");
    if (Case.Exists)
    {
      Store("Templates.csv", "base");
      AgeFile("Templates.csv");
    }
    QString ETag;
    Load("Templates.csv", false, &ETag);
    const QString Token = Lock();
    ASSERT_TRUE(Token.startsWith("opaquelocktoken:"));
    try
    {
      Store("Templates.csv", "this vault", false, &ETag);
      ADD_FAILURE() << "no conflict";
    }
    catch (const ECloudStoreConflict& E)
    {
      EXPECT_TRUE(E.Message().contains("423") || E.Message().contains("412")) << E.Message().toStdString();
    }
    Unlock(Token);
    if (Case.Exists)
      EXPECT_EQ(OnServer("Templates.csv"), "base");
    else
      EXPECT_FALSE(QFile::exists(FServer->Root() + "/Brackenfold/Templates.csv"));
    // Free again: the store goes through under a lock of its own (the server takes no write
    // without the lock's token), and its lock is gone after it.
    QStringList Sent;
    FRun.OnLog = [&](const QString& Text) {
      // The head of each request but the look-ups: its method, and whether it carries the token.
      static const QRegularExpression Head("^>> ([A-Z]+) /");
      if (const auto Match = Head.match(Text); Match.hasMatch() && Match.captured(1) != "PROPFIND")
        Sent << Match.captured(1) + (Text.contains("If: (<opaquelocktoken:") ? " token" : "");
    };
    Store("Templates.csv", "this vault", false, &ETag);
    FRun.OnLog = nullptr;
    EXPECT_EQ(OnServer("Templates.csv"), "this vault");
    EXPECT_EQ(Sent, QStringList({"LOCK", "PUT token", "UNLOCK"}));
    const QString Again = Lock();
    EXPECT_TRUE(Again.startsWith("opaquelocktoken:"));
    // The server keeps a lock by the address, past the file: the next case must find none.
    Unlock(Again);
  }
}

// Within a second of a write the server tags the file weakly, and no If-Match meets a weak tag:
// with the bytes read, the store compares them under its lock instead. The cloud store of a run
// keeps the bytes of the plain files it read so.
TEST_F(CloudFilesServerTest, AFileWithAWeakTagIsWrittenOnlyWhileItHoldsTheBytesRead)
{
  const struct
  {
    const char* Name;
    bool OtherWrites;   // another vault wrote the file after this one read it
    bool ThroughStore;  // read and written by a run's cloud store
  } Cases[] = {{"unchanged", false, false},
               {"written meanwhile", true, false},
               {"unchanged, cloud store", false, true},
               {"written meanwhile, cloud store", true, true}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Store("Templates.csv", "base");
    QString ETag;
    TWebDAVCloudStore Cloud(FRun);
    const QByteArray Read = Case.ThroughStore ? Cloud.Load("Templates.csv", false) : Load("Templates.csv", false, &ETag);
    ASSERT_EQ(Read, "base");
    if (!Case.ThroughStore)
    {
      ASSERT_TRUE(ETag.startsWith("W/")) << ETag.toStdString();
    }
    if (Case.OtherWrites)
      Store("Templates.csv", "other vault");
    QBuffer Stream;
    Stream.setData("this vault");
    Stream.open(QIODevice::ReadOnly);
    const auto Write = [&] {
      if (Case.ThroughStore)
        Cloud.Store("Templates.csv", "this vault", false);
      else
        WebDAVStoreFile(FRun, "Templates.csv", Stream, false, &ETag, &Read);
    };
    if (Case.OtherWrites)
    {
      EXPECT_THROW(Write(), ECloudStoreConflict);
      EXPECT_EQ(OnServer("Templates.csv"), "other vault");
    }
    else
    {
      Write();
      EXPECT_EQ(OnServer("Templates.csv"), "this vault");
    }
  }
}

TEST_F(CloudFilesServerTest, ARefusedLoginCancelsTheRun)
{
  FRun.Password = "wrong";
  EXPECT_THROW(Load("Templates.csv"), EWebDAV);
  EXPECT_TRUE(FCancel.IsSet());
  // A cancelled run fetches nothing more.
  FRun.Password = TApacheDavServer::Password();
  Store("Templates.csv", "x");
  EXPECT_TRUE(Load("Templates.csv").isEmpty());
}

TEST_F(CloudFilesServerTest, PythonsCsvReaderReadsAnIndexFileAsWritten)
{
  const QString Text = "say \"hi\"; then\r\nnext line";
  Store("Templates.csv", CSVBytes({"ID;LastChanged;Type;Name;Text;Index;Default",
                                   CSVRow({"7", "20261213", "2", QuotedStr("a;b"), QuotedStr(Text), "0", "1"})}));
  QProcess Python;
  Python.start("python3", {"-c", "import csv,sys\n"
                                 "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline=''),delimiter=';'))\n"
                                 "sys.stdout.write(repr(rows))",
                           FServer->Root() + "/Brackenfold/Templates.csv"});
  ASSERT_TRUE(Python.waitForFinished(20000));
  EXPECT_EQ(QString::fromUtf8(Python.readAllStandardOutput()),
            "[['ID', 'LastChanged', 'Type', 'Name', 'Text', 'Index', 'Default'], "
            "['7', '20261213', '2', 'a;b', 'say \"hi\"; then\\r\\nnext line', '0', '1', '']]");
}
