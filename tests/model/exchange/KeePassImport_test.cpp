#include <gtest/gtest.h>

#include <QDateTime>
#include <zlib.h>

#include "ScopedTimeZone.h"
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
TEST(KeePassImportTest, PartsAreFoundWhereverTheFileOrdersThem)
{
  // The shared binaries after the tree; a group's name after its entry and subgroup (its
  // first name counts); a group without a name; only the first tree of the first "Root".
  const QByteArray Xml = "<KeePassFile><Root><Group><Name>Top</Name>"
                         "<Group><Entry><String><Key>Title</Key><Value>E1</Value></String>"
                         "<Binary><Key>a.bin</Key><Value Ref=\"7\"/></Binary></Entry>"
                         "<Group><Name>Inner</Name></Group><Name>Outer</Name><Name>Ignored</Name></Group>"
                         "<Group><Name>Outer</Name><Entry><String><Key>Title</Key><Value>E2</Value></String></Entry>"
                         "</Group><Group><Entry/></Group></Group>"
                         "<Group><Name>Second tree</Name><Entry/></Group></Root>"
                         "<Root><Group><Group><Name>Second root</Name></Group></Group></Root>"
                         "<Meta><Binaries><Binary ID=\"7\">cmF3IHNoYXJlZA==</Binary></Binaries></Meta></KeePassFile>"
                         "<KeePassFile><Root><Group><Entry/></Group></Root></KeePassFile>";
  const TPassImport Import = ReadKeePassXML(Xml);
  EXPECT_EQ(GroupText(Import), "Outer<-1,Inner<0,<-1");
  ASSERT_EQ(Import.Entries().size(), 3u);
  EXPECT_EQ(Import.Entries()[0].Group, 0);
  EXPECT_EQ(Import.Entries()[0].Values, (TValues{{PassField::Title, "E1"}}));
  ASSERT_EQ(Import.Entries()[0].Attachments.size(), 1u);
  EXPECT_EQ(Import.Entries()[0].Attachments[0].Data, "raw shared");
  EXPECT_EQ(Import.Entries()[1].Group, 0);
  EXPECT_EQ(Import.Entries()[1].Values, (TValues{{PassField::Title, "E2"}}));
  EXPECT_EQ(Import.Entries()[2].Group, 2);
}

TEST(KeePassImportTest, ABrokenDocumentIsRefusedBeforeAnyBinaryIsInflated)
{
  const QByteArray BadBinary = "<Meta><Binaries><Binary ID=\"0\" Compressed=\"True\">bm90IGd6aXA=</Binary></Binaries></Meta>";
  // The element left open after the document's own one makes the file unreadable as a whole.
  EXPECT_THROW(ReadKeePassXML("<KeePassFile>" + BadBinary + "<Root><Group/></Root></KeePassFile><open>"), EXMLException);
  // Without a tree to import, the shared binaries are not even read.
  EXPECT_TRUE(ReadKeePassXML("<KeePassFile>" + BadBinary + "<Root/></KeePassFile>").Entries().empty());
}
}

// Tags keep their words together, protected strings are marked for masked fields, and the
// creation time is the file's.
TEST(KeePassImportTest, TagsProtectedStringsAndTheCreationTimeAreRead)
{
  const TPassImport Import =
    ReadKeePassXML("<KeePassFile><Root><Group><Entry><Tags>finance; online  banking,,x</Tags>"
                   "<String><Key>PIN</Key><Value ProtectInMemory=\"True\">1</Value></String>"
                   "<String><Key>Branch</Key><Value>2</Value></String>"
                   "<String><Key>Password</Key><Value ProtectInMemory=\"True\">3</Value></String>"
                   "<Times><CreationTime>2019-05-01T10:30:00Z</CreationTime></Times>"
                   "<History><Entry><Tags>old</Tags></Entry></History></Entry></Group></Root></KeePassFile>");
  ASSERT_EQ(Import.Entries().size(), 1u);
  const TPassImport::TEntry& Entry = Import.Entries()[0];
  EXPECT_EQ(Entry.Tags, "finance, online_banking, x");
  EXPECT_EQ(Entry.MaskedNames, QStringList{"PIN"});
  EXPECT_EQ(Entry.NamedValues, (TNamed{{"PIN", "1"}, {"Branch", "2"}}));
  EXPECT_EQ(Entry.Created,
            TDateTime::FromQDateTime(QDateTime(QDate(2019, 5, 1), QTime(10, 30), Qt::UTC).toLocalTime()));
}

