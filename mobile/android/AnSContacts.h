#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "mobile/android/AnSZELKItem.h"

// A contact group of the Android phone: a folder of the tree with the ids of its members.
// Membership is kept on the group side alone; a change of it flags the group for sending.
class TAnSZELKContGroup : public TAnSZELKBaseItem
{
public:
  using TAnSZELKBaseItem::TAnSZELKBaseItem;

  QString Notes() const { return FNotes; }
  void SetNotes(const QString& Value) { FNotes = Value; }
  QByteArray Thumbnail() const { return FThumbnail; }
  void SetThumbnail(const QByteArray& Value) { FThumbnail = Value; }
  QStringList ContactIDs() const { return FContactIDs; }
  void SetContactIDs(const QStringList& Value);
  int64_t ParentID() const { return FParentID; }
  void SetParentID(int64_t Value) { FParentID = Value; }

  // The last group of the server with the parent id; none for 0 or an unknown id.
  TAnSZELKContGroup* GetParent() const;
  // The depth in the tree; a parent chain that loops counts as top level.
  int GetLevel() const;

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  // Reading the members leaves the group unflagged.
  void FromXML(TXMLNode& Element) override;
  // A group the phone never had (id 0) is flagged and nothing is sent.
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  friend class TAnSZELKContact;
  QString FNotes;
  QByteArray FThumbnail;
  QStringList FContactIDs;
  int64_t FParentID = 0;
};

// A postal address of a contact; FieldType is the phone's type code.
struct TAnSZELKAddressField
{
  int64_t FieldType = 0;
  QString Street;
  QString City;
  QString State;
  QString ZIP;
  QString Country;
};

// A contact of the Android phone. The type codes of its phones, internet fields and addresses
// are the phone application's.
class TAnSZELKContact : public TAnSZELKFieldsItem
{
public:
  using TAnSZELKFieldsItem::TAnSZELKFieldsItem;

  QString LastName() const { return FLastName; }
  void SetLastName(const QString& Value) { FLastName = Value; }
  QString Notes() const { return FNotes; }
  void SetNotes(const QString& Value) { FNotes = Value; }
  QString Company() const { return FCompany; }
  void SetCompany(const QString& Value) { FCompany = Value; }
  QString MiddleName() const { return FMiddleName; }
  void SetMiddleName(const QString& Value) { FMiddleName = Value; }
  QString FirstName() const { return FFirstName; }
  void SetFirstName(const QString& Value) { FFirstName = Value; }
  QString NickName() const { return FNickName; }
  void SetNickName(const QString& Value) { FNickName = Value; }
  QByteArray Thumbnail() const { return FThumbnail; }
  void SetThumbnail(const QByteArray& Value) { FThumbnail = Value; }
  // First and last name.
  QString GetTitle() const;

  int PhonesCount() const { return static_cast<int>(FPhones.size()); }
  TAnSZELKField& GetPhone(int Index) const { return *FPhones.at(Index); }
  TAnSZELKField& NewPhone();
  void DeletePhone(int Index) { FPhones.erase(FPhones.begin() + Index); }
  void ClearPhones() { FPhones.clear(); }
  int InternetFieldsCount() const { return static_cast<int>(FInternetFields.size()); }
  TAnSZELKField& GetInternetField(int Index) const { return *FInternetFields.at(Index); }
  TAnSZELKField& NewInternetField();
  void DeleteInternetField(int Index) { FInternetFields.erase(FInternetFields.begin() + Index); }
  void ClearInternetFields() { FInternetFields.clear(); }
  int AddressesCount() const { return static_cast<int>(FAddresses.size()); }
  TAnSZELKAddressField& GetAddress(int Index) const { return *FAddresses.at(Index); }
  TAnSZELKAddressField& NewAddress();
  void DeleteAddress(int Index) { FAddresses.erase(FAddresses.begin() + Index); }
  void ClearAddresses() { FAddresses.clear(); }

  // Membership lives in the groups: a change flags the group.
  void AddToGroup(TAnSZELKContGroup& Group);
  bool IsInGroup(const TAnSZELKContGroup& Group) const;
  int GroupsCount() const;
  void RemoveFromAllGroups();

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  QString FLastName;
  QString FNotes;
  QString FCompany;
  QString FMiddleName;
  QString FFirstName;
  QByteArray FThumbnail;
  std::vector<std::unique_ptr<TAnSZELKField>> FPhones;
  std::vector<std::unique_ptr<TAnSZELKField>> FInternetFields;
  std::vector<std::unique_ptr<TAnSZELKAddressField>> FAddresses;
  QString FNickName;
};
