#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/text/DateTime.h"

class TXMLNode;

// One phone item between the pull that read it and the push that sends the desktop's change:
// its phone id (empty for an item the phone does not have yet), whether it is to be sent
// changed or deleted, and the error code of its last failed operation.
class TWireItem
{
public:
  virtual ~TWireItem() = default;

  QString ID() const { return FID; }
  void SetID(const QString& id) { FID = id; }
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool value) { FUpdated = value; }
  bool Deleted() const { return FDeleted; }
  void SetDeleted(bool value) { FDeleted = value; }
  int32_t Error() const { return FError; }
  void SetError(int32_t value) { FError = value; }
  // The last change on the phone, in desktop local time corrected by the phone's clock.
  TDateTime UpdatedTime() const { return FUpdatedTime; }
  void SetUpdatedTime(TDateTime value) { FUpdatedTime = value; }

  // Appends the item's full element (a changed item) to a push message's list.
  virtual TXMLNode& WriteXML(TXMLNode& list) const = 0;
  // Appends the id of a delete operation ("recordId"); the caller adds opNum and operation first.
  virtual void WriteDeleteID(TXMLNode& element) const;

protected:
  // The flags of Store: false for a deleted item, which stays as it is.
  bool FlagStored()
  {
    if (FDeleted)
      return false;
    FUpdated = true;
    FError = 0;
    return true;
  }
  void FlagDeleted()
  {
    FDeleted = true;
    FError = 0;
  }
  void ResetWireState()
  {
    FID.clear();
    FUpdated = false;
    FDeleted = false;
    FError = 0;
  }

private:
  QString FID;
  bool FUpdated = false;
  bool FDeleted = false;
  int32_t FError = 0;
  TDateTime FUpdatedTime;
};

// Line breaks of a value as the desktop keeps them (CR LF) and as the phone takes them (LF).
inline QString WireCRLF(const QString& text)
{
  QString result = text;
  return result.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
}

inline QString WireLF(const QString& text)
{
  QString result = text;
  return result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The number of parents above an item (Parent gives an item's parent, nullptr at the top); a
// parent chain that loops counts as top level.
template <class T, class TParentOf>
int ChainLevel(const T* item, TParentOf Parent)
{
  std::vector<const T*> seen{item};
  int level = 0;
  for (const T* parent = Parent(item); parent; parent = Parent(parent), ++level)
  {
    if (std::find(seen.begin(), seen.end(), parent) != seen.end())
      return 0;
    seen.push_back(parent);
  }
  return level;
}
