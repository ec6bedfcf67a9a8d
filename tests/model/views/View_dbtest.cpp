/*
 * Checks what the list views share: the sort keys and how they are stored, the selected item, the
 * columns, and the sorting of flat lists and trees. Two small views over test items stand in for
 * real ones; the first brings its own comparison by subject, the second uses that of the tree
 * view. Sort keys are field numbers kept as texts, the most significant first, with a minus sign
 * for descending. The tests with stored parameters run on each kind of vault, the others on one.
 * The last test checks the order of notes, whose ties follow rules of their own.
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestItems.h"
#include "foundation/core/ConvertError.h"
#include "model/types/Note.h"
#include "model/views/View.h"

using namespace ZelkTest;

// Sort keys and the selected item kept per view and parent, the sort-key rules of the column
// headers, and the sorting of lists and trees.
namespace
{
// A list view over test items ordered by subject, counting its comparisons.
class TListView : public TView
{
public:
  // The default sort field belongs to the base class and so is set in the body. It is the field
  // that applies while there are no keys.
  explicit TListView(TDB& DB, int32_t idView = 8) : TView(DB, idView), Items(DB) { FDefSortField = 801; }
  QString GetFieldName(int32_t idField) const override { return QString::number(idField); }
  TZELKItemList& GetDataList() override { return Items; }
  // Only 801 and 895 ever have a text, so any other column counts as empty when empty fields are
  // hidden.
  QString GetFieldText(TZELKItem& Item, int32_t idField, bool) override
  {
    return idField == 801 ? Item.FSubject : idField == 895 ? Item.FTags : QString();
  }
  // Ignores the sort keys and does not accept null items. The count lets a test see whether
  // sorting compared anything at all.
  int CompareItem(TZELKItem* A, TZELKItem* B) override
  {
    ++Comparisons;
    return QString::compare(A->FSubject, B->FSubject);
  }
  // The keys as if loaded so.
  void SetKeys(const QStringList& Keys)
  {
    FSortFields = Keys;
    // Clears the flag, so that a test sees only the change made by its next call.
    FModified = false;
  }

  TTestItemList Items;
  int Comparisons = 0;
};

// Leaves CompareItem to the base class, so the tree tests exercise the real comparison. Field 3,
// the default here, orders by subject.
class TTestTreeView : public TTreeView
{
public:
  explicit TTestTreeView(TDB& DB) : TTreeView(DB, 9), Items(DB) { FDefSortField = 3; }
  QString GetFieldName(int32_t) const override { return QString(); }
  TZELKItemList& GetDataList() override { return Items; }
  void SetKeys(const QStringList& Keys) { FSortFields = Keys; }

  TTestItemList Items;
};

class ViewParamsTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  ViewParamsTest() : Vault(GetParam()) {}
  // Counts the rows of all views and parents, so a stray second row would show up.
  int Rows() { return Vault.DB().ReadFieldAsInteger("select count(*) from ViewParamView"); }

  TModelTestVault Vault;
};

TEST_P(ViewParamsTest, KeysAndSelectionAreKeptPerViewAndParent)
{
  TListView View(Vault.DB());
  // A view counts as modified until it has been loaded, even with nothing changed.
  EXPECT_TRUE(View.GetModified());
  View.Load(12);
  EXPECT_FALSE(View.GetModified());
  EXPECT_TRUE(View.GetSortFields().isEmpty());
  EXPECT_EQ(View.GetSelectedID(), 0);
  EXPECT_EQ(View.GetSortField(), 801);

  View.AddSortFiled(802);
  View.AddSortFiled(801);
  // The second call for 801 flips the key just appended: 802, then 802 and 801, then 802 and -801.
  View.AddSortFiled(801);
  // The id needs more than 32 bits, so a column or conversion that is too narrow would damage it.
  View.SetSelectedID(0x1122334455667788);
  View.Store();
  EXPECT_FALSE(View.GetModified());
  // Unchanged keys are not written again; a change updates the one row.
  View.Store();
  // Changes the selection and sets it back, which must end in an update of the same row and not in
  // a second one.
  View.SetSelectedID(5);
  View.SetSelectedID(0x1122334455667788);
  View.Store();
  EXPECT_EQ(Rows(), 1);

  TListView Other(Vault.DB());
  Other.Load(12);
  EXPECT_EQ(Other.GetSortFields(), QStringList({"802", "-801"}));
  EXPECT_EQ(Other.GetSelectedID(), 0x1122334455667788);
  EXPECT_EQ(Other.GetSortField(), 802);
  // Loading another parent must drop the keys of parent 12 from this view. The view with id 9
  // below finds none either, although its parent is the same.
  Other.Load(13);
  EXPECT_TRUE(Other.GetSortFields().isEmpty());
  TListView AnotherView(Vault.DB(), 9);
  AnotherView.Load(12);
  EXPECT_TRUE(AnotherView.GetSortFields().isEmpty());
}

TEST_P(ViewParamsTest, KeysTooLongForTheColumnLoseTheLeastSignificantOnes)
{
  TListView View(Vault.DB());
  View.Load(0);
  QStringList Keys;
  for (int I = 0; I < 12; ++I)  // 12 keys of 5 or 6 characters: 77 characters with the commas
  {
    const int32_t Field = 10000 + I;
    View.AddSortFiled(Field);
    // Every second key is added twice and so becomes negative: 10000, -10001, 10002, -10003 and so
    // on.
    Keys.append(QString::number(I % 2 ? -Field : Field));
    if (I % 2)
      View.AddSortFiled(Field);
  }
  ASSERT_EQ(View.GetSortFields(), Keys);
  View.Store();
  EXPECT_FALSE(View.GetModified());
  const QStringList Kept = Keys.mid(0, 9);  // 9 keys: 57 characters, 10 would be 64
  // Storing shortens the keys in the view itself, so that view and vault agree afterwards.
  EXPECT_EQ(View.GetSortFields(), Kept);

  TListView Reader(Vault.DB());
  Reader.Load(0);
  EXPECT_EQ(Reader.GetSortFields(), Kept);

  // The next change stores again instead of failing on the old text.
  View.AddSortFiled(20000);
  View.Store();
  Reader.Load(0);
  EXPECT_EQ(Reader.GetSortFields(), Kept);
  // 10000 is already the first key and flips in place. Being the most significant, it is never the
  // one cut off, so its new sign must reach the vault.
  View.AddSortFiled(10000);
  View.Store();
  Reader.Load(0);
  EXPECT_EQ(Reader.GetSortFields().first(), "-10000");
}

INSTANTIATE_TEST_SUITE_P(Vaults, ViewParamsTest, BothVaultKinds(), VaultKindName);

class ViewTest : public ::testing::Test
{
protected:
  TModelTestVault Vault;
  // Must be declared after the vault, whose database it takes when it is built; it is also
  // destroyed first.
  TListView View{Vault.DB()};
};

TEST_F(ViewTest, SetSortFieldKeepsOneKeyOrNoneForTheDefault)
{
  // The sign is part of the value: with default 801, asking for 801 empties the list, while -801
  // is kept as a key. Asking for the current sort field changes nothing, so further keys such as
  // 803 survive.
  struct TCase
  {
    QStringList Keys;
    int32_t Value;
    QStringList Result;
    bool Modified;
  } Cases[] = {
    {{}, -801, {"-801"}, true},
    {{"-801"}, 801, {}, true},
    {{"802", "803"}, 801, {}, true},
    {{"802", "803"}, 802, {"802", "803"}, false},  // already the sort field
    {{}, 801, {}, false},
    {{"x"}, 801, {"x"}, false},  // a key that is no number reads as the default
    {{"x"}, 5, {"5"}, true},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Keys.join(",").toStdString() + " <- " + std::to_string(C.Value));
    // One view serves all cases, so its keys and its modified flag are set anew each time.
    View.SetKeys(C.Keys);
    View.SetSortField(C.Value);
    EXPECT_EQ(View.GetSortFields(), C.Result);
    EXPECT_EQ(View.GetModified(), C.Modified);
  }
}

TEST_F(ViewTest, AHeaderClickFlipsItsKeyOrAppendsIt)
{
  // Keys are matched by field number, not by text: "+5" counts as field 5 and turns into "-5". A
  // flip keeps the key in its place, and only a new field is appended at the end.
  struct TCase
  {
    QStringList Keys;
    int32_t Field;
    QStringList Result;
  } Cases[] = {
    {{"3", "5"}, 5, {"3", "-5"}},
    {{"3", "-5"}, 5, {"3", "5"}},
    {{"3"}, 5, {"3", "5"}},
    {{"-3", "5"}, 3, {"3", "5"}},  // a more significant key flips in place
    {{}, 5, {"5"}},
    {{"3", "+5"}, 5, {"3", "-5"}},  // the last key written otherwise
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Keys.join(",").toStdString() + " + " + std::to_string(C.Field));
    View.SetKeys(C.Keys);
    View.AddSortFiled(C.Field);
    EXPECT_EQ(View.GetSortFields(), C.Result);
    EXPECT_TRUE(View.GetModified());
  }
}

TEST_F(ViewTest, FieldIDsOutsideTheColumnsAreZero)
{
  View.Load(0);
  // Valid positions are 0 to 10, so the test asks for both ends and for the first position beyond
  // each.
  ASSERT_EQ(View.GetFields().Count(), 11);
  EXPECT_EQ(View.GetFieldID(0), 892);
  EXPECT_EQ(View.GetFieldID(10), 895);
  EXPECT_EQ(View.GetFieldID(-1), 0);
  EXPECT_EQ(View.GetFieldID(11), 0);
}

TEST_F(ViewTest, SortOrdersTheDataListAndLeavesOneItemAlone)
{
  View.Items.AddNew()->FSubject = "only";
  // With a single item there is nothing to order, so the comparison must not be called.
  View.Sort();
  EXPECT_EQ(View.Comparisons, 0);

  for (const char* Subject : {"d", "b", "e", "a", "c", "b"})
    View.Items.AddNew()->FSubject = Subject;
  View.Sort();
  QStringList Order;
  for (int I = 0; I < View.Items.Count(); ++I)
    Order.append(View.Items.Get(I)->FSubject);
  EXPECT_EQ(Order, QStringList({"a", "b", "b", "c", "d", "e", "only"}));
  // The id index follows the moved items.
  const TZELKItem* First = View.Items.Get(0);
  EXPECT_EQ(View.Items.FindItem(First->FidItem), First);
}

TEST_F(ViewTest, HideEmptyFieldsHidesTheColumnsNoItemFills)
{
  View.Load(0);
  View.Items.AddNew()->FSubject = "Bank";
  // The second item has no subject, yet one filled item is enough to keep column 801 visible.
  View.Items.AddNew();
  View.HideEmptyFields();
  EXPECT_TRUE(View.GetFields().FindField(801)->FVisible);
  EXPECT_FALSE(View.GetFields().FindField(802)->FVisible);
  // Only a column whose visibility really changes is marked as modified.
  EXPECT_TRUE(View.GetFields().FindField(802)->FModified);
  EXPECT_FALSE(View.GetFields().FindField(895)->FModified);  // hidden already
}

class TreeViewTest : public ::testing::Test
{
protected:
  // The parent must already be in the list, as its id is copied here; without one the parent id is
  // 0, which makes the item a root. Both times are in days.
  TTestItem* Add(const QString& Subject, TTestItem* Parent, double Created, double LastChanged)
  {
    TTestItem* Item = Tree.Items.AddNew();
    Item->FSubject = Subject;
    Item->FidParent = Parent ? Parent->FidItem : 0;
    Item->FCreated = TDateTime(Created);
    Item->FLastChanged = TDateTime(LastChanged);
    return Item;
  }
  // Reads the list as it stands, so the tree has to be sorted first.
  QStringList Order()
  {
    QStringList Result;
    for (int I = 0; I < Tree.Items.Count(); ++I)
      Result.append(Tree.Items.Get(I)->FSubject);
    return Result;
  }

  TModelTestVault Vault;
  TTestTreeView Tree{Vault.DB()};
};

TEST_F(TreeViewTest, ChildrenFollowTheirParentsAndEqualSubjectsGoByLastChange)
{
  TTestItem* Beta = Add("beta", nullptr, 100, 100);
  Add("a child of beta", Beta, 100, 100);
  // Alpha and alpha differ only in case and count as equal, so the later change, 300 against 200,
  // puts the lower-case one first. Each keeps its own children below it.
  TTestItem* OldAlpha = Add("Alpha", nullptr, 100, 200);
  TTestItem* NewAlpha = Add("alpha", nullptr, 100, 300);
  Add("z under the old alpha", OldAlpha, 100, 100);
  Add("b under the new alpha", NewAlpha, 100, 100);
  Add("a under the new alpha", NewAlpha, 100, 100);
  Tree.Sort();
  EXPECT_EQ(Order(), QStringList({"alpha", "a under the new alpha", "b under the new alpha", "Alpha",
                                  "z under the old alpha", "beta", "a child of beta"}));

  // The negative key reverses the siblings on each level and their ties too, but a parent still
  // comes before its children.
  Tree.SetKeys({"-3"});
  Tree.Sort();
  EXPECT_EQ(Order(), QStringList({"beta", "a child of beta", "Alpha", "z under the old alpha", "alpha",
                                  "b under the new alpha", "a under the new alpha"}));
}

TEST_F(TreeViewTest, CreationOrderIsNewestFirstAndReversedByANegativeKey)
{
  // This item was changed last, at 500, and still ends up last, which shows that creation time is
  // compared first.
  Add("old", nullptr, 100, 500);
  Add("new", nullptr, 300, 100);
  Add("middle", nullptr, 200, 100);
  // Equal creation times within a millisecond: the later change first.
  Add("middle, changed later", nullptr, 200 + 0.4 / TDateTime::MSecsPerDay, 400);
  Tree.SetKeys({"4"});
  Tree.Sort();
  EXPECT_EQ(Order(), QStringList({"new", "middle, changed later", "middle", "old"}));
  // The tie between the two middle items turns round as well.
  Tree.SetKeys({"-4"});
  Tree.Sort();
  EXPECT_EQ(Order(), QStringList({"old", "middle", "middle, changed later", "new"}));
}

TEST_F(TreeViewTest, TiesGoToTheLowIdBitsAndMissingItemsCompareEqual)
{
  TTestItem* A = Add("same", nullptr, 100, 100);
  TTestItem* B = Add("same", nullptr, 100, 100);
  // The high parts of the ids differ as well; only the low parts, 1 and 2, are meant to decide.
  A->FidItem = 0x0A00000000000001;
  B->FidItem = 0x0B00000000000002;
  EXPECT_LT(Tree.CompareItem(A, B), 0);
  // The difference of the low bits is taken in 32 bits: 0x80000002 - 1 wraps to a negative one.
  B->FidItem = 0x0B00000080000002;
  EXPECT_LT(CompareItem(B, A, 3), 0);
  EXPECT_GT(CompareItem(B, A, -3), 0);
  // A missing item gives 0 instead of being read.
  EXPECT_EQ(Tree.CompareItem(A, nullptr), 0);
  EXPECT_EQ(CompareItem(A, A, 3), 0);
  // Comparing needs a number as key and throws on other text, whereas SetSortField above treats
  // such a key as the default.
  Tree.SetKeys({"subject"});
  EXPECT_THROW(Tree.CompareItem(A, B), EConvertError);
}

TEST_F(TreeViewTest, PositionOrderAndParentItems)
{
  TTestItem* Root = Add("root", nullptr, 100, 100);
  TTestItem* Child = Add("child", Root, 100, 100);
  TTestItem* Grandchild = Add("grandchild", Child, 100, 100);
  TTestItem* Second = Add("second root", nullptr, 100, 300);
  Root->FIndex = 5;
  Second->FIndex = 1;
  // The second argument is a level counted from the root at 0. The item's own level gives the item
  // itself, and a deeper one gives null, as for Child, which is on level 1.
  EXPECT_EQ(GetParentItem(Grandchild, 0), Root);
  EXPECT_EQ(GetParentItem(Grandchild, 1), Child);
  EXPECT_EQ(GetParentItem(Grandchild, 2), Grandchild);
  EXPECT_EQ(GetParentItem(Child, 2), nullptr);
  // Second and Grandchild lie in different trees, so the positions of their roots are compared.
  EXPECT_LT(CompareTreeItem(Second, Grandchild), 0);  // by position: 1 before 5
  EXPECT_LT(CompareTreeItem(Child, Grandchild), 0);   // a parent before its children
  // Field 2 does not order; the later change comes first.
  EXPECT_LT(CompareItem(Second, Root, 2), 0);
  EXPECT_GT(CompareItem(Second, Root, -2), 0);
}
}

// Notes break ties by their tree first, then by their subtree's last change, newest first; the
// same rules hold reversed under a negative key.
TEST(NoteTreeOrderTest, TiesGoToTheTreeThenToTheSubtreesLastChange)
{
  TModelTestVault Vault;
  TNoteList Notes(Vault.DB());
  // The ids are set by hand so that the last tie-breaker, the low id bits, has a known result.
  const auto Add = [&](int32_t idTree, double LastChanged, int64_t idItem)
  {
    TNote* Note = Notes.AddNew();
    Note->FSubject = "same";
    Note->FidTree = idTree;
    Note->FLastChanged = TDateTime(LastChanged);
    Note->FidItem = idItem;
    return Note;
  };
  // Each case isolates one rule: in the first two the trees contradict the change times, the next
  // two share a tree, and the last leaves only the ids 10 and 20 to differ.
  struct Case
  {
    const char* What;
    int32_t Tree1;
    double Changed1;
    int32_t Tree2;
    double Changed2;
    int Sign;  // of CompareItem(first, second, 3)
  };
  const Case Cases[] = {
    {"lower tree first, though changed earlier", 1, 100, 2, 200, -1},
    {"higher tree last, though changed later", 7, 300, 2, 100, 1},
    {"one tree: the later change first", 4, 300, 4, 100, -1},
    {"one tree: the earlier change last", 4, 100, 4, 300, 1},
    {"one tree and time: the lower id bits first", 4, 100, 4, 100, -1},
  };
  for (const Case& C : Cases)
  {
    SCOPED_TRACE(C.What);
    TNote* First = Add(C.Tree1, C.Changed1, 10);
    TNote* Second = Add(C.Tree2, C.Changed2, 20);
    // Only the sign of a comparison has a meaning, so any value is reduced to -1, 0 or 1.
    const auto Sign = [](int V) { return (V > 0) - (V < 0); };
    EXPECT_EQ(Sign(CompareItem(First, Second, 3)), C.Sign);
    EXPECT_EQ(Sign(CompareItem(First, Second, -3)), -C.Sign);
    // Swapping the items must reverse the sign; a comparison without this symmetry would give the
    // sort no consistent order.
    EXPECT_EQ(Sign(CompareItem(Second, First, 3)), -C.Sign);
  }

  // A child's later change moves its parent ahead within the tree, never past another tree.
  TNote* Parent = Add(5, 100, 30);
  TNote* Child = Add(5, 100, 31);
  Child->FidParent = Parent->FidItem;
  TNote* Other = Add(5, 200, 32);
  TNote* OtherTree = Add(3, 50, 33);
  // The newest change in the parent's subtree is 100, older than the 200 of Other, so the parent
  // comes after it.
  EXPECT_GT(CompareItem(Parent, Other, 3), 0);
  // The subtree now counts as changed at 900, which beats 200. The note in tree 3 still comes
  // first, although it was changed at 50, because the tree is compared before any time.
  Child->FLastChanged = TDateTime(900);
  EXPECT_LT(CompareItem(Parent, Other, 3), 0);
  EXPECT_GT(CompareItem(Parent, OtherTree, 3), 0);
}
