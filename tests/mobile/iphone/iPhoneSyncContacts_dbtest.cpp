/*
 * Runs contact exchanges between a scripted phone and a test vault, then checks both what the
 * vault keeps and what goes back to the phone. A test stores desktop contacts, builds the phone's
 * page as XML, hands it to Exchange, and reloads lists from the vault to see the result. Vault and
 * Clock come from the fixture and are shared by the steps of a test, so a second exchange depends
 * on the records left by the first. The clock moves only by hand, which is what puts an edit
 * before or after the pairing.
 */
#include "PhoneKindsFixture.h"

#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

namespace
{
class iPhoneSyncContactsTest : public TPhoneKindsFixture
{
protected:
  // A contacts page: the groups, then the contacts' elements.
  static QString Page(const QString& Groups, const QString& Contacts)
  {
    // Both arguments go in as raw XML, so callers pass complete elements. Empty strings make a
    // phone that has no groups or no contacts.
    return "<command><type>1</type><id>0</id><groups>" + Groups + "</groups><contacts>" + Contacts +
           "</contacts></command>";
  }

  // More is raw XML placed between the organization and the modification stamp. The names are not
  // escaped either, so a name with & or < would break the page.
  static QString Contact(int ID, const QString& First, const QString& Last, const QString& Org, const QString& More,
                         const QDateTime& Modified)
  {
    // The three texts are filled in by a single arg call, so a percent sign in one of them is not
    // taken for a placeholder. More is appended afterwards for the same reason.
    return QStringLiteral("<contact><recordId>%1</recordId><firstName>%2</firstName><lastName>%3</lastName>"
                          "<organization>%4</organization>")
             .arg(ID)
             .arg(First, Last, Org) +
           More + Stamp("dateModified", Modified) + "</contact>";
  }

  // Fills only the two names and the organization. The contact is returned so that a test can set
  // further fields before it stores the list.
  TContact* Add(TContactList& Contacts, const QString& First, const QString& Last, const QString& Org)
  {
    TContact* contact = Contacts.AddNew();
    contact->SetFieldByID(1, First);
    contact->SetFieldByID(2, Last);
    contact->SetFieldByID(21, Org);
    return contact;
  }

