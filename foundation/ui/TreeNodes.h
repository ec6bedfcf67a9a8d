#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "foundation/ui/NodeTree.h"

// Rows by id, the selection as id lists, moving rows and copying links: what every list and
// tree of the windows shares. Ids travel as comma texts ("12,-5,7"). Rows that are not
// ordinary (kind not 0) and rows without an item are skipped wherever items are meant.

// The first row in tree order that carries the item, or the other object Data.
TTreeNode* VTFindNode(const TNodeTree& Tree, const ITreeItem* Item);
TTreeNode* VTFindNode(const TNodeTree& Tree, const void* Data);
// The first row in tree order with that id; null for 0.
TTreeNode* VTFindNode(const TNodeTree& Tree, int64_t ID);
TTreeNode* VTGetNodeUnderMouse(const TNodeTree& Tree);
// The mouse is over the check box of a row.
bool VTIsHitCheckbox(const TNodeTree& Tree);
// The row's id (TTreeNode::NodeID); with SkipReadOnly an item that is read-only for the user
// gives 0.
int64_t VTGetNodeID(const TTreeNode* Node, bool SkipReadOnly = false);
// The non-zero ids of the selected rows in selection order, the focused row's first when
// FocusedFirst; when there is none, the focused row's id alone (empty without a focused row).
QString VTGetSelectionID(const TNodeTree& Tree, bool SkipReadOnly, bool FocusedFirst);
// The ids of the selected items, sorted as texts without duplicates. Mode 1: the items alone.
// Modes 0 and 2: each item and every item of Items that descends from it; mode 2 leaves out
// items that are read-only or have a read-only descendant.
QString VTGetSelectionChildID(const TNodeTree& Tree, const std::vector<ITreeItem*>& Items, int Mode);
// The ids of every item row in tree order.
QString VTGetID(const TNodeTree& Tree);
// Every item takes its row's position among its siblings as its index.
void VTStoreIndex(const TNodeTree& Tree);
// The item to focus once the selected rows are gone: the next unselected sibling, else the
// unselected parent item, else (rows under headings) the first row of the next heading, the
// previous unselected sibling or the last row of the previous heading; 0 when none.
int64_t VTGetNextNotSelectedID(const TNodeTree& Tree);
// Selects the rows of the ids and focuses the first one found. When the selection is already
// exactly these ids (focused first) nothing changes and the result is false; otherwise the
// result tells whether the first id of the list was found.
bool VTSelectNodes(TNodeTree& Tree, const QString& IDs);
bool VTSelectNodes(TNodeTree& Tree, const QStringList& IDs);
// Deletes the rows of the ids that are present.
void VTDeleteNodes(TNodeTree& Tree, const QString& IDs);
void VTDeleteNodes(TNodeTree& Tree, const QStringList& IDs);
// Puts the selected items on the clipboard as links: their link forms under the item-link
// format (the clipboard emptied first when EmptyFirst) and their URLs, joined by ", ", as text.
// Nothing when no item is selected.
void VTCopySelectedLinkToClipboard(const TNodeTree& Tree, bool EmptyFirst);
// Moves the selected rows to Target in Mode, in selection order. A row whose parent item's row
// is selected too stays under it; with ChangeParent each moved item's parent becomes the target
// (an on-node drop) or the target's parent (a contact group's parent only when that is a contact
// group, else 0), and the moved row's siblings store their positions.
// Rows dropped above or below keep their order after the first. An on-node target is expanded.
void VTDragDrop(TNodeTree& Tree, TDropMode Mode, TTreeNode* Target, bool ChangeParent);
