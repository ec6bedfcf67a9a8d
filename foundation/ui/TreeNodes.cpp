/*
 * Turns the rows of a tree into id texts and back, and selects, deletes, moves and copies rows as
 * links. An id text is split, each id is looked up in the tree's TTreeModel, and the rows found go
 * to the model or the selection model. The rows themselves are read from the model, while what is
 * selected or focused is asked of the TNodeTree. Nothing is remembered here between calls; lasting
 * changes go into the tree, the clipboard or the items (their index and parent id).
 */
#include "foundation/ui/TreeNodes.h"

#include <QBuffer>
#include <QCursor>
#include <QItemSelection>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <set>

#include "foundation/core/Clipboard.h"
#include "foundation/core/ItemID.h"

namespace
{
// Empty parts are dropped before the trimming, so "12, -5,,7" gives 12, -5 and 7, while a part
// made of blanks alone stays as an empty text that later fails to parse as a number.
QStringList SplitIDs(const QString& IDs)
{
  QStringList List = IDs.split(',', Qt::SkipEmptyParts);
  for (QString& ID : List)
    ID = ID.trimmed();
  return List;
}

// An ordinary row with an item.
bool IsItemNode(const TTreeNode* Node)
{
  // The Parent test rules out the invisible root, whose Kind is 0 as well.
  return Node && Node->Parent && Node->Kind == 0 && Node->Item;
}

// An unselected ordinary item row.
bool IsFreeItemNode(const TNodeTree& Tree, const TTreeNode* Node)
{
  return IsItemNode(Node) && !Tree.IsSelected(Node);
}

TTreeNode* Sibling(const TTreeNode* Node, int Offset)
{
  if (!Node || !Node->Parent)
    return nullptr;
  const int Row = Node->Row + Offset;
  if (Row < 0 || Row >= static_cast<int>(Node->Parent->Children.size()))
    return nullptr;
  return Node->Parent->Children[Row].get();
}
}

TTreeNode* VTFindNode(const TNodeTree& Tree, const ITreeItem* Item)
{
  return Tree.Model().FindNode(Item);
}

TTreeNode* VTFindNode(const TNodeTree& Tree, const void* Data)
{
  return Tree.Model().FindNode(Data);
}

TTreeNode* VTFindNode(const TNodeTree& Tree, int64_t ID)
{
  return Tree.Model().FindNode(ID);
}

TTreeNode* VTGetNodeUnderMouse(const TNodeTree& Tree)
{
  // indexAt expects viewport coordinates; mapping to the tree widget instead would be off by its
  // header and frame.
  return Tree.Model().NodeOf(Tree.indexAt(Tree.viewport()->mapFromGlobal(QCursor::pos())));
}

bool VTIsHitCheckbox(const TNodeTree& Tree)
{
  const QPoint Mouse = Tree.viewport()->mapFromGlobal(QCursor::pos());
  const QModelIndex Index = Tree.indexAt(Mouse);
  if (!Index.isValid() || !Index.data(Qt::CheckStateRole).isValid())
    return false;
  // The style works out where the check box stands from an option built here; without
  // HasCheckIndicator it would reserve no room for the box.
  QStyleOptionViewItem Option;
  Option.initFrom(&Tree);
  Option.rect = Tree.visualRect(Index);
  Option.features |= QStyleOptionViewItem::HasCheckIndicator;
  return Tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, &Tree).contains(Mouse);
}

int64_t VTGetNodeID(const TTreeNode* Node, bool SkipReadOnly)
{
  if (!Node)
    return 0;
  // Only an ordinary item row can be held back as read-only; a row with another object still gives
  // its DataID.
  if (SkipReadOnly && Node->Kind == 0 && Node->Item && Node->Item->GetReadOnly())
    return 0;
  return Node->NodeID();
}

QString VTGetSelectionID(const TNodeTree& Tree, bool SkipReadOnly, bool FocusedFirst)
{
  QStringList IDs;
  TTreeNode* Focused = Tree.FocusedNode();
  // With rows 3, 5 and 7 selected and 5 focused, FocusedFirst gives "5,3,7"; the loop below passes
  // over 5 so that it is not listed twice.
  if (FocusedFirst && Focused && Tree.IsSelected(Focused))
    if (const int64_t ID = VTGetNodeID(Focused, SkipReadOnly))
      IDs << QString::number(ID);
  for (TTreeNode* Node : Tree.SelectedNodes())
  {
    if (FocusedFirst && Node == Focused)
      continue;
    if (const int64_t ID = VTGetNodeID(Node, SkipReadOnly))
      IDs << QString::number(ID);
  }
  // This also applies when rows are selected but each gave 0, such as headings or, with
  // SkipReadOnly, read-only items.
  if (IDs.isEmpty() && Focused)
    if (const int64_t ID = VTGetNodeID(Focused, SkipReadOnly))
      IDs << QString::number(ID);
  return IDs.join(',');
}

