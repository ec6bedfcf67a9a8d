/*
 * Runs the merge of two vaults from end to end and reads both sides afterwards. Each test fills
 * one vault or both, merges some item types in a given direction, and checks the returned counts
 * and the rows in the databases. Ids belong to one vault, so copies are looked up by name, and
 * links, parents, fields and attachments are then followed to their counterparts. Many tests merge
 * a second time to see that nothing is doubled. The test clock is moved on between changes and
 * merges, which keeps their times apart.
 */
#include <gtest/gtest.h>

#include "FirebirdTools.h"
#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "VaultTestSupport.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/exchange/DBSync.h"
#include <QBuffer>
#include <QCryptographicHash>

#include "model/items/Anchor.h"
#include "model/items/Attachment.h"
#include "model/items/Link.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/ContactList.h"
#include "model/items/ThreadParam.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Note.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"

using namespace ZelkTest;

// The module steps of the merge of two vaults: contacts with their field definitions and
// groups, as the driver runs them when its item types ask for them. The open vault is plain,
// so that isql reads its values; the other one has a master password.
namespace
{
constexpr uint8_t Export = DBSyncDirection::ToOther;
constexpr uint8_t Import = DBSyncDirection::ToLocal;
constexpr uint8_t BothWays = DBSyncDirection::BothWays;

// Holds the two sides of a merge under one clock. Open is passed as the local vault and Other as
// the second one, so Export writes to Other and Import writes to Open. Helpers that take a TDB
// work on either side. The static ones leave the clock alone, while those that store or delete
// items move it on.
class DBSyncModulesTest : public ::testing::Test
{
protected:
  // The body runs after all members are built, so Other is already open when its id is changed.
  DBSyncModulesTest()
  {
    // Every test vault is a copy of one file; a vault made by the program has an id of its own.
    Other.DB().ExecWriteSQL(1, "update DBParams set ID=4711", false);
  }

  // Merges a single item type. An empty Selection takes all items of the type, otherwise it holds
  // the ids of the items to take. The empty string passed after it is the category filter. The
  // clock moves on after the merge, so a change made next is later than the merge itself.
  TDBSyncCounts Run(uint8_t Direction, TItemType Type, bool Delete = false, const QString& Selection = QString())
  {
    TDBSyncCounts Counts;
    Synchronization(Open.DB(), Other.DB(), Direction, ItemTypeBit(Type), Delete, Selection, QString(), stZELKSync,
                    Counts);
    Clock.Advance(60000);
    return Counts;
  }

  // A contact of that name in the account, with values of further fields by id.
  int64_t AddContact(TDB& DB, const QString& First, const QString& Last, int32_t idAccount = 1,
                     const std::map<int32_t, QString>& Values = {})
  {
    // The contact belongs to this local list, so callers get its id and not the pointer. Moving
    // the clock after each contact gives two contacts added in a row different times, which
    // decides the newer version when they are joined.
    TContactList List(DB);
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, First);
    Contact->SetFieldByID(ContactField::LastName, Last);
    for (const auto& [idField, Value] : Values)
      Contact->SetFieldByID(idField, Value);
    Contact->SetidAccount(idAccount);
    Contact->Store(false);
    Clock.Advance(1000);
    return Contact->GetidItem();
  }
  // A custom contact field of that kind and name; its id.
  static int32_t AddField(TDB& DB, const QString& Name, TFieldType Type, bool Group = false)
  {
    TContactList List(DB, 0, false, Group);
    const int Index = List.GetFields().AddField(Name, Type);
    EXPECT_GE(Index, 0);
    List.GetFields().Store(false);
    return List.GetFields().Items(Index)->GetidField();
  }
  // The members are contact ids of the same vault, given as text. They are set after the group is
  // stored, because they become rows in Assignees whose idTask is the group's id, and no further
  // Store is needed for them.
  int64_t AddGroup(TDB& DB, const QString& Name, const QStringList& Members, int64_t Parent = 0)
  {
    TContactList List(DB, 0, false, true);
    auto* Group = static_cast<TContactGroup*>(List.AddNew());
    Group->SetFieldByID(ContactField::GroupName, Name);
    Group->SetidParent(Parent);
    Group->Store(false);
    Group->SetContacts(Members);
    Clock.Advance(1000);
    return Group->GetidItem();
  }
  // The contacts of a vault as "first last@account" (with "=value" of a field when asked),
  // sorted.
  static QStringList Contacts(TDB& DB, const QString& FieldName = QString())
  {
    // A Field of -1 leaves the value out. Sorting makes the result independent of the order in
    // which the vault returns its contacts, so the lists of two vaults can be compared with the
    // same expected value.
    TContactList List(DB);
    List.LoadAll();
    const int Field = FieldName.isEmpty() ? -1 : List.GetFields().IndexOfFieldByName(FieldName);
    QStringList Lines;
    for (int I = 0; I < List.Count(); ++I)
    {
      TContact* Contact = List.Items(I);
      QString Line = Contact->GetFieldByID(ContactField::FirstName) + " " +
                     Contact->GetFieldByID(ContactField::LastName) + "@" + QString::number(Contact->GetidAccount());
      if (Field >= 0)
        Line += "=" + Contact->GetField(Field);
      Lines << Line;
    }
    Lines.sort();
    return Lines;
  }
  void DeleteContact(TDB& DB, const QString& First)
  {
    TContactList List(DB);
    List.LoadAll();
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == First)
      {
        // The loop ends with the first hit, since the list it walks has just lost an item. A
        // second contact of the same first name would stay.
        List.DeleteItem(List.Items(I), false, nullptr, false);
        break;
      }
    Clock.Advance(60000);
  }
  int32_t AddTree(TDB& DB, const QString& Name)
  {
    TNoteTreeInfoList Trees(DB);
    TTreeInfo* Tree = Trees.AddNew();
    Tree->SetName(Name);
    Tree->Store(false);
    Clock.Advance(1000);
    return int32_t(Tree->GetidItem());
  }
  // A note of that title (in the tree, else the first one) with tabs of those names.
  TNote* AddNote(TNoteList& Notes, const QString& Title, const QStringList& Tabs, int32_t idTree = 0)
  {
    // The note belongs to the list passed in, and callers go on using the returned pointer, so
    // they have to keep that list alive. The note is stored first and its tabs after it, one by
    // one. A tab named "Soup" gets the text "Soup text".
    TNote* Note = Notes.AddNew();
    Note->SetTitle(Title);
    if (idTree)
      Note->SetidTree(idTree);
    for (const QString& Name : Tabs)
    {
      TNoteTab* Tab = Note->GetTabs().AddNew();
      Tab->SetSubject(Name);
      Tab->SetText(Name + " text");
    }
    Note->Store(false);
    for (int I = 0; I < Note->GetTabs().Count(); ++I)
      Note->GetTabs().Items(I)->Store(false);
    Clock.Advance(1000);
    return Note;
  }
  // Searches a newly loaded list, so it finds what a merge has stored since. Returns 0 when no
  // note has the title, which the tests use as a check that the copy exists.
  static int64_t NoteID(TDB& DB, const QString& Title)
  {
    TNoteList Notes(DB);
    Notes.LoadAll();
    const TZELKItem* Note = Notes.FindItem(Title);
    return Note ? Note->GetidItem() : 0;
  }

  // The open vault's rows as the other program sees them.
  QStringList OpenRows(const QString& Query)
  {
    // The database file is closed while isql reads it and opened again before the rows are
    // returned, so the vault can be used further in the test. The name is kept first, as the same
    // file has to be reopened. Each row comes as one string with its columns separated by spaces,
    // and a null shows as "<null>".
    const QString File = Open.FileName();
    Open.DB().Close();
    QStringList Rows = IsqlRows(File, Query);
    OpenVault(Open.DB(), File);
    return Rows;
  }

  TScopedAccessState AccessState;
  // Declared before the vaults, so that it is in place when they are opened and outlives them.
  TTestClock Clock;
  TModelTestVault Open;
  TModelTestVault Other{TModelTestVault::EncryptedPassword};
};

TEST_F(DBSyncModulesTest, ContactsOfTheLocalAccountJoinButNamesakesInUnpairedAccountsStayTwo)
{
  // The same field name gets different ids in the two vaults, which the assertion below makes sure
  // of. A value copied by field id would therefore not show up under Skype on the other side.
  const int32_t OpenSkype = AddField(Open.DB(), "Skype", ftText);
  const int32_t OtherSkype = AddField(Other.DB(), "Skype", ftText);
  ASSERT_NE(OpenSkype, OtherSkype);
  AddField(Other.DB(), "Pager", ftPhone);
  // Stored before the other vault's Ann, so hers is the newer version and "ann.smith" has to
  // replace "ann.s" here.
  AddContact(Open.DB(), "Ann", "Smith", 1, {{OpenSkype, "ann.s"}});
  AddContact(Open.DB(), "Bob", "Jones", 7);
  AddContact(Other.DB(), "Ann", "Smith", 1, {{OtherSkype, "ann.smith"}});
  AddContact(Other.DB(), "Bob", "Jones", 9);
  // A block of address fields of its own: its parts follow the head's id.
  const int32_t Cottage = AddField(Other.DB(), "Cottage", ftAddress);
  AddContact(Other.DB(), "Cy", "Young", 1, {{ContactField::Company, "Acme"}, {Cottage + 1, "1 Lake Rd"}});

  TDBSyncCounts Counts = Run(BothWays, itContact);
  // Ann joined (the other's version is newer), Bob of each account copied, Cy copied.
  EXPECT_EQ(Counts.Copied[itContact], 4);
  const QStringList Expected = {"Ann Smith@1=ann.smith", "Bob Jones@7=", "Bob Jones@9=", "Cy Young@1="};
  EXPECT_EQ(Contacts(Other.DB(), "Skype"), Expected);
  EXPECT_EQ(Contacts(Open.DB(), "Skype"), Expected);
  // One Skype field in each vault; the Pager field arrived with its kind.
  EXPECT_EQ(OpenRows("select count(*) from ContactFields where Name='Skype';"), QStringList({"1"}));
  EXPECT_EQ(OpenRows("select FieldType from ContactFields where Name='Pager';"), QStringList({"5"}));
  EXPECT_EQ(OpenRows("select count(*) from Contacts where Status=0;"), QStringList({"4"}));
  EXPECT_EQ(OpenRows("select FieldsData from Contacts where Subject like 'Cy%';").join("").contains("Acme"), true);
  {
    TContactList List(Open.DB());
    const int Block = List.GetFields().IndexOfField("Cottage", ftAddress, true);
    ASSERT_GE(Block, 0);
    // Any field of the block: they all show its name.
    const int32_t OpenCottage = List.GetFields().Items(Block)->GetidParent();
    List.LoadAll();
    const int Cy = List.IndexOfItem("Cy Young");
    ASSERT_GE(Cy, 0);
    // The part is addressed from this vault's own head, as Cottage + 1 was in the other vault, so
    // the block must arrive with its parts in the same order after the head.
    EXPECT_EQ(List.Items(Cy)->GetFieldByID(OpenCottage + 1), "1 Lake Rd");
  }
  const QString Blocks = "select count(*) from ContactFields where FieldType=7 and Enabled>0;";
  // Taken after the first merge and compared after the second one, so that a block created again
  // for a known field would show as a higher count.
  const QStringList OpenBlocks = OpenRows(Blocks);

  Counts = Run(BothWays, itContact);
  EXPECT_EQ(Counts.Copied[itContact], 0);
  EXPECT_EQ(Counts.NotCopied[itContact], 4);
  EXPECT_EQ(OpenRows("select count(*) from Contacts;"), QStringList({"4"}));
  EXPECT_EQ(OpenRows(Blocks), OpenBlocks);
  // The records of paired contacts may lie in either file, so the two counts are added: Ann, Cy
  // and the two Bobs give four pairs.
  EXPECT_EQ(OpenRows("select count(*) from SyncInfo where idDatabase=3;").join("").toInt() +
              Other.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase=3"),
            4);
}

