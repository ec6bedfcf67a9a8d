/*
 * Checks contact and group lists against a test vault: rows are built in one list and in most
 * cases stored, then read back through a second list or counted with SQL, so that the results come
 * from the database and not from memory. Copy and paste is played by writing one list to a byte
 * array and loading another from it. Membership is set on the groups, while the contacts show its
 * result as group names. Group lists and contact lists are the same class, told apart by the last
 * constructor argument.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "foundation/db/DB.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

// Contact and group lists: loading, membership, and pasting a list's stream form.
namespace
{
// The test framework builds a new object of this class for every test, so ids and rows are not
// carried from one test to the next. Members are built in the order they are declared and
// destroyed in reverse: the access state and the clock are in place before the vault is opened and
// outlive it.
class ContactListTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  int64_t Number(const QString& SQL) { return DB().ReadFieldAsInteger(SQL); }
  TContact* NewContact(TContactList& List, const QString& FirstName)
  {
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, FirstName);
    return Contact;
  }
  // Groups must have been made as a group list, because the cast from the contact type to the
  // group type is unchecked. The parent is written straight to the field, and 0 means top level.
  TContactGroup* NewGroup(TContactList& Groups, const QString& Name, int64_t idParent = 0)
  {
    auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
    Group->SetFieldByID(ContactField::GroupName, Name);
    Group->FidParent = idParent;
    return Group;
  }
  // The buffer writes directly into Bytes, so the array is complete when it is returned, though
  // the buffer has not been closed.
  QByteArray StreamOf(TContactList& List)
  {
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    List.StoreToStream(Buffer);
    return Bytes;
  }
  // Bytes is taken by value because the buffer needs an array it may point to and change. Loading
  // replaces what the list held before.
  void Paste(TContactList& Into, QByteArray Bytes)
  {
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    Into.LoadFromStream(Buffer);
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
};
}

TEST_F(ContactListTest, PastedContactsThatStillExistAreCopiesAndDeletedOnesComeBackWithTheirIds)
{
  TContactList Source(DB());
  TContact* Kept = NewContact(Source, "Kept");
  TContact* Gone = NewContact(Source, "Gone");
  Source.Store(false);
  const int64_t idKept = Kept->GetidItem();
  const int64_t idGone = Gone->GetidItem();
  const QByteArray Copied = StreamOf(Source);
  // Deleted only after the list was streamed, so the bytes still describe a contact whose row is
  // gone.
  DB().ExecWriteSQL(1, QString("delete from Contacts where idContact=%1").arg(idGone), false);

  TContactList Pasted(DB());
  Paste(Pasted, Copied);
  ASSERT_EQ(Pasted.Count(), 2);
  // The row of this contact still exists, so keeping the id would make the paste overwrite it; a
  // new id makes it a second contact.
  EXPECT_NE(Pasted.Items(0)->GetidItem(), idKept);
  EXPECT_EQ(Pasted.Items(0)->FSubject, "Kept");
  EXPECT_EQ(Pasted.Items(1)->GetidItem(), idGone);
  EXPECT_EQ(Pasted.Items(1)->FSubject, "Gone");
  Pasted.Store(false);
  // Two rows: the original and its copy.
  EXPECT_EQ(Number("select count(*) from Contacts where Subject='Kept'"), 2);
  EXPECT_EQ(Number(QString("select count(*) from Contacts where idContact=%1").arg(idGone)), 1);
}

TEST_F(ContactListTest, APastedGroupWithoutItsParentBecomesTopLevel)
{
  TContactList Groups(DB(), 0, false, true);
  TContactGroup* Top = NewGroup(Groups, "Top");
  // The id of Top is used before anything is stored, which works because a new item has its id
  // from the start.
  TContactGroup* Child = NewGroup(Groups, "Child", Top->GetidItem());
  TContactGroup* Orphan = NewGroup(Groups, "Orphan", Top->GetidItem());
  Groups.Store(false);
  (void)Child;

  // Top and Child are copied together (both exist: new ids, Child under the new Top); Orphan
  // comes alone.
  TContactList Two(DB(), 0, false, true);
  // Load takes ids as a comma-separated list.
  Two.Load(QString("%1,%2").arg(Top->GetidItem()).arg(Child->GetidItem()));
  TContactList One(DB(), 0, false, true);
  One.Load(QString::number(Orphan->GetidItem()));

  TContactList Pasted(DB(), 0, false, true);
  Paste(Pasted, StreamOf(Two));
  ASSERT_EQ(Pasted.Count(), 2);
  EXPECT_NE(Pasted.Items(0)->GetidItem(), Top->GetidItem());
  // The parent link follows the new id of Top. The stored link named the old one, which would have
  // hung the copy under the original.
  EXPECT_EQ(Pasted.Items(1)->FidParent, Pasted.Items(0)->GetidItem());
  // Top still exists in the vault here. What counts is that it is not in the pasted stream, so the
  // orphan goes to the top level and not below the old parent.
  Paste(Pasted, StreamOf(One));
  ASSERT_EQ(Pasted.Count(), 1);
  EXPECT_EQ(Pasted.Items(0)->FSubject, "Orphan");
  EXPECT_EQ(Pasted.Items(0)->FidParent, 0);
}

TEST_F(ContactListTest, AStreamOfTheOtherKindPastesNothing)
{
  TContactList Groups(DB(), 0, false, true);
  NewGroup(Groups, "Friends");
  TContactList Contacts(DB());
  NewContact(Contacts, "Anna");
  // The target holds Anna before the paste and nothing after it: a stream of the wrong kind adds
  // no items, yet the list is emptied.
  Paste(Contacts, StreamOf(Groups));
  EXPECT_EQ(Contacts.Count(), 0);
}

TEST_F(ContactListTest, MembersAreStoredOnceAndGiveTheContactsTheirGroupNames)
{
  TContactList Contacts(DB());
  TContact* Anna = NewContact(Contacts, "Anna");
  TContact* Berg = NewContact(Contacts, "Berg");
  Contacts.Store(false);
  TContactList Groups(DB(), 0, false, true);
  TContactGroup* Friends = NewGroup(Groups, "Friends");
  TContactGroup* Work = NewGroup(Groups, "Work");
  // The index sets the order in which a contact's group names are joined, hence "Friends, Work"
  // below.
  Friends->FIndex = 0;
  Work->FIndex = 1;
  const QString idAnna = QString::number(Anna->GetidItem());
  Friends->AddContacts(idAnna + "," + QString::number(Berg->GetidItem()));
  Groups.Store(false);
  // Storing the group list has stored the members too and cleared the flag.
  EXPECT_FALSE(Friends->FContactsModified);
  // An id already a member changes nothing.
  Friends->AddContact(idAnna);
  EXPECT_FALSE(Friends->FContactsModified);
  Work->AddContact(idAnna);
  Work->Store(false);
  // Group members are kept in Assignees, with the group's id in idTask. Two rows are Anna and
  // Berg, so adding Anna again made no duplicate.
  EXPECT_EQ(Number(QString("select count(*) from Assignees where idTask=%1").arg(Friends->GetidItem())), 2);

  TContactList Fresh(DB());
  Fresh.LoadAll();
  ASSERT_EQ(Fresh.Count(), 2);
  TContact* FreshAnna = static_cast<TContact*>(Fresh.FindItem(Anna->GetidItem()));
  EXPECT_EQ(FreshAnna->GetGroupNames(), "Friends, Work");
  TContactList Members(DB());
  Members.LoadGroups(QString::number(Work->GetidItem()));
  ASSERT_EQ(Members.Count(), 1);
  EXPECT_EQ(Members.Items(0)->GetidItem(), Anna->GetidItem());
  // An empty list of groups yields no contacts, not all of them, and the member loaded before is
  // gone.
  Members.LoadGroups(QString());
  EXPECT_EQ(Members.Count(), 0);
}

TEST_F(ContactListTest, PrivateContactsAreLoadedOnlyIntoListsThatAskForThem)
{
  TContactList Contacts(DB());
  NewContact(Contacts, "Open");
  TContact* Secret = NewContact(Contacts, "Secret");
  // The status is the only thing set differently from the other contact, so it is what makes this
  // one private.
  Secret->SetStatus(1);
  Contacts.Store(false);
  for (const bool LoadPrivate : {false, true})
  {
    TContactList Fresh(DB());
    Fresh.FLoadPrivate = LoadPrivate;
    Fresh.LoadAll();
    EXPECT_EQ(Fresh.Count(), LoadPrivate ? 2 : 1);
    // Naming the id does not get round the rule: a private contact is left out of a load by id
    // just as it is out of a full load.
    Fresh.Load(QString::number(Secret->GetidItem()));
    EXPECT_EQ(Fresh.Count(), LoadPrivate ? 1 : 0);
  }
}

TEST_F(ContactListTest, TaggingASelectionActsOnWholeIdsOnly)
{
  TContactList Contacts(DB());
  // The ids are in no order, and the tagged names are collected in list order: 12 comes before 345
  // because it was added first.
  for (const int64_t id : {34, 12, 345, 1234})
  {
    TContact* Contact = NewContact(Contacts, QString::number(id));
    Contact->SetidItem(id);
  }
  // "34" lies inside "12,345" and "1234", but only 12 and 345 are selected.
  Contacts.AddTag("met", "12,345");
  QStringList Tagged;
  for (int I = 0; I < Contacts.Count(); ++I)
    if (Contacts.Items(I)->HasTag("met"))
      Tagged << Contacts.Items(I)->FSubject;
  EXPECT_EQ(Tagged, QStringList({"12", "345"}));
}

// A history row has fewer columns than the item's own: the account, the group's place in the
// tree and the avatar's colour are not kept, and a copy still loads in the item's column order.
TEST_F(ContactListTest, AnOlderVersionOfAContactOrAGroupLoadsAsAReadOnlyCopy)
{
  const struct
  {
    const char* Name;
    bool Groups;
    int32_t Field;
    const char* HistoryView;
  } Cases[] = {{"contact", false, ContactField::FirstName, "HistContactView"},
               {"group", true, ContactField::GroupName, "HistGroupView"}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TContactList List(DB(), 0, false, Case.Groups);
    TContact* Item = List.AddNew();
    Item->SetFieldByID(Case.Field, "Before");
    Item->SetTags("old");
    Item->Store(false);
    Item->SetFieldByID(Case.Field, "After");
    // The second store leaves "Before" behind as an earlier version, which the history view then
    // offers.
    Item->Store(false);
    // The highest idHistory is the newest earlier version of this item.
    const int32_t idHistory = static_cast<int32_t>(
      DB().ReadFieldAsInteger(QStringLiteral("select max(idHistory) from %1 where idContact=:P0").arg(Case.HistoryView),
                              Item->GetidItem()));
    ASSERT_GT(idHistory, 0);

    TContactList History(DB(), 0, false, Case.Groups);
    History.LoadHistory(idHistory);
    ASSERT_EQ(History.Count(), 1);
    TContact& Copy = *History.Items(0);
    // The copy carries the id of the item, not that of the history row.
    EXPECT_EQ(Copy.GetidItem(), Item->GetidItem());
    EXPECT_EQ(Copy.GetFieldByID(Case.Field), "Before");
    EXPECT_EQ(Copy.GetTags(), "old");
    EXPECT_TRUE(Copy.GetReadOnly());
    EXPECT_FALSE(Copy.HasPicture());
  }
}

// A refresh loads a few contacts at a time, a view the whole list: either way a contact's group
// names come in the groups tree's order, and a contact of no group has none.
TEST_F(ContactListTest, GroupNamesFollowTheTreeOrderForAFewContactsAsForTheWholeList)
{
  // With 25 contacts, the two loaded later are a small part of the table, while the other list
  // loads all of them.
  TContactList Contacts(DB());
  for (int I = 0; I < 25; ++I)
    NewContact(Contacts, QString("Contact %1").arg(I));
  Contacts.Store(false);
  TContactList Groups(DB(), 0, false, true);
  // Stored in another order than the tree's: Work first, a sub-group of Friends last.
  TContactGroup* Work = NewGroup(Groups, "Work");
  Work->FIndex = 1;
  TContactGroup* Friends = NewGroup(Groups, "Friends");
  Friends->FIndex = 0;
  Groups.Store(false);
  TContactGroup* Close = NewGroup(Groups, "Close", Friends->GetidItem());
  Close->Store(false);
  const QString First = QString::number(Contacts.Items(0)->GetidItem());
  // Joined in the order Work, Friends, Close, which differs from the expected one, so neither the
  // order of joining nor that of storing can give the right answer by chance.
  for (TContactGroup* Group : {Work, Friends, Close})
  {
    Group->AddContact(First);
    Group->StoreContacts(false);
  }

  TContactList Whole(DB());
  Whole.LoadAll();
  Whole.LoadGroupNames();
  const QString Expected = static_cast<TContact*>(Whole.FindItem(First.toLongLong()))->GetGroupNames();
  // A sub-group comes right after its parent and before the next top-level group: Friends (0), its
  // child Close, then Work (1).
  EXPECT_EQ(Expected, "Friends, Close, Work");
  TContactList Few(DB());
  Few.Load(First + "," + QString::number(Contacts.Items(1)->GetidItem()));
  Few.LoadGroupNames();
  ASSERT_EQ(Few.Count(), 2);
  EXPECT_EQ(static_cast<TContact*>(Few.FindItem(First.toLongLong()))->GetGroupNames(), Expected);
  EXPECT_EQ(static_cast<TContact*>(Few.FindItem(Contacts.Items(1)->GetidItem()))->GetGroupNames(), "");
}
