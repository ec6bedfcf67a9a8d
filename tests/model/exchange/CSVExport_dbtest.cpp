/*
 * Checks the CSV export from outside and from inside: Python's csv module reads the written files
 * as an independent judge, and the program's own import reads them back. The fixture opens a new
 * vault with one extra field whose name is awkward to quote. A test fills the vault, sets up the
 * view's columns, loads the list to export, and only then exports, because the columns shown and
 * the entries loaded decide what reaches the file.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include "ImportedVault.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/text/StringUtils.h"
#include "model/exchange/CSVExport.h"
#include "model/exchange/CSVTable.h"
#include "model/exchange/ImportFile.h"
#include "model/types/PassEntryList.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/views/PassEntryView.h"
#include "model/views/ToDoView.h"

using namespace ZelkTest;

namespace
{
// The rows Python's csv module reads from a file.
std::vector<QStringList> PythonRows(const QString& FileName, QChar Delimiter)
{
  QProcess Python;
  // The utf-8-sig encoding drops the byte order mark, which would otherwise stick to the first
  // caption, and newline='' keeps a \r\n inside a quoted value from turning into \n. The rows come
  // back as JSON, which escapes line breaks and non-ASCII characters, so the values survive the
  // trip through standard output.
  Python.start("/usr/bin/python3", {"-c",
                                    "import csv, json, sys\n"
                                    "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                    "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n",
                                    FileName, QString(Delimiter)});
  // These checks do not stop the function, as gtest's ASSERT macros need a void return type. If
  // Python fails, the result is normally an empty list, which the callers' row counts then catch.
  EXPECT_TRUE(Python.waitForFinished(30000)) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  std::vector<QStringList> Rows;
  for (const QJsonValue Row : QJsonDocument::fromJson(Python.readAllStandardOutput()).array())
  {
    QStringList Values;
    for (const QJsonValue Value : Row.toArray())
      Values << Value.toString();
    Rows.push_back(Values);
  }
  return Rows;
}

class CSVExportTest : public ::testing::Test
{
protected:
  CSVExportTest()
  {
    TPassEntryList Entries(Vault.DB());
    // The name holds a semicolon and quotes, so the caption itself has to be quoted in the header
    // line. AddField's result serves as a position in Items, where the field's id is read.
    idCode = Entries.GetFields().Items(Entries.GetFields().AddField("Code; \"A\"", 0))->GetidField();
    Entries.GetFields().Store(false);
  }
  // The view with the title, user name, notes and code columns shown, the others hidden.
  void ShowColumns(TPassEntryView& View)
  {
    View.Load(0);
    TFieldList& Columns = View.GetFields();
    for (int32_t ID : {801, 802, 899, idCode})
      if (Columns.IndexOfField(ID) < 0)
        Columns.AddNew()->FidField = ID;
    // Header collects the captions in column order, the order the tests expect in the file. It is
    // not cleared here, so call this once per test.
    for (int I = 0; I < Columns.Count(); ++I)
    {
      const int32_t ID = Columns.Get(I)->FidField;
      Columns.Get(I)->SetVisible(ID == 801 || ID == 802 || ID == 899 || ID == idCode);
      if (Columns.Get(I)->GetVisible())
        Header << Columns.Get(I)->GetName();
    }
  }

  TTestLanguage Language{220, 225, 226, 233, 6851, 6852, 6853, 6855};
  TModelTestVault Vault;
  TempDir Dir;
  int32_t idCode = 0;
  QStringList Header;
};

TEST_F(CSVExportTest, PythonReadsTheSameHeaderAndValuesIncludingQuotesDelimitersAndLineBreaks)
{
  {
    TPassEntryList Entries(Vault.DB());
    TPassEntry* Note = Entries.AddNew();
    Note->SetFieldByID(801, "Note");
    Note->SetFieldByID(899, "first line\r\nsecond line");
    TPassEntry* Odd = Entries.AddNew();
    Odd->SetFieldByID(801, "Odd");
    Odd->SetFieldByID(802, "a;b \"quoted\"");
    Odd->SetFieldByID(idCode, "x,y");
    Entries.Store(false);
  }
  TPassEntryView View(Vault.DB());
  ShowColumns(View);
  View.GetPassEntries().LoadAll();
  // The row checks below rely on this order: Note is Rows[1] and Odd is Rows[2], after the header
  // in Rows[0].
  View.Sort();
  const QString File = Dir.File("export.csv");
  EXPECT_EQ(CSVExport(View, View.GetPassEntries(), File, u';'), 2);

  const QByteArray Bytes = ReadFile(File);
  EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(Bytes.endsWith(";\r\n"));
  // Each line ends with a delimiter: Python sees one empty field more.
  const auto Value = [&](const QStringList& Row, int32_t ID) {
    // An ID missing from the header gives index -1, for which value() returns an empty string
    // instead of failing on the access.
    return Row.value(Header.indexOf(View.GetFieldName(ID)));
  };
  const std::vector<QStringList> Rows = PythonRows(File, u';');
  ASSERT_EQ(Rows.size(), 3u);
  // A caption holding the delimiter and quotes is quoted like a value, so it stays one column.
  EXPECT_EQ(Rows[0], Header + QStringList{""});
  EXPECT_EQ(Value(Rows[1], 801), "Note");
  EXPECT_EQ(Value(Rows[1], 899), "first line\r\nsecond line");
  EXPECT_EQ(Value(Rows[2], 802), "a;b \"quoted\"");
  // The comma is no delimiter here: written bare.
  EXPECT_EQ(Value(Rows[2], idCode), "x,y");
  EXPECT_TRUE(Bytes.contains(";x,y;"));
  ASSERT_EQ(Rows[2].size(), Header.size() + 1);

  // The import reads back the same captions and values.
  TCSVTable Table;
  // With the caption line taken out, record 0 here is Python's Rows[1].
  Table.Load(TextToLines(ReadImportFile(File, TNoMarkEncoding::Utf8ThenAnsi)), u';', true);
  EXPECT_EQ(Table.Captions(), Header);
  EXPECT_EQ(Table.Value(0, Header.indexOf(View.GetFieldName(899))), "first line\r\nsecond line");
  EXPECT_EQ(Table.Value(1, Header.indexOf(View.GetFieldName(802))), "a;b \"quoted\"");
}

TEST_F(CSVExportTest, AnEmptyListGivesTheHeaderLineOnlyAndTheCommaQuotesWhatHoldsAComma)
{
  TPassEntryView View(Vault.DB());
  ShowColumns(View);
  const QString File = Dir.File("empty.csv");
  WriteFile(File, "old content that is replaced");
  // Nothing was loaded into the view's entries, so the count is 0: the header line is not counted.
  EXPECT_EQ(CSVExport(View, View.GetPassEntries(), File, u','), 0);
  const std::vector<QStringList> Rows = PythonRows(File, u',');
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0], Header + QStringList{""});
  EXPECT_TRUE(ReadFile(File).endsWith("\r\n"));
}

// Every entry here lies under one top group, as another program's file would: the program's
// own file still keeps that group, each membership and the blank line of a note.
TEST_F(CSVExportTest, ItsOwnFileImportsBackWithTheNestedGroupsAndBlankLines)
{
  {
    TPassImport Made;
    const int Internet = Made.AddGroup("Internet", -1);
    const int Mail = Made.AddGroup("Mail", Internet);
    const int Shops = Made.AddGroup("Shops", Internet);
    TPassImport::TEntry& Web = Made.AddEntry(Mail);
    // Mail is the entry's main group and Shops an additional one, so the file has to carry two
    // paths for this entry.
    Web.OtherGroups = {Shops};
    Web.Values = {{801, "Web mail"}, {899, "first\r\n\r\nthird"}};
    Made.AddEntry(Internet).Values = {{801, "Portal"}};
    ASSERT_EQ(Made.Store(Vault.DB()).Entries, 2);
  }
  TPassEntryView View(Vault.DB());
  ShowColumns(View);
  // Added after ShowColumns, whose loop hides every column but its own four.
  View.GetFields().AddNew()->FidField = TPassEntryView::GroupsField;
  View.GetPassEntries().LoadAll();
  const QString File = Dir.File("groups.csv");
  ASSERT_EQ(CSVExport(View, View.GetPassEntries(), File, u','), 2);
  WriteFile(ArtifactPath("csv-export/groups.csv"), ReadFile(File));

  TCSVTable Table;
  const QStringList Lines = TextToLines(ReadImportFile(File, TNoMarkEncoding::Utf8ThenAnsi));
  // The file was written with commas while the fallback is a semicolon, so the import works only
  // if the delimiter is really detected, despite the blank line inside the quoted note.
  Table.Load(Lines, TryToDetectDelimiter(Lines, u';'), true);
  TPassEntryFieldList Fields(Vault.DB());
  QStringList Names;
  for (int I = 0; I < Fields.Count(); ++I)
    Names << Fields.Items(I)->GetName();
  Table.MatchCaptions(Names, [&Fields](int32_t idField) { return Fields.FindField(idField)->GetName(); });
  // A second, empty vault takes the import, so the groups and entries found there can only come
  // from the file.
  TModelTestVault Other;
  ASSERT_EQ(PassImportOfCSV(Table).Store(Other.DB()).Entries, 2);
  TImportedVault Stored(Other.DB());
  EXPECT_EQ(Stored.GroupPaths(), QStringList({"Internet", "Internet/Mail", "Internet/Shops"}));
  TPassEntry& Web = Stored.Entry("Web mail");
  EXPECT_EQ(Stored.GroupsOf(Web), QStringList({"Internet/Mail", "Internet/Shops"}));
  EXPECT_EQ(Web.GetFieldByID(899), "first\r\n\r\nthird");
  EXPECT_EQ(Stored.GroupsOf(Stored.Entry("Portal")), QStringList({"Internet"}));
}

// A to-do's path names all its parents, whichever of them the exported list holds.
TEST_F(CSVExportTest, AToDosPathNamesItsParentsThoughTheExportLeftThemOut)
{
  int64_t idHome = 0, idGarden = 0, idRake = 0;
  {
    TToDoList ToDos(Vault.DB());
    TToDo* Home = ToDos.AddNew();
    Home->SetTitle("Home");
    TToDo* Garden = ToDos.AddNew();
    Garden->SetTitle("Garden");
    Garden->SetidParent(Home->GetidItem());
    TToDo* Rake = ToDos.AddNew();
    Rake->SetTitle("Rake");
    Rake->SetidParent(Garden->GetidItem());
    ToDos.Store(false);
    // The ids are copied out because the cases below need them after the list has gone out of
    // scope.
    idHome = Home->GetidItem();
    idGarden = Garden->GetidItem();
    idRake = Rake->GetidItem();
  }
  struct Case
  {
    const char* What;
    QList<int64_t> Exported;
    QStringList Paths;  // in the order of Exported
  } Cases[] = {
    {"the whole tree", {idHome, idGarden, idRake}, {"\\", "\\Home\\", "\\Home\\Garden\\"}},
    {"the deepest alone", {idRake}, {"\\Home\\Garden\\"}},
    {"a child without its parent", {idGarden}, {"\\Home\\"}},
  };
  for (const Case& C : Cases)
  {
    SCOPED_TRACE(C.What);
    TToDoView View(Vault.DB(), TToDoView::ModuleViewID);
    View.Load(0);
    TFieldList& Columns = View.GetFields();
    if (Columns.IndexOfField(398) < 0)
      Columns.AddNew()->FidField = 398;
    // With 398 as the only visible column, the path is field 0 of each row.
    for (int I = 0; I < Columns.Count(); ++I)
      Columns.Get(I)->SetVisible(Columns.Get(I)->FidField == 398);
    TToDoList& List = View.GetToDos();
    // Each Load adds one to-do, so the list holds just the exported ones. For Rake alone the path
    // must still read \Home\Garden\, although neither parent is in the list. A path ends at the
    // parent, so Home itself gives a single backslash.
    for (int64_t ID : C.Exported)
      List.Load(QString::number(ID));
    const QString File = Dir.File("todos.csv");
    ASSERT_EQ(CSVExport(View, List, File, u';'), C.Exported.size());
    const std::vector<QStringList> Rows = PythonRows(File, u';');
    ASSERT_EQ(Rows.size(), size_t(C.Exported.size() + 1));
    QStringList Paths;
    // Starts at 1 to skip the caption line.
    for (size_t Row = 1; Row < Rows.size(); ++Row)
      Paths << Rows[Row].value(0);
    EXPECT_EQ(Paths, C.Paths);
  }
}

TEST(CSVFieldTest, QuotesOnlyWhatNeedsIt)
{
  struct TCase
  {
    const char* Value;
    QChar Delimiter;
    const char* Expected;
  };
  // Quotes are added for the delimiter in use, a quote, or either line break character; an inner
  // quote is doubled. So a;b is quoted for the semicolon but stays bare for the comma, and padding
  // spaces alone need no quotes.
  for (const TCase& Case : {TCase{"a;b", u';', "\"a;b\""}, TCase{"a;b", u',', "a;b"}, TCase{"", u',', ""},
                            TCase{"say \"hi\"", u',', "\"say \"\"hi\"\"\""}, TCase{"one\ntwo", u',', "\"one\ntwo\""},
                            TCase{"cr\r", u',', "\"cr\r\""}, TCase{" padded ", u',', " padded "}})
    EXPECT_EQ(CSVField(Case.Value, Case.Delimiter), Case.Expected) << Case.Value;
  // German writes decimals with a comma, which would clash with a comma between values.
  EXPECT_EQ(RegionalListSeparator(QLocale(QLocale::German)), u';');
  EXPECT_EQ(RegionalListSeparator(QLocale(QLocale::English, QLocale::UnitedStates)), u',');
}
}
