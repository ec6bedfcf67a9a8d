#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <functional>
#include <stdexcept>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "VaultTestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/DB.h"
#include "foundation/db/Database.h"
#include "model/items/ItemType.h"
#include "model/items/ItemURL.h"
#include "model/items/StreamValue.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// Password entries over the vault: how their values are packed into the row, read back,
// copied through the stream form and pasted.
namespace
{
class PassEntryTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  // A new entry with these values stored; its id.
  int64_t StoreEntry(const std::vector<std::pair<int32_t, QString>>& Values)
  {
    TPassEntryList List(DB());
    TPassEntry* Entry = List.AddNew();
    for (const auto& [idField, Value] : Values)
      Entry->SetFieldByID(idField, Value);
    Entry->Store(false);
    return Entry->GetidItem();
  }
  QByteArray Raw(const char* Column, int64_t ID)
  {
    return Vault.RawValue(QStringLiteral("select %1 from PassEntries where idPassEntry=%2").arg(Column).arg(ID));
  }

  TTestLanguage Language{226, 6851, 6852, 6853, 6855, 3450};
  TScopedAccessState AccessState;
  TModelTestVault Vault;
};

TEST_F(PassEntryTest, ANewEntryHasNoIconWasLastUsedWhenMadeAndTakesItsSubjectFromTheTitle)
{
  TPassEntryList List(DB());
  TPassEntry* Entry = List.AddNew();
  EXPECT_EQ(Entry->GetIconIndex(), -1);
  EXPECT_EQ(Entry->GetLastUsed(), Entry->FCreated);
  EXPECT_EQ(Entry->FSubject, "");
  Entry->SetFieldByIDHTML(PassField::Title, "<b>Bank</b>");
  EXPECT_EQ(Entry->FSubject, "Bank");
  EXPECT_EQ(Entry->GetFieldByID(PassField::Title), "Bank");
  Entry->SetFieldByID(PassField::Title, "a < b");
  EXPECT_EQ(Entry->FSubject, "a < b");
  EXPECT_EQ(Entry->GetFieldByIDHTML(PassField::Title), "a &lt; b");
}

// The packed values: per field 8 hex digits of id, 4 of byte length, the UTF-8 bytes; the
// first 2000 bytes in FieldsData, the rest in FieldsData2.
TEST_F(PassEntryTest, PackedValuesAreSplitBetweenTheTwoColumnsAt2000Bytes)
{
  struct TCase
  {
    const char* Name;
    QString Value;        // of field 802, the only one
    qsizetype Data2Size;  // bytes in FieldsData2
  };
  const TCase Cases[] = {
    {"short", "abc", 0},
    {"exactly 2000", QString(2000 - 12, u'x'), 0},
    {"one byte more", QString(2001 - 12, u'x'), 1},
    // The cut is by bytes, inside a character when it falls there.
    {"cut inside a character", QString(2001 - 12 - 2, u'x') + QString::fromUtf8("\u00e9"), 1},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const int64_t ID = StoreEntry({{PassField::UserName, Case.Value}});
    const QByteArray Data = Raw("FieldsData", ID);
    const QByteArray Data2 = Raw("FieldsData2", ID);
    const QByteArray Value = Case.Value.toUtf8();
    EXPECT_EQ(Data + Data2, "00000322" + QByteArray::number(Value.size(), 16).toUpper().rightJustified(4, '0') + Value);
    EXPECT_EQ(Data2.size(), Case.Data2Size);
  }
  EXPECT_EQ(Raw("FieldsData", StoreEntry({{PassField::UserName, "abc"}})), "000003220003abc");
}

TEST(PassEntryEncrypted, EachColumnDecryptsOnItsOwnToItsPartOfThePackedValues)
{
  TTestLanguage Language{226, 6851, 6852, 6853, 6855, 3450};
  TModelTestVault Vault(TVaultKind::Encrypted);
  TPassEntryList List(Vault.DB());
  TPassEntry* Entry = List.AddNew();
  Entry->SetFieldByID(PassField::Password, QString(3000, u'p'));
  Entry->Store(false);
  const QByteArray Packed = Entry->PackedFields();
  ASSERT_EQ(Packed.size(), 3012);

  // The stored bytes through a connection of the test's own that decrypts nothing, and the
  // value encryption alone, keyed as the vault is, outside the item code.
  TDB Raw;
  OpenVault(Raw, Vault.FileName());
  TDB Crypt;
  Crypt.SetPassword(Vault.DB().Password(), Vault.DB().CryptoAlg());
  for (const auto& [Column, Part] : {std::pair{"FieldsData", Packed.left(2000)}, {"FieldsData2", Packed.mid(2000)}})
  {
    SCOPED_TRACE(Column);
    TSQL& SQL =
      Raw.PrepareReadSQL(QStringLiteral("select %1 from PassEntries where idPassEntry=:P0 /*$NoCr*/").arg(Column));
    SQL.Params(0).SetAsInt64(Entry->GetidItem());
    SQL.ExecQuery();
    QByteArray Stored = SQL.Fields(0).AsBytes();
    SQL.Close();
    EXPECT_EQ(Stored.size(), Part.size());
    EXPECT_NE(Stored, Part);
    Crypt.DecodeBuffer(Stored.data(), static_cast<int>(Stored.size()));
    EXPECT_EQ(Stored, Part);
  }
  Raw.Close();
}

