#pragma once

#include <QString>

#include "mobile/protocol/WireItem.h"

class TiPhoneServerExt;

// A password group of the phone; its title travels enciphered with the master password.
class TiPSPassGroup : public TWireItem
{
public:
  explicit TiPSPassGroup(TiPhoneServerExt& Server);

  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  TiPSPassGroup* Parent() const { return FParent; }
  void SetParent(TiPSPassGroup* Value) { FParent = Value; }

  // The number of parents above the group; a parent chain that loops counts as top level.
  int GetLevel() const;

  void FromXML(TXMLNode& Element);
  QString GetXML() const;
  TXMLNode& WriteXML(TXMLNode& List) const override;
  void Store(bool Batch);
  // Without Batch a group the phone never had goes at once with exactly its entries.
  void Delete(bool Batch);

private:
  TiPhoneServerExt& FiPServer;
  QString FTitle;
  TiPSPassGroup* FParent = nullptr;
};

// A password entry of the phone; its texts travel enciphered with the master password.
class TiPSPassword : public TWireItem
{
public:
  explicit TiPSPassword(TiPhoneServerExt& Server);

  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  QString Username() const { return FUsername; }
  void SetUsername(const QString& Value) { FUsername = Value; }
  QString Password() const { return FPassword; }
  void SetPassword(const QString& Value) { FPassword = Value; }
  QString URL() const { return FURL; }
  void SetURL(const QString& Value) { FURL = Value; }
  QString Notes() const { return FNotes; }
  void SetNotes(const QString& Value) { FNotes = Value; }
  TiPSPassGroup* Group() const { return FGroup; }
  void SetGroup(TiPSPassGroup* Value) { FGroup = Value; }

  void FromXML(TXMLNode& Element);
  QString GetXML() const;
  TXMLNode& WriteXML(TXMLNode& List) const override;
  void Store(bool Batch);
  void Delete(bool Batch);

private:
  TiPhoneServerExt& FiPServer;
  QString FTitle;
  QString FNotes;
  QString FPassword;
  QString FURL;
  QString FUsername;
  TiPSPassGroup* FGroup = nullptr;
};
