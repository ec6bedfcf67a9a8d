#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <optional>

#include "ApacheDavServer.h"
#include "CloudNotesFixture.h"
#include "ModelTestVault.h"
#include "NginxServer.h"
#include "ScopedTempFolder.h"
#include "ServerSuite.h"
#include "SyncTestProfiles.h"
#include "TestLanguage.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/settings/Params.h"
#include "model/items/ThreadParam.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/NoteBodyHTML.h"
#include "sync/cloud/NoteTabsSync.h"
#include "sync/cloud/OwnCloudSyncThread.h"

using namespace ZelkTest;

// Notes of vaults that share a folder of a real WebDAV server, as whole cloud runs carry them:
// what every vault ends with, and what a damaged folder leaves of them.
namespace
{
class TAnswers : public ICloudSyncPrompts
{
public:
  bool InputLogin(const QString&, QString&, QString&, bool&) override { return false; }
  bool InputOldEncrPass(QString&) override { return false; }
  bool WrongPassword() override { return false; }
  bool ConfirmDeletions(const QString&, int, int) override { return ConfirmDeletion; }
  bool ConfirmFolderDeletion(const QString&, int, bool) override { return ConfirmDeletion; }
  bool ConfirmPlainHttp(const QString&) override { return true; }
  void ShowConflicts(const QString&, const std::vector<TCloudChange>& Changes) override
  {
    Conflicts.insert(Conflicts.end(), Changes.begin(), Changes.end());
  }
  bool ConfirmDeletion = false;
  std::vector<TCloudChange> Conflicts;
};

// Title → the texts of its tabs, in tab order.
using TNotesShown = std::map<QString, QStringList>;

// While the flag file beside the served folder exists, the server refuses bodies larger than
// 2,000 bytes (413), so that a test can have it refuse some of a run's transfers.
const QByteArray RefuseLargeBodies = "<If \"-f '@DAV@/../refuse-large-bodies'\">\n  LimitRequestBody 2000\n</If>\n";

class NotesCloudTest : public TServerSuite<TApacheDavServer>
{
protected:
  static void SetUpTestSuite()
  {
    StartServer([] { return std::make_unique<TApacheDavServer>(RefuseLargeBodies); });
  }
  void SetUp() override
  {
    TServerSuite::SetUp();
    QDir(FServer->Root()).removeRecursively();
    QDir().mkpath(FServer->Root());
    QFile::setPermissions(FServer->Root(), QFile::Permissions(0x7777));
    SetCloudSyncPrompts(Answers);
  }
  void TearDown() override { SetCloudSyncPrompts(nullptr); }

  // A profile of In's notes, deleting what the cloud deleted.
  int32_t NotesProfile(TModelTestVault& In)
  {
    const int32_t id = AddSyncProfile(In.DB(), stOwnCloud, "Cloud");
    TThreadParamList List(In.DB());
    List.Load(id);
    List.Get(0)->SetURL(FServer->Url("/"));
    List.Get(0)->SetLogin(TApacheDavServer::User());
    List.Get(0)->SetPassword(TApacheDavServer::Password());
    List.Get(0)->SetItemTypes(ItemTypeBit(itNote));
    List.Get(0)->SetDeleteItems(true);
    List.Store(false);
    return id;
  }
  // Runs the profile to its end; its error text.
  QString Run(int32_t id, TModelTestVault& In)
  {
    // Past the second in which apache2 tags a changed file weakly.
    QThread::msleep(1100);
    TOwnCloudSyncThread Thread(id, &In.DB(), false);
    Thread.Start();
    EXPECT_TRUE(MainThreadCall::WaitServingCalls(Thread.Ended(), 60000));
    return Thread.Error();
  }
  // Both profiles' runs started together; a store that lost the race to the other run's may
  // end its run naming the file, which the next run takes up.
  static void RunAtOnce(int32_t InA, TModelTestVault& A, int32_t InB, TModelTestVault& B)
  {
    QThread::msleep(1100);
    TOwnCloudSyncThread First(InA, &A.DB(), false), Second(InB, &B.DB(), false);
    First.Start();
    Second.Start();
    ASSERT_TRUE(MainThreadCall::WaitServingCalls(First.Ended(), 60000));
    ASSERT_TRUE(MainThreadCall::WaitServingCalls(Second.Ended(), 60000));
    for (const TOwnCloudSyncThread* Thread : {&First, &Second})
      EXPECT_TRUE(Thread->Error().isEmpty() || Thread->Error().startsWith("T4346")) << Thread->Error().toStdString();
  }
  template <class F>
  static void Edit(TModelTestVault& In, const QString& Title, F&& Change)
  {
    EditNote(In.DB(), Title, Change);
  }
  static void SetFirstTab(TModelTestVault& In, const QString& Title, const QString& Text)
  {
    Edit(In, Title, [&](TNote& Note) { Note.GetTabs().Items(0)->SetText(Text); });
  }
  // The title of the note's parent; "" for a note at the top.
  static QString ParentOf(TModelTestVault& In, const QString& Title)
  {
    TNoteList List(In.DB());
    List.LoadAll();
    const TZELKItem* Note = List.FindItem(Title);
    const TZELKItem* Parent = Note ? List.FindItem(Note->FidParent) : nullptr;
    return Parent ? Parent->FSubject : QString();
  }
  static TNotesShown Shown(TModelTestVault& In)
  {
    TNoteList List(In.DB());
    List.LoadAll();
    List.LoadTabs(true, 0);
    TNotesShown Result;
    for (int I = 0; I < List.Count(); ++I)
    {
      QStringList& Texts = Result[List.Items(I)->FSubject];
      for (int T = 0; T < List.Items(I)->GetTabs().Count(); ++T)
        Texts << List.Items(I)->GetTabs().Items(T)->FText.trimmed();
    }
    return Result;
  }
  QString Cloud(const QString& File) const { return FServer->Root() + "/Brackenfold/" + File; }

