/*
 * Takes contact files from bytes to stored contacts: the bytes are decoded and split into lines,
 * loaded into a table whose captions are matched to the vault's fields, and imported into a test
 * vault. The tests then read the result back through a newly loaded list. The input comes from
 * Python's csv module or from fixture files, so its quoting and line breaks do not depend on the
 * program's own CSV code.
 */
#include "model/exchange/ContactImport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/text/StringUtils.h"
#include "model/exchange/CSVTable.h"
#include "model/exchange/ImportFile.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

namespace
{
// A file written by Python's csv module from rows given as JSON, in the encoding given.
QByteArray PythonCSV(const QString& RowsJson, QChar Delimiter, const char* Encoding = "utf-8")
{
  // Rows, delimiter and encoding are passed as arguments, so nothing has to be quoted inside the
  // script. The script writes encoded bytes to the buffer under stdout, which keeps Python from
  // applying an encoding or line ends of its own.
  QProcess Python;
  Python.start("/usr/bin/python3", {"-c",
                                    "import csv, io, json, sys\n"
                                    "out = io.StringIO()\n"
                                    "csv.writer(out, delimiter=sys.argv[2]).writerows(json.loads(sys.argv[1]))\n"
                                    "sys.stdout.buffer.write(out.getvalue().encode(sys.argv[3]))\n",
                                    RowsJson, QString(Delimiter), QString::fromLatin1(Encoding)});
  // False both when the program could not be started and when it runs longer than 30 seconds.
  // EXPECT is used because ASSERT cannot return from a function that has a result.
  EXPECT_TRUE(Python.waitForFinished(30000)) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  return Python.readAllStandardOutput();
}

class ContactImportTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  // The table as the import dialog leaves it: the file's lines, the delimiter, the first line's
  // captions matched to the vault's fields.
  TCSVTable Table(const QByteArray& Bytes, QChar Delimiter)
  {
    TCSVTable Result;
    Result.Load(TextToLines(DecodeImportText(Bytes, TNoMarkEncoding::Utf8ThenAnsi)), Delimiter, true);
    TContactList Fields(DB());
    MatchContactCaptions(Result, [&Fields](int32_t ID) {
      const TContactField* Field = Fields.GetFields().FindField(ID);
      return Field ? Field->GetName() : QString();
    });
    return Result;
  }
  std::unique_ptr<TContactList> Stored(bool Groups = false)
  {
    // A new list loaded from the database, so the tests see what was stored and not objects left
    // over from the import. With Groups set it holds the contact groups instead of the contacts.
    auto List = std::make_unique<TContactList>(DB(), 0, false, Groups);
    List->LoadAll();
    return List;
  }
  static TContact* ByName(TContactList& List, const QString& First)
  {
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == First)
        return List.Items(I);
    return nullptr;
  }
  QString FieldName(int32_t ID)
  {
    TContactList Fields(DB());
    return Fields.GetFields().FindField(ID)->GetName();
  }

  // Members are built in this order and destroyed in reverse, so the vault is made after the
  // access state and the language and goes before them.
  TScopedAccessState AccessState;
  // Groups, tags and notes, and the names of the stock fields the files fill (250 + id).
  TTestLanguage Language{{220, 225, 226, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 265, 266, 269, 271, 272,
                          273, 274, 275, 276, 277, 278, 279, 280, 281, 287, 292, 299, 301}};
  TModelTestVault Vault;
};

TEST_F(ContactImportTest, ACSVFileOfPythonsFillsFieldsByCaptionAndMakesItsGroups)
{
  // The note puts the delimiter, quotes and a line break into one cell, so reading it back whole
  // depends on the quoting being understood. The groups' cell is split at its comma, not at the
  // file's delimiter.
  const QByteArray File = PythonCSV(R"([["First Name", "Last Name", "Primary Email", "Note", "Groups"],
    ["J\u00fcrgen", "M\u00fcller", "j@example.org", "line one\nline two; with \"quotes\"", "Family, Work"],
    ["Eva", "Lind", "", "", "Work"]])",
                                    u';');
  EXPECT_FALSE(File.startsWith("\xEF\xBB\xBF"));
  TCSVTable Mapped = Table(File, u';');
  // The notes' column is known by its caption; the user names the groups' column.
  EXPECT_EQ(Mapped.Caption(3), "T226");
  Mapped.SetCaption(4, "T220");
  const TContactImportResult Result = ImportContactsCSV(DB(), Mapped, {});
  EXPECT_EQ(Result.Stored, 2);
  auto Contacts = Stored();
  ASSERT_EQ(Contacts->Count(), 2);
  TContact* Juergen = ByName(*Contacts, "J\u00fcrgen");
  ASSERT_NE(Juergen, nullptr);
  EXPECT_EQ(Juergen->GetFieldByID(2), "M\u00fcller");
  EXPECT_EQ(Juergen->GetFieldByID(5), "j@example.org");
  EXPECT_EQ(Juergen->GetFieldByID(99), "line one\nline two; with \"quotes\"");

  auto Groups = Stored(true);
  ASSERT_EQ(Groups->Count(), 2);
  for (int G = 0; G < 2; ++G)
  {
    // Jürgen is in both groups and Eva only in Work, hence two members there and one in Family,
    // while the second check holds for either group.
    auto* Group = static_cast<TContactGroup*>(Groups->Items(G));
    const QString Name = Group->GetFieldByID(ContactField::GroupName);
    EXPECT_EQ(Group->GetLoadedContacts().size(), Name == "Work" ? 2 : 1) << Name.toStdString();
    EXPECT_TRUE(Group->GetLoadedContacts().contains(QString::number(Juergen->GetidItem()))) << Name.toStdString();
  }
}

