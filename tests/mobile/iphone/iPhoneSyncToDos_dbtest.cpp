/*
 * Checks how to-dos and their lists travel between the desktop and a scripted phone: parents,
 * priorities, lists, completion and a broken connection. A typical test stores desktop to-dos,
 * hands a page of phone tasks to the fixture's Exchange, and then looks at the pushes the phone
 * received and at the rows and sync records in the vault. The page names a list "Home", which
 * SetUp also creates on the desktop, so that tasks of both sides meet in one list. Tests that run
 * two exchanges depend on the records the first one left or rolled back.
 */
#include "PhoneKindsFixture.h"

#include "foundation/db/DB.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"

using namespace ZelkTest;

namespace
{
class iPhoneSyncToDosTest : public TPhoneKindsFixture
{
protected:
  void SetUp() override
  {
    TPhoneKindsFixture::SetUp();
    TToDoListInfoList lists(Vault.DB());
    lists.LoadAccount(1);
    TTreeInfo* home = lists.AddNew();
    home->SetName("Home");
    lists.Store(false);
    // The id is read after the store, and StoreToDo puts the to-dos into this list.
    HomeList = static_cast<int32_t>(home->FidItem);
  }

  // A to-dos page: the list "Home" (L1) and the tasks' elements.
  static QString Page(const QString& Tasks)
  {
    return "<command><type>8</type><id>0</id><taskLists><taskList><recordId>L1</recordId><title>Home</title>"
           "</taskList></taskLists><tasks>" +
           Tasks + "</tasks></command>";
  }

  // Stores the new to-do at once, so that its FidItem can serve as the Parent of the next call, as
  // "Move" does for "Pack". A Parent of 0 makes a top-level to-do.
  TToDo* StoreToDo(TToDoList& ToDos, const QString& Title, int64_t Parent = 0, int Priority = 0)
  {
    TToDo* todo = ToDos.AddNew();
    todo->SetidList(HomeList);
    todo->SetTitle(Title);
    todo->SetidParent(Parent);
    todo->FPriority = static_cast<int8_t>(Priority);
    todo->Store(false);
    return todo;
  }

  // The task elements the phone received, each as its subject and the texts of one child.
  static std::map<QString, QString> Sent(const QStringList& Messages, const QString& Child)
  {
    std::map<QString, QString> result;
    for (const QString& message : Pushes(Messages, 10))
      for (const QString& task : message.split("<task>").mid(1))
        result[ElementTexts(task, "subject").value(0)] = ElementTexts(task, Child).value(0);
    return result;
  }

