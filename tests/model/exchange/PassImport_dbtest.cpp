#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "ImportedVault.h"
#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestLanguage.h"
#include "TestClock.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/AccessState.h"
#include "foundation/text/XMLDocument.h"
#include "model/exchange/ImportFile.h"
#include "model/exchange/KeePassImport.h"
#include "model/exchange/PassImport.h"
#include "model/exchange/RoboFormImport.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassGroup.h"

using namespace ZelkTest;

namespace
{
class PassImportTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  static QString Fixture(const char* Name) { return FixturePath(QStringLiteral("model/exchange/fixtures/") + Name); }
  // A stored group; its id.
  int64_t AddGroup(const QString& Title, int64_t idParent, const QStringList& Members = {})
  {
    TPassGroupList Groups(DB());
    TPassGroup* Group = Groups.AddNew();
    Group->SetTitle(Title);
    Group->SetidParent(idParent);
    for (const QString& ID : Members)
      Group->AddPassEntry(ID);
    Groups.Store(false);
    return Group->GetidItem();
  }

  TTestLanguage Language{{225, 226, 1611, 1714, 3338, 6851, 6852, 6853, 6855}, {{3337, "T3337 %s %s"}}};
  TScopedAccessState AccessState;
  TModelTestVault Vault;
};

// A KeePass 2 export of Count entries, more than the store makes at a time: "Top" holds the
// even ones, "Inner" inside it the odd ones, and "Inner" is named only after its entries; every
// 100th entry refers to a shared binary of the file's "Meta", which stands after the tree. Each
// entry has a serial field and a protected PIN.
QByteArray LargeKeePassFile(int Count)
{
  QByteArray Even, Odd;
  for (int I = 0; I < Count; ++I)
    (I % 2 ? Odd : Even) +=
      QStringLiteral("<Entry><String><Key>Title</Key><Value>Entry %1</Value></String>"
                     "<String><Key>Serial</Key><Value>%1</Value></String>"
                     "<String><Key>PIN</Key><Value ProtectInMemory=\"True\">%2</Value></String>%3</Entry>\n")
        .arg(I)
        .arg(1000 + I)
        .arg(I % 100 == 0 ? QStringLiteral("<Binary><Key>key.txt</Key><Value Ref=\"7\"/></Binary>") : QString())
        .toUtf8();
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Root><Group><Name>Root</Name>"
         "<Group><Name>Top</Name>" +
         Even + "<Group>" + Odd +
         "<Name>Inner</Name></Group></Group></Group></Root>"
         "<Meta><Binaries><Binary ID=\"7\">c2hhcmVkIGtleQ==</Binary></Binaries></Meta></KeePassFile>\n";
}

TEST_F(PassImportTest, AKeePassFileLandsWithItsTreeFieldsAndAttachmentsAndASecondImportReusesTheGroups)
{
  const TPassImport::TResult Result = PassImportKeePassXML(DB(), Fixture("keepass2.xml"));
  EXPECT_EQ(Result.Entries, 4);
  EXPECT_TRUE(Result.DroppedFields.isEmpty());
  {
    TImportedVault Stored(DB());
    EXPECT_EQ(Stored.GroupPaths(), QStringList({"Empty", "Internet", "Internet/Shops"}));
    TPassEntry& Mail = Stored.Entry("Mail & more");
    EXPECT_EQ(Stored.GroupsOf(Mail), QStringList({"Internet"}));
    EXPECT_EQ(Mail.GetFieldByID(PassField::Password), "p<w>\"1");
    EXPECT_EQ(Mail.GetFieldByID(PassField::Notes), "first line\r\nsecond line");
    EXPECT_EQ(Stored.Field(Mail, "PIN"), "4711");
    const auto Files = Stored.Attachments(Mail);
    ASSERT_EQ(Files.size(), 4u);
    EXPECT_EQ(Files.at("shared.bin").size(), 560);
    EXPECT_EQ(Files.at("plain.txt"), "raw shared");
    // A name from the file never becomes a path of the attachment.
    EXPECT_EQ(Files.at("inline.txt"), "inline bytes");
    EXPECT_EQ(Files.at("empty.dat"), QByteArray());
    EXPECT_TRUE(Stored.GroupsOf(Stored.Entry("Loose")).isEmpty());
    EXPECT_EQ(Stored.Field(Stored.Entry("Loose"), "title"), "lower-case key");
    EXPECT_EQ(Stored.GroupsOf(Stored.Entry("Books")), QStringList({"Internet/Shops"}));
  }

  // Nothing looks for duplicates: the entries come again, into the same groups.
  EXPECT_EQ(PassImportKeePassXML(DB(), Fixture("keepass2.xml")).Entries, 4);
  TImportedVault Again(DB());
  EXPECT_EQ(Again.GroupPaths(), QStringList({"Empty", "Internet", "Internet/Shops"}));
  EXPECT_EQ(Again.CountTitled("Books"), 2);
  EXPECT_EQ(Again.EntryCount(), 8);
}