TEST_F(PassEntryTest, AMaskedValueIsStoredAsItsPlainTextAndAPlainOneAsTagText)
{
  const int64_t ID = StoreEntry({{PassField::Password, "<b>x</b>"}, {PassField::URL, "a<b"}});
  TPassEntryList List(DB());
  List.Load(QString::number(ID));
  ASSERT_EQ(List.Count(), 1);
  TPassEntry* Entry = List.Items(0);
  EXPECT_EQ(Entry->GetFieldByID(PassField::Password), "<b>x</b>");
  EXPECT_EQ(Entry->GetFieldByID(PassField::URL), "a<b");
  EXPECT_EQ(Raw("FieldsData", ID), "00000323"
                                   "0008"
                                   "<b>x</b>"
                                   "00000325"
                                   "0006"
                                   "a&lt;b");
}

// A new entry's values hold addresses: a link into the vault is stored by the id of its link row
// and reads back as its address, in an entry a list reads and in one made new and then filled
// from the row.
TEST_F(PassEntryTest, ANewEntrysLinksAreStoredByTheirIdsAndReadBackAsAddresses)
{
  const QString Target = GetItemLink(DB(), itPassEntry, Vault.AddEntry("Target"), 0);
  const QString Note = "see " + Target + " first";
  const int64_t ID = StoreEntry({{PassField::Notes, Note}, {PassField::URL, "https://bank.example.org"}});
  const QByteArray Stored = Raw("FieldsData", ID);
  EXPECT_FALSE(Stored.contains("href=\"zelk:")) << Stored.constData();
  const int64_t idLink =
    DB().ReadFieldAsInt64(QStringLiteral("select idLink from Links where idItem=%1").arg(ID));
  EXPECT_TRUE(Stored.contains("href=\"" + QByteArray::number(idLink) + "\"")) << Stored.constData();
  EXPECT_TRUE(Stored.contains("https://bank.example.org")) << Stored.constData();

  TPassEntryList Read(DB());
  Read.Load(QString::number(ID));
  ASSERT_EQ(Read.Count(), 1);
  TPassEntryList Made(DB());
  TPassEntry* Filled = Made.AddNew();
  {
    TSQL& Row = DB().ExecReadSQL(QStringLiteral("select %1 from %2 where idPassEntry=%3")
                                   .arg(QLatin1String(GetItemTypeInfo(itPassEntry).LoadFields),
                                        QLatin1String(GetItemTypeInfo(itPassEntry).LoadTable))
                                   .arg(ID));
    ASSERT_FALSE(Row.Eof());
    Filled->LoadFromSQL(Row);
    Row.Close();
  }
  for (TPassEntry* Entry : {Read.Items(0), Filled})
  {
    EXPECT_EQ(Entry->GetFieldByID(PassField::Notes), Note);
    EXPECT_TRUE(Entry->GetFieldByIDHTML(PassField::Notes).contains("href=\"" + Target + "\""))
      << Entry->GetFieldByIDHTML(PassField::Notes).toStdString();
  }
  // Stored again, the link keeps one row and reads back as before.
  Filled->SetIconIndex(3);
  Filled->Store(false);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from Links where idItem=:P0", ID), 1);
  EXPECT_FALSE(Raw("FieldsData", ID).contains("href=\"zelk:"));
  TPassEntryList Again(DB());
  Again.Load(QString::number(ID));
  ASSERT_EQ(Again.Count(), 1);
  EXPECT_EQ(Again.Items(0)->GetFieldByID(PassField::Notes), Note);
}

// A formatted value read from a row gets its plain text at the first look at the entry, not
// while the list is read; whatever looks first (the value, its formatted form whose links then
// become URLs, the held text, a change, the stream form) finds the plain text of the value as
// stored.
TEST_F(PassEntryTest, AReadValuesPlainTextIsTheSameWhicheverReadingComesFirst)
{
  const QStringList Stored{"a plain note", "<b>bold</b> &amp; more", "line 1<br>line 2<br>&lt;3",
                           "see <a href=\"https://example.org/x\">the site</a> &quot;now&quot;"};
  using TLook = std::function<QString(TPassEntry&)>;
  const std::vector<std::pair<const char*, TLook>> Looks{
    {"the value", [](TPassEntry& Entry) { return Entry.GetFieldByID(PassField::Notes); }},
    {"the formatted value first",
     [](TPassEntry& Entry) {
       Entry.GetFieldByIDHTML(PassField::Notes);
       return Entry.GetFieldByID(PassField::Notes);
     }},
    {"the held text", [](TPassEntry& Entry) { return *Entry.HeldFieldText(PassField::Notes); }},
    {"the same value set again",
     [](TPassEntry& Entry) {
       Entry.SetFieldByID(PassField::Title, Entry.GetFieldByID(PassField::Title));
       Entry.SetFieldByIDHTML(PassField::Notes, Entry.FFieldsHTML.value(Entry.GetFieldDefs().IndexOfField(
                                                  PassField::Notes)));
       EXPECT_FALSE(Entry.GetModified());
       return Entry.GetFieldByID(PassField::Notes);
     }},
    {"the stream form", [](TPassEntry& Entry) {
       QBuffer Stream;
       Stream.open(QIODevice::ReadWrite);
       Entry.StoreToStream(Stream);
       Stream.seek(0);
       TPassEntry* Copy = Entry.GetPassList()->AddNew();
       Copy->LoadFromStream(Stream);
       return Copy->GetFieldByID(PassField::Notes);
     }}};
  for (const QString& HTML : Stored)
  {
    TPassEntryList Writer(DB());
    TPassEntry* Written = Writer.AddNew();
    Written->SetFieldByID(PassField::Title, "Entry");
    Written->SetFieldByIDHTML(PassField::Notes, HTML);
    Written->Store(false);
    const QString Plain = Written->GetFieldByID(PassField::Notes);
    for (const auto& [Name, Look] : Looks)
    {
      SCOPED_TRACE(HTML.toStdString() + " / " + Name);
      TPassEntryList List(DB());
      List.Load(QString::number(Written->GetidItem()));
      ASSERT_EQ(List.Count(), 1);
      EXPECT_EQ(Look(*List.Items(0)), Plain);
      EXPECT_EQ(List.Items(0)->FFields.value(List.GetFields().IndexOfField(PassField::Notes)), Plain);
    }
  }
}

