/*
 * Checks the custom fields of events against a real test database. The fixture stores one
 * definition for each of five field kinds and keeps their ids; the tests then set values on events
 * by id and read back the stored form, the shown form and the packed bytes. The packed form is
 * followed through its whole way: from one event to another in memory, into the row and back, and
 * up to the largest value it accepts.
 */
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "model/items/PackedFields.h"
#include "model/types/ContactDate.h"
#include "model/types/TaskField.h"

using namespace ZelkTest;

// The custom fields of events: how each kind normalises and shows its value, and the packed
// form of the values.
namespace
{
class TaskFieldTest : public EventTest
{
protected:
  // The definitions are stored before a test body runs, because the event lists made there look
  // the fields up by id. The ids are taken from the new fields before Store, so storing has to
  // keep them.
  TaskFieldTest()
  {
    TTaskFieldList Defs(DB(), itTask);
    const auto Add = [&](const char* Name, TFieldType Type, const QString& Values) {
      TBaseField* Field = Defs.AddNew();
      Field->SetName(Name);
      Field->SetType(Type);
      Field->GetValues().SetText(Values);
      return Field->GetidField();
    };
    YesNo = Add("Confirmed", ftYesNo, "Yes\r\nNo");
    CheckList = Add("Bring", ftCheckList, "A\r\nB\r\nC");
    Combo = Add("Room", ftComboBox, "Red\r\nBlue");
    Date = Add("Due", ftDate, "");
    Text = Add("Notes", ftText, "");
    Defs.Store(false);
  }

public:
  // Public because the case table forms pointers such as &TaskFieldTest::YesNo. A test body is a
  // class derived from this one, and C++ does not let it form such a pointer to a protected member
  // through the base class name.
  int32_t YesNo, CheckList, Combo, Date, Text;
  TTestLanguage Language{{}, {{3450, "T3450 %s"}}};
};

TEST_F(TaskFieldTest, EachKindOfFieldNormalisesAndShowsItsValue)
{
  struct TCase
  {
    const char* Name;
    int32_t TaskFieldTest::*Field;
    QString Value;
    QString Stored;
    QString Shown;
  };
  // Built with FormatContactDate, so the cases hold whatever date format that function writes.
  const QString ValidDate = FormatContactDate(EncodeDate(2021, 3, 4));
  // The check list case shows three rules at once: "C, X ,A" loses the unknown X and the blanks,
  // keeps the order in which the values were given, and is stored as "C,A" but shown as "C, A".
  const TCase Cases[] = {
    {"nothing in a yes/no field shows its no", &TaskFieldTest::YesNo, "", "", "No"},
    {"yes", &TaskFieldTest::YesNo, "Yes", "1", "Yes"},
    {"any other text is no", &TaskFieldTest::YesNo, "Maybe", "0", "No"},
    {"a check list keeps its known values", &TaskFieldTest::CheckList, "C, X ,A", "C,A", "C, A"},
    {"a combo value", &TaskFieldTest::Combo, "Blue", "Blue", "Blue"},
    {"a date that does not exist", &TaskFieldTest::Date, "31.02", "", ""},
    {"a date", &TaskFieldTest::Date, ValidDate, ValidDate, ValidDate},
    {"control characters in a text", &TaskFieldTest::Text, "a\tb", "a b", "a b"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Task->SetFieldByID(this->*Case.Field, Case.Value);
    const int Index = List.GetFields().IndexOfField(this->*Case.Field);
    // The event's value array may be shorter than the list of definitions. An index beyond its end
    // counts as an empty value here instead of being read.
    EXPECT_EQ(Index < Task->FFields.size() ? Task->FFields[Index] : QString(), Case.Stored);
    EXPECT_EQ(Task->GetFieldByID(this->*Case.Field), Case.Shown);
  }
}

TEST_F(TaskFieldTest, AReadDefinitionKeepsItsStoredTimeOfChangeWithOrWithoutChoices)
{
  TTestClock Clock;
  // The clock moves on before the load, so a field stamped with the current time while loading
  // would differ from the time in its row.
  Clock.Advance(60000);
  // Reading is no change: a field would look changed to whoever compares its time.
  TTaskFieldList Read(DB(), itTask);
  Read.LoadAll();
  for (int32_t id : {YesNo, CheckList, Combo, Date, Text})
  {
    SCOPED_TRACE(id);
    const TBaseField* Field = Read.FindField(id);
    ASSERT_NE(Field, nullptr);
    TSQL& SQL = DB().ExecReadSQL(QString("select LastChanged from TaskFields where idField=%1").arg(id));
    EXPECT_EQ(Field->FLastChanged, AsDateTime(SQL.Fields(0)));
    SQL.Close();
    EXPECT_FALSE(Field->FModified);
  }
}

TEST_F(TaskFieldTest, AComboValueNoLongerAmongItsChoicesShowsAsEmpty)
{
  TTaskList List(DB());
  TTask* Task = List.AddNew();
  Task->SetFieldByID(Combo, "Green");
  EXPECT_EQ(Task->GetFieldByID(Combo), "");
}

TEST_F(TaskFieldTest, ThePackedValuesReadBackAndDropFieldsNotInUse)
{
  TTaskList List(DB());
  TTask* Task = List.AddNew();
  Task->SetFieldByID(CheckList, "A,B");
  Task->SetFieldByIDHTML(Text, "<b>bold</b>");
  const QString Day = FormatContactDate(EncodeDate(2021, 3, 4));
  Task->SetFieldByID(Date, Day);
  QByteArray Packed = Task->GetFields();
  const std::vector<TPackedField> Records = UnpackFields(Packed);
  // Only the three values set above give records; the untouched yes/no and combo fields give none.
  ASSERT_EQ(Records.size(), 3u);
  // Looked up by id, so the test does not depend on the order of the records.
  const auto DateRecord =
    std::find_if(Records.begin(), Records.end(), [&](const TPackedField& R) { return R.idField == Date; });
  ASSERT_NE(DateRecord, Records.end());
  EXPECT_EQ(DateRecord->Value, QByteArray::number(static_cast<int>(EncodeDate(2021, 3, 4).Value())))
    << "a date is stored as its day number";
  // A record of a field without definition is passed over.
  Packed += PackFields({{77777, "lost"}});
  TTask* Copy = List.AddNew();
  Copy->SetFields(Packed);
  EXPECT_EQ(Copy->GetFieldByID(CheckList), "A, B");
  EXPECT_EQ(Copy->GetFieldByIDHTML(Text), "<b>bold</b>");
  EXPECT_EQ(Copy->GetFieldByID(Date), Day);
  EXPECT_EQ(UnpackFields(Copy->GetFields()).size(), 3u);
}

// An event's values are stored with it as a to-do's are, the first 1000 bytes in their column
// and the rest in its blob, and read back with the event.
TEST_F(TaskFieldTest, AnEventsValuesAreStoredWithItAndReadBack)
{
  // In UTF-8 this is 1500 + 2 + 2 = 1504 bytes, so this value alone is longer than the column part
  // and has to be joined again from column and blob.
  const QString Long = QString(1500, u'n') + QStringLiteral("\u00e9nd");
  TTaskList List(DB());
  TTask* Task = StoreEvent(List, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
  Task->SetFieldByID(YesNo, "Yes");
  Task->SetFieldByID(CheckList, "C,A");
  Task->SetFieldByID(Text, Long);
  Task->Store(false);

  TTaskList Loaded(DB());
  Loaded.Load(QString::number(Task->GetidItem()));
  ASSERT_EQ(Loaded.Count(), 1);
  TTask* Read = Loaded.Items(0);
  EXPECT_EQ(Read->GetFieldByID(YesNo), "Yes");
  EXPECT_EQ(Read->GetFieldByID(CheckList), "C, A");
  EXPECT_EQ(Read->GetFieldByID(Text), Long);
  EXPECT_FALSE(Read->GetModified());
  // The packed bytes must match exactly, not only the shown texts.
  EXPECT_EQ(Read->GetFields(), Task->GetFields());

  // A value emptied is gone from the row too.
  Read->SetFieldByID(Text, "");
  Read->Store(false);
  TTaskList Again(DB());
  Again.Load(QString::number(Task->GetidItem()));
  ASSERT_EQ(Again.Count(), 1);
  EXPECT_EQ(Again.Items(0)->GetFieldByID(Text), "");
  EXPECT_EQ(Again.Items(0)->GetFieldByID(CheckList), "C, A");
}

// A value cut to 65,535 bytes would lose its end unseen; the user is told instead.
TEST_F(TaskFieldTest, AValueOver65535BytesIsRefusedWithAClearMessage)
{
  TTaskList List(DB());
  TTask* Task = List.AddNew();
  // One byte per character in UTF-8, so the value is 70000 bytes long. Setting it is accepted; the
  // exception comes when the values are packed.
  Task->SetFieldByID(Text, QString(70000, u'x'));
  try
  {
    Task->GetFields();
    ADD_FAILURE() << "packed";
  }
  catch (const ETaskValueTooLong& Error)
  {
    EXPECT_TRUE(Error.Message().startsWith("T3450")) << Error.Message().toStdString();
    EXPECT_TRUE(Error.Message().contains("Notes"));
  }
  // The limit itself still fits. Text is the only field set, so its record is the first.
  Task->SetFieldByID(Text, QString(65535, u'x'));
  EXPECT_EQ(UnpackFields(Task->GetFields())[0].Value.size(), 65535);
}
}
