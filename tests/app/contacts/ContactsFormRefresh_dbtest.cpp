#include "ContactsFormFixture.h"
#include "model/types/ContactField.h"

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
