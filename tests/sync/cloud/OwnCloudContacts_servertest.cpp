/*
 * Checks contact synchronisation end to end, with two vaults, A and B, whose profiles point at one
 * test server. A test writes in one vault, runs its profile so the change goes up, runs the
 * other's so it comes down, then reads that vault. The order of the runs is therefore part of each
 * test: the vault that changed runs first. Where the traffic matters as well, the length of the
 * server's access log is noted before a run, and the lines added after it show what was asked.
 */
#include <gtest/gtest.h>

#include <QThread>

#include <map>

#include "Attached.h"
#include "CloudServer.h"
#include "OwnServerRun.h"
#include "ContactGroupsOf.h"
#include "MappedContactFields.h"
#include "ModelTestVault.h"
#include "ScopedTempFolder.h"
#include "SyncTestProfiles.h"
#include "TestPictures.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Picture.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/items/ThreadParam.h"
#include "model/types/Contact.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "sync/cloud/OwnCloudSyncThread.h"

using namespace ZelkTest;

// A cloud run of an own server's profile carries the vault's contacts to its CardDAV address
// book and back, their fields through ContFields.csv beside the cloud files.
namespace
{
// gtest builds a new fixture for each test, so no test sees contacts, profiles or log lines of
// another. Contacts are found by first name and own fields by field name, because an id read in
// one vault is not used in the other.
class OwnCloudContactsTest : public ::testing::Test
{
protected:
  // Not static like the helpers below, since the profile has to point at this test's own Server.
  // Only contacts are switched on.
  int32_t ContactsProfile(TModelTestVault& In) { return OwnServerProfile(In, Server, ItemTypeBit(itContact)); }
  // The tests take an empty text as a run without error. Anything else is the message that a
  // failed comparison prints.
  static QString Run(int32_t id, TModelTestVault& In) { return RunProfile(id, In); }
  // The vault's own field of that name, made when missing; its id.
  static int32_t OwnField(TModelTestVault& In, const QString& Name)
  {
    TContactFieldList Fields(In.DB(), false);
    // AddField gives a position in the list, not an id, so the id is read from the entry at that
    // position.
    const int Index = Fields.AddField(Name, ftText);
    const int32_t ID = Fields.Items(Index)->GetidField();
    Fields.Store(false);
    return ID;
  }
  // Gives 0 when no field matches, so a caller can tell a field that did not arrive from one that
  // did.
  static int32_t FieldNamed(TModelTestVault& In, const QString& Name)
  {
    TContactFieldList Fields(In.DB(), false);
    // Only the first EnabledCount() entries are searched. A field that exists beyond them counts
    // as not found.
    for (int I = 0; I < Fields.EnabledCount(); ++I)
      if (Fields.Items(I)->GetName() == Name)
        return Fields.Items(I)->GetidField();
    return 0;
  }
  // A new contact of that first name in the vault; its id.
  static int64_t AddContact(TModelTestVault& In, const QString& First)
  {
    TContactList List(In.DB());
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, First);
    Contact->Store(false);
    return Contact->GetidItem();
  }
  // The contacts of the vault: first name to the value of field idField.
  static std::map<QString, QString> Values(TModelTestVault& In, int32_t idField)
  {
    // The result is keyed by first name, so two contacts of the same first name would show as one,
    // with the value of the later. Tests that compare whole maps give each contact its own first
    // name.
    TContactList List(In.DB());
    List.LoadAccount(1);
    std::map<QString, QString> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result[List.Items(I)->GetFieldByID(ContactField::FirstName)] = List.Items(I)->GetFieldByID(idField);
    return Result;
  }
  // Members are built from the top down and destroyed from the bottom up: the folder and the
  // access state are there before the server and the vaults, and outlast them.
  TScopedTempFolder Temp;
  TScopedAccessState AccessState;
  TCloudServer Server;
  TModelTestVault A, B;
};
}

