/*
 * Merges pairs of newly made test vaults and checks what arrives, what stays behind and what a
 * further merge carries again. A test fills one vault or both through the small helpers, runs the
 * merge, and reads the result back through new lists, plain SQL or isql. Time drives it: a change
 * counts when it is later than the time kept in its pair, so the shared test clock is moved by
 * hand between the steps, and where it is left standing that is the point of the test. Tests that
 * act during a merge or cancel it do so through a status display, which has to be taken out again
 * before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <functional>
#include <initializer_list>
#include <utility>

#include "FirebirdTools.h"
#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/DBSync.h"
#include "model/exchange/SyncPairs.h"
#include "model/items/Attachment.h"
#include "model/items/Template.h"
#include "model/items/ThreadParam.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// The merge of two vaults that import from and export to another vault file run: which items
// travel, what pairs them on the next run, and what never leaves a vault.
namespace
{
// Both directions are seen from the first vault given to the merge: Export writes into the second,
// Import into the first. Run(Other, Open, Import) thus brings Open's entries into Other.
constexpr uint8_t Export = DBSyncDirection::ToOther;
constexpr uint8_t Import = DBSyncDirection::ToLocal;

// Builds the selection as comma-separated ids: {12, 15} gives "12,15". An empty list gives an
// empty text, the same as Run's default, with which the merge takes all entries.
QString IDs(std::initializer_list<int64_t> List)
{
  QStringList Texts;
  for (int64_t id : List)
    Texts << QString::number(id);
  return Texts.join(u',');
}

class DBSyncTest : public ::testing::Test
{
protected:
  // With equal ids the merge would take the two vaults for copies of one file, drop their pairs
  // and give the open one a new id, which one test below does on purpose.
  DBSyncTest()
  {
    // Every test vault is a copy of one file; a vault made by the program has an id of its own.
    Other.DB().ExecWriteSQL(1, "update DBParams set ID=4711", false);
  }

  // The merge of the open vault (Open) with the other file (Other), as the commands run it.
  TDBSyncCounts Run(TDB& DB1, TDB& DB2, uint8_t Direction, const QString& Selection = QString())
  {
    TDBSyncCounts Counts;
    // Pass entries are the one kind asked for, yet groups, custom fields, users, templates and
    // sync profiles travel along, as the tests below rely on.
    Synchronization(DB1, DB2, Direction, ItemTypeBit(itPassEntry), false, Selection, QString(), stZELKSync, Counts);
    // A minute passes after the merge, so that whatever a test changes next is clearly later than
    // the pairs just stored. Tests that need the moment of the pairs call Synchronization
    // themselves.
    Clock.Advance(60000);
    return Counts;
  }
  TDBSyncCounts ImportOther() { return Run(Open.DB(), Other.DB(), Import); }

  // Returns the entry's id in the given vault; its copy in another vault has an id of its own. The
  // clock moves a second, so two entries added in turn differ in their time of change.
  int64_t AddEntry(TDB& DB, const QString& Title, const QString& User, const QString& Password = "pw")
  {
    TPassEntryList List(DB);
    TPassEntry* Entry = List.AddNew();
    Entry->SetFieldByID(PassField::Title, Title);
    Entry->SetFieldByID(PassField::UserName, User);
    Entry->SetFieldByID(PassField::Password, Password);
    Entry->Store(false);
    Clock.Advance(1000);
    return Entry->GetidItem();
  }
  int64_t AddGroup(TDB& DB, const QString& Title, const QStringList& Members)
  {
    TPassGroupList List(DB);
    TPassGroup* Group = List.AddNew();
    Group->SetTitle(Title);
    Group->Store(false);
    // The members, ids as texts, are set once the group's own row is stored; no second store
    // follows.
    Group->SetPassEntries(Members);
    Clock.Advance(1000);
    return Group->GetidItem();
  }
  // Changes one entry of the vault and stores it.
  template <typename F>
  void ChangeEntry(TDB& DB, int64_t id, F&& Change)
  {
    TPassEntryList List(DB);
    List.Load(QString::number(id));
    // ASSERT_EQ leaves just this helper, not the test calling it, and needs the helper to return
    // void.
    ASSERT_EQ(List.Count(), 1);
    Change(*List.Items(0));
    List.Items(0)->Store(false);
    // The clock moves after the store, not before it. The change therefore bears the moment at
    // which the caller stood, which the test of a change in its pair's millisecond depends on.
    Clock.Advance(60000);
  }
  // The entries of a vault as "title/user/password" lines, sorted.
  static QStringList Entries(TDB& DB)
  {
    // A new list is loaded on each call, so the lines show what the vault holds and not what some
    // list of the test still has in memory.
    TPassEntryList List(DB);
    List.LoadAll();
    QStringList Lines;
    for (int I = 0; I < List.Count(); ++I)
    {
      TPassEntry* Entry = List.Items(I);
      Lines << Entry->GetFieldByID(PassField::Title) + "/" + Entry->GetFieldByID(PassField::UserName) + "/" +
                 Entry->GetFieldByID(PassField::Password);
    }
    // The sort goes by character code, capitals before small letters: "Mail/ann/pw" comes before
    // "hello//". Expected lists have to be written in that order.
    Lines.sort();
    return Lines;
  }
  // Finds a copy by its title, since its id cannot be known from the source. Returns 0 when the
  // vault has no such entry.
  static int64_t EntryID(TDB& DB, const QString& Title)
  {
    TPassEntryList List(DB);
    List.LoadAll();
    TZELKItem* Entry = List.FindItem(Title);
    return Entry ? Entry->GetidItem() : 0;
  }

  // Members are built in this order and destroyed in reverse, so the access state, the clock and
  // the language are in place before the vaults open and outlast them.
  TScopedAccessState AccessState;
  TTestClock Clock;
  // The status texts of the merge's steps, told apart.
  TTestLanguage Language{{1030, 1031, 1032, 1033, 1034, 1035, 1036, 1042, 1043, 1044, 1045}};
  TModelTestVault Open;
  TModelTestVault Other;
};

TEST_F(DBSyncTest, ExportingTwoSelectedEntriesCreatesOnlyThemAndTheGroupsHoldingThem)
{
  const int64_t Mail = AddEntry(Open.DB(), "Mail", "ann");
  const int64_t Bank = AddEntry(Open.DB(), "Bank", "bob");
  const int64_t Shop = AddEntry(Open.DB(), "Shop", "cy");
  const int64_t Personal = AddGroup(Open.DB(), "Personal", {QString::number(Mail)});
  const int64_t Work = AddGroup(Open.DB(), "Work", {QString::number(Bank), QString::number(Shop)});
  AddGroup(Open.DB(), "Shopping", {QString::number(Shop)});

  // Shop and the group Shopping are left out of the selection. Work is in it but holds Shop too,
  // so its copy has to lose that member: Bank and Shop here, Bank alone there.
  const TDBSyncCounts Counts = Run(Open.DB(), Other.DB(), Export, IDs({Mail, Bank, Personal, Work}));
  // Groups are not in this count: four records are selected, two of them entries.
  EXPECT_EQ(Counts.Copied[itPassEntry], 2);
  const QString File = Other.FileName();
  // The vault is closed first, so the values below come from the file itself and not from the
  // connection that wrote them.
  Other.DB().Close();
  // The other program's view of the file.
  EXPECT_EQ(IsqlValue(File, "select count(*) from PassEntries;"), "2");
  EXPECT_EQ(IsqlRows(File, "select Subject from PassEntries order by Subject;"), QStringList({"Bank", "Mail"}));
  EXPECT_EQ(IsqlRows(File, "select Subject from PassGroups order by Subject;"), QStringList({"Personal", "Work"}));
  // The member that stayed behind is no member of the copy.
  EXPECT_EQ(IsqlValue(File, "select count(*) from Assignees where idTask=(select idPassGroup from PassGroups "
                            "where Subject='Work');"),
            "1");
}

TEST_F(DBSyncTest, ImportingTheSameFileAgainCopiesOnlyWhatChangedThere)
{
  const int64_t Mail = AddEntry(Other.DB(), "Mail", "ann", "one");
  AddEntry(Other.DB(), "Bank", "bob", "two");
  AddGroup(Other.DB(), "Personal", {QString::number(Mail)});

  TDBSyncCounts Counts = ImportOther();
  EXPECT_EQ(Counts.Copied[itPassEntry], 2);
  EXPECT_EQ(Entries(Open.DB()), QStringList({"Bank/bob/two", "Mail/ann/one"}));
  const int64_t Bank = EntryID(Open.DB(), "Bank");
  // Bank's time is kept to show later that the run carrying Mail's change did not write Bank
  // again.
  const TDateTime BankTime = StoredLastChanged(Open.DB(), Bank);

  Counts = ImportOther();
  EXPECT_EQ(Counts.Copied[itPassEntry], 0);
  // An entry that is paired and unchanged still counts, as not copied. The two counts add up to
  // the two entries of the other file in each run here.
  EXPECT_EQ(Counts.NotCopied[itPassEntry], 2);
  EXPECT_EQ(Entries(Open.DB()).size(), 2);
  // The group has to be paired as well, or the second run would have added another "Personal".
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from PassGroupEditView"), 1);

  ChangeEntry(Other.DB(), Mail, [](TPassEntry& Entry) { Entry.SetFieldByID(PassField::Password, "new"); });
  Counts = ImportOther();
  EXPECT_EQ(Counts.Copied[itPassEntry], 1);
  EXPECT_EQ(Counts.NotCopied[itPassEntry], 1);
  EXPECT_EQ(Entries(Open.DB()), QStringList({"Bank/bob/two", "Mail/ann/new"}));
  EXPECT_EQ(StoredLastChanged(Open.DB(), Bank), BankTime);
  // The copy carries its source's time of change and the pair was stored after it, so the next
  // run sees no change on either side.
  EXPECT_EQ(StoredLastChanged(Open.DB(), EntryID(Open.DB(), "Mail")), StoredLastChanged(Other.DB(), Mail));
  Counts = ImportOther();
  EXPECT_EQ(Counts.Copied[itPassEntry], 0);
  EXPECT_EQ(Counts.NotCopied[itPassEntry], 2);
}

// Once the merge has read the items of the step that shows the text (Reads steps after it shows
// the text), runs the action at the next progress report, once.
class TActWhileMerging : public IStatusDisplay
{
public:
  // The step is known by its text in the current language, so the texts of the steps must differ;
  // the fixture's test language sees to that and has to be in place before this is built.
  TActWhileMerging(int Text, int Reads, std::function<void()> Action)
    : FText(GetLangStr(Text)), FReads(Reads), FAction(std::move(Action))
  {
  }
  // Once the text was seen the flag stays set, whatever texts follow.
  void Text(const QString& Text) override { FAtStep = FAtStep || Text == FText; }
  void NextStep() override
  {
    // Steps before the awaited text do not count. With Reads 1 the first step after the text
    // brings the count to 0; with Reads 0 the first progress report after the text already acts.
    if (FAtStep && FReads > 0)
      --FReads;
  }
  void Progress(int, int) override
  {
    // The action is taken out of the member before it is called. A progress report raised by the
    // action itself then finds nothing to run, and later reports do not repeat it.
    if (FAtStep && FReads == 0 && FAction)
      std::exchange(FAction, nullptr)();
  }

private:
  QString FText;
  int FReads;
  std::function<void()> FAction;
  bool FAtStep = false;
};

// Two kinds by four cases give eight rounds, each with new vaults and three merges: the first
// makes the pairs, the second has to carry the change made at or during the first, the third has
// to find nothing to do.
TEST_F(DBSyncTest, AChangeInTheMillisecondOfItsPairOrWhileTheMergeRanGoesWithTheNextMerge)
{
  // A kind merged as a list of items and one merged as records: the set of its pairs, how to add
  // one of a name (its id), change it to "new", and the vault's ones as lines; the step's status
  // text and the steps after it once its items are read.
  struct TKind
  {
    const char* Name;
    int32_t Set;
    int StepText;
    int Reads;
    std::function<int64_t(TDB&, const QString&)> Add;
    std::function<void(TDB&, int64_t)> Change;
    std::function<QStringList(TDB&)> Lines;
  };
  const TKind Kinds[] = {
    {"entries", DBSyncSet::PassEntries, 1036, 1, [this](TDB& DB, const QString& Name) { return AddEntry(DB, Name, "ann", "one"); },
     [this](TDB& DB, int64_t id) {
       ChangeEntry(DB, id, [](TPassEntry& Entry) { Entry.SetFieldByID(PassField::Password, "new"); });
     },
     &Entries},
    {"templates", DBSyncSet::Templates, 1044, 0,
     [this](TDB& DB, const QString& Name) -> int64_t {
       TTemplateList List(DB);
       TTemplate* Template = List.AddNew();
       Template->SetType(ttSearch);
       Template->SetName(Name);
       Template->FText.SetText("Text=one");
       List.Store(false);
       // The id is read after the store. The clock moves a second as in AddEntry, so both kinds
       // run on the same timing.
       Clock.Advance(1000);
       return Template->FidTemplate;
     },
     [this](TDB& DB, int64_t id) {
       TTemplateList List(DB);
       List.LoadAll();
       List.FindTemplate(int32_t(id))->FText.SetValue("Text", "new");
       List.Store(false);
       // As in ChangeEntry, the store comes before the clock moves, so the change keeps the moment
       // of the merge it follows.
       Clock.Advance(60000);
     },
     [](TDB& DB) {
       // One line for each template, its name and the value of Text: a template "Mail" with
       // "Text=one" gives "Mail/one", and "Mail/new" after the change.
       TTemplateList List(DB);
       List.LoadAll();
       QStringList Lines;
       for (int I = 0; I < List.Count(); ++I)
         Lines << List.Get(I)->FName + "/" + List.Get(I)->FText.Value("Text");
       Lines.sort();
       return Lines;
     }},
  };
  struct TCase
  {
    const char* Name;
    bool WhileMerging;  // else in the millisecond the merge stored its pairs
    bool InOpen;        // the change is made in the open vault, else in the other one
  };
  const TCase Cases[] = {{"open vault, millisecond of the pair", false, true},
                         {"other vault, millisecond of the pair", false, false},
                         {"open vault, while merging", true, true},
                         {"other vault, while merging", true, false}};
  for (const TKind& Kind : Kinds)
    for (const TCase& Case : Cases)
    {
      SCOPED_TRACE(std::string(Kind.Name) + ", " + Case.Name);
      TModelTestVault A, B;
      // A and B start with the same id, like the fixture's vaults, so B gets one of its own.
      B.DB().ExecWriteSQL(1, "update DBParams set ID=815", false);
      const int64_t Mail = Kind.Add(A.DB(), "Mail");
      const int64_t Bank = Kind.Add(B.DB(), "Bank");
      // Unlike Run, this leaves the clock where it is. A change made right after it falls in the
      // very millisecond in which the pairs were stored.
      const auto Merge = [&] {
        TDBSyncCounts Counts;
        Synchronization(A.DB(), B.DB(), DBSyncDirection::BothWays, ItemTypeBit(itPassEntry), false, QString(),
                        QString(), stZELKSync, Counts);
        return Counts;
      };
      // The pairs as the files keep them.
      const auto Pairs = [&] {
        // Both files are read, so it does not matter which of them keeps the pairs. The times go
        // down to the millisecond and are sorted within each file, so a pair written again with
        // another time changes the list.
        QStringList Times;
        for (TDB* DB : {&A.DB(), &B.DB()})
        {
          TSQL& SQL = DB->ExecReadSQL("select LastChanged from SyncInfo order by 1");
          for (; !SQL.Eof(); SQL.Next())
            Times << AsDateTime(SQL.Fields(0)).ToQDateTime().toString(Qt::ISODateWithMs);
          SQL.Close();
        }
        return Times;
      };

      // The first merge copies each vault's one into the other vault. A change made after it
      // read them goes to the source of a copy; one made after it may go to a copy as well, at
      // the moment it stored its pairs.
      TActWhileMerging Display(Kind.StepText, Kind.Reads,
                               [&] { Kind.Change(Case.InOpen ? A.DB() : B.DB(), Case.InOpen ? Mail : Bank); });
      // Only these cases need the display; in the others the change is made once the merge is
      // over.
      if (Case.WhileMerging)
        SetStatusDisplay(&Display);
      Merge();
      // The display is local to this round and must not stay set beyond it. Where none was set the
      // call changes nothing.
      SetStatusDisplay(nullptr);
      if (!Case.WhileMerging)
      {
        int64_t Copy = 0;
        if (!Case.InOpen)
        {
          // Mail was added to A, so its copy in B is known through the pair alone. Translating its
          // id here also shows that the first merge stored the pair.
          ASSERT_TRUE(TSyncPairs(A.DB(), B.DB(), Kind.Set, stZELKSync).Translate(Mail, true, Copy));
        }
        // In A the change goes to Mail, the source of a copy, in B to the copy made a moment ago.
        // Both have to count as changed, though the pair bears the same time.
        Kind.Change(Case.InOpen ? A.DB() : B.DB(), Case.InOpen ? Mail : Copy);
      }
      Clock.Advance(60000);

      Merge();
      EXPECT_EQ(Kind.Lines(A.DB()), Kind.Lines(B.DB()));
      // Equal lines alone would also be found if the change had been lost on both sides, or
      // overwritten by the old version.
      EXPECT_TRUE(Kind.Lines(A.DB()).join(' ').contains("new"));
      Clock.Advance(60000);
      // The copies the merges made are no changes of their own.
      const QStringList Before = Pairs(), Lines = Kind.Lines(A.DB());
      const TDBSyncCounts Counts = Merge();
      EXPECT_EQ(Counts.Copied[itPassEntry], 0);
      // A pair written again would not show in the count of copied entries, so the stored times
      // are compared too.
      EXPECT_EQ(Pairs(), Before);
      EXPECT_EQ(Kind.Lines(A.DB()), Lines);
    }
}

TEST_F(DBSyncTest, PairsStoredWithTheMomentOfTheirStoreCarryNothingAgainAndStillTellAChange)
{
  const int64_t Mail = AddEntry(Other.DB(), "Mail", "ann", "one");
  AddEntry(Other.DB(), "Bank", "bob", "two");
  ImportOther();
  // As an earlier version of the merge stored its pairs (in the other file, where the first merge
  // put them): later than every version they pair.
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from SyncInfo where idDatabase=21"), 2);
  // The import ended a minute ago by the clock, so the pairs now bear a time later than both
  // versions they join. Unchanged entries must still count as unchanged, and the edit further
  // down, made after this time, as a change.
  WriteRow(Other.DB(), "update SyncInfo set LastChanged=:P0",
           [&](TSQL& SQL) { SetAsDateTime(SQL.Params(0), Clock.Now()); });
  Clock.Advance(60000);

  TDBSyncCounts Counts = ImportOther();
  EXPECT_EQ(Counts.Copied[itPassEntry], 0);
  EXPECT_EQ(Counts.NotCopied[itPassEntry], 2);
  ChangeEntry(Other.DB(), Mail, [](TPassEntry& Entry) { Entry.SetFieldByID(PassField::Password, "new"); });
  Counts = ImportOther();
  EXPECT_EQ(Counts.Copied[itPassEntry], 1);
  EXPECT_EQ(Entries(Open.DB()), QStringList({"Bank/bob/two", "Mail/ann/new"}));
  // Carrying the change has brought the pair up to date, so one more run finds nothing.
  EXPECT_EQ(ImportOther().Copied[itPassEntry], 0);
}

TEST_F(DBSyncTest, AnEqualEntryIsJoinedAndTheOneWayDirectionDecidesWhichVersionWins)
{
  struct TCase
  {
    uint8_t Direction;
    const char* OpenPassword;
    const char* OtherPassword;
  };
  // The file an entry is taken from wins over a change on the receiving side.
  for (const TCase& Case : {TCase{Import, "other", "other"}, TCase{Export, "open", "open"}})
  {
    SCOPED_TRACE(int(Case.Direction));
    TModelTestVault A, B;
    B.DB().ExecWriteSQL(1, "update DBParams set ID=815", false);
    // Title, user and password are the same in both vaults, with no pair between them yet. The
    // first run has to recognise them as one entry instead of adding a second.
    const int64_t InA = AddEntry(A.DB(), "Mail", "ann", "first");
    const int64_t InB = AddEntry(B.DB(), "Mail", "ann", "first");
    // The selection names the entry by its id in A, the first vault, also when the entry is taken
    // from B.
    TDBSyncCounts Counts = Run(A.DB(), B.DB(), Case.Direction, IDs({InA}));
    EXPECT_EQ(Counts.Copied[itPassEntry], 1);  // joined; the later one was copied over the other
    EXPECT_EQ(Entries(A.DB()).size(), 1);
    EXPECT_EQ(Entries(B.DB()).size(), 1);
    ChangeEntry(A.DB(), InA, [](TPassEntry& Entry) { Entry.SetFieldByID(PassField::Password, "open"); });
    // A is changed first and B a minute later, so by time alone B would win twice. The export
    // nevertheless has to leave "open" in both vaults, and the import "other".
    ChangeEntry(B.DB(), InB, [](TPassEntry& Entry) { Entry.SetFieldByID(PassField::Password, "other"); });
    Run(A.DB(), B.DB(), Case.Direction, IDs({InA}));
    EXPECT_EQ(Entries(A.DB()), QStringList({QString("Mail/ann/") + Case.OpenPassword}));
    EXPECT_EQ(Entries(B.DB()), QStringList({QString("Mail/ann/") + Case.OtherPassword}));
  }
}

TEST_F(DBSyncTest, PairsMadeByAnExportServeWhenTheOtherFileLaterImportsFromThisOne)
{
  const int64_t Mail = AddEntry(Open.DB(), "Mail", "ann");
  Run(Open.DB(), Other.DB(), Export, IDs({Mail}));
  ChangeEntry(Open.DB(), Mail, [](TPassEntry& Entry) { Entry.SetFieldByID(PassField::Title, "Mail (old)"); });

  // Now the other file is the open one: its records of the first run say which entry is which,
  // though the title no longer matches.
  const TDBSyncCounts Counts = Run(Other.DB(), Open.DB(), Import);
  // Had the pair not been found, the new title would match nothing here, and "Mail (old)" would
  // stand beside the old "Mail" as a second entry.
  EXPECT_EQ(Counts.Copied[itPassEntry], 1);
  EXPECT_EQ(Entries(Other.DB()), QStringList({"Mail (old)/ann/pw"}));
}

TEST_F(DBSyncTest, AMergeWithACopyOfTheFileForgetsTheirPairsAndGivesTheOpenVaultANewId)
{
  AddEntry(Other.DB(), "Mail", "ann");
  const int32_t Shared = StoredDBID(Other.DB());
  const QString CopyName = Other.FileName() + ".copy.zelk";
  // The vault is closed while its file is copied, so the copy holds everything stored; then both
  // files are opened again. They share the vault id and the entry.
  Other.DB().Close();
  ASSERT_TRUE(QFile::copy(Other.FileName(), CopyName));
  OpenVault(Other.DB(), Other.FileName());
  TDB Copy;
  OpenVault(Copy, CopyName);
  // A pair that names the shared id as its partner, written into both files. Once the two are told
  // apart such a record would point at the wrong vault, so the merge has to remove it on both
  // sides.
  const QString OldPair =
    QString("insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,idLocalRecord) values(5,%1,21,1,2)")
      .arg(Shared);
  Copy.ExecWriteSQL(1, OldPair, false);
  Other.DB().ExecWriteSQL(1, OldPair, false);

  const TDBSyncCounts Counts = Run(Copy, Other.DB(), Import);
  // Copy is passed first and so is the open vault here: it takes the new id, and the file it is
  // merged with keeps the old one.
  EXPECT_NE(StoredDBID(Copy), Shared);
  EXPECT_EQ(StoredDBID(Other.DB()), Shared);
  const QString OldPairs = QString("select count(*) from SyncInfoView where idDevice=%1").arg(Shared);
  EXPECT_EQ(Copy.ReadFieldAsInteger(OldPairs), 0);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger(OldPairs), 0);
  EXPECT_EQ(Counts.NotCopied[itPassEntry], 1);  // the same entry in both: joined, nothing copied
  EXPECT_EQ(Entries(Copy).size(), 1);
  Copy.Close();
}

TEST_F(DBSyncTest, SecretsOfSyncProfilesNeverReachTheOtherVault)
{
  TThreadParamList Profiles(Other.DB());
  TThreadParam* Cloud = Profiles.AddNew();
  Cloud->SetSyncType(stOwnCloud);
  Cloud->SetName("Cloud");
  Cloud->SetURL("https://dav.example/one");
  Cloud->SetLogin("ann");
  Cloud->SetPassword("s3cret");
  // Of these three lines just the port may travel; the other two are secrets, like the password.
  Cloud->FParams.SetText("Port=8443\r\nMasterPass=k3y\r\nRefreshToken=t0k");
  TThreadParam* Server = Profiles.AddNew();
  Server->SetSyncType(stZELKServer);
  Server->SetName("Server");
  Profiles.Store(false);
  Clock.Advance(60000);

  const auto Row = [this](const char* Column) {
    return Open.DB().ReadFieldAsString(QString("select %1 from ThreadView where Name='Cloud'").arg(Column));
  };
  ImportOther();
  EXPECT_EQ(Row("URL"), "https://dav.example/one");
  // The user and the password share one column, parted by "|". The user arrives and the part after
  // the bar stays empty.
  EXPECT_EQ(Row("Login"), "ann|");
  EXPECT_EQ(Row("Params"), "Port=8443\r\n");
  // A profile of this sync type is not carried at all, not even without its secrets.
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from ThreadView where Name='Server'"), 0);

  // The vault's own secrets stay when the other file's profile is copied over its own.
  TThreadParamList Mine(Open.DB());
  Mine.LoadAll();
  Mine.Get(0)->SetPassword("mine");
  // The open vault now has a password and a MasterPass of its own, which the next import must
  // neither clear nor replace.
  Mine.Get(0)->FParams.SetValue("MasterPass", "minekey");
  Mine.Store(false);
  Clock.Advance(60000);
  // Cloud still belongs to the list Profiles, so this edits the profile already paired. The clock
  // was moved before, which makes this the later of the two changes.
  Cloud->SetURL("https://dav.example/two");
  Profiles.Store(false);
  Clock.Advance(60000);
  ImportOther();
  EXPECT_EQ(Row("URL"), "https://dav.example/two");
  EXPECT_EQ(Row("Login"), "ann|mine");
  // The port comes from the other file and the MasterPass line from the vault's own profile; the
  // other file's two secrets are still missing. The copy is thus put together from both sides.
  EXPECT_EQ(Row("Params"), "Port=8443\r\nMasterPass=minekey\r\n");
}

TEST_F(DBSyncTest, CustomFieldsMaskedValuesAndIconsArriveTranslated)
{
  TNoteIconList Icons(Other.DB());
  TNoteIcon* Picture = Icons.AddNew();
  QImage Image(2, 2, QImage::Format_ARGB32);
  Image.fill(Qt::red);
  Picture->GetIcon().SetImage(Image);
  Icons.Store(false);
  TPassEntryList List(Other.DB());
  const int Pin = List.GetFields().AddField("PIN", 0);
  ASSERT_GE(Pin, 0);
  // The field is stored before its id is read, as the entries below refer to it by that id.
  List.GetFields().Store(false);
  const int32_t idPin = List.GetFields().Items(Pin)->GetidField();
  struct TIconCase
  {
    const char* Title;
    int32_t Icon;
    int32_t Expected;
  };
  // A picture the open vault may not take has no counterpart there.
  const int32_t Custom = Picture->FidNoteIcon;
  // No icon (-1) and a stock icon (5) mean the same in each vault and keep their number. The
  // custom one is the id of a picture in the other file, which could name something else here, so
  // it becomes 0.
  const TIconCase Cases[] = {{"none", -1, -1}, {"stock", 5, 5}, {"custom", Custom, 0}};
  for (const TIconCase& Case : Cases)
  {
    TPassEntry* Entry = List.AddNew();
    Entry->SetFieldByID(PassField::Title, Case.Title);
    // Markup and an entity in the password would show any step that escapes or decodes the value
    // along the way.
    Entry->SetFieldByID(PassField::Password, "<b>&amp;x");
    Entry->SetFieldByID(idPin, "1234");
    Entry->SetIconIndex(Case.Icon);
  }
  List.Store(false);
  Clock.Advance(60000);
  // Set once the picture is stored in the other vault, so it bears on the import: the picture may
  // not be added to the open vault, hence the expected 0.
  Access::NoEditNoteIcon = true;

  ImportOther();
  TPassEntryList Copies(Open.DB());
  Copies.LoadAll();
  // The copied field is looked up by name, since its id is the open vault's own and need not equal
  // idPin.
  const int Field = Copies.GetFields().IndexOfFieldByName("PIN");
  ASSERT_GE(Field, 0);
  EXPECT_NE(Copies.GetFields().Items(Field)->GetidField(), 0);
  ASSERT_EQ(Copies.Count(), 3);
  for (const TIconCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Title);
    auto* Copy = static_cast<TPassEntry*>(Copies.FindItem(QString(Case.Title)));
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy->GetIconIndex(), Case.Expected);
    EXPECT_EQ(Copy->GetFieldByID(PassField::Password), "<b>&amp;x");
    EXPECT_EQ(Copy->GetField(Field), "1234");
  }
}

TEST_F(DBSyncTest, WithoutTheRightToEditFieldsAFieldTheVaultLacksIsDropped)
{
  TPassEntryList List(Other.DB());
  const int Pin = List.GetFields().AddField("PIN", 0);
  List.GetFields().Store(false);
  TPassEntry* Entry = List.AddNew();
  Entry->SetFieldByID(PassField::Title, "Mail");
  Entry->SetFieldByID(List.GetFields().Items(Pin)->GetidField(), "1234");
  List.Store(false);
  Clock.Advance(60000);
  // Set after the other file's field was stored, so that it stops the import and not the
  // preparation.
  Access::NoEditContField = true;

  // The value is left behind and the field's name reported to the caller, while the entry itself
  // still arrives with its other values.
  EXPECT_EQ(ImportOther().DroppedFields, QStringList({"PIN"}));
  TPassEntryList Copies(Open.DB());
  Copies.LoadAll();
  ASSERT_EQ(Copies.Count(), 1);
  EXPECT_LT(Copies.GetFields().IndexOfFieldByName("PIN"), 0);
  EXPECT_EQ(Copies.Items(0)->GetFieldByID(PassField::Title), "Mail");
}

TEST_F(DBSyncTest, AReadOnlyEntryIsNeverOverwrittenAndCountsAsNotCopied)
{
  const int64_t Mail = AddEntry(Other.DB(), "Mail", "ann", "one");
  ImportOther();
  ChangeEntry(Open.DB(), EntryID(Open.DB(), "Mail"), [](TPassEntry& Entry) { Entry.SetStatusReadOnly(true); });
  // This change is a minute later than the one in the open vault and comes from the side the
  // import takes from, so nothing but the read-only state keeps it out.
  ChangeEntry(Other.DB(), Mail, [](TPassEntry& Entry) { Entry.SetFieldByID(PassField::Password, "two"); });

  const TDBSyncCounts Counts = ImportOther();
  EXPECT_EQ(Counts.Copied[itPassEntry], 0);
  EXPECT_EQ(Counts.NotCopied[itPassEntry], 1);
  EXPECT_EQ(Entries(Open.DB()), QStringList({"Mail/ann/one"}));
}

TEST_F(DBSyncTest, StoredAttachmentsTravelWithTheirBytesLinkedOnesAsTheirPath)
{
  TPassEntryList List(Other.DB());
  TPassEntry* Entry = List.AddNew();
  Entry->SetFieldByID(PassField::Title, "Mail");
  const QByteArray Bytes = RandomBytes(5000, 7);
  TAttachment* Stored = Entry->GetAttachments().AddNew();
  QBuffer Buffer;
  Buffer.setData(Bytes);
  Buffer.open(QIODevice::ReadOnly);
  // This attachment gets its bytes from the buffer. The one added after it has a path and no data,
  // which makes it a link to a file outside the vault.
  Stored->LoadDataFromStream(Buffer);
  Stored->SetFileName("scan.pdf");
  Entry->GetAttachments().AddNew()->SetFileName("/home/ann/contract.pdf");
  List.Store(false);
  Clock.Advance(60000);

  ImportOther();
  TAttachmentList Copies(Open.DB(), EntryID(Open.DB(), "Mail"));
  Copies.Load(true);
  ASSERT_EQ(Copies.Count(), 2);
  const int Scan = Copies.IndexOfItem(QString("scan.pdf"));
  const int Contract = Copies.IndexOfItem(QString("/home/ann/contract.pdf"));
  ASSERT_GE(Scan, 0);
  ASSERT_GE(Contract, 0);
  EXPECT_EQ(Copies.Get(Scan)->GetDataStream().data(), Bytes);
  // The linked file's path has arrived and no bytes with it.
  EXPECT_EQ(Copies.Get(Contract)->GetSize(), 0);
  // Nothing new on the next run.
  ImportOther();
  // The list is loaded again after a second import, which would have added to it had the
  // attachments not been recognised.
  Copies.Load(false);
  EXPECT_EQ(Copies.Count(), 2);
}

TEST_F(DBSyncTest, ALinkBetweenExportedEntriesPointsAtTheCounterpart)
{
  const int64_t Mail = AddEntry(Open.DB(), "Mail", "ann");
  const int64_t Bank = AddEntry(Open.DB(), "Bank", "bob");
  ChangeEntry(Open.DB(), Mail, [&](TPassEntry& Entry) {
    // The link holds the id of its target as text, so a plain copy would carry an id that is valid
    // in this vault alone.
    Entry.GetNonTextLinks().AddNew()->SetLink("/passwords/" + QString::number(Bank));
  });

  // Both entries are exported together, so Bank has a counterpart for the link to name.
  Run(Open.DB(), Other.DB(), Export, IDs({Mail, Bank}));
  const int64_t MailCopy = EntryID(Other.DB(), "Mail");
  const int64_t BankCopy = EntryID(Other.DB(), "Bank");
  EXPECT_EQ(Other.DB().ReadFieldAsString("select Link from Links where NonText=1 and idItem=:P0", MailCopy),
            "/passwords/" + QString::number(BankCopy));
}

TEST_F(DBSyncTest, UsersOfTheOtherFileArriveAndSharedEntriesKeepTheirReadersByName)
{
  AddUserRow(Open.DB(), "CARL", 0x2);
  AddUserRow(Other.DB(), "BOB", 0x40);
  const int64_t Admin = Other.DB().ReadFieldAsInt64("select UserMask from Users where idUser=1 /*$NoCr*/");
  // The entry may be read by the administrator and BOB, written as the bits these users have in
  // the other file.
  Other.AddEntry("Shared", Admin | 0x40, Admin | 0x40);
  Clock.Advance(60000);

  ImportOther();
  // The second import has to find BOB by name; otherwise he would be there twice.
  ImportOther();
  const auto Mask = [this](const char* Name) {
    return Open.DB().ReadFieldAsInt64(QString("select UserMask from Users where Name='%1' /*$NoCr*/").arg(Name));
  };
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from Users where Name='BOB' /*$NoCr*/"), 1);
  const int64_t Bob = Mask("BOB");
  EXPECT_NE(Bob, 0);
  EXPECT_NE(Bob, 0x40);  // the bit is the vault's own: 0x40 means nobody here
  // BOB's new bit must not be CARL's, or each of them could read what is shared with the other.
  EXPECT_EQ(Bob & Mask("CARL"), 0);
  const int64_t OwnAdmin = Open.DB().ReadFieldAsInt64("select UserMask from Users where idUser=1 /*$NoCr*/");
  // Each bit is translated through the user it belongs to: the other file's administrator becomes
  // this vault's, and 0x40 becomes the bit BOB was given here.
  EXPECT_EQ(Open.DB().ReadFieldAsInt64("select ReadAccess from PassEntryEditView"), OwnAdmin | Bob);
}