TEST_F(PassImportTest, GroupsOfTheVaultAreReusedByTitleAndPlaceAndKeepTheirMembers)
{
  const int64_t Existing = Vault.AddEntry("Already there");
  AddGroup("Internet", 0, {QString::number(Existing)});
  AddGroup("Mail", 0);      // same title, other place: not the one meant
  AddGroup("internet", 0);  // titles compare exactly

  EXPECT_EQ(PassImportKeePassXML(DB(), Fixture("keepass1.xml")).Entries, 4);
  TImportedVault Stored(DB());
  EXPECT_EQ(Stored.GroupPaths(),
            QStringList({"Bank", "Internet", "Internet/Mail", "Internet/Mail/Archive", "Mail", "internet"}));
  EXPECT_EQ(Stored.GroupsOf(Stored.Entry("Web mail")), QStringList({"Internet/Mail"}));
  EXPECT_EQ(Stored.Entry("Web mail").GetFieldByID(PassField::Password), "s&cret");
  EXPECT_TRUE(Stored.GroupsOf(Stored.Entry("No group")).isEmpty());
  // The reused group's present members stay.
  EXPECT_EQ(Stored.GroupsOf(Stored.Entry("Already there")), QStringList({"Internet"}));
}

TEST_F(PassImportTest, WithoutTheRightToAddFieldsOtherFieldsAreDroppedAndNamed)
{
  {
    // A field in use takes values without the right.
    TPassEntryList List(DB());
    ASSERT_GE(List.GetFields().AddField("Expiry", 0), 0);
    List.GetFields().Store(false);
  }
  Access::NoEditContField = true;
  TPassImport Import;
  TPassImport::TEntry& Entry = Import.AddEntry();
  Entry.Values = {{PassField::Title, "Card"}, {PassField::Password, "pw"}};
  Entry.NamedValues = {{"PIN", "1234"}, {"CVV", "999"}, {"Expiry", "12/30"}, {"PIN", "5678"}};
  Import.AddEntry().NamedValues = {{"PIN", "1"}};
  const TPassImport::TResult Result = Import.Store(DB());
  EXPECT_EQ(Result.Entries, 2);
  EXPECT_EQ(Result.DroppedFields, QStringList({"PIN", "CVV"}));
  TImportedVault Stored(DB());
  EXPECT_EQ(Stored.Entry("Card").GetFieldByID(PassField::Password), "pw");
  EXPECT_EQ(Stored.Field(Stored.Entry("Card"), "PIN"), "");
  EXPECT_EQ(Stored.Field(Stored.Entry("Card"), "Expiry"), "12/30");

  // With the right, a name the definitions know goes to that field, an unknown one is added.
  Access::NoEditContField = false;
  TPassImport Named;
  Named.AddEntry().NamedValues = {{"T6851", "Named"}, {"T6852", "bob"}, {"PIN", "42"}};
  EXPECT_TRUE(Named.Store(DB()).DroppedFields.isEmpty());
  TImportedVault Again(DB());
  EXPECT_EQ(Again.Entry("Named").GetFieldByID(PassField::UserName), "bob");
  EXPECT_EQ(Again.Field(Again.Entry("Named"), "PIN"), "42");
}

// Entries that name their own fields in another order, or fewer or more of them, than the
// entry before: each value lands in the field of its own name.
TEST_F(PassImportTest, EachNamedValueLandsInItsOwnFieldWhateverTheOrderOfTheEntryBefore)
{
  const std::vector<std::pair<QString, QStringList>> Entries = {{"First", {"Colour", "Size"}},
                                                                {"Swapped", {"Size", "Colour"}},
                                                                {"Fewer", {"Colour"}},
                                                                {"More", {"Weight", "Colour", "Size"}},
                                                                {"Again", {"Colour", "Size"}}};
  TPassImport Import;
  for (const auto& [Title, Names] : Entries)
  {
    TPassImport::TEntry& Entry = Import.AddEntry();
    Entry.Values = {{PassField::Title, Title}};
    for (const QString& Name : Names)
      Entry.NamedValues.emplace_back(Name, Title + ' ' + Name);
  }
  EXPECT_EQ(Import.Store(DB()).Entries, static_cast<int>(Entries.size()));
  TImportedVault Stored(DB());
  for (const auto& [Title, Names] : Entries)
    for (const QString Name : {"Colour", "Size", "Weight"})
      EXPECT_EQ(Stored.Field(Stored.Entry(Title), Name), Names.contains(Name) ? Title + ' ' + Name : QString())
        << Title.toStdString() << ' ' << Name.toStdString();
}