// The plain texts worker threads make ahead are the ones an entry makes itself, whether it is
// looked at once they are done or while they run; a list read again while they run stops them
// and its entries make their own.
TEST_F(PassEntryTest, PlainTextsMadeAheadAreThoseTheEntryMakesItself)
{
  const QStringList Stored{"a plain note ", "<b>bold</b> &amp; more ", "line 1<br>line 2<br>&lt;",
                           "see <a href=\"https://example.org/x\">the site</a> &quot;now&quot; "};
  // More entries than one piece of the workers' jobs holds.
  QHash<int64_t, QString> Plain;
  {
    TPassEntryList Writer(DB());
    for (int I = 0; I < 300; ++I)
    {
      TPassEntry* Written = Writer.AddNew();
      Written->SetFieldByID(PassField::Title, QString("Entry %1").arg(I));
      Written->SetFieldByIDHTML(PassField::Notes, Stored[I % Stored.size()] + QString::number(I));
      Written->Store(false);
      Plain.insert(Written->GetidItem(), Written->GetFieldByID(PassField::Notes));
    }
  }
  QStringList IDs;
  for (auto It = Plain.cbegin(); It != Plain.cend(); ++It)
    IDs << QString::number(It.key());
  const auto ExpectPlainTexts = [&](TPassEntryList& List) {
    ASSERT_EQ(List.Count(), Plain.size());
    for (int I = 0; I < List.Count(); ++I)
      EXPECT_EQ(List.Items(I)->GetFieldByID(PassField::Notes), Plain.value(List.Items(I)->GetidItem()));
  };
  struct TCase
  {
    const char* What;
    int Workers;
    bool Waited;
  };
  for (const TCase& Case : {TCase{"looked at once they are done", 3, true}, TCase{"looked at while they run", 3, false},
                            TCase{"no workers", 0, false}})
  {
    SCOPED_TRACE(Case.What);
    TPassEntryList List(DB());
    List.Load(IDs.join(','));
    List.MakePlainTextsAhead(Case.Workers);
    QElapsedTimer Waited;
    Waited.start();
    while (Case.Waited && !List.PlainTextsMadeAhead() && Waited.elapsed() < 10000)
      QThread::msleep(1);
    const auto AnyWaiting = [&List] {
      for (int I = 0; I < List.Count(); ++I)
        if (List.Items(I)->PlainTextsWaiting())
          return true;
      return false;
    };
    if (Case.Waited)
    {
      ASSERT_TRUE(List.PlainTextsMadeAhead());
      EXPECT_FALSE(AnyWaiting());
    }
    if (Case.Workers == 0)
    {
      EXPECT_TRUE(AnyWaiting());
    }
    ExpectPlainTexts(List);
    EXPECT_FALSE(AnyWaiting()) << "a value looked at is made";
  }
  TPassEntryList List(DB());
  List.Load(IDs.join(','));
  List.MakePlainTextsAhead(3);
  List.Load(IDs.join(','));
  EXPECT_TRUE(List.PlainTextsMadeAhead());
  ExpectPlainTexts(List);
}

TEST_F(PassEntryTest, ValuesOfAFieldOutOfUseAreSkippedOnReadingAndKeptAtTheNextStore)
{
  const int64_t ID = AddEntryRow(DB(), {"Mail", "", 0, -1, {{802, "alice"}, {805, "https://old"}, {803, "pw"}}});
  DB().ExecWriteSQL(1, "update PassEntryFields set Enabled=0 where idField=805", false);
  TPassEntryList List(DB());
  List.Load(QString::number(ID));
  TPassEntry* Entry = List.Items(0);
  EXPECT_EQ(Entry->GetFieldByID(802), "alice");
  EXPECT_EQ(Entry->GetFieldByID(803), "pw");  // the record after the skipped one
  EXPECT_EQ(Entry->GetFieldByID(805), "");

  Entry->SetFieldByID(802, "bob");
  Entry->Store(false);
  DB().ExecWriteSQL(1, "update PassEntryFields set Enabled=1 where idField=805", false);
  TPassEntryList Again(DB());
  Again.Load(QString::number(ID));
  EXPECT_EQ(Again.Items(0)->GetFieldByID(802), "bob");
  EXPECT_EQ(Again.Items(0)->GetFieldByID(805), "https://old");

  // A value the entry itself gives the field, emptied or not, replaces the one it had.
  DB().ExecWriteSQL(1, "update PassEntryFields set Enabled=0 where idField=805", false);
  TPassEntryList Hidden(DB());
  Hidden.Load(QString::number(ID));
  Hidden.Items(0)->SetFieldByID(805, "https://new");
  Hidden.Items(0)->SetFieldByID(805, "");
  Hidden.Items(0)->Store(false);
  DB().ExecWriteSQL(1, "update PassEntryFields set Enabled=1 where idField=805", false);
  TPassEntryList Last(DB());
  Last.Load(QString::number(ID));
  EXPECT_EQ(Last.Items(0)->GetFieldByID(805), "");
  EXPECT_EQ(Last.Items(0)->GetFieldByID(803), "pw");
}

TEST_F(PassEntryTest, SettingAValueOfAFieldOutOfUsePutsItInUseUnlessTheValueIsEmpty)
{
  DB().ExecWriteSQL(1, "update PassEntryFields set Enabled=0 where idField=805", false);
  TPassEntryList List(DB());
  TPassEntry* Entry = List.AddNew();
  TPassEntryFieldList& Fields = List.GetFields();
  const int InUse = Fields.EnabledCount();
  Entry->SetFieldByID(805, "");
  EXPECT_EQ(Fields.EnabledCount(), InUse);
  EXPECT_EQ(Fields.IndexOfField(805, true), -1);
  Entry->SetFieldByID(805, "https://example.org");
  EXPECT_EQ(Fields.EnabledCount(), InUse + 1);
  EXPECT_EQ(Entry->GetFieldByID(805), "https://example.org");
  EXPECT_EQ(Fields.IndexOfField(805, true), InUse);
}

