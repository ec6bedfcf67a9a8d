#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "ApacheDavServer.h"
#include "LoopbackDavServer.h"
#include "ModelTestVault.h"
#include "PassFamily.h"
#include "StatusBarRecorder.h"
#include "TestClock.h"
#include "ScopedTempFolder.h"
#include "ServerSuite.h"
#include "SyncTestProfiles.h"
#include "TestLanguage.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/ProgramFolders.h"
#include "foundation/core/Status.h"
#include "foundation/net/CloudCipher.h"
#include "foundation/net/WebDAV.h"
#include "foundation/settings/LangStr.h"
#include "model/items/Template.h"
#include "model/items/ThreadParam.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "model/types/Category.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudLocks.h"
#include "sync/cloud/OwnCloudSyncThread.h"
#include "sync/cloud/PassEntriesSync.h"
#include "sync/cloud/PassGroupsSync.h"

using namespace ZelkTest;

// Whole cloud runs of a vault against apache2's mod_dav on loopback: the folder is made, the
// templates go to Templates.csv, a refused login or a server that is no WebDAV server end the
// run with their texts, and a stop ends it at once.
namespace
{
class TPrompts : public ICloudSyncPrompts
{
public:
  bool InputLogin(const QString&, QString& Login, QString& Password, bool& Remember) override
  {
    ++Logins;
    if (LoginAnswer.isEmpty())
      return false;
    Login = TApacheDavServer::User();
    Password = LoginAnswer;
    Remember = true;
    return true;
  }
  // The old password's answers in turn; none left: cancelled.
  bool InputOldEncrPass(QString& Password) override
  {
    ++OldPasswordQuestions;
    if (OldPasswords.isEmpty())
      return false;
    Password = OldPasswords.takeFirst();
    return true;
  }
  bool WrongPassword() override { return Overwrite; }
  bool ConfirmDeletions(const QString&, int Count, int) override
  {
    DeletionsAsked << Count;
    return ConfirmDeletion;
  }
  // Each question as "<name> <count> <cloud|here>" (where the folder would go).
  bool ConfirmFolderDeletion(const QString& Name, int Count, bool InCloud) override
  {
    FolderDeletionsAsked << QStringLiteral("%1 %2 %3").arg(Name).arg(Count).arg(InCloud ? "cloud" : "here");
    return ConfirmDeletion;
  }
  QStringList FolderDeletionsAsked;
  bool ConfirmPlainHttp(const QString& Address) override
  {
    PlainHttpAsked << Address;
    return false;
  }
  QStringList PlainHttpAsked;
  void ShowConflicts(const QString&, const std::vector<TCloudChange>& Conflicts) override
  {
    std::lock_guard Guard(Lock);
    Shown.push_back(Conflicts);
  }
  std::mutex Lock;
  std::vector<std::vector<TCloudChange>> Shown;
  QList<int> DeletionsAsked;
  bool ConfirmDeletion = false;

  std::atomic<int> Logins{0};
  QString LoginAnswer;
  std::atomic<int> OldPasswordQuestions{0};
  QStringList OldPasswords;
  bool Overwrite = false;
};

// An encrypted cloud file under password From written anew under To, its plain text changed
// by Change on the way.
QByteArray Reencrypted(QByteArray Encrypted, const QString& From, const QString& To,
                       const std::function<QByteArray(QByteArray)>& Change = {})
{
  QByteArray Plain, Again;
  QBuffer Source(&Encrypted), Clear(&Plain), Dest(&Again);
  Source.open(QIODevice::ReadOnly);
  Source.seek(16);  // past the password's check value
  Clear.open(QIODevice::WriteOnly);
  CloudCipher::DecryptFile(Source, Clear, From);
  Clear.close();
  if (Change)
    Plain = Change(Plain);
  Clear.open(QIODevice::ReadOnly);
  Dest.open(QIODevice::WriteOnly);
  CloudCipher::EncryptFile(Clear, Dest, To);
  return Again;
}

// The titles of the vault's entries, sorted.
QStringList EntryTitles(TModelTestVault& In)
{
  TPassEntryList List(In.DB());
  List.LoadAll();
  QStringList Result;
  for (int I = 0; I < List.Count(); ++I)
    Result << List.Items(I)->FSubject;
  Result.sort();
  return Result;
}

class OwnCloudSyncThreadTest : public TServerSuite<TApacheDavServer>
{
protected:
  TScopedTempFolder Temp;
  void SetUp() override
  {
    TServerSuite::SetUp();
    QDir(FServer->Root()).removeRecursively();
    QDir().mkpath(FServer->Root());
    QFile::setPermissions(FServer->Root(), QFile::Permissions(0x7777));
    FLogStart = FServer->AccessLog().size();
    FPrompts = std::make_shared<TPrompts>();
    SetCloudSyncPrompts(FPrompts);
  }
  void TearDown() override { SetCloudSyncPrompts(nullptr); }

