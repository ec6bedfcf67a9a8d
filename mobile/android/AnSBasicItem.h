#pragma once

#include <QString>
#include <cstdint>

class TAndroidServer;
class TXMLNode;

// An item of the Android phone's first protocol version (contacts, groups, calendars, events):
// the flags that tell the batch store what to send and the error of the last status.
class TAnSBasicItem
{
public:
  explicit TAnSBasicItem(TAndroidServer& Server) : FAnServer(Server) {}
  virtual ~TAnSBasicItem() = default;
  TAnSBasicItem(const TAnSBasicItem&) = delete;
  TAnSBasicItem& operator=(const TAnSBasicItem&) = delete;

  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  bool Deleted() const { return FDeleted; }
  void SetDeleted(bool Value) { FDeleted = Value; }
  int32_t Error() const { return FError; }
  void SetError(int32_t Value) { FError = Value; }
  // Whether the phone has the item (it has an id).
  virtual bool HasID() const = 0;

  // Appends the item's element: "operation" (unless 255) and "opNum" (unless -1) first.
  virtual TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const = 0;
  virtual void FromXML(TXMLNode& Element) = 0;
  // The element without operation, as text with LF line breaks.
  QString GetXML() const;

protected:
  TXMLNode& BeginElement(TXMLNode& List, const QString& Name, int Operation, int64_t OpNum) const;
  // The flags of Store: false for a deleted item, which stays as it is.
  bool FlagStored();

  TAndroidServer& FAnServer;

private:
  bool FUpdated = false;
  bool FDeleted = false;
  int32_t FError = 0;
};