TEST_F(PassEntryTest, AValueOverTheRecordLimitIsRefusedAndNothingIsWritten)
{
  const int64_t ID = StoreEntry({{PassField::UserName, "kept"}});
  TPassEntryList List(DB());
  List.Load(QString::number(ID));
  TPassEntry* Entry = List.Items(0);
  // 65535 bytes fit exactly; one 2-byte character more does not.
  Entry->SetFieldByID(PassField::URL, QString(65535, u'u'));
  EXPECT_NO_THROW(Entry->Store(false));
  Entry->SetFieldByID(PassField::UserName, QString(32767, u'\u00e9') + "xx");
  try
  {
    Entry->Store(false);
    ADD_FAILURE() << "stored";
  }
  catch (const EFieldTooLong& Error)
  {
    EXPECT_EQ(Error.Message(), "T3450");
  }
  EXPECT_TRUE(Entry->GetModified());
  TPassEntryList Stored(DB());
  Stored.Load(QString::number(ID));
  EXPECT_EQ(Stored.Items(0)->GetFieldByID(PassField::UserName), "kept");

  // A value of more characters than the record holds bytes is refused as it is set, before
  // it is turned into its stored form, and the entry keeps what it had.
  TPassEntry* Kept = Stored.Items(0);
  EXPECT_THROW(Kept->SetFieldByID(PassField::Notes, QString(20 * 1024 * 1024, u'<')), EFieldTooLong);
  EXPECT_FALSE(Kept->GetModified());
  EXPECT_EQ(Kept->GetFieldByID(PassField::Notes), "");
}

TEST_F(PassEntryTest, ATitleLongerThanItsColumnIsCutToWholeCharactersAndKeptWholeInItsField)
{
  const QString Title = QString(70, u'\u6f22');  // 210 UTF-8 bytes, three a character
  const int64_t ID = StoreEntry({{PassField::Title, Title}});
  EXPECT_EQ(QString::fromUtf8(Raw("Subject", ID)), QString(66, u'\u6f22'));
  TPassEntryList List(DB());
  List.Load(QString::number(ID));
  EXPECT_EQ(List.Items(0)->GetFieldByID(PassField::Title), Title);
}

TEST_F(PassEntryTest, PseudoFieldsReadTheEntrysOtherParts)
{
  TTestClock Clock;
  TPassEntryList List(DB());
  TPassEntry* Entry = List.AddNew();
  const QString Created = Entry->GetFieldByID(PassPseudoField::Created);
  EXPECT_FALSE(Created.isEmpty());
  EXPECT_EQ(Entry->GetFieldByID(PassPseudoField::LastChanged), Created);
  Clock.Advance(2 * 86400000LL);
  Entry->SetTags("alpha beta");
  EXPECT_NE(Entry->GetFieldByID(PassPseudoField::LastChanged), Created);
  EXPECT_EQ(Entry->GetFieldByID(PassPseudoField::Created), Created);
  EXPECT_EQ(Entry->GetFieldByID(PassPseudoField::Tags), Entry->GetTags());
  EXPECT_EQ(Entry->GetFieldByIDHTML(PassPseudoField::Tags), Entry->GetTagsHTML());
  EXPECT_EQ(Entry->GetFieldByID(4711), "");
}

TEST_F(PassEntryTest, EqualEntriesDifferOnlyByBlanksAroundTheirValues)
{
  TPassEntryList List(DB());
  TPassEntry* A = List.AddNew();
  TPassEntry* B = List.AddNew();
  A->SetFieldByID(PassField::UserName, " alice ");
  B->SetFieldByID(PassField::UserName, "alice");
  EXPECT_TRUE(A->IsEqual(*B));
  B->SetFieldByID(PassField::Password, "x");
  EXPECT_FALSE(A->IsEqual(*B));
  EXPECT_TRUE(List.AddNew()->IsEmpty());
  EXPECT_FALSE(A->IsEmpty());
}

TEST_F(PassEntryTest, TheFullTextShowsFieldsWithValuesAndTheTextOfAnotherItemBlanksTheSecrets)
{
  InstallPassItemListMakers();
  const int64_t ID = StoreEntry({{PassField::Title, "Mail"}, {PassField::Password, "pw"}, {PassField::Notes, "n"}});
  TPassEntryList List(DB());
  List.Load(QString::number(ID));
  EXPECT_EQ(List.Items(0)->GetFullText(), "T6851: Mail\r\nT6853: pw\r\nT226: n");
  EXPECT_EQ(GetItemListMaker(itPassEntry)(DB(), false)->GetItemType(), itPassEntry);
}

TEST_F(PassEntryTest, TheStreamFormCarriesValuesWithDelimitersQuotesAndLineBreaks)
{
  TPassEntryList List(DB());
  TPassEntry* Entry = List.AddNew();
  Entry->SetFieldByID(PassField::Title, "a|b");
  Entry->SetFieldByID(PassField::UserName, "say \"hi\"");
  Entry->SetFieldByID(PassField::Password, "<b>");
  Entry->SetNotesHTML("line 1\r\nline 2");
  Entry->SetIconIndex(7);
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  Entry->StoreToStream(Stream);
  Stream.seek(0);
  TPassEntry* Copy = List.AddNew();
  Copy->LoadFromStream(Stream);
  EXPECT_EQ(Copy->GetidItem(), Entry->GetidItem());
  EXPECT_EQ(Copy->FFields, Entry->FFields);
  EXPECT_EQ(Copy->FFieldsHTML, Entry->FFieldsHTML);
  EXPECT_EQ(Copy->GetIconIndex(), 7);
  EXPECT_EQ(Copy->FSubject, "a|b");
}