QString VTGetSelectionChildID(const TNodeTree& Tree, const std::vector<ITreeItem*>& Items, int Mode)
{
  // A set, because an item can be selected itself and also descend from another selected item. In
  // its order "10" comes before "9".
  std::set<QString> IDs;
  const auto Keep = [&](const ITreeItem& Item) {
    if (Mode == 2 && (Item.GetReadOnly() || Item.HasReadOnlyChild()))
      return;
    IDs.insert(QString::number(Item.GetidItem()));
  };
  for (const TTreeNode* Node : Tree.SelectedNodes())
  {
    if (!IsItemNode(Node))
      continue;
    Keep(*Node->Item);
    if (Mode == 1)
      continue;
    const int64_t ID = Node->Item->GetidItem();
    for (const ITreeItem* Item : Items)
      if (Item && Item->HasParent(ID))
        Keep(*Item);
  }
  // std::set orders as QString compares: as texts.
  QStringList List(IDs.begin(), IDs.end());
  return List.join(',');
}

QString VTGetID(const TNodeTree& Tree)
{
  QStringList IDs;
  Tree.Model().ForEachNode([&](TTreeNode& Node) {
    if (IsItemNode(&Node))
      IDs << QString::number(Node.Item->GetidItem());
  });
  return IDs.join(',');
}

void VTStoreIndex(const TNodeTree& Tree)
{
  // Row counts special rows too, so after a special row at 0 the first item gets index 1.
  Tree.Model().ForEachNode([](TTreeNode& Node) {
    if (IsItemNode(&Node))
      Node.Item->SetIndex(Node.Row);
  });
}

int64_t VTGetNextNotSelectedID(const TNodeTree& Tree)
{
  const TTreeNode* Focused = Tree.FocusedNode();
  if (!Focused)
    return 0;
  // The first unselected ordinary sibling decides: when it carries no item the result is 0 and the
  // search goes no further.
  for (const TTreeNode* Next = Sibling(Focused, 1); Next; Next = Sibling(Next, 1))
    if (!Tree.IsSelected(Next) && !Next->IsSpecial())
      return IsItemNode(Next) ? Next->Item->GetidItem() : 0;
  const TTreeNode* Parent = Focused->Parent;
  // Parent is the invisible root here: a top-level row does not go on to the steps below, which
  // need a parent row.
  if (!Parent || !Parent->Parent)
    return 0;
  if (IsFreeItemNode(Tree, Parent))
    return Parent->Item->GetidItem();
  const auto FreeID = [&](const TTreeNode* Node) -> int64_t {
    return IsFreeItemNode(Tree, Node) ? Node->Item->GetidItem() : 0;
  };
  // Only the first row of the next heading is looked at; when it is selected or has no item, the
  // search turns to the earlier siblings.
  if (Parent->IsSpecial())
  {
    const TTreeNode* NextHeading = Sibling(Parent, 1);
    if (NextHeading && !NextHeading->Children.empty())
      if (const int64_t ID = FreeID(NextHeading->Children.front().get()))
        return ID;
  }
  for (const TTreeNode* Previous = Sibling(Focused, -1); Previous; Previous = Sibling(Previous, -1))
    if (!Tree.IsSelected(Previous) && !Previous->IsSpecial())
      return IsItemNode(Previous) ? Previous->Item->GetidItem() : 0;
  if (Parent->IsSpecial())
  {
    const TTreeNode* PreviousHeading = Sibling(Parent, -1);
    if (PreviousHeading && !PreviousHeading->Children.empty())
      return FreeID(PreviousHeading->Children.back().get());
  }
  return 0;
}