TEST_F(OwnCloudContactsTest, ContactsArriveWithTheirOwnFieldsAndARunWithoutChangesFetchesNoCard)
{
  // The own field is made before the contact that fills it. This id is used for A only; B's is
  // looked up by name after its run.
  const int32_t Spouse = OwnField(A, "Spouse");
  {
    TContactList List(A.DB());
    TContact* Anna = List.AddNew();
    Anna->SetFieldByID(ContactField::FirstName, "Anna");
    Anna->SetFieldByID(ContactField::LastName, "Muster");
    Anna->SetFieldByID(Spouse, "Ben");
    Anna->Store(false);
  }
  const int32_t InA = ContactsProfile(A), InB = ContactsProfile(B);
  // A has to run first, as B can only fetch what is already on the server. ASSERT ends the test
  // here, because the later steps mean nothing after a failed run.
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  const int32_t SpouseInB = FieldNamed(B, "Spouse");
  ASSERT_NE(SpouseInB, 0) << "the field came with ContFields.csv";
  EXPECT_EQ(Values(B, SpouseInB), (std::map<QString, QString>{{"Anna", "Ben"}}));

  // An edit in B reaches A; each vault's own store changed the CTag it kept, so one more run
  // each lists once more.
  {
    // Items(0) is Anna, the one contact the comparison above expects in B.
    TContactList List(B.DB());
    List.LoadAccount(1);
    List.Items(0)->SetFieldByID(SpouseInB, "Bert");
    List.Items(0)->Store(false);
  }
  QThread::msleep(20);
  // Now B goes first, since the change to be carried is B's.
  ASSERT_EQ(Run(InB, B), "");
  ASSERT_EQ(Run(InA, A), "");
  EXPECT_EQ(Values(A, Spouse), (std::map<QString, QString>{{"Anna", "Bert"}}));
  ASSERT_EQ(Run(InB, B), "");
  ASSERT_EQ(Run(InA, A), "");

  // The log's length before the quiet run, so that the requests of the earlier runs are not judged
  // with it.
  const qsizetype Mark = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(InA, A), "");
  const QStringList Quiet = DavRequests(Server, Mark);
  // Without this check an empty list would pass the loop and both filters below and prove nothing.
  EXPECT_FALSE(Quiet.isEmpty()) << "the address book's CTag is read";
  for (const QString& Request : Quiet)
    EXPECT_TRUE(Request.startsWith(QStringLiteral("PROPFIND ")) || Request.startsWith(QStringLiteral("REPORT ")))
      << Request.toStdString();
  EXPECT_TRUE(Quiet.filter(QStringLiteral(".vcf")).isEmpty()) << Quiet.join('|').toStdString();
  // The groups' merge asks what changed since its token: one report, and no card fetched.
  EXPECT_LE(Quiet.filter(QStringLiteral("REPORT")).size(), 1) << Quiet.join('|').toStdString();
}

