#pragma once

#include <QStringList>

#include "ModelTestVault.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"

namespace ZelkTest
{
// The group tree "Money" > "Banks" > "Old" in Vault, made children first so that the list holds
// them before their parents; the members of "Banks" and "Old" as given.
inline void AddGroupTree(TModelTestVault& Vault, const QStringList& BanksMembers, const QStringList& OldMembers = {})
{
  TPassGroupList Groups(Vault.DB());
  TPassGroup* Leaf = Groups.AddNew();
  Leaf->SetTitle("Old");
  TPassGroup* Middle = Groups.AddNew();
  Middle->SetTitle("Banks");
  TPassGroup* Top = Groups.AddNew();
  Top->SetTitle("Money");
  Groups.Store(false);
  Leaf->SetidParent(Middle->FidItem);
  Middle->SetidParent(Top->FidItem);
  Groups.Store(false);
  Middle->SetPassEntries(BanksMembers);
  if (!OldMembers.isEmpty())
    Leaf->SetPassEntries(OldMembers);
}

// A new entry Title in Vault, made a member of "Banks".
inline void AddBanksMember(TModelTestVault& Vault, const QString& Title)
{
  TPassEntryList Entries(Vault.DB());
  TPassEntry* Entry = Entries.AddNew();
  Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), Title);
  Entries.Store(false);
  TPassGroupList Groups(Vault.DB());
  Groups.LoadAll();
  for (int I = 0; I < Groups.Count(); ++I)
    if (TPassGroup* Group = Groups.Items(I); Group->FSubject == "Banks")
      Group->SetPassEntries(QStringList(Group->PassEntries()) << QString::number(Entry->FidItem));
}
}
