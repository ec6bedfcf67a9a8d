/*
 * Checks the conversions under the phone exchange and the item rules that need no phone: dates,
 * colours, filtered text, group levels and which fields are enciphered. Where items are needed, a
 * test makes them through a local TAndroidServerExt that is not started, and reads the result from
 * getters or GetXML(). The announcer test runs a real thread, but hands it a function that records
 * the announcements.
 */
#include <gtest/gtest.h>

#include "foundation/core/ConvertError.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/ASAnnounceThread.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/PhoneCipher.h"

#include <QElapsedTimer>
#include <mutex>

namespace
{
TEST(AnSValues, DatesAreReadByPosition)
{
  // A time counts only after a space and with two digits per part, so both the "T" form and
  // "7:5:3" give midnight. An unreadable year becomes 1900 while month and day stay.
  const std::vector<std::pair<const char*, TDateTime>> dates = {
    {"2024-03-05T10:20:30.000Z", EncodeDateTime(2024, 3, 5, 0, 0, 0, 0)},
    {"2024-03-05 10:20:30", EncodeDateTime(2024, 3, 5, 10, 20, 30, 0)},
    {" 2024-03-05 ", EncodeDateTime(2024, 3, 5, 0, 0, 0, 0)},
    {"2024-03-05 7:5:3", EncodeDateTime(2024, 3, 5, 0, 0, 0, 0)},
    {"xxxx-03-05", EncodeDateTime(1900, 3, 5, 0, 0, 0, 0)},
    {"", EncodeDateTime(1900, 1, 1, 0, 0, 0, 0)}};
  for (const auto& [text, value] : dates)
    EXPECT_EQ(AnSValues::ParseDateTime(text), value) << text;
  // Numbers that can be read but name no real day or hour throw instead of falling back.
  EXPECT_THROW(AnSValues::ParseDateTime("2024-02-30"), EConvertError);
  EXPECT_THROW(AnSValues::ParseDateTime("2024-03-05 25:00:00"), EConvertError);
  EXPECT_EQ(AnSValues::FormatDateTime(EncodeDateTime(2024, 3, 5, 7, 8, 9, 0)), "2024-03-05 07:08:09");
}

TEST(AnSValues, ColoursAreRedGreenBlue)
{
  // Red is the lowest byte, and each part keeps its low 8 bits: 300 - 256 = 44. An unreadable part
  // counts as 0, but a missing or empty third part makes the whole colour 0.
  const std::vector<std::pair<const char*, uint32_t>> colours = {{"300:20:30", 44u | (20u << 8) | (30u << 16)},
                                                                 {"10:20", 0u},
                                                                 {"1:2:", 0u},
                                                                 {"x:2:3", (2u << 8) | (3u << 16)},
                                                                 {"0:0:255", 0xFF0000u}};
  for (const auto& [text, value] : colours)
    EXPECT_EQ(AnSValues::ParseColor(text), value) << text;
  EXPECT_EQ(AnSValues::EncodeColor(0xFF0000u), "0:0:255");
}

TEST(AnSValues, OutgoingTextLosesControlCharactersAndGetsCRLF)
{
  // BEL and DEL become spaces and the tab stays. A lone LF gains a CR, while an existing CRLF is
  // not doubled.
  EXPECT_EQ(AnSValues::FilterString(QString("a\u0007b\tc\nd\r\ne\u007f")), "a b\tc\r\nd\r\ne ");
}

TEST(AnSValues, AFieldTypeWithoutParentGetsMinusOneAndANewOneSendsNone)
{
  TAndroidServerExt server;
  TAnSPassFieldType* type = server.NewPassFieldType();
  EXPECT_GE(type->ID(), 0);
  EXPECT_LT(type->ID(), int64_t(1) << 31);
  EXPECT_FALSE(type->GetXML().contains("parentId"));
  TXMLDocument document;
  document.LoadFromXML("<type><id>1001</id><name>PIN</name><isDate>1</isDate></type>");
  // The XML names neither parent nor section, so the -1 and the 4 below come from FromXML() or the
  // defaults.
  type->FromXML(*document.DocumentElement());
  EXPECT_EQ(type->ParentID(), -1);
  EXPECT_EQ(type->ID(), 1001);
  EXPECT_TRUE(type->IsDate());
  EXPECT_EQ(type->Section(), 4);
}

TEST(ASAnnounceThread, EachCycleAnnouncesEveryAddressAndStopEndsTheWait)
{
  EXPECT_EQ(TASAnnounceThread::AnnouncementText("192.168.1.20", 21114, "OFFICE-PC", ""),
            "192.168.1.20:21114 OFFICE-PC");
  EXPECT_EQ(TASAnnounceThread::AnnouncementText("10.0.0.1", 21114, "PC", "u-1"), "10.0.0.1:21114 PC$UUID$u-1");
  EXPECT_LE(TASAnnounceThread::GetCompName().size(), 15);

  std::mutex lock;
  QStringList sent;
  // The callback runs on the announcer's thread, hence the lock around the list. The padded " u-1
  // " must come out trimmed.
  TASAnnounceThread thread({"10.0.0.1", "10.0.1.1"}, " u-1 ", 21114,
                           [&](const QString& address, const QByteArray& text) {
                             std::lock_guard<std::mutex> guard(lock);
                             sent << address + "|" + QString::fromUtf8(text);
                           });
  QElapsedTimer cycle;
  cycle.start();
  while (cycle.elapsed() < 2000)
  {
    std::lock_guard<std::mutex> guard(lock);
    if (sent.size() >= 2)
      break;
  }
  QElapsedTimer stopping;
  stopping.start();
  thread.Stop();
  EXPECT_LT(stopping.elapsed(), 500) << "a stop wakes the wait";
  ASSERT_EQ(sent.size(), 2) << "one cycle: the next is 3 s away";
  const QString name = TASAnnounceThread::GetCompName();
  EXPECT_EQ(sent[0], "10.0.0.1|10.0.0.1:21114 " + name + "$UUID$u-1");
  EXPECT_EQ(sent[1], "10.0.1.1|10.0.1.1:21114 " + name + "$UUID$u-1");
}
}

