#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include <QUrl>

#include "ContactGroupsOf.h"
#include "DamageCases.h"
#include "DavRun.h"
#include "LoopbackRequestServer.h"
#include "ModelTestVault.h"
#include "RadicaleServer.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/net/DavConnection.h"
#include "model/items/History.h"
#include "model/items/SyncInfo.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "services/carddav/CDAddressbook.h"
#include "services/vcard/CDContact.h"
#include "sync/cloud/ContGroupsSync.h"
#include "sync/cloud/ContactsSync.h"

using namespace ZelkTest;
using namespace CloudContacts;

// Vaults that share one CardDAV address book of a Radicale server the test starts, with another
// client changing it between and during their runs.
namespace
{
constexpr int32_t Profile = 13;
constexpr int32_t Mobile = 3;
constexpr int32_t HomeMail = 5;

using TRun = TDavRun;

// A contact's values the tests look at, by id.
using TShown = std::map<int32_t, QString>;

class ContactsSyncTest : public ::testing::Test
{
protected:
  // The vaults' edits are later than the server's times of the cards, so that a conflict keeps
  // the vault's value.
  ContactsSyncTest() : Clock(QDateTime(QDate(2040, 6, 15), QTime(9, 41)))
  {
    TCDAddressbook Root;
    Login(Root, Server.Url());
    Root.CreateAddressbook(QStringLiteral("Brackenfold"));
    URL = Root.Addressbooks().last().section(u'=', 1);
  }

  // The book's address, through the relay when there is one: the server's answers as it hands
  // them on.
  QString Through() const { return Via ? Via->Url(QUrl(URL).path()) : URL; }

  static void Login(TCDAddressbook& Client, const QString& At)
  {
    Client.SetUserName(QStringLiteral("alice"));
    Client.SetPassword(QStringLiteral("wonder"));
    Client.SetBaseURL(At);
  }

  // One run of the vault against the address book; OnLog sees every line of the run's log.
  TRun Run(TModelTestVault& Vault, bool Confirm = true, std::function<void(const QString&)> OnLog = {},
           const TContactsSyncOptions& Options = {})
  {
    TRun Result;
    TCDAddressbook Client;
    Login(Client, Through());
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, SyncInfoDatabase);
    const TCloudMergeSettings Settings = Result.Settings(true, Confirm, std::move(OnLog));
    // Every run's edits are later than the last run's records.
    Clock.Advance(2000);
    Result.Take([&] { return SyncContacts(Vault.DB(), Client, Records, Options, Settings); });
    return Result;
  }

