/*
 * Gives tests a passwords form over a temporary vault. Settings are reset and the item list makers
 * installed first; a test then adds entries, calls Open and works on Form. IDs links each title to
 * the id of its stored entry, which the lookups in the list rely on. Entries added after Open need
 * another UpdateData to appear.
 */
#pragma once

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "app/passwords/PasswordsForm.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/PassEntryList.h"
#include "model/views/PassEntryView.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace ZelkTest
{
// A passwords view over a vault with a masked field of the user's (PIN, 10001) and the entries a
// test adds before Open.
class PassFormFixture : public ::testing::Test
{
protected:
  PassFormFixture()
  {
    Params::ResetParams();
    InstallPassItemListMakers();
    Vault.DB().ExecSQLStrings(1,
                              "insert into PassEntryFields (idField,Enabled,Name,FieldType,DefFieldIndex) "
                              "values(10001,1,'PIN',1,4)",
                              false);
  }
  // The form goes first, while the database is still there, followed by the close event and the
  // removal of the list makers, which are global and would otherwise reach the next test.
  ~PassFormFixture() override
  {
    Form.reset();
    TDBEvents::DoEvent(dbeAfterClose);
    SetItemListMaker(itPassEntry, {});
    SetItemListMaker(itPassGroup, {});
  }

  TDB& DB() { return Vault.DB(); }
  // Titles serve as keys: a second entry with the same title takes over the id in IDs.
  int64_t AddEntry(const QString& Title, const QString& User, const QString& Password, const QString& Pin,
                   const QString& Tags = QString())
  {
    TPassEntryList Entries(DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, Title);
    Entry->SetFieldByID(PassField::UserName, User);
    Entry->SetFieldByID(PassField::Password, Password);
    Entry->SetFieldByID(10001, Pin);
    Entry->SetTags(Tags);
    Entry->Store(false);
    return IDs[Title] = Entry->FidItem;
  }
  void Open(bool ListLayout)
  {
    // The layout settings are written before the form is constructed, so it starts in the wanted
    // layout.
    Params::Passwords.VerticalSplit = true;
    Params::Passwords.VertEntryMode = ListLayout;
    Form = std::make_unique<TPasswordsForm>(DB());
    Form->resize(1000, 600);
    Form->show();
    Form->UpdateData();
  }
  // The list layout has a single column, so idField matters only in the column layout.
  QModelIndex Cell(const QString& Title, int32_t idField)
  {
    TTreeNode* Node = VTFindNode(*Form->PassEntriesVT, IDs[Title]);
    const int Column = ListLayout() ? 0 : Form->PassView().FindFieldColumn(idField);
    return Form->PassEntriesVT->Model().IndexOf(Node, Column);
  }
  bool ListLayout() const { return Form->Layout() == TPasswordsForm::lyList; }
  // The titles of the rows in list order.
  QStringList ShownTitles()
  {
    QStringList Titles;
    for (const auto& Node : Form->PassEntriesVT->Model().Root().Children)
      if (Node->Kind == 0)
        Titles << static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(PassField::Title);
    return Titles;
  }

  SettingsSandbox Sandbox;
  TScopedAccessState AccessState;
  // Form is declared after Vault, since members are destroyed in reverse order.
  TModelTestVault Vault;
  std::map<QString, int64_t> IDs;
  std::unique_ptr<TPasswordsForm> Form;
};
}
