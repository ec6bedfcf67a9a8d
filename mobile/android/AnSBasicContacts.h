#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "mobile/android/AnSBasicItem.h"

// A contact group of the phone's address book (first protocol version). The phone's own group
// of all contacts has the system id "Contacts".
class TAnSContGroup : public TAnSBasicItem
{
public:
  using TAnSBasicItem::TAnSBasicItem;

  int32_t ID() const { return FID; }
  void SetID(int32_t Value) { FID = Value; }
  QString SystemID() const { return FSystemID; }
  QString Name() const { return FName; }
  void SetName(const QString& Value) { FName = Value; }
  QString Notes() const { return FNotes; }
  void SetNotes(const QString& Value) { FNotes = Value; }
  QString AccountName() const { return FAccountName; }
  QString AccountType() const { return FAccountType; }
  bool HasID() const override { return FID != 0; }

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  void Store(bool Batch);
  // A group the phone never had leaves the contacts and the server at once.
  void Delete(bool Batch);

private:
  int32_t FID = 0;
  QString FSystemID;
  QString FName;
  QString FNotes;
  QString FAccountName;
  QString FAccountType;
};

struct TAnSEMail
{
  QString Address;
  QString FieldType;
};

struct TAnSAddress
{
  QString FieldType;
  QString Country;
  QString City;
  QString State;
  QString Street;
  QString ZIP;
  QString POBox;
  QString Neighborhood;
  QString Formatted;
};

struct TAnSPhone
{
  QString Number;
  QString FieldType;
};

struct TAnSIM
{
  QString Service;
  QString ID;
  QString FieldType;
};

struct TAnSURL
{
  QString Link;
  QString FieldType;
};

struct TAnSContactEvent
{
  QString Date;
  QString FieldType;
};

// A raw contact of the phone's address book (first protocol version). Several raw contacts may
// make one aggregated contact (ContactID).
class TAnSContact : public TAnSBasicItem
{
public:
  using TAnSBasicItem::TAnSBasicItem;

  int32_t ID() const { return FID; }
  void SetID(int32_t Value) { FID = Value; }
  int32_t ContactID() const { return FContactID; }
  void SetContactID(int32_t Value) { FContactID = Value; }
  int32_t ContactVersion() const { return FContactVersion; }
  bool HasID() const override { return FID != 0; }

  QString FirstName, LastName, MiddleName, Prefix, Suffix, NickName;
  QString FirstNamePhonetic, LastNamePhonetic, MiddleNamePhonetic;
  QString Organization, JobTitle, Department;
  QString Notes;
  QString DisplayName;
  QByteArray Photo;
  std::vector<TAnSEMail> EMails;
  std::vector<TAnSAddress> Addresses;
  std::vector<TAnSPhone> Phones;
  std::vector<TAnSIM> IMs;
  std::vector<TAnSURL> URLs;
  std::vector<TAnSContactEvent> Events;

  QString AccountName() const { return FAccountName; }
  QString AccountType() const { return FAccountType; }
  bool DeleteRawOnly() const { return FDeleteRawOnly; }

  // The display name, or first and last name.
  QString GetTitle() const;
  int GroupsCount() const { return static_cast<int>(FGroups.size()); }
  TAnSContGroup* GetGroup(int Index) const { return FGroups.at(Index); }
  // Nothing for none or a group the contact is in.
  void AddToGroup(TAnSContGroup* Group);
  void RemoveFromGroup(TAnSContGroup* Group);
  void RemoveFromAllGroups() { FGroups.clear(); }
  // True for none.
  bool IsInGroup(const TAnSContGroup* Group) const;
  // Joins the phone's group of all contacts when it has one.
  void CheckIsInGroup();

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  // A stored contact is in the phone's group of all contacts.
  void Store(bool Batch);
  // RawContactOnly deletes the raw contact and leaves the aggregated one.
  void Delete(bool Batch, bool RawContactOnly = false);

private:
  int32_t FID = 0;
  int32_t FContactVersion = 0;
  int32_t FContactID = 0;
  QString FAccountName;
  QString FAccountType;
  std::vector<TAnSContGroup*> FGroups;
  bool FDeleteRawOnly = false;
};