  // One run of the vault's groups, after its contacts' run.
  TRun RunGroups(TModelTestVault& Vault, bool Confirm = true, std::function<void(const QString&)> OnLog = {})
  {
    TRun Result;
    TCDAddressbook Client;
    Login(Client, Through());
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, CloudContGroups::SyncInfoDatabase);
    TSyncInfoList Contacts(Vault.DB(), stOwnCloud);
    Contacts.Load(Profile, SyncInfoDatabase);
    TContactsSyncOptions Options;
    Options.Others = &Contacts;
    const TCloudMergeSettings Settings = Result.Settings(true, Confirm, std::move(OnLog));
    Clock.Advance(2000);
    Result.Take([&] { return CloudContGroups::SyncContGroups(Vault.DB(), Client, Records, Options, Settings); });
    return Result;
  }
  // The contacts' run, then the groups'.
  void RunBoth(TModelTestVault& Vault)
  {
    ASSERT_TRUE(Run(Vault).Ended);
    const TRun Groups = RunGroups(Vault);
    ASSERT_TRUE(Groups.Ended) << Groups.Error.toStdString();
  }
  static int64_t IDOf(TModelTestVault& Vault, const QString& First)
  {
    TContactList List(Vault.DB());
    List.LoadAccount(1);
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == First)
        return List.Items(I)->GetidItem();
    return 0;
  }

  void Add(TModelTestVault& Vault, const TShown& Values)
  {
    TContactList List(Vault.DB());
    TContact* Contact = List.AddNew();
    for (const auto& [ID, Value] : Values)
      Contact->SetFieldByID(ID, Value);
    Contact->Store(false);
    Clock.Advance(1000);
  }
  // The live contacts of the vault by first and last name (else organisation).
  static std::map<QString, TShown> Contacts(TModelTestVault& Vault)
  {
    TContactList List(Vault.DB());
    List.LoadAccount(1);
    std::map<QString, TShown> Result;
    for (int I = 0; I < List.Count(); ++I)
    {
      TContact& Contact = *List.Items(I);
      TShown Shown;
      for (const int32_t ID : {ContactField::FirstName, ContactField::LastName, Mobile, HomeMail, ContactField::Company})
        if (const QString Value = Contact.GetFieldByID(ID); !Value.isEmpty())
          Shown[ID] = Value;
      const QString Name =
        (Contact.GetFieldByID(ContactField::FirstName) + u' ' + Contact.GetFieldByID(ContactField::LastName)).trimmed();
      Result[Name.isEmpty() ? Contact.GetFieldByID(ContactField::Company) : Name] = Shown;
    }
    return Result;
  }
  void Edit(TModelTestVault& Vault, const QString& First, const std::function<void(TContact&)>& Change)
  {
    TContactList List(Vault.DB());
    List.LoadAccount(1);
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == First)
      {
        Clock.Advance(1000);
        Change(*List.Items(I));
        List.Items(I)->Store(false);
        Clock.Advance(1000);
        return;
      }
    FAIL() << "no contact " << First.toStdString();
  }

  // Another client's requests to the address book.
  TDavResponse Dav(const QByteArray& Method, const QString& Path, const QByteArray& Body = {},
                   const QList<QByteArray>& Headers = {})
  {
    TDavSettings Settings;
    Settings.UserName = QStringLiteral("alice");
    Settings.Password = QStringLiteral("wonder");
    TDavConnection Connection(Settings);
    return Connection.Request(Method, Path.startsWith(u'/') ? Server.Url(Path) : Path, Headers, Body);
  }
  // The cards of the book as another client reads them, by href.
  std::map<QString, QString> Cards()
  {
    TCDAddressbook Client;
    Login(Client, URL);
    Client.LoadAllContacts();
    std::map<QString, QString> Result;
    for (int I = 0; I < Client.ContactCount(); ++I)
      Result[Client.GetContact(I)->FHRef] = Client.GetContact(I)->GetvCard();
    return Result;
  }
  void PutCard(const QString& Name, const QString& Text)
  {
    Dav("PUT", URL + Name, Text.toUtf8(), {"Content-Type: text/vcard; charset=utf-8"});
  }

  // The records of the vault's contacts or groups, each as one text.
  static QStringList RecordsOf(TModelTestVault& Vault, int32_t Database)
  {
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, Database);
    QStringList Result;
    for (int I = 0; I < Records.Count(); ++I)
    {
      const TSyncInfo& R = *Records.Get(I);
      Result << QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(R.FidRecord)
                  .arg(R.FidLocalRecord)
                  .arg(R.FHash)
                  .arg(R.FLastChanged.Value(), 0, 'g', 17)
                  .arg(R.FIDStr);
    }
    Result.sort();
    return Result;
  }
  // The card of that FN as the book holds it: its href and text.
  std::pair<QString, QString> CardNamed(const QString& FN)
  {
    for (const auto& [HRef, Text] : Cards())
      if (Text.contains("\r\nFN:" + FN + "\r\n") || Text.contains("\nFN:" + FN + "\r"))
        return {HRef, Text};
    return {};
  }
  // Another client adds a note to the card of that FN.
  void PeerNote(const QString& FN, const QString& Note)
  {
    auto [HRef, Text] = CardNamed(FN);
    ASSERT_FALSE(HRef.isEmpty()) << FN.toStdString();
    Text.replace("END:VCARD", "NOTE:" + Note + "\r\nEND:VCARD");
    Dav("PUT", HRef, Text.toUtf8(), {"Content-Type: text/vcard; charset=utf-8"});
  }

  TTestClock Clock;
  TScopedAccessState Rights;
  RadicaleServer Server;
  QString URL;
  TModelTestVault A, B;
  std::unique_ptr<LoopbackRequestServer> Via;
};

// The answer with the card of that FN damaged.
QByteArray DamageCard(const QByteArray& Body, const QString& FN, const std::function<QByteArray(const QByteArray&)>& Damage)
{
  const qsizetype At = Body.indexOf("FN:" + FN.toUtf8() + "\r");
  if (At < 0)
    return Body;
  const qsizetype Start = Body.indexOf('>', Body.lastIndexOf("address-data", At)) + 1;
  const qsizetype End = Body.indexOf("</", At);
  return Body.left(Start) + Damage(Body.mid(Start, End - Start)) + Body.mid(End);
}

const TShown Anna = {{ContactField::FirstName, "Anna"},
                     {ContactField::LastName, "Muster"},
                     {Mobile, "+41 79 1"},
                     {HomeMail, "anna@home.example"}};
}