TEST_F(DBSyncModulesTest, ContactsTravelOnlyTheWayTheDirectionAllows)
{
  struct TCase
  {
    uint8_t Direction;
    int Copied;
    QStringList Open, Other;
  };
  const QStringList Both = {"Ann Smith@1", "Bob Jones@1"};
  // Each case gets two new vaults, since copies left by one direction would change the counts of
  // the next. A plays the open vault. With one contact on each side, a single direction copies
  // one, and both ways copies Ann over and Bob back, which makes two.
  for (const TCase& Case : {TCase{Export, 1, {"Ann Smith@1"}, Both}, TCase{Import, 1, Both, {"Bob Jones@1"}},
                            TCase{BothWays, 2, Both, Both}})
  {
    SCOPED_TRACE(int(Case.Direction));
    TModelTestVault A, B(TModelTestVault::EncryptedPassword);
    B.DB().ExecWriteSQL(1, "update DBParams set ID=815", false);
    AddContact(A.DB(), "Ann", "Smith");
    AddContact(B.DB(), "Bob", "Jones");
    TDBSyncCounts Counts;
    Synchronization(A.DB(), B.DB(), Case.Direction, ItemTypeBit(itContact), false, QString(), QString(), stZELKSync,
                    Counts);
    EXPECT_EQ(Counts.Copied[itContact], Case.Copied);
    EXPECT_EQ(Contacts(A.DB()), Case.Open);
    EXPECT_EQ(Contacts(B.DB()), Case.Other);
  }
}

TEST_F(DBSyncModulesTest, AContactDeletedOnOneSideIsDeletedOnTheOtherOnlyWithTheDeleteFlag)
{
  AddContact(Open.DB(), "Ann", "Smith");
  AddContact(Open.DB(), "Bob", "Jones");
  // Gives both vaults the same two contacts and pairs them, so that the later deletion concerns a
  // contact both sides have known.
  Run(Export, itContact);
  DeleteContact(Other.DB(), "Ann");

  // Without the flag an export brings Ann back.
  Run(Export, itContact);
  EXPECT_EQ(Contacts(Other.DB()), QStringList({"Ann Smith@1", "Bob Jones@1"}));
  DeleteContact(Other.DB(), "Ann");
  // The deletion has to travel from the other vault to this one, against the way an export writes,
  // so the merge runs both ways.
  Run(BothWays, itContact, true);
  EXPECT_EQ(Contacts(Open.DB()), QStringList({"Bob Jones@1"}));
  EXPECT_EQ(OpenRows("select count(*) from Contacts where Subject like 'Ann%';"), QStringList({"0"}));
}

TEST_F(DBSyncModulesTest, GroupsArriveWithTheirParentsAndTheMembersThatArrived)
{
  // These ids are valid in the other vault only. The groups below name their members by them, so
  // the merge has to replace each with the id of the contact's copy.
  const int64_t Ann = AddContact(Other.DB(), "Ann", "Smith");
  const int64_t Bob = AddContact(Other.DB(), "Bob", "Jones");
  const int64_t Friends = AddGroup(Other.DB(), "Friends", {QString::number(Ann), QString::number(Bob)});
  AddGroup(Other.DB(), "Close", {QString::number(Ann)}, Friends);
  // A member the merge does not know: no contact of the other vault.
  AddGroup(Other.DB(), "Ghosts", {"123456"});
  AddField(Other.DB(), "Team", ftText, true);

  // Only contacts are asked for; the groups, their parents, their members and the field defined
  // for groups come along with that type.
  Run(Import, itContact);
  EXPECT_EQ(OpenRows("select count(*) from ContactFields where Name='Team';"), QStringList({"1"}));
  // The left join keeps groups without a parent in the result, where they show "<null>". "Close"
  // must name "Friends" through the parent id of this vault.
  EXPECT_EQ(OpenRows("select G.Subject, P.Subject from Groups G left join Groups P on P.idContact=G.idParent "
                     "order by G.Subject;"),
            QStringList({"Close Friends", "Friends <null>", "Ghosts <null>"}));
  // Ann and Bob both arrived, so Friends keeps two members. Ghosts arrives as a group but without
  // its one member, because an id with no contact behind it has nothing to point at.
  EXPECT_EQ(OpenRows("select count(*) from Assignees A join Groups G on G.idContact=A.idTask "
                     "where G.Subject='Friends';"),
            QStringList({"2"}));
  EXPECT_EQ(OpenRows("select count(*) from Assignees A join Groups G on G.idContact=A.idTask "
                     "where G.Subject='Ghosts';"),
            QStringList({"0"}));
}
}

namespace
{
TEST_F(DBSyncModulesTest, ANoteLinkToATabsAnchorArrivesPointingAtTheCopiesOfTabAndAnchor)
{
  // The link crosses three levels, note, tab and anchor, and all of their ids change in the merge.
  // The target note and the note that holds the link are therefore checked separately: first that
  // the anchor arrived under the right tab, then that the link was rewritten to the new ids.
  TNoteList Notes(Other.DB());
  TNote* Recipes = AddNote(Notes, "Recipes", {"Soup", "Bread"});
  TNoteTab* Bread = Recipes->GetTabs().Items(1);
  TAnchor* Flour = Bread->GetAnchors().AddNew();
  Flour->SetName("flour");
  Flour->FItemNo = 3;
  Bread->SetText("Flour, water, salt");
  // Stored a second time, because the anchor was added after AddNote had stored the tab. The count
  // that follows confirms that the anchor has a row of its own.
  Bread->Store(false);
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from AnchorFullView"), 1);
  // A full link with the vault's name and the ids of note, tab and anchor, as the text of a note
  // holds it.
  const QString Target = QString("zelk://%1/notes/%2/%3/%4")
                           .arg(Other.DB().DatabaseName())
                           .arg(Recipes->GetidItem())
                           .arg(Bread->GetidItem())
                           .arg(Flour->FidAnchor);
  TNote* Index = AddNote(Notes, "Index", {"Main"});
  TNoteTab* Main = Index->GetTabs().Items(0);
  Main->SetText("See flour");
  // The link is put into the tab's RTF as a hyperlink field. Storing the tab takes it out of the
  // text into the Links table, which the next count confirms.
  Main->GetFormatedText().buffer() =
    "{\\rtf1\\ansi See {\\field{\\*\\fldinst HYPERLINK \"" + Target.toUtf8() + "\"}{\\fldrslt flour}}\\par }";
  Main->Store(false);
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from Links"), 1);
  Clock.Advance(60000);

  TDBSyncCounts Counts = Run(Import, itNote);
  EXPECT_EQ(Counts.Copied[itNote], 2);
  const int64_t OpenRecipes = NoteID(Open.DB(), "Recipes");
  ASSERT_NE(OpenRecipes, 0);
  TNoteList Copies(Open.DB());
  // Loads just the copy of this one note. Its tabs and their anchors are not loaded with it and
  // are asked for separately.
  Copies.Load(QString::number(OpenRecipes));
  Copies.Items(0)->LoadTabs(false);
  ASSERT_EQ(Copies.Items(0)->GetTabs().Count(), 2);
  TNoteTab* OpenBread = Copies.Items(0)->GetTabs().Items(1);
  EXPECT_EQ(OpenBread->FSubject, "Bread");
  TAnchorList& Anchors = OpenBread->GetAnchors();
  Anchors.Load();
  ASSERT_EQ(Anchors.Count(), 1);
  const TAnchor* OpenFlour = Anchors.Get(0);
  EXPECT_EQ(OpenFlour->FName, "flour");
  EXPECT_EQ(OpenFlour->FItemNo, 3);
  // The pairs of the first merge are kept in the other file.
  for (int32_t Set : {6, 7, 29})
    EXPECT_GT(Other.DB().ReadFieldAsInteger(QString("select count(*) from SyncInfoView where idDatabase=%1").arg(Set)),
              0)
      << Set;
  // The record lies in the other file, so the local id in it is that vault's own anchor id.
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase=29 and "
                                          "idLocalRecord=:P0",
                                          int64_t(Flour->FidAnchor)),
            1);
  // The stored link has no scheme and no vault name, only the path. All three ids in it must be
  // those of the open vault.
  const QString Expected =
    QString("/notes/%1/%2/%3").arg(OpenRecipes).arg(OpenBread->GetidItem()).arg(OpenFlour->FidAnchor);
  const int64_t OpenMain = Open.DB().ReadFieldAsInt64(
    "select idNoteTab from NoteTabEditView where idNote=:P0", NoteID(Open.DB(), "Index"));
  EXPECT_EQ(OpenRows(QString("select Link from Links where idItem=%1;").arg(OpenMain)), QStringList({Expected}));

  Counts = Run(Import, itNote);
  EXPECT_EQ(Counts.Copied[itNote], 0);
  EXPECT_EQ(Counts.NotCopied[itNote], 2);
  // Soup, Bread and Main make three tabs, and flour is the one anchor; a merge that copied the
  // notes again would raise both counts.
  EXPECT_EQ(OpenRows("select count(*) from NoteTabs;"), QStringList({"3"}));
  EXPECT_EQ(OpenRows("select count(*) from Anchors;"), QStringList({"1"}));
}

