#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "mobile/protocol/WireItem.h"

class TiPhoneServer;

// The labelled entries of a phone contact; FieldType is the phone's label, passed through.
struct TiPSEMail
{
  QString Address;
  QString FieldType;
};

struct TiPSAddress
{
  QString FieldType;
  QString Country;
  QString City;
  QString State;
  QString Street;  // line breaks CR LF
  QString ZIP;
};

struct TiPSDate
{
  QString FieldType;
  int32_t Year = 1;  // 1: a date without year
  int32_t Month = 0;
  int32_t Day = 0;
};

struct TiPSPhone
{
  QString Number;
  QString FieldType;
};

struct TiPSIM
{
  QString Service;
  QString ID;  // the account name
  QString FieldType;
};

struct TiPSURL
{
  QString Link;
  QString FieldType;
};

// A contact group of the phone. Its phone id is a number; 0 (the empty id) for a group the
// phone does not have yet.
class TiPSContGroup : public TWireItem
{
public:
  explicit TiPSContGroup(TiPhoneServer& Server) : FiPServer(Server) {}

  QString Name() const { return FName; }
  void SetName(const QString& Value) { FName = Value; }
  int32_t IntID() const { return ID().toInt(); }

  void FromXML(TXMLNode& Element);
  QString GetXML() const;
  TXMLNode& WriteXML(TXMLNode& List) const override;
  void WriteDeleteID(TXMLNode& Element) const override;
  // Flags the group for the next push; without Batch the push runs at once.
  void Store(bool Batch);
  // Without Batch a group the phone never had leaves every contact and goes at once.
  void Delete(bool Batch);

private:
  TiPhoneServer& FiPServer;
  QString FName;
};

// A contact of the phone with its labelled entries and the groups it belongs to (not owned).
class TiPSContact : public TWireItem
{
public:
  explicit TiPSContact(TiPhoneServer& Server) : FiPServer(Server) {}

  int32_t IntID() const { return ID().toInt(); }
  TDateTime CreatedTime() const { return FCreated; }

  QString FirstName, LastName, MiddleName, Prefix, Suffix, NickName;
  QString FirstNamePhonetic, LastNamePhonetic, MiddleNamePhonetic;
  QString Organization, JobTitle, Department;
  QString DisplayName;
  QString Notes;  // line breaks CR LF
  // 0: none; year 1 stands for a birthday without year.
  TDateTime Birthday;
  std::vector<TiPSEMail> EMails;
  std::vector<TiPSAddress> Addresses;
  std::vector<TiPSDate> Dates;
  std::vector<TiPSPhone> Phones;
  std::vector<TiPSIM> IMs;
  std::vector<TiPSURL> URLs;

  // The display title, else first and last name joined by a blank.
  QString GetTitle() const;

  int GroupsCount() const { return static_cast<int>(FGroups.size()); }
  TiPSContGroup* GetGroup(int Index) const { return FGroups.at(Index); }
  // No group adds nothing; a group already there is not added twice.
  void AddToGroup(TiPSContGroup* Group);
  // True for no group.
  bool IsInGroup(const TiPSContGroup* Group) const;
  void RemoveFromGroup(const TiPSContGroup* Group);
  void RemoveFromAllGroups() { FGroups.clear(); }

  // Reads a "contact" element; the same element read twice gives the same contact.
  void FromXML(TXMLNode& Element);
  QString GetXML() const;
  TXMLNode& WriteXML(TXMLNode& List) const override;
  void Store(bool Batch);
  // Without Batch a contact the phone never had goes at once.
  void Delete(bool Batch);

private:
  TiPhoneServer& FiPServer;
  TDateTime FCreated;
  std::vector<TiPSContGroup*> FGroups;
};