// After the first run each kind keeps the book's sync token: a run then asks what changed since
// instead of listing the book, and takes an edit and a deletion made in another vault. A token the
// server refuses (here one it never gave) makes the run list the book whole (Radicale lists it
// through the same report, asked for every card), and it deletes nothing that is still there.
TEST_F(OwnCloudContactsTest, ARunAsksOnlyWhatChangedSinceItsTokenAndListsTheBookWhenTheTokenIsRefused)
{
  for (const char* First : {"Anna", "Ben", "Cleo", "Dora"})
    AddContact(A, First);
  const int32_t InA = ContactsProfile(A), InB = ContactsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  constexpr int32_t JobTitle = 22;
  // Loads the list anew at each call, so it works on what the last run left in B. It returns after
  // the first match and does not go on through a list it has just changed. Job is not used for a
  // deletion, and a name that is not found adds a failure without ending the test.
  const auto EditInB = [&](const QString& First, const QString& Job, bool Delete) {
    TContactList List(B.DB());
    List.LoadAccount(1);
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == First)
      {
        if (Delete)
          List.MoveToTrash(List.Items(I), false);
        else
        {
          List.Items(I)->SetFieldByID(JobTitle, Job);
          List.Items(I)->Store(false);
        }
        return;
      }
    ADD_FAILURE() << First.toStdString();
  };
  // What a run asked of an address book's own address: Depth-1 PROPFINDs (lists of the whole
  // book), and sync-collection reports (Depth 0) answered and refused.
  struct TAsked
  {
    int Propfinds = 0, Reports = 0, Refused = 0;
  };
  const auto Asked = [this](qsizetype Mark) {
    TAsked Count;
    // The user's home, "/remote.php/dav/zelk/", has four slashes, and a collection in it, with its
    // closing slash, has five. The count of five thus leaves out requests to the home itself.
    for (const auto& Line : Server.Files().AccessLog().mid(Mark))
      if (Line.Path.startsWith("/remote.php/dav/zelk/") && Line.Path.count(u'/') == 5)
      {
        // Each condition adds 0 or 1. A kind whose token is refused and which then lists through a
        // report counts once in Refused and once in Reports.
        Count.Propfinds += Line.Method == "PROPFIND" && Line.Depth == "1";
        Count.Reports += Line.Method == "REPORT" && Line.Depth == "0" && Line.Status == 207;
        Count.Refused += Line.Method == "REPORT" && Line.Depth == "0" && Line.Status >= 400;
      }
    return Count;
  };
  // This first round is not counted, as Mark is taken only after it. Its effect shows in the
  // values compared later: Ben has become "Pilot" and Cleo is gone.
  EditInB("Ben", "Pilot", false);
  EditInB("Cleo", QString(), true);
  QThread::msleep(20);
  ASSERT_EQ(Run(InB, B), "");
  ASSERT_EQ(Run(InA, A), "");  // A's own first records know their cards from here on

  EditInB("Anna", "Baker", false);
  QThread::msleep(20);
  ASSERT_EQ(Run(InB, B), "");
  // Taken after B's run, so that only A's requests are counted.
  qsizetype Mark = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(InA, A), "");
  const TAsked Changes = Asked(Mark);
  EXPECT_EQ(Changes.Propfinds, 0) << "only the changes were asked";
  EXPECT_EQ(Changes.Refused, 0);
  EXPECT_EQ(Changes.Reports, 2) << "one report of the changes for the contacts and one for the groups";
  EXPECT_EQ(Values(A, JobTitle), (std::map<QString, QString>{{"Anna", "Baker"}, {"Ben", "Pilot"}, {"Dora", ""}}));

  // A deletion and an edit wait on the server while A's tokens are spoiled, so the full listing
  // has to find both without help from a list of changes.
  EditInB("Dora", QString(), true);
  EditInB("Ben", "Painter", false);
  QThread::msleep(20);
  ASSERT_EQ(Run(InB, B), "");
  {
    // The profile is changed between two runs and stored before the next one, which loads its
    // tokens from there.
    TThreadParamList Profiles(A.DB());
    Profiles.Load(InA);
    TThreadParam& Profile = *Profiles.Get(0);
    for (const char* Key : {"AddressbookSyncToken", "GroupsSyncToken"})
    {
      // The value has the form "key=token", and only the part after the first '=' is replaced:
      // "x=abc" becomes "x=" and the invented token. Without a '=' indexOf gives -1 and left(0)
      // would drop everything, hence the check first.
      const QString Saved = Profile.FParams.Value(Key);
      ASSERT_TRUE(Saved.contains('=')) << Key;
      Profile.FParams.SetValue(Key, Saved.left(Saved.indexOf('=') + 1) + "http://radicale.org/ns/sync/never-given");
    }
    Profiles.Store(false);
  }
  Mark = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(InA, A), "");
  const TAsked Listed = Asked(Mark);
  EXPECT_EQ(Listed.Refused, 2) << "each kind's token";
  EXPECT_EQ(Listed.Reports, 2) << "the refused tokens made each kind list the book through the report";
  EXPECT_EQ(Listed.Propfinds, 0);
  // Anna did not change in this round and must survive the listing, Ben takes the new job, and
  // Dora, no longer on the server, goes.
  EXPECT_EQ(Values(A, JobTitle), (std::map<QString, QString>{{"Anna", "Baker"}, {"Ben", "Painter"}}));
  // Contacts deleted in B are expected in A's trash, not erased. Cleo came there in the first
  // round and Dora in the last.
  TContactList Trash(A.DB(), 1);
  Trash.LoadAccount(1);
  EXPECT_EQ(Trash.Count(), 2) << "Cleo and Dora, each deleted in B";
}