TEST_F(DBSyncModulesTest, ANoteWhoseTreeHasNoPairLandsInATreeOfTheTarget)
{
  // Exported alone, without its tree: the tree's id means nothing in the other vault.
  const int32_t Private = AddTree(Open.DB(), "Private");
  const int32_t Archive = AddTree(Other.DB(), "Archive");
  ASSERT_NE(Private, Archive);
  TNoteList Notes(Open.DB());
  TNote* Diary = AddNote(Notes, "Diary", {"Monday"}, Private);
  // Selects the note by its id, so it is the only one to travel.
  Run(Export, itNote, false, QString::number(Diary->GetidItem()));
  const int64_t Copy = NoteID(Other.DB(), "Diary");
  ASSERT_NE(Copy, 0);
  const int32_t First = GetDefaultNoteTree(Other.DB(), 1, false);
  // With no counterpart for "Private", the copy falls back to the default note tree of the target.
  // Writing the source's tree id as it is would make it point at a tree the other vault does not
  // have.
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select idNoteTree from NoteEditView where idNote=:P0", Copy), First);
  EXPECT_NE(First, Private);

  // Moved there to another tree, the copy stays in it when its source changes again.
  Other.DB().ExecWriteSQL(1, QString("update Notes set idNoteTree=%1 where idNote=%2").arg(Archive).arg(Copy), false);
  // The changed title makes the source newer than its copy, so the next export has a reason to
  // write the copy again.
  Diary->SetTitle("Diary 2");
  Diary->Store(false);
  Clock.Advance(60000);
  const TDBSyncCounts Counts = Run(Export, itNote, false, QString::number(Diary->GetidItem()));
  EXPECT_EQ(Counts.Copied[itNote], 1);
  // The update carries the new title but leaves the tree alone. Falling back to the default tree
  // again would undo the move made in the target.
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select idNoteTree from NoteEditView where idNote=:P0", Copy), Archive);
  // The new title is found under the old id, so the existing copy was updated and no second note
  // was added.
  EXPECT_EQ(NoteID(Other.DB(), "Diary 2"), Copy);
}
}

namespace
{
// A time in June 2021, so that the tests need to give only the day and the full hour.
TDateTime At(int Day, int Hour)
{
  return EncodeDateTime(2021, 6, Day, Hour, 0, 0, 0);
}

int32_t AddCalendar(TDB& DB, const QString& Name)
{
  TCalendarList Calendars(DB);
  TCalendar* Calendar = Calendars.AddNew();
  Calendar->SetName(Name);
  Calendar->Store(false);
  return int32_t(Calendar->GetidItem());
}

// The event belongs to the list passed in, so the returned pointer is good only as long as that
// list lives.
TTask* AddEvent(TTaskList& List, const QString& Title, TDateTime Start, TDateTime End, int32_t idCalendar)
{
  TTask* Event = List.AddNew();
  Event->SetStartTime(Start);
  Event->SetEndTime(End);
  Event->SetTitle(Title);
  Event->SetidCalendar(idCalendar);
  Event->Store(false);
  return Event;
}

TEST_F(DBSyncModulesTest, ASeriesArrivesWithItsRuleAndItsChangedOccurrenceAndCountsOnce)
{
  TTaskList Events(Other.DB());
  TTask* Master = AddEvent(Events, "Standup", At(21, 9), At(21, 10), AddCalendar(Other.DB(), "Work"));
  TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
  Rule.SetStartDate(Master->FStartTime);
  Rule.SetRepeatType(rtDaily);
  Rule.SetOccurCount(5);
  // The rule and its master event are stored in one transaction, since together they describe the
  // series. Both calls pass true because a transaction has already been started here; stores
  // outside of one pass false.
  Other.DB().StartTransaction(1);
  Rule.Store(true);
  Master->Store(true);
  Other.DB().CommitTransaction(1);
  TTaskList Serie(Other.DB());
  Serie.LoadSerie(Master->GetidItem());
  ASSERT_EQ(Serie.Count(), 5);
  // The series runs daily at 9 from 21 to 25 June, five occurrences, and the one on the 23rd gets
  // a title of its own. Storing it turns it into a changed occurrence, which the count of rows
  // with Repeating=2 confirms.
  for (int I = 0; I < Serie.Count(); ++I)
    if (Serie.Items(I)->FStartTime == At(23, 9))
    {
      Serie.Items(I)->SetTitle("Standup, long");
      Serie.Items(I)->Store(false);
    }
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from TaskEditView where Repeating=2"), 1);
  Clock.Advance(60000);

  TDBSyncCounts Counts = Run(Import, itTask);
  // The series has five rows but counts as one copied item.
  EXPECT_EQ(Counts.Copied[itTask], 1);
  EXPECT_EQ(OpenRows("select count(*) from RepeatInfo;"), QStringList({"1"}));
  // The rule must hang on the copy of the master, which is the row whose idParent is its own
  // idTask. The 0 is the stored form of rtDaily and the 5 the number of occurrences.
  EXPECT_EQ(OpenRows("select R.RepeatType, R.OccurCount from RepeatInfo R join Tasks T on T.idTask=R.idTask "
                     "where T.idParent=T.idTask;"),
            QStringList({"0 5"}));
  // Five days, the third of them the changed one, all in the copy of the series.
  EXPECT_EQ(OpenRows("select extract(day from StartTime), Title, Repeating from Tasks T where Title like 'Standup%' "
                     "and (select count(*) from Tasks M where M.idTask=T.idParent and M.idParent=M.idTask)=1 "
                     "order by StartTime;"),
            QStringList({"21 Standup 1", "22 Standup 1", "23 Standup, long 2", "24 Standup 1", "25 Standup 1"}));
  EXPECT_EQ(OpenRows("select C.Name from Calendars C join Tasks T on T.Calendar=C.idCalendar group by C.Name;"),
            QStringList({"Work"}));

  Counts = Run(Import, itTask);
  EXPECT_EQ(Counts.Copied[itTask], 0);
  EXPECT_EQ(OpenRows("select count(*) from Tasks;"), QStringList({"5"}));
}

TEST_F(DBSyncModulesTest, EqualEventsInUnpairedCalendarsStayTwo)
{
  TTaskList Mine(Open.DB()), Theirs(Other.DB());
  // Title and times are the same on both sides, so only the calendar tells the two events apart.
  AddEvent(Mine, "Dentist", At(22, 15), At(22, 16), AddCalendar(Open.DB(), "Home"));
  AddEvent(Theirs, "Dentist", At(22, 15), At(22, 16), AddCalendar(Other.DB(), "Private"));
  Clock.Advance(60000);
  const TDBSyncCounts Counts = Run(BothWays, itTask);
  // Each event travels once to the other side, which makes two copies and leaves both vaults with
  // two events.
  EXPECT_EQ(Counts.Copied[itTask], 2);
  EXPECT_EQ(OpenRows("select C.Name from Tasks T join Calendars C on C.idCalendar=T.Calendar order by C.Name;"),
            QStringList({"Home", "Private"}));
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from TaskEditView"), 2);
}

TEST_F(DBSyncModulesTest, AToDoArrivesWithoutTheAssigneesWhoseContactsWereNotMerged)
{
  const int64_t Ann = AddContact(Other.DB(), "Ann", "Smith");
  // Run before Bob is added, so Ann gets a counterpart in the open vault and Bob does not. The
  // later merge asks for to-dos only and does not bring him along.
  Run(Import, itContact);
  const int64_t Bob = AddContact(Other.DB(), "Bob", "Jones");
  TToDoList ToDos(Other.DB());
  TToDo* Report = ToDos.AddNew();
  Report->SetTitle("Report");
  // Assignees are given as contact ids, one on each line.
  Report->GetAssignees().SetText(QString::number(Ann) + "\r\n" + QString::number(Bob));
  Report->Store(false);
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from Assignees"), 2);
  Clock.Advance(60000);

  const TDBSyncCounts Counts = Run(Import, itToDo);
  EXPECT_EQ(Counts.Copied[itToDo], 1);
  // The inner joins list only assignees whose contact exists in this vault, so Ann alone remains
  // of the two.
  EXPECT_EQ(OpenRows("select C.Subject from ToDos T join Assignees A on A.idTask=T.idToDo "
                     "join Contacts C on C.idContact=A.idContact;"),
            QStringList({"Ann Smith"}));
  // The list it lies in is one of the open vault's.
  EXPECT_EQ(OpenRows("select count(*) from ToDos T join ToDoLists L on L.idToDoList=T.idList;"), QStringList({"1"}));
}

// A user category of that name and colour; its id.
int32_t AddCategory(TDB& DB, const QString& Name, TColor Color = clNone)
{
  // Makes a category of the user's own. The tests tell these from the stock ones by their id,
  // which is 100 or more.
  TCategoryList Categories(DB);
  Categories.Load(AllCategoryTypes);
  TCategory* Category = Categories.AddNew();
  Category->SetName(Name);
  Category->SetColor(Color);
  Category->Store(false);
  return Category->FidCategory;
}

TEST_F(DBSyncModulesTest, CategoriesArriveByNameAndTheItemsThatUseThemPointAtTheirCounterparts)
{
  const int32_t Garden = AddCategory(Other.DB(), "Garden", TColor(0x00FF00));
  const int32_t TheirWork = AddCategory(Other.DB(), "Work", TColor(0x0000FF));
  Clock.Advance(1000);
  // Made after the other vault's "Work" and without a colour. It is the newer of the two, yet the
  // import still gives it the other vault's colour.
  const int32_t MyWork = AddCategory(Open.DB(), "Work");
  ASSERT_NE(TheirWork, MyWork);
  TToDoList ToDos(Other.DB());
  // Garden and the other vault's Work need a counterpart here, while 3 is a stock category with
  // the same id in every vault and must be left as it is.
  for (auto [Title, idCategory] : {std::pair{"Rake leaves", Garden}, std::pair{"Report", TheirWork}, std::pair{"Call", 3}})
  {
    TToDo* ToDo = ToDos.AddNew();
    ToDo->SetTitle(Title);
    ToDo->GetCategory().SetidCategory(idCategory);
    ToDo->Store(false);
  }
  Clock.Advance(60000);

  Run(Import, itToDo);
  // The custom category keeps its name and colour; the namesake is joined, not doubled, and
  // takes the imported colour; the stock category keeps its id.
  EXPECT_EQ(OpenRows("select Name, Color from Categories where idCategory>=100 order by Name;"),
            QStringList({"Garden 65280", "Work 255"}));
  // Shows the name for a user's category and the bare number otherwise, since the join takes only
  // ids from 100 on. That is why "Call" gives 3.
  EXPECT_EQ(OpenRows("select T.Title, coalesce(C.Name, T.Category) from ToDos T left join Categories C on "
                     "C.idCategory=T.Category and C.idCategory>=100 order by T.Title;"),
            QStringList({"Call 3", "Rake leaves Garden", "Report Work"}));
  // The open vault's own Work keeps its id, so items here that already use it stay valid.
  EXPECT_EQ(OpenRows("select count(*) from Categories where idCategory=" + QString::number(MyWork) + ";"),
            QStringList({"1"}));

  // A second import finds every category paired.
  Run(Import, itToDo);
  EXPECT_EQ(OpenRows("select count(*) from Categories where idCategory>=100;"), QStringList({"2"}));
}

TEST_F(DBSyncModulesTest, TheCategoryFilterLetsOnlyTheWholeIdsItNamesLeave)
{
  const int32_t Home = AddCategory(Open.DB(), "Home");
  const int32_t Car = AddCategory(Open.DB(), "Car");
  struct Case
  {
    const char* What;
    QString Filter;
    QStringList Arrived;
  } Cases[] = {
    {"no filter: every category", QString(), {"Car", "Home"}},
    {"one id", QString::number(Home), {"Home"}},
    {"a list of both", QString::number(Car) + "," + QString::number(Home), {"Car", "Home"}},
    {"an id that only contains another", QString::number(Car) + "9", {}},
  };
  // Each case exports into a new vault, because categories left by an earlier case would look as
  // if they had passed the filter. No to-dos exist here, so only the categories travel. In the
  // last case an id such as 101 becomes "1019", which contains 101 as text but names a different
  // id, so nothing may arrive.
  for (const Case& C : Cases)
  {
    SCOPED_TRACE(C.What);
    TModelTestVault Target(TModelTestVault::EncryptedPassword);
    Target.DB().ExecWriteSQL(1, "update DBParams set ID=4712", false);
    TDBSyncCounts Counts;
    Synchronization(Open.DB(), Target.DB(), Export, ItemTypeBit(itToDo), false, QString(), C.Filter, stZELKSync,
                    Counts);
    TCategoryList Arrived(Target.DB());
    Arrived.Load(AllCategoryTypes);
    QStringList Names;
    for (int I = 0; I < Arrived.Count(); ++I)
      if (Arrived.Items(I)->FidCategory >= 100)
        Names << Arrived.Items(I)->FName;
    Names.sort();
    EXPECT_EQ(Names, C.Arrived);
  }
}

TEST_F(DBSyncModulesTest, AUserWhoMayNotEditCategoriesChangesNoneOnEitherSide)
{
  AddCategory(Other.DB(), "Garden");
  AddCategory(Open.DB(), "Home");
  // Set after both categories are made, so it applies to the merge alone. With the merge running
  // both ways, either side could have received the other's category; each must keep just its own.
  Access::NoEditCategory = true;
  Run(BothWays, itTask);
  EXPECT_EQ(OpenRows("select Name from Categories where idCategory>=100;"), QStringList({"Home"}));
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from Categories where idCategory>=100"), 1);
}

TEST_F(DBSyncModulesTest, AnItemDeletedOnOneSideIsDeletedOnTheOtherWithTheDeleteFlag)
{
  // What differs between the item types: the view and key column to count and find the items, a
  // factory for the right list, and a function that stores one item. The loop below then runs the
  // same steps for all of them.
  struct TKind
  {
    TItemType Type;
    const char* View;
    const char* Key;
    std::function<std::unique_ptr<TZELKItemList>(TDB&)> List;
    std::function<void(TDB&)> Add;
  };
  const TKind Kinds[] = {
    {itContact, "ContactEditView", "idContact", [](TDB& DB) { return std::make_unique<TContactList>(DB); },
     [this](TDB& DB) { AddContact(DB, "Ann", "Smith"); }},
    {itNote, "NoteEditView", "idNote", [](TDB& DB) { return std::make_unique<TNoteList>(DB); },
     [this](TDB& DB) {
       TNoteList Notes(DB);
       AddNote(Notes, "Diary", {"Monday"});
     }},
    {itTask, "TaskEditView", "idTask", [](TDB& DB) { return std::make_unique<TTaskList>(DB); },
     [](TDB& DB) {
       TTaskList Events(DB);
       AddEvent(Events, "Dentist", At(22, 15), At(22, 16), GetDefaultCalendar(DB, 1, false));
     }},
    {itToDo, "ToDoEditView", "idToDo", [](TDB& DB) { return std::make_unique<TToDoList>(DB); },
     [](TDB& DB) {
       TToDoList ToDos(DB);
       ToDos.AddNew()->SetTitle("Report");
       ToDos.Items(0)->Store(false);
     }},
    {itMessage, "MessageView", "idMessage", [](TDB& DB) { return std::make_unique<TMessageList>(DB); },
     [](TDB& DB) {
       TMailAccountList Accounts(DB);
       TMessageList Messages(DB);
       TMessage* Hello = Messages.AddNew();
       Hello->SetSourceText("From: ann@x.org\r\nSubject: Hello\r\nMessage-ID: <hello@x.org>\r\n\r\nHi\r\n");
       Hello->SetidAccount(TMailAccount::GlobalFoldersID);
       Hello->SetidFolder(Accounts.GetGlobalFolders()->GetSpecialFolders(mftInbox));
       Hello->Store(false, true, false);
     }},
  };
  // All kinds share the two vaults, but each is counted in a view of its own and is deleted from
  // both sides by the end of its round. The order in a round matters: the first export pairs the
  // item, and only then is it deleted on the other side, once without and once with the flag.
  for (const TKind& Kind : Kinds)
  {
    SCOPED_TRACE(Kind.View);
    const QString Count = QString("select count(*) from %1").arg(Kind.View);
    // Looks the id up each time, because the item brought back by an export need not have the id
    // of the deleted one. The view holds a single row at this point. Moving the clock puts the
    // deletion before the next merge.
    const auto DeleteOnOther = [&] {
      const int64_t id = Other.DB().ReadFieldAsInt64(QString("select first 1 %1 from %2").arg(Kind.Key, Kind.View));
      std::unique_ptr<TZELKItemList> List = Kind.List(Other.DB());
      List->Load(QString::number(id));
      List->DeleteItems(QString::number(id), false, false);
      Clock.Advance(60000);
    };
    Kind.Add(Open.DB());
    Clock.Advance(60000);
    Run(Export, Kind.Type);
    ASSERT_EQ(Other.DB().ReadFieldAsInteger(Count), 1);
    // Without the flag an export brings the item back; with it, it goes on this side too.
    DeleteOnOther();
    Run(Export, Kind.Type);
    EXPECT_EQ(Other.DB().ReadFieldAsInteger(Count), 1);
    EXPECT_EQ(Open.DB().ReadFieldAsInteger(Count), 1);
    DeleteOnOther();
    // The item is missing in the other vault and present here, so the merge has to write to this
    // side, which an export would not do.
    Run(BothWays, Kind.Type, true);
    EXPECT_EQ(Open.DB().ReadFieldAsInteger(Count), 0);
    EXPECT_EQ(Other.DB().ReadFieldAsInteger(Count), 0);
  }
}
}