TEST_F(ContactsSyncTest, AContactReachesTheOtherVaultAndEditsOfDifferentValuesMerge)
{
  Add(A, Anna);
  Add(A, {{ContactField::Company, "Acme Ltd"}});
  ASSERT_TRUE(Run(A).Ended);
  const std::map<QString, QString> Sent = Cards();
  ASSERT_EQ(Sent.size(), 2u);
  bool ByCompany = false;
  for (const auto& [HRef, Text] : Sent)
    ByCompany = ByCompany || Text.contains("FN:Acme Ltd");
  EXPECT_TRUE(ByCompany) << "a contact with only an organisation is named after it";

  ASSERT_TRUE(Run(B).Ended);
  EXPECT_EQ(Contacts(B), Contacts(A));

  Edit(A, "Anna", [](TContact& C) { C.SetFieldByID(Mobile, "+41 79 2"); });
  Edit(B, "Anna", [](TContact& C) { C.SetFieldByID(HomeMail, "anna@new.example"); });
  const TRun First = Run(A);
  const TRun Second = Run(B);
  ASSERT_TRUE(Run(A).Ended);
  EXPECT_TRUE(First.Ended && Second.Ended) << Second.Error.toStdString();
  EXPECT_EQ(Second.Count(TCloudChange::Conflict), 0);
  for (TModelTestVault* Vault : {&A, &B})
  {
    const TShown Shown = Contacts(*Vault).at("Anna Muster");
    EXPECT_EQ(Shown.at(Mobile), "+41 79 2");
    EXPECT_EQ(Shown.at(HomeMail), "anna@new.example");
  }

  // Nothing changed: nothing is fetched or stored again, and both stay as they are.
  ASSERT_TRUE(Run(B).Ended);
  EXPECT_EQ(Contacts(A), Contacts(B));
  EXPECT_EQ(Cards().size(), 2u);
}

TEST_F(ContactsSyncTest, OneValueChangedOnBothSidesIsAConflictAndBothVaultsEndAlike)
{
  Add(A, Anna);
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_TRUE(Run(B).Ended);
  Edit(A, "Anna", [](TContact& C) { C.SetFieldByID(Mobile, "+41 79 A"); });
  Edit(B, "Anna", [](TContact& C) { C.SetFieldByID(Mobile, "+41 79 B"); });
  ASSERT_TRUE(Run(A).Ended);
  const TRun Merged = Run(B);
  ASSERT_TRUE(Merged.Ended) << Merged.Error.toStdString();
  EXPECT_EQ(Merged.Count(TCloudChange::Conflict), 1);
  ASSERT_TRUE(Run(A).Ended);
  EXPECT_EQ(Contacts(A), Contacts(B));
  EXPECT_EQ(Contacts(B).at("Anna Muster").at(Mobile), "+41 79 B") << "the newer edit";

  // The losing value is B's newest earlier version of the contact: the user takes it back.
  TContactList List(B.DB());
  List.LoadAccount(1);
  ASSERT_EQ(List.Count(), 1);
  const int64_t idContact = List.Items(0)->GetidItem();
  THistoryList History(B.DB());
  History.Load(idContact);
  ASSERT_GT(History.Count(), 0);
  History.Get(0)->Restore(idContact);
  EXPECT_EQ(Contacts(B).at("Anna Muster").at(Mobile), "+41 79 A");
}

TEST_F(ContactsSyncTest, TwoDifferentPeopleOfOneNameMetAtTheFirstRunAreAConflictNotASilentOverwrite)
{
  Add(A, Anna);
  TShown Other = Anna;
  Other[Mobile] = "+49 170 9";
  Add(B, Other);
  ASSERT_TRUE(Run(A).Ended);
  const TRun Met = Run(B);
  ASSERT_TRUE(Met.Ended) << Met.Error.toStdString();
  EXPECT_GE(Met.Count(TCloudChange::Conflict), 1) << "the phones differ without a base";
  EXPECT_EQ(Cards().size(), 1u) << "paired, not doubled";
}