  // The local contact with the given organization.
  static TContact* ByOrganization(TContactList& Contacts, const QString& Org)
  {
    // The first match wins, so this finds a definite contact only where the organizations differ.
    for (int i = 0; i < Contacts.Count(); ++i)
      if (Contacts.Items(i)->GetFieldByID(21) == Org)
        return Contacts.Items(i);
    return nullptr;
  }
};

// Mobile and messaging entries come twice on purpose: the desktop fields take one of each, and the
// test shows which. Group 7 must also be listed in the page's groups.
const QString Entries = QStringLiteral(
  "<phones><phone><type>_$!&lt;Mobile&gt;!$_</type><number>+49 111</number></phone>"
  "<phone><type>_$!&lt;Mobile&gt;!$_</type><number>+49 222</number></phone>"
  "<phone><type>_$!&lt;Home&gt;!$_</type><number>+49 333</number></phone>"
  "<phone><type>_$!&lt;Work&gt;!$_</type><number>+49 444</number></phone></phones>"
  "<IMs><IM><type>_$!&lt;Work&gt;!$_</type><service>Skype</service><username>ann.work</username></IM>"
  "<IM><type>_$!&lt;Home&gt;!$_</type><service>Skype</service><username>ann.home</username></IM></IMs>"
  "<addresses><address><type>_$!&lt;Home&gt;!$_</type><city>Bergen</city><country>Norway</country></address>"
  "</addresses><groupID>7</groupID>");

TEST_F(iPhoneSyncContactsTest, PhoneEntriesLandInTheirFieldsAndGoBackWithoutTheExtraOnes)
{
  {
    // The block ends this list before the exchange, so the checks below read what the vault holds
    // through a fresh list.
    TContactList contacts(Vault.DB());
    TContact* desk = Add(contacts, "Ann", "Lee", "ACME");
    desk->SetFieldByID(3, "+1 desk");
    contacts.Store(false);
  }
  // The phone's contact is dated at the pairing itself. The same page sent again later therefore
  // counts as unchanged on the phone.
  const QDateTime paired = Clock.CurrentDateTime();
  const QString page =
    Page("<group><id>7</id><name>Friends</name></group>", Contact(501, "Ann", "Lee", "Beta", Entries, paired));
  const QStringList first = Exchange(ItemTypeBit(itContact), {{2, page}});

  TContactList contacts(Vault.DB());
  contacts.LoadAccount(1);
  // Same names, another organization: two contacts.
  ASSERT_EQ(contacts.Count(), 2);
  TContact* fromPhone = ByOrganization(contacts, "Beta");
  ASSERT_NE(fromPhone, nullptr);
  EXPECT_EQ(fromPhone->GetFieldByID(3), "+49 111") << "the first mobile number";
  EXPECT_EQ(fromPhone->GetFieldByID(4), "+49 333");
  EXPECT_EQ(fromPhone->GetFieldByID(24), "+49 444");
  EXPECT_EQ(fromPhone->GetFieldByID(36), "ann.home") << "only the home-labelled messaging ids";
  EXPECT_EQ(fromPhone->GetFieldByID(7), "Bergen");
  EXPECT_EQ(fromPhone->GetFieldByID(10), "Norway");
  // One record for the contact that came (Beta) and one for the contact that went (ACME).
  EXPECT_EQ(Records(TiPhoneSync::ContactsKind), 2);
  EXPECT_EQ(Records(TiPhoneSync::ContactGroupsKind), 1);
  // The desktop's contact went to the phone as new, with its mobile number.
  const QStringList pushes = Pushes(first, 3);
  ASSERT_EQ(pushes.size(), 1);
  EXPECT_EQ(ElementTexts(pushes[0], "operation"), QStringList{"0"});
  EXPECT_EQ(ElementTexts(pushes[0], "number"), QStringList{"+1 desk"});
  // The phone's group came with its member.
  TContactList groups(Vault.DB(), 0, false, true);
  // The list was opened for groups by its constructor arguments; the unchecked cast below relies
  // on that.
  groups.LoadAccount(1);
  ASSERT_EQ(groups.Count(), 1);
  auto* friends = static_cast<TContactGroup*>(groups.Items(0));
  EXPECT_EQ(friends->GetFieldByID(80), "Friends");
  // Members are kept as the desktop's item ids written as text, not as the phone's record id 501.
  EXPECT_EQ(friends->GetLoadedContacts(), QStringList{QString::number(fromPhone->FidItem)});
  EXPECT_TRUE(first.last() == TCommandMessage::ControlText(4, 2)) << "contacts alone: the exchange ends";

  // The desktop changes the work number: the phone gets the contact back with one mobile
  // number, and the work-labelled messaging id as it was.
  Clock.Set(paired.addSecs(30));
  // Edits through the pointer taken from this list, so the list must still be alive and is the one
  // to store.
  fromPhone->SetFieldByID(24, "+49 555");
  contacts.Store(false);
  Clock.Set(paired.addSecs(60));
  const QStringList second = Pushes(Exchange(ItemTypeBit(itContact), {{2, page}}), 3);
  ASSERT_EQ(second.size(), 1);
  const QString sent = second[0];
  EXPECT_EQ(ElementTexts(sent, "operation"), QStringList{"1"});
  EXPECT_EQ(ElementTexts(sent, "recordId"), QStringList{"501"});
  // +49 222 is gone because field 3 held only the first mobile number, and +49 444 has become +49
  // 555.
  EXPECT_EQ(ElementTexts(sent, "number"), (QStringList{"+49 111", "+49 333", "+49 555"}));
  EXPECT_EQ(ElementTexts(sent, "username"), (QStringList{"ann.work", "ann.home"}));
  EXPECT_EQ(ElementTexts(sent, "groupID"), QStringList{"7"});
}

// A phone change of the birthday, after a first exchange paired the equal contacts.
struct TBirthdayCase
{
  // Becomes part of the test's name, so it may hold only letters and digits.
  const char* Name;
  const char* Element;
  TDateTime Expected;  // 0: field 15 cleared
};

// The base is a plain fixture, so the parameter has to be mixed in through WithParamInterface.
class iPhoneSyncBirthdayTest : public iPhoneSyncContactsTest, public ::testing::WithParamInterface<TBirthdayCase>
{
};

TEST_P(iPhoneSyncBirthdayTest, ThePhonesBirthdayReplacesTheDesktops)
{
  {
    TContactList contacts(Vault.DB());
    Add(contacts, "Ann", "Lee", "ACME")->SetFieldByID(15, FormatContactDate(EncodeDate(1970, 1, 2)));
    contacts.Store(false);
  }
  const QDateTime paired = Clock.CurrentDateTime();
  // The phone's contact has no birthday yet. The single record shows that it was still paired with
  // the desktop's one and not added as a second contact.
  Exchange(ItemTypeBit(itContact), {{2, Page("", Contact(9, "Ann", "Lee", "ACME", "", paired))}});
  ASSERT_EQ(Records(TiPhoneSync::ContactsKind), 1);

  Clock.Set(paired.addSecs(60));
  // Only the stamp and the birthday can differ from the first page. In the case with an empty
  // element the later stamp alone makes the missing birthday clear field 15.
  const QStringList pushes =
    Pushes(Exchange(ItemTypeBit(itContact),
                    {{2, Page("", Contact(9, "Ann", "Lee", "ACME", GetParam().Element, paired.addSecs(30)))}}),
           3);
  EXPECT_TRUE(pushes.isEmpty());
  TContactList contacts(Vault.DB());
  contacts.LoadAccount(1);
  ASSERT_EQ(contacts.Count(), 1);
  const QString field = contacts.Items(0)->GetFieldByID(15);
  if (GetParam().Expected.IsNone())
  {
    EXPECT_EQ(field, "");
  }
  else
  {
    EXPECT_EQ(StrToContactDate(field), GetParam().Expected) << field.toStdString();
  }
}

// The year 1900 marks a birthday without a year: month 3 and day 9 alone are expected as 9 March
// 1900.
INSTANTIATE_TEST_SUITE_P(
  Cases, iPhoneSyncBirthdayTest,
  ::testing::Values(TBirthdayCase{"ZeroClearsTheField", "", TDateTime()},
                    TBirthdayCase{"AFullDate", "<birthday><year>1980</year><month>3</month><day>9</day></birthday>",
                                  EncodeDate(1980, 3, 9)},
                    TBirthdayCase{"WithoutYear", "<birthday><month>3</month><day>9</day></birthday>",
                                  EncodeDate(1900, 3, 9)}),
  [](const auto& info) { return std::string(info.param.Name); });

TEST_F(iPhoneSyncContactsTest, ADesktopBirthdayWithoutYearGoesWithoutYear)
{
  {
    TContactList contacts(Vault.DB());
    Add(contacts, "Bo", "Ek", "")->SetFieldByID(15, FormatContactDate(EncodeDate(1900, 3, 9)));
    contacts.Store(false);
  }
  const QStringList pushes = Pushes(Exchange(ItemTypeBit(itContact), {{2, Page("", "")}}), 3);
  ASSERT_EQ(pushes.size(), 1);
  // Compares the line breaks and indentation too, so a year element could not slip in unnoticed. A
  // change to the layout of the pushed XML breaks this check.
  EXPECT_TRUE(pushes[0].contains("<birthday>\r\n        <month>3</month>\r\n        <day>9</day>\r\n      </birthday>"))
    << pushes[0].toStdString();
  EXPECT_EQ(Records(TiPhoneSync::ContactsKind), 1);
}

TEST_F(iPhoneSyncContactsTest, APhoneThatLeavesDuringTheStoreKeepsNothingAndTheNextRunCompletes)
{
  {
    TContactList contacts(Vault.DB());
    Add(contacts, "Cy", "Do", "");
    contacts.Store(false);
  }
  const QString page = Page("", Contact(3, "Eve", "Fox", "", "", Clock.CurrentDateTime()));
  // The phone drops the connection when the push arrives, before it confirms anything. Its own
  // page has been sent by then.
  OnPush = [](TScriptedPhone& phone, const QString&, std::vector<TScriptedPhone::TStatus>&) { phone.Disconnect(); };
  // Starts as true, so the check below proves that Exchange reported the failure.
  bool done = true;
  Exchange(ItemTypeBit(itContact), {{2, page}}, &done);
  EXPECT_FALSE(done);
  TContactList contacts(Vault.DB());
  contacts.LoadAccount(1);
  EXPECT_EQ(contacts.Count(), 1) << "the phone's contact is not kept";
  EXPECT_EQ(Records(TiPhoneSync::ContactsKind), 0);

  // Without this reset the second run would be cut off as well. It starts with no records, so both
  // contacts are new again and end up on both sides.
  OnPush = nullptr;
  Exchange(ItemTypeBit(itContact), {{2, page}});
  TContactList after(Vault.DB());
  after.LoadAccount(1);
  EXPECT_EQ(after.Count(), 2);
  EXPECT_EQ(Records(TiPhoneSync::ContactsKind), 2);
}
}

