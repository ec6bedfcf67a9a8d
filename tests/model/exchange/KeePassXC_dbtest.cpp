#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "ImportedVault.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/text/StringUtils.h"
#include "model/exchange/CSVTable.h"
#include "model/exchange/ImportFile.h"
#include "model/exchange/KeePassImport.h"
#include "model/types/PassEntryField.h"

using namespace ZelkTest;

// Files written by another password program from a database this test builds with its command
// line tool: what that program exports must arrive unchanged.
namespace
{
const QByteArray Seed = R"(<?xml version="1.0" encoding="UTF-8"?>
<KeePassFile><Meta><Generator>test</Generator></Meta><Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID>
<Name>Passwords</Name><Group><UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID><Name>Bank</Name>
<Entry><UUID>AAAAAAAAAAAAAAAAAAAAAw==</UUID><Tags>finance;online banking</Tags>
<Times><CreationTime>2019-05-01T10:30:00Z</CreationTime></Times>
<String><Key>Title</Key><Value>Savings</Value></String>
<String><Key>UserName</Key><Value>alice</Value></String><String><Key>Password</Key><Value>p&amp;w&lt;1</Value></String>
<String><Key>PIN</Key><Value ProtectInMemory="True">4711</Value></String>
<String><Key>IBAN</Key><Value ProtectInMemory="True">DE02 1203 0000 0000 2020 51</Value></String>
<String><Key>CVV</Key><Value ProtectInMemory="True">123</Value></String>
<String><Key>Recovery code</Key><Value ProtectInMemory="True">r-e-c</Value></String>
<String><Key>Branch</Key><Value>Main street</Value></String>
<String><Key>Notes</Key><Value>first line

third line after a blank one</Value></String></Entry></Group></Group></Root></KeePassFile>
)";
// The stored entry's note, line breaks made CR LF.
const QString SavingsNote = QStringLiteral("first line\r\n\r\nthird line after a blank one");
// The entry's own fields: the four the file protects in memory and one it does not.
struct TCustomField
{
  const char* Name;
  const char* Value;
  bool Masked;
};
const TCustomField SavingsFields[] = {{"PIN", "4711", true},
                                      {"IBAN", "DE02 1203 0000 0000 2020 51", true},
                                      {"CVV", "123", true},
                                      {"Recovery code", "r-e-c", true},
                                      {"Branch", "Main street", false}};

class KeePassXCTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Tool = QStandardPaths::findExecutable("keepassxc-cli");
    ASSERT_FALSE(Tool.isEmpty()) << "keepassxc-cli is missing: scripts/install-deps installs keepassxc";
    Database = Dir.File("made.kdbx");
    WriteFile(Dir.File("seed.xml"), Seed);
    Binary = RandomBytes(3000, 11);
    Text = QByteArray("compressible line of text\n").repeated(4000);
    WriteFile(Dir.File("random.bin"), Binary);
    WriteFile(Dir.File("text.txt"), Text);
    Run({"import", "-p", "-t", "100", Dir.File("seed.xml"), Database}, "pw\npw\n");
    Run({"mkdir", Database, "Internet"}, "pw\n");
    Run({"mkdir", Database, "Internet/Mail"}, "pw\n");
    Run({"add", "-p", "-u", "bob, \"the\" user", "--url", "https://mail.example", "--notes",
         QString::fromUtf8("line one\nline two é"), Database, "Internet/Mail/Web mail"},
        "pw\nsecret \"q\" ;,x\n");
    Run({"attachment-import", Database, "Internet/Mail/Web mail", "random one.bin", Dir.File("random.bin")}, "pw\n");
    Run({"attachment-import", Database, "Internet/Mail/Web mail", "text.txt", Dir.File("text.txt")}, "pw\n");
  }

  QByteArray Run(const QStringList& Arguments, const QByteArray& Input)
  {
    QProcess Process;
    Process.start(Tool, Arguments);
    Process.write(Input);
    Process.closeWriteChannel();
    EXPECT_TRUE(Process.waitForFinished(60000));
    EXPECT_EQ(Process.exitCode(), 0) << Arguments.join(' ').toStdString() << ": "
                                     << Process.readAllStandardError().toStdString();
    return Process.readAllStandardOutput();
  }
  QString Export(const char* Format)
  {
    const QString File = Dir.File(QStringLiteral("export.") + Format);
    WriteFile(File, Run({"export", "-f", Format, Database}, "pw\n"));
    WriteFile(ArtifactPath(QStringLiteral("keepassxc-export.") + Format), ReadFile(File));
    return File;
  }

  TTestLanguage Language{220, 225, 226, 6851, 6852, 6853, 6855};
  TModelTestVault Vault;
  TempDir Dir;
  QString Tool;
  QString Database;
  QByteArray Binary;
  QByteArray Text;
};

