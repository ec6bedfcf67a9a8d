#include <gtest/gtest.h>

#include <zlib.h>

#include "TestSupport.h"
#include "foundation/text/XMLDocument.h"
#include "model/exchange/GZip.h"
#include "model/exchange/KeePassImport.h"
#include "model/types/PassEntryField.h"

using namespace ZelkTest;

namespace
{
using TValues = std::vector<std::pair<int32_t, QString>>;
using TNamed = std::vector<std::pair<QString, QString>>;

QString GroupText(const TPassImport& Import)
{
  QStringList Groups;
  for (const TPassImport::TGroup& Group : Import.Groups())
    Groups << QStringLiteral("%1<%2").arg(Group.Name).arg(Group.Parent);
  return Groups.join(u',');
}

TPassImport ReadFixture(const char* Name)
{
  return ReadKeePassXML(ReadFile(FixturePath(QStringLiteral("model/exchange/fixtures/") + Name)));
}

TEST(KeePassImportTest, Version2ReadsTheTreeBelowTheTopGroupWithFieldsAndAttachments)
{
  const TPassImport Import = ReadFixture("keepass2.xml");
  // The top group is not imported; a second "Internet" at the same place is the first one.
  EXPECT_EQ(GroupText(Import), "Internet<-1,Shops<0,Empty<-1");
  ASSERT_EQ(Import.Entries().size(), 4u);  // history copies are no entries

  const TPassImport::TEntry& Loose = Import.Entries()[0];
  EXPECT_EQ(Loose.Group, -1);
  EXPECT_EQ(Loose.Values, (TValues{{PassField::Title, "Loose"}}));
  // Keys are exact: "title" is a field of its own.
  EXPECT_EQ(Loose.NamedValues, (TNamed{{"title", "lower-case key"}}));

  const TPassImport::TEntry& Mail = Import.Entries()[1];
  EXPECT_EQ(Mail.Group, 0);
  EXPECT_EQ(Mail.Values, (TValues{{PassField::Title, "Mail & more"},
                                  {PassField::UserName, "alice"},
                                  {PassField::Password, "p<w>\"1"},
                                  {PassField::URL, "https://mail.example"},
                                  {PassField::Notes, "first line\r\nsecond line"}}));
  EXPECT_EQ(Mail.NamedValues, (TNamed{{"PIN", "4711"}}));
  ASSERT_EQ(Mail.Attachments.size(), 4u);
  // A reference into the shared binaries, compressed and not, an inline value, an empty one.
  EXPECT_EQ(Mail.Attachments[0].FileName, "shared.bin");
  QByteArray Shared;
  for (int I = 0; I < 20; ++I)
    Shared += QByteArray("shared attachment \x00\x01\x02 bytes\n", 28);
  EXPECT_EQ(Mail.Attachments[0].Data, Shared);
  EXPECT_EQ(Mail.Attachments[1].Data, "raw shared");
  EXPECT_EQ(Mail.Attachments[2].FileName, "../../etc/inline.txt");
  EXPECT_EQ(Mail.Attachments[2].Data, "inline bytes");
  EXPECT_EQ(Mail.Attachments[3].FileName, "empty.dat");
  EXPECT_TRUE(Mail.Attachments[3].Data.isEmpty());

  EXPECT_EQ(Import.Entries()[2].Group, 1);
  EXPECT_EQ(Import.Entries()[3].Group, 0);
}

TEST(KeePassImportTest, Version1BuildsGroupPathsFromTreeAndGroup)
{
  const TPassImport Import = ReadFixture("keepass1.xml");
  // "Internet" + "Mail"; " Internet.Mail" + "Archive " (blanks around the whole path dropped); "Bank".
  EXPECT_EQ(GroupText(Import), "Internet<-1,Mail<0,Archive<1,Bank<-1");
  ASSERT_EQ(Import.Entries().size(), 4u);
  const TPassImport::TEntry& Web = Import.Entries()[0];
  EXPECT_EQ(Web.Group, 1);
  EXPECT_EQ(Web.Values, (TValues{{PassField::Title, "Web mail"},
                                 {PassField::UserName, "bob"},
                                 {PassField::Password, "s&cret"},
                                 {PassField::URL, "https://mail.example"},
                                 {PassField::Notes, "one\r\ntwo"}}));
  EXPECT_EQ(Import.Entries()[1].Group, 2);
  EXPECT_EQ(Import.Entries()[2].Group, 3);
  EXPECT_EQ(Import.Entries()[3].Group, -1);
}

TEST(KeePassImportTest, OtherRootsImportNothingAndBrokenFilesRaise)
{
  EXPECT_TRUE(ReadKeePassXML("<Database><Entry/></Database>").Entries().empty());
  EXPECT_TRUE(ReadKeePassXML("<KeePassFile><Meta/></KeePassFile>").Entries().empty());
  EXPECT_THROW(ReadKeePassXML("<KeePassFile><Root><Group>"), EXMLException);
}

TEST(KeePassImportTest, ASharedBinaryThatDoesNotInflateRefusesTheFile)
{
  const QByteArray Xml = "<KeePassFile><Meta><Binaries><Binary ID=\"0\" Compressed=\"True\">bm90IGd6aXA=</Binary>"
                         "</Binaries></Meta><Root><Group><Name>R</Name></Group></Root></KeePassFile>";
  EXPECT_THROW(ReadKeePassXML(Xml), EGZipError);
}
}