namespace
{
// A header, 3000 filler bytes and a trailer, 3016 bytes in all, enough to spread the encoded file
// over many lines.
const QByteArray Pdf = "%PDF-1.5\n" + QByteArray(3000, 'x') + "\n%%EOF\n";

// A message with a PDF attached, stored in the folder: the attachment becomes an item of its own.
QByteArray ReportSource(const QString& Subject)
{
  QByteArray Lines;
  const QByteArray Plain = Pdf.toBase64();
  // Breaks the encoded file into lines of at most 76 characters, the limit MIME sets for base64.
  // The 3016 bytes become 4024 characters, which makes 52 full lines and a last one of 72; mid
  // returns what is left there.
  for (qsizetype I = 0; I < Plain.size(); I += 76)
    Lines += Plain.mid(I, 76) + "\r\n";
  // The message id is the subject in hex, so different subjects give different ids, while the same
  // subject gives the same bytes in both vaults.
  return "From: Ann <ann@x.org>\r\nTo: bob@y.org\r\nSubject: " + Subject.toUtf8() +
         "\r\nMessage-ID: <" + Subject.toUtf8().toHex() + "@x.org>\r\nDate: Mon, 21 Jun 2021 09:00:00 +0000\r\n"
         "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\nContent-Type: text/plain\r\n\r\n"
         "See attached.\r\n--mix\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"report.pdf\"\r\n\r\n" +
         Lines + "--mix--\r\n";
}

int64_t AddMessage(TDB& DB, int32_t idAccount, int32_t idFolder, const QString& Subject)
{
  TMessageList List(DB);
  TMessage* Message = List.AddNew();
  Message->SetSourceText(ReportSource(Subject));
  Message->SetidAccount(idAccount);
  Message->SetidFolder(idFolder);
  Message->FReceived = EncodeDateTime(2021, 6, 21, 9, 5, 0, 123);
  Message->Store(false, true, true);
  return Message->GetidItem();
}

// Stores the account's folder list and returns the new folder's id, which is valid only in that
// account's vault.
int32_t AddFolder(TMailAccount& Account, const QString& Name)
{
  TMailFolder* Folder = Account.GetFolders().AddNew();
  Folder->SetName(Name);
  Account.StoreFolders(false);
  return int32_t(Folder->GetidItem());
}

// A digest of the attachment's content as hex text, so that a mismatch prints two short strings
// and not the whole file.
QByteArray Sha256(TAttachment& Attachment)
{
  QBuffer Data;
  Data.open(QIODevice::WriteOnly);
  Attachment.StoreDataToStream(Data);
  return QCryptographicHash::hash(Data.data(), QCryptographicHash::Sha256).toHex();
}

// Adds the global folders account to both vaults before each test, as if mail had been opened in
// them. Tests that need a vault without any mail account use the base fixture.
class DBSyncMailTest : public DBSyncModulesTest
{
protected:
  DBSyncMailTest()
  {
    for (TDB* DB : {&Open.DB(), &Other.DB()})
    {
      TMailAccountList Accounts(*DB);
      Accounts.GetGlobalFolders();
    }
  }
  // The other vault's rows as the other program sees them.
  QStringList OtherRows(const QString& Query)
  {
    // Works as OpenRows does for the open vault, but this vault has a master password, which has
    // to be given again when it is reopened.
    const QString File = Other.FileName();
    Other.DB().Close();
    QStringList Rows = IsqlRows(File, Query);
    QString Name = File;
    EXPECT_TRUE(Other.DB().Open(Name, Other.Password()));
    return Rows;
  }
};

TEST_F(DBSyncMailTest, SettingsFoldersRulesAndMessagesArriveAndTheGlobalFoldersAreJoined)
{
  TMailIdentityList Identities(Open.DB(), 0);
  TMailIdentity* Ann = Identities.AddNew();
  Ann->SetUserName("Ann");
  Ann->SetEmail("ann@x.org");
  Identities.Store(false);
  TMailSMTPServerList Servers(Open.DB());
  TMailSMTPServer* Smtp = Servers.AddNew();
  Smtp->SetServer("smtp.x.org");
  Smtp->SetLogin("ann");
  Smtp->SetPass("smtp-s3cret");
  Servers.Store(false);
  TMailAccountList Accounts(Open.DB());
  TMailAccount* Work = Accounts.AddNew();
  Work->SetName("Work");
  Work->SetInServer("imap.x.org");
  Work->SetInLogin("ann");
  Work->SetInPass("imap-s3cret");
  Work->SetidIdentity(Ann->GetidIdentity());
  Work->SetidOutServer(Smtp->GetidServer());
  Work->Store(false);
  // Account and identity name each other, so neither can be complete when it is first stored. The
  // identity is stored first to give the account its id, then the account, and now the identity
  // again with the account's id.
  Ann->SetidAccount(Work->GetidAccount());
  Identities.Store(false);
  const int32_t Projects = AddFolder(*Work, "Projects");
  TMailRuleList Rules(Open.DB());
  TMailRule* Move = Rules.AddNew();
  Move->SetName("Reports");
  TMailRuleCondition* Subject = Move->AddNewCondition();
  Subject->Field = 1;
  Subject->Text = "REPORT";
  // The action names the folder by this vault's id, which has to be replaced by the id of the
  // copied folder.
  Move->AddNewAction()->idFolder = Projects;
  TMailRule* Lost = Rules.AddNew();
  Lost->SetName("Old");
  Lost->AddNewAction()->idFolder = 987654;  // a folder that is gone
  Rules.Store(false);
  Rules.StoreCondActions(false);
  AddMessage(Open.DB(), Work->GetidAccount(), Projects, "Q2 report");
  ASSERT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from AttachmentEditView"), 1);
  // Notes a message id the account has already fetched from its server. It has to follow the
  // account, under the id of the account's copy.
  StoreRetrievedMessageInfo(Open.DB(), Work->GetidAccount(), "UIDL-17", EncodeDateTime(2021, 6, 20, 8, 0, 0, 0));
  Clock.Advance(60000);

  Run(Export, itMessage);
  TMailAccountList Copies(Other.DB());
  Copies.LoadAll();
  ASSERT_EQ(Copies.Count(), 2);
  EXPECT_NE(Copies.FindAccount(TMailAccount::GlobalFoldersID), nullptr);
  // The other vault now holds two accounts, the global folders and Work. Their order is not relied
  // on, so the copy is whichever is not the global one.
  TMailAccount* WorkCopy = Copies.Get(0)->GetidAccount() == TMailAccount::GlobalFoldersID ? Copies.Get(1) : Copies.Get(0);
  EXPECT_EQ(WorkCopy->GetName(), "Work");
  EXPECT_EQ(WorkCopy->GetInPass(), "imap-s3cret");
  TMailIdentityList IdentityCopies(Other.DB(), 0);
  IdentityCopies.LoadAll();
  ASSERT_EQ(IdentityCopies.Count(), 1);
  EXPECT_EQ(IdentityCopies.Get(0)->GetEmail(), "ann@x.org");
  // The links are checked from both ends, identity to account and account to identity, each
  // against the ids of the copies.
  EXPECT_EQ(IdentityCopies.Get(0)->GetidAccount(), WorkCopy->GetidAccount());
  EXPECT_EQ(WorkCopy->GetidIdentity(), IdentityCopies.Get(0)->GetidIdentity());
  TMailSMTPServerList ServerCopies(Other.DB());
  ServerCopies.LoadAll();
  ASSERT_EQ(ServerCopies.Count(), 1);
  EXPECT_EQ(ServerCopies.Get(0)->GetPass(), "smtp-s3cret");
  EXPECT_EQ(WorkCopy->GetidOutServer(), ServerCopies.Get(0)->GetidServer());
  WorkCopy->LoadFolders();
  TMailFolder* ProjectsCopy = nullptr;
  for (int I = 0; I < WorkCopy->GetFolders().Count(); ++I)
    if (WorkCopy->GetFolders().Get(I)->GetName() == "Projects")
      ProjectsCopy = WorkCopy->GetFolders().Get(I);
  ASSERT_NE(ProjectsCopy, nullptr);
  TMailRuleList RuleCopies(Other.DB());
  RuleCopies.LoadAll();
  RuleCopies.LoadCondActions();
  ASSERT_EQ(RuleCopies.Count(), 2);
  for (int I = 0; I < RuleCopies.Count(); ++I)
  {
    TMailRule* Rule = RuleCopies.Get(I);
    ASSERT_EQ(Rule->ActionsCount(), 1);
    // "Reports" must point at the copy of Projects. "Old" named a folder that does not exist, so
    // its action arrives with 0 and not with a number that could belong to some other folder here.
    EXPECT_EQ(Rule->GetAction(0)->idFolder, Rule->GetName() == "Reports" ? int32_t(ProjectsCopy->GetidItem()) : 0);
    EXPECT_EQ(Rule->ConditionsCount(), Rule->GetName() == "Reports" ? 1 : 0);
  }
  TMessageList Messages(Other.DB());
  Messages.LoadAll();
  ASSERT_EQ(Messages.Count(), 1);
  EXPECT_EQ(Messages.Get(0)->GetSubject(), "Q2 report");
  EXPECT_EQ(Messages.Get(0)->GetidFolder(), int32_t(ProjectsCopy->GetidItem()));
  TAttachmentList Attachments(Other.DB(), 0);
  // Loads the attachments of all messages, with 0 in place of one owner, so an attachment under a
  // wrong parent is still found and then fails the check of its parent.
  Attachments.Load(itMessage, 0);
  ASSERT_EQ(Attachments.Count(), 1);
  EXPECT_EQ(Attachments.Get(0)->FidParent, Messages.Get(0)->GetidItem());
  EXPECT_EQ(Sha256(*Attachments.Get(0)), QCryptographicHash::hash(Pdf, QCryptographicHash::Sha256).toHex());
  // The passwords are the other vault's ciphertext.
  TRetrievedMessageInfoList Retrieved;
  LoadRetrievedMessageInfo(Other.DB(), WorkCopy->GetidAccount(), Retrieved);
  ASSERT_EQ(Retrieved.size(), 1u);
  EXPECT_EQ(Retrieved[0]->ID, "UIDL-17");
  // The passwords are the other vault's ciphertext, and read back as they were.
  const QString Stored =
    (OtherRows("select InLogin from MailAccounts;") + OtherRows("select Login from MailSMTPServers;")).join(" ");
  // Both test passwords contain "s3cret", so one search over the two login columns, read straight
  // from the file, is enough.
  EXPECT_FALSE(Stored.contains("s3cret")) << Stored.toStdString();
  // Loaded again after the vault was closed and reopened, so the passwords come from the file and
  // are decrypted with the reopened vault's key.
  TMailAccountList Reopened(Other.DB());
  Reopened.LoadAll();
  ASSERT_NE(Reopened.FindAccount(WorkCopy->GetidAccount()), nullptr);
  EXPECT_EQ(Reopened.FindAccount(WorkCopy->GetidAccount())->GetInPass(), "imap-s3cret");
  TMailSMTPServerList ReopenedServers(Other.DB());
  ReopenedServers.LoadAll();
  ASSERT_EQ(ReopenedServers.Count(), 1);
  EXPECT_EQ(ReopenedServers.Get(0)->GetPass(), "smtp-s3cret");

  // Nothing changed: nothing travels, nothing doubles.
  const TDBSyncCounts Counts = Run(BothWays, itMessage);
  // The counts of messages, accounts, attachments and folders have to stay as they were after the
  // export. Two accounts in the open vault are the global folders and Work.
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MessageView"), 1);
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from MessageView"), 1);
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from MailAccountView"), 2);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from AttachmentEditView"), 1);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MailFolderView"),
            Open.DB().ReadFieldAsInteger("select count(*) from MailFolderView"));
}