  TTestLanguage Language{{},
                         {{419, "Page"},
                          {4390, "T4390 %s"},
                          {4391, "T4391 %s"},
                          {4393, "T4393 %s"},
                          {4346, "T4346 %s"},
                          {4350, "T4350 %d %s"},
                          {4351, "T4351 %s"},
                          {4340, "T4340 %s %d"},
                          {4341, "T4341 %s %d"},
                          {4342, "T4342 %s %d"}}};
  Params::TScopedAllItemsEnabled All;
  std::shared_ptr<TAnswers> Answers = std::make_shared<TAnswers>();
  TScopedTempFolder Temp;
  TModelTestVault A, B, H;
};
}  // namespace

TEST_F(NotesCloudTest, ThreeVaultsEndWithTheSameNotesAndANoChangeRunWritesNothing)
{
  AddNote(A.DB(), "Recipes", 0, {"flour and water", QString::fromUtf8("Ω arrives whole")});
  AddNote(A.DB(), "Plans", 0, {"tomorrow"});
  const int32_t InA = NotesProfile(A), InB = NotesProfile(B), InH = NotesProfile(H);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  ASSERT_EQ(Run(InH, H), "");
  EXPECT_EQ(Shown(B), Shown(A));
  EXPECT_EQ(Shown(H), Shown(A));
  EXPECT_EQ(Shown(H)["Recipes"].value(1), QString::fromUtf8("Ω arrives whole"));
  EXPECT_TRUE(QFile::exists(Cloud("NoteTrees.csv")));

  // B edits a tab while H has not run since: H takes it with its next run.
  {
    TNoteList List(B.DB());
    List.LoadAll();
    TNote* Note = static_cast<TNote*>(List.FindItem(QStringLiteral("Plans")));
    ASSERT_NE(Note, nullptr);
    Note->LoadTabs(true);
    QThread::msleep(20);
    Note->GetTabs().Items(0)->SetText("the day after");
    List.Store(false);
  }
  ASSERT_EQ(Run(InB, B), "");
  ASSERT_EQ(Run(InH, H), "");
  ASSERT_EQ(Run(InA, A), "");
  EXPECT_EQ(Shown(H)["Plans"], QStringList{"the day after"});
  EXPECT_EQ(Shown(A), Shown(H));

  // At rest, a run only reads.
  for (const int32_t id : {InA, InB, InH})
    ASSERT_EQ(Run(id, id == InA ? A : id == InB ? B : H), "");
  const qsizetype Before = FServer->AccessLog().size();
  ASSERT_EQ(Run(InA, A), "");
  for (const auto& Line : FServer->AccessLog().mid(Before))
  {
    EXPECT_TRUE(Line.Method == "GET" || Line.Method == "PROPFIND" || Line.Method == "UNLOCK")
      << Line.Method.toStdString() << " " << Line.Path.toStdString();
    EXPECT_FALSE((Line.Path.endsWith("/Notes") || Line.Path.endsWith("/Notes/")) && Line.Depth == "1")
      << "the bodies' folder is not listed again";
  }

  // A body file removed at rest changes the folder: the next run of a vault holding the tab
  // lists it, misses the file and sends it again.
  const QStringList Bodies = QDir(Cloud("Notes")).entryList(QDir::Files);
  ASSERT_FALSE(Bodies.isEmpty());
  const QString Removed = Cloud("Notes/" + Bodies.first());
  const QByteArray Held = ReadFile(Removed);
  ASSERT_TRUE(QFile::remove(Removed));
  ASSERT_EQ(Run(InB, B), "");
  EXPECT_EQ(ReadFile(Removed), Held);
  ASSERT_EQ(Run(InH, H), "");
  EXPECT_EQ(Shown(H), Shown(A));
}