TEST_F(OwnCloudContactsTest, TwoVaultsRunningAtOnceFiveTimesLoseNothing)
{
  // Each contact gets the same last name, so one comparison of first names to last names shows
  // both a lost contact and a damaged one.
  const auto Add = [](TModelTestVault& In, const QString& First) {
    TContactList List(In.DB());
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, First);
    Contact->SetFieldByID(ContactField::LastName, "Shared");
    Contact->Store(false);
  };
  // Changes one field of the contact "Both" only. A and B write different fields, so both values
  // survive only if the two edits are merged and neither card simply replaces the other.
  const auto Edit = [](TModelTestVault& In, int32_t idField, const QString& Value) {
    TContactList List(In.DB());
    List.LoadAccount(1);
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == QLatin1String("Both"))
      {
        List.Items(I)->SetFieldByID(idField, Value);
        List.Items(I)->Store(false);
      }
  };
  constexpr int32_t Mobile = 3, HomeMail = 5;
  // "Both" is made in A alone and reaches B before the rounds start, so that the two vaults edit
  // one shared contact and not two of the same name.
  Add(A, "Both");
  const int32_t InA = ContactsProfile(A), InB = ContactsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  std::map<QString, QString> Expected{{"Both", "Shared"}};
  for (int Round = 0; Round < 5; ++Round)
  {
    SCOPED_TRACE(Round);
    const QString N = QString::number(Round);
    Add(A, "A" + N);
    Add(B, "B" + N);
    // Each round adds two names, so after five rounds the map holds 1 + 5 * 2 = 11 entries.
    Expected["A" + N] = Expected["B" + N] = "Shared";
    Edit(A, Mobile, "+41 " + N);
    Edit(B, HomeMail, N + "@b.example");
    QThread::msleep(20);
    // EXPECT lets the remaining rounds run after a failure, and SCOPED_TRACE names the round it
    // happened in.
    EXPECT_EQ(RunAtOnce(InA, A, InB, B), "");
  }
  // The vaults are compared only after this, since a run that overlapped the other need not have
  // seen all that the other stored.
  Settle(InA, A, InB, B);
  for (TModelTestVault* Vault : {&A, &B})
  {
    EXPECT_EQ(Values(*Vault, ContactField::LastName), Expected);
    // The rounds count from 0, so the last edit carries a 4. If "Both" were lost, at() would throw
    // and the test would fail.
    EXPECT_EQ(Values(*Vault, Mobile).at("Both"), "+41 4");
    EXPECT_EQ(Values(*Vault, HomeMail).at("Both"), "4@b.example");
  }
}

TEST_F(OwnCloudContactsTest, AContactsAttachmentReachesTheOtherVaultAlsoWhenNoCardChanged)
{
  const int64_t idAnna = AddContact(A, "Anna");
  const int32_t InA = ContactsProfile(A), InB = ContactsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  {
    // Attached after the contact went up: no card changes.
    Attach(A.DB(), idAnna, "contract.txt", "signed");
  }
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  TContactList InBList(B.DB());
  InBList.LoadAccount(1);
  // Guards the use of Items(0) below.
  ASSERT_EQ(InBList.Count(), 1);
  const std::vector<std::pair<QString, QByteArray>> Expected{{"contract.txt", "signed"}};
  // The attachment is looked up under B's own id of the contact, not under idAnna, which belongs
  // to A.
  EXPECT_EQ(Attached(B.DB(), InBList.Items(0)->GetidItem()), Expected);
}