TEST_F(DBSyncMailTest, AMessageOnBothSidesIsJoined)
{
  for (TDB* DB : {&Open.DB(), &Other.DB()})
  {
    // Each vault gets its own folder "Shared" and a message built from the same subject, so the
    // two messages have the same source but were stored independently.
    TMailAccountList Accounts(*DB);
    AddMessage(*DB, TMailAccount::GlobalFoldersID, AddFolder(*Accounts.GetGlobalFolders(), "Shared"), "Minutes");
  }
  Clock.Advance(60000);
  Run(BothWays, itMessage);
  EXPECT_EQ(OpenRows("select count(*) from Messages;"), QStringList({"1"}));
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MessageView"), 1);
  // The two messages are recorded as one pair, which is what keeps a later merge from copying
  // either of them.
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase=14"), 1);
}

TEST_F(DBSyncMailTest, AMessageInAFolderWithoutPairEndsTheMergeAndLeavesTheMessagesAsTheyWere)
{
  // A folder left behind by an account that is gone: no account brings it along.
  TMailAccountList Accounts(Open.DB());
  const int32_t Stray = AddFolder(*Accounts.GetGlobalFolders(), "Stray");
  AddMessage(Open.DB(), TMailAccount::GlobalFoldersID, Stray, "Stray");
  // Done after the message is stored, because the folder has to be a valid one until then. Account
  // 777 does not exist, so the folder travels with no account and the message's folder has no
  // counterpart.
  Open.DB().ExecWriteSQL(1, QString("update MailFolders set idAccount=777 where idFolder=%1").arg(Stray), false);
  Clock.Advance(60000);
  // FAIL records the failure and returns from the test, so it does not end up in the handler
  // below. Only an exception from the merge gets there, and its text is checked.
  try
  {
    Run(Export, itMessage);
    FAIL() << "no error";
  }
  catch (const Exception& Error)
  {
    EXPECT_EQ(Error.Message(), "Message sync error.");
  }
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MessageView"), 0);
}
}

