/*
 * Checks how search results of different kinds are reduced to comparable texts and ordered by
 * them. Free functions take any item and give its notes on one line, its location, its category
 * and the title to sort by; the search view compares items by its keys, then by title, then by
 * creation time. Items are mostly built in memory, while the notes test writes rows and loads them
 * so that the stored form is covered too.
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Category.h"
#include "model/types/ContactList.h"
#include "model/types/Note.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "model/types/PassEntryList.h"
#include "model/views/SearchView.h"

using namespace ZelkTest;

// Search results: the one-line texts made of items of any kind, and their order.
namespace
{
class SearchViewTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }

  // Only these text ids are known to the test language; 123 is the caption of the notes column
  // checked below.
  TTestLanguage Language{{123, 410, 419}};
  TTestClock Clock;
  TModelTestVault Vault;
};

TEST_F(SearchViewTest, NotesOfAnyKindBecomeOnePlainLineOfAtMost255Characters)
{
  // Each line break becomes two spaces and a tab becomes one. The long text is cut to 100 + 2 +
  // 100 + 2 + 48 = 252 characters, and the three dots bring it to 255.
  const QString Long = QString(100, u'a') + "\r\n" + QString(100, u'b') + "\r\n" + QString(100, u'c');
  const struct
  {
    QString Text;
    QString Line;
  } Cases[] = {
    {"one\r\ntwo\tthree\r\nfour", "one  two three  four"},
    {Long, QString(100, u'a') + "  " + QString(100, u'b') + "  " + QString(48, u'c') + "..."},
  };
  const int32_t Tree = AddNoteTree(DB());
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Line.toStdString());
    const int64_t Note = AddNote(DB(), Tree, "note");
    AddNoteTab(DB(), Note, "tab", Case.Text.toUtf8());
    TNoteList Notes(DB());
    Notes.Load(QString::number(Note));
    EXPECT_EQ(ItemNotes(*Notes.Items(0)), Case.Line);

    const int64_t Entry = AddEntryRow(DB(), {.Subject = "entry", .Fields = {{899, Case.Text}}});
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(Entry));
    EXPECT_EQ(ItemNotes(*Entries.Items(0)), Case.Line);
  }
  EXPECT_EQ(Linearize("<b>bold</b>\r\nline"), "bold  line");
}

TEST_F(SearchViewTest, ResultsSortByTheKeysThenByTitleThenByCreation)
{
  TPassEntryList Entries(DB());
  TPassEntry* Old = Entries.AddNew();
  Old->SetFieldByID(801, "same");
  // Moves the clock on so that New is created later than Old. Their titles are equal, so creation
  // time alone decides between them.
  Clock.Advance(60000);
  TPassEntry* New = Entries.AddNew();
  New->SetFieldByID(801, "same");
  TNoteList Notes(DB());
  TNote* Note = Notes.AddNew();
  Note->SetTitle("alpha");

  TSearchView View(DB());
  EXPECT_LT(View.CompareItem(Old, New), 0);
  EXPECT_LT(View.CompareItem(Note, Old), 0);
  View.AddSortFiled(-TSearchView::CreatedField);
  // With the newest first, New now precedes Old, and so does the note, which was also created
  // after the clock moved.
  EXPECT_GT(View.CompareItem(Old, New), 0);
  EXPECT_LT(View.CompareItem(Note, Old), 0);
  // A missing item compares as equal instead of failing.
  EXPECT_EQ(View.CompareItem(Old, nullptr), 0);
  EXPECT_EQ(View.GetName(TSearchView::NotesField), "T123");
  EXPECT_EQ(ItemLocation(*Note), "\\");
  EXPECT_EQ(ItemLocation(*Old), "");
}

// What the search columns show for each kind: notes, location, category and the title a sort
// goes by.
TEST_F(SearchViewTest, EveryKindGivesItsOwnNotesLocationCategoryAndTitle)
{
  struct Texts
  {
    const char* Kind;
    TZELKItem* Item;
    QString Notes, Location, Category, Subject;
  };

  TContactList Groups(DB(), 0, false, true);
  TContact* Family = Groups.AddNew();
  Family->FSubject = "Family";
  TContact* Cousins = Groups.AddNew();
  Cousins->FSubject = "Cousins";
  // The location of a group is the name of the group above it, so Cousins gives Family and a
  // top-level group gives nothing.
  Cousins->FidParent = Family->FidItem;
  Cousins->SetFieldByID(99, "met\r\nyearly");

  TContactList Contacts(DB());
  TContact* Ann = Contacts.AddNew();
  Ann->FSubject = "Ann";
  Ann->SetFieldByID(99, "call\tsoon");
  Ann->FGroupNames = "Family, Cousins";
  // Marks the group names as loaded, so the text assigned to Ann above is the one used.
  Contacts.FGrNamesLoaded = true;

  // Events and to-dos are filled through their common base, so their expected texts differ only in
  // the values passed.
  const auto Fill = [](TBaseTask* Task, const QString& Subject, const QString& Text, const QString& Location,
                       int32_t idCategory, const QString& Category) {
    Task->FSubject = Subject;
    Task->SetText(Text);
    Task->SetLocation(Location);
    Task->GetCategory().SetidCategory(idCategory);
    Task->GetCategory().SetName(Category);
  };
  TTaskList Events(DB());
  TTask* Meeting = Events.AddNew();
  Fill(Meeting, "Meeting", "agenda\r\nfirst", "Room 4", 101, "Work");
  TToDoList ToDos(DB());
  TToDo* Shop = ToDos.AddNew();
  Fill(Shop, "Shop", "milk", "Market", 102, "Errands");

  TMessageList Messages(DB());
  TMessage* Reply = Messages.AddNew();
  Reply->SetBodyText("see\r\nyou");
  Reply->SetSubject("Re: Fwd: plans");

  const Texts Cases[] = {
    {"contact", Ann, "call soon", "Family, Cousins", "", "Ann"},
    {"top-level group", Family, "", "", "", "Family"},
    {"group under a group", Cousins, "met  yearly", "Family", "", "Cousins"},
    {"event", Meeting, "agenda  first", "Room 4", "Work", "Meeting"},
    {"to-do", Shop, "milk", "Market", "Errands", "Shop"},
    {"message: prefixes stripped", Reply, "see  you", "", "", "plans"},
  };
  for (const Texts& C : Cases)
  {
    SCOPED_TRACE(C.Kind);
    EXPECT_EQ(ItemNotes(*C.Item), C.Notes);
    EXPECT_EQ(ItemLocation(*C.Item), C.Location);
    EXPECT_EQ(ItemCategory(*C.Item), C.Category);
    EXPECT_EQ(ItemSubj(*C.Item), C.Subject);
  }

  // The columns sort by these texts: the event's category before the to-do's, reversed too.
  TSearchView View(DB());
  View.AddSortFiled(TSearchView::CategoryField);
  // Work sorts after Errands, so the event comes second in ascending order and first once the key
  // is negated.
  EXPECT_GT(View.CompareItem(Meeting, Shop), 0);
  TSearchView Reversed(DB());
  Reversed.AddSortFiled(-TSearchView::CategoryField);
  EXPECT_LT(Reversed.CompareItem(Meeting, Shop), 0);
}
}