TEST_F(NotesCloudTest, DamagedFilesEndTheRunNamingTheFileAndDeleteNothing)
{
  AddNote(A.DB(), "One", 0, {"first"});
  AddNote(A.DB(), "Two", 0, {"second"});
  AddNote(A.DB(), "Three", 0, {"third"});
  const int32_t InA = NotesProfile(A), InB = NotesProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  const TNotesShown All = Shown(A);
  ASSERT_EQ(Shown(B), All);

  for (const char* Name : {"Notes.csv", "NoteTabs.csv", "NoteTrees.csv"})
  {
    const QString File = Cloud(QString::fromLatin1(Name));
    const QByteArray Whole = ReadFile(File);
    // The trees' file has one row: the first row is the one damaged.
    ASSERT_GT(Whole.count("\r\n"), 1);
    const std::vector<TIndexDamage> Cases = IndexDamages(Whole);
    for (const auto& Case : Cases)
    {
      SCOPED_TRACE(std::string(Name) + ": " + Case.What);
      if (Case.Bytes)
        WriteFile(File, *Case.Bytes);
      else
        QFile::remove(File);
      for (auto [id, Vault] : {std::pair<int32_t, TModelTestVault*>{InB, &B}, {InA, &A}})
      {
        const QString Error = Run(id, *Vault);
        EXPECT_TRUE(Error.contains(QString::fromLatin1(Name))) << Error.toStdString();
        EXPECT_EQ(Shown(*Vault), All);
      }
      WriteFile(File, Whole);
      EXPECT_EQ(Run(InB, B), "");
      EXPECT_EQ(Shown(B), All);
    }
  }
}