TEST_F(OwnCloudContactsTest, AGroupTreeWithMembersArrivesAndMembersAddedOnBothSidesAtOnceAllStay)
{
  const int64_t Anna = AddContact(A, "Anna"), Ben = AddContact(A, "Ben");
  // A parent of 0 puts the group at the top. Family's id is then the parent of Kids, so Family has
  // to be made first.
  const int64_t Family = AddGroup(A, "Family", 0, {Anna});
  AddGroup(A, "Kids", Family, {Ben});
  const int32_t InA = ContactsProfile(A), InB = ContactsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  // Each entry is a group's name with its parent's name and its members' names. Names make the
  // trees of both vaults comparable although each has its own ids.
  const TGroups Tree{{"Family", {"", {"Anna"}}}, {"Kids", {"Family", {"Ben"}}}};
  EXPECT_EQ(Groups(B), Tree);

  // Each vault adds another member to the same group while both run.
  EditGroup(A, "Family", [&](TContactGroup& Group) { Group.AddContact(QString::number(Ben)); });
  // Cara is new in B, so A has to receive both the contact and the membership that refers to it.
  const int64_t Cara = AddContact(B, "Cara");
  EditGroup(B, "Family", [&](TContactGroup& Group) { Group.AddContact(QString::number(Cara)); });
  QThread::msleep(20);
  EXPECT_EQ(RunAtOnce(InA, A, InB, B), "");
  Settle(InA, A, InB, B);
  // Family held Anna; A added Ben and B added Cara, so the union of both edits is expected, and
  // Kids stays as it was.
  const TGroups Both{{"Family", {"", {"Anna", "Ben", "Cara"}}}, {"Kids", {"Family", {"Ben"}}}};
  EXPECT_EQ(Groups(A), Both);
  EXPECT_EQ(Groups(B), Both);
}

TEST_F(OwnCloudContactsTest, RelatedItemsAndLinksInNotesArriveNamingTheOtherVaultsItems)
{
  constexpr int32_t JobTitle = 22;
  const int64_t Anna = AddContact(A, "Anna"), Ben = AddContact(A, "Ben");
  AddGroup(A, "Family", 0, {});
  const int32_t Hobby = OwnField(A, "Hobby");
  const int32_t Motto = OwnField(A, "Motto");
  // Collects the item ids that the links kept outside the texts point to; "/contacts/12" gives 12.
  const auto Related = [](TZELKItem& Item) {
    TLinkList& Links = Item.GetNonTextLinks();
    Links.Load();
    QList<int64_t> IDs;
    for (int I = 0; I < Links.Count(); ++I)
      IDs << URLExtactItemID(Links[I]->GetLink());
    return IDs;
  };
  // The contact is a pointer into the list, so both are returned together and the list lives as
  // long as the caller's binding. With Group set, the list holds groups and the name is compared
  // with GroupName. A name that is not found adds a failure and gives null, which callers have to
  // check before use.
  const auto Named = [](TModelTestVault& In, const QString& First, bool Group = false) {
    auto List = std::make_unique<TContactList>(In.DB(), 0, false, Group);
    List->LoadAccount(1);
    // In the return below std::move is only a cast; the pair's constructor moves the list after
    // List->Items(I) has been evaluated.
    for (int I = 0; I < List->Count(); ++I)
      if (List->Items(I)->GetFieldByID(Group ? ContactField::GroupName : ContactField::FirstName) == First)
        return std::pair{std::move(List), List->Items(I)};
    ADD_FAILURE() << First.toStdString();
    return std::pair{std::move(List), static_cast<TContact*>(nullptr)};
  };
  {
    auto [List, Item] = Named(A, "Anna");
    // This link carries A's database name and Ben's id in A. Neither is right in B, so the link
    // has to be translated on the way.
    Item->SetNotesHTML(QString("Met through <a href=\"zelk://%1/contacts/%2\">Ben</a>; call, soon")
                         .arg(A.DB().DatabaseName())
                         .arg(Ben));
    Item->GetNonTextLinks().AddNew()->SetLink(QString("/contacts/%1").arg(Ben));
    // In a vCard ';' divides the parts of a value and ',' the items of a list. This text must come
    // back whole and not split in two.
    Item->SetFieldByID(Hobby, "ski; sail");
    Item->SetFieldByIDHTML(Motto, QString("<b>Ask</b> <a href=\"zelk://%1/contacts/%2\">Ben</a>")
                                    .arg(A.DB().DatabaseName())
                                    .arg(Ben));
    Item->Store(false);
    auto [Groups, Group] = Named(A, "Family", true);
    Group->GetNonTextLinks().AddNew()->SetLink(QString("/contacts/%1").arg(Anna));
    Group->Store(false);
  }
  const int32_t InA = ContactsProfile(A), InB = ContactsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");

  // The three lists stay bound to the end of the test, because AnnaB is edited again further down.
  auto [InBList, AnnaB] = Named(B, "Anna");
  auto [Others, BenB] = Named(B, "Ben");
  auto [Groups, FamilyB] = Named(B, "Family", true);
  ASSERT_TRUE(AnnaB && BenB && FamilyB);
  EXPECT_EQ(AnnaB->GetFieldByID(ContactField::Notes), "Met through Ben; call, soon");
  // The same sentence as in A, but with B's database name and B's id of Ben.
  EXPECT_EQ(AnnaB->GetNotesHTML(), QString("Met through <a href=\"zelk://%1/contacts/%2\">Ben</a>; call, soon")
                                     .arg(B.DB().DatabaseName())
                                     .arg(BenB->GetidItem()));
  EXPECT_EQ(Related(*AnnaB), QList<int64_t>{BenB->GetidItem()});
  EXPECT_EQ(AnnaB->GetFieldByID(FieldNamed(B, "Hobby")), "ski; sail");
  EXPECT_EQ(AnnaB->GetFieldByIDHTML(FieldNamed(B, "Motto")),
            QString("<b>Ask</b> <a href=\"zelk://%1/contacts/%2\">Ben</a>")
              .arg(B.DB().DatabaseName())
              .arg(BenB->GetidItem()));
  EXPECT_EQ(Related(*FamilyB), QList<int64_t>{AnnaB->GetidItem()});

  // B lets go of the related item; A loses it too, and its notes stay as they were.
  AnnaB->GetNonTextLinks().Clear();
  // Changed together with the link so that A has a sign of the edit's arrival: with "Pilot" there,
  // an empty list of related items means they were removed, not that the card was not read.
  AnnaB->SetFieldByID(JobTitle, "Pilot");
  AnnaB->Store(false);
  QThread::msleep(20);
  ASSERT_EQ(Run(InB, B), "");
  ASSERT_EQ(Run(InA, A), "");
  auto [InAList, AnnaA] = Named(A, "Anna");
  ASSERT_TRUE(AnnaA);
  EXPECT_EQ(AnnaA->GetFieldByID(JobTitle), "Pilot");
  EXPECT_EQ(Related(*AnnaA), QList<int64_t>{});
  // The link must name Ben by his id in A again after the way through B. The closing quote belongs
  // to the pattern so that id 1 does not match a link to 12.
  EXPECT_TRUE(AnnaA->GetNotesHTML().contains(QString("/contacts/%1\"").arg(Ben))) << AnnaA->GetNotesHTML().toStdString();
}