  int32_t Profile(const QString& URL, const QString& Password, TModelTestVault* In = nullptr)
  {
    TModelTestVault& Vault = In ? *In : this->Vault;
    const int32_t id = AddSyncProfile(Vault.DB(), stOwnCloud, "Cloud");
    TThreadParamList List(Vault.DB());
    List.Load(id);
    List.Get(0)->SetURL(URL);
    List.Get(0)->SetLogin(TApacheDavServer::User());
    List.Get(0)->SetPassword(Password);
    List.Store(false);
    return id;
  }
  // Runs the profile to its end, serving the run's questions; its error text.
  QString Run(int32_t id, TModelTestVault* In = nullptr, int TimeoutMs = 60000)
  {
    TOwnCloudSyncThread Thread(id, &(In ? *In : Vault).DB(), false);
    Thread.Start();
    EXPECT_TRUE(MainThreadCall::WaitServingCalls(Thread.Ended(), TimeoutMs));
    return Thread.Error();
  }
  // A profile of In's password entries alone, deleting what the cloud deleted.
  int32_t EntriesProfile(TModelTestVault& In)
  {
    const int32_t id = Profile(FServer->Url("/"), TApacheDavServer::Password(), &In);
    TThreadParamList List(In.DB());
    List.Load(id);
    List.Get(0)->SetItemTypes(ItemTypeBit(itPassEntry));
    List.Get(0)->SetDeleteItems(true);
    List.Store(false);
    return id;
  }
  // Runs profile InA of this vault and InB of Other at the same moment; a run may fail only
  // with text 4346 (the file kept changing), which the test's language gives as "T4346 …".
  void RunAtOnce(int32_t InA, int32_t InB, TModelTestVault& Other)
  {
    TOwnCloudSyncThread First(InA, &Vault.DB(), false), Second(InB, &Other.DB(), false);
    First.Start();
    Second.Start();
    ASSERT_TRUE(MainThreadCall::WaitServingCalls(First.Ended(), 60000));
    ASSERT_TRUE(MainThreadCall::WaitServingCalls(Second.Ended(), 60000));
    for (const TOwnCloudSyncThread* Thread : {&First, &Second})
      EXPECT_TRUE(Thread->Error().isEmpty() || Thread->Error().startsWith("T4346")) << Thread->Error().toStdString();
  }
  // Adds an entry of that title to In.
  static void AddEntry(TModelTestVault& In, const QString& Title)
  {
    TPassEntryList Entries(In.DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), Title);
    Entries.Store(false);
  }
  // An entry "Bank" added here and synced to Other: the entries profiles of this vault and Other.
  std::pair<int32_t, int32_t> BankInBoth(TModelTestVault& Other)
  {
    const int32_t InA = EntriesProfile(Vault), InB = EntriesProfile(Other);
    AddEntry(Vault, "Bank");
    EXPECT_EQ(Run(InA), "");
    EXPECT_EQ(Run(InB, &Other), "");
    return {InA, InB};
  }
  // Then A, B and A again, one after the other, each to a clean end.
  void RunInTurn(int32_t InA, int32_t InB, TModelTestVault& Other)
  {
    for (const int32_t id : {InA, InB, InA})
    {
      QThread::msleep(1100);  // past the second in which apache2 tags a file weakly
      EXPECT_EQ(Run(id, id == InB ? &Other : nullptr), "");
    }
  }
  QList<QByteArray> Requests(const QByteArray& Method) const
  {
    QList<QByteArray> Paths;
    for (const auto& Line : FServer->AccessLog().mid(FLogStart))
      if (Line.Method == Method)
        Paths << Line.Path.toUtf8();
    return Paths;
  }

  TTestLanguage Language{{1037, 4269}};
  TModelTestVault Vault;
  std::shared_ptr<TPrompts> FPrompts;
  qsizetype FLogStart = 0;
};
}

TEST_F(OwnCloudSyncThreadTest, AFirstRunMakesTheFolderAndWritesTheTemplates)
{
  TTemplateList Templates(Vault.DB());
  TTemplate* Template = Templates.AddNew();
  Template->SetName("Reply");
  Template->FText.SetText("Dear \"you\";\r\nthanks");
  Templates.Store(false);
  const size_t Before = FServer->AccessLog().size();

  EXPECT_EQ(Run(Profile(FServer->Url(), TApacheDavServer::Password())), "");
  EXPECT_TRUE(Requests("MKCOL").contains("/remote.php/webdav/Brackenfold/"));
  const QByteArray File = ReadFile(FServer->Root() + "/Brackenfold/Templates.csv");
  EXPECT_TRUE(File.startsWith("\xEF\xBB\xBF"
                              "ID;LastChanged;Type;Name;Text;Index;Default\r\n"))
    << File.toStdString();
  EXPECT_TRUE(File.endsWith("\r\n"));
  // The header, and the row whose text ends each of its two lines with CR LF.
  EXPECT_EQ(File.count("\r\n"), 4);
  EXPECT_GT(FServer->AccessLog().size(), Before);
}

TEST_F(OwnCloudSyncThreadTest, WithNoTemplatesAnywhereNothingIsPut)
{
  EXPECT_EQ(Run(Profile(FServer->Url("/"), TApacheDavServer::Password())), "");
  EXPECT_TRUE(Requests("PUT").isEmpty());
  EXPECT_EQ(Requests("MKCOL").size(), 1);
  // The folder is there now: the next run makes none.
  EXPECT_EQ(Run(Profile(FServer->Url("/"), TApacheDavServer::Password())), "");
  EXPECT_EQ(Requests("MKCOL").size(), 1);
}

TEST_F(OwnCloudSyncThreadTest, ARefusedLoginIsAskedAgainAndEndsTheRunWhenNotGiven)
{
  const struct
  {
    const char* Name;
    QString Answer;
    QString Error;
    bool FolderMade;
  } Cases[] = {{"declined", "", GetLangStr(1037), false}, {"answered", TApacheDavServer::Password(), "", true}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    QDir(FServer->Root() + "/Brackenfold").removeRecursively();
    FPrompts->Logins = 0;
    FPrompts->LoginAnswer = Case.Answer;
    EXPECT_EQ(Run(Profile(FServer->Url(), "wrong")), Case.Error);
    EXPECT_EQ(FPrompts->Logins, 1);
    EXPECT_EQ(QFile::exists(FServer->Root() + "/Brackenfold"), Case.FolderMade)
      << "a refused login is no missing folder";
  }
}

TEST_F(OwnCloudSyncThreadTest, AServerThatIsNoWebDAVServerGivesItsText)
{
  // The address is there, the cloud folder is not, and no folder can be made. Either refusal
  // may also mean another run made the folder meanwhile, so the folder is read once more; it is
  // still missing, and the run ends with the refusal instead of trying for ever.
  const struct
  {
    const char* Refusal;
    QString Error;
  } Cases[] = {{"405 Method Not Allowed", GetLangStr(4269)}, {"403 Forbidden", "HTTP/1.1 403 Forbidden"}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Refusal);
    LoopbackDavServer Plain([&](const LoopbackDavServer::TRequest& Request) -> LoopbackDavServer::TAnswer {
      if (Request.Method == "PROPFIND")
        return Request.Path.contains("Brackenfold") ? LoopbackDavServer::TAnswer{"404 Not Found"}
                                                    : LoopbackDavServer::MultiStatus({{"/site/", true}});
      return {Case.Refusal};
    });
    EXPECT_EQ(Run(Profile(Plain.Url("/site"), "pw")), Case.Error);
    const QList<LoopbackDavServer::TRequest> Sent = Plain.Requests();
    EXPECT_EQ(std::count_if(Sent.begin(), Sent.end(), [](const auto& R) { return R.Method == "MKCOL"; }), 2)
      << "made once, and once more after the folder was read again";
  }
}

