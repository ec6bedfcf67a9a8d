/*
 * Checks IsEmptyField against a real vault. NewField stores a field definition and hands back its
 * id, StoreContact writes a contact or group holding a value under that id, and the tests then ask
 * a field list whether the id is still unused. The definition has to be stored first, as the
 * values refer to it by id. The vault lives as long as one test, so the rows of one table case are
 * still there when the next one runs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/ContactList.h"
#include "model/types/FieldUse.h"
#include "model/types/TaskField.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

// Whether a field definition holds values anywhere in the vault: in every kind of stored row,
// not only in the contacts a list shows.
namespace
{
class FieldUseTest : public ::testing::Test
{
public:
  TDB& DB() { return FVault.DB(); }
  // A stored user text field of contacts (or groups); its id.
  int32_t NewField(bool Group)
  {
    TContactFieldList Fields(DB(), Group);
    // AddField gives the position of the new field, not its id, so the id is fetched through
    // Items.
    const int32_t id = Fields.Items(Fields.AddField("Shoe size", ftText))->GetidField();
    Fields.Store(false);
    return id;
  }
  int64_t StoreContact(int32_t idField, const QString& Value, bool Collected = false, bool Group = false)
  {
    TContactList Contacts(DB(), 0, Collected, Group);
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(Group ? 80 : 1, "Ada");
    Contact->SetFieldByID(idField, Value);
    Contact->Store(false);
    return Contact->GetidItem();
  }

  TTestLanguage FLanguage{226};
  TScopedAccessState FAccess;
  TModelTestVault FVault;
};
}

TEST_F(FieldUseTest, EveryStoredContactRowCounts)
{
  const struct
  {
    const char* Name;
    std::function<void(FieldUseTest&, int32_t)> Fill;
    bool Empty;
  } cases[] = {
    {"no contact", [](FieldUseTest&, int32_t) {}, true},
    {"only blanks", [](FieldUseTest& T, int32_t id) { T.StoreContact(id, "   "); }, true},
    {"a regular contact", [](FieldUseTest& T, int32_t id) { T.StoreContact(id, "42"); }, false},
    {"a collected address", [](FieldUseTest& T, int32_t id) { T.StoreContact(id, "42", true); }, false},
    {"a trashed contact",
     [](FieldUseTest& T, int32_t id) {
       // The contact is stored while this argument is evaluated, so its row exists before the
       // update puts it in the trash.
       T.DB().ExecWriteSQL(1, "update Contacts set Status=1 where idContact=:P0", T.StoreContact(id, "42"), false);
     },
     false},
    {"a previous version only",
     [](FieldUseTest& T, int32_t id) {
       // The second store blanks the value in the current row, so "42" survives only in the
       // version kept from the first store. The field must still count as used.
       const int64_t Stored = T.StoreContact(id, "42");
       TContactList Contacts(T.DB());
       Contacts.Load(QString::number(Stored));
       Contacts.Items(0)->SetFieldByID(id, QString());
       Contacts.Items(0)->Store(false);
     },
     false},
  };
  for (const auto& Case : cases)
  {
    SCOPED_TRACE(Case.Name);
    // A new field for each case keeps the contacts left by earlier cases from deciding this one.
    const int32_t id = NewField(false);
    Case.Fill(*this, id);
    TContactFieldList Fields(DB(), false);
    EXPECT_EQ(IsEmptyField(Fields, id), Case.Empty);
    // Another field of the same contacts stays empty.
    EXPECT_TRUE(IsEmptyField(Fields, id + 1));
  }
}

TEST_F(FieldUseTest, GroupAndToDoFieldsAreLookedForInTheirOwnRows)
{
  const int32_t Contact = NewField(false);
  const int32_t Group = NewField(true);
  StoreContact(Group, "7", false, true);
  // The value sits in a group row under the group field's id, so the contact list finds nothing
  // for that id while the group list does.
  EXPECT_TRUE(IsEmptyField(TContactFieldList(DB(), false), Group));
  EXPECT_FALSE(IsEmptyField(TContactFieldList(DB(), true), Group));
  EXPECT_TRUE(IsEmptyField(TContactFieldList(DB(), true), Contact));

  TTaskFieldList ToDoFields(DB(), itToDo);
  const int32_t ToDoField = ToDoFields.Items(ToDoFields.AddNewField("Effort"))->GetidField();
  ToDoFields.Store(false);
  // The definition alone is no use of the field; it takes the to-do stored below to make it count.
  EXPECT_TRUE(IsEmptyField(ToDoFields, ToDoField));
  TToDoList ToDos(DB());
  TToDo* ToDo = ToDos.AddNew();
  ToDo->SetTitle("Paint");
  ToDo->SetFieldByID(ToDoField, "3 days");
  ToDo->Store(false);
  EXPECT_FALSE(IsEmptyField(TTaskFieldList(DB(), itToDo), ToDoField));
}
