/*
 * A small view over table 8 exposes its column list, and the tests load a parent's layout, change
 * columns and store them. After Load, a column comes from the parent's own row, else from the
 * parent-0 row, else from the defaults; FidParent is 0 for both fallbacks. Stored rows are counted
 * or read back with SQL, since loaded columns alone would not show under which parent a value was
 * kept.
 */
#include <gtest/gtest.h>

#include <QVariant>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestItems.h"
#include "ViewColumns.h"
#include "foundation/core/ConvertError.h"
#include "model/views/View.h"

using namespace ZelkTest;

// The column layouts of a list view as the vault stores them: the defaults of a new vault,
// the user's rows per parent over them, and the changes written back.
namespace
{
// A view of the password-entry table's columns whose captions are "F<id>", so the columns are
// seen exactly as stored, the status column included.
class TLayoutView : public TView
{
public:
  explicit TLayoutView(TDB& DB) : TView(DB, 8), Items(DB) {}
  QString GetFieldName(int32_t idField) const override { return QStringLiteral("F%1").arg(idField); }
  TZELKItemList& GetDataList() override { return Items; }
  int CompareItem(TZELKItem*, TZELKItem*) override { return 0; }

  TTestItemList Items;
};

// The factory layout of the password-entry list, with the parent its rows report.
std::vector<TColumn> DefaultEntryLayout(int64_t idParent = 0)
{
  return {{892, true, 28, 0, idParent},   {891, false, 28, 1, idParent},  {801, true, 120, 2, idParent},
          {802, true, 120, 3, idParent},  {803, true, 120, 4, idParent},  {805, true, 120, 5, idParent},
          {890, false, 120, 6, idParent}, {893, false, 110, 7, idParent}, {894, false, 110, 8, idParent},
          {899, true, 400, 9, idParent},  {895, false, 120, 10, idParent}};
}

class FieldListTest : public ::testing::Test
{
protected:
  // Where is appended after "and", so it must be a full condition; the default 1=1 counts the
  // table's rows under any parent.
  int UserRows(const QString& Where = "1=1")
  {
    return Vault.DB().ReadFieldAsInteger("select count(*) from FieldEditView where idTable=8 and " + Where);
  }
  int StoredWidth(int32_t idField, int64_t idParent)
  {
    return Vault.DB().ReadFieldAsInteger(
      QString("select Width from FieldEditView where idTable=8 and idField=%1 and idParent=%2")
        .arg(idField)
        .arg(idParent));
  }
  void AddUserRow(int32_t idField, int64_t idParent, QVariant Visible, QVariant Width, QVariant Index)
  {
    WriteRow(
      Vault.DB(),
      "insert into FieldEditView (idField,idTable,idParent,Visible,Width,FieldIndex) values(:P0,8,:P1,:P2,:P3,:P4)",
      [&](TSQL& SQL) {
        SQL.Params(0).SetAsInteger(idField);
        SQL.Params(1).SetAsInt64(idParent);
        const QVariant Values[] = {Visible, Width, Index};
        // The loop fills P2 to P4 in the order visible, width, position. An empty QVariant becomes
        // a database null, while QVariant 0 is a value, so hidden (0) and missing stay distinct.
        for (int I = 0; I < 3; ++I)
          if (Values[I].isNull())
            SQL.Params(2 + I).Clear();
          else
            SQL.Params(2 + I).SetAsInteger(Values[I].toInt());
      });
  }