TEST_F(OwnCloudSyncThreadTest, StopEndsARunWhoseServerDoesNotAnswer)
{
  std::atomic<bool> Release{false};
  LoopbackDavServer Silent(
    [&](const LoopbackDavServer::TRequest&) -> LoopbackDavServer::TAnswer {
      WaitUntil([&] { return Release.load(); }, 30000);
      return {"404 Not Found"};
    },
    true);
  TOwnCloudSyncThread Thread(Profile(Silent.Url(), "pw"), &Vault.DB(), false);
  Thread.Start();
  ASSERT_TRUE(WaitUntil([&] { return !Silent.Requests().isEmpty(); }));
  Thread.Terminate();
  EXPECT_TRUE(MainThreadCall::WaitServingCalls(Thread.Ended(), 5000));
  EXPECT_FALSE(Release.load()) << "the answer was still held back";
  Release = true;
}

TEST_F(OwnCloudSyncThreadTest, APasswordProfileSendsItsFieldDefinitionsAndNoteIconsOnceAndThenNothing)
{
  const int32_t id = Profile(FServer->Url("/"), TApacheDavServer::Password());
  {
    TThreadParamList List(Vault.DB());
    List.Load(id);
    List.Get(0)->SetItemTypes(ItemTypeBit(itPassEntry));
    List.Store(false);
  }
  EXPECT_EQ(Run(id), "");
  const QByteArray File = ReadFile(FServer->Root() + "/Brackenfold/PassFields.csv");
  EXPECT_TRUE(File.startsWith("\xEF\xBB\xBF"
                              "ID;LastChanged;Name;Index;Type;Values;\r\n"))
    << File.toStdString();
  EXPECT_TRUE(File.contains("\r\n801;")) << "the stock fields go by their ids";
  // The field definitions and the note icons' index (the stock icons, rows alone), each with
  // its sum announced first.
  const QList<QByteArray> Puts = Requests("PUT");
  EXPECT_EQ(Puts.size(), 4);
  EXPECT_EQ(
    std::count_if(Puts.begin(), Puts.end(), [](const QByteArray& Path) { return Path.endsWith("IndexSums.csv"); }), 2);
  EXPECT_TRUE(QFile::exists(FServer->Root() + "/Brackenfold/NoteIcons.csv"));
  EXPECT_TRUE(QFileInfo(FServer->Root() + "/Brackenfold/NoteIcons").isDir());
  EXPECT_EQ(Run(id), "");
  EXPECT_EQ(Requests("PUT"), Puts) << "nothing changed, nothing sent";

  // A custom icon goes up as its picture file.
  QImage Image(16, 16, QImage::Format_ARGB32);
  Image.fill(0xFF30A030);
  TNoteIconList Icons(Vault.DB());
  Icons.LoadAll();
  Icons.AddNew()->GetIcon().SetImage(Image);
  Icons.Store(false);
  EXPECT_EQ(Run(id), "");
  const QStringList Files = QDir(FServer->Root() + "/Brackenfold/NoteIcons").entryList(QDir::Files);
  ASSERT_EQ(Files.size(), 1);
  QImageReader Reader(FServer->Root() + "/Brackenfold/NoteIcons/" + Files[0]);
  EXPECT_EQ(Reader.read().size(), QSize(16, 16));
}

TEST_F(OwnCloudSyncThreadTest, TheRunsBarFollowsItsWorkersFromStartToEnd)
{
  const int32_t id = Profile(FServer->Url("/"), TApacheDavServer::Password());
  {
    TThreadParamList List(Vault.DB());
    List.Load(id);
    List.Get(0)->SetItemTypes(ItemTypeBit(itPassEntry));
    List.Store(false);
  }
  {
    TPassEntryList List(Vault.DB());
    for (int I = 0; I < 20; ++I)
      List.AddNew()->SetFieldByID(PassField::Title, QString("Site %1").arg(I));
    List.Store(false);
  }
  TOwnCloudSyncThread Thread(id, &Vault.DB(), false);
  // The run's entry (the threads window's bar) whenever a worker moves its own bar.
  TStatusBarRecorder Recorder([&Thread] { return Thread.GetStatus(); });
  Thread.Start();
  ASSERT_TRUE(MainThreadCall::WaitServingCalls(Thread.Ended(), 60000));
  EXPECT_EQ(Thread.Error(), "");
  const std::vector<double> Fractions = Recorder.Fractions();
  ASSERT_FALSE(Fractions.empty()) << "the run's bar never showed";
  EXPECT_TRUE(std::is_sorted(Fractions.begin(), Fractions.end())) << "the run's bar moved back";
  const auto Inside = std::count_if(Fractions.begin(), Fractions.end(), [](double F) { return F > 0 && F < 1; });
  EXPECT_GE(Inside, 20) << "the run's bar did not move with the entries";
  EXPECT_GE(Fractions.back(), 1.0) << "the run's bar did not end full";
}

