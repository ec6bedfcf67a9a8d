#include "app/contacts/ContactUndoKinds.h"

#include "model/items/UndoStack.h"
#include "model/types/ContactList.h"

namespace
{
TContactList& ListOf(TZELKItemList& Copies)
{
  return static_cast<TContactList&>(Copies);
}

// The copy takes the stored state of the items of the ids.
template <bool Group>
void AddStored(const std::function<void(TZELKItemList&, TZELKItem&)>& AddCopy, TZELKItemList& Copies,
               const QString& IDs)
{
  TContactList Stored(Copies.GetDB(), 0, false, Group);
  Stored.Load(IDs);
  for (int I = 0; I < Stored.Count(); ++I)
    AddCopy(Copies, *Stored.Items(I));
}

template <bool Group>
TUndoKind ContactKind()
{
  TUndoKind Kind;
  Kind.MakeList = [](TDB& DB) -> std::unique_ptr<TZELKItemList> {
    return std::make_unique<TContactList>(DB, 0, false, Group);
  };
  Kind.AddCopy = [](TZELKItemList& Copies, TZELKItem& Item) {
    auto& Source = static_cast<TContact&>(Item);
    TContact* Copy = ListOf(Copies).AddNew();
    Copy->Assign(Source, true);
    if constexpr (Group)
    {
      // The members are no part of the group's row; a change of them is undone with it.
      auto& SourceGroup = static_cast<TContactGroup&>(Source);
      auto* CopyGroup = static_cast<TContactGroup*>(Copy);
      CopyGroup->FContacts = SourceGroup.GetLoadedContacts();
      CopyGroup->FContactsRead = true;
    }
    else if (Source.HasPicture())
    {
      // The picture is read on first use; a deleted contact's is gone once its row is.
      Copy->SetPicture(&Source.GetPicture());
      Copy->SetImageCropRect(Source.GetImageCropRect());
    }
    LoadCopyAttachments(*Copy);
  };
  Kind.AddStored = [AddCopy = Kind.AddCopy](TZELKItemList& Copies, const QString& IDs) {
    AddStored<Group>(AddCopy, Copies, IDs);
  };
  Kind.Prepare = [](TZELKItem& Copy) {
    auto& Contact = static_cast<TContact&>(Copy);
    if constexpr (Group)
      static_cast<TContactGroup&>(Contact).FContactsModified = true;
    else
      Contact.FPictureChanged = true;
  };
  Kind.Store = [](TZELKItemList& Copies) { ListOf(Copies).Store(true); };
  return Kind;
}
}

void RegisterContactUndoKinds()
{
  RegisterUndoKind(itContact, ContactKind<false>());
  RegisterUndoKind(itContGroup, ContactKind<true>());
}