TEST_F(ContactsSyncTest, AnotherProgramsCardArrivesAndKeepsItsOwnLinesWhenEditedHere)
{
  PutCard("peer-1.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:peer-1\r\nFN:Pia Peer\r\nN:Peer;Pia;;;\r\n"
                        "TEL;TYPE=CELL:+41 1\r\nX-SOCIALPROFILE:https://social.example/pia\r\nGEO:47.37;8.54\r\n"
                        "IMPP:xmpp:pia@chat.example\r\nEND:VCARD\r\n");
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_EQ(Contacts(A).count("Pia Peer"), 1u);
  EXPECT_EQ(Contacts(A).at("Pia Peer").at(Mobile), "+41 1");
  Edit(A, "Pia", [](TContact& C) { C.SetFieldByID(Mobile, "+41 2"); });
  ASSERT_TRUE(Run(A).Ended);
  const std::map<QString, QString> After = Cards();
  ASSERT_EQ(After.size(), 1u);
  const QString Text = After.begin()->second;
  for (const char* Kept : {"X-SOCIALPROFILE:https://social.example/pia", "GEO:47.37;8.54", "IMPP:xmpp:pia@chat.example",
                           "+41 2"})
    EXPECT_NE(Text.indexOf(Kept), -1) << Kept << "\n" << Text.toStdString();
  EXPECT_TRUE(After.begin()->first.endsWith("peer-1.vcf")) << "edited in place";
}

TEST_F(ContactsSyncTest, AContactWithNothingToNameItByStaysHomeAndIsReported)
{
  Add(A, {{22, "Boss"}});
  Add(A, Anna);
  const TRun Done = Run(A);
  ASSERT_TRUE(Done.Ended) << Done.Error.toStdString();
  EXPECT_EQ(Done.Count(TCloudChange::Failed), 1);
  EXPECT_EQ(Cards().size(), 1u);
  // Named later, it goes up.
  Edit(A, "", [](TContact& C) { C.SetFieldByID(ContactField::Company, "Board"); });
  ASSERT_TRUE(Run(A).Ended);
  EXPECT_EQ(Cards().size(), 2u);
}

TEST_F(ContactsSyncTest, ADeletionReachesTheOtherVaultsTrash)
{
  Add(A, Anna);
  Add(A, {{ContactField::FirstName, "Ben"}, {ContactField::LastName, "Berg"}});
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_TRUE(Run(B).Ended);
  {
    TContactList List(A.DB());
    List.LoadAccount(1);
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == "Ben")
        List.MoveToTrash(List.Items(I), false);
  }
  ASSERT_TRUE(Run(A).Ended);
  EXPECT_EQ(Cards().size(), 1u);
  ASSERT_TRUE(Run(B).Ended);
  EXPECT_EQ(Contacts(B).count("Ben Berg"), 0u);
  EXPECT_EQ(Contacts(B).count("Anna Muster"), 1u);
  TContactList Trash(B.DB(), 1);
  Trash.LoadAccount(1);
  EXPECT_EQ(Trash.Count(), 1) << "in the trash, where the user can take it back";
}

TEST_F(ContactsSyncTest, AnEmptiedAddressBookDeletesNothingAndManyDeletionsAreAskedWithTheirCount)
{
  for (int I = 0; I < 30; ++I)
    Add(A, {{ContactField::FirstName, QStringLiteral("P%1").arg(I)}, {ContactField::LastName, "Many"}});
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_TRUE(Run(B).Ended);
  ASSERT_EQ(Contacts(B).size(), 30u);

  std::map<QString, QString> All = Cards();
  // 25 deleted by another client: asked with the count; no answer, nothing deleted.
  int Left = 25;
  for (const auto& [HRef, Text] : All)
    if (Left-- > 0)
      Dav("DELETE", HRef);
  const TRun Refused = Run(B, false);
  EXPECT_FALSE(Refused.Ended);
  EXPECT_TRUE(Refused.Raised);
  EXPECT_EQ(Refused.Asked, 25);
  EXPECT_EQ(Contacts(B).size(), 30u);
  const TRun Confirmed = Run(B, true);
  ASSERT_TRUE(Confirmed.Ended) << Confirmed.Error.toStdString();
  EXPECT_EQ(Contacts(B).size(), 5u);

  // The rest emptied too: no card left is no evidence, the run ends with an error.
  for (const auto& [HRef, Text] : Cards())
    Dav("DELETE", HRef);
  const TRun Emptied = Run(B, true);
  EXPECT_FALSE(Emptied.Ended);
  EXPECT_TRUE(Emptied.Raised);
  EXPECT_EQ(Contacts(B).size(), 5u);
}