TEST_F(OwnCloudSyncThreadTest, TwoVaultsOnOneFolderEndWithTheSameEntriesAndAttachments)
{
  const auto PasswordProfile = [&](TModelTestVault* In) {
    const int32_t id = Profile(FServer->Url("/"), TApacheDavServer::Password(), In);
    TThreadParamList List((In ? *In : Vault).DB());
    List.Load(id);
    List.Get(0)->SetItemTypes(ItemTypeBit(itPassEntry));
    List.Store(false);
    return id;
  };
  int64_t Bank = 0;
  {
    TPassEntryList List(Vault.DB());
    TPassEntry* Entry = List.AddNew();
    Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), "Bank");
    List.Store(false);
    Bank = Entry->FidItem;
  }
  {
    TAttachmentList List(Vault.DB(), Bank);
    TAttachment* Item = List.AddNew();
    Item->FidParent = Bank;
    Item->SetFileName("scan.pdf");
    QByteArray Data(5000, 'x');
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    Item->LoadDataFromStream(Stream);
    List.Store(false, false);
  }
  TModelTestVault Other;
  const int32_t InA = PasswordProfile(nullptr);
  const int32_t InB = PasswordProfile(&Other);
  ASSERT_EQ(Run(InA), "");
  // The entries' file is encrypted: no title in clear.
  const QByteArray Entries = ReadFile(FServer->Root() + "/Brackenfold/PassEntries.csv");
  EXPECT_FALSE(Entries.isEmpty());
  EXPECT_FALSE(Entries.contains("Bank"));
  EXPECT_EQ(QDir(FServer->Root() + "/Brackenfold/PassAttachments").entryList(QDir::Files).size(), 1);

  ASSERT_EQ(Run(InB, &Other), "");
  TPassEntryList InOther(Other.DB());
  InOther.LoadAll();
  ASSERT_EQ(InOther.Count(), 1);
  EXPECT_EQ(InOther.Items(0)->FSubject, "Bank");
  TAttachmentList Attachments(Other.DB(), InOther.Items(0)->FidItem);
  Attachments.Load(true);
  ASSERT_EQ(Attachments.Count(), 1);
  EXPECT_EQ(Attachments.Get(0)->GetFileName(), "scan.pdf");
  EXPECT_EQ(Attachments.Get(0)->GetSize(), 5000);

  // Both again with no change: nothing is sent.
  const int Puts = Requests("PUT").size();
  ASSERT_EQ(Run(InA), "");
  ASSERT_EQ(Run(InB, &Other), "");
  EXPECT_EQ(Requests("PUT").size(), Puts);
  EXPECT_TRUE(Requests("DELETE").isEmpty());

  // A profile that keeps the attachments out of the cloud does not touch them there.
  TModelTestVault Third;
  const int32_t InC = PasswordProfile(&Third);
  {
    TThreadParamList List(Third.DB());
    List.Load(InC);
    List.Get(0)->FParams.SetValue("PassAttachments", "0");
    List.Store(false);
  }
  ASSERT_EQ(Run(InC, &Third), "");
  TPassEntryList InThird(Third.DB());
  InThird.LoadAll();
  ASSERT_EQ(InThird.Count(), 1);
  TAttachmentList None(Third.DB(), InThird.Items(0)->FidItem);
  None.Load(false);
  EXPECT_EQ(None.Count(), 0);
}

// The entries' files written under another password (the account's password was changed on
// another computer): asked once; the right answer merges and rewrites them under the current
// one; a cancel changes nothing; "overwrite" sends this vault's entries anew and deletes none.
TEST_F(OwnCloudSyncThreadTest, EntriesUnderAnotherPasswordAreAskedForOnceAndNothingIsLost)
{
  const auto PasswordProfile = [&] {
    const int32_t id = Profile(FServer->Url("/"), TApacheDavServer::Password());
    TThreadParamList List(Vault.DB());
    List.Load(id);
    List.Get(0)->SetItemTypes(ItemTypeBit(itPassEntry));
    List.Get(0)->SetDeleteItems(true);
    List.Store(false);
    return id;
  };
  const auto AddEntry = [&](TModelTestVault& In, const QString& Title) {
    TPassEntryList List(In.DB());
    TPassEntry* Entry = List.AddNew();
    Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), Title);
    List.Store(false);
  };
  const QString File = FServer->Root() + "/Brackenfold/PassEntries.csv";
  const QStringList Files = {File, FServer->Root() + "/Brackenfold/PassGroups.csv",
                             FServer->Root() + "/Brackenfold/PassLinks.csv"};
  const auto Contents = [&] {
    QList<QByteArray> Bytes;
    for (const QString& Each : Files)
      Bytes << ReadFile(Each);
    return Bytes;
  };
  // The files are under Password alone.
  const auto UnderOnly = [&](const QString& Password, const QString& NotThis) {
    for (const QString& Each : Files)
    {
      const QByteArray Check = ReadFile(Each).left(16);
      EXPECT_TRUE(CloudCipher::PasswordMatches(Check, Password)) << Each.toStdString();
      EXPECT_FALSE(CloudCipher::PasswordMatches(Check, NotThis)) << Each.toStdString();
    }
  };
  // Another vault's entry, group and link, in files written under the old password.
  const auto ReencryptWith = [&](const QString& Password) {
    for (const QString& Each : Files)
      WriteFile(Each, Reencrypted(ReadFile(Each), TApacheDavServer::Password(), Password));
    // apache2 tags a file changed within the last second weakly, and a store on a weak tag is
    // refused as a race: the other computer's store is older than that here.
    QThread::msleep(1100);
  };
  {
    TModelTestVault Other;
    AddEntry(Other, "Theirs");
    {
      TPassEntryList List(Other.DB());
      List.LoadAll();
      TPassEntry* Theirs = List.Items(0);
      Theirs->GetNonTextLinks().AddNew()->SetLink(QString("/passwords/%1").arg(Theirs->FidItem));
      List.Store(false);
      AddGroupTree(Other, {QString::number(Theirs->FidItem)});
    }
    const int32_t InOther = Profile(FServer->Url("/"), TApacheDavServer::Password(), &Other);
    TThreadParamList List(Other.DB());
    List.Load(InOther);
    List.Get(0)->SetItemTypes(ItemTypeBit(itPassEntry));
    List.Store(false);
    ASSERT_EQ(Run(InOther, &Other), "");
    for (const QString& Each : Files)
      ASSERT_TRUE(QFile::exists(Each)) << Each.toStdString();
  }
  ReencryptWith("old one");
  AddEntry(Vault, "Mine");
  const int32_t id = PasswordProfile();

  // Cancel: the files and the vault stay as they are, and the run says the passwords were not
  // synced instead of ending as a success.
  const QList<QByteArray> Before = Contents();
  {
    const TTestLanguage Language({4344}, {{4343, "T4343 %s"}});
    EXPECT_EQ(Run(id), "T4343 T4344");
  }
  EXPECT_EQ(FPrompts->OldPasswordQuestions, 1);
  EXPECT_EQ(Contents(), Before);
  EXPECT_EQ(EntryTitles(Vault), QStringList{"Mine"});

  // The right answer: merged, and the file is now under the current password.
  FPrompts->OldPasswordQuestions = 0;
  FPrompts->OldPasswords = {"old one"};
  EXPECT_EQ(Run(id), "");
  EXPECT_EQ(FPrompts->OldPasswordQuestions, 1);
  EXPECT_EQ(EntryTitles(Vault), (QStringList{"Mine", "Theirs"}));
  UnderOnly(TApacheDavServer::Password(), "old one");

  // Overwrite: the same wrong answer twice, then OK. The file is written from this vault alone,
  // with one pair per entry, and the next run deletes nothing here.
  ReencryptWith("older still");
  FPrompts->OldPasswordQuestions = 0;
  FPrompts->OldPasswords = {"wrong", "wrong"};
  FPrompts->Overwrite = true;
  EXPECT_EQ(Run(id), "");
  FPrompts->Overwrite = false;
  EXPECT_EQ(EntryTitles(Vault), (QStringList{"Mine", "Theirs"}));
  TSyncInfoList Records(Vault.DB(), stOwnCloud);
  Records.Load(id, CloudPassEntries::SyncInfoDatabase);
  EXPECT_EQ(Records.Count(), 2);
  Records.Load(id, CloudPassGroups::SyncInfoDatabase);
  EXPECT_EQ(Records.Count(), 3) << "one pair per group";
  UnderOnly(TApacheDavServer::Password(), "older still");
  EXPECT_EQ(Run(id), "");
  EXPECT_EQ(EntryTitles(Vault), (QStringList{"Mine", "Theirs"}));
}