TEST_F(PassImportTest, AFileThatWouldAddManyNewFieldsAsksFirstAndNoWritesNothing)
{
  // A few new fields come in unasked; more are added only when the user agrees.
  struct TCase
  {
    int NewFields;
    std::deque<int> Answers;
    bool Asked;
    bool Stored;
  };
  for (const TCase& C : {TCase{10, {}, false, true}, TCase{11, {IDNO}, true, false}, TCase{2000, {IDYES}, true, true}})
  {
    SCOPED_TRACE(C.NewFields);
    TTestPrompt Prompt;
    Prompt.MessageAnswers = C.Answers;
    const int FieldsBefore = DB().ReadFieldAsInteger("select count(*) from PassEntryFields");
    const int EntriesBefore = DB().ReadFieldAsInteger("select count(*) from PassEntries");
    TPassImport Import;
    const QString Prefix = QString("Column %1 of ").arg(C.NewFields);
    for (int Row = 0; Row < 2; ++Row)
    {
      TPassImport::TEntry& Entry = Import.AddEntry();
      Entry.Values = {{PassField::Title, Prefix + QString::number(Row)}};
      for (int Field = 0; Field < C.NewFields; ++Field)
        Entry.NamedValues.emplace_back(Prefix + QString::number(Field), QString("value %1").arg(Field));
    }
    const TPassImport::TResult Result = Import.Store(DB());
    EXPECT_EQ(Prompt.Messages.size(), C.Asked ? 1 : 0);
    if (C.Asked)
    {
      EXPECT_TRUE(Prompt.Messages[0].startsWith(QString("T3337 %1 ").arg(C.NewFields)))
        << Prompt.Messages[0].toStdString();
    }
    EXPECT_EQ(Result.Cancelled, !C.Stored);
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntryFields"),
              FieldsBefore + (C.Stored ? C.NewFields : 0));
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries"), EntriesBefore + (C.Stored ? 2 : 0));
    if (C.Stored)
    {
      TImportedVault Stored(DB());
      TPassEntry& Last = Stored.Entry(Prefix + "1");
      EXPECT_EQ(Stored.Field(Last, Prefix + QString::number(C.NewFields - 1)),
                QString("value %1").arg(C.NewFields - 1));
    }
  }
}

TEST_F(PassImportTest, AGroupNameLongerThanItsColumnIsRefusedInItsOwnWordsAndNothingIsStored)
{
  for (const int Bytes : {200, 201})
  {
    SCOPED_TRACE(Bytes);
    const QByteArray Name(Bytes, 'g');
    const TPassImport Import =
      ReadKeePassXML("<pwlist><pwentry><group tree=\"Top\">" + Name + "</group><title>Deep</title></pwentry></pwlist>");
    const int Before = DB().ReadFieldAsInteger("select count(*) from PassEntries");
    if (Bytes == 200)
    {
      EXPECT_EQ(Import.Store(DB()).Entries, 1);
      EXPECT_EQ(TImportedVault(DB()).GroupPaths(), QStringList({"Top", "Top/" + QString(Name)}));
      continue;
    }
    try
    {
      Import.Store(DB());
      ADD_FAILURE() << "stored";
    }
    catch (const EGroupNameTooLong& Error)
    {
      EXPECT_EQ(Error.Message(), "T3338");
    }
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries"), Before);
  }
}

TEST_F(PassImportTest, AHtmlPrintOutJoinsTheTargetGroupBesideItsMembers)
{
  const int64_t Existing = Vault.AddEntry("Already there");
  const int64_t Target = AddGroup("Target", 0, {QString::number(Existing)});
  EXPECT_EQ(PassImportRoboformHTML(DB(), Fixture("roboform.html"), Target).Entries, 2);
  // A target group that does not exist leaves the entries without group.
  EXPECT_EQ(PassImportRoboformHTML(DB(), Fixture("roboform.html"), 12345).Entries, 2);
  TImportedVault Stored(DB());
  EXPECT_EQ(Stored.CountTitled("Shop"), 2);
  EXPECT_EQ(Stored.MemberCount("Target"), 3);
  EXPECT_EQ(Stored.GroupsOf(Stored.Entry("Already there")), QStringList({"Target"}));
  EXPECT_EQ(Stored.Entry("Bank & Co").GetFieldByID(PassField::UserName), "al<ice@example.com");
  EXPECT_EQ(Stored.GroupPaths(), QStringList({"Target"}));
}
TEST_F(PassImportTest, AFileOfManyEntriesIsStoredWholeOrNotAtAll)
{
  // More entries than are made at a time, the last one too long for its record.
  const int64_t Target = AddGroup("Target", 0);
  TPassImport Import;
  const int Group = Import.AddGroup("Many", -1);
  const int Count = 2500;
  for (int I = 0; I < Count; ++I)
  {
    TPassImport::TEntry& Entry = Import.AddEntry(Group);
    Entry.Values = {{PassField::Title, QStringLiteral("Entry %1").arg(I)}};
    Entry.NamedValues = {{"Serial", QString::number(I)}};
  }
  TPassImport Broken = Import;
  Broken.AddEntry(Group).Values = {{PassField::UserName, QString(32767, u'\u00e9') + "xx"}};
  EXPECT_THROW(Broken.Store(DB(), Target), EFieldTooLong);
  {
    TImportedVault Stored(DB());
    EXPECT_EQ(Stored.EntryCount(), 0);
    EXPECT_EQ(Stored.GroupPaths(), QStringList({"Target"}));
    EXPECT_EQ(Stored.MemberCount("Target"), 0);
  }

  EXPECT_EQ(Import.Store(DB(), Target).Entries, Count);
  TImportedVault Stored(DB());
  EXPECT_EQ(Stored.EntryCount(), Count);
  EXPECT_EQ(Stored.MemberCount("Many"), Count);
  EXPECT_EQ(Stored.MemberCount("Target"), Count);
  EXPECT_EQ(Stored.Field(Stored.Entry("Entry 2499"), "Serial"), "2499");
  EXPECT_EQ(Stored.GroupsOf(Stored.Entry("Entry 0")), QStringList({"Many", "Target"}));
}

