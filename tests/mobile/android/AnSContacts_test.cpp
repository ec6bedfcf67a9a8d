/*
 * Checks contacts and contact groups: which elements are written, what is read from the phone's
 * XML, and which values are limited or changed on the way in. Items come from a TAndroidServerExt
 * made in each test and are filled by Read or by setters. Groups and contacts work together
 * through ids, as a group holds its members' ids as texts and a contact finds its groups by them.
 * Tests on deletion and membership also follow the flags that say what has changed.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "foundation/text/Base64.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
// The item is filled in place and returned. Its source document is gone afterwards, so nothing in
// the item may point into it.
template <class T>
T& Read(T& item, const QString& xml)
{
  TXMLDocument document;
  document.LoadFromXML(xml);
  item.FromXML(*document.DocumentElement());
  return item;
}

// Makes a real encoded picture of a chosen size, so that the limits on sides and bytes can be
// tried separately.
QByteArray Png(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  // QImage leaves new pixels uninitialised, so they are filled before saving.
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(AnSZELKContact, ListsGoInTheirContainersAndEmptyPartsStayOut)
{
  TAndroidServerExt server;
  TAnSZELKContact* contact = server.NewZELKContact();
  contact->SetLastName("Berg");
  for (const char* number : {"+49 30 1234", "+49 170 5678"})
  {
    TAnSZELKField& phone = contact->NewPhone();
    phone.FieldType = 2;
    phone.Value = number;
  }
  TAnSZELKAddressField& address = contact->NewAddress();
  address.FieldType = 1;
  address.City = "Bremen";
  const QString xml = contact->GetXML();
  EXPECT_EQ(xml.count("<phones>"), 1);
  EXPECT_EQ(xml.count("<phone>"), 2);
  EXPECT_EQ(xml.count("<address>"), 1);
  // Cuts out the inside of the first address, because a type element also occurs in each phone and
  // would spoil the check below.
  const QString sent = xml.section("<address>", 1).section("</address>", 0, 0);
  EXPECT_EQ(ElementTexts(sent, "type"), QStringList{"1"});
  EXPECT_EQ(ElementTexts(sent, "city"), QStringList{"Bremen"});
  // The bare names are searched without brackets, so the city used above must not contain one of
  // them.
  for (const char* name : {"street", "state", "zip", "country"})
    EXPECT_FALSE(sent.contains(name)) << name;
  for (const char* name : {"firstName", "company", "notes", "thumbnail", "internetFields", "additionalFields", "tags"})
    EXPECT_FALSE(xml.contains(QStringLiteral("<%1>").arg(name))) << name;
  EXPECT_EQ(contact->GetTitle(), "Berg");
}

// Reading has to keep nesting apart: the 99 belongs to the phone entry, and the contact must stay
// 7.
TEST(AnSZELKContact, AnIdInsideAPhoneDoesNotReplaceTheContacts)
{
  TAndroidServerExt server;
  const TAnSZELKContact& contact =
    Read(*server.NewZELKContact(),
         "<contact><id>7</id><firstName>Ada</firstName><phones><phone><id>99</id><type>3</type>"
         "<value>0421 55</value></phone></phones><internetFields><internetField><type>1</type>"
         "<value>ada@example.org</value></internetField></internetFields><addresses><address><type>2</type>"
         "<street>Main 1\nBack</street><zip>28195</zip><country>DE</country></address></addresses>"
         "<additionalFields><additionalField><type>1004</type><value>blue</value></additionalField>"
         "</additionalFields></contact>");
  EXPECT_EQ(contact.ID(), 7);
  ASSERT_EQ(contact.PhonesCount(), 1);
  EXPECT_EQ(contact.GetPhone(0).FieldType, 3);
  EXPECT_EQ(contact.GetPhone(0).Value, "0421 55");
  ASSERT_EQ(contact.InternetFieldsCount(), 1);
  EXPECT_EQ(contact.GetInternetField(0).Value, "ada@example.org");
  ASSERT_EQ(contact.AddressesCount(), 1);
  // A lone line feed from the phone is held as CR LF.
  EXPECT_EQ(contact.GetAddress(0).Street, "Main 1\r\nBack");
  EXPECT_EQ(contact.GetAddress(0).ZIP, "28195");
  EXPECT_EQ(contact.GetAddress(0).Country, "DE");
  ASSERT_EQ(contact.AdditionalFieldsCount(), 1);
  EXPECT_EQ(contact.GetAdditionalField(0).FieldType, 1004);
  EXPECT_EQ(contact.GetTitle(), "Ada");

  // What is written reads back the same.
  TAnSZELKContact& copy = Read(*server.NewZELKContact(), contact.GetXML());
  EXPECT_EQ(copy.GetXML(), contact.GetXML());
}

// Reading drops a photo that is no picture, is too wide or has too many bytes, and the contact
// itself is still read. The last row is a valid small picture followed by MaxPictureBytes zero
// bytes, so its length alone rules it out.
TEST(AnSZELKContact, APhotoIsKeptOnlyWhenItIsAPictureOfBoundedSize)
{
  TAndroidServerExt server;
  const QByteArray small = Png(40, 30);
  const struct
  {
    const char* Name;
    QByteArray Bytes;
    bool Kept;
  } cases[] = {
    {"picture", small, true},
    {"not a picture", QByteArray(500, 'x'), false},
    {"too wide", Png(AnSValues::MaxPictureSide + 1, 2), false},
    {"too many bytes", small + QByteArray(AnSValues::MaxPictureBytes, '\0'), false},
  };
  for (const auto& test : cases)
  {
    const TAnSZELKContact& contact =
      Read(*server.NewZELKContact(),
           "<contact><id>7</id><thumbnail>" + Base64Encode(test.Bytes) + "</thumbnail></contact>");
    EXPECT_EQ(contact.Thumbnail(), test.Kept ? test.Bytes : QByteArray()) << test.Name;
    EXPECT_EQ(contact.GetXML().contains("<thumbnail>"), test.Kept) << test.Name;
  }
  // The photo goes out in lines of 76 characters ended by CR LF.
  TAnSZELKContact* contact = server.NewZELKContact();
  contact->SetThumbnail(small);
  TXMLDocument holder;
  holder.LoadFromXML("<contacts/>");
  const QString text = contact->GetXMLDoc(*holder.DocumentElement(), -1, -1).ChildNodes().FindNode("thumbnail")->Text();
  // A line of 76 Base64 characters carries 57 bytes, so the picture has to be longer than that for
  // a full first line.
  EXPECT_EQ(text.section("\r\n", 0, 0).size(), 76);
  EXPECT_EQ(text, Base64Encode(small));
}

TEST(AnSZELKContGroup, ReadingMembersLeavesTheGroupUnflaggedAndAddingFlagsIt)
{
  TAndroidServerExt server;
  TAnSZELKContGroup& group =
    Read(*server.NewZELKContGroup(),
         "<group><id>5</id><name>Club</name><notes>a\nb</notes><contactIDs>7,8</contactIDs></group>");
  // Filling a group from the phone is no desktop change, so it must not be flagged as one to send
  // back.
  EXPECT_FALSE(group.Updated());
  EXPECT_EQ(group.ContactIDs(), (QStringList{"7", "8"}));
  EXPECT_EQ(group.Notes(), "a\r\nb");
  TAnSZELKContact& member = Read(*server.NewZELKContact(), "<contact><id>8</id></contact>");
  // Membership rests on the id alone: the group listed 8 before this contact was read.
  EXPECT_TRUE(member.IsInGroup(group));
  member.AddToGroup(group);
  EXPECT_FALSE(group.Updated());  // already a member

  TAnSZELKContact& other = Read(*server.NewZELKContact(), "<contact><id>9</id></contact>");
  other.AddToGroup(group);
  EXPECT_TRUE(group.Updated());
  EXPECT_EQ(other.GroupsCount(), 1);
  other.RemoveFromAllGroups();
  // Only the id 9 is taken out again, and the ids that came with the group keep their order.
  EXPECT_EQ(group.ContactIDs(), (QStringList{"7", "8"}));
}

// The level is found by walking up the parents, so a loop would never reach a top. Such a group
// counts as level 0, whether the loop runs over two groups or one group names itself.
TEST(AnSZELKContGroup, TheLevelCountsParentsAndALoopIsTopLevel)
{
  TAndroidServerExt server;
  TAnSZELKContGroup* top = server.NewZELKContGroup();
  TAnSZELKContGroup* child = server.NewZELKContGroup();
  child->SetParentID(top->ID());
  EXPECT_EQ(child->GetLevel(), 1);
  top->SetParentID(child->ID());
  EXPECT_EQ(child->GetLevel(), 0);
  child->SetParentID(child->ID());
  EXPECT_EQ(child->GetLevel(), 0);
}

TEST(AnSZELKContGroup, AGroupThePhoneNeverHadIsDeletedWithoutAMessage)
{
  TAndroidServerExt server;  // no phone: a message would raise
  TAnSZELKContGroup* group = server.NewZELKContGroup();
  group->SetID(0);
  group->Delete(false);
  // The group object remains after the deletion and is flagged, which is why the pointer can be
  // used again below.
  EXPECT_TRUE(group->Deleted());
  group->SetID(4);
  EXPECT_THROW(group->Delete(false), std::exception);
}
}
