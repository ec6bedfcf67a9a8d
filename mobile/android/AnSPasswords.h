#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "mobile/android/AnSZELKItem.h"

// A password group of the Android phone: a folder of the tree with the ids of its entries.
// Membership is kept on the group side alone; a change of it flags the group for sending.
class TAnSPassGroup : public TAnSZELKBaseItem
{
public:
  using TAnSZELKBaseItem::TAnSZELKBaseItem;

  QStringList PasswordIDs() const { return FPasswordIDs; }
  void SetPasswordIDs(const QStringList& Value);
  int64_t ParentID() const { return FParentID; }
  void SetParentID(int64_t Value) { FParentID = Value; }

  // The last group of the server with the parent id; none for 0 or an unknown id.
  TAnSPassGroup* GetParent() const;
  // The depth in the tree; a parent chain that loops counts as top level.
  int GetLevel() const;

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  friend class TAnSPassword;
  QStringList FPasswordIDs;
  int64_t FParentID = 0;
};

// A password entry of the Android phone. Its user name, password, address and notes travel
// enciphered with the master password; its custom fields in clear.
class TAnSPassword : public TAnSZELKFieldsItem
{
public:
  using TAnSZELKFieldsItem::TAnSZELKFieldsItem;

  QString Notes() const { return FNotes; }
  void SetNotes(const QString& Value) { FNotes = Value; }
  QString Password() const { return FPassword; }
  void SetPassword(const QString& Value) { FPassword = Value; }
  QString URL() const { return FURL; }
  void SetURL(const QString& Value) { FURL = Value; }
  QString Username() const { return FUsername; }
  void SetUsername(const QString& Value) { FUsername = Value; }

  void AddToGroup(TAnSPassGroup& Group);
  bool IsInGroup(const TAnSPassGroup& Group) const;
  int GroupsCount() const;
  void RemoveFromAllGroups();

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  QString FNotes;
  QString FPassword;
  QString FURL;
  QString FUsername;
};
