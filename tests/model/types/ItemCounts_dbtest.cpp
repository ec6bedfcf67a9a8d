/*
 * Compares the item count functions with rows inserted by plain SQL. The Add helpers write
 * contacts, events, to-dos and group memberships straight into their tables, which lets a test
 * choose status, account and category freely. Each test mixes rows that should count with near
 * misses, such as trashed or collected ones, and then asks for the totals. Ids come from CreateID,
 * so the rows of one test do not collide.
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "foundation/core/ItemID.h"
#include "model/items/ItemType.h"
#include "model/types/ItemCounts.h"

using namespace ZelkTest;

// The counts beside categories, contact groups, accounts and password groups: active items
// only, and only those the connected user may read.
namespace
{
class ItemCountTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  void Run(const QString& SQLText) { DB().ExecSQLStrings(1, SQLText, false); }
  // CollAdr 1 makes the row a collected address, and Status 1 puts it in the trash.
  int64_t AddContact(int32_t idAccount, int CollAdr, int Status = 0)
  {
    const int64_t id = CreateID(itContact);
    Run(QString("insert into Contacts (idContact,idAccount,ReadAccess,WriteAccess,idCreator,idEditor,Status,CollAdr) "
                "values(%1,%2,-1,-1,1,1,%3,%4)")
          .arg(id)
          .arg(idAccount)
          .arg(Status)
          .arg(CollAdr));
    return id;
  }
  void AddTask(int32_t Category, int Status = 0)
  {
    Run(QString("insert into Tasks (idTask,ReadAccess,WriteAccess,idCreator,idEditor,Status,Category) "
                "values(%1,-1,-1,1,1,%2,%3)")
          .arg(CreateID(itTask))
          .arg(Status)
          .arg(Category));
  }
  // Makes a list for each to-do, so that idList points to an existing row.
  void AddToDo(int32_t Category)
  {
    const int64_t List = CreateID(itToDoList);
    Run(QString("insert into ToDoLists (idToDoList,idAccount,ReadAccess,WriteAccess,idEditor,Name) "
                "values(%1,1,-1,-1,1,'l')")
          .arg(List));
    Run(QString("insert into ToDos (idToDo,ReadAccess,WriteAccess,idCreator,idEditor,Status,Category,idList) "
                "values(%1,-1,-1,1,1,0,%2,%3)")
          .arg(CreateID(itToDo))
          .arg(Category)
          .arg(List));
  }
  // Contact groups and password groups share this table: idTask takes the group's id and idContact
  // the member's, whatever kind of item the member is.
  void AddMember(int64_t idGroup, int64_t idMember)
  {
    Run(QString("insert into Assignees (idTask,idContact) values(%1,%2)").arg(idGroup).arg(idMember));
  }

  TModelTestVault Vault;
};
}

TEST_F(ItemCountTest, CategoriesCountEventsAndToDosTheTaskCountOnlyActiveEvents)
{
  AddTask(5);
  AddTask(5);
  AddTask(5, 1);  // in the trash
  AddTask(6);
  AddToDo(5);
  // Three events, the trashed one among them, and one to-do make 4; the event count below drops
  // the trashed event and the to-do and gives 2.
  EXPECT_EQ(GetCategoryItemCount(DB(), 5), 4);  // the stored procedure counts every row
  EXPECT_EQ(GetTaskCategoryItemCount(DB(), 5), 2);
  EXPECT_EQ(GetTaskCategoryItemCount(DB(), 6), 1);
  EXPECT_EQ(GetCategoryItemCount(DB(), 7), 0);
  EXPECT_EQ(GetTaskCategoryItemCount(DB(), 7), 0);
}

TEST_F(ItemCountTest, ContactGroupsAndAccountsCountActiveContacts)
{
  const int64_t Group = CreateID(itContGroup);
  AddMember(Group, AddContact(1, 0));
  AddMember(Group, AddContact(1, 0));
  AddMember(Group, AddContact(1, 0, 1));  // in the trash
  AddContact(2, 0);
  AddContact(1, 1);
  AddContact(2, 1);
  // Three members less the trashed one leave 2.
  EXPECT_EQ(GetContGroupItemCount(DB(), Group), 2);
  EXPECT_EQ(GetContGroupItemCount(DB(), Group + 1), 0);
  // Account 1 has four contacts, of which one is trashed and one collected, so 2 remain.
  EXPECT_EQ(GetContAccountItemCount(DB(), 1, false), 2);
  EXPECT_EQ(GetContAccountItemCount(DB(), 2, false), 1);
  // Collected addresses are counted together, whatever their account.
  EXPECT_EQ(GetContAccountItemCount(DB(), 1, true), 2);
}

TEST_F(ItemCountTest, PasswordGroupsCountActiveMembersAndGroupZeroEveryActiveEntry)
{
  const int64_t Group = CreateID(itPassGroup);
  auto Entry = [&](const QString& Subject, int Status = 0) {
    TEntryRow Row;
    Row.Subject = Subject;
    Row.Status = Status;
    return AddEntryRow(DB(), Row);
  };
  const int64_t A = Entry("a");
  const int64_t B = Entry("b");
  const int64_t C = Entry("c", 1);  // in the trash
  Entry("d");
  for (int64_t Member : {A, B, C})
    AddMember(Group, Member);
  EXPECT_EQ(GetPassGroupItemCount(DB(), Group), 2);
  // Group 0 stands for no particular group: a, b and the ungrouped d count, the trashed c does
  // not.
  EXPECT_EQ(GetPassGroupItemCount(DB(), 0), 3);
  EXPECT_EQ(GetPassGroupItemCount(DB(), Group + 1), 0);
}