TEST(PassEntryDelimitedText, ReadsBackWhatItWrites)
{
  const QStringList Lists[] = {{}, {""}, {"", ""}, {"a"}, {"a", ""}, {"|", "\"", "\"|\""}, {"x\r\ny", "<b>"}};
  for (const QStringList& Values : Lists)
  {
    SCOPED_TRACE(Values.join(u'/').toStdString());
    EXPECT_EQ(DelimitedTextToPassFields(PassFieldsToDelimitedText(Values)), Values);
  }
  EXPECT_EQ(PassFieldsToDelimitedText({""}), "\"\"");
  EXPECT_EQ(PassFieldsToDelimitedText({"a|b", "c"}), "\"a|b\"|c");
}

TEST_F(PassEntryTest, PastedEntriesThatAreStoredBecomeNewOnesAndOthersKeepTheirIds)
{
  const int64_t Stored = StoreEntry({{PassField::Title, "stored"}});
  TPassEntryList Source(DB());
  Source.Load(QString::number(Stored));
  TPassEntry* Fresh = Source.AddNew();
  Fresh->SetFieldByID(PassField::Title, "fresh");
  const int64_t FreshID = Fresh->GetidItem();
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  Source.StoreToStream(Stream);

  Stream.seek(0);
  TPassEntryList Pasted(DB());
  Pasted.LoadFromStream(Stream);
  ASSERT_EQ(Pasted.Count(), 2);
  EXPECT_NE(Pasted.Items(0)->GetidItem(), Stored);
  EXPECT_EQ(Pasted.Items(0)->FSubject, "stored");
  EXPECT_EQ(Pasted.Items(1)->GetidItem(), FreshID);
  EXPECT_EQ(Pasted.Items(1)->FSubject, "fresh");
  Pasted.Store(false);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries"), 3);

  // A stream of another item type leaves the list empty.
  QByteArray Other = Stream.data();
  Other[0] = char(itPassGroup);
  QBuffer Wrong(&Other);
  Wrong.open(QIODevice::ReadOnly);
  Pasted.LoadFromStream(Wrong);
  EXPECT_EQ(Pasted.Count(), 0);
}

// The lists read the entries' own rows: what each user keeps of an entry for itself (its rows
// for this user and for another) neither repeats nor hides the entry, and a deleted entry is
// only in the list of deleted ones.
TEST_F(PassEntryTest, ListsReadEachEntryOnceWhateverItsUsersKeepOfIt)
{
  const int64_t Kept = StoreEntry({{PassField::Title, "kept by two users"}, {PassField::UserName, "anna"}});
  const int64_t Plain = StoreEntry({{PassField::Title, "plain"}});
  const int64_t Gone = StoreEntry({{PassField::Title, "deleted"}});
  DB().ExecSQLStrings(
    1,
    QStringLiteral("insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) "
                   "values (2,'ANNA',2,2,2,1);"
                   "insert into PassEntryUserData (idPassEntry,idUser,SelPage) values (%1,1,3);"
                   "update PassEntryUserData set idUser=2 where idPassEntry=%1;"
                   "insert into PassEntryUserData (idPassEntry,idUser,SelPage) values (%1,1,1);"
                   "update PassEntries set Status=1 where idPassEntry=%2")
      .arg(Kept)
      .arg(Gone),
    false);
  ASSERT_EQ(DB().ReadFieldAsInteger(QStringLiteral("select count(*) from PassEntryUserData")), 2);

  TPassEntryList List(DB());
  List.LoadAll();
  ASSERT_EQ(List.Count(), 2);
  const auto* Read = static_cast<TPassEntry*>(List.FindItem(Kept));
  ASSERT_NE(Read, nullptr);
  EXPECT_EQ(const_cast<TPassEntry*>(Read)->GetFieldByID(PassField::UserName), "anna");
  EXPECT_NE(List.FindItem(Plain), nullptr);

  List.Load(QString("%1,%2").arg(Kept).arg(Gone));
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Items(0)->GetidItem(), Kept);

  TPassEntryList Deleted(DB(), true);
  Deleted.LoadAll();
  ASSERT_EQ(Deleted.Count(), 1);
  EXPECT_EQ(Deleted.Items(0)->GetidItem(), Gone);
}