namespace
{
TEST_F(iPhoneSyncContactsTest, DesktopMembershipGoesToThePhoneAndANumberWithoutLabelTakesTheCustomField)
{
  TTestLanguage language{254};
  const QDateTime paired = Clock.CurrentDateTime();
  // A number without label comes into the custom phone field, made for it.
  const QString page =
    Page("<group><id>7</id><name>Friends</name></group>",
         Contact(501, "Ann", "Lee", "", "<phones><phone><number>+47 99</number></phone></phones>", paired) +
           Contact(502, "Bo", "Ek", "", "<groupID>7</groupID>", paired));
  Exchange(ItemTypeBit(itContact), {{2, page}});
  TContactList contacts(Vault.DB());
  contacts.LoadAccount(1);
  // This is a position in the field list, where 0 is valid; the field's id has to be read from
  // that item before GetFieldByID can use it.
  const int custom = contacts.GetFields().IndexOfField(GetLangStr(254), ftPhone, false);
  ASSERT_GE(custom, 0);
  // Both contacts have an empty organization, so this may find Bo; the loop then settles on Ann by
  // first name.
  TContact* ann = ByOrganization(contacts, "");
  for (int i = 0; i < contacts.Count(); ++i)
    if (contacts.Items(i)->GetFieldByID(1) == "Ann")
      ann = contacts.Items(i);
  EXPECT_EQ(ann->GetFieldByID(contacts.GetFields().Items(custom)->GetidField()), "+47 99");

  // The desktop moves the group from Bo to Ann.
  Clock.Set(paired.addSecs(30));
  TContactList groups(Vault.DB(), 0, false, true);
  groups.LoadAccount(1);
  ASSERT_EQ(groups.Count(), 1);
  auto* friends = static_cast<TContactGroup*>(groups.Items(0));
  const QStringList members = friends->GetLoadedContacts();
  ASSERT_EQ(members.size(), 1);
  // Replaces the whole membership, so Bo drops out without being named.
  friends->SetContacts({QString::number(ann->FidItem)});
  friends->SetFieldByID(80, "Best friends");
  groups.Store(false);
  Clock.Set(paired.addSecs(60));
  const QStringList pushes = Pushes(Exchange(ItemTypeBit(itContact), {{2, page}}), 3);
  // First the group's new name, then both contacts with their new memberships.
  ASSERT_EQ(pushes.size(), 2) << pushes.join("\n").toStdString();
  EXPECT_EQ(ElementTexts(pushes[0], "name"), QStringList{"Best friends"});
  // The part before the first contact element is dropped by mid(1).
  const QStringList sent = pushes[1].split("<contact>").mid(1);
  ASSERT_EQ(sent.size(), 2);
  // Keyed by record id, so the order of the two contacts in the push does not matter.
  std::map<QString, QStringList> groupIDs;
  for (const QString& contact : sent)
    groupIDs[ElementTexts(contact, "recordId").value(0)] = ElementTexts(contact, "groupID");
  EXPECT_EQ(groupIDs["501"], QStringList{"7"});
  EXPECT_EQ(groupIDs["502"], QStringList{});
}
}