// Every mapped field, a birthday, tags and a picture reach the other vault through the server,
// and then neither vault's run stores a card again.
TEST_F(OwnCloudContactsTest, AContactWithEveryMappedFieldEndsEqualInTheOtherVaultAndStaysSo)
{
  TContactFieldList Defs(A.DB(), false);
  // The qualified call picks the base class's AddField, whatever TContactFieldList declares
  // itself. The position it returns is used at once to store the new entry.
  Defs.Items(Defs.TBaseFieldList::AddField(QString(), 19))->Store(false);
  const QByteArray Png = PngBytes(3, 2);
  {
    TContactList List(A.DB());
    TContact* Anna = List.AddNew();
    // The same table fills the contact here and checks it in B, so a field added to the table is
    // covered on both sides.
    for (const auto& [ID, Value] : MappedContactFields)
      Anna->SetFieldByID(ID, Value);
    // Written and checked through the same function, so the test does not depend on how a date is
    // formatted.
    Anna->SetFieldByID(ContactField::Birthday, FormatContactDate(EncodeDate(1990, 5, 10)));
    Anna->SetTags("Family, Sailing");
    TPicture Picture;
    Picture.LoadFromBytes(Png, "png");
    Anna->SetPicture(&Picture);
    Anna->Store(false);
    // The fields a new vault does not show are put in use by their values.
    List.GetFields().Store(false);
  }
  const int32_t InA = ContactsProfile(A), InB = ContactsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  TContactList InBList(B.DB());
  InBList.LoadAccount(1);
  ASSERT_EQ(InBList.Count(), 1);
  TContact& Anna = *InBList.Items(0);
  for (const auto& [ID, Value] : MappedContactFields)
    EXPECT_EQ(Anna.GetFieldByID(ID), Value) << "field " << ID;
  EXPECT_EQ(Anna.GetFieldByID(ContactField::Birthday), FormatContactDate(EncodeDate(1990, 5, 10)));
  EXPECT_EQ(Anna.GetTags(), "Family, Sailing");
  ASSERT_TRUE(Anna.HasPicture());
  // Compares the bytes, not just the image, so a picture encoded anew on the way would fail.
  EXPECT_EQ(Anna.GetPicture().SaveToBytes(), Png);

  // From here on no contact is edited. If B had lost or altered a value while reading, its next
  // run could find a difference and store the card again, which would show as a PUT.
  const qsizetype Mark = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  const QStringList Requests = DavRequests(Server, Mark);
  EXPECT_TRUE(Requests.filter(QStringLiteral(".vcf")).filter(QStringLiteral("PUT")).isEmpty())
    << Requests.join('|').toStdString();
}

