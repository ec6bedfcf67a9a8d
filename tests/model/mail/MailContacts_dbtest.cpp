/*
 * Tests the routines that relate mail addresses to contacts, messages and tasks. The check of an
 * address's form works on text alone; the other tests store accounts, messages or contacts in a
 * new vault and then call routines that are given the database, so a record must be stored before
 * it can count. One fixture builds messages in an Inbox, the other builds contacts and reads back
 * the collected ones with their groups per account.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/db/Database.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailContacts.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Contact.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

// The address routines between mail, contacts and meetings.
namespace
{
using namespace MailContacts;

TEST(MailContactsTest, IsEmailJudgesTheTextUpToABlankAfterTheAt)
{
  // A dot is needed after the "@", and before any blank that follows it: "ann@example x.org" fails
  // because only "ann@example" counts, and the dot in "a.b@example" is on the wrong side. Colons,
  // control characters and a dot at the very end are refused. The two long cases mark the length
  // limit: 4 + 192 + 4 = 200 characters pass, 201 do not.
  const struct
  {
    QString Text;
    bool Expected;
  } Cases[] = {
    {"a@b.c", true},
    {"a@bc", false},
    {"x:y@example.org", false},
    {"a.b@example", false},
    {"ann@example.org.", false},
    {"ann lee@example.org", true},
    {"ann@example. org", true},
    {"ann@example x.org", false},
    {"ann@exa\x01mple.org", false},
    {"ann@" + QString(192, u'x') + ".org", true},
    {"ann@" + QString(193, u'x') + ".org", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(IsEmail(Case.Text), Case.Expected) << Case.Text.toStdString();
}

class MailContactsDBTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  // Stores a message in the Inbox, whether it was received or sent. Headers must end with a line
  // break, since the subject line is appended directly. The dates are set by hand because the
  // source text has no date line; a Received of 0 is used for messages the user sent.
  TMessage* Stored(const QByteArray& Headers, double Received, double Sent)
  {
    TMessage* Message = Messages.AddNew();
    // Zero means that no account exists yet. The first call makes one with its default folders,
    // and later calls reuse its Inbox.
    if (!Inbox)
    {
      TMailAccount* Account = Accounts.AddNew();
      Account->CreateDefaultFolders();
      Account->Store(false);
      Account->StoreFolders(false);
      Inbox = Account->GetSpecialFolders(mftInbox);
    }
    Message->SetSourceText(Headers + "Subject: x\r\n\r\nBody\r\n");
    Message->SetidFolder(Inbox);
    Message->FReceived = TDateTime(Received);
    Message->FSent = TDateTime(Sent);
    Message->Store(false, true, true);
    return Message;
  }

  // Must stay the first member: the lists below are built on its database and, as members are
  // destroyed in reverse order, they are gone before the vault closes.
  ZelkTest::TModelTestVault Vault;
  TMailAccountList Accounts{DB()};
  int32_t Inbox = 0;
  TMessageList Messages{DB()};
};

TEST_F(MailContactsDBTest, LastContactedTakesTheLatestOverAllAddressesOfTheContact)
{
  TContactList Contacts(DB());
  TContact* Contact = Contacts.AddNew();
  Contact->SetFieldByID(ContactField::FirstName, "Ann");
  // The contact has no address yet, so there is nothing to search for: both dates are none and
  // both ids 0.
  const TLastContacted None = GetLastContacted(DB(), *Contact);
  EXPECT_TRUE(None.LastReceived.IsNone() && None.LastSent.IsNone());
  EXPECT_EQ(None.idLastReceived + None.idLastSent, 0);

  Contact->SetFieldByID(5, "ann@a.org");
  Contact->SetFieldByID(11, "ANN@b.org");
  TMessage* OldFromA = Stored("From: ann@a.org\r\nTo: me@x.org\r\n", 46000, 45999);
  TMessage* NewFromB = Stored("From: ann@b.org\r\nTo: me@x.org\r\n", 46010, 46009);
  TMessage* ToA = Stored("From: me@x.org\r\nTo: ann@a.org\r\n", 0, 46020);
  // The contact is only in Cc here. The message is older than the one sent to the first address,
  // 46005 against 46020, so it must not win.
  TMessage* OldCcB = Stored("From: me@x.org\r\nTo: z@x.org\r\nCc: ann@b.org\r\n", 0, 46005);
  // The latest message of all, but neither sender nor recipient is an address of the contact, so
  // its 46100 must not show up in the result.
  Stored("From: carl@c.org\r\nTo: me@x.org\r\n", 46100, 46100);
  const TLastContacted Last = GetLastContacted(DB(), *Contact);
  EXPECT_EQ(Last.idLastReceived, NewFromB->GetidItem());
  EXPECT_EQ(Last.LastReceived.Value(), 46010);
  EXPECT_EQ(Last.idLastSent, ToA->GetidItem());
  EXPECT_EQ(Last.LastSent.Value(), 46020);
  EXPECT_NE(OldFromA->GetidItem(), OldCcB->GetidItem());
}

TEST_F(MailContactsDBTest, TheMessageDateFallsBackFromReceivedToCreatedToSent)
{
  TMessage* Message = Messages.AddNew();
  Message->FSent = TDateTime(45000);
  Message->FReceived = TDateTime(46000);
  EXPECT_EQ(GetMessDate(*Message).Value(), 46000);
  // A default-constructed date counts as none. The creation date is used next, ahead of the sent
  // date of 45000 that is still set.
  Message->FReceived = TDateTime();
  EXPECT_EQ(GetMessDate(*Message).Value(), Message->GetCreated().Value());
  // Makes sure that the comparison above was between real dates and not between two empty ones.
  EXPECT_FALSE(Message->GetCreated().IsNone());
}

TEST_F(MailContactsDBTest, TheUserIsTheOrganizerThroughTheDefaultIdentity)
{
  TTaskList Tasks(DB());
  TBaseTask* Task = Tasks.AddNew(itTask);
  // The capitals differ from the identity stored below, to show that letter case doesn't matter
  // when the two are compared.
  Task->SetOrganizerEMail("Me@Example.com");
  EXPECT_EQ(GetOrganizerEMail(DB()), "");
  EXPECT_TRUE(IsOrganizedNotByMe(*Task)) << "no account: the user's address is empty";

  TMailAccountList Accounts(DB());
  TMailAccount* Account = Accounts.AddNew();
  Account->GetDefIdentity()->SetUserName("Me");
  Account->GetDefIdentity()->SetEmail("me@example.com");
  TMailIdentity* Second = Account->GetIdentities().AddNew();
  Second->SetEmail("Other@Example.com");
  // The routines are given the database and not this list, so account and identities have to be
  // stored before they are asked.
  Account->Store(false);
  Account->GetIdentities().Store(false);
  EXPECT_EQ(GetOrganizerEMail(DB()), "Me <me@example.com>");
  EXPECT_FALSE(IsOrganizedNotByMe(*Task));
  Task->SetOrganizerEMail("chair@example.com");
  EXPECT_TRUE(IsOrganizedNotByMe(*Task));
  // A task without an organizer doesn't count as organized by somebody else.
  Task->SetOrganizerEMail("");
  EXPECT_FALSE(IsOrganizedNotByMe(*Task));
  const QStringList Parts = GetPartEMails(DB()).split(',');
  EXPECT_TRUE(Parts.contains("me@example.com") && Parts.contains("other@example.com")) << Parts.join(',').toStdString();
}
}

// Known addresses and the collected addresses of mail accounts.
namespace
{
class MailContactsAddressTest : public ::testing::Test
{
protected:
  // Stores one contact, ordinary or collected, and returns its id. The address goes into field 5
  // just as given, so a test can also store text that is no plain address.
  int64_t AddContact(bool Collected, const QString& Name, const QString& EMail)
  {
    TContactList List(Vault.DB(), 0, Collected, false);
    TContact* Contact = List.AddNew();
    Contact->SetFullName(Name);
    Contact->SetFieldByID(5, EMail);
    Contact->Store(false);
    return Contact->GetidItem();
  }
  // The collected contacts as "name=address", and the members of each account's group.
  QStringList Collected()
  {
    TContactList List(Vault.DB(), 0, true, false);
    List.LoadAll();
    QStringList Result;
    for (int I = 0; I < List.Count(); ++I)
      Result << List.Items(I)->FSubject + "=" + List.Items(I)->GetFirstEMail();
    // Sorted so that the expected lists don't depend on the order in which the contacts are
    // loaded.
    Result.sort();
    return Result;
  }
  QStringList Members(int32_t idAccount)
  {
    // The last argument asks for groups in place of contacts, which the cast to TContactGroup
    // below relies on. Each group of the account gives one string: "group:" and its member ids
    // joined by commas.
    TContactList Groups(Vault.DB(), 0, true, true);
    Groups.LoadAll();
    QStringList Result;
    for (int I = 0; I < Groups.Count(); ++I)
      if (Groups.Items(I)->GetidAccount() == idAccount)
        Result << QString("group:") + static_cast<TContactGroup*>(Groups.Items(I))->GetLoadedContacts().join(',');
    return Result;
  }

  ZelkTest::TModelTestVault Vault;
};

TEST_F(MailContactsAddressTest, AnAddressIsKnownWhenAWholeFieldOfAContactHoldsIt)
{
  AddContact(false, "Ann Lee", "ann@example.org");
  AddContact(false, "Bob Named", "Bob <bob@example.org>");
  AddContact(true, "Carl", "carl@example.org");
  // This text fills a whole field and would match as it stands, but an address with a blank is
  // still reported as unknown.
  AddContact(false, "Spaced", "dan lee@example.org");
  const struct
  {
    const char* Address;
    bool Known;
  } Cases[] = {
    {"ann@example.org", true},
    {"ANN@Example.ORG", true},
    {"carl@example.org", true},           // a collected address
    {"bob@example.org", false},           // only inside a named field
    {"dan lee@example.org", false},       // blanks
    {"ann@example", false},               // no dot after the "@"
    {"nobody@example.org", false},
    {"", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(EmailIsInContacts(Vault.DB(), Case.Address), Case.Known) << Case.Address;
}

TEST_F(MailContactsAddressTest, ASenderIsCollectedOncePerAccountAndKeepsOneContact)
{
  // No accounts with these ids are made; collecting an address needs just the number.
  constexpr int32_t AccountA = 101, AccountB = 102;
  struct TStep
  {
    const char* Name;
    int32_t idAccount;
    TMailAddress Sender;
    QStringList Contacts;
  };
  const TStep Steps[] = {
    {"first", AccountA, {"Dora Day", "dora@example.org"}, {"Dora Day=dora@example.org"}},
    {"again, other letter case", AccountA, {"Dora Day", "DORA@example.org"}, {"Dora Day=dora@example.org"}},
    {"for a second account", AccountB, {"Dora Day", "dora@example.org"}, {"Dora Day=dora@example.org"}},
    {"without a name", AccountA, {"", "eve@example.org"}, {"Dora Day=dora@example.org", "eve@example.org=eve@example.org"}},
    {"then with one", AccountA, {"Eve Early", "eve@example.org"}, {"Dora Day=dora@example.org", "Eve Early=eve@example.org"}},
  };
  for (const TStep& Step : Steps)
  {
    AddToCollected(Vault.DB(), Step.idAccount, Step.Sender);
    EXPECT_EQ(Collected(), Step.Contacts) << Step.Name;
  }
  const QStringList A = Members(AccountA), B = Members(AccountB);
  // One group per account, however often a sender was added for it. These assertions also guard
  // the indexing below.
  ASSERT_EQ(A.size(), 1);
  ASSERT_EQ(B.size(), 1);
  // The ids are joined by commas, so one comma means two members and none means one.
  EXPECT_EQ(A[0].count(','), 1) << "Dora and Eve, each once";
  EXPECT_EQ(B[0].count(','), 0) << "Dora alone";
  // mid(6) cuts off the six characters of "group:" and leaves Dora's id, which must also occur in
  // the first account's group.
  EXPECT_TRUE(A[0].contains(B[0].mid(6))) << "the one contact in both groups";
  // An ordinary contact of the same address is left alone.
  EXPECT_FALSE(EmailIsInContacts(Vault.DB(), "frank@example.org"));
}
}