TEST_F(ContactImportTest, ASecondImportSkipsOrFillsOnlyTheEmptyFields)
{
  const QByteArray First = PythonCSV(R"([["First Name", "Last Name", "Mobile Number"], ["Ann", "Lee", "+1"]])", u',');
  ASSERT_EQ(ImportContactsCSV(DB(), Table(First, u','), {}).Stored, 1);
  const QByteArray Again =
    PythonCSV(R"([["First Name", "Last Name", "Mobile Number", "Primary Email"], ["Ann", "Lee", "+2", "ann@example.org"]])",
              u',');
  struct
  {
    TDuplicateChoice Choice;
    int Stored;
    const char* Mobile;
    const char* Mail;
  } const Cases[] = {
    {TDuplicateChoice::Skip, 0, "+1", ""},
    {TDuplicateChoice::Merge, 1, "+1", "ann@example.org"},
  };
  // Skip has to run first: both cases share the vault, and after Merge the stored contact has the
  // mail address that Skip expects to be empty. The mobile number stays "+1" in both, since the
  // field was already filled, and the merged contact counts as one stored.
  for (const auto& Case : Cases)
  {
    TContactImportOptions Options;
    Options.AskDuplicates = [&](int Pairs, TDuplicateChoice& Choice) {
      EXPECT_EQ(Pairs, 1);
      Choice = Case.Choice;
      return true;
    };
    EXPECT_EQ(ImportContactsCSV(DB(), Table(Again, u','), Options).Stored, Case.Stored);
    auto Contacts = Stored();
    ASSERT_EQ(Contacts->Count(), 1);
    EXPECT_EQ(Contacts->Items(0)->GetFieldByID(3), Case.Mobile);
    EXPECT_EQ(Contacts->Items(0)->GetFieldByID(5), Case.Mail);
  }
}

// Captions of other programs' exports, from their documented lists, fill the names, the e-mail
// and a phone without the user choosing; the columns those programs keep for themselves get none.
TEST_F(ContactImportTest, OtherProgramsCaptionsMapToTheStockFields)
{
  struct
  {
    const char* Program;
    const char* Fixture;
    QChar Delimiter;
    int32_t Phone;
  } const Cases[] = {
    {"Thunderbird", "model/exchange/fixtures/thunderbird-contacts.csv", u',', 24},
    {"Google Contacts", "model/exchange/fixtures/google-contacts.csv", u',', 3},
  };
  // Both files go into the same vault, so the second round also sees what the first one stored.
  // The phone lands in field 24 for one program and in field 3 for the other, which tells the
  // contacts apart.
  for (const auto& Case : Cases)
  {
    const TCSVTable Mapped = Table(ReadFile(FixturePath(Case.Fixture)), Case.Delimiter);
    const QStringList Captions = Mapped.Captions();
    for (const int32_t ID : {1, 2, 5, Case.Phone})
      EXPECT_TRUE(Captions.contains(FieldName(ID))) << Case.Program << " " << ID;
    const TContactImportResult Result = ImportContactsCSV(DB(), Mapped, {});
    EXPECT_EQ(Result.Stored, 1) << Case.Program;
    // The contact of this file is the one with its phone.
    auto Contacts = Stored();
    TContact* Ada = nullptr;
    for (int I = 0; I < Contacts->Count(); ++I)
      if (!Contacts->Items(I)->GetFieldByID(Case.Phone).isEmpty())
        Ada = Contacts->Items(I);
    ASSERT_NE(Ada, nullptr) << Case.Program;
    EXPECT_EQ(Ada->GetFieldByID(1), "Ada") << Case.Program;
    EXPECT_EQ(Ada->GetFieldByID(2), "Lovelace") << Case.Program;
    EXPECT_EQ(Ada->GetFieldByID(5), "ada@example.org") << Case.Program;
    EXPECT_EQ(Ada->GetFieldByID(Case.Phone), "+44 20 7946 0000") << Case.Program;
    EXPECT_EQ(Ada->GetFieldByID(99), "Wrote the first program") << Case.Program;
  }
}

TEST_F(ContactImportTest, ACaptionTheUserMayNotAddIsLeftOutAndNamed)
{
  // "Boat" matches no field of the vault and would need a new one, which this flag forbids. The
  // column is dropped and reported, but the contact itself is still stored.
  Access::NoEditContField = true;
  const QByteArray File = PythonCSV(R"([["First Name", "Boat"], ["Ann", "Sloop"]])", u',');
  const TContactImportResult Result = ImportContactsCSV(DB(), Table(File, u','), {});
  EXPECT_EQ(Result.Stored, 1);
  EXPECT_EQ(Result.DroppedFields, QStringList{"Boat"});
  EXPECT_EQ(Stored()->Items(0)->GetFieldByID(1), "Ann");
}

TEST_F(ContactImportTest, AWindowsCodePageFileReadsItsAccents)
{
  // In cp1252 the é is the single byte E9. In UTF-8 that byte would need two continuation bytes
  // after it, but here a semicolon follows, so the text is not valid UTF-8 and has to be read with
  // the fallback.
  const QByteArray File = PythonCSV(R"([["First Name", "Last Name"], ["Ren\u00e9", "\u00c9clair"]])", u';', "cp1252");
  ASSERT_TRUE(File.contains('\xE9'));
  EXPECT_EQ(ImportContactsCSV(DB(), Table(File, u';'), {}).Stored, 1);
  EXPECT_EQ(Stored()->Items(0)->GetFieldByID(2), "\u00c9clair");
}
}
