#include "ContactsFormFixture.h"
#include "controls/SearchEdit.h"
#include "model/types/ContactField.h"
#include "sync/threads/SyncThread.h"

#include <QScrollBar>
#include <QSet>

// What another connection changes reaches the open view through the background refresh, merged
// item by item instead of reading every contact again.
namespace
{
class ContactsFormRefreshTest : public ContactsFormTest
{
protected:
  void SetUp() override
  {
    InstallContactItemListMakers();  // as the program does at start: the refresh makes its lists so
    Other.DBParams() = DB().DBParams();
    Other.Open(DB().DatabaseName());
  }
  template <typename TCondition>
  void WaitFor(TCondition Condition)
  {
    for (int I = 0; I < 500 && !Condition(); ++I)
      QTest::qWait(10);
    WaitForFill();
  }
  QStringList SortedNames()
  {
    QStringList Names = ShownNames();
    Names.sort();
    return Names;
  }

  TDB Other;
};

TEST_F(ContactsFormRefreshTest, ChangesAndDeletionsElsewhereAreMergedWithoutReadingEveryContact)
{
  AddContact("Ann");
  AddContact("Bob");
  AddContact("Cyd");
  AddGroup("Club");
  AddGroup("Team");
  Open();
  FocusContact(IDs.at("Ann"));
  const int Loads = Form->FullLoads();
  const int TreeFills = Form->TreeFills();

  // A group deleted alone: its row goes, the tree is not filled again.
  {
    TContactList Groups(Other, 0, false, true);
    Groups.Load(QString::number(IDs.at("Team")));
    Groups.DeleteItems(QString::number(IDs.at("Team")), false, false);
  }
  WaitFor([&] { return !TreeRows().join('|').contains("Team"); });
  EXPECT_FALSE(TreeRows().join('|').contains("Team"));
  EXPECT_TRUE(TreeRows().join('|').contains("Club"));
  EXPECT_EQ(Form->TreeFills(), TreeFills);

  // One contact changed (the focused one), another deleted.
  {
    TContactList Contacts(Other);
    Contacts.Load(QString::number(IDs.at("Ann")) + u',' + QString::number(IDs.at("Bob")));
    Contacts.Items(0)->SetFieldByID(1, "Anne");
    Contacts.Items(0)->Store(false);
    Contacts.DeleteItems(QString::number(IDs.at("Bob")), false, false);
  }
  WaitFor([&] { return SortedNames() == QStringList({"Anne", "Cyd"}); });
  EXPECT_EQ(SortedNames(), QStringList({"Anne", "Cyd"}));
  EXPECT_EQ(Row(IDs.at("Bob")), nullptr);
  EXPECT_EQ(Form->FullLoads(), Loads);
  // The preview follows the focused contact's change.
  WaitFor([&] { return Form->ShownContactID() == IDs.at("Ann"); });
  EXPECT_EQ(Form->GetSelectedContact()->GetFieldByID(1), "Anne");
}

TEST_F(ContactsFormRefreshTest, ClosingTheViewCancelsItsRefreshOfTheCollectedAddresses)
{
  Open();
  const void* Collected = &Form->CollAdrs();
  {
    // Stored elsewhere: the refresh that follows finds it.
    TContactList List(Other, 0, true);
    List.AddNew()->SetFieldByID(1, "Bob");
    List.Items(0)->Store(false);
  }
  Form->DBEvent("CONTACT");
  Form.reset();
  // Cancelled, it ends without a result and frees itself; one that kept its result for the
  // view that went held its connection until the vault closed.
  TZELKItemList* Items = nullptr;
  QStringList* Deleted = nullptr;
  for (int I = 0; I < 4000 && SyncThreadCount(Collected) > 0 && !GetSyncResult(Collected, Items, Deleted); ++I)
    QTest::qWait(5);
  EXPECT_EQ(SyncThreadCount(Collected), 0);
}

TEST_F(ContactsFormRefreshTest, AFieldDefinitionAddedElsewhereReadsTheDefinitionsAndContactsFirst)
{
  AddContact("Ann");
  Open();
  const int Loads = Form->FullLoads();
  int32_t idField = 0;
  {
    TContactList Contacts(Other);
    const int Position = Contacts.GetFields().AddNewField(QStringLiteral("Shoe size"));
    ASSERT_GE(Position, 0);
    idField = Contacts.GetFields().Items(Position)->GetidField();
    Contacts.GetFields().Store(false);
    Contacts.Load(QString::number(IDs.at("Ann")));
    Contacts.Items(0)->SetFieldByID(idField, "42");
    Contacts.Items(0)->Store(false);
  }
  WaitFor([&] { return Form->FullLoads() > Loads && Form->Contacts().GetFields().FindField(idField); });
  ASSERT_NE(Form->Contacts().GetFields().FindField(idField), nullptr);
  auto* Ann = static_cast<TContact*>(Form->Contacts().FindItem(IDs.at("Ann")));
  ASSERT_NE(Ann, nullptr);
  EXPECT_EQ(Ann->GetFieldByID(idField), "42");
}
}