TEST_F(ContactsSyncTest, AStoreRefusedForAnotherClientsChangeIsMergedAgainWithIt)
{
  Add(A, Anna);
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_TRUE(Run(B).Ended);
  Edit(B, "Anna", [](TContact& C) { C.SetFieldByID(HomeMail, "anna@b.example"); });
  // While B merges, another client changes the phone of the card B is about to store.
  bool Raced = false;
  const TRun Done = Run(B, true, [&](const QString& Line) {
    if (Raced || !Line.startsWith("StoreWDContacts"))
      return;
    Raced = true;
    const auto [HRef, Text] = *Cards().begin();
    PutCard(HRef.section(u'/', -1), QString(Text).replace("+41 79 1", "+41 79 7"));
  });
  ASSERT_TRUE(Raced);
  ASSERT_TRUE(Done.Ended) << Done.Error.toStdString();
  const QString Text = Cards().begin()->second;
  EXPECT_NE(Text.indexOf("+41 79 7"), -1) << Text.toStdString();
  EXPECT_NE(Text.indexOf("anna@b.example"), -1) << Text.toStdString();
  EXPECT_EQ(Contacts(B).at("Anna Muster").at(Mobile), "+41 79 7");
}

TEST_F(ContactsSyncTest, AnAddressBookMadeAnewIsNoEvidenceOfDeletionsAndGetsEveryContactAgain)
{
  Add(A, Anna);
  Add(A, {{ContactField::FirstName, "Ben"}, {ContactField::LastName, "Berg"}});
  ASSERT_TRUE(Run(A).Ended);
  // Another client deletes the book; the next run makes a new one.
  Dav("DELETE", URL);
  TCDAddressbook Root;
  Login(Root, Server.Url());
  Root.CreateAddressbook(QStringLiteral("Brackenfold"));
  URL = Root.Addressbooks().last().section(u'=', 1);
  TContactsSyncOptions Made;
  Made.BookCreated = true;
  const TRun Again = Run(A, false, {}, Made);
  ASSERT_TRUE(Again.Ended) << Again.Error.toStdString();
  EXPECT_EQ(Again.Asked, 0);
  EXPECT_EQ(Contacts(A).size(), 2u) << "nothing deleted here";
  EXPECT_EQ(Cards().size(), 2u) << "every contact sent again";
  // Without that note the records' cards, gone with the old book, would read as deletions: the
  // run stops instead of emptying the vault.
  TModelTestVault C;
  Add(C, Anna);
  ASSERT_TRUE(Run(C).Ended);
  const size_t InC = Contacts(C).size();
  ASSERT_EQ(InC, 2u) << "Anna paired, Ben taken";
  Dav("DELETE", URL);
  Root.CreateAddressbook(QStringLiteral("Brackenfold"));
  URL = Root.Addressbooks().last().section(u'=', 1);
  const TRun Unnoted = Run(C, false);
  EXPECT_FALSE(Unnoted.Ended);
  EXPECT_TRUE(Unnoted.Raised);
  EXPECT_EQ(Contacts(C).size(), InC);
}

TEST_F(ContactsSyncTest, AGroupTreeTravelsAsGroupCardsAndAMemberNotYetPairedStaysAMember)
{
  Add(A, Anna);
  ASSERT_TRUE(Run(A).Ended);
  // Cleo is made after the contacts' run: the groups' run cannot name her card yet.
  Add(A, {{ContactField::FirstName, "Cleo"}});
  const int64_t Family = AddGroup(A, "Family", 0, {IDOf(A, "Anna"), IDOf(A, "Cleo")});
  AddGroup(A, "Kids", Family, {});
  ASSERT_TRUE(RunGroups(A).Ended);
  const std::map<QString, QString> InBook = Cards();
  EXPECT_EQ(InBook.size(), 3u) << "Anna and two group cards";
  RunBoth(B);
  EXPECT_EQ(Groups(B), (TGroups{{"Family", {"", {"Anna"}}}, {"Kids", {"Family", {}}}}));
  EXPECT_EQ(Groups(A).at("Family").second, (QStringList{"Anna", "Cleo"})) << "still a member here";

  // Once Cleo has her card she joins the group in the cloud and in the other vault.
  RunBoth(A);
  RunBoth(B);
  EXPECT_EQ(Groups(B), (TGroups{{"Family", {"", {"Anna", "Cleo"}}}, {"Kids", {"Family", {}}}}));
  // B's contacts' run leaves the group cards to the groups: the contacts stay two.
  EXPECT_EQ(Contacts(B).size(), 2u);
}