  int32_t HomeList = 0;
};

TEST_F(iPhoneSyncToDosTest, ANewChildGoesAfterItsParentWithTheParentsNewPhoneId)
{
  TToDoList todos(Vault.DB());
  TToDo* parent = StoreToDo(todos, "Move");
  StoreToDo(todos, "Pack", parent->FidItem);
  const QStringList messages = Exchange(ItemTypeBit(itToDo), {{9, Page("")}});

  // Each to-do alone, at once, the parent first.
  QStringList subjects, parents;
  for (const QString& message : Pushes(messages, 10))
    if (message.contains("<task>"))
    {
      subjects << ElementTexts(message, "subject");
      parents << ElementTexts(message, "parentId").value(0);
    }
  ASSERT_EQ(subjects, (QStringList{"Move", "Pack"}));
  const QString moveOp =
    ElementTexts(Pushes(messages, 10).filter("<subject>Move</subject>").value(0), "opNum").value(0);
  // The parent has no parentId, which reads as an empty text. The child names the id the phone
  // gave to "Move", built from the push's operation number: for opNum 7 it would be "n7". This
  // works only if the parent's status came back before the child was sent.
  EXPECT_EQ(parents, (QStringList{"", "n" + moveOp}));
  EXPECT_EQ(ElementTexts(Pushes(messages, 10).filter("<subject>Move</subject>").value(0), "listId"), QStringList{"L1"})
    << "the list paired by its name";
  EXPECT_EQ(Records(TiPhoneSync::ToDosKind), 2);
  EXPECT_EQ(Records(TiPhoneSync::ToDoListsKind),
            Vault.DB().ReadFieldAsInteger("select count(*) from ToDoListEditView where idAccount=1"));
}

TEST_F(iPhoneSyncToDosTest, PrioritiesMapBetweenThePhonesThreeAndTheDesktopsLevels)
{
  TToDoList todos(Vault.DB());
  // The titles carry the desktop level, so each expectation below can be read from its key. The
  // phone has just 1, 0 and -1 for these five levels.
  for (const auto& [title, priority] :
       std::vector<std::pair<QString, int>>{{"d3", 3}, {"d4", 4}, {"d2", 2}, {"d-1", -1}, {"d0", 0}})
    StoreToDo(todos, title, 0, priority);
  QString tasks;
  for (const auto& [title, priority] : std::vector<std::pair<QString, int>>{{"p1", 1}, {"p-1", -1}, {"p0", 0}})
    tasks += QStringLiteral("<task><recordId>T%1</recordId><listId>L1</listId><subject>%1</subject>"
                            "<priority>%2</priority></task>")
               .arg(title)
               .arg(priority);
  const QStringList messages = Exchange(ItemTypeBit(itToDo), {{9, Page(tasks)}});

  const std::map<QString, QString> sent = Sent(messages, "priority");
  // Levels 3 and 2 both become the phone's 1, while 4 becomes 0 like the level 0 itself. The
  // mapping therefore loses detail on the way out.
  EXPECT_EQ(sent.at("d3"), "1");
  EXPECT_EQ(sent.at("d4"), "0");
  EXPECT_EQ(sent.at("d2"), "1");
  EXPECT_EQ(sent.at("d-1"), "-1");
  EXPECT_EQ(sent.at("d0"), "0");
  TToDoList after(Vault.DB());
  after.LoadAccount(1);
  std::map<QString, int> local;
  for (int i = 0; i < after.Count(); ++i)
    local[after.Items(i)->GetTitle()] = after.Items(i)->FPriority;
  // The phone's 1 comes back as level 2, so a desktop level of 3 can't be restored from the
  // phone's value alone.
  EXPECT_EQ(local.at("p1"), 2);
  EXPECT_EQ(local.at("p-1"), -1);
  EXPECT_EQ(local.at("p0"), 0);
}

TEST_F(iPhoneSyncToDosTest, APhoneTaskWithoutAPairedListLandsInTheDefaultList)
{
  const QStringList messages =
    Exchange(ItemTypeBit(itToDo),
             {{9, Page("<task><recordId>T1</recordId><listId>gone</listId><subject>Loose</subject></task>")}});
  TToDoList todos(Vault.DB());
  todos.LoadAccount(1);
  ASSERT_EQ(todos.Count(), 1);
  EXPECT_EQ(todos.Items(0)->GetTitle(), "Loose");
  EXPECT_EQ(todos.Items(0)->GetidList(), GetDefaultToDoList(Vault.DB(), 1, false));
  EXPECT_EQ(Records(TiPhoneSync::ToDosKind), 1);
}

TEST_F(iPhoneSyncToDosTest, APhoneThatLeavesWhileAToDoIsStoredKeepsNothingAndTheNextRunCompletes)
{
  TToDoList todos(Vault.DB());
  StoreToDo(todos, "Desk");
  const QString page = Page("<task><recordId>T1</recordId><listId>L1</listId><subject>Phone</subject></task>");
  // The connection ends at the first push with a task. Pushes without one are answered normally,
  // so the lists get through before the break and their records have something to roll back.
  OnPush = [](TScriptedPhone& phone, const QString& message, std::vector<TScriptedPhone::TStatus>& statuses) {
    if (message.contains("<task>"))
      phone.Disconnect();
    else
      phone.Send(TScriptedPhone::Statuses(10, statuses));
  };
  // Starts as true, so the check below passes only if Exchange itself reports the unfinished run.
  bool done = true;
  Exchange(ItemTypeBit(itToDo), {{9, page}}, &done);
  EXPECT_FALSE(done);
  EXPECT_EQ(Records(TiPhoneSync::ToDosKind), 0) << "no record of an empty id";
  EXPECT_EQ(Records(TiPhoneSync::ToDoListsKind), 0) << "the lists' records roll back with the rest";
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from ToDoEditView where Title='Phone'"), 0);

  // With the hook gone, the same page is exchanged again to the end. "Desk" and "Phone" give two
  // records, and a single "Phone" row shows that the broken run left no duplicate.
  OnPush = nullptr;
  Exchange(ItemTypeBit(itToDo), {{9, page}});
  EXPECT_EQ(Records(TiPhoneSync::ToDosKind), 2);
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from ToDoEditView where Title='Phone'"), 1);
}
}