  TModelTestVault Vault;
  TLayoutView View{Vault.DB()};
};

TEST_F(FieldListTest, WithoutStoredRowsEveryParentShowsTheDefaultLayout)
{
  for (int64_t Parent : {int64_t(0), int64_t(12), TView::FactoryLayoutParent, TView::LinksPanelParent})
  {
    SCOPED_TRACE(Parent);
    View.Load(Parent);
    // The expected parent is 0 even under 12, because no row of that group supplied a column.
    EXPECT_EQ(Columns(View, true), DefaultEntryLayout());
    EXPECT_FALSE(View.GetFields().GetModified());
  }
}

TEST_F(FieldListTest, AParentsRowsAreCompletedByTheParentZeroLayout)
{
  AddUserRow(801, 12, 0, 77, 8);  // hidden and moved under group 12
  AddUserRow(802, 0, 1, 99, 3);   // the user's parent-0 width, seen by every group without a row
  AddUserRow(803, 13, 1, 55, 4);  // another group's row, not seen under 12
  View.Load(12);
  std::vector<TColumn> Expected = DefaultEntryLayout();
  // Index 3 is 802 only while 801 is still in the list, so this line has to come before the erase.
  Expected[3] = {802, true, 99, 3, 0};
  // Without 801, index 8 lies between 894 (position 8, hidden by default) and 899 (position 9).
  // 801 also has position 8 but is visible by default, so it follows 894; that its own row hides
  // it does not count.
  const TColumn Moved{801, false, 77, 8, 12};
  Expected.erase(Expected.begin() + 2);
  // Position 8 twice: the one hidden by default first (by position, then default visibility).
  Expected.insert(Expected.begin() + 8, Moved);
  EXPECT_EQ(Columns(View, true), Expected);

  // The factory layout ignores every user row.
  View.Load(TView::FactoryLayoutParent);
  EXPECT_EQ(Columns(View, true), DefaultEntryLayout());
}

TEST_F(FieldListTest, AMissingPositionReadsAsMinusOneAndMissingValuesAsTheDefaults)
{
  AddUserRow(803, 0, QVariant(), QVariant(), QVariant());
  View.Load(0);
  const TField* Password = View.GetFields().FindField(803);
  ASSERT_NE(Password, nullptr);
  EXPECT_EQ((TColumn{Password->FidField, Password->FVisible, Password->FWidth, Password->FIndex, Password->FidParent}),
            (TColumn{803, true, 120, -1, 0}));
}

TEST_F(FieldListTest, AChangeUnderAGroupInsertsOneRowForThatGroupOnly)
{
  View.Load(12);
  View.GetFields().FindField(801)->SetWidth(150);
  View.Store();
  EXPECT_EQ(UserRows(), 1);
  EXPECT_EQ(StoredWidth(801, 12), 150);

  // A second change updates that row.
  View.GetFields().FindField(801)->SetWidth(160);
  View.Store();
  EXPECT_EQ(UserRows(), 1);
  EXPECT_EQ(StoredWidth(801, 12), 160);

  View.Load(0);
  EXPECT_EQ(View.GetFields().FindField(801)->FWidth, 120);
  View.Load(12);
  EXPECT_EQ(View.GetFields().FindField(801)->FWidth, 160);
  EXPECT_EQ(View.GetFields().FindField(801)->FidParent, 12);
}

TEST_F(FieldListTest, AnEqualValueLeavesTheColumnUnmodified)
{
  View.Load(0);
  TField* Title = View.GetFields().FindField(801);
  Title->SetVisible(true);
  Title->SetWidth(120);
  Title->SetIndex(2);
  EXPECT_FALSE(View.GetFields().GetModified());
  Title->SetIndex(3);
  EXPECT_TRUE(Title->FModified);
}

TEST_F(FieldListTest, ANewParentWritesTheWholeLayoutUnderIt)
{
  View.Load(0);
  // No column was edited; the change of parent alone makes Store write the 11 columns of the
  // layout.
  View.SetidParent(44);
  View.Store();
  EXPECT_EQ(UserRows("idParent=44"), 11);
  EXPECT_EQ(UserRows(), 11);
}

TEST_F(FieldListTest, LoadFromStrAppliesThePairsThatNameColumns)
{
  View.Load(0);
  // A pair's place among the known columns becomes its position: 999 is skipped and takes none, so
  // 802 gets 1, not 2. The minus sign hides the column and 80 is its width. 805 is not named and
  // keeps position 5.
  View.GetFields().LoadFromStr("801=150,999=50,802=-80");
  const TField* Title = View.GetFields().FindField(801);
  const TField* User = View.GetFields().FindField(802);
  const TField* Url = View.GetFields().FindField(805);
  EXPECT_EQ((TColumn{801, Title->FVisible, Title->FWidth, Title->FIndex, 0}), (TColumn{801, true, 150, 0, 0}));
  EXPECT_EQ((TColumn{802, User->FVisible, User->FWidth, User->FIndex, 0}), (TColumn{802, false, 80, 1, 0}));
  EXPECT_EQ((TColumn{805, Url->FVisible, Url->FWidth, Url->FIndex, 0}), (TColumn{805, true, 120, 5, 0}));
  EXPECT_FALSE(Url->FModified);
  EXPECT_TRUE(Title->FModified && User->FModified);
}

TEST_F(FieldListTest, LoadFromStrStopsAtTheFirstPairThatIsNoNumber)
{
  // Pairs before the bad one stay applied, so 801 is already 150 when the exception comes, while
  // 802 keeps 120. Nothing is stored, so Load restores 801 for the next text.
  for (const char* Text : {"801=150,x=5,802=-80", "801=150,802", "801=150,802=wide"})
  {
    SCOPED_TRACE(Text);
    View.Load(0);
    EXPECT_THROW(View.GetFields().LoadFromStr(Text), EConvertError);
    EXPECT_EQ(View.GetFields().FindField(801)->FWidth, 150);
    EXPECT_EQ(View.GetFields().FindField(802)->FWidth, 120);
  }
}

TEST_F(FieldListTest, AWidthBeyondTheColumnIsStoredAsTheWidestItHolds)
{
  View.Load(0);
  // -2147483648 has no positive counterpart in 32 bits, so its sign cannot simply be dropped; it
  // and 40000 both end at 32767, the largest signed 16-bit value.
  View.GetFields().LoadFromStr("801=-2147483648,802=40000");
  View.Store();
  EXPECT_EQ(StoredWidth(801, 0), 32767);
  EXPECT_EQ(StoredWidth(802, 0), 32767);
}

TEST_F(FieldListTest, DeleteFieldRemovesTheColumnOnlyWhenItsRowWent)
{
  AddUserRow(802, 12, 1, 90, 3);
  View.Load(12);
  // DeleteField takes a list position, not a field ID. 801 is shown from the defaults, so there is
  // no row to delete and the column stays.
  View.GetFields().DeleteField(View.GetFields().IndexOfField(801));  // no row of its own
  EXPECT_NE(View.GetFields().FindField(801), nullptr);
  View.GetFields().DeleteField(View.GetFields().IndexOfField(802));
  EXPECT_EQ(View.GetFields().FindField(802), nullptr);
  EXPECT_EQ(UserRows(), 0);
}

TEST_F(FieldListTest, ResetDropsTheRowsOfTheCurrentParentAndReloads)
{
  AddUserRow(801, 12, 0, 77, 2);
  AddUserRow(801, 13, 0, 66, 2);
  View.Load(12);
  View.GetFields().Reset();
  EXPECT_EQ(Columns(View, true), DefaultEntryLayout());
  EXPECT_EQ(UserRows(), 1);
  EXPECT_EQ(StoredWidth(801, 13), 66);
}

TEST_F(FieldListTest, CaptionsAreFoundExactlyAndFromTheLast)
{
  View.Load(0);
  TFieldList& Fields = View.GetFields();
  Fields.AddNew()->FidField = 801;  // a second column of the same field
  // 801 now stands at index 2 and at the end; the search returns the later one.
  EXPECT_EQ(Fields.IndexOfField(801), Fields.Count() - 1);
  EXPECT_EQ(Fields.IndexOfField(QString("F802")), 3);
  EXPECT_EQ(Fields.IndexOfField(QString("f802")), -1);
  // A name set on the column takes the place of the caption from GetFieldName, in GetName as well
  // as in the search.
  Fields.Get(3)->FName = "Login";
  EXPECT_EQ(Fields.Get(3)->GetName(), "Login");
  EXPECT_EQ(Fields.IndexOfField(QString("Login")), 3);
  EXPECT_EQ(Fields.IndexOfField(QString("F999")), -1);
  EXPECT_EQ(Fields.IndexOfField(999), -1);
}

TEST_F(FieldListTest, NewColumnsAreVisibleModifiedAndInsertedWhereAsked)
{
  TFieldList& Fields = View.GetFields();
  Fields.AddNew()->FidField = 1;
  // Inserting at 0 pushes the appended column down. The inserted one starts with field ID 0 and
  // width 0, so its caller has to fill these in.
  TField* Inserted = Fields.InsertNew(0);
  EXPECT_EQ(Fields.Get(0), Inserted);
  EXPECT_EQ((TColumn{Inserted->FidField, Inserted->FVisible, Inserted->FWidth, Inserted->FIndex, Inserted->FidParent}),
            (TColumn{0, true, 0, 0, 0}));
  EXPECT_TRUE(Inserted->FModified);
}
}