namespace
{
TEST_F(DBSyncMailTest, ACancelDuringTheMessagesLeavesNoneOfThemAndEndsTheMerge)
{
  // Cancel is pressed after the second of five messages.
  class TCancelAtMessages : public IStatusDisplay
  {
  public:
    // Other steps may report the same position and maximum, so the display first notes from the
    // step's text whether the messages are running.
    void Text(const QString& Text) override { FInMail = Text == GetLangStr(1035); }
    void NextStep() override {}
    // Once set, the cancel stays set, however the progress goes on. Position 3 of 5 is reached
    // when two messages are done and three are still to come.
    void Progress(int Position, int Maximum) override { FCancel = FCancel || (FInMail && Position == 3 && Maximum == 5); }
    bool Cancelled() override { return FCancel; }
    bool FInMail = false;
    bool FCancel = false;
  } Display;
  TMailAccountList Accounts(Other.DB());
  const int32_t Shared = AddFolder(*Accounts.GetGlobalFolders(), "Shared");
  for (const char* Subject : {"One", "Two", "Three", "Four", "Five"})
    AddMessage(Other.DB(), TMailAccount::GlobalFoldersID, Shared, Subject);
  AddContact(Other.DB(), "Ann", "Smith");
  Clock.Advance(60000);

  SetStatusDisplay(&Display);
  TDBSyncCounts Counts;
  // The merge object is used directly here because the test asks it afterwards whether it was
  // cancelled. Contacts are requested too, to have a step that comes after the messages.
  TDBSync Sync(Open.DB(), Other.DB(), Import, ItemTypeBit(itMessage) | ItemTypeBit(itContact), false, QString(),
               QString(), stZELKSync, Counts);
  Sync.Run();
  // The display is a local object, so it is taken out again before the test ends and the object
  // goes away.
  SetStatusDisplay(nullptr);
  EXPECT_TRUE(Sync.Cancelled());
  // The two messages finished before the cancel must be gone as well, along with their attachments
  // and pair records: the step is kept whole or not at all.
  EXPECT_EQ(OpenRows("select count(*) from Messages;"), QStringList({"0"}));
  EXPECT_EQ(OpenRows("select count(*) from Attachments;"), QStringList({"0"}));
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase=14") +
              Other.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase=14"),
            0);
  // The steps after it did not run.
  EXPECT_EQ(Counts.Copied[itContact], 0);
  EXPECT_EQ(OpenRows("select count(*) from Contacts;"), QStringList({"0"}));
  // The folders merged before it stay.
  EXPECT_EQ(OpenRows("select count(*) from MailFolders where Name='Shared';"), QStringList({"1"}));
}
}

namespace
{
TEST_F(DBSyncModulesTest, MessagesReachAVaultThatNeverOpenedItsMail)
{
  // Only the open vault gets its global folders here. The other one has no mail account at all,
  // which the assertion before the merge makes sure of, so the merge has to create that account
  // itself.
  TMailAccountList Accounts(Open.DB());
  TMailAccount* Global = Accounts.GetGlobalFolders();
  AddMessage(Open.DB(), TMailAccount::GlobalFoldersID, Global->GetSpecialFolders(mftInbox), "Welcome");
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MailAccountView"), 0);
  Clock.Advance(60000);
  Run(Export, itMessage);
  // The second export would show a global account or a message that is created anew each time.
  // Afterwards there must still be one account, one message in its inbox and as many folders as in
  // the source.
  Run(Export, itMessage);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MailAccountView"), 1);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger(QString("select count(*) from MessageView M join MailAccountView A on "
                                                  "A.InboxFolder=M.idFolder where A.idAccount=%1")
                                            .arg(TMailAccount::GlobalFoldersID)),
            1);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MailFolderView"),
            Open.DB().ReadFieldAsInteger("select count(*) from MailFolderView"));
}
}

namespace
{
TEST_F(DBSyncMailTest, IdentitiesAreLinkedToTheirCounterpartsAccountsOrEndTheMergeWithoutOne)
{
  // Gives the same name and address in any vault, so two identities made with it are namesakes and
  // differ only in the account they belong to.
  const auto AddIdentity = [](TDB& DB, int32_t idAccount) {
    TMailIdentityList Identities(DB, 0);
    TMailIdentity* Ann = Identities.AddNew();
    Ann->SetUserName("Ann");
    Ann->SetEmail("ann@x.org");
    Ann->SetidAccount(idAccount);
    Identities.Store(false);
  };
  // An identity of this vault alone stays as it is on an import.
  TMailAccountList Accounts(Open.DB());
  TMailAccount* Home = Accounts.AddNew();
  Home->SetName("Home");
  Home->Store(false);
  AddIdentity(Open.DB(), Home->GetidAccount());
  Clock.Advance(60000);
  Run(Import, itMessage);
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from MailIdentityView"), 1);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MailIdentityView"), 0);

  // Its namesake there has no account, and the import does not bring "Home" along: no account
  // to link it to.
  AddIdentity(Other.DB(), 0);
  Clock.Advance(60000);
  try
  {
    Run(Import, itMessage);
    FAIL() << "no error";
  }
  catch (const Exception& Error)
  {
    EXPECT_EQ(Error.Message(), "Identity sync error.");
  }
  // Both ways, "Home" travels and the other vault's Ann takes its copy.
  Run(BothWays, itMessage);
  TMailAccountList Copies(Other.DB());
  Copies.LoadAll();
  TMailIdentityList Identities(Other.DB(), 0);
  Identities.LoadAll();
  // Still one identity: the two Anns were joined, and the other vault's one now belongs to the
  // copy of "Home".
  ASSERT_EQ(Identities.Count(), 1);
  const TMailAccount* Linked = Copies.FindAccount(Identities.Get(0)->GetidAccount());
  ASSERT_NE(Linked, nullptr);
  EXPECT_EQ(Linked->GetName(), "Home");
}
}

namespace
{
TEST_F(DBSyncMailTest, AddressesCollectedFromMailTravelApartFromTheContacts)
{
  // The third constructor argument selects the addresses collected from mail and the fourth the
  // groups, so these two lists are the collected contacts and the collected groups. Ann is then
  // added as an ordinary contact.
  TContactList Collected(Other.DB(), 0, true);
  TContact* Cy = Collected.AddNew();
  Cy->SetFieldByID(ContactField::FirstName, "Cy");
  Cy->Store(false);
  TContactList CollectedGroups(Other.DB(), 0, true, true);
  auto* Recent = static_cast<TContactGroup*>(CollectedGroups.AddNew());
  Recent->SetFieldByID(ContactField::GroupName, "Recent");
  Recent->Store(false);
  Recent->SetContacts({QString::number(Cy->GetidItem())});
  AddContact(Other.DB(), "Ann", "Smith");
  Clock.Advance(60000);

  TDBSyncCounts Counts;
  // Both types are asked for in one merge: the collected addresses come with the messages, the
  // ordinary contact with the contacts.
  Synchronization(Open.DB(), Other.DB(), Import, ItemTypeBit(itMessage) | ItemTypeBit(itContact), false, QString(),
                  QString(), stZELKSync, Counts);
  // CollAdr is what tells the two kinds apart, and it has to survive the copy: 0 for Ann, 1 for
  // Cy. The group "Recent" must likewise stay a collected one and hold the copy of Cy.
  EXPECT_EQ(OpenRows("select Subject, CollAdr from Contacts order by Subject;"), QStringList({"Ann Smith 0", "Cy 1"}));
  EXPECT_EQ(OpenRows("select G.Subject, G.CollAdr, C.Subject from Groups G join Assignees A on A.idTask=G.idContact "
                     "join Contacts C on C.idContact=A.idContact;"),
            QStringList({"Recent 1 Cy"}));
  // The two kinds keep their pairs under different numbers, 17 for the collected address and 3 for
  // the ordinary contact, with one record in each.
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase=17"), 1);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase=3"), 1);

  // Without messages asked for, they stay where they are.
  TModelTestVault Fresh;
  Fresh.DB().ExecWriteSQL(1, "update DBParams set ID=99", false);
  Synchronization(Fresh.DB(), Other.DB(), Import, ItemTypeBit(itContact), false, QString(), QString(), stZELKSync,
                  Counts);
  // A vault that has not been merged before gets Ann alone, as only contacts were asked for.
  EXPECT_EQ(Fresh.DB().ReadFieldAsInteger("select count(*) from ContactEditView"), 1);
}
}

namespace
{
TEST_F(DBSyncModulesTest, ASelectedEventOfAnotherAccountTakesTheSyncProfilesAlong)
{
  TThreadParamList Profiles(Open.DB());
  TThreadParam* Cloud = Profiles.AddNew();
  Cloud->SetSyncType(stOwnCloud);
  Cloud->SetName("Cloud");
  Profiles.Store(false);
  CreateAccount(Open.DB(), int32_t(Cloud->FidThreadParam), "Cloud");
  TCalendarList Calendars(Open.DB());
  TCalendar* Shared = Calendars.AddNew();
  Shared->SetName("Shared");
  // The account is created with the profile's id, and the calendar is put into that account by the
  // same id. An event belongs to the account through its calendar, so "Review" is the one that
  // needs the profile.
  Shared->SetidAccount(int32_t(Cloud->FidThreadParam));
  Shared->Store(false);
  TTaskList Events(Open.DB());
  const int64_t Local = AddEvent(Events, "Dentist", At(22, 15), At(22, 16), GetDefaultCalendar(Open.DB(), 1, false))->GetidItem();
  const int64_t Remote = AddEvent(Events, "Review", At(23, 15), At(23, 16), int32_t(Shared->GetidItem()))->GetidItem();
  Clock.Advance(60000);
  // Only the local account's event: the profiles stay behind.
  Run(Export, itTask, false, QString::number(Local));
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from ThreadView where SyncType>0"), 0);
  // The calendar of this event lies in the profile's account, so the profile has to come along.
  // The first event is still in the other vault, which makes two events at the end.
  Run(Export, itTask, false, QString::number(Remote));
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from ThreadView where SyncType>0"), 1);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from TaskEditView"), 2);
}
}