TEST_F(DBSyncTest, EventAndToDoTemplatesNameACategoryOfTheirOwnFile)
{
  struct TCase
  {
    TTemplateType Type;
    const char* Name;
    const char* Expected;
  };
  // No category of the other file has a counterpart here.
  const TCase Cases[] = {
    {ttToDo, "Weekly", "Category=0"}, {ttTask, "Meeting", "Category=0"}, {ttSearch, "Find", "Category=123"}};
  TTemplateList Templates(Other.DB());
  for (const TCase& Case : Cases)
  {
    TTemplate* Template = Templates.AddNew();
    Template->SetType(Case.Type);
    Template->SetName(Case.Name);
    // In event and to-do templates 123 is the id of a category in the other file, so it becomes 0
    // here. In a search template the same line is plain text and stays.
    Template->FText.SetText("Category=123");
  }
  Templates.Store(false);
  Clock.Advance(60000);

  ImportOther();
  TTemplateList Copies(Open.DB());
  Copies.LoadAll();
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const TTemplate* Copy = Copies.FindTemplate(QString(Case.Name), false);
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy->FType, Case.Type);
    EXPECT_EQ(Copy->FText.Lines(), QStringList{Case.Expected});
  }
}

TEST_F(DBSyncTest, ValuesTravelBetweenAVaultWithAMasterPasswordAndOneWithout)
{
  TModelTestVault Encrypted(TVaultKind::Encrypted);
  Encrypted.DB().ExecWriteSQL(1, "update DBParams set ID=4712", false);
  // The umlaut shows whether text outside ASCII survives the way out of the encrypted vault.
  AddEntry(Encrypted.DB(), "Mail", "ann", "pässword");
  Run(Open.DB(), Encrypted.DB(), Import);
  // The encrypted test vault holds an entry of its own.
  EXPECT_EQ(Entries(Open.DB()), QStringList({"Mail/ann/pässword", "hello//"}));
  AddEntry(Open.DB(), "Bank", "bob", "geheim");
  // Just Bank is selected, so Mail, already in both vaults, is not touched and must not be
  // doubled.
  Run(Open.DB(), Encrypted.DB(), Export, IDs({EntryID(Open.DB(), "Bank")}));
  EXPECT_EQ(Entries(Encrypted.DB()), QStringList({"Bank/bob/geheim", "Mail/ann/pässword", "hello//"}));
}

