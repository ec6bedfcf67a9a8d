#include <gtest/gtest.h>
#include <map>

#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/text/StringUtils.h"
#include "model/exchange/CSVTable.h"
#include "model/types/PassEntryField.h"

namespace
{
// The table's records as text: values joined by "|", records by "/".
QString Records(const TCSVTable& Table)
{
  QStringList Rows;
  for (int R = 0; R < Table.RecordCount(); ++R)
  {
    QStringList Values;
    for (int C = 0; C < Table.ColumnCount(); ++C)
      Values << Table.Value(R, C);
    Rows << Values.join(u'|');
  }
  return Rows.join(u'/');
}

struct TDetectCase
{
  const char* Name;
  const char* Text;
  char Expected;
};

class CSVDelimiterTest : public ::testing::TestWithParam<TDetectCase>
{
};

TEST_P(CSVDelimiterTest, DetectsTheCandidateThatEveryLineHasEquallyOften)
{
  const QStringList Lines = TextToLines(QString::fromUtf8(GetParam().Text));
  EXPECT_EQ(TryToDetectDelimiter(Lines, u'#'), QChar(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Files, CSVDelimiterTest,
                         ::testing::Values(
                           // Lines with different numbers of semicolons but the same number of commas get the comma.
                           TDetectCase{"CommaKeptOverMoreSemicolons", "a;b;c,d\r\ne,f;g\r\n", ','},
                           // A delimiter inside quotes does not count.
                           TDetectCase{"QuotedSemicolonsIgnored", "\"a;b\";c\r\n\"d;e;f\";g\r\n", ';'},
                           // One line: the candidate that occurs most often outside quotes.
                           TDetectCase{"OneLineMostOften", "a.b.c.d,e,f\r\n", '.'},
                           // Equal counts: the earlier candidate wins.
                           TDetectCase{"TieGoesToTheEarlierCandidate", "a;b\tc\r\n", ';'},
                           TDetectCase{"ExportWithTrailingDelimiters", "\xEF\xBB\xBFTitle;User;\r\nx;y;\r\n", ';'},
                           // A blank line fails every candidate: the default stays.
                           TDetectCase{"BlankLineFallsBackToDefault", "a,b\r\n\r\nc,d\r\n", '#'},
                           // The lines of a quoted value, a blank one among them, are one record.
                           TDetectCase{"QuotedLinesAreOneRecord", "a,\"b;\r\n\r\nc;d\",e\r\nf,g,h\r\n", ','},
                           TDetectCase{"EmptyFileKeepsDefault", "", '#'},
                           TDetectCase{"NoCandidateKeepsDefault", "abc\r\ndef\r\n", '#'}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TParseCase
{
  const char* Name;
  const char* Text;
  bool Captions;
  const char* Expected;  // Records()
  int Columns;
};

class CSVParseTest : public ::testing::TestWithParam<TParseCase>
{
};

TEST_P(CSVParseTest, ReadsRecordsColumnByColumn)
{
  TCSVTable Table;
  Table.Load(TextToLines(QString::fromUtf8(GetParam().Text)), u',', GetParam().Captions);
  EXPECT_EQ(Records(Table), QString::fromUtf8(GetParam().Expected));
  EXPECT_EQ(Table.ColumnCount(), GetParam().Columns);
}

INSTANTIATE_TEST_SUITE_P(
  Values, CSVParseTest,
  ::testing::Values(TParseCase{"TrailingDelimiterMakesNoColumn", "a,b,\r\nc,d,\r\n", false, "a|b/c|d", 2},
                    TParseCase{"BlankLinesAreDropped", "a,b\r\n\r\nc,d\r\n", false, "a|b/c|d", 2},
                    TParseCase{"QuotedLineBreakSpansLines", "\"one\r\ntwo\",x\r\ny,z\r\n", false, "one\r\ntwo|x/y|z",
                               2},
                    TParseCase{"BlankLineInsideQuotesIsKept", "\"one\r\n\r\ntwo\",x\r\n", false, "one\r\n\r\ntwo|x", 2},
                    TParseCase{"DoubledQuoteIsOneQuote", "\"say \"\"hi\"\"\",b\r\n", false, "say \"hi\"|b", 2},
                    // (A second record keeps the column: one empty in every record is dropped.)
                    TParseCase{"TwoQuotesAloneAreEmpty", "a,\"\",c\r\nd,e,f\r\n", false, "a||c/d|e|f", 3},
                    TParseCase{"DelimiterInsideQuotes", "\"a,b\",c\r\n", false, "a,b|c", 2},
                    // What follows a closing quote up to the next delimiter is dropped.
                    TParseCase{"TextAfterClosingQuoteDropped", "\"a\"junk,b\r\n", false, "a|b", 2},
                    TParseCase{"UnterminatedKeepsOpeningQuote", "x,\"abc\r\n", false, "x|\"abc", 2},
                    TParseCase{"ValuesAreNotTrimmed", " a , b \r\n", false, " a | b ", 2},
                    TParseCase{"ShortRecordsReadEmpty", "a,b,c\r\nd\r\n", false, "a|b|c/d||", 3},
                    // A column with a value in the caption line only goes.
                    TParseCase{"ColumnWithOnlyACaptionGoes", "Title,Extra,User\r\nt1,,u1\r\n", true, "t1|u1", 2},
                    TParseCase{"CaptionLineIsNoRecord", "Title,User\r\nt,u\r\n", true, "t|u", 2},
                    TParseCase{"EmptyFileGivesNothing", "\r\n\r\n", true, "", 0},
                    TParseCase{"IdenticalRecordsStayTwo", "a,b\r\na,b\r\n", false, "a|b/a|b", 2}),
  [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CSVTableTest, CaptionsNameTheColumnsThatAreImported)
{
  TCSVTable Table;
  Table.Load({"Title,Extra,User", "t1,,u1"}, u',', true);
  EXPECT_EQ(Table.Captions(), QStringList({"Title", "User"}));
  EXPECT_TRUE(Table.HasCaption());
  Table.SetCaption(0, QString());
  Table.SetCaption(1, QString());
  EXPECT_FALSE(Table.HasCaption());
  EXPECT_EQ(Table.UncaptionedCount(), 2);
  // Without the caption line every column starts unmapped.
  Table.Load({"Title,User", "t1,u1"}, u',', false);
  EXPECT_EQ(Table.UncaptionedCount(), 2);
}

TEST(CSVTableTest, CaptionsMapToNotesTagsOrFieldsByName)
{
  ZelkTest::TTestLanguage Language{225, 226};
  TCSVTable Table;
  Table.Load({"Title,T226,T225,Skipped,PIN", "t1,a note,red blue,x,", "t2,,,y,42"}, u',', true);
  Table.SetCaption(3, QString());
  const TPassImport Import = PassImportOfCSV(Table);
  ASSERT_EQ(Import.Entries().size(), 2u);
  const TPassImport::TEntry& First = Import.Entries()[0];
  EXPECT_EQ(First.Values, (std::vector<std::pair<int32_t, QString>>{{PassField::Notes, "a note"}}));
  EXPECT_EQ(First.Tags, "red blue");
  // Empty values set nothing; an unmapped column gives nothing.
  EXPECT_EQ(First.NamedValues, (std::vector<std::pair<QString, QString>>{{"Title", "t1"}}));
  const TPassImport::TEntry& Second = Import.Entries()[1];
  EXPECT_EQ(Second.NamedValues, (std::vector<std::pair<QString, QString>>{{"Title", "t2"}, {"PIN", "42"}}));
  EXPECT_EQ(Second.Group, -1);
}

// Another program's captions find the vault's fields by their usual names: the title, user
// name, password and URL by the vault's own names, notes, tags and groups by their texts; the
// columns other programs keep for themselves get none; a caption that names a field of the
// vault, or none that is known, stays.
TEST(CSVTableTest, OtherProgramsCaptionsFindTheVaultsFields)
{
  ZelkTest::TTestLanguage Language{220, 225, 226};
  const std::map<int32_t, QString> Stock = {{PassField::Title, "Title"},
                                            {PassField::UserName, "User name"},
                                            {PassField::Password, "Password"},
                                            {PassField::URL, "URL"}};
  const QStringList FieldNames = {"Title", "User name", "Password", "URL", "Notes", "PIN"};
  const auto FieldName = [&Stock](int32_t idField) { return Stock.at(idField); };
  const struct
  {
    const char* Program;
    QStringList Captions;
    QStringList Expected;
  } Cases[] = {
    {"KeePassXC",
     {"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP", "Icon", "Last Modified", "Created"},
     {"T220", "Title", "User name", "Password", "URL", "Notes", "TOTP", "", "", ""}},
    {"Bitwarden",
     {"folder", "favorite", "type", "name", "notes", "fields", "reprompt", "login_uri", "login_username",
      "login_password", "login_totp"},
     {"T220", "", "", "Title", "T226", "fields", "", "URL", "User name", "Password", "login_totp"}},
    {"browser", {"name", "url", "username", "password", "note"}, {"Title", "URL", "User name", "Password", "T226"}},
    {"LastPass",
     {"url", "username", "password", "totp", "extra", "name", "grouping", "fav"},
     {"URL", "User name", "Password", "totp", "T226", "Title", "T220", ""}},
    {"own fields and tags", {"PIN", " E-Mail ", "Tags"}, {"PIN", "User name", "T225"}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Program);
    TCSVTable Table;
    QStringList Values;
    for (qsizetype I = 0; I < Case.Captions.size(); ++I)
      Values << "v";
    Table.Load({Case.Captions.join(u','), Values.join(u',')}, u',', true);
    Table.MatchCaptions(FieldNames, FieldName);
    EXPECT_EQ(Table.Captions(), Case.Expected);
  }
}

// A group path column puts each entry into its group, made as needed; a top group that every
// path begins with is the other program's own and is left out.
TEST(CSVTableTest, AGroupPathColumnRebuildsTheGroups)
{
  ZelkTest::TTestLanguage Language{220};
  const auto Paths = [](const TPassImport& Import) {
    QStringList Result;
    for (const TPassImport::TEntry& Entry : Import.Entries())
    {
      QStringList Names;
      for (int Group = Entry.Group; Group >= 0; Group = Import.Groups()[Group].Parent)
        Names.prepend(Import.Groups()[Group].Name);
      Result << Names.join(u'/');
    }
    return Result;
  };
  const auto Other = [](const TPassImport& Import) {
    QStringList Result;
    for (const TPassImport::TEntry& Entry : Import.Entries())
      Result << QString::number(Entry.OtherGroups.size());
    return Result;
  };
  // Another program's "Group" column: its common top group is that program's own.
  TCSVTable Table;
  Table.Load({"Group,Title", "Root,top", "Root/Bank,savings", "Root/Internet/Mail,web mail", "Root/Bank,current"}, u',',
             true);
  Table.MatchCaptions({}, [](int32_t) { return QString(); });
  ASSERT_TRUE(Table.ForeignGroupPaths());
  TPassImport Import = PassImportOfCSV(Table);
  EXPECT_EQ(Paths(Import), (QStringList{"", "Bank", "Internet/Mail", "Bank"}));
  EXPECT_EQ(Import.Groups().size(), 3u) << "Bank, Internet and Mail, each once";

  // The program's own column keeps every group from the top, several to an entry.
  Table.Load({"T220,Title", "Work,a", "Home / Mail,b", ",c", "\"Work/Mail, Home / Mail\",d", "\"Work, Work\",e"}, u',',
             true);
  EXPECT_FALSE(Table.ForeignGroupPaths());
  Import = PassImportOfCSV(Table);
  EXPECT_EQ(Paths(Import), (QStringList{"Work", "Home/Mail", "", "Work/Mail", "Work"}));
  EXPECT_EQ(Other(Import), (QStringList{"0", "0", "0", "1", "0"}));
  EXPECT_EQ(Import.Groups()[Import.Entries()[3].OtherGroups[0]].Name, "Mail");
}
}