TEST_F(ContactsSyncTest, AGroupRenamedOnBothSidesIsAConflictAndADeletedGroupGoesToTheOtherVaultsTrash)
{
  AddGroup(A, "Team", 0, {});
  AddGroup(A, "Club", 0, {});
  RunBoth(A);
  RunBoth(B);
  EditGroup(A, "Team", [](TContactGroup& G) { G.SetFieldByID(ContactField::GroupName, "Team A"); });
  Clock.Advance(5000);
  EditGroup(B, "Team", [](TContactGroup& G) { G.SetFieldByID(ContactField::GroupName, "Team B"); });
  ASSERT_TRUE(RunGroups(A).Ended);
  const TRun Met = RunGroups(B);
  ASSERT_TRUE(Met.Ended) << Met.Error.toStdString();
  EXPECT_EQ(Met.Count(TCloudChange::Conflict), 1);
  ASSERT_TRUE(RunGroups(A).Ended);
  EXPECT_EQ(Groups(A).count("Team B"), 1u) << "the newer name on both sides";
  EXPECT_EQ(Groups(B).count("Team B"), 1u);

  {
    TContactList List(A.DB(), 0, false, true);
    List.LoadAccount(1);
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::GroupName) == "Club")
        List.MoveToTrash(List.Items(I), false);
  }
  ASSERT_TRUE(RunGroups(A).Ended);
  ASSERT_TRUE(RunGroups(B).Ended);
  EXPECT_EQ(Groups(B).count("Club"), 0u);
  TContactList Trash(B.DB(), 1, false, true);
  Trash.LoadAccount(1);
  EXPECT_EQ(Trash.Count(), 1) << "in the trash, where the user can take it back";
}

TEST_F(ContactsSyncTest, AnAddressBookEmptiedElsewhereDeletesNoGroupAndTheRunFails)
{
  Add(A, Anna);
  AddGroup(A, "Family", 0, {IDOf(A, "Anna")});
  RunBoth(A);
  for (const auto& [HRef, Text] : Cards())
    Dav("DELETE", HRef);
  const TRun Emptied = RunGroups(A);
  EXPECT_FALSE(Emptied.Ended);
  EXPECT_TRUE(Emptied.Raised);
  EXPECT_EQ(Groups(A), (TGroups{{"Family", {"", {"Anna"}}}}));
}

TEST_F(ContactsSyncTest, AGroupStoreRefusedForAnotherClientsNewMemberIsMergedAgainAndKeepsBoth)
{
  for (const char* First : {"Anna", "Ben", "Cleo"})
    Add(A, {{ContactField::FirstName, First}});
  AddGroup(A, "Team", 0, {IDOf(A, "Anna")});
  RunBoth(A);
  RunBoth(B);
  EditGroup(B, "Team", [&](TContactGroup& G) { G.AddContact(QString::number(IDOf(B, "Ben"))); });
  // While B merges, another client adds Cleo to the group card B is about to store.
  bool Raced = false;
  const TRun Done = RunGroups(B, true, [&](const QString& Line) {
    if (Raced || !Line.startsWith("StoreWDGroups"))
      return;
    Raced = true;
    QString Cleo, GroupHRef, GroupText;
    for (const auto& [HRef, Text] : Cards())
      if (Text.contains("FN:Cleo"))
        Cleo = HRef.section(u'/', -1).section(u'.', 0, 0);
      else if (Text.contains("X-ADDRESSBOOKSERVER-KIND:group"))
        std::tie(GroupHRef, GroupText) = std::pair(HRef, Text);
    PutCard(GroupHRef.section(u'/', -1),
            GroupText.replace("END:VCARD", "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:" + Cleo + "\r\nEND:VCARD"));
  });
  ASSERT_TRUE(Raced);
  ASSERT_TRUE(Done.Ended) << Done.Error.toStdString();
  EXPECT_FALSE(Done.Log.filter("StaleGroups").isEmpty()) << "the store was refused and merged again";
  EXPECT_EQ(Groups(B).at("Team").second, (QStringList{"Anna", "Ben", "Cleo"}));
  RunBoth(A);
  EXPECT_EQ(Groups(A).at("Team").second, (QStringList{"Anna", "Ben", "Cleo"}));
}

