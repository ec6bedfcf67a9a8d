/*
 * Checks attachment transfer with the phone from both ends. The first tests work on elements
 * alone: reading one, with its size limit, and writing one. The others run a real server against a
 * scripted phone, which must be accepted and verified before attachments can pass, and count the
 * messages the phone receives after that.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/text/Base64.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/PhoneCipher.h"
#include "phone/ScriptedAndroid.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
// Reads an attachment element whose data is the given number of bytes.
TAnSAttachment& Receive(TAndroidServerExt& server, qsizetype size)
{
  // The parsed document ends with this function, while the attachment stays with the server; later
  // checks see what FromXML took over.
  TXMLDocument document;
  document.LoadFromXML("<attachment><id>7</id><filename>scan.pdf</filename><data>" +
                       Base64Encode(QByteArray(size, 'a')) + "</data></attachment>");
  TAnSAttachment* attachment = server.NewAttachment();
  attachment->FromXML(*document.DocumentElement());
  return *attachment;
}

TEST(AnSAttachment, AFileOverTenMegabytesIsRefusedOnArrival)
{
  TAndroidServerExt server;
  const struct
  {
    qsizetype Size;
    int32_t Error;
  } cases[] = {
    {0, 0}, {2048, 0}, {TAnSAttachment::MaxBytes, 0}, {TAnSAttachment::MaxBytes + 1, AttachmentTooLargeError}};
  // The limit itself is still accepted and one byte more is refused. A refused file loses its data
  // but keeps its title and id, so it can still be named.
  for (const auto& test : cases)
  {
    const TAnSAttachment& attachment = Receive(server, test.Size);
    EXPECT_EQ(attachment.Error(), test.Error) << test.Size;
    EXPECT_EQ(attachment.Data().size(), test.Error ? 0 : test.Size) << test.Size;
    EXPECT_EQ(attachment.Title(), "scan.pdf");
    EXPECT_EQ(attachment.ID(), 7);
  }
}

TEST(AnSAttachment, TheElementCarriesItsDataInLinesOnlyWhenThereIsSome)
{
  TAndroidServerExt server;
  TAnSAttachment* attachment = server.NewAttachment();
  attachment->SetTitle("a.txt");
  EXPECT_FALSE(attachment->GetXML().contains("<data>"));
  EXPECT_FALSE(attachment->GetXML().contains("<cid>"));
  attachment->SetData(QByteArray(100, 'x'));
  const QString xml = attachment->GetXML();
  const QString data = xml.section("<data>", 1).section("</data>", 0, 0);
  // 100 bytes make 136 Base64 characters, so the first line is full at 76 and 60 are left for the
  // second.
  EXPECT_EQ(data.section("\n", 0, 0).size(), 76) << xml.toStdString();
}

class AndroidAttachmentsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Replaces the sender of network announcements, so the test puts nothing on the network.
    Server.SetAnnounceSender([](const QString&, const QByteArray&) {});
    // Port 0 lets the system pick a free one, which Server.Port() gives to the phone below.
    Server.SetPort(0);
    Server.Start("");
    Server.SetMasterPassword(Master);
    // Set before the phone sends its device info, as that message is what triggers it.
    Server.OnInfoReceived = [](TAndroidServer& server) { server.SetDeviceAccepted(true); };
    ASSERT_TRUE(Phone.Connect(Server.Port()));
    // Attachments travel only with a phone that was accepted and proved its master password.
    Phone.Send(AndroidPhone::DeviceInfo("DEV-1", 77, QDateTime::currentDateTimeUtc()));
    ASSERT_TRUE(WaitUntil([&] { return Server.DeviceAccepted(); }));
    Server.GetPasswordsInfo();
    // The page carries the check text encrypted with the same master password; by this the server
    // verifies the phone.
    Phone.Send(AndroidPhone::PasswordsPage(0, PhoneCipher::Encrypt(Master, TAndroidServerExt::CheckText()), {}, {}));
    ASSERT_TRUE(WaitUntil([&] { return Server.Session().Verified(); }));
    Phone.Settle();
    // Taken after Settle, so late handshake messages fall before the mark and Sent() returns only
    // what a test itself caused.
    FirstSent = static_cast<int>(Phone.Received().size());
  }

  QStringList Sent() const { return Phone.Received().mid(FirstSent); }

  const QString Master = QStringLiteral("android-pass");
  int FirstSent = 0;

  // Declared before Phone, so the phone is destroyed while the server still exists.
  TAndroidServerExt Server;
  TScriptedPhone Phone;
};

TEST_F(AndroidAttachmentsTest, AttachmentsAreAskedForTwoAtATime)
{
  int received = 0;
  Server.OnAttachmentsReceived = [&](TAndroidServer&) { ++received; };
  // Answers a request with a file for each id asked for, which lets the server go on to the next
  // pair.
  Phone.OnMessage = [&](const QString& message) {
    QString answer = "<command><type>25</type><id>0</id><attachments>";
    // The first id is the envelope's.
    for (const QString& id : ElementTexts(message, "id").mid(1))
      answer += "<attachment><id>" + id + "</id><filename>f" + id + "</filename><data>QUJD</data></attachment>";
    Phone.Send(answer + "</attachments></command>");
  };
  Server.GetAttachments("1,2,3,4,5");
  // The handler reports once for the whole request. Had it fired after the first pair, the count
  // of three messages below would expose it.
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  // Five ids go out as 1 and 2, 3 and 4, then 5 alone; the leading 0 in each list is the
  // envelope's id.
  ASSERT_EQ(Sent().size(), 3);
  EXPECT_EQ(ElementTexts(Sent()[0], "id"), (QStringList{"0", "1", "2"}));
  EXPECT_EQ(ElementTexts(Sent()[2], "id"), (QStringList{"0", "5"}));
  ASSERT_EQ(Server.AttachmentsCount(), 5);
  EXPECT_EQ(Server.AttachmentWithID(4)->Data(), QByteArray("ABC"));
}

TEST_F(AndroidAttachmentsTest, AFileOverTenMegabytesIsNeverSent)
{
  TAnSAttachment* large = Server.NewAttachment();
  large->SetData(QByteArray(TAnSAttachment::MaxBytes + 1, 'x'));
  large->Store(true);
  TAnSAttachment* small = Server.NewAttachment();
  small->SetData("small");
  small->Store(true);
  // Confirms the first operation in the message with code 0, so the stored state below reflects
  // the phone's answer.
  Phone.OnMessage = [&](const QString& message) {
    Phone.Send("<command><type>24</type><id>0</id><statuses><status><opNum>" + ElementTexts(message, "opNum").value(0) +
               "</opNum><code>0</code></status></statuses></command>");
  };
  Server.BatchStoreAttachments(true);
  ASSERT_EQ(Sent().size(), 1);
  // One operation number means that just the small file was put into the batch.
  EXPECT_EQ(ElementTexts(Sent()[0], "opNum").size(), 1);
  EXPECT_FALSE(Sent()[0].contains(QString::number(large->ID())));
  // The oversized file is marked with the error on this side, without an answer from the phone.
  EXPECT_EQ(large->Error(), AttachmentTooLargeError);
  EXPECT_TRUE(small->Stored());
  EXPECT_FALSE(small->Updated());
}
}