// The progress window as the store drives it: its Cancel is pressed once the bar first moves
// past Cancel At.
class TCancellingDisplay : public IStatusDisplay
{
public:
  void ShowSteps(const QString&, int, bool CanCancel) override { Cancellable = CanCancel; }
  void Text(const QString& Value) override { Texts << Value; }
  void NextStep() override {}
  void Progress(int Position, int Maximum) override
  {
    Last = Position;
    Max = Maximum;
  }
  bool Cancelled() override { return Last >= CancelAt; }
  int CancelAt = 0;
  int Last = -1;
  int Max = 0;
  bool Cancellable = false;
  QStringList Texts;
};

TEST_F(PassImportTest, ALargeStoreShowsItsProgressAndItsCancelWritesNothing)
{
  TPassImport Import;
  const int Group = Import.AddGroup("Many", -1);
  for (int I = 0; I < 1500; ++I)
    Import.AddEntry(Group).Values = {{PassField::Title, QStringLiteral("Entry %1").arg(I)}};
  TCancellingDisplay Display;
  Display.CancelAt = 1200;
  SetStatusDisplay(&Display);
  const TPassImport::TResult Result = Import.Store(DB());
  SetStatusDisplay(nullptr);
  EXPECT_TRUE(Display.Cancellable);
  EXPECT_EQ(Display.Texts.value(0), "T1714");
  EXPECT_EQ(Display.Max, 1500);
  EXPECT_TRUE(Result.Cancelled);
  EXPECT_EQ(Result.Entries, 0);
  TImportedVault Stored(DB());
  EXPECT_EQ(Stored.EntryCount(), 0);
  EXPECT_TRUE(Stored.GroupPaths().isEmpty());
}

// The progress window with a click in flight: Cancel pressed once the bar reaches Press At
// lands in the window's queue and counts at the next report that reads the queue, as a real
// click does; a window that offers no Cancel by then drops it.
class TClickInFlight : public IStatusDisplay
{
public:
  explicit TClickInFlight(int PressAt) : FPressAt(PressAt) {}
  void ShowText(const QString&, const QString&, bool CanCancel) override { ReadQueue(CanCancel); }
  void ShowSteps(const QString&, int, bool CanCancel) override { ReadQueue(CanCancel); }
  void Text(const QString&) override { ReadQueue(CancelOffered); }
  void NextStep() override {}
  void Progress(int Position, int) override
  {
    ReadQueue(CancelOffered);
    if (Position >= FPressAt && !FPressed)
      FPressed = FPending = true;
  }
  bool Cancelled() override { return FCancelled; }
  bool CancelOffered = false;

private:
  void ReadQueue(bool Offered)
  {
    CancelOffered = Offered;
    if (std::exchange(FPending, false) && CancelOffered)
      FCancelled = true;
  }
  const int FPressAt;
  bool FPressed = false;
  bool FPending = false;
  bool FCancelled = false;
};

// Cancel pressed at any moment while the store's window offers it writes nothing, also when
// the click is read only after the last entries were written; once the commit runs the window
// offers no Cancel, and the entries are stored and counted.
TEST_F(PassImportTest, ACancelPressedWhileTheStoreOffersItWritesNothingAtEveryPhase)
{
  struct TCase
  {
    const char* What;
    int Count;
    int PressAt;
    bool Stored;
  };
  const TCase Cases[] = {{"at the first report", 1500, 100, false},
                         {"at the report of the last entries", 1500, 1500, false},
                         {"at the last report with entries still to write", 1550, 1500, false},
                         {"never", 1500, std::numeric_limits<int>::max(), true}};
  struct TSource
  {
    const char* What;
    std::function<TPassImport::TResult(TDB&, int Count, const QString& Folder)> Import;
  };
  const TSource Sources[] = {{"a list",
                              [](TDB& DB, int Count, const QString&) {
                                TPassImport Import;
                                const int Group = Import.AddGroup("Many", -1);
                                for (int I = 0; I < Count; ++I)
                                  Import.AddEntry(Group).Values = {
                                    {PassField::Title, QStringLiteral("Entry %1").arg(I)}};
                                return Import.Store(DB);
                              }},
                             {"a KeePass file read again", [](TDB& DB, int Count, const QString& Folder) {
                                const QString File = Folder + "/large.xml";
                                WriteFile(File, LargeKeePassFile(Count));
                                return PassImportKeePassXML(DB, File);
                              }}};
  for (const TSource& Source : Sources)
    for (const TCase& Case : Cases)
    {
      SCOPED_TRACE(std::string(Source.What) + ", pressed " + Case.What);
      const int Before = TImportedVault(DB()).EntryCount();
      TempDir Dir;
      TClickInFlight Display(Case.PressAt);
      SetStatusDisplay(&Display);
      const TPassImport::TResult Result = Source.Import(DB(), Case.Count, Dir.Path());
      SetStatusDisplay(nullptr);
      EXPECT_EQ(Result.Cancelled, !Case.Stored);
      EXPECT_EQ(Result.Entries, Case.Stored ? Case.Count : 0);
      EXPECT_EQ(TImportedVault(DB()).EntryCount(), Before + (Case.Stored ? Case.Count : 0));
      if (Case.Stored)
      {
        EXPECT_FALSE(Display.CancelOffered);
      }
    }
}