namespace
{
TEST_F(DBSyncModulesTest, AToDoArrivesWithItsCustomFieldsAndItsRule)
{
  TToDoList ToDos(Other.DB());
  // AddField gives the index in the list, not the id, so the id is read from the field once the
  // fields are stored.
  const int Budget = ToDos.GetFields().AddField("Budget", 0);
  ASSERT_GE(Budget, 0);
  ToDos.GetFields().Store(false);
  const int32_t idBudget = ToDos.GetFields().Items(Budget)->GetidField();
  TToDo* Weekly = ToDos.AddNew();
  Weekly->SetTitle("Weekly report");
  Weekly->SetStartTime(At(21, 9));
  Weekly->SetFieldByID(idBudget, "1200");
  TToDoRepeatInfo& Rule = Weekly->GetRepeatInfo();
  // The rule starts on the day, without the hour, while the to-do itself starts at 9. Unlike for
  // an event, the rule needs no separate store: it is saved with the to-do.
  Rule.SetStartDate(At(21, 0));
  Rule.SetRepeatType(rtWeekly);
  Rule.SetOccurCount(3);
  Weekly->Store(false);
  TToDo* Once = ToDos.AddNew();
  Once->SetTitle("Once");
  Once->Store(false);
  // Only the weekly to-do has a rule; the one named "Once" must not have got an empty one.
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from RepeatInfo"), 1);
  Clock.Advance(60000);

  Run(Import, itToDo);
  TToDoList Copies(Open.DB());
  Copies.LoadAll();
  ASSERT_EQ(Copies.Count(), 2);
  TToDo* Copy = static_cast<TToDo*>(Copies.FindItem(QString("Weekly report")));
  ASSERT_NE(Copy, nullptr);
  const int OpenBudget = Copies.GetFields().IndexOfFieldByName("Budget");
  ASSERT_GE(OpenBudget, 0);
  // The field is looked up by name first, because its id in this vault may be another one.
  EXPECT_EQ(Copy->GetFieldByID(Copies.GetFields().Items(OpenBudget)->GetidField()), "1200");
  // The result "1 3" is the stored form of rtWeekly and the three occurrences. The join ties the
  // rule to the copy of the to-do.
  EXPECT_EQ(OpenRows("select T.Title, R.RepeatType, R.OccurCount from RepeatInfo R join ToDos T on T.idToDo=R.idTask;"),
            QStringList({"Weekly report 1 3"}));
}
}

namespace
{
// A file of its name's bytes attached to the stored item.
void Attach(TZELKItem& Item, const QString& Name)
{
  // The content is the file's own name, so the size shows whether the right bytes arrived:
  // "contact.txt" must have 11 bytes and "note.txt" 8.
  TAttachment* File = Item.GetAttachments().AddNew();
  QBuffer Buffer;
  Buffer.setData(Name.toUtf8());
  Buffer.open(QIODevice::ReadOnly);
  File->LoadDataFromStream(Buffer);
  File->SetFileName(Name);
  File->Store(false);
}

TEST_F(DBSyncModulesTest, TheAttachmentsOfEveryKindArriveWithTheirItems)
{
  TContactList Contacts(Other.DB());
  TContact* Ann = Contacts.AddNew();
  Ann->SetFieldByID(ContactField::FirstName, "Ann");
  Ann->Store(false);
  Attach(*Ann, "contact.txt");
  TContactList Groups(Other.DB(), 0, false, true);
  TContact* Friends = Groups.AddNew();
  Friends->SetFieldByID(ContactField::GroupName, "Friends");
  Friends->Store(false);
  Attach(*Friends, "group.txt");
  TNoteList Notes(Other.DB());
  Attach(*AddNote(Notes, "Diary", {"Monday"}), "note.txt");
  TTaskList Events(Other.DB());
  Attach(*AddEvent(Events, "Dentist", At(22, 15), At(22, 16), GetDefaultCalendar(Other.DB(), 1, false)), "event.txt");
  TToDoList ToDos(Other.DB());
  TToDo* Report = ToDos.AddNew();
  Report->SetTitle("Report");
  Report->Store(false);
  Attach(*Report, "todo.txt");
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from AttachmentEditView"), 5);
  Clock.Advance(60000);

  TDBSyncCounts Counts;
  Synchronization(Open.DB(), Other.DB(), Import,
                  ItemTypeBit(itContact) | ItemTypeBit(itNote) | ItemTypeBit(itTask) | ItemTypeBit(itToDo), false,
                  QString(), QString(), stZELKSync, Counts);
  // Each under the copy of its item, with its bytes.
  EXPECT_EQ(OpenRows("select A.FileName, A.Size from Attachments A where "
                     "exists(select 1 from Contacts C where C.idContact=A.idParent and C.Subject='Ann') or "
                     "exists(select 1 from Groups G where G.idContact=A.idParent and G.Subject='Friends') or "
                     "exists(select 1 from Notes N where N.idNote=A.idParent and N.Title='Diary') or "
                     "exists(select 1 from Tasks T where T.idTask=A.idParent and T.Title='Dentist') or "
                     "exists(select 1 from ToDos D where D.idToDo=A.idParent and D.Title='Report') "
                     "order by A.FileName;"),
            QStringList({"contact.txt 11", "event.txt 9", "group.txt 9", "note.txt 8", "todo.txt 8"}));
}
}

namespace
{
TEST_F(DBSyncModulesTest, ASeriesDeletedOnOneSideGoesWholeOnTheOther)
{
  TTaskList Events(Open.DB());
  TTask* Master = AddEvent(Events, "Standup", At(21, 9), At(21, 10), GetDefaultCalendar(Open.DB(), 1, false));
  Master->GetRepeatInfo().SetStartDate(Master->FStartTime);
  Master->GetRepeatInfo().SetRepeatType(rtDaily);
  Master->GetRepeatInfo().SetOccurCount(3);
  // As for any series made here, the rule and the master are stored together in one transaction.
  Open.DB().StartTransaction(1);
  Master->GetRepeatInfo().Store(true);
  Master->Store(true);
  Open.DB().CommitTransaction(1);
  Clock.Advance(60000);
  Run(Export, itTask);
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from TaskEditView"), 3);

  TTaskList Copies(Other.DB());
  // The master is the row that is its own parent. Deleting through it with tdtSerie takes all
  // three occurrences, not just one day.
  Copies.Load(QString::number(Other.DB().ReadFieldAsInt64("select first 1 idTask from TaskEditView where idTask=idParent")));
  ASSERT_EQ(Copies.Count(), 1);
  DeleteTask(Copies.Items(0), tdtSerie, false, false);
  Clock.Advance(60000);
  Run(BothWays, itTask, true);
  // No occurrence may be left here, and neither may the rule, which lies in a table of its own.
  EXPECT_EQ(OpenRows("select count(*) from Tasks;"), QStringList({"0"}));
  EXPECT_EQ(OpenRows("select count(*) from RepeatInfo;"), QStringList({"0"}));
}
}

namespace
{
TEST_F(DBSyncMailTest, AFolderAndARuleDeletedOnOneSideAreDeletedOnTheOtherWithTheDeleteFlag)
{
  TMailAccountList Accounts(Open.DB());
  AddFolder(*Accounts.GetGlobalFolders(), "Projects");
  TMailRuleList Rules(Open.DB());
  Rules.AddNew()->SetName("Reports");
  Rules.Store(false);
  Clock.Advance(60000);
  Run(Export, itMessage);
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MailRuleView"), 1);
  // The vault has folders of its own besides "Projects", so the checks compare with this number
  // and do not assume a fixed one.
  const int Folders = Open.DB().ReadFieldAsInteger("select count(*) from MailFolderView");
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MailFolderView"), Folders);

  TMailAccountList Copies(Other.DB());
  Copies.LoadAll();
  Copies.LoadFolders();
  TMailFolderList& Global = Copies.GetGlobalFolders()->GetFolders();
  for (int I = 0; I < Global.Count(); ++I)
    if (Global.Get(I)->GetName() == "Projects")
    {
      // Into Deleted Items, then out of it for good.
      const int64_t Projects = Global.Get(I)->GetidItem();
      // Both calls use the id read beforehand, since after the first one the folder may no longer
      // be at index I. The loop is left afterwards because the list has changed.
      Global.DeleteFolder(Projects);
      Global.DeleteFolder(Projects);
      break;
    }
  TMailRuleList RuleCopies(Other.DB());
  RuleCopies.LoadAll();
  RuleCopies.DeleteRule(RuleCopies.Get(0)->GetidRule(), false);
  Clock.Advance(60000);
  ASSERT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from MailFolderView"), Folders - 1);
  Run(BothWays, itMessage, true);
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from MailRuleView"), 0);
  EXPECT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from MailFolderView"), Folders - 1);
}
}

namespace
{
TEST_F(DBSyncModulesTest, TheContactListLayoutTravelsWithTheCounterpartsOfItsCustomFields)
{
  const int32_t Skype = AddField(Open.DB(), "Skype", ftText);
  const int64_t Ann = AddContact(Open.DB(), "Ann", "Smith", 1, {{Skype, "ann.s"}});
  // One column of the contact list's layout, for the custom field. Its row names the field by this
  // vault's id.
  Open.DB().ExecWriteSQL(
    1, QString("insert into FieldEditView (idField,idParent,Visible,Width,FieldIndex,idTable) values(%1,0,1,90,2,1)").arg(Skype),
    false);
  // The sort order holds field ids inside a text, the custom field and the stock field 2, and the
  // selected item is Ann's contact id. So the merge has to translate an id in the middle of a
  // string as well as one in a column.
  Open.DB().ExecWriteSQL(
    1, QString("insert into ViewParamView (idParent,SortFields,SelectedItem,idView) values(0,'~-%1,2',%2,1)").arg(Skype).arg(Ann),
    false);
  Clock.Advance(60000);
  Run(Export, itContact);
  TContactList Copies(Other.DB());
  const int32_t OtherSkype = Copies.GetFields().Items(Copies.GetFields().IndexOfFieldByName("Skype"))->GetidField();
  // With equal ids the checks below would pass even if nothing had been translated.
  ASSERT_NE(OtherSkype, Skype);
  Copies.LoadAll();
  ASSERT_EQ(Copies.Count(), 1);
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select idField from FieldEditView where idTable=1"), OtherSkype);
  // Only the custom id changes; the signs before it and the stock id 2 stay. If Skype were 105
  // here and 230 there, "~-105,2" would become "~-230,2".
  EXPECT_EQ(Other.DB().ReadFieldAsString("select SortFields from ViewParamView where idView=1"),
            QString("~-%1,2").arg(OtherSkype));
  EXPECT_EQ(Other.DB().ReadFieldAsInt64("select SelectedItem from ViewParamView where idView=1"),
            Copies.Get(0)->GetidItem());
}
}