TEST_F(NotesCloudTest, ABodyThatCannotBeHadLeavesTheTabAndTheNextRunTakesIt)
{
  AddNote(A.DB(), "Body", 0, {"version one"});
  const int32_t InA = NotesProfile(A), InB = NotesProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  int Version = 1;
  QString Held = "version one";
  const struct
  {
    const char* What;
    std::function<void(const QString&, const QByteArray&)> Damage;
    std::function<void(const QString&, const QByteArray&)> Mend;
  } Cases[] = {
    {"deleted", [](const QString& File, const QByteArray&) { QFile::remove(File); },
     [](const QString& File, const QByteArray& Whole) { WriteFile(File, Whole); }},
    {"cut", [](const QString& File, const QByteArray& Whole) { WriteFile(File, Whole.left(Whole.size() / 2)); },
     [](const QString& File, const QByteArray& Whole) { WriteFile(File, Whole); }},
    {"one byte flipped",
     [](const QString& File, QByteArray Whole) {
       Whole[2] = char(Whole[2] ^ 0x01);
       WriteFile(File, Whole);
     },
     [](const QString& File, const QByteArray& Whole) { WriteFile(File, Whole); }},
    {"refused by the server",
     [](const QString& File, const QByteArray&) { QFile::setPermissions(File, QFileDevice::WriteOwner); },
     [](const QString& File, const QByteArray&) {
       QFile::setPermissions(File, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                     QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
     }},
    {"the folder deleted",
     [](const QString& File, const QByteArray&) { QDir(QFileInfo(File).path()).removeRecursively(); },
     [](const QString& File, const QByteArray& Whole) {
       QDir().mkpath(QFileInfo(File).path());
       WriteFile(File, Whole);
     }},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    const QString After = QStringLiteral("version %1, longer than the one before").arg(++Version);
    {
      TNoteList List(A.DB());
      List.LoadAll();
      TNote* Note = List.Items(0);
      Note->LoadTabs(true);
      QThread::msleep(20);
      Note->GetTabs().Items(0)->SetText(After);
      List.Store(false);
    }
    ASSERT_EQ(Run(InA, A), "");
    QString File;
    for (const TWDNoteTab& Row : CloudNoteTabs::ReadWDNoteTabs(ReadFile(Cloud("NoteTabs.csv"))))
      File = Cloud(QStringLiteral("Notes/%1.txt").arg(Row.ID));
    const QByteArray Whole = ReadFile(File);
    ASSERT_FALSE(Whole.isEmpty());
    Case.Damage(File, Whole);
    const QString Error = Run(InB, B);
    EXPECT_TRUE(Error.startsWith("T4350 1") && Error.contains(QFileInfo(File).fileName())) << Error.toStdString();
    EXPECT_EQ(Shown(B)["Body"], QStringList{Held}) << "neither emptied nor changed";
    EXPECT_EQ(Shown(A)["Body"], QStringList{After});
    Case.Mend(File, Whole);
    EXPECT_EQ(Run(InB, B), "");
    EXPECT_EQ(Shown(B)["Body"], QStringList{After});
    Held = After;
  }
}

// Bodies go up several at once; the server refuses two of them mid-run (an edit of a tab the
// cloud has, and the only tab of a new note). The others arrive, the refused tab's row and file
// stay as they were, no row names a body the folder lacks, and the run says so. With the server
// taking them again, the next run sends both.
TEST_F(NotesCloudTest, BodiesTheServerRefusesMidRunLeaveTheirRowsAsTheyWereAndTheNextRunSendsThem)
{
  const int Small = 6;
  for (int I = 0; I < Small; ++I)
    AddNote(A.DB(), QStringLiteral("Small %1").arg(I), 0, {"before"});
  AddNote(A.DB(), "Large", 0, {"short for now"});
  const int32_t InA = NotesProfile(A), InB = NotesProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  const auto Rows = [this] {
    std::map<int64_t, QString> ByID;
    for (const TWDNoteTab& Row : CloudNoteTabs::ReadWDNoteTabs(ReadFile(Cloud("NoteTabs.csv"))))
      ByID[Row.ID] = Row.TextSum + u'|' + Row.FormatedSum;
    return ByID;
  };
  const std::map<int64_t, QString> Before = Rows();
  const std::map<QString, QByteArray> FilesBefore = [&] {
    std::map<QString, QByteArray> Files;
    for (const QString& Name : QDir(Cloud("Notes")).entryList(QDir::Files))
      Files[Name] = ReadFile(Cloud("Notes/" + Name));
    return Files;
  }();

  const QString Long = QString("a long page ").repeated(400);
  for (int I = 0; I < Small; ++I)
    SetFirstTab(A, QStringLiteral("Small %1").arg(I), QStringLiteral("edited %1").arg(I));
  SetFirstTab(A, "Large", Long);
  AddNote(A.DB(), "Fresh", 0, {Long});
  const QString Flag = FServer->Root() + "/../refuse-large-bodies";
  WriteFile(Flag, "");
  const QString Error = Run(InA, A);
  ASSERT_TRUE(QFile::remove(Flag));
  EXPECT_NE(Error, "") << "the refused bodies are reported";

  const std::map<int64_t, QString> After = Rows();
  EXPECT_EQ(After.size(), Before.size()) << "the new note's tab is not named";
  int Changed = 0;
  for (const auto& [ID, Sums] : After)
  {
    ASSERT_TRUE(Before.count(ID)) << ID;
    if (Sums != Before.at(ID))
      ++Changed;
    else
    {
      for (const char* Ext : {".txt", ".html"})
      {
        const QString Name = QString::number(ID) + Ext;
        if (FilesBefore.count(Name))
        {
          EXPECT_EQ(ReadFile(Cloud("Notes/" + Name)), FilesBefore.at(Name)) << Name.toStdString();
        }
      }
    }
  }
  EXPECT_EQ(Changed, Small) << "the small edits arrived, the large one left its row";
  for (const TWDNoteTab& Row : CloudNoteTabs::ReadWDNoteTabs(ReadFile(Cloud("NoteTabs.csv"))))
  {
    const QString Name = QString::number(Row.ID) + (Row.FormatedSum.isEmpty() ? ".txt" : ".html");
    EXPECT_EQ(CloudNoteTabs::BodySum(ReadFile(Cloud("Notes/" + Name))),
              Row.FormatedSum.isEmpty() ? Row.TextSum : Row.FormatedSum)
      << Name.toStdString();
  }
  ASSERT_EQ(Run(InB, B), "");
  EXPECT_EQ(Shown(B)["Large"], QStringList{"short for now"});
  EXPECT_EQ(Shown(B)["Small 3"], QStringList{"edited 3"});
  EXPECT_EQ(Shown(A)["Large"], QStringList{Long.trimmed()}) << "A keeps its edit";

  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  EXPECT_EQ(Shown(B), Shown(A));
  EXPECT_EQ(Shown(B)["Fresh"], QStringList{Long.trimmed()});
  EXPECT_EQ(Shown(B)["Large"], QStringList{Long.trimmed()});
}

// Two vaults whose runs start at the same moment, five times, each adding a note and editing
// the one it added before: every note and every edit of both ends in both vaults.
TEST_F(NotesCloudTest, TwoVaultsRunningAtOnceFiveTimesLoseNoNoteAndNoEdit)
{
  const int32_t InA = NotesProfile(A), InB = NotesProfile(B);
  TNotesShown Expected;
  for (int Round = 0; Round < 5; ++Round)
  {
    for (auto [Side, Vault] : {std::pair<QString, TModelTestVault*>{"A", &A}, {"B", &B}})
    {
      const QString Title = Side + QString::number(Round);
      AddNote(Vault->DB(), Title, 0, {"new in " + Title});
      Expected[Title] = QStringList{"new in " + Title};
      if (Round > 0)
      {
        const QString Before = Side + QString::number(Round - 1);
        SetFirstTab(*Vault, Before, "edited in round " + QString::number(Round));
        Expected[Before] = QStringList{"edited in round " + QString::number(Round)};
      }
    }
    ASSERT_NO_FATAL_FAILURE(RunAtOnce(InA, A, InB, B));
  }
  for (auto [id, Vault] : {std::pair<int32_t, TModelTestVault*>{InA, &A}, {InB, &B}, {InA, &A}})
    ASSERT_EQ(Run(id, *Vault), "");
  EXPECT_EQ(Shown(A), Expected);
  EXPECT_EQ(Shown(B), Expected);
}

// A tab edited in A whose body the server refused to take; a new vault H joins while the cloud
// still holds the old body, and A's next run sends the edit. H, which never changed the note,
// takes the edit instead of writing its older copy back, and so do the others.
TEST_F(NotesCloudTest, AnEditWhoseUploadFailedReachesEveryVaultAfterAThirdJoined)
{
  AddNote(A.DB(), "Plans", 0, {"today"});
  const int32_t InA = NotesProfile(A), InB = NotesProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  SetFirstTab(A, "Plans", "tomorrow, written in A");
  const QString Bodies = Cloud("Notes");
  const QFileDevice::Permissions Open = QFile::permissions(Bodies);
  ASSERT_TRUE(QFile::setPermissions(Bodies, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
  EXPECT_NE(Run(InA, A), "") << "a body the server refused is reported";
  const int32_t InH = NotesProfile(H);
  EXPECT_EQ(Run(InH, H), "");
  EXPECT_EQ(Shown(H)["Plans"], QStringList{"today"});
  ASSERT_TRUE(QFile::setPermissions(Bodies, Open));

  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InH, H), "");
  ASSERT_EQ(Run(InB, B), "");
  ASSERT_EQ(Run(InA, A), "");
  for (TModelTestVault* Vault : {&A, &B, &H})
    EXPECT_EQ(Shown(*Vault)["Plans"], QStringList{"tomorrow, written in A"});
}

// Edits of the same notes in two vaults between runs: values changed on one side only are all
// kept, the body changed on both is a conflict the run lists with the losing body in the tab's
// history, and a note deleted in A reaches B's trash unless B changed it. A note B had just
// taken from the cloud counted as changed in B once its tabs were stored, so A's deletion of
// it came back as a conflict and the note returned to A.
TEST_F(NotesCloudTest, EditsOnBothSidesMergeAndEveryConflictIsListedWithTheLosingBodyInTheHistory)
{
  const int64_t Home = AddNote(A.DB(), "Home", 0, {"base"});
  for (const char* Title : {"Moved", "Same tab", "Gone", "Edited"})
    AddNote(A.DB(), QString::fromLatin1(Title), 0, {"as made"});
  const int32_t InA = NotesProfile(A), InB = NotesProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");

  Edit(A, "Home", [](TNote& Note) { Note.SetTitle("Home renamed"); });
  SetFirstTab(B, "Home", "edited in B");
  Edit(A, "Moved", [&](TNote& Note) { Note.SetidParent(Home); });
  Edit(B, "Moved", [](TNote& Note) { Note.SetTitle("Moved and renamed"); });
  SetFirstTab(A, "Same tab", "A's text");
  {
    TNoteList List(A.DB());
    List.LoadAll();
    for (const char* Title : {"Gone", "Edited"})
      List.MoveToTrash(List.FindItem(QString::fromLatin1(Title)), false);
  }
  SetFirstTab(B, "Edited", "edited in B");
  // The newer of the two bodies wins.
  QThread::msleep(1100);
  SetFirstTab(B, "Same tab", "B's text");

  Answers->ConfirmDeletion = true;
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_TRUE(Answers->Conflicts.empty());
  ASSERT_EQ(Run(InB, B), "");
  // B's run lists each: the body changed on both sides, and the note and its tab deleted in A
  // while changed here, which stay.
  QStringList Listed;
  for (const TCloudChange& Conflict : Answers->Conflicts)
    Listed << Conflict.Noun + ' ' + Conflict.Title;
  Listed.sort();
  EXPECT_EQ(Listed, QStringList({"Note Edited", "NoteTab Edited: Page 1", "NoteTab Same tab: Page 1"}));
  Answers->Conflicts.clear();
  ASSERT_EQ(Run(InA, A), "");
  const TNotesShown InBoth = Shown(B);
  EXPECT_EQ(Shown(A), InBoth);
  EXPECT_EQ(InBoth.at("Home renamed"), QStringList{"edited in B"});
  EXPECT_EQ(InBoth.count("Moved and renamed"), 1u);
  EXPECT_EQ(ParentOf(B, "Moved and renamed"), "Home renamed");
  EXPECT_EQ(ParentOf(A, "Moved and renamed"), "Home renamed");
  EXPECT_EQ(InBoth.at("Same tab"), QStringList{"B's text"});
  EXPECT_EQ(InBoth.at("Edited"), QStringList{"edited in B"}) << "deleted in A while changed in B: kept";
  EXPECT_EQ(InBoth.count("Gone"), 0u);

  EXPECT_TRUE(Answers->Conflicts.empty()) << "nothing is left to conflict in A";
  TSQL& Loser =
    B.DB().ExecReadSQL(QStringLiteral("select count(*) from HistNoteTabView where Text starting with 'A''s text'"));
  EXPECT_GT(Loser.Fields(0).AsInteger(), 0) << "the losing body is in B's history";
  Loser.Close();
  TNoteList Trash(B.DB(), true);
  Trash.LoadAll();
  ASSERT_EQ(Trash.Count(), 1);
  EXPECT_EQ(Trash.Items(0)->FSubject, "Gone");
}

TEST(NoteBodyFromTheCloud, APictureOnAWebServerIsNeverFetchedAndNoScriptIsKept)
{
  TNginxServer Web;
  const QByteArray Page = "<html><body><p>A page<script>var stolen = document.cookie;</script></p><img src=\"" +
                          Web.Url("/x.png").toUtf8() + "\"></body></html>";
  const TNoteBody Body = NoteHTMLToBody(Page);
  EXPECT_EQ(Body.Text.trimmed(), "A page");
  EXPECT_FALSE(Body.RTF.contains("stolen"));
  EXPECT_FALSE(Body.RTF.contains("x.png"));
  // nginx logs each request for a file it does not have: none came.
  QThread::msleep(200);
  EXPECT_FALSE(Web.ErrorLog().contains("x.png")) << Web.ErrorLog().constData();
}