// The acceptance run of the password family at full size: 1,000 entries with attachments,
// fields, tags, custom icons, a custom field, links and a group tree go from A to B through
// apache2; edits, deletions and additions on both sides end equal after A, B, A, B; and a run
// with nothing changed asks only for the index files and the folder listings.
TEST_F(OwnCloudSyncThreadTest, AThousandEntriesEndEqualInTwoVaultsAndANoChangeRunOnlyReads)
{
  constexpr int Count = 1000;
  TTestClock Clock;
  TModelTestVault Other;
  const int32_t InA = EntriesProfile(Vault);
  const int32_t InB = EntriesProfile(Other);
  FillFamily(Vault, Count, 1);
  // apache2 tags a file changed within the last second weakly, and refuses a store on a weak
  // tag: the two computers' runs are further apart than that.
  const auto RunBoth = [&](std::initializer_list<std::pair<int32_t, TModelTestVault*>> Runs) {
    for (const auto& [id, In] : Runs)
    {
      Clock.Advance(10000);
      QThread::msleep(1100);
      ASSERT_EQ(Run(id, In), "");
    }
  };
  RunBoth({{InA, &Vault}, {InB, &Other}});
  ASSERT_EQ(FamilyDump(Other), FamilyDump(Vault));
  EXPECT_EQ(QDir(FServer->Root() + "/Brackenfold/PassAttachments").entryList(QDir::Files).size(), size_t(Count));

  Clock.Advance(60000);
  EditFamily(Vault, Other, Count, 10, 5, 3);
  RunBoth({{InA, &Vault}, {InB, &Other}, {InA, &Vault}, {InB, &Other}});
  const QStringList InVault = FamilyDump(Vault);
  EXPECT_EQ(FamilyDump(Other), InVault);
  EXPECT_EQ(InVault.filter("entry ").size(), Count - 5 + 3) << "none lost, none twice";
  EXPECT_EQ(InVault.filter("changed in B").size(), 10);
  EXPECT_EQ(InVault.filter("tags=editedA").size(), 10);
  EXPECT_EQ(InVault.filter("group Money/Banks/Old = Site 2").size(), 1);

  FLogStart = FServer->AccessLog().size();
  RunBoth({{InA, &Vault}, {InB, &Other}});
  for (const auto& Line : FServer->AccessLog().mid(FLogStart))
  {
    EXPECT_TRUE(Line.Method == "PROPFIND" || Line.Method == "GET")
      << Line.Method.data() << " " << Line.Path.toStdString();
    if (Line.Method == "GET")
    {
      EXPECT_TRUE(Line.Path.endsWith(".csv") && !Line.Path.contains("/PassAttachments/") &&
                  !Line.Path.contains("/NoteIcons/"))
        << Line.Path.toStdString();
    }
  }
}

// The entries' file changed on the server by other means than a vault's store (a row taken out
// of its text, a byte of its cipher flipped): the sums the vaults announce tell it, the run ends
// with an error and deletes nothing, and once the file is mended the next run ends whole.
TEST_F(OwnCloudSyncThreadTest, AnIndexFileChangedOnTheServerStopsTheRunAndDeletesNothing)
{
  const TTestLanguage Language({4351});
  const auto AddEntries = [](TModelTestVault& In) {
    TPassEntryList List(In.DB());
    for (const char* Title : {"Bank", "Mail", "Shop"})
    {
      TPassEntry* Entry = List.AddNew();
      Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), Title);
    }
    List.Store(false);
  };
  const auto PasswordProfile = [&](TModelTestVault* In) {
    const int32_t id = Profile(FServer->Url("/"), TApacheDavServer::Password(), In);
    TThreadParamList List((In ? *In : Vault).DB());
    List.Load(id);
    List.Get(0)->SetItemTypes(ItemTypeBit(itPassEntry));
    List.Get(0)->SetDeleteItems(true);
    List.Store(false);
    return id;
  };
  AddEntries(Vault);
  TModelTestVault Other;
  const int32_t InA = PasswordProfile(nullptr);
  const int32_t InB = PasswordProfile(&Other);
  ASSERT_EQ(Run(InA), "");
  ASSERT_EQ(Run(InB, &Other), "");
  const QStringList All = {"Bank", "Mail", "Shop"};
  ASSERT_EQ(EntryTitles(Other), All);

  const QString File = FServer->Root() + "/Brackenfold/PassEntries.csv";
  const QByteArray Whole = ReadFile(File);

  const struct
  {
    const char* Name;
    QByteArray Damaged;
  } Cases[] = {
    {"one row lost", Reencrypted(Whole, TApacheDavServer::Password(), TApacheDavServer::Password(),
                                 [](QByteArray Plain) {
                                   const qsizetype Second = Plain.indexOf("\r\n", Plain.indexOf("\r\n") + 2) + 2;
                                   return Plain.remove(Second, Plain.indexOf("\r\n", Second) + 2 - Second);
                                 })},
    {"a byte of the cipher flipped",
     [&] {
       QByteArray Flipped = Whole;
       Flipped[16 + 20] = char(Flipped[16 + 20] ^ 0x40);
       return Flipped;
     }()},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    WriteFile(File, Case.Damaged);
    QThread::msleep(1100);  // past the second in which apache2 tags a changed file weakly
    EXPECT_TRUE(Run(InB, &Other).startsWith("T4351")) << "the run must fail";
    EXPECT_EQ(EntryTitles(Other), All);
    WriteFile(File, Whole);
    QThread::msleep(1100);
    EXPECT_EQ(Run(InB, &Other), "");
    EXPECT_EQ(EntryTitles(Other), All);
  }
}