TEST_F(PassEntryTest, GroupNamesFollowTheGroupTreeAndEntriesLoadByGroup)
{
  const int64_t Entry = StoreEntry({{PassField::Title, "e"}});
  const int64_t Alone = StoreEntry({{PassField::Title, "alone"}});
  TPassGroupList Groups(DB());
  TPassGroup* Web = Groups.AddNew();
  Web->SetTitle("Web");
  TPassGroup* Mail = Groups.AddNew();
  Mail->SetTitle("Mail");
  TPassGroup* Sub = Groups.AddNew();
  Sub->SetTitle("Sub");
  Sub->SetidParent(Mail->GetidItem());
  for (TPassGroup* Group : {Web, Mail, Sub})
    Group->AddPassEntry(QString::number(Entry));
  Groups.Store(false);

  TPassEntryList List(DB());
  List.LoadAll();
  ASSERT_EQ(List.Count(), 2);
  TPassEntry* Member = static_cast<TPassEntry*>(List.FindItem(Entry));
  EXPECT_EQ(Member->GetGroupNames(), "Web, Mail, Sub");
  EXPECT_EQ(Member->GetPath(), "Web, Mail, Sub");
  EXPECT_EQ(Member->GetGroupPaths(), "Web, Mail, Mail/Sub");
  EXPECT_EQ(static_cast<TPassEntry*>(List.FindItem(Alone))->GetGroupNames(), "");
  const QHash<int64_t, int> Counts{{Web->GetidItem(), 1}, {Mail->GetidItem(), 1}, {Sub->GetidItem(), 1}};
  EXPECT_EQ(List.GroupEntryCounts(), Counts);
  Member->FGroupNames.clear();
  Member->UpdateGroupNames();
  EXPECT_EQ(Member->FGroupNames.split(", ").size(), 3);

  List.LoadGroups(QString::number(Sub->GetidItem()) + ',' + QString::number(Web->GetidItem()));
  EXPECT_EQ(List.GetID(), QString::number(Entry));
  List.LoadGroups("");
  EXPECT_EQ(List.Count(), 0);

  // A long list reads the names group by group, a short one entry by entry: the same names.
  for (int I = 0; I < 40; ++I)
    StoreEntry({{PassField::Title, QString("more %1").arg(I)}});
  List.LoadAll();
  ASSERT_EQ(List.Count(), 42);
  EXPECT_EQ(static_cast<TPassEntry*>(List.FindItem(Entry))->GetGroupNames(), "Web, Mail, Sub");
  EXPECT_EQ(static_cast<TPassEntry*>(List.FindItem(Entry))->GetGroupPaths(), "Web, Mail, Mail/Sub");
  EXPECT_EQ(static_cast<TPassEntry*>(List.FindItem(Alone))->GetGroupNames(), "");
  EXPECT_EQ(static_cast<TPassEntry*>(List.FindItem(Alone))->GetGroupPaths(), "");
  EXPECT_EQ(List.GroupEntryCounts(), Counts);

  // The members read by a thread while the entries are: of every group, of some (the others
  // are asked for as before), of a group the vault does not hold, or of none. The names and
  // counts stay those of the groups the vault holds.
  const std::vector<int64_t> AheadCases[] = {
    {Web->GetidItem(), Mail->GetidItem(), Sub->GetidItem()}, {Sub->GetidItem()}, {Web->GetidItem(), 424242}, {}};
  for (const std::vector<int64_t>& Ahead : AheadCases)
  {
    SCOPED_TRACE(Ahead.size());
    List.ReadGroupMembersAhead(Ahead);
    List.LoadAll();
    List.LoadGroupNames();
    ASSERT_EQ(List.Count(), 42);
    EXPECT_EQ(static_cast<TPassEntry*>(List.FindItem(Entry))->GetGroupNames(), "Web, Mail, Sub");
    EXPECT_EQ(static_cast<TPassEntry*>(List.FindItem(Alone))->GetGroupNames(), "");
    EXPECT_EQ(List.GroupEntryCounts(), Counts);
  }
}
}

namespace
{
class PassEntryVaultsTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  TTestLanguage Language{226, 6851, 6852, 6853, 6855};
  TModelTestVault Vault{GetParam()};
};

// The value of a field of entry I: CJK, emoji, tabs, markup characters, long values that reach
// FieldsData2, and in the masked field text that looks like tag text.
QString ValueOf(int32_t idField, int I)
{
  switch (idField)
  {
  case PassField::Title: return QStringLiteral("\u9280\u884c %1 \U0001F3E6").arg(I);
  case PassField::UserName: return QStringLiteral("user\t%1").arg(I);
  case PassField::Password: return QStringLiteral("<b>%1</b>\t&amp;\U0001F511 <i").arg(I);
  case PassField::URL:
    return I % 100 == 0 ? QString(2100, u'\u00e9') : QStringLiteral("https://example.org/%1?a=1&b=2").arg(I);
  default: return QStringLiteral("line 1\r\n\u30e1\u30e2 %1").arg(I);
  }
}

TEST_P(PassEntryVaultsTest, TenThousandEntriesStoreAndReloadEqual)
{
  constexpr int Count = 10000;
  const int32_t Fields[] = {PassField::Title, PassField::UserName, PassField::Password, PassField::URL,
                            PassField::Notes};
  // An encrypted test vault holds one entry already: the one its password is checked by.
  const int Before = Vault.DB().ReadFieldAsInteger("select count(*) from PassEntries");
  QHash<int64_t, int> Numbers;
  {
    TPassEntryList List(Vault.DB());
    for (int I = 0; I < Count; ++I)
    {
      TPassEntry* Entry = List.AddNew();
      for (int32_t idField : Fields)
        Entry->SetFieldByID(idField, ValueOf(idField, I));
      Numbers.insert(Entry->GetidItem(), I);
    }
    List.Store(false);
  }
  TPassEntryList Loaded(Vault.DB());
  Loaded.LoadAll();
  ASSERT_EQ(Loaded.Count(), Before + Count);
  int Wrong = 0;
  for (int E = 0; E < Loaded.Count(); ++E)
  {
    TPassEntry* Entry = Loaded.Items(E);
    const int I = Numbers.value(Entry->GetidItem(), -1);
    if (I < 0)
      continue;
    for (int32_t idField : Fields)
      if (Entry->GetFieldByID(idField) != ValueOf(idField, I) && ++Wrong <= 5)
        ADD_FAILURE() << "entry " << I << " field " << idField << ": " << Entry->GetFieldByID(idField).toStdString();
  }
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(Numbers.size(), Count);
}

