/*
 * Tests how vaults share their contact field definitions through one file, from reading and
 * writing its rows up to whole runs of SyncContFields. The fixture holds two vaults and a store in
 * a folder; Run loads a vault's fields, merges them with the file and reports how the run ended.
 * What A adds reaches B after a run of A and then one of B, and what B adds needs one more run of
 * A, so the order of the runs is part of each test. Some tests rewrite the file between runs to
 * act as another client or to damage it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <map>

#include "FolderCloudStore.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/SyncInfo.h"
#include "model/types/ContactField.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/ContFieldsSync.h"

using namespace ZelkTest;
using namespace CloudContFields;

// The contact field definitions of vaults that share one cloud folder: stock fields keep their
// ids, the user's own are paired by kind and name and numbered anew in each vault, address blocks
// travel as their first field and its parts.
namespace
{
constexpr int32_t Profile = 12;
const QString FileName = QString::fromLatin1(ContactsFile);

class ContFieldsSyncTest : public ::testing::Test
{
protected:
  // Whether the run ran to its end; Raised tells whether it ended with an error (else the error
  // goes to the test).
  bool Run(TModelTestVault& Vault, bool DeleteItems = false, const TSyncInfoList* Categories = nullptr,
           bool* Raised = nullptr)
  {
    // Loaded for each run, so that the merge sees what was last stored in the vault and nothing
    // left over from an earlier list.
    TContactFieldList Local(Vault.DB(), false);
    TCloudMergeSettings Settings;
    Settings.DeleteItems = DeleteItems;
    // Counts the runs that came as far as storing the local side; three complete runs make 3.
    Settings.OnLocalStored = [this] { ++Stored; };
    try
    {
      return SyncContFields(Vault.DB(), Local, Store, stOwnCloud, Profile, Categories, Settings);
    }
    catch (const std::exception&)
    {
      // Without Raised the exception goes on to GoogleTest, which shows its text; a bare false
      // would hide the cause.
      if (!Raised)
        throw;
      *Raised = true;
      return false;
    }
  }
  std::vector<TCDContField> Rows() { return ReadCDFields(Store.Load(FileName, false)); }
  // The pointer reaches into Rows, so it holds as long as that vector lives and is not changed. It
  // is null if no row has the id.
  static const TCDContField* RowOf(const std::vector<TCDContField>& Rows, int32_t ID)
  {
    const auto Found = std::find_if(Rows.begin(), Rows.end(), [ID](const TCDContField& Row) { return Row.ID == ID; });
    return Found == Rows.end() ? nullptr : &*Found;
  }
  static const TCDContField* RowNamed(const std::vector<TCDContField>& Rows, const QString& Name)
  {
    const auto Found =
      std::find_if(Rows.begin(), Rows.end(), [&](const TCDContField& Row) { return Row.Name == Name; });
    return Found == Rows.end() ? nullptr : &*Found;
  }
  static int32_t AddOwnField(TModelTestVault& Vault, const QString& Name, TFieldType Type = ftText)
  {
    TContactFieldList Local(Vault.DB(), false);
    const int Index = Local.AddField(Name, Type);
    // The field has its id as soon as it is added; tests use it later to find the field in a list
    // loaded anew.
    const int32_t ID = Local.Items(Index)->GetidField();
    Local.Store(false);
    return ID;
  }
  // The names of the fields in use, by id.
  static std::map<int32_t, QString> InUse(TModelTestVault& Vault)
  {
    TContactFieldList Local(Vault.DB(), false);
    std::map<int32_t, QString> Result;
    for (int I = 0; I < Local.EnabledCount(); ++I)
      Result[Local.Items(I)->GetidField()] = Local.Items(I)->GetName();
    return Result;
  }
  // A count and not a lookup, because a field that failed to pair would be there twice, and a
  // lookup would find it all the same.
  static int CountNamed(TModelTestVault& Vault, const QString& Name)
  {
    const std::map<int32_t, QString> Fields = InUse(Vault);
    return int(std::count_if(Fields.begin(), Fields.end(), [&](const auto& Field) { return Field.second == Name; }));
  }
  // The result belongs to List and must not outlive it; null if no field in use has the name.
  static const TContactField* Named(const TContactFieldList& List, const QString& Name)
  {
    for (int I = 0; I < List.EnabledCount(); ++I)
      if (List.Items(I)->GetName() == Name)
        return List.Items(I);
    return nullptr;
  }

  // Clock and Rights stand above the vaults so that they are built before them and destroyed after
  // them.
  TTestClock Clock;
  TScopedAccessState Rights;
  TFolderCloudStore Store;
  TModelTestVault A, B;
  int Stored = 0;
};
}

TEST(ContFieldsFileTest, TheFileHasItsExactHeaderAndItsRowsComeBack)
{
  // The name holds a semicolon and quotes and the values hold line breaks, all of which the format
  // uses itself, so the round trip depends on the quoting.
  TCDContField Row{1001, TDateTime(45000.5), "Pin; \"code\"", ftComboBox, 150, true, "a\r\nb\r\n", 7, 0};
  const QByteArray Written = WriteCDFields({Row});
  EXPECT_TRUE(
    Written.startsWith("\xEF\xBB\xBFID;LastChanged;Name;FieldType;TaskCategory;ShowAtBottom;Values;Index;idParent\r\n"))
    << Written.constData();
  const std::vector<TCDContField> Back = ReadCDFields(Written);
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_EQ(Back[0].ID, 1001);
  EXPECT_EQ(Back[0].Name, Row.Name);
  EXPECT_EQ(Back[0].FieldType, ftComboBox);
  EXPECT_EQ(Back[0].TaskCategory, 150);
  EXPECT_TRUE(Back[0].ShowAtBottom);
  EXPECT_EQ(Back[0].Values, Row.Values);
  EXPECT_EQ(Back[0].Index, 7);
}

TEST(ContFieldsFileTest, ColumnsAreReadByTheirRules)
{
  // An older file without idParent; ShowAtBottom only for "1"; a stock block's first field is an
  // address whatever its row says.
  const std::vector<TCDContField> Rows =
    ReadCDFields("ID;LastChanged;Name;FieldType;TaskCategory;ShowAtBottom;Values;Index\r\n"
                 "1002;20240102T030405Z;'Old';2;0;2;;3;\r\n"
                 "27;20010101;;0;0;1;;4;\r\n"
                 "1003;P20010101D;'Damaged time';0;0;0;;5;\r\n");
  ASSERT_EQ(Rows.size(), 3u);
  // A time that is no day reads as none, and the row can be written back.
  EXPECT_TRUE(Rows[2].LastChanged.IsNone());
  EXPECT_EQ(ReadCDFields(WriteCDFields(Rows)).size(), 3u);
  EXPECT_EQ(Rows[0].idParent, 0);
  EXPECT_FALSE(Rows[0].ShowAtBottom) << "2 is not 1";
  EXPECT_EQ(Rows[0].FieldType, ftComboBox);
  EXPECT_EQ(Rows[1].FieldType, ftAddress);
  EXPECT_TRUE(Rows[1].ShowAtBottom);
}

TEST(ContFieldsFileTest, ARepeatedIdIsLeftOutAndEveryRowUpToTheBoundIsKept)
{
  std::vector<TCDContField> Many;
  // The loop includes MaxRows and so makes MaxRows + 1 rows; the copy of the first makes MaxRows +
  // 2. Reading keeps MaxRows of them, which leaves 2 dropped and F(MaxRows - 1) as the last row.
  for (int32_t I = 0; I <= MaxRows; ++I)
    Many.push_back({1000 + I, TDateTime(45000.0), QStringLiteral("F%1").arg(I), ftText, 0, false, {}, I, 0});
  Many.push_back(Many.front());
  int Dropped = 0;
  const std::vector<TCDContField> Read = ReadCDFields(WriteCDFields(Many), &Dropped);
  EXPECT_EQ(int(Read.size()), MaxRows);
  EXPECT_EQ(Dropped, 2) << "the row past the bound and the repeated one";
  EXPECT_EQ(Read.back().Name, QStringLiteral("F%1").arg(MaxRows - 1));
}

TEST(ContFieldsFileTest, ARowWithoutAnIdIsRefused)
{
  // An unreadable id ends the reading with an exception. Were the row just left out, a run that
  // deletes items would take its field for one deleted elsewhere.
  EXPECT_THROW(ReadCDFields("ID;LastChanged;Name;FieldType;TaskCategory;ShowAtBottom;Values;Index;idParent\r\n"
                            "1x1;20240101T000000Z;'A';0;0;0;;1;0;\r\n"),
               ECloudRowDamaged);
}

TEST_F(ContFieldsSyncTest, AFieldMadeInBothVaultsPairsByNameAndStockFieldsByTheirIds)
{
  AddOwnField(A, "Spouse");
  AddOwnField(B, "Spouse");
  AddOwnField(B, "Spouse's birthday", ftDate);
  // The first run puts A's Spouse into the file, the second pairs B's Spouse with it by name and
  // sends the birthday, and the third brings the birthday to A.
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  ASSERT_TRUE(Run(A));
  EXPECT_EQ(Stored, 3);
  const std::vector<TCDContField> File = Rows();
  EXPECT_EQ(std::count_if(File.begin(), File.end(), [](const TCDContField& Row) { return Row.Name == "Spouse"; }), 1);
  for (TModelTestVault* Vault : {&A, &B})
  {
    EXPECT_EQ(CountNamed(*Vault, "Spouse"), 1);
    EXPECT_EQ(CountNamed(*Vault, "Spouse's birthday"), 1);
  }
  // A stock field never renamed travels without its name, so that each vault keeps its language's.
  const TCDContField* Birthday = RowOf(File, ContactField::Birthday);
  ASSERT_NE(Birthday, nullptr);
  EXPECT_TRUE(Birthday->Name.isEmpty());
  EXPECT_EQ(Birthday->FieldType, ftDate);
  EXPECT_EQ(InUse(A).size(), InUse(B).size());

  // Nothing changed: nothing is written.
  Store.Stored.clear();
  // The three runs above left both vaults and the file in agreement, so a write listed now would
  // come from an idle run.
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
}

TEST_F(ContFieldsSyncTest, ARenamedStockFieldAndEveryOwnFieldOfAManyReachTheOtherVault)
{
  {
    TContactFieldList Local(A.DB(), false);
    Local.FindField(ContactField::Anniversary)->SetName("Wedding day");
    Local.Store(false);
  }
  for (int I = 0; I < 250; ++I)
    AddOwnField(A, QStringLiteral("Own %1").arg(I));
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  const std::map<int32_t, QString> InB = InUse(B);
  EXPECT_EQ(InB.at(ContactField::Anniversary), "Wedding day");
  // Looked up by name, because B gives own fields ids of its choosing; the stock field above can
  // be found by its id.
  for (int I = 0; I < 250; ++I)
    EXPECT_EQ(CountNamed(B, QStringLiteral("Own %1").arg(I)), 1) << I;
  // A later run of a third vault finds all of them in the file too.
  TModelTestVault C;
  // C has no own fields, so as many fields as in B means that the whole file arrived.
  ASSERT_TRUE(Run(C));
  EXPECT_EQ(InUse(C).size(), InB.size());
}

TEST_F(ContFieldsSyncTest, AnAddressBlockArrivesWholeWithItsNameAndPartsAndAForeignPartByName)
{
  {
    TContactFieldList Local(A.DB(), false);
    ASSERT_GE(Local.AddAddress("Holiday home", 0), 0);
    Local.Store(false);
  }
  ASSERT_TRUE(Run(A));
  std::vector<TCDContField> File = Rows();
  const TCDContField* Head = RowNamed(File, "Holiday home");
  ASSERT_NE(Head, nullptr);
  // The block's first row names itself as its parent, which tells it from the parts.
  EXPECT_EQ(Head->idParent, Head->ID);
  EXPECT_EQ(Head->FieldType, ftAddress);
  // The parts follow the first row's id directly: a block at 1010, say, has its parts at 1011 to
  // 1014, all with idParent 1010.
  for (int32_t Part = 1; Part <= 4; ++Part)
  {
    const TCDContField* Row = RowOf(File, Head->ID + Part);
    ASSERT_NE(Row, nullptr) << "part " << Part << " at its distance from the block's row";
    EXPECT_EQ(Row->idParent, Head->ID);
  }
  // Another client's part far from its block's id.
  TCDContField Foreign = *RowOf(File, Head->ID + 1);
  // As a copy of part 1 it keeps the block's idParent, but its id now lies 500 away, outside the
  // distances 1 to 4. Head is read here, before push_back, which may move the rows it points at.
  Foreign.ID = Head->ID + 500;
  Foreign.Name = "Gate code";
  File.push_back(Foreign);
  Store.Store(FileName, WriteCDFields(File), false);

  ASSERT_TRUE(Run(B));
  TContactFieldList InB(B.DB(), false);
  const TContactField* Block = nullptr;
  // The block may have another id in B, so it is found by its address name; an idParent equal to
  // its own id picks the first field and not a part.
  for (int I = 0; I < InB.EnabledCount(); ++I)
    if (InB.Items(I)->GetType() == ftAddress && InB.Items(I)->GetAddressName() == "Holiday home" &&
        InB.Items(I)->GetidParent() == InB.Items(I)->GetidField())
      Block = InB.Items(I);
  ASSERT_NE(Block, nullptr);
  int Parts = 0;
  const TContactField* Gate = nullptr;
  // The first field carries its own id as idParent and would be counted as a part if it were not
  // excluded.
  for (int I = 0; I < InB.EnabledCount(); ++I)
    if (InB.Items(I)->GetidParent() == Block->GetidField() && InB.Items(I) != Block)
    {
      ++Parts;
      if (InB.Items(I)->GetName().contains("Gate code"))
        Gate = InB.Items(I);
    }
  EXPECT_EQ(Parts, 5) << "four standard parts and the foreign one";
  ASSERT_NE(Gate, nullptr);
  // Widened before the subtraction, so that the difference of two 32-bit ids cannot overflow. A
  // distance of 1 to 4 would make the field pass for a standard part.
  const int64_t Offset = int64_t(Gate->GetidField()) - Block->GetidField();
  EXPECT_TRUE(Offset < 1 || Offset > 4) << "a part of its own, not a standard one: " << Offset;
}

TEST_F(ContFieldsSyncTest, TheNotesRowStaysInTheFileAndIsNotMerged)
{
  ASSERT_TRUE(Run(A));
  std::vector<TCDContField> File = Rows();
  ASSERT_EQ(RowOf(File, NotesID), nullptr) << "the vault sends no row for its notes";
  File.push_back({NotesID, TDateTime(45000.0), "Notes of another client", ftText, 0, false, {}, 99, 0});
  Store.Store(FileName, WriteCDFields(File), false);
  // Gives the next run something to send. A run without changes writes nothing, and the notes row
  // would then survive without having been tested.
  AddOwnField(A, "Spouse");
  // With deletions on, a row that has no field in the vault is most at risk of being removed.
  ASSERT_TRUE(Run(A, true));
  const TCDContField* Notes = RowOf(Rows(), NotesID);
  ASSERT_NE(Notes, nullptr);
  EXPECT_EQ(Notes->Name, "Notes of another client");
  EXPECT_NE(InUse(A).at(ContactField::Notes), "Notes of another client");
}

TEST_F(ContFieldsSyncTest, ADeletionReachesTheOtherVaultButNamesAndOrganisationStay)
{
  const int32_t Spouse = AddOwnField(A, "Spouse");
  // Both vaults run once before the deletion, so that each has Spouse on record as paired. Without
  // such a record, a field lacking on one side looks like a new one on the other.
  ASSERT_TRUE(Run(A, true));
  ASSERT_TRUE(Run(B, true));
  ASSERT_EQ(CountNamed(B, "Spouse"), 1);
  {
    TContactFieldList Local(A.DB(), false);
    Local.DeleteField(Spouse, true, false);
  }
  ASSERT_TRUE(Run(A, true));
  EXPECT_EQ(RowNamed(Rows(), "Spouse"), nullptr);
  // Another client drops the rows of first and last name and organisation as well.
  std::vector<TCDContField> File = Rows();
  std::erase_if(File, [](const TCDContField& Row) {
    return Row.ID == ContactField::FirstName || Row.ID == ContactField::LastName || Row.ID == ContactField::Company;
  });
  Store.Store(FileName, WriteCDFields(File), false);
  ASSERT_TRUE(Run(B, true));
  const std::map<int32_t, QString> InB = InUse(B);
  EXPECT_EQ(CountNamed(B, "Spouse"), 0);
  // The same run did remove Spouse from B, so these three stayed because of their ids and not
  // because deletions were off.
  for (const int32_t ID : {ContactField::FirstName, ContactField::LastName, ContactField::Company})
    EXPECT_EQ(InB.count(ID), 1u) << ID;
  // The next run sends them again.
  ASSERT_TRUE(Run(B, true));
  EXPECT_NE(RowOf(Rows(), ContactField::FirstName), nullptr);
}

TEST_F(ContFieldsSyncTest, WithoutTheRightToEditFieldsAVaultOnlySends)
{
  AddOwnField(A, "Spouse");
  ASSERT_TRUE(Run(A, true));
  AddOwnField(B, "Hobby");
  // Set this late because A's run and the making of B's field are to happen with the right still
  // in place.
  Access::NoEditContField = true;
  const std::map<int32_t, QString> Before = InUse(B);
  ASSERT_TRUE(Run(B, true));
  EXPECT_EQ(InUse(B), Before) << "nothing downloaded, nothing deleted";
  EXPECT_NE(RowNamed(Rows(), "Hobby"), nullptr) << "its own field still goes up";
  EXPECT_NE(RowNamed(Rows(), "Spouse"), nullptr) << "a row it lacks stays";
}

TEST_F(ContFieldsSyncTest, ADatesCategoryTravelsThroughTheCategoriesPairsOrStaysWithout)
{
  const int32_t Date = AddOwnField(A, "Spouse's birthday", ftDate);
  {
    TContactFieldList Local(A.DB(), false);
    Local.FindField(Date)->SetTaskCategory(120);  // one of A's own categories
    Local.FindField(ContactField::Birthday)->SetTaskCategory(3);  // a stock one
    Local.Store(false);
  }
  TSyncInfoList CategoriesA(A.DB(), stOwnCloud);
  // The cloud's id comes first, the vault's second. A's 120 goes up as 5000, and B, which pairs
  // 5000 with 140, reads it back as 140. The stock category 3 is in no pair and travels as it is.
  CategoriesA.Add(5000, 120, 0, QString());
  ASSERT_TRUE(Run(A, false, &CategoriesA));
  std::vector<TCDContField> File = Rows();
  EXPECT_EQ(RowNamed(File, "Spouse's birthday")->TaskCategory, 5000);
  EXPECT_EQ(RowOf(File, ContactField::Birthday)->TaskCategory, 3);

  TSyncInfoList CategoriesB(B.DB(), stOwnCloud);
  CategoriesB.Add(5000, 140, 0, QString());
  ASSERT_TRUE(Run(B, false, &CategoriesB));
  {
    TContactFieldList InB(B.DB(), false);
    EXPECT_EQ(Named(InB, "Spouse's birthday")->GetTaskCategory(), 140);
    EXPECT_EQ(InB.FindField(ContactField::Birthday)->GetTaskCategory(), 3);
  }

  // A profile without categories: nothing to translate through, each side keeps its own.
  TModelTestVault C;
  ASSERT_TRUE(Run(C));
  TContactFieldList InC(C.DB(), false);
  // The file says 5000, which means nothing in C without a pair; the field arrives with 0 and not
  // with a foreign number.
  EXPECT_EQ(Named(InC, "Spouse's birthday")->GetTaskCategory(), 0);
  EXPECT_EQ(InC.FindField(ContactField::Birthday)->GetTaskCategory(), 3);
}

TEST_F(ContFieldsSyncTest, ADamagedFileDeletesNothingAndTheRunAfterTheMendFindsEverything)
{
  // A null function stands for removing the file; the others make the damaged bytes from the good
  // ones.
  const std::map<QString, std::function<QByteArray(const QByteArray&)>> Damage = {
    {"missing", nullptr},
    {"emptied", [](const QByteArray&) { return QByteArray(); }},
    {"header only", [](const QByteArray&) { return QByteArray(Header) + "\r\n"; }},
    {"cut", [](const QByteArray& Bytes) { return Bytes.left(Bytes.size() / 3); }},
    {"an id's byte flipped",
     [](const QByteArray& Bytes) {
       QByteArray Flipped = Bytes;
       // Id and time ahead of the name take fewer than 40 bytes, so the search from there finds
       // the line break before Spouse's row, and Row + 2 is the id's first digit. Flipping 0x40
       // turns a digit into a letter, '1' (0x31) into 'q' (0x71), and the id is no longer a
       // number.
       const qsizetype Row = Flipped.indexOf("\r\n", Flipped.indexOf("Spouse") - 40);
       Flipped[Row + 2] = char(Flipped[Row + 2] ^ 0x40);
       return Flipped;
     }},
  };
  for (const auto& [What, Damaged] : Damage)
  {
    SCOPED_TRACE(What.toStdString());
    TModelTestVault Vault;
    // The cases share one store. The file of the case before has to go, so that this new vault's
    // first run writes its own.
    QFile::remove(Store.Path(FileName));
    AddOwnField(Vault, "Spouse");
    AddOwnField(Vault, "Hobby");
    ASSERT_TRUE(Run(Vault, true));
    const QByteArray Good = Store.Load(FileName, false);
    const std::map<int32_t, QString> Before = InUse(Vault);
    if (Damaged)
      Store.Store(FileName, Damaged(Good), false);
    else
      QFile::remove(Store.Path(FileName));
    bool Raised = false;
    // Deletions are on, so a damaged file taken for a shorter one would cost the vault its fields.
    // The run has to end with an error and leave them as they were.
    EXPECT_FALSE(Run(Vault, true, nullptr, &Raised));
    EXPECT_TRUE(Raised);
    EXPECT_EQ(InUse(Vault), Before);
    Store.Store(FileName, Good, false);
    // The good bytes meet the records as the failed run left them. Comparing ids and names shows
    // that nothing was deleted, doubled or numbered anew.
    ASSERT_TRUE(Run(Vault, true));
    EXPECT_EQ(InUse(Vault), Before);
  }
}

TEST_F(ContFieldsSyncTest, CardsNumberOwnFieldsByTheFilesRowsSoThatEqualIdsOfTwoVaultsDoNotClash)
{
  const int32_t Spouse = AddOwnField(A, "Spouse");
  {
    // B's Hobby took the id A gave its Spouse.
    TContactFieldList Local(B.DB(), false);
    // The base class's AddField takes the id to use, which forces the clash; the type has to be
    // set separately.
    const int Index = Local.TBaseFieldList::AddField("Hobby", Spouse);
    ASSERT_GE(Index, 0);
    Local.Items(Index)->SetType(ftText);
    Local.Store(false);
  }
  // A sends Spouse, B takes it over and sends Hobby, and A's second run fetches Hobby. After that
  // both vaults have both fields on record, which the comparisons below need.
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  ASSERT_TRUE(Run(A));
  // Gives the number a card uses for the field of that name, worked out from the sync records that
  // the runs stored in the vault.
  const auto Numbers = [](TModelTestVault& Vault, const QString& Name) {
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, ContactsSyncInfoDatabase);
    TContactFieldList Local(Vault.DB(), false);
    return TCardFieldIDs(Records).CardOf(Named(Local, Name)->GetidField());
  };
  const int32_t SpouseA = Numbers(A, "Spouse");
  EXPECT_NE(SpouseA, 0);
  EXPECT_EQ(Numbers(B, "Spouse"), SpouseA) << "one number for one field in every vault";
  EXPECT_EQ(Numbers(A, "Hobby"), Numbers(B, "Hobby"));
  EXPECT_NE(Numbers(B, "Hobby"), SpouseA) << "the same id, two fields, two numbers";
  // The number on the cards is the id of the field's row in the file, which is why it does not
  // depend on the vault's own numbering.
  EXPECT_EQ(RowNamed(Rows(), "Spouse")->ID, SpouseA);
}
