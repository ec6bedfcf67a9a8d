#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "foundation/db/DB.h"
#include "model/types/ContactList.h"

// Contacts and groups as the pickers' tests write them into a vault.
namespace ZelkTest
{
// A contact (or a collected address) with the first name and the field values by field id; its id.
inline int64_t AddContactRow(TDB& DB, const QString& Name,
                             std::initializer_list<std::pair<int32_t, QString>> Values = {}, bool Collected = false)
{
  TContactList Contacts(DB, 0, Collected);
  TContact* Contact = Contacts.AddNew();
  Contact->SetFieldByID(1, Name);
  for (const auto& [id, Value] : Values)
    Contact->SetFieldByID(id, Value);
  Contact->Store(false);
  return Contact->GetidItem();
}

// A contact group with those members under the parent group (0: at the top); its id.
inline int64_t AddGroupRow(TDB& DB, const QString& Name, std::initializer_list<int64_t> Members, int64_t Parent = 0)
{
  TContactList Groups(DB, 0, false, true);
  TContact* Group = Groups.AddNew();
  Group->SetFieldByID(80, Name);
  if (Parent)
    Group->SetidParent(Parent);
  Group->Store(false);
  for (const int64_t Member : Members)
    DB.ExecWriteSQL(1,
                    QStringLiteral("insert into Assignees (idTask,idContact) values(%1,:P0)").arg(Group->GetidItem()),
                    Member, false);
  return Group->GetidItem();
}
}  // namespace ZelkTest