// A large import sets the entries' insert trigger aside and names each new row's creator and
// editor in its own insert: the row is the one the trigger makes, every column but the id alike
// as the file holds it, encrypted values too. After the scope the trigger is at work again, also
// when the work inside it failed.
TEST_P(PassEntryVaultsTest, InsideALargeWriteANewEntrysRowIsTheOneItsInsertTriggerMakes)
{
  TTestClock Clock;
  TDB& DB = Vault.DB();
  const auto TriggerOff = [&DB] {
    return DB.ReadFieldAsInteger("select rdb$trigger_inactive from rdb$triggers where rdb$trigger_name='PASSENTRIES_BI0'");
  };
  const auto Store = [&DB] {
    TPassEntryList List(DB);
    TPassEntry* Entry = List.AddNew();
    Entry->SetFieldByID(PassField::Title, "Bank");
    Entry->SetFieldByID(PassField::Password, "s3cr3t");
    Entry->SetFieldByID(PassField::URL, "https://bank.example.org/login");
    Entry->SetTags("money");
    Entry->Store(false);
    return Entry->GetidItem();
  };
  // Every column but the id as stored in the file, without decryption.
  const auto RawRow = [&DB](int64_t ID) {
    TSQL& SQL = DB.ExecReadSQL(QStringLiteral(
      "select ReadAccess,WriteAccess,cast(Created as varchar(30)),cast(LastChanged as varchar(30)),"
      "cast(Deleted as varchar(30)),idCreator,idEditor,Status,Subject,FieldsData,FieldsData2,Tags,Path,IconIndex,"
      "cast(LastUsed as varchar(30)) from PassEntries where idPassEntry=%1 /*$NoCr*/").arg(ID));
    QStringList Values;
    for (int I = 0; !SQL.Eof() && I < SQL.FieldCount(); ++I)
      Values << (SQL.Fields(I).IsNull() ? QStringLiteral("null") : QString::fromLatin1(SQL.Fields(I).AsBytes().toHex()));
    SQL.Close();
    return Values;
  };
  const int64_t Owner = DB.ReadFieldAsInteger("select idUser from Users where Name=USER");
  const int64_t ByTrigger = Store();
  int64_t Named = 0;
  int64_t BeforeFailure = 0;
  try
  {
    TBulkWrite Bulk(DB);
    Bulk.SetInsertTriggerAside(QStringLiteral("PASSENTRIES"), 100000);
    ASSERT_EQ(TriggerOff(), 1);
    Named = Store();
    BeforeFailure = Store();
    throw std::runtime_error("the import failed");
  }
  catch (const std::runtime_error&)
  {
  }
  EXPECT_EQ(TriggerOff(), 0);
  const QStringList Row = RawRow(ByTrigger);
  ASSERT_EQ(Row.size(), 15);
  EXPECT_EQ(Row[5], QString::fromLatin1(QByteArray::number(Owner).toHex())) << "the creator";
  EXPECT_EQ(RawRow(Named), Row);
  EXPECT_EQ(RawRow(BeforeFailure), Row);
  // At work again, it names the creator of a row whose insert does not.
  EXPECT_EQ(RawRow(Store()), Row);
}

// What a list read shows of its entries, in its order: each entry's id, values, tags, access,
// icon and groups, then the groups' counts.
QStringList Shown(TPassEntryList& List)
{
  QStringList Lines;
  for (int I = 0; I < List.Count(); ++I)
  {
    TPassEntry* Entry = List.Items(I);
    QStringList Line{QString::number(Entry->GetidItem()),
                     Entry->FSubject,
                     Entry->GetTags(),
                     QString::number(Entry->FReadAccess),
                     QString::number(Entry->GetIconIndex()),
                     Entry->GetGroupNames(),
                     Entry->GetGroupPaths()};
    for (const int32_t idField :
         {PassField::Title, PassField::UserName, PassField::Password, PassField::URL, PassField::Notes})
      Line << Entry->GetFieldByIDHTML(idField);
    Lines << Line.join(u'|');
  }
  QStringList Counts;
  for (auto Count = List.GroupEntryCounts().cbegin(); Count != List.GroupEntryCounts().cend(); ++Count)
    Counts << QString("%1=%2").arg(Count.key()).arg(Count.value());
  Counts.sort();
  return Lines << Counts.join(u',');
}

// The list LoadAll and LoadGroupNames give, its rows read here or ahead by a thread.
QStringList Loaded(TDB& DB, bool Ahead, bool Private, const QString& Select = QString())
{
  TPassEntryList List(DB);
  List.FLoadPrivate = Private;
  if (Ahead)
    List.ReadAllAhead();
  // A filter changed after the reading began is the one read.
  if (!Select.isEmpty())
    List.FSelectStr = Select;
  List.LoadAll();
  List.LoadGroupNames();
  return Shown(List);
}

TEST_P(PassEntryVaultsTest, AListWhoseRowsWereReadAheadHoldsWhatAListReadHereHolds)
{
  TDB& DB = Vault.DB();
  const int64_t Web = Vault.AddPassGroup("Web");
  const int64_t Sub = Vault.AddPassGroup("Sub", Web);
  const auto Add = [&](int From, int Count) {
    TPassEntryList List(DB);
    for (int I = From; I < From + Count; ++I)
    {
      TPassEntry* Entry = List.AddNew();
      for (const int32_t idField :
           {PassField::Title, PassField::UserName, PassField::Password, PassField::URL, PassField::Notes})
        Entry->SetFieldByID(idField, ValueOf(idField, I));
      if (I % 4 == 0)
        Entry->SetTags(QString("tag%1").arg(I % 3));
    }
    List.Store(false);
    TPassGroupList Groups(DB);
    Groups.LoadAll();
    for (int I = 0; I < List.Count(); ++I)
      for (int G = 0; G < Groups.Count(); ++G)
        if ((I + From) % (Groups.Items(G)->GetidItem() == Web ? 3 : 5) == 0)
          static_cast<TPassGroup*>(Groups.Items(G))->AddPassEntry(QString::number(List.Items(I)->GetidItem()));
    Groups.Store(false);
  };
  // None, one, then many (values long enough for the second packed column every hundred, a
  // private entry, more rows than a batch of the thread's holds), private ones shown or not.
  struct TCase
  {
    int Add;
    bool AddPrivate;
  };
  int From = 0;
  int64_t Private = 0;
  for (const TCase C : {TCase{0, false}, TCase{1, false}, TCase{300, true}})
  {
    Add(From, C.Add);
    From += C.Add;
    if (C.AddPrivate)
      Private = Vault.AddEntry("private", 0, 0);
    for (const bool Shows : {true, false})
    {
      SCOPED_TRACE(testing::Message() << From << " entries, private shown " << Shows);
      const QStringList Here = Loaded(DB, false, Shows);
      EXPECT_EQ(Loaded(DB, true, Shows), Here);
      EXPECT_GE(Here.size() - 1, From);
    }
  }
  EXPECT_GT(Sub, 0);
  // The trash asked for after the thread began reading the live entries.
  DB.ExecWriteSQL(1, "update PassEntries set Status=1 where idPassEntry=:P0", Private, false);
  const QStringList Trash = Loaded(DB, false, true, QStringLiteral("Status=1"));
  ASSERT_EQ(Trash.size(), 2);
  EXPECT_EQ(Loaded(DB, true, true, QStringLiteral("Status=1")), Trash);
}