namespace
{
TEST_F(iPhoneSyncToDosTest, ATaskWithAParentIsNotTheSameAsATopLevelToDo)
{
  TToDoList todos(Vault.DB());
  StoreToDo(todos, "Plan");
  Exchange(ItemTypeBit(itToDo),
           {{9, Page("<task><recordId>T0</recordId><listId>L1</listId><subject>Root</subject></task>"
                     "<task><recordId>T1</recordId><listId>L1</listId><parentId>T0</parentId><subject>Plan</subject>"
                     "</task>")}});
  // The desktop's "Plan" has no parent and the phone's is a child of "Root", so equal titles must
  // not pair them. Both remain, and together with "Root" they make three records.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from ToDoEditView where Title='Plan'"), 2);
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from ToDoEditView where Title='Plan' and idParent<>0"), 1);
  EXPECT_EQ(Records(TiPhoneSync::ToDosKind), 3);
}

TEST_F(iPhoneSyncToDosTest, APhoneCompletionOfZeroLeavesANoneAloneAndResetsAPartOne)
{
  TToDoList todos(Vault.DB());
  StoreToDo(todos, "A");
  TToDo* b = StoreToDo(todos, "B");
  // StoreToDo has already stored the item, so the changed completion needs a store of its own. "A"
  // keeps the completion it was created with.
  b->SetCompletion(40);
  todos.Store(false);
  const QDateTime paired = Clock.CurrentDateTime();
  auto page = [&](const QDateTime& updated) {
    QString tasks;
    for (const char* title : {"A", "B"})
      tasks += QStringLiteral("<task><recordId>T%1</recordId><listId>L1</listId><subject>%1</subject>"
                              "<completion>0</completion>")
                 .arg(title) +
               Stamp("updated", updated) + "</task>";
    return Page(tasks);
  };
  // The first exchange pairs the two tasks by their equal content, with the phone's stamp at the
  // current moment of the test clock.
  Exchange(ItemTypeBit(itToDo), {{9, page(paired)}});
  ASSERT_EQ(Records(TiPhoneSync::ToDosKind), 2) << "paired as equal";
  // The clock moves 60 seconds on and the phone's stamp only 30, so the tasks are newer than the
  // first exchange without lying in the future.
  Clock.Set(paired.addSecs(60));
  Exchange(ItemTypeBit(itToDo), {{9, page(paired.addSecs(30))}});
  TToDoList after(Vault.DB());
  after.LoadAccount(1);
  std::map<QString, int> completion;
  for (int i = 0; i < after.Count(); ++i)
    completion[after.Items(i)->GetTitle()] = after.Items(i)->FCompletion;
  // The phone sends 0 for both. "A" stays at -1, its value for no completion, while the 40 of "B"
  // is a real difference and becomes 0.
  EXPECT_EQ(completion.at("A"), -1);
  EXPECT_EQ(completion.at("B"), 0);
}
}