TEST_F(KeePassXCTest, ItsXmlExportImportsWithTreeValuesCustomFieldsAndAttachmentBytes)
{
  const QString File = Export("xml");
  ASSERT_TRUE(ReadFile(File).contains("Compressed=\"True\""));
  EXPECT_EQ(PassImportKeePassXML(Vault.DB(), File).Entries, 2);
  {
    TImportedVault Stored(Vault.DB());
    // The database's top group is the top of the tree, not a group of its own.
    EXPECT_EQ(Stored.GroupPaths(), QStringList({"Bank", "Internet", "Internet/Mail"}));
    TPassEntry& Savings = Stored.Entry("Savings");
    EXPECT_EQ(Stored.GroupsOf(Savings), QStringList({"Bank"}));
    EXPECT_EQ(Savings.GetFieldByID(PassField::UserName), "alice");
    EXPECT_EQ(Savings.GetFieldByID(PassField::Password), "p&w<1");
    EXPECT_EQ(Savings.GetFieldByID(PassField::Notes), SavingsNote);
    // The vault's tags hold no blank: the tag of two words stays one tag.
    EXPECT_EQ(Savings.GetTagList(), QStringList({"finance", "online_banking"}));
    EXPECT_EQ(Savings.FCreated.ToQDateTime().toUTC(), QDateTime(QDate(2019, 5, 1), QTime(10, 30), Qt::UTC));
    // Every value of its own fields arrives; the protected ones are masked fields; the new
    // fields follow the stock ones.
    TPassEntryFieldList Fields(Vault.DB());
    const int TitleAt = Fields.IndexOfField(PassField::Title);
    for (const TCustomField& Custom : SavingsFields)
    {
      SCOPED_TRACE(Custom.Name);
      EXPECT_EQ(Stored.Field(Savings, Custom.Name), Custom.Value);
      const int At = Fields.IndexOfFieldByName(Custom.Name);
      ASSERT_GE(At, 0);
      EXPECT_EQ(static_cast<TPassEntryField*>(Fields.Items(At))->GetMasked(), Custom.Masked);
      EXPECT_GT(At, TitleAt);
      EXPECT_LT(At, Fields.EnabledCount());
    }
    TPassEntry& Mail = Stored.Entry("Web mail");
    EXPECT_EQ(Stored.GroupsOf(Mail), QStringList({"Internet/Mail"}));
    EXPECT_EQ(Mail.GetFieldByID(PassField::UserName), "bob, \"the\" user");
    EXPECT_EQ(Mail.GetFieldByID(PassField::Password), "secret \"q\" ;,x");
    EXPECT_EQ(Mail.GetFieldByID(PassField::URL), "https://mail.example");
    EXPECT_EQ(Mail.GetFieldByID(PassField::Notes), QString::fromUtf8("line one\r\nline two é"));
    const auto Files = Stored.Attachments(Mail);
    ASSERT_EQ(Files.size(), 2u);
    EXPECT_EQ(Files.at("random one.bin"), Binary);
    EXPECT_EQ(Files.at("text.txt"), Text);
  }
  EXPECT_EQ(PassImportKeePassXML(Vault.DB(), File).Entries, 2);
  TImportedVault Again(Vault.DB());
  EXPECT_EQ(Again.GroupPaths(), QStringList({"Bank", "Internet", "Internet/Mail"}));
  EXPECT_EQ(Again.MemberCount("Internet/Mail"), 2);
}

// The program's CSV export imports by its captions alone: its user names land in the vault's
// user name field, its group paths rebuild the groups, and its icon and date columns make no
// fields.
TEST_F(KeePassXCTest, ItsCsvExportImportsByItsCaptionsIntoTheVaultsFieldsAndGroups)
{
  TCSVTable Table;
  Table.Load(TextToLines(ReadImportFile(Export("csv"), TNoMarkEncoding::Utf8ThenAnsi)), u',', true);
  ASSERT_EQ(Table.RecordCount(), 2);
  TPassEntryFieldList Fields(Vault.DB());
  QStringList Names;
  for (int I = 0; I < Fields.Count(); ++I)
    Names << Fields.Items(I)->GetName();
  Table.MatchCaptions(Names, [&Fields](int32_t idField) { return Fields.FindField(idField)->GetName(); });
  const int FieldsBefore = Fields.Count();
  EXPECT_EQ(PassImportOfCSV(Table).Store(Vault.DB()).Entries, 2);
  TImportedVault Stored(Vault.DB());
  TPassEntry& Mail = Stored.Entry("Web mail");
  EXPECT_EQ(Mail.GetFieldByID(PassField::UserName), "bob, \"the\" user");
  EXPECT_EQ(Mail.GetFieldByID(PassField::Password), "secret \"q\" ;,x");
  EXPECT_EQ(Mail.GetFieldByID(PassField::URL), "https://mail.example");
  // The program writes LF inside the quoted note; the reader keeps the two lines.
  EXPECT_EQ(Mail.GetFieldByID(PassField::Notes), QString::fromUtf8("line one\r\nline two é"));
  TPassEntry& Savings = Stored.Entry("Savings");
  EXPECT_EQ(Savings.GetFieldByID(PassField::UserName), "alice");
  EXPECT_EQ(Savings.GetFieldByID(PassField::Password), "p&w<1");
  // The blank line inside the quoted note is part of it.
  EXPECT_EQ(Savings.GetFieldByID(PassField::Notes), SavingsNote);
  // The database's top group is the top of the tree, as in the XML import.
  EXPECT_EQ(Stored.GroupPaths(), QStringList({"Bank", "Internet", "Internet/Mail"}));
  EXPECT_EQ(Stored.GroupsOf(Mail), QStringList({"Internet/Mail"}));
  EXPECT_EQ(Stored.GroupsOf(Savings), QStringList({"Bank"}));
  TPassEntryFieldList After(Vault.DB());
  QStringList Added;
  for (int I = 0; I < After.Count(); ++I)
    if (!Names.contains(After.Items(I)->GetName()))
      Added << After.Items(I)->GetName();
  EXPECT_LE(After.Count() - FieldsBefore, 1) << Added.join(", ").toStdString();
  for (const char* Kept : {"Username", "Group", "Icon", "Created", "Last Modified", "Title", "Notes"})
    EXPECT_FALSE(Added.contains(Kept)) << Kept;
}
}
