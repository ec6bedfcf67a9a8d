/*
 * Runs TAndroidSync against a scripted phone that keeps the program's own contacts. The phone
 * first answers with an outline: its field types, its groups, and the id and change time of each
 * contact. It then gives whole contacts for the ids the desktop asks for, and confirms the batches
 * the desktop sends. Tests fill Types, Groups and Contacts, call Exchange() for each connection,
 * and compare the vault, the SyncInfoView records and the returned batches. Records stay in the
 * vault between connections, which is how a second run knows its pairs.
 */
#include <gtest/gtest.h>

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
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "android/ProvingPage.h"
#include "phone/ScriptedAndroid.h"
#include "android/SilentAnnouncer.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

// The program's own contacts on an Android phone: the user's field types, then the contacts,
// their fields resolved by position or through the field types' records.
namespace
{
const QString PhoneUUID = QStringLiteral("ANDROID-CONTACTS");
constexpr int ClientID = 66;
const QString Master = QStringLiteral("phone-pass");

class AndroidSyncContactsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(stAndroid);
    Profile->SetName("Android");
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, PhoneUUID);
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, Master);
  }

  // Builds either answer to a request. The outline names every contact but holds no fields; the
  // other form holds the full element of the contacts in ids and leaves out types and groups.
  QString Page(bool infoOnly, const QStringList& ids) const
  {
    // Two hours before the fixture's clock starts and the same in every exchange, so a phone
    // contact never looks changed between two runs.
    const QString changed = QDateTime(QDate(2024, 3, 5), QTime(10, 0)).toString("yyyy-MM-dd hh:mm:ss");
    QString text = "<command><type>20</type><id>0</id>";
    if (infoOnly)
      text += "<types>" + Types + "</types><groups>" + Groups + "</groups>";
    text += "<contacts>";
    for (const auto& [id, element] : Contacts)
    {
      if (!infoOnly && !ids.contains(QString::number(id)))
        continue;
      text += QStringLiteral("<contact><id>%1</id><lastChanged>%2</lastChanged>").arg(id).arg(changed);
      if (!infoOnly)
        text += element;
      text += "</contact>";
    }
    return text + "</contacts></command>";
  }

  // One connection exchanging the contacts; the batches the desktop sent.
  QStringList Exchange()
  {
    TAndroidSync sync(Vault.DB(), *Profile, nullptr);
    sync.SetKinds(ItemTypeBit(itContact));
    sync.OnLog = [this](const QString& line) { Log << line; };
    TScriptedPhone phone;
    QStringList batches;
    // In a request of type 21 the first id element is the command's own: 2 asks for the outline,
    // and otherwise the ids after it name the contacts wanted. A request for attachments is
    // answered with an empty list.
    phone.OnMessage = [&](const QString& message) {
      // The phone proves its master password before any kind.
      if (ElementTexts(message, "type").value(0) == "12")
        phone.Send(AndroidPhone::ProvingPage(Master));
      else if (message.contains("<type>23</type>"))
        phone.Send("<command><type>25</type><id>0</id><attachments/></command>");
      else if (message.contains("<type>21</type>"))
        phone.Send(Page(ElementTexts(message, "id").value(0) == "2", ElementTexts(message, "id").mid(1)));
      else if (message.contains("<type>22</type>"))
      {
        batches << message;
        // Leaves instead of confirming, but only at a batch that carries a contact; one with
        // nothing but field types or groups is still answered. The batch is kept in batches either
        // way.
        if (LeaveDuringBatch && message.contains("<contact>"))
          phone.Disconnect();
        else
          phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 22));
      }
    };
    EXPECT_TRUE(phone.Connect(sync.Server().Port()));
    phone.Send(AndroidPhone::DeviceInfo(PhoneUUID, ClientID, Clock.CurrentDateTime().toUTC()));
    // The phone keeps the program's own contacts.
    phone.Send("<command><type>4</type><id>9</id><newContactsType>1</newContactsType></command>");
    // The wait also ends when the phone is gone, so a planned disconnect does not use up the whole
    // time limit. Done then asks for the closing message itself, so a connection cut short counts
    // as not done.
    Done = WaitUntil([&] { return phone.Received().contains(TCommandMessage::ControlText(4, 2)) || !phone.Connected(); },
                     10000) &&
           phone.Received().contains(TCommandMessage::ControlText(4, 2));
    phone.Settle(50);
    return batches;
  }

  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  // Before any server starts: no announcement leaves the machine.
  TSilentAnnouncer Announcer;
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  TThreadParam* Profile = nullptr;
  QString Types;
  QString Groups;
  // The phone's id and the inside of the contact element; Page() adds the id and the change time.
  // Types and Groups hold whole elements instead.
  std::vector<std::pair<qint64, QString>> Contacts;
  QStringList Log;
  bool Done = false;
  bool LeaveDuringBatch = false;
};