// A file larger than a store's share is read whole first and stored from what that reading
// packed, or, when its entries outgrow the memory allowed them (from the start, or part of the
// way through), as it is read again: either way its entries land in their groups, with names
// that follow them and binaries the file shares after the tree, as the reading of the whole
// file gives them.
TEST_F(PassImportTest, ALargeKeePassFileLandsAlikeWhetherItsEntriesWaitPackedOrItIsReadAgain)
{
  TempDir Dir;
  const QString File = Dir.File("large.xml");
  const int Count = 2500;
  WriteFile(File, LargeKeePassFile(Count));
  struct TCase
  {
    const char* What;
    qsizetype MaxHeldBytes;
  };
  for (const TCase& Case : {TCase{"packed", MaxKeePassHeldBytes}, TCase{"read again from the start", 0},
                            TCase{"read again after a third was packed", 100 * 1024}})
  {
    SCOPED_TRACE(Case.What);
    TModelTestVault Own;
    EXPECT_EQ(PassImportKeePassXML(Own.DB(), File, Case.MaxHeldBytes).Entries, Count);
    TImportedVault Stored(Own.DB());
    EXPECT_EQ(Stored.EntryCount(), Count);
    EXPECT_EQ(Stored.GroupPaths(), QStringList({"Top", "Top/Inner"}));
    EXPECT_EQ(Stored.MemberCount("Top"), Count / 2);
    EXPECT_EQ(Stored.MemberCount("Top/Inner"), Count / 2);
    TPassEntry& Last = Stored.Entry("Entry 2499");
    EXPECT_EQ(Stored.GroupsOf(Last), QStringList({"Top/Inner"}));
    EXPECT_EQ(Stored.Field(Last, "Serial"), "2499");
    EXPECT_EQ(Stored.Field(Last, "PIN"), "3499");
    EXPECT_EQ(Stored.Attachments(Stored.Entry("Entry 0")).at("key.txt"), "shared key");
    EXPECT_EQ(Stored.Attachments(Stored.Entry("Entry 2400")).at("key.txt"), "shared key");
    EXPECT_TRUE(Stored.Attachments(Stored.Entry("Entry 2401")).empty());
    TPassEntryList Entries(Own.DB());
    const int PIN = Entries.GetFields().IndexOfFieldByName("PIN");
    ASSERT_GE(PIN, 0);
    EXPECT_TRUE(static_cast<TPassEntryField*>(Entries.GetFields().Items(PIN))->GetMasked());
  }
}

// The vault's inactive indexes and triggers, read at the store's first report of progress
// through a connection of its own, as any other reader would see them then.
class TIndexWatch : public IStatusDisplay
{
public:
  explicit TIndexWatch(QString Vault) : FVault(std::move(Vault)) {}
  void ShowSteps(const QString&, int, bool) override {}
  void Text(const QString&) override {}
  void NextStep() override {}
  void Progress(int, int) override
  {
    if (Seen)
      return;
    TDB Watch;
    OpenVault(Watch, FVault);
    Seen.emplace();
    TSQL& SQL = Watch.ExecReadSQL("select trim(rdb$index_name) from rdb$indices where rdb$index_inactive=1 union all "
                                  "select trim(rdb$trigger_name) from rdb$triggers where rdb$trigger_inactive=1 order by 1");
    for (; !SQL.Eof(); SQL.Next())
      *Seen << SQL.Fields(0).AsString();
    SQL.Close();
  }
  bool Cancelled() override { return false; }
  std::optional<QStringList> Seen;

private:
  const QString FVault;
};