// A creation time lands as the local time the system's zone gives it, at either side of a
// change of the zone's offset, at offsets of half and quarter hours, before 1970 and with
// milliseconds; one written without a zone is local already.
TEST(KeePassImportTest, ACreationTimeIsTheLocalTimeOfItsMomentInEveryZone)
{
  const char* const Zones[] = {"Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe", "Asia/Kathmandu", "UTC"};
  const char* const Times[] = {"2022-05-24T09:00:00Z",      "2021-03-28T00:59:59.500Z", "2021-03-28T01:00:00Z",
                               "2021-10-31T00:30:00Z",      "2021-11-07T05:30:00Z",     "2021-04-04T15:00:00Z",
                               "1969-12-31T23:59:59.999Z", "2022-05-24T09:00:00+05:45", "2022-05-24T09:00:00"};
  const auto Read = [](const char* Time) {
    const TPassImport Import = ReadKeePassXML(QByteArray("<KeePassFile><Root><Group><Entry><Times><CreationTime>") +
                                              Time + "</CreationTime></Times></Entry></Group></Root></KeePassFile>");
    return Import.Entries().at(0).Created;
  };
  for (const char* Zone : Zones)
  {
    ScopedTimeZone Scoped(Zone);
    for (const char* Time : Times)
    {
      SCOPED_TRACE(std::string(Zone) + " " + Time);
      EXPECT_EQ(Read(Time).Value(),
                TDateTime::FromQDateTime(QDateTime::fromString(QString::fromLatin1(Time), Qt::ISODate).toLocalTime()).Value());
    }
  }
  // The hour the clocks skip: 01:00 UTC is 03:00 in Berlin that night.
  ScopedTimeZone Berlin("Europe/Berlin");
  EXPECT_EQ(Read("2021-03-28T01:00:00Z").Value(), TDateTime::FromQDate(QDate(2021, 3, 28), QTime(3, 0)).Value());
  EXPECT_EQ(Read("2021-03-28T00:59:59.500Z").Value(),
            TDateTime::FromQDate(QDate(2021, 3, 28), QTime(1, 59, 59, 500)).Value());
}

// A note's line breaks of every kind become CR LF, each one once; a note without any stays as
// it is.
TEST(KeePassImportTest, EveryLineBreakOfANoteBecomesCRLF)
{
  const std::pair<const char*, const char*> Cases[] = {
    {"one line", "one line"},
    {"a\nb", "a\r\nb"},
    {"a&#13;&#10;b", "a\r\nb"},
    {"a&#13;b", "a\r\nb"},
    {"a&#10;&#13;b", "a\r\n\r\nb"},
    {"a&#13;&#13;&#10;b", "a\r\n\r\nb"},
    {"&#10;end&#13;", "\r\nend\r\n"},
  };
  for (const auto& [Text, Note] : Cases)
  {
    SCOPED_TRACE(Text);
    const TPassImport Import = ReadKeePassXML(QByteArray("<KeePassFile><Root><Group><Entry><String><Key>Notes</Key><Value>") +
                                              Text + "</Value></String></Entry></Group></Root></KeePassFile>");
    ASSERT_EQ(Import.Entries().size(), 1u);
    EXPECT_EQ(Import.Entries()[0].Values, (TValues{{PassField::Notes, Note}}));
  }
}

// The tag text splits at "," and ";" wherever they stand; a tag's inner blanks become "_".
TEST(KeePassImportTest, TagsSplitAtCommasAndSemicolons)
{
  const std::pair<const char*, const char*> Cases[] = {
    {"x", "x"},
    {"", ""},
    {" ", ""},
    {",;,", ""},
    {";a,", "a"},
    {"a;;b", "a, b"},
    {" two  words ;\tthree\tmore ", "two_words, three_more"},
    {"a,b;c", "a, b, c"},
  };
  for (const auto& [Tags, Expected] : Cases)
  {
    SCOPED_TRACE(Tags);
    const TPassImport Import = ReadKeePassXML(QByteArray("<KeePassFile><Root><Group><Entry><Tags>") + Tags +
                                              "</Tags></Entry></Group></Root></KeePassFile>");
    ASSERT_EQ(Import.Entries().size(), 1u);
    EXPECT_EQ(Import.Entries()[0].Tags, QString::fromUtf8(Expected));
  }
}
