/*
 * Checks a text table that is loaded from bytes, walked record by record and saved again. A test
 * loads a short literal, moves the current record with SetRecordNumber and then reads or sets
 * fields, which refer to that record. Results are compared either as one flat string, where a
 * shifted or missing value shows at once, or as the complete saved bytes, where quoting, line ends
 * and the byte order mark count too.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "services/textdb/TextDB.h"

namespace
{
// The values of every record, "|" between values and "/" between records.
QString Dump(TTextDB& Table)
{
  // A table without records reports a count of -1, so the loop does not run and the result is
  // empty.
  QStringList Records;
  for (int I = 0; I < Table.GetRecordCount(); ++I)
  {
    // Fields give the values of the current record, so the position has to move first; afterwards
    // the table stays on its last record.
    Table.SetRecordNumber(I);
    QStringList Values;
    for (int F = 0; F < Table.GetFieldCount(); ++F)
      Values << Table.GetField(F)->AsString();
    Records << Values.join('|');
  }
  return Records.join('/');
}

QByteArray Saved(const TTextDB& Table)
{
  QBuffer Out;
  Out.open(QIODevice::WriteOnly);
  Table.SaveToStream(Out);
  return Out.data();
}
}

TEST(TextDBTest, ReadsFieldsAndRecordsByTheSeparatorTheHeaderShows)
{
  // Preset is set before the load, Separator is what must hold after it. In the first row the
  // comma gives way to the header's semicolon, and the header's closing separator adds no seventh
  // field. In the short record the missing B and C read as empty, which gives 1||.
  const struct
  {
    const char* Name;
    QChar Preset;
    QByteArray Text;
    QChar Separator;
    QStringList Fields;
    QString Records;
  } Cases[] = {
    {"trailing separator, comma preset", ',', "\xEF\xBB\xBF" "ID;LastChanged;Name;Color;IsPrivate;ReadOnly;\r\n1;x;a b;3;0;1;\r\n",
     ';', {"ID", "LastChanged", "Name", "Color", "IsPrivate", "ReadOnly"}, "1|x|a b|3|0|1"},
    {"tab preset", '\t', "Name\tText\nEurope/Berlin\ta;b,c\n", '\t', {"Name", "Text"}, "Europe/Berlin|a;b,c"},
    {"short record", ';', "A;B;C;\r\n1;\r\n", ';', {"A", "B", "C"}, "1||"},
    {"quoted line break", ';', "A;B;\r\n\"one\r\ntwo\";x;\r\n\"q\"\"uote\";y;\r\n", ';', {"A", "B"},
     "one\r\ntwo|x/q\"uote|y"},
    {"text after a closing quote is dropped", ';', "A;B;\n\"ab\"cd;e;\n", ';', {"A", "B"}, "ab|e"},
    // The quote never closes: the rest of the line is the value, with the separator the load
    // put after it.
    {"unclosed quote reads raw", ';', "A;\n\"open;\n", ';', {"A"}, "\"open;;"},
    {"two adjacent separators name a field ''", ';', "A;;B\n1;2;3\n", ';', {"A", "", "B"}, "1|2|3"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTextDB Table;
    Table.SetSeparator(Case.Preset);
    Table.LoadFromBytes(Case.Text);
    EXPECT_EQ(Table.Separator(), Case.Separator);
    QStringList Fields;
    for (int F = 0; F < Table.GetFieldCount(); ++F)
      Fields << Table.GetField(F)->Name();
    EXPECT_EQ(Fields, Case.Fields);
    EXPECT_EQ(Dump(Table), Case.Records);
  }
}

TEST(TextDBTest, AnEmptyTextHasNoRecordsAndBadNamesAndNumbersAreRefused)
{
  TTextDB Table;
  Table.LoadFromBytes({});
  EXPECT_EQ(Table.GetRecordCount(), -1);
  EXPECT_EQ(Table.GetFieldCount(), 0);

  Table.LoadFromBytes("ID;Name;\n5;x;\nabc;y;\n");
  EXPECT_EQ(Table.FindField("Missing"), nullptr);
  EXPECT_EQ(Table.IndexOfField("Name"), 1);
  try
  {
    Table.FieldByName("Missing");
    ADD_FAILURE() << "no error";
  }
  catch (const ETextDBError& E)
  {
    EXPECT_EQ(E.Message(), "Field 'Missing' not found");
  }
  Table.SetRecordNumber(-1);  // the current one: nothing happens
  for (const int Bad : {2, -2})
    EXPECT_THROW(Table.SetRecordNumber(Bad), ETextDBError);
  Table.SetRecordNumber(0);
  EXPECT_EQ(Table.FieldByName("ID")->GetAsInt64(), 5);
  Table.SetRecordNumber(1);
  EXPECT_EQ(Table.FieldByName("ID")->GetAsInteger(), 0) << "not a number reads as 0";
  // Record 1 is current now, so -1 is a real move and is refused, unlike right after the load.
  EXPECT_THROW(Table.SetRecordNumber(-1), ETextDBError);
}

TEST(TextDBTest, AChangedFieldRewritesItsRecordQuotedWhereNeeded)
{
  TTextDB Table;
  Table.LoadFromBytes("\xEF\xBB\xBF" "A;B;C;\r\n\"say \"\"hi\"\"\";plain;x;\r\nother;line;y;\r\n");
  Table.SetRecordNumber(0);
  const QByteArray Before = Saved(Table);
  Table.FieldByName("B")->SetAsString("plain");
  EXPECT_EQ(Saved(Table), Before) << "an equal value changes nothing";
  // A space alone needs no quotes; the separator and line break set below do.
  Table.FieldByName("C")->SetAsString("with space");
  Table.SetRecordNumber(1);
  Table.FieldByName("B")->SetAsString("a;b\r\nc");
  EXPECT_EQ(Saved(Table), "\xEF\xBB\xBF" "A;B;C;\r\n\"say \"\"hi\"\"\";plain;with space;\r\nother;\"a;b\r\nc\";y;\r\n");
  Table.SetRecordNumber(0);
  EXPECT_EQ(Table.FieldByName("A")->AsString(), "say \"hi\"");
  Table.SetRecordNumber(1);
  EXPECT_EQ(Table.FieldByName("B")->AsString(), "a;b\r\nc");
}

TEST(TextDBTest, FindRecordMatchesAValueFollowedByTheSeparator)
{
  TTextDB Table;
  Table.SetSeparator(';');
  Table.LoadFromBytes("Code;Lang;Region\naf_ZA;af-ZA;za\nde_DE;de-DE;de;\n");
  // The first argument is the field's index, and a match in another column does not count: de-DE
  // stands in field 1, so the search in field 0 gives -1.
  EXPECT_EQ(Table.FindRecord(1, "af-ZA"), 0);
  EXPECT_EQ(Table.FindRecord(2, "za"), -1) << "no separator after the last value";
  EXPECT_EQ(Table.FindRecord(2, "de"), 1);
  EXPECT_EQ(Table.FindRecord(0, "de-DE"), -1);
}