namespace
{
TEST_F(DBSyncModulesTest, LinksBetweenContactsEventsAndToDosPointAtTheCounterparts)
{
  const int64_t Ann = AddContact(Open.DB(), "Ann", "Smith");
  TTaskList Events(Open.DB());
  TTask* Dentist = Events.AddNew();
  Dentist->SetStartTime(At(22, 15));
  Dentist->SetEndTime(At(22, 16));
  Dentist->SetTitle("Dentist");
  // The links form a chain: the to-do names the event and the event names the contact, each by a
  // path with the item's id in this vault.
  Dentist->GetNonTextLinks().AddNew()->SetLink("/contacts/" + QString::number(Ann));
  Dentist->Store(false);
  ASSERT_EQ(Open.DB().ReadFieldAsInteger("select count(*) from Links"), 1);
  TToDoList ToDos(Open.DB());
  TToDo* Call = ToDos.AddNew();
  Call->SetTitle("Call the dentist");
  Call->GetNonTextLinks().AddNew()->SetLink("/tasks/" + QString::number(Dentist->GetidItem()));
  Call->Store(false);
  Clock.Advance(60000);

  TDBSyncCounts Counts;
  // All three types go in one merge, so every item that a link names has a counterpart by the end.
  Synchronization(Open.DB(), Other.DB(), Export, ItemTypeBit(itContact) | ItemTypeBit(itTask) | ItemTypeBit(itToDo),
                  false, QString(), QString(), stZELKSync, Counts);
  const int64_t AnnCopy = Other.DB().ReadFieldAsInt64("select first 1 idContact from ContactEditView");
  const int64_t DentistCopy = Other.DB().ReadFieldAsInt64("select first 1 idTask from TaskEditView");
  const int64_t CallCopy = Other.DB().ReadFieldAsInt64("select first 1 idToDo from ToDoEditView");
  // The link is looked up under the copy's id and must name the copy of the contact; the to-do's
  // link is checked against the copied event in the same way.
  EXPECT_EQ(Other.DB().ReadFieldAsString("select Link from Links where NonText=1 and idItem=:P0", DentistCopy),
            "/contacts/" + QString::number(AnnCopy));
  EXPECT_EQ(Other.DB().ReadFieldAsString("select Link from Links where NonText=1 and idItem=:P0", CallCopy),
            "/tasks/" + QString::number(DentistCopy));
}
}

namespace
{
// A stored file of its name's bytes under the owner, with that content id.
int64_t AttachFile(TDB& DB, int64_t idOwner, const QString& Name, const QString& CID = QString())
{
  // Takes the owner by id, so it also serves identities and files added to a message that is
  // already stored. The content is the file's name again.
  TAttachmentList List(DB, idOwner);
  TAttachment* File = List.AddNew();
  QBuffer Buffer;
  Buffer.setData(Name.toUtf8());
  Buffer.open(QIODevice::ReadOnly);
  File->LoadDataFromStream(Buffer);
  File->SetFileName(Name);
  File->FCID = CID;
  File->Store(false);
  return File->FidAttachment;
}

// "file name|content id|bytes" of the attachments of one owner type, sorted.
QStringList AttachmentsOf(TDB& DB, TItemType OwnerType)
{
  TAttachmentList List(DB, 0);
  // Loads the files of all owners of this type, so one that was doubled or left behind shows in
  // the list.
  List.Load(OwnerType, 0);
  QStringList Lines;
  for (int I = 0; I < List.Count(); ++I)
  {
    TAttachment* File = List.Get(I);
    Lines << File->FFileName + "|" + File->FCID + "|" + QString::fromUtf8(File->GetDataStream().data());
  }
  Lines.sort();
  return Lines;
}

TEST_F(DBSyncMailTest, TheSignaturePicturesOfAnIdentityTravelWithIt)
{
  TMailIdentityList Identities(Open.DB(), 0);
  TMailIdentity* Ann = Identities.AddNew();
  Ann->SetUserName("Ann");
  Ann->SetEmail("ann@x.org");
  Ann->SetSignatureHTML("<p>Ann <img src=\"cid:logo@sig\"></p>");
  Identities.Store(false);
  // The signature shows its picture by this content id, so it has to arrive unchanged. The second
  // file has none, and both must travel.
  const int64_t Logo = AttachFile(Open.DB(), Ann->GetidIdentity(), "logo.png", "cid:logo@sig");
  AttachFile(Open.DB(), Ann->GetidIdentity(), "card.vcf");
  Clock.Advance(60000);

  // An import leaves Ann on this side, and her pictures with her.
  Run(Import, itMessage);
  EXPECT_TRUE(AttachmentsOf(Other.DB(), itMailIdentity).isEmpty());

  Run(Export, itMessage);
  TMailIdentityList Copies(Other.DB(), 0);
  Copies.LoadAll();
  ASSERT_EQ(Copies.Count(), 1);
  const QStringList Expected({"card.vcf||card.vcf", "logo.png|cid:logo@sig|logo.png"});
  EXPECT_EQ(AttachmentsOf(Other.DB(), itMailIdentity), Expected);
  // Both files must lie under the identity's copy; the list above does not show their owner.
  EXPECT_EQ(Other.DB().ReadFieldAsInteger("select count(*) from AttachmentEditView where idParent=:P0",
                                          int64_t(Copies.Get(0)->GetidIdentity())),
            2);

  // Nothing changed: nothing doubles either way.
  Run(BothWays, itMessage);
  EXPECT_EQ(AttachmentsOf(Other.DB(), itMailIdentity), Expected);
  EXPECT_EQ(AttachmentsOf(Open.DB(), itMailIdentity), Expected);

  // A picture removed here goes there with the delete flag.
  TAttachmentList Pictures(Open.DB(), Ann->GetidIdentity());
  Pictures.Load(false);
  // Removes only the logo. An export is enough to pass this on, because the deletion goes from
  // this vault to the other one, the way an export writes.
  Pictures.DeleteItem(false, Logo);
  Clock.Advance(60000);
  Run(Export, itMessage, true);
  EXPECT_EQ(AttachmentsOf(Other.DB(), itMailIdentity), QStringList({"card.vcf||card.vcf"}));
}

TEST_F(DBSyncMailTest, AMessagesContentIDNamingAnotherMessageNamesItsCopy)
{
  TMailAccountList Accounts(Open.DB());
  const int32_t Shared = AddFolder(*Accounts.GetGlobalFolders(), "Shared");
  const int64_t Invitation = AddMessage(Open.DB(), TMailAccount::GlobalFoldersID, Shared, "Invitation");
  const int64_t Answer = AddMessage(Open.DB(), TMailAccount::GlobalFoldersID, Shared, "Answer");
  // This content id is the id of another message in the same vault, so it has to be translated.
  // The next two must stay as they are: one is an ordinary content id, the other a number that no
  // merged message has.
  AttachFile(Open.DB(), Answer, "a.png", "cid:" + QString::number(Invitation));
  AttachFile(Open.DB(), Answer, "b.png", "cid:logo@x.org");
  AttachFile(Open.DB(), Answer, "c.png", "cid:12345");  // names nothing merged
  Clock.Advance(60000);

  Run(Export, itMessage);
  TMessageList Copies(Other.DB());
  Copies.LoadAll();
  ASSERT_EQ(Copies.Count(), 2);
  const TMessage* InvitationCopy = Copies.Get(0)->GetSubject() == "Invitation" ? Copies.Get(0) : Copies.Get(1);
  // Both messages bring the report.pdf of their source, hence the two equal entries. Sorting puts
  // the expected lines in the order that AttachmentsOf returns.
  QStringList Expected({"a.png|cid:" + QString::number(InvitationCopy->GetidItem()) + "|a.png",
                        "b.png|cid:logo@x.org|b.png", "c.png|cid:12345|c.png", "report.pdf||" + QString(Pdf),
                        "report.pdf||" + QString(Pdf)});
  Expected.sort();
  EXPECT_EQ(AttachmentsOf(Other.DB(), itMessage), Expected);
  // And back: the copy's content id names this vault's message again.
  TAttachmentList Local(Open.DB(), Answer);
  Local.Load(false);
  // With the file gone here, the import without the delete flag has to bring it back from the
  // other vault, where its content id names the copy.
  Local.Delete(Local.IndexOfItem(QString("a.png")), false);
  Clock.Advance(60000);
  Run(Import, itMessage);
  // The id must be the one this vault gave the invitation, so the translation has to work in both
  // directions.
  EXPECT_TRUE(AttachmentsOf(Open.DB(), itMessage).contains("a.png|cid:" + QString::number(Invitation) + "|a.png"));
}

TEST_F(DBSyncModulesTest, AFilePlacedOnATabArrivesOnTheCopyOfThatTab)
{
  TNoteList Notes(Other.DB());
  TNote* Recipes = AddNote(Notes, "Recipes", {"Soup", "Bread"});
  const int64_t Bread = Recipes->GetTabs().Items(1)->GetidItem();
  // The tab's id as content id places the file on that tab, while the file without one belongs to
  // the note as a whole. Both are stored under the note.
  AttachFile(Other.DB(), Recipes->GetidItem(), "bread.pdf", "cid:" + QString::number(Bread));
  AttachFile(Other.DB(), Recipes->GetidItem(), "shopping.txt");
  Clock.Advance(60000);

  Run(Import, itNote);
  TNoteList Copies(Open.DB());
  Copies.Load(QString::number(NoteID(Open.DB(), "Recipes")));
  ASSERT_EQ(Copies.Count(), 1);
  Copies.Items(0)->LoadTabs(false);
  ASSERT_EQ(Copies.Items(0)->GetTabs().Count(), 2);
  const int64_t BreadCopy = Copies.Items(0)->GetTabs().Items(1)->GetidItem();
  // Needed for the check that follows: if the copy had the same id by chance, an untranslated
  // content id would look right.
  ASSERT_NE(BreadCopy, Bread);
  EXPECT_EQ(AttachmentsOf(Open.DB(), itNote),
            QStringList({"bread.pdf|cid:" + QString::number(BreadCopy) + "|bread.pdf", "shopping.txt||shopping.txt"}));
}
}