// A profile on plain http to another computer asks first; declined, the run ends with its error
// before any request leaves (the address is never reached).
TEST_F(OwnCloudSyncThreadTest, PlainHttpToAnotherComputerIsAskedFirstAndDeclinedSendsNothing)
{
  const TTestLanguage Language({4353});
  // The run writes its own log, the error included, which comes after its body ended.
  TempDir Logs;
  const QString LogsBefore = Params::LogsFolder;
  Params::LogsFolder = Logs.File("") + "/";
  struct TRestore
  {
    QString Folder;
    ~TRestore() { Params::LogsFolder = Folder; }
  } Restore{LogsBefore};
  const int32_t id = Profile("http://192.0.2.1/dav", TApacheDavServer::Password());
  EXPECT_EQ(Run(id), "T4353");
  EXPECT_EQ(FPrompts->PlainHttpAsked, QStringList{"http://192.0.2.1/dav/Brackenfold/"});
  EXPECT_EQ(QDir(Logs.File("")).entryList({"OwnCloudSync_*"}, QDir::Files).size(), 1);
}

// The same value changed in two vaults: the second run keeps the newer, shows the conflict list,
// ends with its counts and names the conflict in its log.
TEST_F(OwnCloudSyncThreadTest, AConflictIsListedCountedAndLogged)
{
  const TTestLanguage Language({}, {{4354, "T4354 %a %c %d %k"}});
  QStringList Log;
  std::mutex LogLock;
  TOwnCloudSyncThread::SetLogHandler([&](const QString& Line) {
    std::lock_guard Guard(LogLock);
    Log << Line;
  });
  struct TLogOff
  {
    ~TLogOff() { TOwnCloudSyncThread::SetLogHandler(nullptr); }
  } LogOff;
  const auto PasswordProfile = [&](TModelTestVault* In) {
    const int32_t id = Profile(FServer->Url("/"), TApacheDavServer::Password(), In);
    TThreadParamList List((In ? *In : Vault).DB());
    List.Load(id);
    List.Get(0)->SetItemTypes(ItemTypeBit(itPassEntry));
    List.Store(false);
    return id;
  };
  const auto SetPassword = [](TModelTestVault& In, const QString& Password) {
    TPassEntryList List(In.DB());
    List.LoadAll();
    TPassEntry* Entry = List.Items(0);
    Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Password, true), Password);
    List.Store(false);
  };
  {
    TPassEntryList List(Vault.DB());
    TPassEntry* Entry = List.AddNew();
    Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), "Bank");
    List.Store(false);
  }
  TModelTestVault Other;
  const int32_t InA = PasswordProfile(nullptr);
  const int32_t InB = PasswordProfile(&Other);
  ASSERT_EQ(Run(InA), "");
  ASSERT_EQ(Run(InB, &Other), "");
  SetPassword(Vault, "from A");
  SetPassword(Other, "from B");
  ASSERT_EQ(Run(InA), "");
  ASSERT_TRUE(FPrompts->Shown.empty());
  QThread::msleep(1100);  // past the second in which apache2 tags the file weakly
  TOwnCloudSyncThread Thread(InB, &Other.DB(), false);
  Thread.Start();
  ASSERT_TRUE(MainThreadCall::WaitServingCalls(Thread.Ended(), 60000));
  EXPECT_EQ(Thread.Error(), "");
  EXPECT_EQ(Thread.FinishedText(), "T4354 0 1 0 1");
  ASSERT_EQ(FPrompts->Shown.size(), 1u);
  ASSERT_EQ(FPrompts->Shown[0].size(), 1u);
  EXPECT_EQ(FPrompts->Shown[0][0].Title, "Bank");
  EXPECT_EQ(Log.filter(QRegularExpression("^Conflict PassEntry .*Bank")).size(), 1) << Log.join('\n').toStdString();
}

// Two vaults that run at the same moment, five times, each adding an entry to one group in
// between: the store that loses the race reads the file again and merges anew, so no entry and
// no membership is lost, and a run that still fails says so. Without the lock of a store, both
// vaults' stores of one version passed apache2's If-Match now and then, and the later one
// dropped the other's new entry, which that vault's next run then deleted; and a group went up
// without a member whose entry the other vault added after this one had read the entries.
TEST_F(OwnCloudSyncThreadTest, TwoVaultsRunningAtOnceLoseNoEntryAndNoMembership)
{
  const TTestLanguage Language({}, {{4346, "T4346 %s"}});
  // "title" of every entry and "Banks: titles" of the group.
  const auto Dump = [](TModelTestVault& In) {
    TPassEntryList Entries(In.DB());
    Entries.LoadAll();
    QStringList Lines, Members;
    for (int I = 0; I < Entries.Count(); ++I)
      Lines << Entries.Items(I)->FSubject;
    TPassGroupList Groups(In.DB());
    Groups.LoadAll();
    for (int I = 0; I < Groups.Count(); ++I)
      if (TPassGroup* Group = Groups.Items(I); Group->FSubject == "Banks")
        for (const QString& ID : Group->PassEntries())
          if (const TZELKItem* Member = Entries.FindItem(ID.toLongLong()))
            Members << Member->FSubject;
    Lines.sort();
    Members.sort();
    return Lines << "Banks: " + Members.join(',');
  };
  AddGroupTree(Vault, {});
  TModelTestVault Other;
  const int32_t InA = EntriesProfile(Vault);
  const int32_t InB = EntriesProfile(Other);
  ASSERT_EQ(Run(InA), "");
  ASSERT_EQ(Run(InB, &Other), "");
  QStringList Expected;
  for (int Round = 0; Round < 5; ++Round)
  {
    AddBanksMember(Vault, QString("A%1").arg(Round));
    AddBanksMember(Other, QString("B%1").arg(Round));
    Expected << QString("A%1").arg(Round) << QString("B%1").arg(Round);
    ASSERT_NO_FATAL_FAILURE(RunAtOnce(InA, InB, Other));
  }
  RunInTurn(InA, InB, Other);
  Expected.sort();
  const QStringList InVault = Dump(Vault);
  EXPECT_EQ(Dump(Other), InVault);
  EXPECT_EQ(InVault.mid(0, InVault.size() - 1), Expected);
  EXPECT_EQ(InVault.last(), "Banks: " + Expected.join(','));
}