TEST_F(AndroidSyncContactsTest, APhoneFieldTypeBecomesAUserFieldHoldingTheContactsValue)
{
  // The contact's entry below names its type by this id 700, so its value can only be placed once
  // the field type has been taken over.
  Types = "<type><id>700</id><name>Skype</name><section>2</section></type>";
  Contacts = {{1, "<firstName>Ann</firstName><internetFields><internetField><type>700</type><value>ann.sky</value>"
                  "</internetField></internetFields>"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  TContactList contacts(Vault.DB());
  contacts.LoadAccount(1);
  ASSERT_EQ(contacts.Count(), 1) << Log.join("\n").toStdString();
  TContactFieldList& fields = contacts.GetFields();
  const int index = fields.IndexOfField("Skype", ftInternet, false);
  ASSERT_GE(index, 0);
  const int32_t skype = fields.Items(index)->GetidField();
  // A field made by the user has an id of 1000 or more, apart from the built-in ones such as 1 for
  // the first name.
  EXPECT_GE(skype, 1000);
  EXPECT_EQ(contacts.Items(0)->GetFieldByID(skype), "ann.sky");
  EXPECT_EQ(contacts.Items(0)->GetFieldByID(1), "Ann");
  // The record of a field type packs the section into the bits above the lower 32: type 700 of
  // section 2 is 2 * 4294967296 + 700 = 8589935292.
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64(QStringLiteral("select idRecord from SyncInfoView where SyncType=21 and "
                                                       "idDevice=%1 and idDatabase=-15 and idLocalRecord=%2")
                                          .arg(ClientID)
                                          .arg(skype)),
            700 | (int64_t{2} << 32));
}

TEST_F(AndroidSyncContactsTest, AYearlessBirthdayIsKeptIn1900AndGoesBackWithoutItsYear)
{
  // The other section's first position is the birthday.
  Contacts = {{1, "<firstName>Bea</firstName><additionalFields><additionalField><type>1</type><value>--05-12</value>"
                  "</additionalField></additionalFields>"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  {
    TContactList contacts(Vault.DB());
    contacts.LoadAccount(1);
    ASSERT_EQ(contacts.Count(), 1);
    // The year 1900 stands for a missing year: --05-12 is stored as 12 May 1900 and must lose the
    // year again on its way out.
    EXPECT_EQ(StrToContactDate(contacts.Items(0)->GetFieldByID(15)).ToQDate(), QDate(1900, 5, 12));
    // A change here sends the contact back.
    Clock.Set(Clock.CurrentDateTime().addSecs(60));
    contacts.Items(0)->SetFieldByID(21, "Acme");
    contacts.Store(false);
  }
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  ASSERT_EQ(batches.size(), 1);
  // The pattern ties the value to type 1 and allows white space between the elements. Without a
  // match the captured text is empty and the check fails.
  const QRegularExpression birthday("<additionalField>\\s*<type>1</type>\\s*<value>([^<]*)</value>");
  EXPECT_EQ(birthday.match(batches[0]).captured(1), "--05-12") << batches[0].toStdString();
}

TEST_F(AndroidSyncContactsTest, ThePhoneLeavingDuringTheContactsKeepsNoPairAndTheNextRunMakesNoDuplicates)
{
  TContactList contacts(Vault.DB());
  contacts.AddNew()->SetFieldByID(1, "Desk");
  contacts.Store(false);
  Contacts = {{1, "<firstName>Phone</firstName>"}};
  Groups = "<group><id>40</id><name>Friends</name><contactIDs>1</contactIDs></group>";
  // The phone will drop the connection at the batch that holds Desk, so no status for that contact
  // ever comes back.
  LeaveDuringBatch = true;
  Exchange();
  EXPECT_FALSE(Done);
  // In these tests -14 marks the records of contacts, -13 those of groups and -15 those of field
  // types. A record left by the broken run would claim a pair the phone never confirmed.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where SyncType=21 and idDatabase=-14"), 0);
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where SyncType=21 and idDatabase=-13"), 0);

  LeaveDuringBatch = false;
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  TContactList after(Vault.DB());
  after.LoadAccount(1);
  QStringList names;
  for (int i = 0; i < after.Count(); ++i)
    names << after.Items(i)->GetFieldByID(1);
  // Sorted so that the check does not depend on the order in which the list loads.
  names.sort();
  EXPECT_EQ(names, (QStringList{"Desk", "Phone"}));
  // Desk and Phone each have one record now. The single group below shows that Friends was not
  // added a second time either.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where SyncType=21 and idDatabase=-14"), 2);
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where SyncType=21 and idDatabase=-13"), 1);
  TContactList groups(Vault.DB(), 0, false, true);
  groups.LoadAccount(1);
  ASSERT_EQ(groups.Count(), 1) << "one group";
  EXPECT_EQ(groups.Items(0)->GetFieldByID(80), "Friends");
}

// Groups come whole after the contacts, whose records translate the members both ways: a
// member that is no paired contact is left out.
TEST_F(AndroidSyncContactsTest, GroupsPairTheirMembersThroughTheContactsRecords)
{
  TContactList contacts(Vault.DB());
  // The pointer belongs to the contacts list, which must stay alive to the end because the id is
  // read again when the records are checked.
  TContact* desk = contacts.AddNew();
  desk->SetFieldByID(1, "Desk");
  contacts.Store(false);
  TContactList groups(Vault.DB(), 0, false, true);
  auto* work = static_cast<TContactGroup*>(groups.AddNew());
  work->SetFieldByID(80, "Work");
  // Members are named by the contact's vault id written as text, so the contact is stored before
  // the group refers to it.
  work->AddContact(QString::number(desk->FidItem));
  groups.Store(false);
  Contacts = {{1, "<firstName>Phone</firstName>"}};
  // Contact 1 is one the phone reports and so gets paired; 77 belongs to no contact and must
  // vanish from the members without harm to the group.
  Groups = "<group><id>40</id><name>Family</name><contactIDs>1,77</contactIDs></group>";

  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // Finds the vault's id for a phone id of the given kind. The check on family below takes 0 to
  // mean that there is no record.
  const auto localOf = [this](int kind, const QString& phone) {
    return Vault.DB().ReadFieldAsInt64(
      QStringLiteral("select idLocalRecord from SyncInfoView where SyncType=21 and idDatabase=%1 and idRecord=%2")
        .arg(kind)
        .arg(phone));
  };
  // The phone's group: its paired member only.
  const int64_t family = localOf(TAndroidSync::ContactGroupsKind, "40");
  ASSERT_NE(family, 0);
  TContactList after(Vault.DB(), 0, false, true);
  after.LoadAccount(1);
  auto* group = static_cast<TContactGroup*>(after.FindItem(family));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetFieldByID(80), "Family");
  EXPECT_EQ(group->GetLoadedContacts(), QStringList{QString::number(localOf(TAndroidSync::ContactsKind, "1"))});
  // The vault's group: its member under the phone id the desk contact went out with.
  const QRegularExpression element("<group>.*?</group>", QRegularExpression::DotMatchesEverythingOption);
  // The match is not greedy and may cross line breaks, so it takes the first group element and
  // stops at its own end.
  const QString sent = element.match(batches.join("")).captured(0);
  EXPECT_EQ(ElementTexts(sent, "name"), QStringList{"Work"});
  const QString deskPhone = Vault.DB().ReadFieldAsString(
    QStringLiteral("select idRecord from SyncInfoView where SyncType=21 and idDatabase=-14 and idLocalRecord=%1")
      .arg(desk->FidItem));
  // Compared with the id in the desk contact's record, not with a fixed number, since it is the
  // phone's reply that gives the id.
  EXPECT_EQ(ElementTexts(sent, "contactIDs"), QStringList{deskPhone});
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where SyncType=21 and idDatabase=-13"), 2);
}

// An address block travels as one address of the phone's type of its position: its five parts
// are street, city, state, ZIP and country; an address of a type that names no block is left out.
TEST_F(AndroidSyncContactsTest, AnAddressFillsItsBlockAndABlockGoesAsOneAddress)
{
  TContactList contacts(Vault.DB());
  TContact* desk = contacts.AddNew();
  desk->SetFieldByID(1, "Desk");
  // The second address block starts at field 27 with the street. The ZIP is the fourth of the five
  // parts, so it is field 27 + 3 = 30.
  desk->SetFieldByID(27, "1 Main St");
  desk->SetFieldByID(30, "12345");
  contacts.Store(false);
  // Type 1 names the first block of the section, while 9 names none, so its street must appear
  // nowhere in the contact.
  Contacts = {{1, "<firstName>Ann</firstName><addresses><address><type>1</type><street>Elm 2</street>"
                  "<city>Oslo</city><zip>0150</zip><country>Norway</country></address>"
                  "<address><type>9</type><street>Unknown type</street></address></addresses>"}};
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  TContactList after(Vault.DB());
  after.LoadAccount(1);
  TContact* ann = nullptr;
  for (int i = 0; i < after.Count(); ++i)
    if (after.Items(i)->GetFieldByID(1) == "Ann")
      ann = after.Items(i);
  ASSERT_NE(ann, nullptr);
  QStringList block;
  // Fields 6 to 10 are the first block. The phone sent no state, so the third part stays empty and
  // the ZIP does not move up into its place.
  for (int32_t id = 6; id < 11; ++id)
    block << ann->GetFieldByID(id);
  EXPECT_EQ(block, (QStringList{"Elm 2", "Oslo", "", "0150", "Norway"}));

  const QRegularExpression element("<address>.*?</address>", QRegularExpression::DotMatchesEverythingOption);
  const QString sent = element.match(batches.join("")).captured(0);
  EXPECT_EQ(ElementTexts(sent, "type"), QStringList{"2"}) << "the second block of the section";
  EXPECT_EQ(ElementTexts(sent, "street"), QStringList{"1 Main St"});
  EXPECT_EQ(ElementTexts(sent, "zip"), QStringList{"12345"});
}

// A user's address block is one field type of the address section that is its own parent.
TEST_F(AndroidSyncContactsTest, AUserAddressBlockPairsAsOneFieldTypeOfTheAddressSection)
{
  {
    TContactList contacts(Vault.DB());
    contacts.GetFields().AddAddress("Office", 0);
    contacts.GetFields().Store(false);
  }
  // The parentId equal to the id is what marks the type as the head of a block. The contact's
  // address then refers to it by the same 800.
  Types = "<type><id>800</id><parentId>800</parentId><name>Cabin</name><section>3</section></type>";
  Contacts = {{1, "<firstName>Ann</firstName><addresses><address><type>800</type><street>Lake 1</street>"
                  "<country>Sweden</country></address></addresses>"}};
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  TContactList contacts(Vault.DB());
  contacts.LoadAccount(1);
  // The key is packed like that of any field type: type 800 of section 3 is 3 * 4294967296 + 800 =
  // 12884902688. The local side of the record is the block's first field.
  const int32_t cabin = static_cast<int32_t>(Vault.DB().ReadFieldAsInt64(
    QStringLiteral("select idLocalRecord from SyncInfoView where SyncType=21 and idDatabase=-15 and idRecord=%1")
      .arg(800 | (int64_t{3} << 32))));
  TContactField* head = contacts.GetFields().FindField(cabin);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->GetType(), ftAddress);
  EXPECT_EQ(head->GetAddressName(), "Cabin");
  ASSERT_EQ(contacts.Count(), 1);
  EXPECT_EQ(contacts.Items(0)->GetFieldByID(cabin), "Lake 1");
  // The country is the fifth part, four ids after the head.
  EXPECT_EQ(contacts.Items(0)->GetFieldByID(cabin + 4), "Sweden");

  const QRegularExpression type("<type>.*?</type>", QRegularExpression::DotMatchesEverythingOption);
  QStringList sent;
  // Type numbers such as the command's own also match this pattern, so the name picks out the
  // element meant.
  for (auto it = type.globalMatch(batches.join("")); it.hasNext();)
  {
    const QString element = it.next().captured(0);
    if (element.contains("<name>Office</name>"))
      sent << element;
  }
  // Exactly one element shows that the five fields of the block do not go out as five field types.
  ASSERT_EQ(sent.size(), 1) << batches.join("\n").toStdString();
  EXPECT_EQ(ElementTexts(sent[0], "section"), QStringList{"3"});
  EXPECT_EQ(ElementTexts(sent[0], "parentId"), ElementTexts(sent[0], "id")) << "the block is its own parent";
}
}

