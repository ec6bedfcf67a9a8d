#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "model/types/Note.h"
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

  TTestLanguage Language{{123, 410, 419}};
  TTestClock Clock;
  TModelTestVault Vault;
};

TEST_F(SearchViewTest, NotesOfAnyKindBecomeOnePlainLineOfAtMost255Characters)
{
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
  EXPECT_GT(View.CompareItem(Old, New), 0);
  EXPECT_LT(View.CompareItem(Note, Old), 0);
  EXPECT_EQ(View.CompareItem(Old, nullptr), 0);
  EXPECT_EQ(View.GetName(TSearchView::NotesField), "T123");
  EXPECT_EQ(ItemLocation(*Note), "\\");
  EXPECT_EQ(ItemLocation(*Old), "");
}
}
