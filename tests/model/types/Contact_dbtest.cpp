/*
 * Checks how a contact's field values are normalised when set, packed into the two columns when
 * stored, and rebuilt when loaded. Values are set by field id or by position in the list's field
 * definitions; a test then stores the contact and reads it through a new list, or looks at the
 * stored bytes themselves. Subject, initials and name splitting are checked on contacts in memory,
 * without storing. The field definitions belong to a list, so a field added to one list is known
 * to another only after it was stored or copied along.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "foundation/db/DB.h"
#include "model/items/PackedFields.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

// Contacts in the vault: packed values split between the two columns, date fields as day
// numbers, values normalised by their field's kind, the subject, initials and colour, and the
// stored values of fields that are not in use.
namespace
{
// The access state and the clock are declared ahead of the vault, so they exist before it opens
// and are destroyed after it.
class ContactTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  int64_t Number(const QString& SQL) { return DB().ReadFieldAsInteger(SQL); }
  // The packed values as stored, FieldsData and FieldsData2 joined.
  QByteArray StoredPacked(int64_t id)
  {
    // Both columns have to be read, since a record may start in the first and end in the second;
    // neither half could then be unpacked alone.
    TSQL& SQL = DB().ExecReadSQL(QString("select FieldsData,FieldsData2 from Contacts where idContact=%1").arg(id));
    const QByteArray Bytes = SQL.Fields(0).AsBytes() + SQL.Fields(1).AsBytes();
    SQL.Close();
    return Bytes;
  }
  // A field of the contacts' definitions put in use with a kind and values of its own.
  int AddField(TContactList& List, const QString& Name, TFieldType Type, const QStringList& Values = {})
  {
    const int Position = List.GetFields().AddField(Name, 0);
    TContactField* Field = List.GetFields().Items(Position);
    Field->SetType(Type);
    // For a yes/no field the order matters: the first value is its "yes" text, the second its "no"
    // text.
    for (const QString& Value : Values)
      Field->GetValues().Add(Value);
    // This is the position in the definitions, which is also the index into a contact's FFields;
    // it is not the field's id.
    return Position;
  }
  // Null unless exactly one contact was loaded. The contact belongs to Fresh, so the caller has to
  // keep that list for as long as it uses the pointer.
  TContact* Reloaded(TContactList& Fresh, int64_t id)
  {
    Fresh.Load(QString::number(id));
    return Fresh.Count() == 1 ? Fresh.Items(0) : nullptr;
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
};
}

TEST_F(ContactTest, PackedValuesFillFieldsDataUpTo3000BytesAndTheRestGoesToFieldsData2)
{
  // One record is 12 bytes of id and length, then the value.
  const struct
  {
    int Packed;
    int First;
    int Second;
  } cases[] = {{3000, 3000, 0}, {3001, 3000, 1}, {2000, 2000, 0}};
  for (const auto& c : cases)
  {
    TContactList List(DB());
    TContact* Contact = List.AddNew();
    // This is the only field set, so its record is the whole packed data. The letter takes one
    // byte: 2989 of them and the 12 bytes in front make 3001, which is split into 3000 and 1.
    Contact->SetFieldByID(16, QString(c.Packed - 12, u'x'));
    Contact->Store(false);
    const int64_t id = Contact->GetidItem();
    EXPECT_EQ(Number(QString("select octet_length(FieldsData) from Contacts where idContact=%1").arg(id)), c.First)
      << c.Packed;
    // The second column may be null when nothing spills over, and coalesce makes that count as 0.
    EXPECT_EQ(Number(QString("select coalesce(octet_length(FieldsData2),0) from Contacts where idContact=%1").arg(id)),
              c.Second)
      << c.Packed;
    TContactList Fresh(DB());
    ASSERT_NE(Reloaded(Fresh, id), nullptr);
    // In the 3001 case the last letter comes from the second column, so this also shows that the
    // halves are joined again on loading.
    EXPECT_EQ(Fresh.Items(0)->GetFieldByID(16), QString(c.Packed - 12, u'x')) << c.Packed;
  }
}

TEST_F(ContactTest, ADateFieldStoresItsDayNumberAndReadsBackInTheShortFormat)
{
  // The expected texts are made with the formatter itself, so the test does not depend on the date
  // format of the machine.
  const QString Birthday = FormatContactDate(TDateTime::FromQDate(QDate(1990, 3, 3)));
  // The year 1900 marks a date entered without a year.
  const QString Yearless = FormatContactDate(TDateTime::FromQDate(QDate(1900, 11, 12)));
  const struct
  {
    const char* Name;
    QString Typed;
    QByteArray Stored;  // empty: no record
    QString Shown;
  } cases[] = {
    {"full date", Birthday, QByteArray::number(int(TDateTime::FromQDate(QDate(1990, 3, 3)).Value())), Birthday},
    {"without year", Yearless, QByteArray::number(int(TDateTime::FromQDate(QDate(1900, 11, 12)).Value())), Yearless},
    {"no date", "not a date", {}, ""},
    {"impossible day", "31.02", {}, ""},
  };
  for (const auto& c : cases)
  {
    TContactList List(DB());
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, "Anna");
    Contact->SetFieldByID(ContactField::Birthday, c.Typed);
    // Checked before storing: text that is no date is dropped as soon as it is set, not only when
    // the contact is written.
    EXPECT_EQ(Contact->GetFieldByID(ContactField::Birthday), c.Shown) << c.Name;
    Contact->Store(false);
    // Stays empty if no birthday record is found, which is just what the two cases without a valid
    // date expect.
    QByteArray Stored;
    for (const TPackedField& Record : UnpackFields(StoredPacked(Contact->GetidItem())))
      if (Record.idField == ContactField::Birthday)
        Stored = Record.Value;
    EXPECT_EQ(Stored, c.Stored) << c.Name;
    TContactList Fresh(DB());
    ASSERT_NE(Reloaded(Fresh, Contact->GetidItem()), nullptr);
    EXPECT_EQ(Fresh.Items(0)->GetFieldByID(ContactField::Birthday), c.Shown) << c.Name;
  }
}

TEST_F(ContactTest, ValuesAreNormalisedByTheKindOfTheirField)
{
  TContactList List(DB());
  const int YesNo = AddField(List, "Member", ftYesNo, {"sure", "nope"});
  // The last value holds a comma itself, so it has to be quoted wherever values are joined into a
  // list.
  const int Checks = AddField(List, "Sports", ftCheckList, {"a", "b", "x,y"});
  const int Choice = AddField(List, "Size", ftComboBox, {"S", "M"});
  TContact* Contact = List.AddNew();
  // A yes/no field without value shows its "no" text.
  EXPECT_EQ(Contact->GetField(YesNo), "nope");
  // Kept is the raw value in FFields, Shown what GetField makes of it. For the check list " a , x
  // , b " the parts are trimmed, x is dropped as no value of the field, "a,b" is kept and "a, b"
  // shown. A choice outside its list is kept but shown as empty.
  const struct
  {
    const char* Name;
    int Position;
    QString Typed;
    QString Kept;
    QString Shown;
  } cases[] = {
    {"yes text", YesNo, "sure", "1", "sure"},
    {"other text", YesNo, "maybe", "0", "nope"},
    {"check list", Checks, " a , x , b ", "a,b", "a, b"},
    {"check list value holding a comma", Checks, "\"x,y\", a", "\"x,y\",a", "\"x,y\", a"},
    {"choice outside the list", Choice, "XL", "XL", ""},
    {"tab in a name", List.GetFields().IndexOfField(ContactField::FirstName), "Anna\tB", "Anna B", "Anna B"},
    {"line break in the notes", List.GetFields().IndexOfField(ContactField::Notes), "one\r\ntwo", "one\r\ntwo",
     "one\r\ntwo"},
  };
  // All cases share one contact, each replacing or adding one value. "maybe" follows "sure" on the
  // same field, so it also shows that a yes is turned back into a no.
  for (const auto& c : cases)
  {
    Contact->SetField(c.Position, c.Typed);
    EXPECT_EQ(Contact->FFields.value(c.Position), c.Kept) << c.Name;
    EXPECT_EQ(Contact->GetField(c.Position), c.Shown) << c.Name;
  }
}

TEST_F(ContactTest, TheSubjectIsTheNamesElseTheCompany)
{
  TContactList List(DB());
  TContact* Contact = List.AddNew();
  Contact->SetFieldByID(ContactField::Company, "Blue Sky Ltd");
  // The subject is rebuilt each time a field is set; no store is needed. The company serves only
  // while both names are empty and gives way once the last name is there.
  EXPECT_EQ(Contact->FSubject, "Blue Sky Ltd");
  Contact->SetFieldByID(ContactField::LastName, "Berg");
  EXPECT_EQ(Contact->FSubject, "Berg");
  Contact->SetFieldByID(ContactField::FirstName, "Anna");
  EXPECT_EQ(Contact->FSubject, "Anna Berg");
  EXPECT_EQ(Contact->GetShortText(), "Anna Berg\r\nBlue Sky Ltd");

  const struct
  {
    QString FullName;
    QString First;
    QString Last;
  } cases[] = {
    {"Anna Maria Berg", "Anna Maria", "Berg"},
    {"Anna Berg", "Anna", "Berg"},
    {"Anna", "Anna", "Old"},  // one word: the last name stays
  };
  for (const auto& c : cases)
  {
    TContact* Named = List.AddNew();
    Named->SetFieldByID(ContactField::LastName, "Old");
    // The last word becomes the last name and all words before it the first name: "Anna Maria
    // Berg" gives "Anna Maria" and "Berg". The old last name is set beforehand to show whether it
    // is replaced.
    Named->SetFullName(c.FullName);
    EXPECT_EQ(Named->GetFieldByID(ContactField::FirstName), c.First) << c.FullName.toStdString();
    EXPECT_EQ(Named->GetFieldByID(ContactField::LastName), c.Last) << c.FullName.toStdString();
  }
}

TEST_F(ContactTest, InitialsComeFromTheNamesOrTwoWordsOfTheFallbacks)
{
  // With both names empty, the company gives the letters: "blue sky" becomes "BS". With nothing
  // set the result is empty. The accented names need upper-casing that goes beyond ASCII.
  const struct
  {
    QString First;
    QString Last;
    QString Company;
    bool LastNameFirst;
    QString Initials;
  } cases[] = {
    {"anna", "berg", "", false, "AB"},    {"anna maria", "b", "", false, "ABM"}, {"anna", "b", "", false, "AB"},
    {"", "", "blue sky", false, "BS"},    {"anna", "berg", "", true, "BA"},      {"", "", "", false, ""},
    {"élan", "östlund", "", false, "ÉÖ"},
  };
  TContactList List(DB());
  for (const auto& c : cases)
  {
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, c.First);
    Contact->SetFieldByID(ContactField::LastName, c.Last);
    Contact->SetFieldByID(ContactField::Company, c.Company);
    EXPECT_EQ(Contact->GetInitials(c.LastNameFirst), c.Initials)
      << (c.First + "/" + c.Last + "/" + c.Company).toStdString();
  }
}

TEST_F(ContactTest, AContactStoredWithoutColourGetsTheSameColourOnEveryLoad)
{
  TContactList List(DB());
  TContact* Contact = List.AddNew();
  Contact->SetFieldByID(ContactField::FirstName, "Anna");
  Contact->Store(false);
  const int64_t id = Contact->GetidItem();
  // Set to 0 by SQL, after the store, so that the next load meets a row without a colour.
  DB().ExecWriteSQL(1, QString("update Contacts set AvaColor=0 where idContact=%1").arg(id), false);
  uint32_t Colours[2] = {};
  for (uint32_t& Colour : Colours)
  {
    // A new list each time, so the second colour cannot be one remembered from the first load; it
    // has to follow from the contact itself.
    TContactList Fresh(DB());
    ASSERT_NE(Reloaded(Fresh, id), nullptr);
    Colour = Fresh.Items(0)->FAvaColor;
  }
  EXPECT_EQ(Colours[0], Colours[1]);
  // The shifts pick the three low bytes of the colour, one channel each. A colour left at 0 would
  // fail the lower bound, and the upper one keeps out near-white.
  for (int Shift : {0, 8, 16})
  {
    const uint32_t Channel = (Colours[0] >> Shift) & 0xFF;
    EXPECT_GE(Channel, 25u);
    EXPECT_LE(Channel, 224u);
  }
}

TEST_F(ContactTest, StoredValuesOfFieldsNotInUseOrUnknownAreWrittenBack)
{
  TContactList List(DB());
  TContact* Contact = List.AddNew();
  Contact->SetFieldByID(ContactField::FirstName, "Anna");
  Contact->Store(false);
  const int64_t id = Contact->GetidItem();
  // Field 17 is a stock field not in use; 777777 no field of this vault (another vault's).
  const QByteArray Packed =
    PackFields({{ContactField::FirstName, "Anna"}, {17, "seventeen"}, {777777, "from elsewhere"}});
  // Written around the contact classes, with the bytes as a parameter, to put records in the row
  // that the list would not write itself. FieldsData2 can be left alone, as the short contact
  // stored above has nothing in it.
  TSQL& Write = DB().PrepareWriteSQL(1, "update Contacts set FieldsData=:P0 where idContact=:P1");
  DB().StartTransaction(1);
  Write.Params(0).SetAsBytes(Packed);
  Write.Params(1).SetAsInt64(id);
  Write.ExecQuery();
  DB().CommitTransaction(1);

  TContactList Fresh(DB());
  TContact* Loaded = Reloaded(Fresh, id);
  ASSERT_NE(Loaded, nullptr);
  // Changing another field makes the store pack the values again; the two foreign records have to
  // be carried from load to store for this to work.
  Loaded->SetFieldByID(ContactField::LastName, "Berg");
  Loaded->Store(false);
  // Looking up an id that is missing gives an empty value, so a lost record shows as a failed
  // comparison.
  std::map<int32_t, QByteArray> Stored;
  for (const TPackedField& Record : UnpackFields(StoredPacked(id)))
    Stored[Record.idField] = Record.Value;
  EXPECT_EQ(Stored[ContactField::LastName], "Berg");
  EXPECT_EQ(Stored[17], "seventeen");
  EXPECT_EQ(Stored[777777], "from elsewhere");
}

TEST_F(ContactTest, ACopyBringsAnAddressBlockItsListLacksAsAWhole)
{
  // The source list has a block this list has not seen, its first part (the street) empty.
  TContactList Theirs(DB());
  TContactFieldList& Fields = Theirs.GetFields();
  // AddAddress returns a position, from which the id is taken. That id names the first part and
  // the block as a whole.
  const int32_t Cottage = Fields.Items(Fields.AddAddress("Cottage", 0))->GetidField();
  const int32_t Postbox = Fields.Items(Fields.AddAddressField("Postbox", Cottage, 0))->GetidField();
  TContact* Source = Theirs.AddNew();
  Source->SetFieldByID(ContactField::FirstName, "Anna");
  // The other parts are reached by adding to the block's id. The extra field Postbox has an id of
  // its own.
  Source->SetFieldByID(Cottage + 1, "Oslo");
  Source->SetFieldByID(Postbox, "12");

  TContactList Mine(DB());
  // The copy proves something only if the target does not know the block beforehand.
  ASSERT_EQ(Mine.GetFields().FindField(Cottage), nullptr);
  TContact* Copy = Mine.AddNew();
  Copy->Assign(*Source, false);
  const TContactFieldList& Added = Mine.GetFields();
  // Cottage and Cottage + 4 have no value in the source, yet their definitions must arrive: the
  // block comes whole, not just the filled parts. Each part, the first included, names Cottage as
  // its parent.
  for (const int32_t id : {Cottage, Cottage + 4, Postbox})
  {
    ASSERT_NE(Added.FindField(id), nullptr) << id;
    EXPECT_TRUE(Added.FindField(id)->GetEnabled()) << id;
    EXPECT_EQ(Added.FindField(id)->GetidParent(), Cottage) << id;
    EXPECT_EQ(Added.FindField(id)->GetAddressName(), "Cottage") << id;
  }
  EXPECT_EQ(Added.FindField(Postbox)->FName, "Postbox");
  EXPECT_EQ(Copy->GetFieldByID(ContactField::FirstName), "Anna");
  EXPECT_EQ(Copy->GetFieldByID(Cottage + 1), "Oslo");
  EXPECT_EQ(Copy->GetFieldByID(Postbox), "12");
  EXPECT_EQ(Copy->GetFirstAddress(), Source->GetFirstAddress());
}

TEST_F(ContactTest, APictureKeepsItsCropRectangleThroughStoreAndStream)
{
  TContactList List(DB());
  TContact* Contact = List.AddNew();
  Contact->SetFieldByID(ContactField::FirstName, "Anna");
  TPicture Picture;
  QImage Image(8, 6, QImage::Format_ARGB32);
  Image.fill(qRgb(1, 2, 3));
  Picture.SetImage(Image);
  Contact->SetPicture(&Picture);
  Contact->SetImageCropRect({1, 1, 5, 5});
  Contact->Store(false);
  // With a crop rectangle set, the stored picture begins with this mark.
  EXPECT_TRUE(Vault.RawValue(QString("select Picture from Contacts where idContact=%1").arg(Contact->GetidItem()))
                .startsWith("CROP"));
  TContactList Fresh(DB());
  TContact* Loaded = Reloaded(Fresh, Contact->GetidItem());
  ASSERT_NE(Loaded, nullptr);
  EXPECT_TRUE(Loaded->HasPicture());
  // Still the full width of 8: the rectangle is kept beside the picture and the image is not cut.
  EXPECT_EQ(Loaded->GetPicture().Width(), 8);
  EXPECT_EQ(Loaded->GetImageCropRect(), (TRect{1, 1, 5, 5}));
  // Clearing it stores none.
  Loaded->SetPicture(nullptr);
  Loaded->Store(false);
  // The column must be null, not an empty value.
  EXPECT_EQ(
    Number(QString("select count(*) from Contacts where idContact=%1 and Picture is null").arg(Contact->GetidItem())),
    1);
}

TEST_F(ContactTest, AYesNoValueReadsBackAsItWasSet)
{
  // The field defined by one list and stored, the value set through another and read back
  // through a third: as the editor, the field dialogs and the views meet one field.
  int32_t id = 0;
  {
    TContactFieldList Definitions(DB(), false);
    TContactField* Field = Definitions.Items(Definitions.AddField("Member", 0));
    Field->SetType(ftYesNo);
    Field->GetValues().Add("sure");
    Field->GetValues().Add("nope");
    id = Field->GetidField();
    // Stored before the lists below are made, as they get the field from the vault. The id is
    // taken first and is all that is left after this block.
    Definitions.Store(false);
  }
  // Anything other than the "yes" text reads as "nope", an empty value included.
  const struct
  {
    QString Typed;
    QString Shown;
  } cases[] = {{"sure", "sure"}, {"nope", "nope"}, {"maybe", "nope"}, {"", "nope"}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Typed.toStdString());
    TContactList List(DB());
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, "Anna");
    Contact->SetFieldByID(id, c.Typed);
    EXPECT_EQ(Contact->GetFieldByID(id), c.Shown);
    Contact->Store(false);
    TContactList Fresh(DB());
    TContact* Back = Reloaded(Fresh, Contact->GetidItem());
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Back->GetFieldByID(id), c.Shown);
    // Stored again unchanged, it still reads the same.
    Back->SetFieldByID(ContactField::LastName, "B");
    // The changed last name gives this store something to write, while the yes/no value only
    // passes through from load to store.
    Back->Store(false);
    TContactList Again(DB());
    EXPECT_EQ(Reloaded(Again, Contact->GetidItem())->GetFieldByID(id), c.Shown);
  }
  // A vault saved while the yes text itself was stored reads it as yes.
  TContactList List(DB());
  TContact* Contact = List.AddNew();
  Contact->SetFieldByID(ContactField::FirstName, "Old");
  Contact->SetFieldByID(id, "sure");
  // Written straight into FFields, because setting the value the usual way would keep "1" and not
  // the text.
  Contact->FFields[List.GetFields().IndexOfField(id)] = "sure";
  Contact->Store(false);
  TContactList Fresh(DB());
  EXPECT_EQ(Reloaded(Fresh, Contact->GetidItem())->GetFieldByID(id), "sure");
}