TEST_F(DBSyncTest, TheEntryListLayoutFollowsTheExportWithItsFieldsAndSelectionTranslated)
{
  TPassEntryList List(Open.DB());
  const int Pin = List.GetFields().AddField("PIN", 0);
  List.GetFields().Store(false);
  const int64_t idPin = List.GetFields().Items(Pin)->GetidField();
  const int64_t Mail = AddEntry(Open.DB(), "Mail", "ann");
  // The places take the field, the parent and the width. Each column below gets a width of its
  // own, by which its copy is told apart later.
  const QString Columns = "insert into FieldEditView (idField,idParent,Visible,Width,FieldIndex,idTable) "
                          "values(%1,%2,1,%3,0,8)";
  Open.DB().ExecWriteSQL(1, Columns.arg(PassField::Title).arg(0).arg(120), false);
  Open.DB().ExecWriteSQL(1, Columns.arg(idPin).arg(0).arg(60), false);
  Open.DB().ExecWriteSQL(1, Columns.arg(idPin).arg(CreateID(itPassGroup)).arg(70), false);  // a group not exported
  // The sort text names two fields, PIN by its id and the title as 801. If PIN were 9001 here and
  // 9002 in the other file, "~-9001,801" would have to become "~-9002,801".
  Open.DB().ExecWriteSQL(1,
                         QString("insert into ViewParamView (idParent,SortFields,SelectedItem,idView) "
                                 "values(0,'~-%1,801',%2,8)")
                           .arg(idPin)
                           .arg(Mail),
                         false);

  Run(Open.DB(), Other.DB(), Export, IDs({Mail}));
  TPassEntryList Copies(Other.DB());
  const int CopyPin = Copies.GetFields().IndexOfFieldByName("PIN");
  ASSERT_GE(CopyPin, 0);
  const int64_t idCopyPin = Copies.GetFields().Items(CopyPin)->GetidField();
  // Sorted by width, the PIN column (60) comes before the title (120). The one of width 70 belongs
  // to a group that was not exported and must not appear.
  TSQL& SQL = Other.DB().ExecReadSQL("select idField,idParent,Width from FieldEditView where idTable=8 order by Width");
  QStringList Rows;
  for (; !SQL.Eof(); SQL.Next())
    Rows
      << QString("%1/%2/%3").arg(SQL.Fields(0).AsInt64()).arg(SQL.Fields(1).AsInt64()).arg(SQL.Fields(2).AsInteger());
  SQL.Close();
  EXPECT_EQ(Rows, QStringList({QString("%1/0/60").arg(idCopyPin), "801/0/120"}));
  EXPECT_EQ(Other.DB().ReadFieldAsString("select SortFields from ViewParamView where idView=8 and idParent=0"),
            QString("~-%1,801").arg(idCopyPin));
  // The selected item is Mail, named in the copy by the id it has in the other file.
  EXPECT_EQ(Other.DB().ReadFieldAsInt64("select SelectedItem from ViewParamView where idView=8 and idParent=0"),
            EntryID(Other.DB(), "Mail"));
}