// Two vaults that never synced start on an empty folder at the same moment: both make the same
// files, one after the other under their locks, and no entry of either is lost.
TEST_F(OwnCloudSyncThreadTest, TwoNewVaultsStartingAtOnceOnAnEmptyFolderLoseNoEntry)
{
  const TTestLanguage Language({}, {{4346, "T4346 %s"}});
  TModelTestVault Other;
  const auto Start = [&](TModelTestVault& In, const QString& Title) {
    const int32_t id = EntriesProfile(In);
    TPassEntryList Entries(In.DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), Title);
    Entries.Store(false);
    return id;
  };
  const int32_t InA = Start(Vault, "A"), InB = Start(Other, "B");
  ASSERT_NO_FATAL_FAILURE(RunAtOnce(InA, InB, Other));
  RunInTurn(InA, InB, Other);
  EXPECT_EQ(EntryTitles(Vault), QStringList({"A", "B"}));
  EXPECT_EQ(EntryTitles(Other), QStringList({"A", "B"}));
}

namespace
{
// Takes an exclusive lock on File as a run's store does; its token.
QString TakeLock(const QString& File)
{
  TWebDAV Client;
  Client.UserName = TApacheDavServer::User();
  Client.Password = TApacheDavServer::Password();
  const QByteArray Answer = Client.Request(
    "LOCK", File, {"Timeout: Second-120", "Depth: 0", "Content-Type: application/xml; charset=utf-8"},
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
    "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>",
    {200, 201});
  return QRegularExpression("<D:href>\\s*(opaquelocktoken:[^<\\s]+)").match(QString::fromUtf8(Answer)).captured(1);
}
}

// A run killed while it held the lock of a store leaves the file locked on the server until the
// lock runs out. Another vault's store then fails saying the file is locked, changes nothing,
// and once the lock is gone its next run carries the change to both vaults.
TEST_F(OwnCloudSyncThreadTest, AFileLeftLockedFailsTheStoreAsLockedAndTheNextRunLosesNothing)
{
  const TTestLanguage Language({}, {{4346, "T4346 %s"}, {4362, "T4362 %s"}});
  TModelTestVault Other;
  const auto [InA, InB] = BankInBoth(Other);

  // The lock a killed run took and never released.
  TWebDAV Killed;
  Killed.UserName = TApacheDavServer::User();
  Killed.Password = TApacheDavServer::Password();
  const QString File = FServer->DavUrl(QString::fromLatin1(CloudFiles::CloudFolder) + "/PassEntries.csv");
  const QString Token = TakeLock(File);
  ASSERT_FALSE(Token.isEmpty());

  QThread::msleep(1100);
  AddEntry(Other, "Mail");
  EXPECT_EQ(Run(InB, &Other), "T4362 PassEntries.csv");
  EXPECT_EQ(EntryTitles(Other), QStringList({"Bank", "Mail"}));
  EXPECT_EQ(Run(InA), "") << "a run that stores nothing reads past the lock";
  EXPECT_EQ(EntryTitles(Vault), QStringList({"Bank"}));

  Killed.Request("UNLOCK", File, {"Lock-Token: <" + Token.toUtf8() + '>'}, {}, {200, 204});
  QThread::msleep(1100);
  EXPECT_EQ(Run(InB, &Other), "");
  EXPECT_EQ(Run(InA), "");
  EXPECT_EQ(EntryTitles(Vault), QStringList({"Bank", "Mail"}));
  EXPECT_EQ(EntryTitles(Other), QStringList({"Bank", "Mail"}));
}

// A vault whose run was killed while it held a store's lock wrote the lock's token down: its
// next run releases the lock at once and stores, instead of failing as locked for up to two
// minutes. Another vault cannot release it (it holds no token) and fails as locked until then.
// A run that ends well leaves nothing written down.
TEST_F(OwnCloudSyncThreadTest, TheNextRunOfAKilledRunsVaultReleasesItsOwnLeftLockAtOnce)
{
  const TTestLanguage Language({}, {{4346, "T4346 %s"}, {4362, "T4362 %s"}});
  TModelTestVault Other;
  const auto [InA, InB] = BankInBoth(Other);
  const QString ListA = TCloudLockList::FileFor(Vault.DB().DatabaseName());
  EXPECT_FALSE(QFile::exists(ListA)) << "every lock of a run that ended well is released";

  // The lock A's killed run took and wrote down, as its store does.
  const QString File = FServer->DavUrl(QString::fromLatin1(CloudFiles::CloudFolder) + "/PassEntries.csv");
  const QString Token = TakeLock(File);
  ASSERT_FALSE(Token.isEmpty());
  TCloudLockList(ListA, InA).Taken(File, Token);

  QThread::msleep(1100);  // past the second in which apache2 tags a changed file weakly
  AddEntry(Other, "Mail");
  EXPECT_EQ(Run(InB, &Other), "T4362 PassEntries.csv") << "another vault's lock is never broken";
  AddEntry(Vault, "Card");
  EXPECT_EQ(Run(InA), "");
  EXPECT_EQ(EntryTitles(Vault), QStringList({"Bank", "Card"}));
  EXPECT_FALSE(QFile::exists(ListA));
  QThread::msleep(1100);
  EXPECT_EQ(Run(InB, &Other), "");
  EXPECT_EQ(Run(InA), "");
  EXPECT_EQ(EntryTitles(Vault), QStringList({"Bank", "Card", "Mail"}));
  EXPECT_EQ(EntryTitles(Other), QStringList({"Bank", "Card", "Mail"}));
}