// A vault the import has alone gets its entries' and memberships' indexes built once at the
// end; beside another connection it keeps them as they are. Either way the same entries land
// with the same values, groups and attachments, and no index is left inactive.
TEST_F(PassImportTest, AnImportStoresTheSameEntriesWhetherItSetsTheIndexesAsideOrNot)
{
  // An entry the file gives no creation time is made at the clock's moment in both vaults.
  TTestClock Clock;
  TempDir Dir;
  const QString Large = Dir.File("large.xml");
  WriteFile(Large, LargeKeePassFile(600));
  const QStringList Aside{"ASSIGNEES_IDX1", "PASSENTRIES_IDX1", "PASSENTRIES_IDX2", "PASSENTRIES_IDX3"};
  for (const QString& File : {Large, Fixture("keepass2.xml")})
  {
    SCOPED_TRACE(File.toStdString());
    const auto Import = [&File](bool Alone, const QStringList& InactiveWhileStoring) {
      TModelTestVault Own;
      TDB Other;
      if (!Alone)
        OpenVault(Other, Own.FileName());
      TIndexWatch Watch(Own.FileName());
      SetStatusDisplay(&Watch);
      const int Entries = PassImportKeePassXML(Own.DB(), File).Entries;
      SetStatusDisplay(nullptr);
      EXPECT_GT(Entries, 0);
      EXPECT_EQ(Watch.Seen.value_or(QStringList{"no progress"}), InactiveWhileStoring);
      Other.Close();
      TSQL& SQL = Own.DB().ExecReadSQL("select count(*) from rdb$indices where rdb$index_inactive=1");
      EXPECT_EQ(SQL.Fields(0).AsInteger(), 0);
      SQL.Close();
      return TImportedVault(Own.DB()).Rows();
    };
    const QStringList Kept = Import(false, {});
    EXPECT_EQ(Kept.size(), File == Large ? 600 : 4);
    EXPECT_EQ(Import(true, Aside), Kept);
  }
}

// An import of many entries into a vault it has alone also sets the entries' insert trigger
// aside and does its work itself: every entry is the user's, as its creator and its editor. The
// trigger is at work again afterwards, also after an import that failed on its last entry.
TEST_F(PassImportTest, ALargeImportNamesEachEntrysCreatorItselfAndLeavesTheTriggerAtWork)
{
  TPassImport Import;
  const int Group = Import.AddGroup("Many", -1);
  const int Count = 2000;
  for (int I = 0; I < Count; ++I)
    Import.AddEntry(Group).Values = {{PassField::Title, QStringLiteral("Entry %1").arg(I)}};
  TPassImport Broken = Import;
  Broken.AddEntry(Group).Values = {{PassField::UserName, QString(32767, u'\u00e9') + "xx"}};
  const QStringList Aside{"ASSIGNEES_IDX1", "PASSENTRIES_BI0", "PASSENTRIES_IDX1", "PASSENTRIES_IDX2",
                          "PASSENTRIES_IDX3"};
  const auto InactiveTriggers = [this] {
    return DB().ReadFieldAsInteger("select count(*) from rdb$triggers where rdb$trigger_inactive=1");
  };
  {
    TIndexWatch Watch(Vault.FileName());
    SetStatusDisplay(&Watch);
    EXPECT_THROW(Broken.Store(DB()), EFieldTooLong);
    SetStatusDisplay(nullptr);
    EXPECT_EQ(Watch.Seen.value_or(QStringList{"no progress"}), Aside);
  }
  EXPECT_EQ(InactiveTriggers(), 0);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries"), 0);

  // The window's lists listen on the import's own connection and refresh on the entries' event.
  static bool Alerted;
  Vault.DB().AddEventAlert("PASSENTRY", &Alerted, [](const QString&) { Alerted = true; });
  ArmEventAlerts(Vault.DB(), DB());
  Alerted = false;
  TIndexWatch Watch(Vault.FileName());
  SetStatusDisplay(&Watch);
  EXPECT_EQ(Import.Store(DB()).Entries, Count);
  SetStatusDisplay(nullptr);
  EXPECT_EQ(Watch.Seen.value_or(QStringList{"no progress"}), Aside);
  EXPECT_EQ(InactiveTriggers(), 0);
  EXPECT_TRUE(WaitUntil([] { return Alerted; }));
  const int32_t User = DB().ReadFieldAsInteger("select idUser from Users where Name=USER");
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries where idCreator=:P0 and idEditor=idCreator", User),
            Count);
}

// The small exports of both versions land alike packed and read again: the groups of a 1.x
// file's paths and of a 2.x file's tree, fields of every kind, entries of no group, inline,
// shared and empty attachments.
TEST_F(PassImportTest, TheEntriesOfAKeePassFileLandAlikeWhetherTheyWaitPackedOrTheFileIsReadAgain)
{
  struct TCase
  {
    const char* File;
    std::vector<const char*> Titles;
  };
  for (const TCase& Case : {TCase{"keepass1.xml", {"Web mail", "Old mail", "Savings", "No group"}},
                            TCase{"keepass2.xml", {"Loose", "Mail & more", "Books", "Second Internet"}}})
  {
    SCOPED_TRACE(Case.File);
    const auto Read = [&Case](qsizetype MaxHeldBytes) {
      TModelTestVault Own;
      EXPECT_EQ(PassImportKeePassXML(Own.DB(), Fixture(Case.File), MaxHeldBytes).Entries, 4);
      TImportedVault Stored(Own.DB());
      QStringList Lines = Stored.GroupPaths();
      for (const char* Title : Case.Titles)
      {
        TPassEntry& Entry = Stored.Entry(Title);
        Lines << Stored.GroupsOf(Entry).join('|');
        for (const int32_t idField :
             {PassField::Title, PassField::UserName, PassField::Password, PassField::URL, PassField::Notes})
          Lines << Entry.GetFieldByID(idField);
        for (const char* Field : {"title", "PIN"})
          Lines << Stored.Field(Entry, Field);
        for (const auto& [Name, Data] : Stored.Attachments(Entry))
          Lines << Name + '=' + QString::fromLatin1(Data.toBase64());
      }
      return Lines;
    };
    const QStringList Packed = Read(MaxKeePassHeldBytes);
    EXPECT_GT(Packed.size(), 20);
    EXPECT_EQ(Packed, Read(0));
  }
}