TEST_F(AndroidSyncContactsTest, AFieldRenamedInTheMillisecondOfThePairingGoesToThePhone)
{
  {
    TContactList contacts(Vault.DB());
    // AddField() gives the index of the new field; the test takes a negative one as failure.
    ASSERT_GE(contacts.GetFields().AddField("Skype", ftInternet), 0);
    contacts.GetFields().Store(false);
  }
  // Puts the field's creation a second before the pairing, leaving the rename as the only change
  // at the record's own moment.
  Clock.Advance(1000);
  // Name and section match the vault's own Skype field, so the two pair instead of making a second
  // field.
  Types = "<type><id>700</id><name>Skype</name><section>2</section></type>";
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // The clock has not moved: the rename has the moment the pair's record was stored.
  {
    TContactList contacts(Vault.DB());
    TContactFieldList& fields = contacts.GetFields();
    const int index = fields.IndexOfField("Skype", ftInternet, false);
    ASSERT_GE(index, 0);
    // The rename and the record now bear the same time, so a test for strictly later changes would
    // miss it.
    fields.Items(index)->SetName("Teams");
    fields.Store(false);
  }
  Clock.Advance(60 * 1000);
  Log.clear();
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  // The one batch must come from the rename, as nothing else has changed on either side.
  ASSERT_EQ(batches.size(), 1) << Log.join("\n").toStdString();
  EXPECT_TRUE(batches[0].contains("<name>Teams</name>")) << batches[0].toStdString();
}