TEST_F(PassEntryTest, AVaultDamagedMidwayGivesALoadReadAheadWhatItGivesALoadReadHere)
{
  {
    TPassEntryList List(DB());
    for (int I = 0; I < 400; ++I)
      List.AddNew()->SetFieldByID(PassField::Title, QString("entry %1 ").arg(I).repeated(12));
    List.Store(false);
  }
  const int Relation =
    DB().ReadFieldAsInteger("select rdb$relation_id from rdb$relations where rdb$relation_name='PASSENTRIES'");
  // The damage goes into a copy: the engine may still hold the vault's own pages.
  QString File = Vault.FileName() + ".damaged";
  Vault.DB().Close();
  ASSERT_TRUE(QFile::copy(Vault.FileName(), File));
  // A data page of the entries well after the first (its sequence in the table at byte 16,
  // the table at 20) filled with garbage after its header: the engine reads the rows before and
  // after it and passes over the page's own, or fails.
  {
    QFile Pages(File);
    ASSERT_TRUE(Pages.open(QIODevice::ReadWrite));
    constexpr qint64 PageSize = 4096;
    bool Damaged = false;
    for (qint64 Page = 1; !Damaged && Page * PageSize < Pages.size(); ++Page)
    {
      Pages.seek(Page * PageSize);
      const QByteArray Head = Pages.read(24);
      const auto Number = [&Head](int At) {
        return static_cast<uchar>(Head[At]) | (static_cast<uchar>(Head[At + 1]) << 8);
      };
      if (Head[0] == 5 && Number(20) == Relation && Number(16) == 12)
      {
        Pages.seek(Page * PageSize + 24);
        Pages.write(QByteArray(2000, '\xAB'));
        Damaged = true;
      }
    }
    ASSERT_TRUE(Damaged);
  }
  ASSERT_TRUE(Vault.DB().Open(File, QString()));
  const auto Load = [this](bool Ahead) {
    TPassEntryList List(DB());
    if (Ahead)
      List.ReadAllAhead();
    QString Error;
    try
    {
      List.LoadAll();
    }
    catch (const Exception& Failure)
    {
      Error = Failure.Message();
    }
    return std::pair{Error, List.Count()};
  };
  const auto Here = Load(false);
  EXPECT_TRUE(!Here.first.isEmpty() || Here.second < 400) << "the damage went unseen";
  EXPECT_GT(Here.second, 128);
  EXPECT_EQ(Load(true), Here);
}

INSTANTIATE_TEST_SUITE_P(Vaults, PassEntryVaultsTest, BothVaultKinds(), VaultKindName);

// A vault to check from outside, with isql-fb or another reader of the value encryption.
TEST(PassEntryArtifact, LeavesAnEncryptedVaultWithOneGroupAndOneEntry)
{
  TTestLanguage Language;
  const QString Target = ZelkTest::ArtifactPath("entries.zelk");
  QDir().mkpath(QFileInfo(Target).path());
  QFile::remove(Target);
  {
    TModelTestVault Vault;
    TPassEntryList Entries(Vault.DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, "witness");
    Entry->SetFieldByID(PassField::UserName, "alice");
    Entry->SetFieldByID(PassField::Password, "s3cr3t!");
    Entry->SetFieldByID(PassField::URL, "https://example.org");
    Entry->Store(false);
    TPassGroupList Groups(Vault.DB());
    TPassGroup* Web = Groups.AddNew();
    Web->SetTitle("Web");
    Web->AddPassEntry(QString::number(Entry->GetidItem()));
    Groups.Store(false);
    // The master password as the program sets it: every value rewritten encrypted.
    Vault.DB().FBackupServiceEnabled = false;
    Vault.DB().ChangePassword("correct horse", 0, kfLegacy);
    EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select CryptoAlg from DBParams /*$NoCr*/"), 0);
    EXPECT_NE(Vault.RawValue("select Subject from PassEntries"), "witness");
    Vault.DB().Close();
    ASSERT_TRUE(QFile::copy(Vault.FileName(), Target));
  }
  TDatabase Database;
  QString Name = Target;
  ASSERT_TRUE(Database.Open(Name, "correct horse"));
  TPassEntryList Entries(Database);
  Entries.LoadAll();
  ASSERT_EQ(Entries.Count(), 1);
  EXPECT_EQ(Entries.Items(0)->GetGroupNames(), "Web");
  EXPECT_EQ(Entries.Items(0)->GetFieldByID(PassField::Password), "s3cr3t!");
  Database.Close();
}
}