// A file damaged anywhere, late in a large one too, is refused in its own words before
// anything is stored; so is a Cancel pressed in the store's progress while the entries are
// read again.
TEST_F(PassImportTest, ADamagedOrCancelledLargeKeePassFileLeavesTheVaultAsItWas)
{
  const int64_t Existing = Vault.AddEntry("Already there");
  AddGroup("Top", 0, {QString::number(Existing)});
  const QByteArray Sound = LargeKeePassFile(2500);
  const qsizetype Late = Sound.lastIndexOf("</Value>");
  QByteArray Flipped = Sound;
  Flipped[Late + 1] = 'x';  // "<xValue>": an end tag that closes nothing
  QByteArray NoUTF8 = Sound;
  NoUTF8[Late - 1] = '\xFF';
  struct TCase
  {
    const char* What;
    std::optional<QByteArray> Bytes;  // none: no file at all
    std::function<void(const QString&)> Import;
  };
  const auto Refused = [&](const QString& File, const auto& Expected) {
    EXPECT_THROW(PassImportKeePassXML(DB(), File), std::decay_t<decltype(Expected)>);
  };
  TCancellingDisplay Display;
  Display.CancelAt = 1200;
  for (const TCase& Case : std::initializer_list<TCase>{
         {"cut before its end", Sound.left(Sound.size() * 9 / 10),
          [&](const QString& File) { Refused(File, EXMLException("")); }},
         {"one byte flipped near its end", Flipped, [&](const QString& File) { Refused(File, EXMLException("")); }},
         {"a byte that is no UTF-8 near its end", NoUTF8,
          [&](const QString& File) { Refused(File, EImportFormat("")); }},
         {"emptied", QByteArray(), [&](const QString& File) { Refused(File, EImportFormat("")); }},
         {"missing", std::nullopt, [&](const QString& File) { Refused(File, Exception("")); }},
         {"cancelled while read again", Sound, [&](const QString& File) {
            SetStatusDisplay(&Display);
            const TPassImport::TResult Result = PassImportKeePassXML(DB(), File);
            SetStatusDisplay(nullptr);
            EXPECT_TRUE(Result.Cancelled);
            EXPECT_EQ(Display.Max, 2500);
          }}})
  {
    SCOPED_TRACE(Case.What);
    TempDir Dir;
    const QString File = Dir.File("damaged.xml");
    if (Case.Bytes)
      WriteFile(File, *Case.Bytes);
    const int Fields = DB().ReadFieldAsInteger("select count(*) from PassEntryFields");
    Case.Import(File);
    TImportedVault Stored(DB());
    EXPECT_EQ(Stored.EntryCount(), 1);
    EXPECT_EQ(Stored.GroupPaths(), QStringList({"Top"}));
    EXPECT_EQ(Stored.MemberCount("Top"), 1);
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntryFields"), Fields);
  }
}

