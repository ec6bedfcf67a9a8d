#pragma once

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "app/contacts/ContactsForm.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/Account.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The contacts view over a test vault, with helpers that add accounts, contacts and groups and
// read the two trees back.
namespace
{
using namespace ZelkTest;

constexpr int32_t CityField = 3;

class ContactsFormTest : public ::testing::Test
{
protected:
  ContactsFormTest()
  {
    Params::ResetParams();
    TContactsForm::FillPauseMs = 200;
    TContactsForm::CustomizedHidden = TContactsForm::CustomizedPinned = false;
  }
  ~ContactsFormTest() override
  {
    Form.reset();
    TDBEvents::DoEvent(dbeAfterClose);
  }

  TDB& DB() { return Vault.DB(); }
  void AddAccount(int32_t id, const QString& Name)
  {
    TAccountList Accounts(DB(), itContact);
    Accounts.Load();
    TAccount* Account = Accounts.AddNew();
    Account->FidAccount = id;
    Account->SetName(Name);
    Accounts.Store(false);
  }
  int64_t AddContact(const QString& Name, int32_t idAccount = 1, const QString& City = QString())
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, Name);
    if (!City.isEmpty())
      Contact->SetFieldByID(CityField, City);
    Contact->SetidAccount(idAccount);
    Contact->Store(false);
    return IDs[Name] = Contact->GetidItem();
  }
  int64_t AddGroup(const QString& Name, int32_t idAccount = 1, int64_t idParent = 0, const QStringList& Members = {})
  {
    TContactList Groups(DB(), 0, false, true);
    auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
    Group->SetFieldByID(80, Name);
    Group->SetidAccount(idAccount);
    Group->FidParent = idParent;
    Group->Store(false);
    for (const QString& Member : Members)
      Group->AddContact(QString::number(IDs.at(Member)));
    Group->StoreContacts(false);
    return IDs[Name] = Group->GetidItem();
  }
  void Open()
  {
    Form = std::make_unique<TContactsForm>(DB());
    Form->OnStatusText = [this](int Panel, const QString& Text) { Status[Panel] = Text; };
    Form->resize(1000, 600);
    Form->show();
    Form->UpdateData();
    WaitForFill();
  }
  // Opened as the active window, so that the lists take the keyboard.
  void OpenActive()
  {
    Open();
    Form->activateWindow();
    QApplication::setActiveWindow(Form.get());
    QTest::qWait(20);
  }
  void WaitForFill()
  {
    for (int I = 0; I < 2000 && Form->Loading(); ++I)
      QTest::qWait(5);
    ASSERT_FALSE(Form->Loading());
  }
  // The groups tree as text: one line per row, indented two blanks per level.
  QStringList TreeRows()
  {
    QStringList Rows;
    Form->GroupsVT->Model().ForEachNode([&](TTreeNode& Node) {
      int Level = 0;
      for (const TTreeNode* Up = Node.Parent; Up && Up->Parent; Up = Up->Parent)
        ++Level;
      QString Text =
        Node.Kind == TContactsForm::AddGroupKind ? QStringLiteral("+") : Form->GroupsVT->Model().OnGetText(Node, 0);
      Rows << QString(Level * 2, u' ') + Text;
    });
    return Rows;
  }
  QStringList ShownNames()
  {
    QStringList Names;
    for (const auto& Node : Form->ContactsVT->Model().Root().Children)
      if (Node->Kind == 0)
        Names << static_cast<TContact*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(1);
    return Names;
  }
  // The rows of those first names selected, the first of them current.
  void SelectNames(const QStringList& Names)
  {
    QItemSelectionModel& Selection = *Form->ContactsVT->selectionModel();
    Selection.clearSelection();
    bool First = true;
    for (const auto& Node : Form->ContactsVT->Model().Root().Children)
      if (Node->Kind == 0 && Names.contains(static_cast<TContact*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(1)))
      {
        const QModelIndex Index = Form->ContactsVT->Model().IndexOf(Node.get());
        if (First)
          Selection.setCurrentIndex(Index, QItemSelectionModel::NoUpdate);
        First = false;
        Selection.select(Index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      }
  }
  // The contacts list is the active side, with the keyboard.
  void ContactsActive()
  {
    Form->ContactsVT->setFocus();
    Form->GroupsVTEnter(false);
  }
  // The list's row of a contact; null when it is not listed.
  TTreeNode* Row(int64_t ID) { return Form->ContactsVT->Model().FindNode(ID); }
  // The contact's row focused, as the preview shows it then.
  void FocusContact(int64_t ID)
  {
    ASSERT_NE(Row(ID), nullptr);
    Form->ContactsVT->setCurrentIndex(Form->ContactsVT->Model().IndexOf(Row(ID)));
    // The pane follows a moment later.
    for (int I = 0; I < 100 && Form->ShownContactID() != ID; ++I)
      QTest::qWait(10);
    ASSERT_EQ(Form->ShownContactID(), ID);
  }
  // The group's row focused and then the contact's: the pane shows the contact while the groups
  // tree has the keyboard and the group is the selected item.
  void ShowWhileGroupSelected(int64_t Contact, const QString& Group)
  {
    FocusGroupRow(Group);
    FocusContact(Contact);
    Form->GroupsVT->setFocus();
    Form->GroupsVTEnter(true);
    ASSERT_NE(Form->GetSelected(), nullptr);
    ASSERT_EQ(Form->GetSelected()->GetidItem(), IDs.at(Group));
  }
  // A contact holding only the values given, stored in the account.
  int64_t AddWith(const std::vector<std::pair<int32_t, QString>>& Values, int32_t idAccount = 1)
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    for (const auto& [idField, Value] : Values)
      Contact->SetFieldByID(idField, Value);
    Contact->SetidAccount(idAccount);
    Contact->Store(false);
    return Contact->GetidItem();
  }
  // The groups tree's row that shows Text; null when none does.
  TTreeNode* GroupRow(const QString& Text)
  {
    TTreeNode* Found = nullptr;
    Form->GroupsVT->Model().ForEachNode([&](TTreeNode& Node) {
      if (!Found && Form->GroupsVT->Model().OnGetText(Node, 0) == Text)
        Found = &Node;
    });
    return Found;
  }
  void FocusGroupRow(const QString& Text)
  {
    TTreeNode* Found = GroupRow(Text);
    ASSERT_NE(Found, nullptr) << Text.toStdString();
    Form->GroupsVT->setCurrentIndex(Form->GroupsVT->Model().IndexOf(Found));
    WaitForFollowUp();
  }
  // The list and the pane follow a change of the chosen group or contact on timers, the list
  // then fills in steps: all of it done. A wait of a fixed time ended before the timer on a
  // busy machine, and the list was read as it stood before the change.
  void WaitForFollowUp()
  {
    const auto Done = [&] {
      return !Form->ShowContactsTimer->isActive() && !Form->Loading() && !Form->ShowContactTimer->isActive();
    };
    ASSERT_TRUE(QTest::qWaitFor(Done, 20000));
  }

  SettingsSandbox Sandbox;
  TScopedAccessState AccessState;
  TTestLanguage Language{{27, 207, 208, 209, 213, 237, 239, 1899, 2304, 17043, 17044, 17045, 17046},
                         {{244, "N%1"}, {17040, "R%1"}, {2320, "%1?"}, {8840, "none has %1"}, {8841, "none"}, {8842, "F%1"}}};
  TModelTestVault Vault;
  std::map<QString, int64_t> IDs;
  std::map<int, QString> Status;
  std::unique_ptr<TContactsForm> Form;
};
}
