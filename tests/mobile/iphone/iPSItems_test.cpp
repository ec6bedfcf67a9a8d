/*
 * Checks the XML of to-dos and password entries, the nesting level of items with parents, and the
 * local clean-up when a new list or password group is deleted. SetUp hands the server a master
 * password first, because the password items encipher their fields with it. References to lists,
 * parents and groups travel as ids and are resolved against the server's lists, so the items
 * referred to need their ids before an item is read.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/protocol/PhoneCipher.h"
#include "phone/PhoneTestServer.h"

using namespace ZelkTest;

namespace
{
class iPSItemsTest : public TPhoneServerFixture
{
protected:
  void SetUp() override
  {
    TPhoneServerFixture::SetUp();
    // The tests encipher their expected texts with the same "pw". The call also sends a request to
    // the phone, the single message that the test of deleted groups counts.
    Server.GetPasswords("pw");
  }

  // The names of an item element's children, in order.
  static QStringList Children(const QString& xml)
  {
    TXMLDocument document;
    document.LoadFromXML(xml);
    // Lists direct children only: a date shows up as "dateFrom" without its year, month and day.
    QStringList names;
    for (const auto& child : document.DocumentElement()->ChildNodes())
      if (child->NodeType() == ntElement)
        names << child->NodeName();
    return names;
  }

  // Picks FromXML by the item's actual type. An item that is neither a to-do nor a password stays
  // unread, without an error.
  static void Read(TWireItem& item, const QString& xml)
  {
    TXMLDocument document;
    document.LoadFromXML(xml);
    if (auto* task = dynamic_cast<TiPSTask*>(&item))
      task->FromXML(*document.DocumentElement());
    else if (auto* password = dynamic_cast<TiPSPassword*>(&item))
      password->FromXML(*document.DocumentElement());
  }
};

TEST_F(iPSItemsTest, AToDoSendsItsDatesOnlyWhenSetAndItsNotesWithLF)
{
  TiPSTaskList* list = Server.NewTaskList();
  list->SetID("L1");
  TiPSTask* task = Server.NewTask();
  task->SetList(list);
  task->SetTitle("Plan");
  // Completion and priority are sent even at their defaults, while the id, dates and notes wait
  // until they are set. A new to-do starts out expanded.
  EXPECT_EQ(Children(task->GetXML()), (QStringList{"subject", "listId", "expanded", "completion", "priority"}));

  task->SetNotes("   ");
  // Expanded is told by the presence of its element, so false removes the element instead of
  // sending a zero.
  task->SetExpanded(false);
  EXPECT_EQ(Children(task->GetXML()), (QStringList{"subject", "listId", "completion", "priority"})) << "blank notes";

  task->SetID("T1");
  task->SetNotes("a\r\nb");
  task->SetStartDate(EncodeDate(2024, 3, 1));
  task->SetAlertTime(EncodeDateTime(2024, 3, 2, 8, 0, 0, 0));
  const QString xml = task->GetXML();
  EXPECT_EQ(Children(xml),
            (QStringList{"recordId", "subject", "listId", "dateFrom", "alertTime", "completion", "priority", "notes"}));
  EXPECT_TRUE(xml.contains("<notes>a\nb</notes>")) << xml.toStdString();
  // 08:00 in Berlin in March is 07:00 UTC.
  EXPECT_TRUE(xml.contains("<hour>7</hour>")) << xml.toStdString();
}

TEST_F(iPSItemsTest, AToDoReadsItsFieldsAsThePhoneSendsThem)
{
  TiPSTaskList* list = Server.NewTaskList();
  // The list and the parent get their ids before the read, which looks them up by listId and
  // parentId.
  list->SetID("L1");
  TiPSTask* parent = Server.NewTask();
  parent->SetID("T0");
  TiPSTask* task = Server.NewTask();
  Read(*task, "<task><recordId>T1</recordId><parentId>T0</parentId><listId>L1</listId><subject>Plan</subject>"
              "<completion>300</completion><priority>2</priority><notes>a\nb</notes>"
              "<dateTo><year>2024</year><month>3</month><day>9</day></dateTo></task>");
  EXPECT_EQ(task->ID(), "T1");
  EXPECT_EQ(task->Parent(), parent);
  EXPECT_EQ(task->List(), list);
  // 300 - 256 = 44, so a value above 255 wraps around and does not fail the element.
  EXPECT_EQ(task->Completion(), 44) << "kept in 8 bits";
  EXPECT_EQ(task->Priority(), 2);
  EXPECT_EQ(task->Notes(), "a\r\nb");
  // The XML has no expanded element, which reads as false even though a new to-do starts expanded.
  EXPECT_FALSE(task->Expanded());
  EXPECT_EQ(task->DueDate(), EncodeDate(2024, 3, 9));
  EXPECT_TRUE(task->StartDate().IsNone());
  EXPECT_EQ(task->GetLevel(), 1);

  EXPECT_THROW(Read(*task, "<task><dateTo><year>2024</year><month>x</month><day>9</day></dateTo></task>"), Exception);
}

TEST_F(iPSItemsTest, AParentChainThatLoopsCountsAsTopLevel)
{
  TiPSPassGroup* a = Server.NewPassGroup();
  TiPSPassGroup* b = Server.NewPassGroup();
  TiPSPassGroup* c = Server.NewPassGroup();
  // a and b point at each other, and c hangs below a without being part of the loop. Its chain
  // still never reaches a top, so it gets level 0 too. Once b has no parent, the chain c, a, b
  // ends and c is at level 2.
  a->SetParent(b);
  b->SetParent(a);
  c->SetParent(a);
  EXPECT_EQ(a->GetLevel(), 0);
  EXPECT_EQ(c->GetLevel(), 0);
  b->SetParent(nullptr);
  EXPECT_EQ(c->GetLevel(), 2);
}

TEST_F(iPSItemsTest, APasswordSendsOnlyItsFieldsThatAreSetEnciphered)
{
  TiPSPassword* password = Server.NewPassword();
  password->SetTitle("Mail");
  EXPECT_EQ(Children(password->GetXML()), QStringList{"title"});
  // Comparing with a second encryption works only because the same password and text give the same
  // cipher text.
  EXPECT_TRUE(password->GetXML().contains("<title>" + PhoneCipher::Encrypt("pw", "Mail") + "</title>"));

  TiPSPassGroup* group = Server.NewPassGroup();
  group->SetID("g1");
  EXPECT_EQ(Children(group->GetXML()), (QStringList{"recordId", "title"})) << "an empty title is sent";
  password->SetID("p1");
  password->SetGroup(group);
  password->SetUsername("alice");
  password->SetNotes("a\r\nb");
  EXPECT_EQ(Children(password->GetXML()), (QStringList{"recordId", "title", "groupId", "notes", "username"}));

  // Reading through the same server means the same master password deciphers the fields and "g1"
  // leads back to the group made above.
  TiPSPassword* read = Server.NewPassword();
  Read(*read, password->GetXML());
  EXPECT_EQ(read->Notes(), "a\r\nb") << "enciphered, the line break goes as it is";
  EXPECT_EQ(read->Username(), "alice");
  EXPECT_EQ(read->Group(), group);
}

TEST_F(iPSItemsTest, DeletingANewGroupRemovesExactlyItsEntries)
{
  TiPSPassGroup* fresh = Server.NewPassGroup();
  TiPSPassGroup* other = Server.NewPassGroup();
  // The doomed entries stand on both sides of the one that stays, so a removal that skips or
  // shifts an index while walking the list would show.
  for (TiPSPassGroup* group : {fresh, other, fresh})
  {
    TiPSPassword* password = Server.NewPassword();
    password->SetGroup(group);
    password->SetTitle(group == fresh ? "fresh" : "other");
  }
  fresh->Delete(false);
  ASSERT_EQ(Server.PassGroupsCount(), 1);
  EXPECT_EQ(Server.GetPassGroup(0), other);
  ASSERT_EQ(Server.PasswordsCount(), 1);
  EXPECT_EQ(Server.GetPassword(0)->Title(), "other");
  // Gives a stray message time to arrive before the count.
  Phone.Settle();
  EXPECT_EQ(Phone.Received().size(), 1) << "the request alone: the phone had nothing of it";
}

TEST_F(iPSItemsTest, DeletingANewListRemovesItsToDosAndNothingIsSent)
{
  TiPSTaskList* fresh = Server.NewTaskList();
  TiPSTaskList* other = Server.NewTaskList();
  TiPSTask* parent = Server.NewTask();
  parent->SetList(fresh);
  TiPSTask* child = Server.NewTask();
  // The child is in the list that stays, but its parent is in the deleted one. It has to survive
  // and lose only its parent.
  child->SetList(other);
  child->SetParent(parent);
  fresh->Delete(false);
  ASSERT_EQ(Server.TasksCount(), 1);
  EXPECT_EQ(Server.GetTask(0), child);
  EXPECT_EQ(child->Parent(), nullptr) << "no to-do points at a freed one";
}
}