// A file in another encoding than UTF-8 is read by the rules of the whole text, and lands as
// the UTF-8 one does.
TEST_F(PassImportTest, AKeePassFileInAnotherEncodingLandsAsTheUTF8One)
{
  const QString Text = QString::fromUtf8(LargeKeePassFile(1500)).replace("Entry 1499", "Entr\u00e9e 1499");
  QByteArray UTF16("\xFF\xFE", 2);
  UTF16.append(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
  QString Declared = Text;
  Declared.replace("encoding=\"UTF-8\"", "encoding=\"windows-1252\"");
  struct TCase
  {
    const char* What;
    QByteArray Bytes;
  };
  for (const TCase& Case : {TCase{"UTF-8", Text.toUtf8()}, TCase{"UTF-16 with its mark", UTF16},
                            TCase{"declared windows-1252", Declared.toLatin1()}})
  {
    SCOPED_TRACE(Case.What);
    TempDir Dir;
    const QString File = Dir.File("encoded.xml");
    WriteFile(File, Case.Bytes);
    const int Before = TImportedVault(DB()).EntryCount();
    EXPECT_EQ(PassImportKeePassXML(DB(), File).Entries, 1500);
    TImportedVault Stored(DB());
    EXPECT_EQ(Stored.EntryCount(), Before + 1500);
    EXPECT_EQ(Stored.CountTitled("Entr\u00e9e 1499"), Before / 1500 + 1);
  }
}

// A UTF-8 file is read a quarter megabyte at a time: a character whose bytes fall on both sides
// of a piece's end lands whole, and an undeclared file whose bytes stop being UTF-8 only after
// the first piece is read again whole in the 8-bit character set.
TEST_F(PassImportTest, AKeePassFileReadInPiecesKeepsTheCharactersAcrossThePieces)
{
  constexpr qsizetype Piece = 256 * 1024;
  const QString Wide = QStringLiteral("\u20ac\U0001F600\u00e9 ");  // three, four and two bytes
  QByteArray Straddling = LargeKeePassFile(3000).replace("Entry ", Wide.toUtf8());
  // Spaces after the declaration move the first piece's end into the middle of the emoji.
  const qsizetype Emoji = Straddling.indexOf("\xF0\x9F\x98\x80", Piece - 300);
  ASSERT_GE(Emoji, Piece - 300);
  ASSERT_LE(Emoji, Piece - 2);
  Straddling.insert(Straddling.indexOf('\n'), QByteArray(Piece - 2 - Emoji, ' '));
  ASSERT_EQ(Straddling.mid(Piece - 2, 4), "\xF0\x9F\x98\x80");
  QByteArray Latin = LargeKeePassFile(3000).replace("Entry 2999", "Entr\xE9" "e 2999");
  Latin.replace("encoding=\"UTF-8\"", "");
  ASSERT_GT(Latin.indexOf('\xE9'), Piece);
  struct TCase
  {
    const char* What;
    QByteArray Bytes;
    QString First, Last;
  };
  for (const TCase& Case : {TCase{"characters across the pieces", Straddling, Wide + "0", Wide + "2999"},
                            TCase{"8-bit after the first piece", Latin, "Entry 0", "Entr\u00e9e 2999"}})
  {
    SCOPED_TRACE(Case.What);
    TempDir Dir;
    const QString File = Dir.File("pieces.xml");
    WriteFile(File, Case.Bytes);
    EXPECT_EQ(PassImportKeePassXML(DB(), File).Entries, 3000);
    TImportedVault Stored(DB());
    EXPECT_EQ(Stored.CountTitled(Case.First), 1);
    EXPECT_EQ(Stored.CountTitled(Case.Last), 1);
    if (Case.First.startsWith(Wide))
    {
      for (int I = 0; I < 3000; ++I)
        ASSERT_EQ(Stored.CountTitled(Wide + QString::number(I)), 1) << I;
    }
  }
}

// Runs Then when the store opens its progress window, after the file's first reading and
// before its second.
class TBetweenReadings : public IStatusDisplay
{
public:
  explicit TBetweenReadings(std::function<void()> then) : FThen(std::move(then)) {}
  void ShowSteps(const QString&, int, bool) override
  {
    if (FThen)
      std::exchange(FThen, nullptr)();
  }
  void NextStep() override {}
  void Progress(int, int) override {}

private:
  std::function<void()> FThen;
};

// A file that another program changes between the import's two readings gives a clear error
// and leaves the vault as it was, whatever the second reading finds. Packed, its entries land
// as the one reading found them.
TEST_F(PassImportTest, AKeePassFileChangedBetweenItsReadingsLeavesTheVaultAsItWas)
{
  const QByteArray Sound = LargeKeePassFile(2500);
  QByteArray NewGroup = Sound;
  const qsizetype First = NewGroup.indexOf("<Entry>");
  NewGroup.insert(NewGroup.indexOf("</Entry>", First) + 8, "</Group>");
  NewGroup.insert(First, "<Group><Name>New</Name>");
  struct TCase
  {
    const char* What;
    QByteArray Then;
    bool Changed;  // else: no longer well-formed
  };
  for (const TCase& Case : {TCase{"more entries", LargeKeePassFile(2600), true},
                            TCase{"an entry in a group the first reading did not have", NewGroup, true},
                            TCase{"cut before its end", Sound.left(Sound.size() * 9 / 10), false}})
  {
    SCOPED_TRACE(Case.What);
    TempDir Dir;
    const QString File = Dir.File("changing.xml");
    WriteFile(File, Sound);
    TBetweenReadings Display([&] { WriteFile(File, Case.Then); });
    SetStatusDisplay(&Display);
    if (Case.Changed)
      EXPECT_THROW(PassImportKeePassXML(DB(), File, 0), EImportChanged);
    else
      EXPECT_THROW(PassImportKeePassXML(DB(), File, 0), EXMLException);
    SetStatusDisplay(nullptr);
    TImportedVault Stored(DB());
    EXPECT_EQ(Stored.EntryCount(), 0);
    EXPECT_TRUE(Stored.GroupPaths().isEmpty());

    TModelTestVault Own;
    WriteFile(File, Sound);
    TBetweenReadings Packed([&] { WriteFile(File, Case.Then); });
    SetStatusDisplay(&Packed);
    EXPECT_EQ(PassImportKeePassXML(Own.DB(), File).Entries, 2500);
    SetStatusDisplay(nullptr);
    EXPECT_EQ(TImportedVault(Own.DB()).GroupPaths(), QStringList({"Top", "Top/Inner"}));
  }
}
}