bool VTSelectNodes(TNodeTree& Tree, const QStringList& IDs)
{
  // Texts are compared, so order counts: rows 5 and 7 selected with 7 focused read "7,5", and
  // asking for "5,7" goes on and moves the focus to 5.
  if (VTGetSelectionID(Tree, false, true) == IDs.join(','))
    return false;
  QItemSelectionModel& Selection = *Tree.selectionModel();
  const TTreeModel& Model = Tree.Model();
  QItemSelection Rows;
  QModelIndex First;
  bool FirstIsFirstID = false;
  std::vector<int64_t> Numbers;
  Numbers.reserve(static_cast<size_t>(IDs.size()));
  for (const QString& ID : IDs)
  {
    bool Ok = false;
    const int64_t Number = ID.toLongLong(&Ok);
    // An id that is no number becomes 0, which matches no row, so Numbers and Nodes keep the
    // positions of IDs.
    Numbers.push_back(Ok ? Number : 0);
  }
  const std::vector<TTreeNode*> Nodes = Model.FindNodes(Numbers);
  for (int I = 0; I < IDs.size(); ++I)
  {
    const TTreeNode* Node = Nodes[static_cast<size_t>(I)];
    if (!Node)
      continue;
    const QModelIndex Index = Model.IndexOf(Node);
    Rows.select(Index, Index.siblingAtColumn(Model.columnCount() - 1));
    if (!First.isValid())
    {
      First = Index;
      // For "9,5" without a row 9, row 5 gets the focus but the result is false, since it stands
      // at position 1.
      FirstIsFirstID = I == 0;
    }
  }
  Selection.clear();
  Selection.select(Rows, QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves the focus alone and leaves the selection just made as it is.
  if (First.isValid())
    Selection.setCurrentIndex(First, QItemSelectionModel::NoUpdate);
  return FirstIsFirstID;
}

bool VTSelectNodes(TNodeTree& Tree, const QString& IDs)
{
  return VTSelectNodes(Tree, SplitIDs(IDs));
}

void VTDeleteNodes(TNodeTree& Tree, const QStringList& IDs)
{
  if (IDs.isEmpty())
    return;
  Tree.setUpdatesEnabled(false);
  for (const QString& Text : IDs)
  {
    bool Ok = false;
    const int64_t ID = Text.toLongLong(&Ok);
    // Each row is looked up only after the earlier deletions, so no pointer is held to a row that
    // went away with its parent.
    if (Ok)
      Tree.Model().DeleteNode(Tree.Model().FindNode(ID));
  }
  Tree.setUpdatesEnabled(true);
}

void VTDeleteNodes(TNodeTree& Tree, const QString& IDs)
{
  VTDeleteNodes(Tree, SplitIDs(IDs));
}

void VTCopySelectedLinkToClipboard(const TNodeTree& Tree, bool EmptyFirst)
{
  QStringList Links;
  QBuffer Stream;
  Stream.open(QIODevice::WriteOnly);
  for (const TTreeNode* Node : Tree.SelectedNodes())
    if (IsItemNode(Node))
    {
      Links << Node->Item->GetItemLink();
      Node->Item->StoreLinkToStream(Stream);
    }
  // Returning before the first copy leaves the clipboard as it was, even with EmptyFirst.
  if (Links.isEmpty())
    return;
  CopyToClipboard(Stream.data(), CF_ITEMLINK, EmptyFirst);
  CopyToClipboard(Links.join(QStringLiteral(", ")), false);
}

void VTDragDrop(TNodeTree& Tree, TDropMode Mode, TTreeNode* Target, bool ChangeParent)
{
  if (Mode != dmAbove && Mode != dmOnNode && Mode != dmBelow)
    return;
  TTreeModel& Model = Tree.Model();
  // Worked out once, before Target starts to follow the moved rows. A drop beside a child of item
  // 12 gives 12, beside a top-level row 0.
  int64_t idNewParent = 0;
  if (Target && ChangeParent)
    idNewParent = Mode == dmOnNode ? Target->NodeID() : (Target->Parent ? Target->Parent->NodeID() : 0);
  // The rows are collected first: the selection model follows the moves.
  const std::vector<TTreeNode*> Selected = Tree.SelectedNodes();
  std::set<int64_t> Moved;
  TTreeNode* OnNodeTarget = Mode == dmOnNode ? Target : nullptr;
  for (TTreeNode* Node : Selected)
  {
    if (!Target)
      break;
    if (!IsItemNode(Node))
    {
      Model.MoveNode(Node, Target, Mode);
      continue;
    }
    const int64_t ID = Node->Item->GetidItem();
    // An item standing on several selected rows is moved once. A row under a selected parent is
    // left alone because it travels with that parent's row.
    if (Moved.count(ID) || Tree.IsSelected(Model.FindNode(Node->Item->GetidParent())))
      continue;
    // Never into itself or below itself.
    if (Node == Target || Target->HasAncestor(Node))
      continue;
    // The test above is needed although MoveNode refuses such targets itself: the steps below
    // would still change the item's parent and make Node the next Target.
    Model.MoveNode(Node, Target, Mode);
    if (ChangeParent)
      // A contact group's parent is another group or none: an account's row or a contact above
      // it would leave the group under an item that is no group, out of every tree.
      Node->Item->SetidParent(GetItemType(ID) == itContGroup && GetItemType(idNewParent) != itContGroup ? 0
                                                                                                        : idNewParent);
    // Node->Parent is the new parent by now, so its rows are the ones whose positions are stored,
    // with or without ChangeParent.
    for (const auto& Sibling : Node->Parent->Children)
      if (IsItemNode(Sibling.get()))
        Sibling->Item->SetIndex(Sibling->Row);
    Moved.insert(ID);
    // Dropping A and B above T puts A before T and then B below A, giving A, B, T. Placing each
    // one directly below T would reverse them.
    if (Mode != dmOnNode)
    {
      Target = Node;
      Mode = dmBelow;
    }
  }
  if (OnNodeTarget)
    Tree.expand(Model.IndexOf(OnNodeTarget));
}
