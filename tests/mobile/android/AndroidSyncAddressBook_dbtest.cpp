/*
 * Runs a TAndroidSync server against a scripted phone in the same process, for the address book
 * the phone itself keeps. A test puts the XML the phone will report into Contacts and Groups,
 * calls Exchange() for one whole connection, and then checks the vault's lists, the rows of
 * SyncInfoView and the batches the desktop sent. The vault and profile outlive a connection, so a
 * second Exchange() meets the records left by the first. The tests move the clock by hand, because
 * the order of edits and records in time is part of what they check.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/ThreadParam.h"
#include "model/types/Contact.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "android/ProvingPage.h"
#include "phone/ScriptedAndroid.h"
#include "android/SilentAnnouncer.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

// The phone's own address book: its contacts come whole, labelled entries join into the vault's
// fields, and a change there is told by a hash of the contact as the vault would hold it.
namespace
{
const QString PhoneUUID = QStringLiteral("ANDROID-BOOK");
constexpr int ClientID = 55;
const QString Master = QStringLiteral("phone-pass");
// Both addresses carry the same label, so they must share one vault field. The label's angle
// brackets are escaped to keep the XML well formed, and RecordHash() looks the contact up by its
// id 7.
const QString Ann = QStringLiteral(
  "<id>7</id><firstName>Ann</firstName><lastName>Lee</lastName><emails>"
  "<email><type>_$!&lt;Home&gt;!$_</type><value>a@x.org</value></email>"
  "<email><type>_$!&lt;Home&gt;!$_</type><value>b@y.org</value></email></emails>");

class AndroidSyncAddressBookTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(stAndroid);
    Profile->SetName("Android");
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, PhoneUUID);
    // No fixed port is needed: Exchange() asks the running server for its port and connects the
    // phone there.
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profile->FParams.SetValue("SyncAttachm", "0");
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, Master);
  }

  // One connection exchanging the address book; the batches the desktop sent.
  QStringList Exchange()
  {
    TAndroidSync sync(Vault.DB(), *Profile, nullptr);
    sync.SetKinds(ItemTypeBit(itContact));
    sync.OnLog = [this](const QString& line) { Log << line; };
    TScriptedPhone phone;
    QStringList batches;
    // Plays the phone's side, one reply per message. The proof request is told by the first type
    // element alone, since entries deeper in a message can carry type elements of their own.
    phone.OnMessage = [&](const QString& message) {
      // The phone proves its master password before any kind.
      if (ElementTexts(message, "type").value(0) == "12")
        phone.Send(AndroidPhone::ProvingPage(Master));
      else if (message.contains("<type>2</type>"))
      {
        // The count covers contacts only; the groups stand before them uncounted. With Ann alone
        // it is 1, whatever Groups holds.
        QString page =
          QStringLiteral("<command><type>1</type><id>0</id><count>%1</count>").arg(Contacts.size()) + Groups;
        for (const QString& contact : Contacts)
          page += "<contact>" + contact + "</contact>";
        phone.Send(page + "</command>");
      }
      else if (message.contains("<type>3</type>"))
      {
        batches << message;
        QString reply = "<command><type>3</type><id>0</id><statuses>";
        // Ids start again at 100 for each batch and follow the order of the opNum elements: two
        // operations get 100 and 101. Tests that expect 100 rely on their item being the first
        // operation of its batch.
        int next = 100;
        for (const QString& opNum : ElementTexts(message, "opNum"))
          reply += QStringLiteral("<status><opNum>%1</opNum><code>0</code><id>%2</id></status>").arg(opNum).arg(next++);
        phone.Send(reply + "</statuses></command>");
      }
    };
    EXPECT_TRUE(phone.Connect(sync.Server().Port()));
    phone.Send(AndroidPhone::DeviceInfo(PhoneUUID, ClientID, Clock.CurrentDateTime().toUTC()));
    // Stays false if the closing control message does not come within the wait, so tests assert
    // Done before they trust anything else.
    Done = WaitUntil([&] { return phone.Received().contains(TCommandMessage::ControlText(4, 2)); }, 10000);
    phone.Settle(50);
    return batches;
  }

  // Reads the hash stored for Ann. In these tests idDatabase -4 marks the records of contacts and
  // -3 those of groups.
  int32_t RecordHash()
  {
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select Hash from SyncInfoView where SyncType=21 and idDevice=%1 and idDatabase=-4 and idRecord=7")
        .arg(ClientID));
  }

  // Members are built in the order they are declared, so the time zone and the clock are fixed
  // before the vault is created.
  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  // Before any server starts: no announcement leaves the machine.
  TSilentAnnouncer Announcer;
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  // Points to the entry AddNew() made in Profiles and is not freed here.
  TThreadParam* Profile = nullptr;
  // Each string is the inside of one contact element, which Exchange() wraps; Groups holds whole
  // group elements and is pasted as it is.
  QStringList Contacts;
  QString Groups;
  QStringList Log;
  bool Done = false;
};

TEST_F(AndroidSyncAddressBookTest, TwoHomeEMailsJoinInOneFieldAndGoBackAsTwo)
{
  Contacts = {Ann};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  {
    TContactList contacts(Vault.DB());
    contacts.LoadAccount(1);
    ASSERT_EQ(contacts.Count(), 1);
    EXPECT_EQ(contacts.Items(0)->GetFieldByID(5), "a@x.org, b@y.org");
    // Moved before the edit and again before the next connection, so the edit is clearly later
    // than the record of the first exchange. The edited field has nothing to do with e-mail; it
    // only makes the contact go back.
    Clock.Set(Clock.CurrentDateTime().addSecs(60));
    contacts.Items(0)->SetFieldByID(21, "Acme");
    contacts.Store(false);
  }
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  ASSERT_EQ(batches.size(), 1);
  // The filter drops the other value elements, leaving the addresses in the order they came.
  EXPECT_EQ(ElementTexts(batches[0], "value").filter("@"), (QStringList{"a@x.org", "b@y.org"}));
}

TEST_F(AndroidSyncAddressBookTest, TheRecordHoldsTheHashOfTheContactAsTheVaultHoldsIt)
{
  Contacts = {Ann};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // MD5 of the UTF-16LE text of the filled fields, the low 32 bits of its first 8 bytes.
  QProcess python;
  // The hashed text runs field id, colon and value together with nothing between fields, in order
  // of id. A hash of 0 becomes -1. Working it out in Python keeps the expected value independent
  // of the C++ code.
  python.start("python3", {"-c",
                           "import hashlib,struct,sys; d=hashlib.md5(sys.argv[1].encode('utf-16-le')).digest();"
                           "h=struct.unpack('<i', d[:4])[0]; print(h if h else -1)",
                           "1:Ann2:Lee5:a@x.org, b@y.org"});
  // Also fails when python3 cannot be started, so the test needs it on the path.
  ASSERT_TRUE(python.waitForFinished(20000));
  EXPECT_EQ(RecordHash(), python.readAllStandardOutput().trimmed().toInt());
}

TEST_F(AndroidSyncAddressBookTest, ANewPictureAloneChangesNothing)
{
  Contacts = {Ann};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  const int32_t hash = RecordHash();
  const QString before = Vault.DB().ReadFieldAsString("select cast(LastChanged as varchar(30)) from ContactEditView");

  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  Contacts = {Ann + "<thumbnail>" + QString::fromLatin1(png.toBase64()) + "</thumbnail>"};
  // With the clock moved, a rewrite of the contact would show as a different LastChanged; at the
  // same moment it could go unnoticed.
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  Log.clear();
  EXPECT_TRUE(Exchange().isEmpty());
  ASSERT_TRUE(Done);
  EXPECT_TRUE(Log.filter(QRegularExpression("^Copy")).isEmpty()) << Log.join("\n").toStdString();
  EXPECT_EQ(RecordHash(), hash);
  EXPECT_EQ(Vault.DB().ReadFieldAsString("select cast(LastChanged as varchar(30)) from ContactEditView"), before);
}

// A record of a contact sent as new names the id the phone gave it, never the desktop's object.
TEST_F(AndroidSyncAddressBookTest, ANewLocalContactIsRecordedUnderTheIdThePhoneGave)
{
  TContactList contacts(Vault.DB());
  contacts.AddNew()->SetFieldByID(1, "Zoe");
  contacts.Store(false);
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  ASSERT_EQ(batches.size(), 1);
  // list() joins every matching id into one text, so "100" proves both the id and that there is
  // just one record.
  EXPECT_EQ(Vault.DB().ReadFieldAsString(QStringLiteral("select list(idRecord) from SyncInfoView where SyncType=21 and "
                                                        "idDevice=%1 and idDatabase=-4")
                                           .arg(ClientID)),
            "100");
}

// The address book's groups: the phone's group of all contacts stays the phone's, a phone group
// comes with its paired members, and a group new in the vault is recorded under the id the
// phone gave it.
TEST_F(AndroidSyncAddressBookTest, GroupsComeWithTheirPairedMembersAndTheAllContactsGroupStays)
{
  // The last argument, true, makes this a list of groups instead of contacts.
  TContactList groups(Vault.DB(), 0, false, true);
  auto* work = static_cast<TContactGroup*>(groups.AddNew());
  work->SetFieldByID(80, "Work");
  groups.Store(false);
  Groups = "<group><id>1</id><name>My Contacts</name><systemId>Contacts</systemId></group>"
           "<group><id>3</id><name>Family</name><notes>Close ones</notes></group>";
  Contacts = {Ann + "<groupID>1</groupID><groupID>3</groupID>"};
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  TContactList after(Vault.DB(), 0, false, true);
  after.LoadAccount(1);
  std::map<QString, TContactGroup*> byName;
  for (int i = 0; i < after.Count(); ++i)
    byName[after.Items(i)->GetFieldByID(80)] = static_cast<TContactGroup*>(after.Items(i));
  EXPECT_EQ(byName.count("My Contacts"), 0u);
  ASSERT_EQ(byName.count("Family"), 1u);
  EXPECT_EQ(byName.at("Family")->GetFieldByID(99), "Close ones");
  TContactList contacts(Vault.DB());
  contacts.LoadAccount(1);
  ASSERT_EQ(contacts.Count(), 1);
  // Members are held under the vault's own ids, so the phone's groupID 3 on Ann must end up as her
  // FidItem in Family.
  EXPECT_EQ(byName.at("Family")->GetLoadedContacts(), QStringList{QString::number(contacts.Items(0)->FidItem)});

  const QString sent = batches.join("");
  EXPECT_EQ(ElementTexts(sent, "name"), QStringList{"Work"}) << "only the vault's new group goes";
  // Family, paired from the phone, and Work, sent to it, make the two.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(
              QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and idDevice=%1 and idDatabase=-3 "
                             "and idRecord>0")
                .arg(ClientID)),
            2);
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64(
              QStringLiteral("select idRecord from SyncInfoView where SyncType=21 and idDatabase=-3 and "
                             "idLocalRecord=%1")
                .arg(work->FidItem)),
            100)
    << "the id the phone gave";
}
}

namespace
{
// A contact or group of the vault pairs with the phone's equal one; the desktop edits it in the
// millisecond the pair's record was stored (the clock has not moved): the next connection sends
// the edit.
class AndroidSyncAddressBookStampTest : public AndroidSyncAddressBookTest
{
protected:
  // The fields given must equal what the phone reports, or the two would not pair and the first
  // exchange would send the item as new. The ASSERT macros leave only this helper, which must
  // return void for them to compile.
  void PairEditAndSend(bool group, const std::vector<std::pair<int, QString>>& fields, int field, const QString& value)
  {
    {
      TContactList list(Vault.DB(), 0, false, group);
      TContact* item = list.AddNew();
      for (const auto& [id, text] : fields)
        item->SetFieldByID(id, text);
      list.Store(false);
    }
    // Makes the item a second older than its pairing, so that only the later edit shares the
    // record's moment.
    Clock.Advance(1000);
    EXPECT_TRUE(Exchange().isEmpty());
    ASSERT_TRUE(Done) << Log.join("\n").toStdString();
    {
      TContactList list(Vault.DB(), 0, false, group);
      list.LoadAccount(1);
      // One item also shows that the pairing added no duplicate.
      ASSERT_EQ(list.Count(), 1);
      list.Items(0)->SetFieldByID(field, value);
      list.Store(false);
    }
    Clock.Advance(60 * 1000);
    const QStringList batches = Exchange();
    ASSERT_TRUE(Done);
    ASSERT_EQ(batches.size(), 1) << Log.join("\n").toStdString();
    EXPECT_TRUE(batches[0].contains(value)) << batches[0].toStdString();
  }
};

TEST_F(AndroidSyncAddressBookStampTest, AContactEditedInTheMillisecondOfThePairingGoesToThePhone)
{
  Contacts = {Ann};
  // The e-mail field is given in its joined form, as the import would write it, so that it equals
  // Ann.
  PairEditAndSend(false, {{1, "Ann"}, {2, "Lee"}, {5, "a@x.org, b@y.org"}}, 21, "Acme");
}

TEST_F(AndroidSyncAddressBookStampTest, AGroupRenamedInTheMillisecondOfThePairingGoesToThePhone)
{
  Groups = "<group><id>3</id><name>Work</name></group>";
  PairEditAndSend(true, {{80, "Work"}}, 80, "Work 2");
}
}
