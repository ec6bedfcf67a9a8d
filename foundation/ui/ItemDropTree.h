#pragma once

#include <functional>

#include "foundation/ui/NodeTree.h"

// A tree of groups that takes, besides its own rows, the items dragged from one list of the
// same view (entries or contacts onto a group). Items from that list land on a row only; Ctrl
// held copies them instead of moving them.
class TItemDropTree : public TNodeTree
{
  Q_OBJECT

public:
  using TNodeTree::TNodeTree;
  // The list whose rows may be dropped here.
  QWidget* FItemSource = nullptr;
  // Whether the rows being dragged (from this tree or the item list) may land there.
  std::function<bool(QObject* Source, TTreeNode* Target, TDropMode Mode)> OnDragOver;
  // Items from the item list were dropped on a row; Copy: Ctrl was held.
  std::function<void(TTreeNode* Target, bool Copy)> OnDropItems;

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};
