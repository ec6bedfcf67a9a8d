#pragma once

#include <QString>
#include <QStringList>

#include "model/types/Contact.h"

// A contact group: a contact whose subject is its name (field 80), a node of the group tree
// (the base parent id), a per-user expanded state, and the ids of its member contacts (a sorted
// set of decimal texts) in the membership table that password groups share. Member changes are
// refused while the group is read-only for this user.
class TContactGroup : public TContact
{
public:
  using TContact::TContact;

  // The members as held, without reading the stored ones.
  const QStringList& GetContacts() const { return FContacts; }
  // The members, the stored ones read on first use.
  const QStringList& GetLoadedContacts();
  void LoadContacts();
  // An id already a member changes nothing.
  void AddContact(const QString& ID);
  void AddContacts(const QString& IDs);
  void DeleteContact(const QString& ID);
  // The members become List and are written at once.
  void SetContacts(const QStringList& List);
  void StoreContacts(bool InTransaction);
  bool GetExpanded() const { return FExpanded; }
  void SetExpanded(bool Value);

  // The expanded state, then the contact's copy; a full copy takes the members too.
  void Assign(const TZELKItem& Item, bool FullCopy) override;
  // The contact's form without picture, expanded (1), the members as one comma text.
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  bool FExpanded = false;
  QStringList FContacts;
  bool FContactsRead = false;
  bool FContactsModified = false;

private:
  void ContactsChange();
};