// Another client added a note to a card and this vault changed the same contact or group; the
// card then arrives damaged (in the server's answer, or damaged in the server's own store, which
// makes the server fail the listing). The run reports it, deletes nothing and overwrites nothing
// on either side; once mended, both changes meet.
TEST_F(ContactsSyncTest, ADamagedCardIsReportedAndNothingIsDeletedOrOverwritten)
{
  const TTestLanguage Language({}, {{4396, "T4396 %s"}});
  int Index = 0;
  for (const bool Group : {false, true})
    for (const TDamageCase& Case : DamageCases("END:VCARD"))
    {
      SCOPED_TRACE(std::string(Group ? "group, " : "contact, ") + Case.Name);
      const QString Tag = QStringLiteral("Case%1").arg(++Index);
      const QString FN = (Group ? "Family " : "Anna ") + Tag;
      TModelTestVault Vault;
      Add(Vault, {{ContactField::FirstName, "Anna"}, {ContactField::LastName, Tag}, {Mobile, "+41 79 1"}});
      Add(Vault, {{ContactField::FirstName, "Ben"}, {ContactField::LastName, Tag}});
      const int64_t idBen = IDOf(Vault, "Ben");
      if (Group)
        AddGroup(Vault, FN, 0, {IDOf(Vault, "Anna")});
      RunBoth(Vault);
      PeerNote(FN, "bring the x-rays");
      if (Group)
        EditGroup(Vault, FN, [&](TContactGroup& G) { G.AddContact(QString::number(idBen)); });
      else
        Edit(Vault, "Anna", [](TContact& C) { C.SetFieldByID(Mobile, "+41 79 9"); });
      Clock.Advance(1000);
      const int32_t Database = Group ? CloudContGroups::SyncInfoDatabase : SyncInfoDatabase;
      const QStringList Records = RecordsOf(Vault, Database);
      const auto ContactsBefore = Contacts(Vault);
      const TGroups GroupsBefore = Groups(Vault);

      const auto [HRef, Text] = CardNamed(FN);
      ASSERT_FALSE(HRef.isEmpty());
      const QString Stored = Server.StorageFolder(QUrl(URL).path()) + HRef.section(u'/', -1);
      const QByteArray Whole = ReadFile(Stored);
      if (Case.InStore)
        WriteFile(Stored, Case.Damage(Whole));
      else
      {
        Via = std::make_unique<LoopbackRequestServer>(Server.Port());
        Via->SetRelayRewrite([&](const TLoopbackRequest& Request, const QByteArray& Body) {
          return Request.Method == "REPORT" ? DamageCard(Body, FN, Case.Damage) : Body;
        });
      }
      TRun Damaged = Run(Vault);
      if (Group)
        Damaged = RunGroups(Vault);
      Via.reset();
      if (Case.InStore)
        WriteFile(Stored, Whole);
      EXPECT_TRUE(Damaged.Raised || Damaged.Count(TCloudChange::Failed) == 1)
        << "reported: " << Damaged.Log.join('|').toStdString();
      if (!Damaged.Raised && !Damaged.Changes.empty())
      {
        EXPECT_TRUE(Damaged.Changes.front().Detail.startsWith(QStringLiteral("T4396 ")))
          << Damaged.Changes.front().Detail.toStdString();
      }
      EXPECT_EQ(Damaged.Count(TCloudChange::Deleted), 0);
      EXPECT_EQ(Contacts(Vault), ContactsBefore) << "nothing deleted, nothing of the damaged card taken";
      EXPECT_EQ(Groups(Vault), GroupsBefore);
      EXPECT_EQ(RecordsOf(Vault, Database), Records) << "the records wait for the mend";
      const QString Held = CardNamed(FN).second;
      EXPECT_TRUE(Held.contains("NOTE:bring the x-rays")) << "not overwritten: " << Held.toStdString();

      // Mended: both changes meet, on both sides.
      RunBoth(Vault);
      const TRun Mended = Group ? RunGroups(Vault) : Run(Vault);
      ASSERT_TRUE(Mended.Ended) << Mended.Error.toStdString();
      EXPECT_EQ(Mended.Count(TCloudChange::Failed), 0);
      const QString Both = CardNamed(FN).second;
      EXPECT_TRUE(Both.contains("NOTE:bring the x-rays")) << Both.toStdString();
      TContactList Items(Vault.DB(), 0, false, Group);
      Items.LoadAccount(1);
      QString Notes;
      for (int I = 0; I < Items.Count(); ++I)
        if (Items.Items(I)->GetFieldByID(Group ? ContactField::GroupName : ContactField::LastName) ==
            (Group ? FN : Tag))
          Notes += Items.Items(I)->GetFieldByID(ContactField::Notes);
      EXPECT_EQ(Notes, "bring the x-rays");
      if (Group)
      {
        EXPECT_EQ(Groups(Vault).at(FN).second, (QStringList{"Anna", "Ben"}));
      }
      else
      {
        EXPECT_EQ(Contacts(Vault).at(FN).at(Mobile), "+41 79 9");
        EXPECT_TRUE(Both.contains("+41 79 9")) << Both.toStdString();
      }
    }
}