TEST_F(DBSyncTest, ACancelledStepStoresNothingAndEndsTheMerge)
{
  // Cancel is pressed while the entries are merged.
  class TCancelAtEntries : public IStatusDisplay
  {
  public:
    void Text(const QString& Text) override { FAtEntries = FAtEntries || Text == GetLangStr(1036); }
    void NextStep() override {}
    void Progress(int, int) override {}
    // The steps before the entries run undisturbed; from the moment the text of the entries' step
    // is shown, each question is answered with a cancel.
    bool Cancelled() override { return FAtEntries; }
    bool FAtEntries = false;
  } Display;
  SetStatusDisplay(&Display);
  AddEntry(Other.DB(), "Mail", "ann");
  TDBSyncCounts Counts;
  // The merge is run as an object here instead of through Synchronization, so that it can be asked
  // afterwards whether it was cancelled.
  TDBSync Sync(Open.DB(), Other.DB(), Import, ItemTypeBit(itPassEntry), false, QString(), QString(), stZELKSync,
               Counts);
  Sync.Run();
  SetStatusDisplay(nullptr);
  EXPECT_TRUE(Sync.Cancelled());
  EXPECT_TRUE(Entries(Open.DB()).isEmpty());
  // Neither the entry nor its pair may be left. A pair without its copy would make a later merge
  // take the entry for one already known.
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase=21"), 0);
}
}
