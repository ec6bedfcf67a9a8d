#include "app/contacts/ContactsForm.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "ContactsServerFixture.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

// The contacts view on a vault the Firebird server serves while another program changes it: what
// that program commits reaches the open view through the vault's alerts and the background
// refresh, merged row by row.
namespace
{
using namespace ZelkTest;

class ContactsFormRefreshServerTest : public TContactsServerSuite
{
protected:
  void SetUp() override
  {
    TContactsServerSuite::SetUp();
    InstallContactItemListMakers();
    OpenServed();
    FVault = DB().DatabaseName();
  }
  void TearDown() override
  {
    Form.reset();
    TContactsServerSuite::TearDown();
  }
  int64_t AddContact(const QString& Name)
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, Name);
    Contact->Store(false);
    return Contact->GetidItem();
  }
  int64_t AddGroup(const QString& Name, const QList<int64_t>& Members)
  {
    TContactList Groups(DB(), 0, false, true);
    auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
    Group->SetFieldByID(80, Name);
    Group->Store(false);
    for (const int64_t Member : Members)
      Group->AddContact(QString::number(Member));
    Group->StoreContacts(false);
    return Group->GetidItem();
  }
  void Show()
  {
    Form = std::make_unique<TContactsForm>(DB());
    Form->resize(900, 600);
    Form->show();
    Form->UpdateData();
    ASSERT_TRUE(WaitUntil([&] { return !Form->Loading(); }, 10000));
    // The refreshes the show starts are over before the other program writes.
    QTest::qWait(300);
    ASSERT_TRUE(WaitUntil([&] { return !Form->Loading(); }, 10000));
    std::unique_ptr<TDB> Writer = CreateDB(DB());
    ArmEventAlerts(dynamic_cast<TDatabase&>(DB()), *Writer);
  }
  // The other program's steps, each committed on its own.
  void WriteElsewhere(const QStringList& Steps)
  {
    QProcess Writer;
    Writer.setProcessChannelMode(QProcess::MergedChannels);
    Writer.start(RuntimePath("zelk_contacts_writer"),
                 QStringList{FVault, "SYSDBA", TFirebirdServer::SYSDBAPassword} + Steps);
    // Served by the event loop meanwhile: the view's alerts arrive while it writes.
    ASSERT_TRUE(WaitUntil([&] { return Writer.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(Writer.exitCode(), 0) << Writer.readAll().toStdString();
  }
  QStringList Names()
  {
    QStringList Result;
    for (const auto& Node : Form->ContactsVT->Model().Root().Children)
      if (Node->Kind == 0)
        Result << static_cast<TContact*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(1);
    Result.sort();
    return Result;
  }
  QStringList Groups()
  {
    QStringList Result;
    Form->GroupsVT->Model().ForEachNode([&](TTreeNode& Node) {
      if (Node.Kind != TContactsForm::AddGroupKind)
        Result << Form->GroupsVT->Model().OnGetText(Node, 0);
    });
    return Result;
  }

  QString FVault;
  std::unique_ptr<TContactsForm> Form;
};
}

TEST_F(ContactsFormRefreshServerTest, AnotherProgramsChangesAndDeletionsAreMergedWithoutReadingEverything)
{
  const int64_t Ann = AddContact("Ann");
  const int64_t Bob = AddContact("Bob");
  AddContact("Cyd");
  AddGroup("Club", {Ann});
  const int64_t Team = AddGroup("Team", {Bob});
  Show();
  ASSERT_EQ(Names(), (QStringList{"Ann", "Bob", "Cyd"}));
  ASSERT_TRUE(Groups().join('|').contains("Team"));
  const int Loads = Form->FullLoads();
  const int TreeFills = Form->TreeFills();

  // Deletions alone: the rows go, nothing is read in full and the tree is not filled again.
  WriteElsewhere({"delete:" + QString::number(Bob), "delete-group:" + QString::number(Team)});
  EXPECT_TRUE(WaitUntil([&] { return Names() == QStringList({"Ann", "Cyd"}) && !Groups().join('|').contains("Team"); },
                        10000))
    << Names().join(',').toStdString() << " / " << Groups().join(',').toStdString();
  EXPECT_TRUE(Groups().join('|').contains("Club"));
  EXPECT_EQ(Form->TreeFills(), TreeFills);
  EXPECT_EQ(Form->FullLoads(), Loads);

  // A change: the row shows the new name, still without a full read.
  WriteElsewhere({"rename:" + QString::number(Ann) + ":Anne"});
  EXPECT_TRUE(WaitUntil([&] { return Names() == QStringList({"Anne", "Cyd"}); }, 10000))
    << Names().join(',').toStdString();
  EXPECT_EQ(Form->FullLoads(), Loads);
}

TEST_F(ContactsFormRefreshServerTest, AFieldDefinitionAnotherProgramAddsIsReadWithTheContactsFirst)
{
  const int64_t Ann = AddContact("Ann");
  Show();
  const int Loads = Form->FullLoads();
  WriteElsewhere({"add-field:Shoe size:" + QString::number(Ann) + ":42"});
  int32_t idField = 0;
  EXPECT_TRUE(WaitUntil(
    [&] {
      const TContactFieldList& Fields = Form->Contacts().GetFields();
      for (int I = 0; I < Fields.Count(); ++I)
        if (Fields.Items(I)->GetName() == "Shoe size")
          idField = Fields.Items(I)->GetidField();
      return idField != 0 && !Form->Loading() && Form->FullLoads() > Loads;
    },
    10000));
  ASSERT_NE(idField, 0);
  auto* Shown = static_cast<TContact*>(Form->Contacts().FindItem(Ann));
  ASSERT_NE(Shown, nullptr);
  EXPECT_EQ(Shown->GetFieldByID(idField), "42");
}