// Add opens the editor; the contact it stores comes back through the refresh and is the
// selected row then. Without Add, a contact stored elsewhere leaves the selection alone.
TEST_F(ContactsFormRefreshTest, TheContactStoredAfterAddIsSelectedWhenItArrives)
{
  AddContact("Ann");
  Open();
  FocusContact(IDs.at("Ann"));
  const auto StoreElsewhere = [&](const QString& Name) {
    TContactList Contacts(Other);
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, Name);
    Contact->Store(false);
    return Contact->GetidItem();
  };
  const int64_t Bob = StoreElsewhere("Bob");
  WaitFor([&] { return Row(Bob) != nullptr; });
  ASSERT_NE(Row(Bob), nullptr);
  EXPECT_EQ(Form->GetContactsSelection(false), QString::number(IDs.at("Ann")));

  int64_t Cyd = 0;
  Form->OnAddContact = [&] { Cyd = StoreElsewhere("Cyd"); };
  Form->AddAction->trigger();
  WaitFor([&] { return Row(Cyd) != nullptr && Form->GetContactsSelection(false) == QString::number(Cyd); });
  EXPECT_EQ(Form->GetContactsSelection(false), QString::number(Cyd));
}

// A merge moves, adds and drops only the rows of the contacts that changed: the list is not
// filled again, and the selection, the current row and the scroll position stay.
TEST_F(ContactsFormRefreshTest, ChangedRowsMoveInPlaceAndTheSelectionFocusAndScrollStay)
{
  QStringList Names;
  for (int I = 0; I < 60; ++I)
    Names << QStringLiteral("P%1").arg(I, 2, 10, QChar(u'0'));
  for (const QString& Name : Names)
    IDs[Name] = AddContact(Name);
  Open();
  ASSERT_EQ(ShownNames(), Names);
  SelectNames({"P10", "P11"});
  Form->ContactsVT->verticalScrollBar()->setValue(20);
  const int Scroll = Form->ContactsVT->verticalScrollBar()->value();
  ASSERT_GT(Scroll, 0);
  const int Fills = Form->FillsDone();
  const int Loads = Form->FullLoads();

  int64_t Added = 0;
  {
    TContactList Contacts(Other);
    Contacts.Load(QStringList{QString::number(IDs.at("P10")), QString::number(IDs.at("P30")),
                              QString::number(IDs.at("P55"))}
                    .join(u','));
    static_cast<TContact*>(Contacts.FindItem(IDs.at("P10")))->SetFieldByID(1, "P45a");
    static_cast<TContact*>(Contacts.FindItem(IDs.at("P10")))->Store(false);
    static_cast<TContact*>(Contacts.FindItem(IDs.at("P30")))->SetFieldByID(1, "P30b");
    static_cast<TContact*>(Contacts.FindItem(IDs.at("P30")))->Store(false);
    Contacts.DeleteItems(QString::number(IDs.at("P55")), false, false);
    TContact* New = Contacts.AddNew();
    New->SetFieldByID(1, "P50a");
    New->Store(false);
    Added = New->GetidItem();
  }
  Names.removeAll("P10");
  Names.removeAll("P55");
  Names.replace(Names.indexOf("P30"), "P30b");
  Names << "P45a" << "P50a";
  Names.sort();
  WaitFor([&] { return ShownNames() == Names; });
  EXPECT_EQ(ShownNames(), Names);
  ASSERT_NE(Row(Added), nullptr);
  EXPECT_EQ(Form->FillsDone(), Fills);
  EXPECT_EQ(Form->FullLoads(), Loads);

  QSet<int64_t> Selected;
  for (const TTreeNode* Node : Form->ContactsVT->SelectedNodes())
    Selected.insert(Node->NodeID());
  EXPECT_EQ(Selected, (QSet<int64_t>{IDs.at("P10"), IDs.at("P11")}));
  ASSERT_NE(Form->ContactsVT->FocusedNode(), nullptr);
  EXPECT_EQ(Form->ContactsVT->FocusedNode()->NodeID(), IDs.at("P10"));
  EXPECT_EQ(Form->ContactsVT->verticalScrollBar()->value(), Scroll);
}

// With a find text, a contact renamed elsewhere leaves the rows when the text no longer finds it
// and joins them where it belongs when it does now.
TEST_F(ContactsFormRefreshTest, AContactRenamedElsewhereLeavesOrJoinsTheFoundRows)
{
  for (const char* Name : {"P10", "P11", "P12", "P20", "P21"})
    IDs[Name] = AddContact(Name);
  Open();
  Form->FindCB->setText("P1");
  WaitFor([&] { return ShownNames() == QStringList({"P10", "P11", "P12"}); });
  ASSERT_EQ(ShownNames(), QStringList({"P10", "P11", "P12"}));
  const int Fills = Form->FillsDone();
  {
    TContactList Contacts(Other);
    Contacts.Load(QString::number(IDs.at("P11")) + u',' + QString::number(IDs.at("P20")));
    static_cast<TContact*>(Contacts.FindItem(IDs.at("P11")))->SetFieldByID(1, "Q11");
    static_cast<TContact*>(Contacts.FindItem(IDs.at("P11")))->Store(false);
    static_cast<TContact*>(Contacts.FindItem(IDs.at("P20")))->SetFieldByID(1, "P105");
    static_cast<TContact*>(Contacts.FindItem(IDs.at("P20")))->Store(false);
  }
  const QStringList Expected{"P10", "P105", "P12"};
  WaitFor([&] { return SortedNames() == Expected; });
  EXPECT_EQ(SortedNames(), Expected);
  EXPECT_EQ(Form->FillsDone(), Fills);
  // The joined row stands where a fill that reads everything again puts it.
  const QStringList Merged = ShownNames();
  TContactsForm::ContactsChanged = true;
  Form->UpdateContacts(QString(), false);
  WaitForFill();
  EXPECT_EQ(ShownNames(), Merged);
}