namespace
{
TEST(AnSPassGroup, AParentChainThatLoopsCountsAsTopLevelAndMembershipKeepsOneId)
{
  TAndroidServerExt server;
  TAnSPassGroup* a = server.NewPassGroup();
  TAnSPassGroup* b = server.NewPassGroup();
  TAnSPassGroup* c = server.NewPassGroup();
  // a and b are each other's parents, and c hangs below the loop without being in it; both still
  // get level 0.
  a->SetParentID(b->ID());
  b->SetParentID(a->ID());
  c->SetParentID(a->ID());
  EXPECT_EQ(a->GetLevel(), 0);
  EXPECT_EQ(c->GetLevel(), 0);
  // With b at the top the chain is c, a, b, so c is two levels down.
  b->SetParentID(0);
  EXPECT_EQ(c->GetLevel(), 2);
  c->SetParentID(12345);
  EXPECT_EQ(c->GetLevel(), 0) << "an unknown parent";

  TAnSPassword* entry = server.NewPassword();
  entry->AddToGroup(*a);
  entry->AddToGroup(*a);
  EXPECT_EQ(a->PasswordIDs().size(), 1);
  EXPECT_TRUE(a->Updated());
  entry->AddToGroup(*b);
  EXPECT_EQ(entry->GroupsCount(), 2);
  entry->RemoveFromAllGroups();
  EXPECT_EQ(entry->GroupsCount(), 0);
}

TEST(AnSPassword, OnlySecretFieldsWithTextAreSentAndEnciphered)
{
  TAndroidServerExt server;
  server.SetMasterPassword("pw");
  TAnSPassword* entry = server.NewPassword();
  entry->SetTitle("Mail");
  entry->SetPassword("   ");
  entry->SetURL("https://example.org");
  const QString xml = entry->GetXML();
  EXPECT_FALSE(xml.contains("<username>"));
  EXPECT_EQ(xml.count("<password>"), 1) << "the entry alone: a password of spaces is not sent";
  // Comparing with a second encryption works because equal text and password give equal cipher
  // text.
  EXPECT_TRUE(xml.contains("<url>" + PhoneCipher::Encrypt("pw", "https://example.org") + "</url>"));
  EXPECT_TRUE(xml.contains("<title>Mail</title>")) << "titles travel in clear";
}
}