// The book's listing arrives cut short (a proxy or a server that stops mid-answer): the cards it
// no longer names are no evidence, no contact or group is deleted, and the next whole listing
// finds everything as it was. Either way of listing it may be cut: the report that names every
// card with the book's token (the run then lists the book by PROPFIND), and both.
TEST_F(ContactsSyncTest, AListingCutOnTheWayDeletesNothing)
{
  for (int I = 0; I < 6; ++I)
    Add(A, {{ContactField::FirstName, QStringLiteral("P%1").arg(I)}, {ContactField::LastName, "Cut"}});
  AddGroup(A, "Family", 0, {IDOf(A, "P0")});
  AddGroup(A, "Club", 0, {IDOf(A, "P1")});
  RunBoth(A);
  const auto ContactsBefore = Contacts(A);
  const TGroups GroupsBefore = Groups(A);
  struct TCase
  {
    const char* Cut;
    bool Propfind;  // the PROPFIND listing cut too
  };
  for (const TCase& Case : {TCase{"the report", false}, TCase{"the report and the PROPFIND", true}})
  {
    SCOPED_TRACE(Case.Cut);
    Via = std::make_unique<LoopbackRequestServer>(Server.Port());
    Via->SetRelayRewrite([Case](const TLoopbackRequest& Request, const QByteArray& Body) {
      const bool Listing =
        Body.count("<response") > 3 && ((Request.Method == "REPORT" && Body.contains("sync-token>")) ||
                                        (Request.Method == "PROPFIND" && Case.Propfind));
      return Listing ? Body.left(Body.size() / 2) : Body;
    });
    const TRun Cut = Run(A);
    const TRun CutGroups = RunGroups(A);
    Via.reset();
    for (const TRun* Each : {&Cut, &CutGroups})
    {
      EXPECT_EQ(Each->Raised, Case.Propfind) << "reported: " << Each->Log.join('|').toStdString();
      EXPECT_EQ(Each->Count(TCloudChange::Deleted), 0);
    }
    EXPECT_EQ(Contacts(A), ContactsBefore);
    EXPECT_EQ(Groups(A), GroupsBefore);
    EXPECT_EQ(A.DB().ReadFieldAsInteger("select count(*) from Contacts where Status<>0"), 0);
  }
  RunBoth(A);
  EXPECT_EQ(Contacts(A), ContactsBefore);
  EXPECT_EQ(Groups(A), GroupsBefore);
  EXPECT_EQ(Cards().size(), 8u);
}


// A card the book names as changed since the kept sync token and that arrives damaged is asked
// for again by the next run, until it comes whole: another client's edit of it is not left
// behind a newer token.
TEST_F(ContactsSyncTest, AChangedCardThatArrivesDamagedIsAskedForAgainByTheNextRun)
{
  const TTestLanguage Language({}, {{4396, "T4396 %s"}});
  Add(A, {{ContactField::FirstName, "Anna"}, {ContactField::LastName, "Kern"}});
  Add(A, {{ContactField::FirstName, "Ben"}, {ContactField::LastName, "Kern"}});
  QString Token;
  const auto RunTold = [&] {
    QString NewToken;
    TContactsSyncOptions Options;
    Options.SyncToken = Token;
    Options.NewSyncToken = &NewToken;
    const TRun Result = Run(A, true, {}, Options);
    if (Result.Ended)
      Token = NewToken;
    return Result;
  };
  const auto AnnasNote = [&] {
    TContactList List(A.DB());
    List.LoadAccount(1);
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == "Anna")
        return List.Items(I)->GetFieldByID(ContactField::Notes);
    return QString();
  };
  ASSERT_TRUE(RunTold().Ended);
  ASSERT_FALSE(Token.isEmpty()) << "Radicale keeps sync tokens";
  PeerNote("Anna Kern", "bring the x-rays");
  Via = std::make_unique<LoopbackRequestServer>(Server.Port());
  Via->SetRelayRewrite([](const TLoopbackRequest& Request, const QByteArray& Body) {
    return Request.Method == "REPORT" ? DamageCard(Body, "Anna Kern", DamageCases("END:VCARD")[0].Damage) : Body;
  });
  for (int Damaged = 0; Damaged < 2; ++Damaged)
  {
    const TRun Cut = RunTold();
    EXPECT_EQ(Cut.Count(TCloudChange::Failed), 1) << "reported at every run: " << Cut.Log.join('|').toStdString();
  }
  Via.reset();
  const TRun Whole = RunTold();
  ASSERT_TRUE(Whole.Ended) << Whole.Error.toStdString();
  EXPECT_EQ(Whole.Count(TCloudChange::Failed), 0);
  EXPECT_EQ(AnnasNote(), "bring the x-rays");
}