// A profile of the maker's service finds its address book at the service's own CardDAV address
// (the host's "/zelk/"), never under the profile's or the own server's paths; the contacts reach
// the other vault's profile of the same service.
TEST_F(OwnCloudContactsTest, TheServicesProfilesCarryContactsThroughItsCardDAVAddress)
{
  // The address is shared by the whole process, so it is kept here and put back once both runs are
  // done.
  const QString SavedServer = Params::Backup.ZCServer;
  Params::Backup.ZCServer = Server.Url("/");
  const auto ServiceProfile = [](TModelTestVault& In) {
    const int32_t id = AddSyncProfile(In.DB(), stZELKCloud, "ZELK Cloud");
    TThreadParamList List(In.DB());
    List.Load(id);
    TThreadParam& Profile = *List.Get(0);
    Profile.SetLogin(TApacheDavServer::User());
    Profile.SetPassword(TApacheDavServer::Password());
    Profile.SetItemTypes(ItemTypeBit(itContact));
    Profile.SetDeleteItems(true);
    List.Store(false);
    return id;
  };
  AddContact(A, "Anna");
  const int32_t InA = ServiceProfile(A), InB = ServiceProfile(B);
  const qsizetype Mark = Server.Files().AccessLog().size();
  // EXPECT and not ASSERT for both runs: an ASSERT that fails leaves the test at once, and the
  // saved address would not be restored.
  EXPECT_EQ(Run(InA, A), "");
  EXPECT_EQ(Run(InB, B), "");
  Params::Backup.ZCServer = SavedServer;
  EXPECT_EQ(Values(B, ContactField::FirstName), (std::map<QString, QString>{{"Anna", "Anna"}}));
  QStringList Cards, Elsewhere;
  // Sorts the requests: cards under "/zelk/" go to Cards, cards at other paths to Elsewhere, and
  // so does whatever touches "/remote.php/dav". A card below that path is entered twice, which
  // does not matter, as Elsewhere only has to be empty.
  for (const auto& Line : Server.Files().AccessLog().mid(Mark))
  {
    const QString Request = QString::fromLatin1(Line.Method) + u' ' + Line.Path;
    if (Line.Path.endsWith(QStringLiteral(".vcf")))
      (Line.Path.startsWith(QStringLiteral("/zelk/")) ? Cards : Elsewhere) << Request;
    if (Line.Path.startsWith(QStringLiteral("/remote.php/dav")))
      Elsewhere << Request;
  }
  // At least one stored card is required, since an empty Elsewhere alone would also fit runs that
  // sent no contact.
  EXPECT_FALSE(Cards.filter(QStringLiteral("PUT ")).isEmpty()) << "stored at the service's address";
  EXPECT_TRUE(Elsewhere.isEmpty()) << Elsewhere.join('|').toStdString();
  EXPECT_NE(Server.CollectionPath(TApacheDavServer::User(), "Brackenfold"), "");
}
