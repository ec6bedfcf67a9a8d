/*
 * Checks which columns the password-entry list shows, their captions, and the order of its entries
 * and of the group tree. Loading a view combines the stored layout of one parent with the field
 * definitions in use, and tests change either by writing rows before they load. Sorting has two
 * routes that must agree: SortEntries orders a vector of entry pointers, while CompareItem
 * compares two entries at a time. Both apply the clicked keys first, then title, user name and
 * last change, all ascending. Reloading a view drops keys that were clicked but not stored, which
 * lets one view serve several cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "ViewColumns.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"
#include "model/views/PassGroupView.h"

using namespace ZelkTest;

// The password-entry list's columns (the field definitions in use over the stored layout),
// captions and order, and the group tree's order.
namespace
{

// The factory layout as the entry list shows it: the status column never does.
const std::vector<TColumn> DefaultColumns = {{892, true, 28},  {801, true, 120},  {802, true, 120},  {803, true, 120},
                                             {805, true, 120}, {890, false, 120}, {893, false, 110}, {894, false, 110},
                                             {899, true, 400}, {895, false, 120}};

class PassEntryViewTest : public ::testing::Test
{
protected:
  // A field definition the user added, in use unless Enabled says otherwise.
  void AddCustomField(int32_t idField, const QString& Name, int Enabled = 1)
  {
    // The row goes directly into the table, so the definition must be written before the view that
    // should show it is loaded. Parameters are counted from 0, in step with :P0, :P1 and :P2.
    WriteRow(Vault.DB(),
             "insert into PassEntryFields (idField,LastChanged,Enabled,Name,FieldType) values(:P0,'1.1.1',:P1,:P2,0)",
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsInteger(idField);
               SQL.Params(1).SetAsInteger(Enabled);
               SQL.Params(2).SetAsUTF8String(Name);
             });
  }
  void SetEnabled(int32_t idField, int Enabled)
  {
    WriteRow(Vault.DB(), "update PassEntryFields set Enabled=:P0 where idField=:P1", [&](TSQL& SQL) {
      SQL.Params(0).SetAsInteger(Enabled);
      SQL.Params(1).SetAsInteger(idField);
    });
  }

  TModelTestVault Vault;
};

TEST_F(PassEntryViewTest, WithoutAStoredLayoutEveryPasswordListShowsTheDefaultColumns)
{
  // The casts give the braced list one element type; plain 0 and 12 would be int beside the 64-bit
  // constants, and the type could not be deduced. None of these parents has a stored layout.
  for (int64_t Parent : {int64_t(0), int64_t(12), TView::FactoryLayoutParent, TView::ItemPickerParent})
  {
    SCOPED_TRACE(Parent);
    TPassEntryView View(Vault.DB());
    View.Load(Parent);
    EXPECT_EQ(Columns(View), DefaultColumns);
    EXPECT_EQ(View.GetSortField(), 801);
  }
}

TEST_F(PassEntryViewTest, TheLinksPanelShowsTitleAndCreationOfTheDefaultColumns)
{
  for (int64_t Parent : {TView::LinksPanelParent, TView::FactoryLinksLayoutParent})
  {
    SCOPED_TRACE(Parent);
    TPassEntryView View(Vault.DB());
    View.Load(Parent);
    std::vector<TColumn> Expected = DefaultColumns;
    // Only visibility differs from the defaults; widths and positions stay. Field 893 is hidden by
    // default and becomes visible here, while the others apart from 801 are hidden.
    for (TColumn& C : Expected)
      C.Visible = C.idField == 801 || C.idField == 893;
    EXPECT_EQ(Columns(View), Expected);
  }

  // A layout the links panel stored for itself is shown as stored.
  TPassEntryView View(Vault.DB());
  // The layout is stored under the parent loaded here, so the second Load of the same parent must
  // find it. Field 802 then stays visible, and 803, which was left alone, stays hidden.
  View.Load(TView::LinksPanelParent);
  View.GetFields().FindField(802)->SetVisible(true);
  View.Store();
  View.Load(TView::LinksPanelParent);
  EXPECT_TRUE(View.GetFields().FindField(802)->FVisible);
  EXPECT_FALSE(View.GetFields().FindField(803)->FVisible);
}

TEST_F(PassEntryViewTest, FieldsInUseGetAColumnAndFieldsOutOfUseLoseIt)
{
  AddCustomField(10001, "Account");
  AddCustomField(10002, "PIN", 0);
  {
    // This view lives in a block of its own, so it is gone before the definitions change and the
    // second view starts from the database alone.
    TPassEntryView View(Vault.DB());
    View.Load(12);
    std::vector<TColumn> Expected = DefaultColumns;
    // A field added by the user comes after all the default columns, visible and 120 wide.
    Expected.push_back({10001, true, 120});
    EXPECT_EQ(Columns(View), Expected);
    // The widths change so that there is something of these two columns to store; 90 differs from
    // the default of 120.
    View.GetFields().FindField(10001)->SetWidth(90);
    View.GetFields().FindField(805)->SetWidth(90);
    View.Store();
  }
  // The URL and the custom field are disabled after their columns were stored under group 12.
  SetEnabled(10001, 0);
  SetEnabled(805, 0);
  TPassEntryView View(Vault.DB());
  View.Load(12);
  EXPECT_EQ(View.GetFields().FindField(10001), nullptr);
  EXPECT_EQ(View.GetFields().FindField(805), nullptr);
  // The first view had eleven columns, but group 12 has two rows, which fits the two widths
  // changed. Loading without the disabled fields leaves their stored rows in the table.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from FieldEditView where idTable=8 and idParent=12"), 2);
  // The pseudo-columns stay whatever the definitions say.
  for (int32_t Pseudo : {890, 892, 893, 894, 895})
    EXPECT_NE(View.GetFields().FindField(Pseudo), nullptr) << Pseudo;
}

TEST_F(PassEntryViewTest, ColumnsStoredForFieldsWithoutDefinitionGo)
{
  // Neither 896 nor 10077 has a definition. Both rows are marked visible and belong to the parent
  // loaded below, so the columns would show if Load kept them.
  WriteRow(Vault.DB(),
           "insert into FieldEditView (idField,idTable,idParent,Visible,Width,FieldIndex) values(:P0,8,0,1,50,20)",
           [&](TSQL& SQL) { SQL.Params(0).SetAsInteger(896); });
  WriteRow(Vault.DB(),
           "insert into FieldEditView (idField,idTable,idParent,Visible,Width,FieldIndex) values(:P0,8,0,1,50,21)",
           [&](TSQL& SQL) { SQL.Params(0).SetAsInteger(10077); });
  TPassEntryView View(Vault.DB());
  View.Load(0);
  EXPECT_EQ(Columns(View), DefaultColumns);
}

TEST_F(PassEntryViewTest, CaptionsComeFromTheLanguageAndTheDefinitions)
{
  // The test language answers a text id with T and the number, so 226 gives T226, and an expected
  // caption shows which text was asked for.
  TTestLanguage Language({225, 226, 233, 242, 406, 2304, 2801, 6851, 6852, 6856});
  AddCustomField(10001, "Account");
  TPassEntryView View(Vault.DB());
  // The fields 801 and 802 take their captions from the language, 10001 from the name in its
  // definition. Ids that are neither known nor defined, here 7 and 10002, give an empty caption.
  const std::pair<int32_t, QString> Cases[] = {
    {801, "T6851"}, {802, "T6852"}, {10001, "Account"}, {899, "T226"},  {890, "T233"}, {891, "T242"}, {892, "T2304"},
    {893, "T2801"}, {894, "T406"},  {895, "T225"},      {896, "T6856"}, {7, ""},       {10002, ""},
  };
  for (const auto& [Field, Caption] : Cases)
    EXPECT_EQ(View.GetFieldName(Field), Caption) << Field;
}

class PassEntrySortTest : public PassEntryViewTest
{
protected:
  TPassEntry* Add(const QString& Title, const QString& User, double LastChanged)
  {
    TPassEntry* Entry = View.GetPassEntries().AddNew();
    Entry->SetFieldByID(801, Title);
    Entry->SetFieldByID(802, User);
    // Assigned after the title and user name, so the entry ends up with the given time whatever
    // the field setters do to it.
    Entry->FLastChanged = TDateTime(LastChanged);
    return Entry;
  }
  // The keys as header clicks make them: a click appends a field, a second one flips it.
  void ClickHeaders(const QStringList& Keys)
  {
    for (const QString& Key : Keys)
    {
      // A key of -801 becomes two clicks on 801: the first appends it ascending, the second turns
      // it to descending. The order of Keys is the order of precedence.
      const int32_t Field = std::abs(Key.toInt());
      View.AddSortFiled(Field);
      if (Key.startsWith('-'))
        View.AddSortFiled(Field);
    }
  }
  static QString Describe(TPassEntry* Entry)
  {
    // Title, user name and time together, as in bank/Adam/100, tell apart entries that differ only
    // in case.
    return Entry->GetFieldByID(801) + "/" + Entry->GetFieldByID(802) + "/" + QString::number(Entry->FLastChanged.Value());
  }
  QStringList Order()
  {
    QStringList Result;
    for (int I = 0; I < View.GetPassEntries().Count(); ++I)
      Result.append(Describe(View.GetPassEntries().Items(I)));
    return Result;
  }
  // The list's entries in their present order, sorted by SortEntries.
  QStringList SortedEntries()
  {
    // Just these pointers are rearranged; View.Sort is what reorders the list itself.
    std::vector<TPassEntry*> Entries;
    for (int I = 0; I < View.GetPassEntries().Count(); ++I)
      Entries.push_back(View.GetPassEntries().Items(I));
    View.SortEntries(Entries);
    QStringList Result;
    for (TPassEntry* Entry : Entries)
      Result.append(Describe(Entry));
    return Result;
  }

  // The vault belongs to the base class, so it is built before this view and outlives it.
  TPassEntryView View{Vault.DB()};
};

TEST_F(PassEntrySortTest, KeysThenTitleUserNameAndLastChange)
{
  Add("bank", "zoe", 300);
  Add("Bank", "adam", 200);
  Add("mail", "adam", 100);
  Add("bank", "Adam", 100);
  // With -801 mail comes first, but the three bank entries still run Adam/100, adam/200, zoe/300:
  // the tie-breakers stay ascending when the key is reversed. Adam and adam are equal, as case is
  // ignored, so the last change decides between them.
  struct TCase
  {
    QStringList Keys;
    QStringList Order;
  } Cases[] = {
    {{}, {"bank/Adam/100", "Bank/adam/200", "bank/zoe/300", "mail/adam/100"}},
    {{"802", "-801"}, {"mail/adam/100", "bank/Adam/100", "Bank/adam/200", "bank/zoe/300"}},
    {{"-894"}, {"bank/zoe/300", "Bank/adam/200", "bank/Adam/100", "mail/adam/100"}},
    {{"-801"}, {"mail/adam/100", "bank/Adam/100", "Bank/adam/200", "bank/zoe/300"}},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Keys.join(",").toStdString());
    // Clears the keys clicked in the case before while the entries added above stay in the list.
    // Without it the next clicks would add to the old keys or flip them.
    View.Load(0);
    ClickHeaders(C.Keys);
    ASSERT_EQ(View.GetSortFields(), C.Keys);
    EXPECT_EQ(SortedEntries(), C.Order);
    View.Sort();
    EXPECT_EQ(Order(), C.Order);
  }
}

// The list's rows are sorted by SortEntries, the find's places by CompareItem: both must give
// one order, ties in the list's order, whatever the keys.
TEST_F(PassEntrySortTest, SortEntriesGivesTheOrderOfAStableSortByCompareItem)
{
  // Several rows tie completely under some key sets: Item 10 with user b or B and time 5 appears
  // three times, so only the position in the list can order them. Accents, empty texts and a user
  // name of one space are there to catch differences between the two routes.
  const struct
  {
    const char* Title;
    const char* User;
    double LastChanged;
    const char* Tags;
    int Status;
  } Rows[] = {
    {"Item 10", "b", 5, "", 0},   {"item 9", "a", 5, "x", 1}, {"", "", 5, "", 0},        {"Item 10", "b", 5, "y", 0},
    {"Äpfel", "z", 1, "Y", 0},    {"apfel", "z", 2, "", 1},   {"", "a", 4, "x", 0},      {"Item 10", "B", 5, "", 0},
    {"mail", "", 3, "x, y", 0},   {"Mail", " ", 3, "", 0},    {"item 9", "a", 5, "X", 0}, {"zeta", "", 0, "", 1},
  };
  for (const auto& Row : Rows)
  {
    TPassEntry* Entry = Add(QString::fromUtf8(Row.Title), Row.User, Row.LastChanged);
    Entry->SetTags(Row.Tags);
    Entry->SetStatus(Row.Status);
  }
  const QStringList KeySets[] = {{}, {"-801"}, {"802"}, {"895", "-802"}, {"-891", "894"}, {"-893", "801"}};
  for (const QStringList& Keys : KeySets)
  {
    SCOPED_TRACE(Keys.join(",").toStdString());
    View.Load(0);
    ClickHeaders(Keys);
    std::vector<TPassEntry*> Expected;
    for (int I = 0; I < View.GetPassEntries().Count(); ++I)
      Expected.push_back(View.GetPassEntries().Items(I));
    // Both vectors must start in the same list order, or entries that tie could end up in
    // different places and the comparison would fail.
    std::vector<TPassEntry*> Sorted = Expected;
    std::stable_sort(Expected.begin(), Expected.end(),
                     [&](TPassEntry* A, TPassEntry* B) { return View.CompareItem(A, B) < 0; });
    int Pulses = 0;
    // The callback must have run at least once by the end, even for a list of twelve entries.
    View.SortEntries(Sorted, [&] { ++Pulses; }, 1);
    EXPECT_EQ(Sorted, Expected);
    EXPECT_GT(Pulses, 0);
  }
}

// Entries read from the vault keep their formatted values and make the plain texts at the first
// look; a sort of a list just read makes the keys of many entries on several threads from the
// formatted user names. It must give the order the comparison gives once the texts are made:
// the formatted form orders otherwise ("<b>zed" before "<i>adam"), and with three titles every
// entry ties on its title, so each level's keys are made by more than one thread.
TEST_F(PassEntrySortTest, AListJustReadSortsByThePlainTextsOfItsFormattedValues)
{
  // In plain text these read adam, zed, bob, Adam, <carl> and two empty names, since markup goes
  // and entities are decoded. The first and last users expected below are plain texts as well.
  const QString Users[] = {"<i>adam</i>", "<b>zed</b>", "bob", "<b>Adam</b>", "&lt;carl&gt;", "", "<b></b>"};
  const QString Titles[] = {"bank", "Bank", "mail"};
  // Seven users against three titles repeat every 21 rows, so each pair occurs 28 or 29 times. The
  // password holds the row number and keeps the entries distinct.
  for (int I = 0; I < 600; ++I)
    AddEntryRow(Vault.DB(), {Titles[I % 3], {}, 0, -1,
                             {{801, Titles[I % 3]}, {802, Users[I % 7]}, {803, QString::number(I)}}});
  const struct
  {
    QStringList Keys;
    QString FirstUser, LastUser;
  } Cases[] = {{{}, "", "zed"}, {{"-802"}, "zed", ""}, {{"802", "-801"}, "", "zed"}};
  for (const bool MadeAhead : {false, true})
    for (const auto& Case : Cases)
    {
      SCOPED_TRACE(Case.Keys.join(",").toStdString() + (MadeAhead ? " made ahead" : ""));
      TPassEntryList& List = View.GetPassEntries();
      // Reads the entries anew for each case, because the comparisons of the case before have
      // already made their plain texts. The count checked next shows that the list is replaced,
      // not extended.
      List.LoadAll();
      ASSERT_EQ(List.Count(), 600);
      if (MadeAhead)
      {
        List.MakePlainTextsAhead(2);
        // The texts are made in the background, so the test waits until all are done; otherwise
        // the sort could start with some made and some not.
        while (!List.PlainTextsMadeAhead())
          std::this_thread::yield();
      }
      View.Load(0);
      ClickHeaders(Case.Keys);
      std::vector<TPassEntry*> Sorted;
      for (int I = 0; I < List.Count(); ++I)
        Sorted.push_back(List.Items(I));
      std::vector<TPassEntry*> Expected = Sorted;
      // Has to come before the stable sort: CompareItem makes the plain texts, after which this
      // would no longer be the sort of a list just read.
      View.SortEntries(Sorted);
      std::stable_sort(Expected.begin(), Expected.end(),
                       [&](TPassEntry* A, TPassEntry* B) { return View.CompareItem(A, B) < 0; });
      EXPECT_EQ(Sorted, Expected);
      EXPECT_EQ(Sorted.front()->GetFieldByID(802), Case.FirstUser);
      EXPECT_EQ(Sorted.back()->GetFieldByID(802), Case.LastUser);
    }
}

TEST_F(PassEntrySortTest, SortFieldHelpersWorkOnTheTitleDefault)
{
  View.Load(0);
  EXPECT_EQ(View.GetSortField(), 801);
  View.SetSortField(-801);
  EXPECT_EQ(View.GetSortFields(), QStringList({"-801"}));
  // Ascending title is the default order, so choosing it leaves no key at all, whereas descending
  // title is kept as a key.
  View.SetSortField(801);
  EXPECT_TRUE(View.GetSortFields().isEmpty());
  View.SetSortField(894);
  // Adding the field that is already the key does not append it twice but reverses it, to -894.
  View.AddSortFiled(894);
  EXPECT_EQ(View.GetSortFields(), QStringList({"-894"}));
  EXPECT_EQ(View.GetSortField(), -894);
}

TEST_F(PassEntrySortTest, EachFieldComparesByItsKindOfValue)
{
  // The two start out equal, and each case then changes just what puts A first. Earlier changes
  // remain, which does no harm because a comparison looks at one field.
  TPassEntry* A = Add("same", "same", 100);
  TPassEntry* B = Add("same", "same", 100);
  struct TCase
  {
    const char* Name;
    int32_t Field;
    // Run inside the loop, right before its comparison. The tags show that case is ignored, apple
    // before Banana, and the passwords that digits compare as numbers, item 9 before Item 10.
    std::function<void()> MakeAFirst;
  } Cases[] = {
    {"position", 0, [&] { A->FIndex = 1, B->FIndex = 2; }},
    {"status: public before private", 891, [&] { B->SetStatus(1); }},
    {"created", 893, [&] { A->FCreated = TDateTime(10), B->FCreated = TDateTime(11); }},
    {"last changed", 894, [&] { A->FLastChanged = TDateTime(10), B->FLastChanged = TDateTime(11); }},
    {"tags", 895, [&] { A->SetTags("apple"), B->SetTags("Banana"); }},
    {"last used", 896, [&] { A->SetLastUsed(TDateTime(10)), B->SetLastUsed(TDateTime(11)); }},
    {"password text", 803, [&] { A->SetFieldByID(803, "item 9"), B->SetFieldByID(803, "Item 10"); }},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    C.MakeAFirst();
    EXPECT_LT(ComparePassEntry(*A, *B, C.Field), 0);
    EXPECT_GT(ComparePassEntry(*B, *A, C.Field), 0);
  }
  // Times within one millisecond are equal.
  A->FCreated = TDateTime(10);
  // Times are counted in days, so this adds half a millisecond.
  B->FCreated = TDateTime(10 + 0.5 / TDateTime::MSecsPerDay);
  EXPECT_EQ(ComparePassEntry(*A, *B, 893), 0);
}

TEST(PassGroupViewTest, GroupsSortAsATreeByTitle)
{
  TModelTestVault Vault;
  TPassGroupView View(Vault.DB());
  View.Load(0);
  EXPECT_EQ(View.GetSortField(), 3);
  TPassGroupList& Groups = View.GetGroups();
  TPassGroup* Work = Groups.AddNew();
  Work->SetTitle("Work");
  TPassGroup* Home = Groups.AddNew();
  Home->SetTitle("home");
  TPassGroup* Bank = Groups.AddNew();
  Bank->SetTitle("Bank");
  // A new group has its id at once, so it can serve as a parent before anything is stored.
  Bank->SetidParent(Work->FidItem);
  View.Sort();
  QStringList Order;
  for (int I = 0; I < Groups.Count(); ++I)
    Order.append(Groups.Items(I)->FSubject);
  // Bank has the lowest title but follows Work, its parent. The two top groups compare without
  // regard to case, which puts home before Work.
  EXPECT_EQ(Order, QStringList({"home", "Work", "Bank"}));
  // The id of a password-entry field means nothing to the group view and gives an empty caption.
  EXPECT_EQ(View.GetFieldName(801), "");
}
}
