#pragma once

#include <QString>
#include <cstdint>

class QIODevice;

// What the list and tree controls of the windows ask of the item behind a row: its identity
// and hierarchy, its access and its link form. The base item of the model implements it, so a
// window hands its items to the controls (foundation/ui's TTreeModel) without the controls
// knowing the model.
class ITreeItem
{
public:
  virtual ~ITreeItem() = default;

  virtual int64_t GetidItem() const = 0;
  virtual int64_t GetidParent() const = 0;
  // May refuse (a read-only item, a parent that descends from the item).
  virtual void SetidParent(int64_t Value) = 0;
  // ID is the parent or a further ancestor.
  virtual bool HasParent(int64_t ID) const = 0;
  // Read-only for the current user.
  virtual bool GetReadOnly() const = 0;
  virtual bool HasReadOnlyChild() const = 0;
  // The manual sort position among its siblings.
  virtual void SetIndex(int32_t Value) = 0;
  // The item's URL.
  virtual QString GetItemLink() const = 0;
  // The form of the item dragged or copied as a link: its URL, then its display text.
  virtual void StoreLinkToStream(QIODevice& Stream) = 0;
};
