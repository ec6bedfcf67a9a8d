#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/ItemType.h"
#include "foundation/db/DB.h"
#include "foundation/ui/ItemEditors.h"
#include "model/types/ContactList.h"

// The contact editor as lists that open it see it: each call is noted in Asked; while Stores is
// set, a contact the vault does not hold yet is stored under the id asked for with the first
// name Name, as a user saving a new contact does; the answer is Stores. Installed until
// SetEditItemModal(nullptr).
namespace ZelkTest
{
inline void InstallContactEditorStandIn(TDB& DB, const bool& Stores, int64_t& Asked, const QString& Name)
{
  SetEditItemModal([&DB, &Stores, &Asked, Name](int ItemType, int64_t ID) {
    if (ItemType != itContact)
      return false;
    Asked = ID;
    TContactList Contacts(DB);
    Contacts.Load(QString::number(ID));
    if (Stores && Contacts.Count() == 0)
    {
      TContact* Contact = Contacts.AddNew();
      Contact->SetidItem(ID);
      Contact->SetFieldByID(1, Name);
      Contact->Store(false);
    }
    return Stores;
  });
}
}  // namespace ZelkTest
