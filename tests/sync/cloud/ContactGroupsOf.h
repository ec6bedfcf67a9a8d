#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <utility>

#include "ModelTestVault.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

// The contact groups of a test vault: made, edited and read back as a tree with members.
namespace ZelkTest
{
// A new group of the vault under Parent (0: at the top) with those members; its id.
inline int64_t AddGroup(TModelTestVault& In, const QString& Name, int64_t Parent, const QList<int64_t>& Members)
{
  TContactList List(In.DB(), 0, false, true);
  auto* Group = static_cast<TContactGroup*>(List.AddNew());
  Group->SetFieldByID(ContactField::GroupName, Name);
  Group->SetidParent(Parent);
  for (const int64_t Member : Members)
    Group->AddContact(QString::number(Member));
  Group->Store(false);
  return Group->GetidItem();
}
inline void EditGroup(TModelTestVault& In, const QString& Name, const std::function<void(TContactGroup&)>& Change)
{
  TContactList List(In.DB(), 0, false, true);
  List.LoadAccount(1);
  for (int I = 0; I < List.Count(); ++I)
    if (List.Items(I)->GetFieldByID(ContactField::GroupName) == Name)
    {
      Change(*static_cast<TContactGroup*>(List.Items(I)));
      List.Items(I)->Store(false);
      return;
    }
  FAIL() << "no group " << Name.toStdString();
}
// The groups of the vault by name: the parent's name and the members' first names.
using TGroups = std::map<QString, std::pair<QString, QStringList>>;
inline TGroups Groups(TModelTestVault& In)
{
  TContactList List(In.DB(), 0, false, true);
  List.LoadAccount(1);
  TContactList Contacts(In.DB());
  Contacts.LoadAccount(1);
  const auto NameOf = [](TContactList& Items, int64_t ID, int32_t Field) {
    for (int I = 0; I < Items.Count(); ++I)
      if (Items.Items(I)->GetidItem() == ID)
        return Items.Items(I)->GetFieldByID(Field);
    return QString();
  };
  TGroups Result;
  for (int I = 0; I < List.Count(); ++I)
  {
    auto& Group = *static_cast<TContactGroup*>(List.Items(I));
    QStringList Members;
    for (const QString& Member : Group.GetLoadedContacts())
      Members << NameOf(Contacts, Member.toLongLong(), ContactField::FirstName);
    Members.sort();
    Result[Group.GetFieldByID(ContactField::GroupName)] = {
      NameOf(List, Group.GetidParent(), ContactField::GroupName), Members};
  }
  return Result;
}
}
