/*
 * Fills a test vault with events, to-dos, notes, anchors, contacts and password entries, runs
 * SearchItems on it and checks which subjects come back and in what order. The fixture's helpers
 * insert the rows, with dates counted from the day the test clock holds. Search leaves its result
 * in the shared Hits, where a test reads further details until the next search refills it. The
 * last two tests compare SearchHitMatches with a fresh search and stop a search through its
 * callback.
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "foundation/core/ItemID.h"
#include "model/items/Anchor.h"
#include "model/items/ItemSearch.h"
#include "model/items/WriteTransaction.h"

using namespace ZelkTest;

// The quick item search: titles found by their beginning, per section and in section order,
// with the windows of events and to-dos counted from today.
namespace
{
class ItemSearchTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  void Exec(const QString& SQL) { DB().ExecSQLStrings(1, SQL, false); }

  // A time stamp literal so many days from today's midnight, at that hour.
  static QString Day(int Days, int Hour = 10)
  {
    // The doubled quotes make Qt print a literal quote, so the text brings its own SQL quotes and
    // the inserts must place it without any.
    return QDateTime(Clock::Today().addDays(Days), QTime(Hour, 0)).toString("''yyyy-MM-dd hh:mm''");
  }
  static QString Day0() { return "'1899-12-30 00:00'"; }  // no date

  int64_t Event(const QString& Title, int Days, int64_t idParent = 0, const QString& Text = QString())
  {
    const int64_t ID = CreateID(itTask);
    Exec(QString("insert into TaskEditView (idTask,idParent,ReadAccess,WriteAccess,Title,Text,StartTime,EndTime) "
                 "values(%1,%2,-1,-1,'%3','%4',%5,%6)")
           .arg(ID)
           .arg(idParent)
           .arg(Title, Text, Day(Days), Day(Days, 11)));
    return ID;
  }
  // Start, End and Completed have to be finished SQL literals, as Day and Day0 return them.
  int64_t ToDo(const QString& Title, const QString& Start, const QString& End, const QString& Completed)
  {
    // Zero means no list yet: the first to-do of a test creates the list and later ones join it.
    if (ToDoList == 0)
    {
      ToDoList = static_cast<int32_t>(CreateID(itToDoList));
      Exec(QString("insert into ToDoListEditView (idToDoList,idAccount,ReadAccess,WriteAccess,Name) "
                   "values(%1,0,-1,-1,'l')")
             .arg(ToDoList));
    }
    const int64_t ID = CreateID(itToDo);
    Exec(QString("insert into ToDoEditView (idToDo,idList,ReadAccess,WriteAccess,Title,StartTime,EndTime,Completed) "
                 "values(%1,%2,-1,-1,'%3',%4,%5,%6)")
           .arg(ID)
           .arg(ToDoList)
           .arg(Title, Start, End, Completed));
    return ID;
  }
  int64_t Contact(const QString& Subject, const char* View = "ContactEditView", int CollAdr = 0)
  {
    // The item type is part of the id, so a group needs an id of its own type although both views
    // call the column idContact.
    const int64_t ID = CreateID(QString(View) == "GroupEditView" ? itContGroup : itContact);
    Exec(QString("insert into %1 (idContact,idAccount,ReadAccess,WriteAccess,Subject,CollAdr) values(%2,0,-1,-1,'%3',%4)")
           .arg(View)
           .arg(ID)
           .arg(Subject)
           .arg(CollAdr));
    return ID;
  }

  QStringList Search(const QString& Text, bool AllTypes = true)
  {
    // The filter that accepts every type also brings in sections the default call leaves out, such
    // as contacts.
    if (AllTypes)
      SearchItems(DB(), Text, Hits, [](TItemType) { return true; });
    else
      SearchItems(DB(), Text, Hits);
    QStringList Subjects;
    for (int i = 0; i < Hits.Count(); ++i)
      Subjects << Hits.Get(i)->Subject;
    return Subjects;
  }

  // Shops of every section, and some that are not found.
  const TAnchorList& AddShops()
  {
    // With no end date it is found even 400 days after its start, while the next one, 40 days
    // overdue, is not.
    ToDo("Shop open", Day(-400), Day0(), Day0());
    ToDo("Shop late", Day(-100), Day(-40), Day0());      // due long ago, still open
    ToDo("Shop done recently", Day(-5), Day(1), Day(-10));
    // Both done to-dos end tomorrow; being completed 40 days ago instead of 10 is what drops this
    // one.
    ToDo("Shop done long ago", Day(-50), Day(1), Day(-40));
    ToDo("Shop later", Day(190), Day(195), Day0());       // starts after the window
    Event("Shopping", 3);
    const int32_t Tree = AddNoteTree(DB());
    const int64_t Note = AddNote(DB(), Tree, "<i>Shops</i>");
    AddNote(DB(), Tree, "Shop archive", "", 1);
    ShopAnchors = std::make_unique<TAnchorList>(DB(), AddNoteTab(DB(), Note, "List"));
    for (const char* Name : {"Shopfront", "Intro"})
      ShopAnchors->AddNew()->SetName(Name);
    {
      TWriteTransaction Transaction(DB(), false);
      ShopAnchors->Store(true);
      Transaction.Commit();
    }
    Contact("Anna Shopper");
    Contact("Shop Team", "GroupEditView");
    // The contact Anna Shopper is found by the second word, but a group only by the start of its
    // whole name.
    Contact("Team Shop", "GroupEditView");
    Contact("Shop collected", "ContactEditView", 1);
    AddEntryRow(DB(), {"Shop login", "", 0, -1, {}});
    return *ShopAnchors;
  }

  TTestClock TestClock;  // "today" stays one day for the whole test
  TModelTestVault Vault;
  TZELKSearchInfoList Hits;
  int32_t ToDoList = 0;
  // Declared after Vault, so it is destroyed before the vault whose connection it was given.
  std::unique_ptr<TAnchorList> ShopAnchors;
};

TEST_F(ItemSearchTest, EntriesAreFoundByTheBeginningOfTheirTitle)
{
  for (const char* Subject : {"Garage", "gate code", "Big gate", "Bank"})
    AddEntryRow(DB(), {Subject, "", 0, -1, {}});
  AddEntryRow(DB(), {"Gallery", "", 1, -1, {}});                        // in the trash
  AddEntryRow(DB(), {QString::fromUtf8("\u00c4rger"), "", 0, -1, {}});  // found by its lower case
  Contact("Gabriel");  // contacts are not offered by this edition

  EXPECT_EQ(Search("ga", false), (QStringList{"Garage", "gate code"}));
  EXPECT_EQ(Hits.Get(0)->TimeStr, "");
  EXPECT_EQ(GetItemType(Hits.Get(0)->idItem), itPassEntry);
  EXPECT_EQ(Search(QString::fromUtf8("\u00e4r"), false), QStringList{QString::fromUtf8("\u00c4rger")});
  // An empty text matches every title: the four plain entries and the one with the umlaut, but
  // neither the trashed entry nor the contact.
  EXPECT_EQ(Search("", false).size(), 5);
  EXPECT_EQ(Search("x", false), QStringList{});
}

TEST_F(ItemSearchTest, AnEventSeriesGivesAtMostThreeHitsMovingTowardsTheFuture)
{
  // No row is stored under this id; sharing it as idParent is what makes the events a series.
  const int64_t Past = CreateID(itTask);
  for (int Days : {-20, -15, -10, -5, 5, 10, 15})
    Event("Standup", Days, Past);
  const int64_t Future = CreateID(itTask);
  for (int Days : {1, 2, 3, 4, 6})
    Event("Review", Days, Future);
  Event("Standalone", -40);  // before the window
  Event("Standalone", 200);  // after it
  // Without a title, the text stripped of its tags serves as the subject.
  Event("", 7, 0, "<b>Stand</b> by");

  Search("stand");
  QStringList Found;
  for (int i = 0; i < Hits.Count(); ++i)
    Found << QString("%1 %2").arg(Hits.Get(i)->Subject).arg(Hits.Get(i)->StartTime.ToQDate().toJulianDay() -
                                                            Clock::Today().toJulianDay());
  // Of seven Standup events the three upcoming ones push out the past ones, and day 7 falls
  // between 5 and 10 because hits are ordered by start across series.
  EXPECT_EQ(Found, (QStringList{"Standup 5", "Stand by 7", "Standup 10", "Standup 15"}));
  EXPECT_EQ(Hits.Get(0)->idParent, Past);
  EXPECT_TRUE(Hits.Get(0)->TimeStr.endsWith("  "));
  // Once three hits lie ahead the series stops moving: days 1, 2 and 3 stay, 4 and 6 are not
  // taken.
  EXPECT_EQ(Search("review").size(), 3);
  EXPECT_EQ(Hits.Get(2)->StartTime.ToQDate(), Clock::Today().addDays(3));
}

TEST_F(ItemSearchTest, EverySectionInItsOrder)
{
  const TAnchorList& Anchors = AddShops();
  EXPECT_EQ(Search("shop"), (QStringList{"Shopping", "Shop open", "Shop done recently", "Shops", "Shopfront",
                                         "Anna Shopper", "Shop Team", "Shop login"}));
  const TZELKSearchInfo* Anchor = Hits.Get(4);
  EXPECT_EQ(GetItemType(Anchor->idItem), itAnchor);
  EXPECT_EQ(Anchor->idParent, Anchors.FidParent);
  EXPECT_EQ(Anchor->TimeStr, "\\Shops\\List\\");

  // A leading backslash limits the search to anchors, and the rest is matched against their names.
  EXPECT_EQ(Search("\\"), (QStringList{"Shopfront", "Intro"}));
  EXPECT_EQ(Search("\\in"), QStringList{"Intro"});
}

// While a longer word is searched, a list keeps those hits of the word before that still fit
// it: exactly the hits the longer word's own search finds.
TEST_F(ItemSearchTest, TheHitsThatStillFitALongerWordAreItsOwn)
{
  AddShops();
  // For example, "shop" finds eight hits, of which "shopp" keeps Shopping and Anna Shopper, and
  // "shop t" only Shop Team.
  const std::pair<QString, QString> Cases[] = {
    {"shop", "shopp"}, {"shop", "shop t"}, {"s", "shop"}, {"\\", "\\in"}, {"\\", "\\shop"}, {"a", "anna s"}};
  for (const auto& [Word, Longer] : Cases)
  {
    SCOPED_TRACE((Word + " > " + Longer).toStdString());
    Search(Word);
    QStringList Kept;
    // The subjects are copied now because the search for the longer word overwrites Hits.
    for (int i = 0; i < Hits.Count(); ++i)
      if (SearchHitMatches(*Hits.Get(i), Longer))
        Kept << Hits.Get(i)->Subject;
    EXPECT_EQ(Kept, Search(Longer));
  }
}

TEST_F(ItemSearchTest, ASearchNobodyWaitsForAnyLongerEndsAtItsNextRow)
{
  AddShops();
  for (const int Rows : {0, 3})
  {
    int Asked = 0;
    // With Rows at 3 the callback answers false three times and true on the fourth call, so Asked
    // ends at 4. Fewer than three hits are allowed, as a row asked about need not become a hit.
    EXPECT_FALSE(SearchItems(DB(), "shop", Hits, [](TItemType) { return true; }, [&] { return ++Asked > Rows; }));
    EXPECT_LE(Hits.Count(), Rows);
    EXPECT_EQ(Asked, Rows + 1) << "asked again after it said stop";
  }
  // A search that runs to its end returns true and holds the full eight hits, with nothing left
  // over from the stopped ones.
  EXPECT_TRUE(SearchItems(DB(), "shop", Hits, [](TItemType) { return true; }, [] { return false; }));
  EXPECT_EQ(Hits.Count(), 8);
}
}
