#pragma once

#include <QString>
#include <cstdint>

#include "mobile/protocol/WireItem.h"

class TiPhoneServerExt;

// A to-do list of the phone, as the to-do pull read it or the desktop sends it.
class TiPSTaskList : public TWireItem
{
public:
  explicit TiPSTaskList(TiPhoneServerExt& Server) : FiPServer(Server) {}

  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }

  void FromXML(TXMLNode& Element);
  QString GetXML() const;
  TXMLNode& WriteXML(TXMLNode& List) const override;
  // Flags the list for the next push; without Batch the push runs at once.
  void Store(bool Batch);
  // Flags the list deleted; without Batch a list the phone knows starts the push, and one it
  // never had goes at once with its to-dos.
  void Delete(bool Batch);

private:
  TiPhoneServerExt& FiPServer;
  QString FTitle;
};

// A to-do of the phone. Its parent and list are items of the same server (not owned).
class TiPSTask : public TWireItem
{
public:
  explicit TiPSTask(TiPhoneServerExt& Server) : FiPServer(Server) {}

  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  TiPSTask* Parent() const { return FParent; }
  void SetParent(TiPSTask* Value) { FParent = Value; }
  TiPSTaskList* List() const { return FList; }
  void SetList(TiPSTaskList* Value) { FList = Value; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value) { FExpanded = Value; }
  TDateTime StartDate() const { return FStartDate; }
  void SetStartDate(TDateTime Value) { FStartDate = Value; }
  TDateTime DueDate() const { return FDueDate; }
  void SetDueDate(TDateTime Value) { FDueDate = Value; }
  uint8_t Completion() const { return FCompletion; }
  void SetCompletion(uint8_t Value) { FCompletion = Value; }
  int32_t Priority() const { return FPriority; }
  void SetPriority(int32_t Value) { FPriority = Value; }
  TDateTime AlertTime() const { return FAlertTime; }
  void SetAlertTime(TDateTime Value) { FAlertTime = Value; }
  QString Notes() const { return FNotes; }
  void SetNotes(const QString& Value) { FNotes = Value; }

  // The number of parents above the to-do; a parent chain that loops counts as top level.
  int GetLevel() const;

  void FromXML(TXMLNode& Element);
  QString GetXML() const;
  // Raises for a to-do without a list: the phone needs the list's id.
  TXMLNode& WriteXML(TXMLNode& List) const override;
  void Store(bool Batch);
  // Without Batch a to-do the phone never had is removed from the server at once.
  void Delete(bool Batch);

private:
  TiPhoneServerExt& FiPServer;
  QString FTitle;
  TiPSTask* FParent = nullptr;
  TiPSTaskList* FList = nullptr;
  bool FExpanded = true;
  TDateTime FStartDate;
  TDateTime FDueDate;
  uint8_t FCompletion = 0;
  int32_t FPriority = 0;
  TDateTime FAlertTime;
  QString FNotes;
};

// The element of an item as text of its own, line breaks inside values sent as LF (CR LF and a
// lone CR alike).
QString WireItemXML(const TWireItem& Item);