// The list is a file on this computer: a lock it names outside the profile's folder (another
// account's folder on the same server, say) is struck off without a request, so the list can
// never make a run release a lock elsewhere with this profile's login.
TEST_F(OwnCloudSyncThreadTest, ALeftLockOutsideTheProfilesFolderIsStruckOffUnreleased)
{
  const TTestLanguage Language({}, {{4346, "T4346 %s"}, {4362, "T4362 %s"}});
  const int32_t id = EntriesProfile(Vault);
  ASSERT_EQ(Run(id), "");
  WriteFile(FServer->Root() + "/elsewhere.csv", "rows");
  const QString Elsewhere = FServer->DavUrl("elsewhere.csv");
  const QString Token = TakeLock(Elsewhere);
  ASSERT_FALSE(Token.isEmpty());
  const QString List = TCloudLockList::FileFor(Vault.DB().DatabaseName());
  TCloudLockList(List, id).Taken(Elsewhere, Token);
  TCloudLockList(List, id).Taken(FServer->DavUrl(QString::fromLatin1(CloudFiles::CloudFolder) + "/../elsewhere.csv"),
                                 Token);
  const qsizetype Before = FServer->AccessLog().size();

  EXPECT_EQ(Run(id), "");
  EXPECT_FALSE(QFile::exists(List));
  for (const TApacheDavServer::TLogLine& Line : FServer->AccessLog().mid(Before))
    EXPECT_NE(Line.Method, "UNLOCK") << Line.Path.toStdString();
  // Still locked: a store without its token is refused.
  TWebDAV Client;
  Client.UserName = TApacheDavServer::User();
  Client.Password = TApacheDavServer::Password();
  EXPECT_THROW(Client.Request("PUT", Elsewhere, {}, "other rows", {200, 201, 204}), EWebDAV);
  Client.Request("UNLOCK", Elsewhere, {"Lock-Token: <" + Token.toUtf8() + '>'}, {}, {200, 204});
}

namespace
{
// The SHA-256 of a file, read a piece at a time.
QByteArray FileSha256(const QString& Name)
{
  QFile File(Name);
  if (!File.open(QIODevice::ReadOnly))
    return {};
  QCryptographicHash Hash(QCryptographicHash::Sha256);
  Hash.addData(&File);
  return Hash.result().toHex();
}
}

// An attachment of 300 MB goes up and comes down a piece at a time, between the vault's value
// and the server, never whole in memory: it arrives intact, the run's peak resident memory grows
// by less than 150 MB, and a small attachment added afterwards arrives too.
TEST_F(OwnCloudSyncThreadTest, A300MegabyteAttachmentArrivesIntactWithoutFillingMemory)
{
  constexpr qint64 Size = 300LL * 1024 * 1024;
  TempDir Dir;
  const QString Source = Dir.File("large.bin");
  // Random bytes, which no compression shrinks: the value is stored raw and as large as it is.
  WriteRandomFile(Source, Size, 300);
  const QByteArray Sum = FileSha256(Source);
  AddEntry(Vault, "Large");
  const auto AttachTo = [](TModelTestVault& In, const QString& File) {
    TPassEntryList Entries(In.DB());
    Entries.LoadAll();
    TAttachmentList List(In.DB(), Entries.Items(0)->FidItem);
    List.AddNew()->StoreFromFile(File);
  };
  AttachTo(Vault, Source);
  TModelTestVault Other;
  const int32_t InA = EntriesProfile(Vault), InB = EntriesProfile(Other);

  // The peak starts again from here (clear_refs 5); what the runs add is what they hold.
  const qint64 Before = ProcessStatusKB("VmRSS:");
  ResetPeakResident();
  ASSERT_EQ(Run(InA, nullptr, 300000), "");
  ASSERT_EQ(Run(InB, &Other, 300000), "");
  const qint64 Peak = ProcessStatusKB("VmHWM:");
  EXPECT_LT(Peak - Before, 150 * 1024) << "peak " << Peak << " kB from " << Before << " kB";
  QFile::remove(Source);
  EXPECT_EQ(Temp.Files(), QStringList()) << "no copy of the content is left behind";

  const auto Attachments = [](TModelTestVault& In) {
    TPassEntryList Entries(In.DB());
    Entries.LoadAll();
    auto List = std::make_unique<TAttachmentList>(In.DB(), Entries.Items(0)->FidItem);
    List->Load(false);
    return List;
  };
  {
    const std::unique_ptr<TAttachmentList> Arrived = Attachments(Other);
    ASSERT_EQ(Arrived->Count(), 1);
    EXPECT_EQ(Arrived->Get(0)->GetSize(), Size);
    Arrived->Get(0)->StoreToFile(Dir.File("arrived.bin"));
    EXPECT_EQ(FileSha256(Dir.File("arrived.bin")), Sum);
    QFile::remove(Dir.File("arrived.bin"));
  }

  WriteFile(Dir.File("small.txt"), "a small one");
  AttachTo(Vault, Dir.File("small.txt"));
  QThread::msleep(1100);  // past the second in which apache2 tags a changed file weakly
  ASSERT_EQ(Run(InA, nullptr, 300000), "");
  ASSERT_EQ(Run(InB, &Other, 300000), "");
  const std::unique_ptr<TAttachmentList> Both = Attachments(Other);
  ASSERT_EQ(Both->Count(), 2);
  const int Small = Both->Get(0)->GetFileName() == "small.txt" ? 0 : 1;
  EXPECT_EQ(Both->Get(Small)->GetFileName(), "small.txt");
  QBuffer Content;
  Content.open(QIODevice::ReadWrite);
  Both->Get(Small)->StoreDataToStream(Content);
  EXPECT_EQ(Content.data(), "a small one");
}
