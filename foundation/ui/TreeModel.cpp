/*
 * Holds the rows of lists and trees as TTreeNode objects, each owned by its parent's Children
 * below a root that views never see, and offers them to Qt views. Texts, icons, checks and the
 * sort order come from callbacks, so the model itself knows only structure. Each node's Row must
 * equal its place in Children, because indexes are built from it; every insertion, removal, move
 * and sort renumbers for that reason. An index from id to node is built on the first search and
 * dropped when a change could make it wrong. Rows removed by Clear are kept as spares and reused
 * by later additions.
 */
#include "foundation/ui/TreeModel.h"

#include <QMimeData>
#include <algorithm>
#include <iterator>

const QString TTreeModel::NodesMimeType = QStringLiteral("application/x-zelk-treenodes");

int64_t TTreeNode::NodeID() const
{
  // 0 means "no id": the root, nodes of another kind and nodes with neither item nor data have
  // none, and the searches pass them over. An item's id goes before DataID.
  if (!Parent || Kind != 0)
    return 0;
  if (Item)
    return Item->GetidItem();
  return Data ? DataID : 0;
}

bool TTreeNode::HasAncestor(const TTreeNode* Ancestor) const
{
  // Starts at the parent, so a node is not its own ancestor.
  for (const TTreeNode* Node = Parent; Node; Node = Node->Parent)
    if (Node == Ancestor)
      return true;
  return false;
}

TTreeModel::TTreeModel(QObject* parent) : QAbstractItemModel(parent), FRoot(std::make_unique<TTreeNode>())
{
  // One empty caption keeps columnCount at 1; with no column index() would refuse every row.
  FCaptions << QString();
}

TTreeModel::~TTreeModel() = default;

// Takes over Node and returns a plain pointer to it, owned by the parent from then on. A null
// Parent means the root, and a Row out of range, such as -1, appends.
TTreeNode* TTreeModel::Insert(TTreeNode* Parent, std::unique_ptr<TTreeNode> Node, int Row)
{
  if (!Parent)
    Parent = FRoot.get();
  const int Count = static_cast<int>(Parent->Children.size());
  if (Row < 0 || Row > Count)
    Row = Count;
  // Comes before the insertion is announced, so that views asking for the parent's flags no longer
  // hear that it never has children.
  ChildComing(Parent);
  beginInsertRows(IndexOf(Parent), Row, Row);
  Node->Parent = Parent;
  Node->Row = Row;
  TTreeNode* Result = Node.get();
  Parent->Children.insert(Parent->Children.begin() + Row, std::move(Node));
  // The new node has its number already; inserted at row 1 of three, it moves the old rows 1 and 2
  // to 2 and 3.
  Renumber(*Parent, Row + 1);
  // A new id has this one row, the first in any order; only a repeated id may change which row
  // comes first. So the index stays valid while a view adds its rows one by one.
  if (FIDsValid)
  {
    const int64_t ID = Result->NodeID();
    if (ID != 0 && FIDs.contains(ID))
      FIDsValid = false;
    else if (ID != 0)
      FIDs.insert(ID, Result);
  }
  endInsertRows();
  return Result;
}

std::unique_ptr<TTreeNode> TTreeModel::NewNode()
{
  // Spares are the former top rows of a cleared tree; taking one saves an allocation when a list
  // is filled again.
  if (FSpareNodes.empty())
    return std::make_unique<TTreeNode>();
  std::unique_ptr<TTreeNode> Node = std::move(FSpareNodes.back());
  FSpareNodes.pop_back();
  // Nothing of the row it was stays, its rows below included.
  *Node = TTreeNode();
  return Node;
}

TTreeNode* TTreeModel::AddNode(TTreeNode* Parent, ITreeItem* Item, uint8_t Kind)
{
  auto Node = NewNode();
  Node->Item = Item;
  Node->Kind = Kind;
  return Insert(Parent, std::move(Node));
}

void TTreeModel::AddItemNodes(TTreeNode* Parent, size_t Count, const std::function<ITreeItem*(size_t)>& Item)
{
  if (!Parent)
    Parent = FRoot.get();
  if (Count == 0)
    return;
  const int First = static_cast<int>(Parent->Children.size());
  ChildComing(Parent);
  // All rows are announced in one step: 3 items after 5 existing rows are announced as rows 5 to
  // 7. Item is called between this and endInsertRows, so it must not change or search the model.
  beginInsertRows(IndexOf(Parent), First, First + static_cast<int>(Count) - 1);
  Parent->Children.reserve(Parent->Children.size() + Count);
  for (size_t I = 0; I < Count; ++I)
  {
    auto Node = NewNode();
    Node->Item = Item(I);
    Node->Parent = Parent;
    Node->Row = First + static_cast<int>(I);
    Parent->Children.push_back(std::move(Node));
  }
  // The new ids are not compared with the index one by one; the next search that needs it builds
  // it anew.
  FIDsValid = false;
  endInsertRows();
}

TTreeNode* TTreeModel::InsertNode(TTreeNode* Parent, int Row, ITreeItem* Item, uint8_t Kind)
{
  auto Node = NewNode();
  Node->Item = Item;
  Node->Kind = Kind;
  return Insert(Parent, std::move(Node), Row);
}

void TTreeModel::NodeChanged(const TTreeNode* Node)
{
  // The root has no parent and no index, so there is nothing to announce for it.
  if (Node && Node->Parent)
    emit dataChanged(IndexOf(Node, 0), IndexOf(Node, columnCount() - 1));
}

TTreeNode* TTreeModel::AddDataNode(TTreeNode* Parent, void* Data, int64_t DataID, uint8_t Kind)
{
  auto Node = NewNode();
  Node->Data = Data;
  Node->DataID = DataID;
  Node->Kind = Kind;
  return Insert(Parent, std::move(Node));
}

void TTreeModel::ChildComing(const TTreeNode* Parent)
{
  // Rows directly below the root keep a list flat; only a child of another node ends it.
  // FFlatChosen is left alone, so Clear makes the emptied list flat again.
  if (!FFlat || !Parent || Parent == FRoot.get())
    return;
  // The views learn it from the rows' flags, which they ask again when they lay the rows out;
  // a row they hold as childless is told of its child by the insertion or the move itself.
  FFlat = false;
}

void TTreeModel::SetFlat(bool Value)
{
  // The choice is remembered even when it cannot apply yet because some top row has children.
  FFlatChosen = Value;
  const bool Flat = Value && std::all_of(FRoot->Children.begin(), FRoot->Children.end(),
                                         [](const auto& Node) { return Node->Children.empty(); });
  if (Flat == FFlat)
    return;
  // Every row's flags change: the views lay the rows out again.
  emit layoutAboutToBeChanged();
  FFlat = Flat;
  emit layoutChanged();
}

void TTreeModel::Renumber(TTreeNode& Parent, int From, int To)
{
  // To is inclusive, and a negative value means up to the last child.
  const int End = To < 0 ? static_cast<int>(Parent.Children.size()) - 1 : To;
  for (int I = std::max(From, 0); I <= End; ++I)
    Parent.Children[I]->Row = I;
}

void TTreeModel::DeleteNode(TTreeNode* Node)
{
  if (!Node || !Node->Parent)
    return;
  // Both are read now, as the erase below frees the node with everything under it; the caller's
  // pointer is invalid afterwards.
  TTreeNode* Parent = Node->Parent;
  const int Row = Node->Row;
  beginRemoveRows(IndexOf(Parent), Row, Row);
  Parent->Children.erase(Parent->Children.begin() + Row);
  Renumber(*Parent, Row);
  // The index may still point to the freed node or to one of its descendants.
  FIDsValid = false;
  endRemoveRows();
}

void TTreeModel::Clear()
{
  beginResetModel();
  // The top rows are moved, not freed, and take their own children with them until NewNode resets
  // them.
  if (FSpareNodes.empty())
    FSpareNodes = std::move(FRoot->Children);
  else
    std::move(FRoot->Children.begin(), FRoot->Children.end(), std::back_inserter(FSpareNodes));
  // Needed on both paths: moving elements out one by one leaves null pointers behind, and a vector
  // moved from as a whole has no guaranteed content.
  FRoot->Children.clear();
  // The index points to nodes that are spares now.
  FIDsValid = false;
  FFlat = FFlatChosen;
  endResetModel();
}

void TTreeModel::MoveNode(TTreeNode* Node, TTreeNode* Target, TDropMode Mode)
{
  // A node cannot go below itself or one of its descendants; that would cut the branch off from
  // the root and make a cycle.
  if (!Node || !Node->Parent || !Target || Target == Node || Target->HasAncestor(Node))
    return;
  TTreeNode* NewParent;
  int NewRow;
  switch (Mode)
  {
  case dmOnNode:
    NewParent = Target;
    NewRow = static_cast<int>(Target->Children.size());
    break;
  case dmAbove:
  case dmBelow:
    if (!Target->Parent)
      return;
    NewParent = Target->Parent;
    // The row is counted while Node is still in its old place, which is how beginMoveRows expects
    // it.
    NewRow = Target->Row + (Mode == dmBelow ? 1 : 0);
    break;
  default: return;
  }
  TTreeNode* OldParent = Node->Parent;
  const int OldRow = Node->Row;
  // Already there: Qt refuses such a move.
  if (OldParent == NewParent && (NewRow == OldRow || NewRow == OldRow + 1))
    return;
  ChildComing(NewParent);
  if (!beginMoveRows(IndexOf(OldParent), OldRow, OldRow, IndexOf(NewParent), NewRow))
    return;
  std::unique_ptr<TTreeNode> Moving = std::move(OldParent->Children[OldRow]);
  OldParent->Children.erase(OldParent->Children.begin() + OldRow);
  // Taking the node out has shifted the rows behind it. In A B C D, moving A below C gives OldRow
  // 0 and NewRow 3; after the removal the place is 2, and the result is B C A D.
  if (OldParent == NewParent && NewRow > OldRow)
    --NewRow;
  Moving->Parent = NewParent;
  NewParent->Children.insert(NewParent->Children.begin() + NewRow, std::move(Moving));
  // Only the rows between the old place and the new one change their number.
  if (OldParent == NewParent)
    Renumber(*OldParent, std::min(OldRow, NewRow), std::max(OldRow, NewRow));
  else
  {
    Renumber(*OldParent, OldRow);
    Renumber(*NewParent, NewRow);
  }
  // The rows keep their nodes: the index of ids holds while no id stands on two rows, whose
  // order the move could change (a saved entry moving to its sorted place finds it intact).
  if (FIDsRepeated)
    FIDsValid = false;
  endMoveRows();
}

void TTreeModel::Sort()
{
  if (!OnCompareNodes)
    return;
  if (OnBeforeSort)
    OnBeforeSort();
  // Emitted before the persistent indexes are read, as views may create some of theirs in answer
  // to this signal.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList Before = persistentIndexList();
  // Nodes keep their address while their rows change, so each persistent index is remembered as
  // node and column and built again from the new Row afterwards.
  std::vector<std::pair<TTreeNode*, int>> Nodes;
  Nodes.reserve(Before.size());
  for (const QModelIndex& Index : Before)
    Nodes.emplace_back(NodeOf(Index), Index.column());
  std::function<void(TTreeNode&)> SortChildren = [&](TTreeNode& Parent) {
    // Stable, so rows that compare as equal keep their present order. A negative result puts A
    // first; the callback must be consistent, as std::stable_sort requires a strict ordering.
    std::stable_sort(Parent.Children.begin(), Parent.Children.end(),
                     [&](const auto& A, const auto& B) { return OnCompareNodes(*A, *B) < 0; });
    Renumber(Parent, 0);
    for (auto& Child : Parent.Children)
      SortChildren(*Child);
  };
  SortChildren(*FRoot);
  QModelIndexList After;
  After.reserve(Before.size());
  for (const auto& [Node, Column] : Nodes)
    After << IndexOf(Node, Column);
  changePersistentIndexList(Before, After);
  // When an id stands on several rows, another of them may come first now.
  FIDsValid = false;
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TTreeModel::ForEachNode(const std::function<void(TTreeNode&)>& Visit) const
{
  ForEachNodeUntil([&](TTreeNode& Node) {
    Visit(Node);
    return false;
  });
}

void TTreeModel::ForEachNodeUntil(const std::function<bool(TTreeNode&)>& Visit) const
{
  // Iterative, so that a deep tree cannot exhaust the stack.
  std::vector<std::pair<TTreeNode*, size_t>> Stack{{FRoot.get(), 0}};
  while (!Stack.empty())
  {
    auto& [Parent, Next] = Stack.back();
    if (Next >= Parent->Children.size())
    {
      Stack.pop_back();
      continue;
    }
    // Next is advanced before emplace_back, which may move the stack's memory and leave both
    // references dangling.
    TTreeNode* Child = Parent->Children[Next++].get();
    if (Visit(*Child))
      return;
    Stack.emplace_back(Child, 0);
  }
}

int TTreeModel::NodeCount() const
{
  // Counts by walking the whole tree, so the cost grows with its size; the root is not counted.
  int Count = 0;
  ForEachNode([&](TTreeNode&) { ++Count; });
  return Count;
}

void TTreeModel::BuildIDs() const
{
  FIDs.clear();
  FIDsRepeated = false;
  ForEachNode([&](TTreeNode& Node) {
    const int64_t ID = Node.NodeID();
    if (ID == 0)
      return;
    // The first node in walking order keeps a repeated id. The flag tells MoveNode that a move may
    // change which one is first.
    if (FIDs.contains(ID))
      FIDsRepeated = true;
    else
      FIDs.insert(ID, &Node);
  });
  FIDsValid = true;
}

TTreeNode* TTreeModel::FindNode(int64_t ID) const
{
  if (ID == 0)
    return nullptr;
  if (!FIDsValid)
    BuildIDs();
  TTreeNode* Node = FIDs.value(ID);
  // An item answers for its own id and may change it without the model being told. A hit that no
  // longer matches therefore leads to one rebuild and a second lookup.
  if (Node && Node->NodeID() != ID)
  {
    BuildIDs();
    Node = FIDs.value(ID);
  }
  return Node;
}

std::vector<TTreeNode*> TTreeModel::FindNodes(const std::vector<int64_t>& IDs) const
{
  std::vector<TTreeNode*> Found(IDs.size(), nullptr);
  // With a valid index each id is a plain lookup. Otherwise one walk finds all of them and may
  // stop early, without building the index.
  if (FIDsValid)
  {
    for (size_t I = 0; I < IDs.size(); ++I)
      Found[I] = FindNode(IDs[I]);
    return Found;
  }
  QHash<int64_t, std::vector<size_t>> Wanted;
  // The result keeps the order and length of IDs. For 5, 0, 5 the map holds id 5 with the places 0
  // and 2; both get the same node, and place 1 stays null.
  for (size_t I = 0; I < IDs.size(); ++I)
    if (IDs[I] != 0)
      Wanted[IDs[I]].push_back(I);
  if (Wanted.isEmpty())
    return Found;
  // The walk ends at the last id wanted: a list's selection is mostly near its top.
  qsizetype Missing = Wanted.size();
  ForEachNodeUntil([&](TTreeNode& Node) {
    const auto It = Wanted.constFind(Node.NodeID());
    // An id found before is skipped: the first row keeps it, as in BuildIDs, and Missing goes down
    // only once per id.
    if (It == Wanted.constEnd() || Found[It->front()])
      return false;
    for (const size_t I : *It)
      Found[I] = &Node;
    return --Missing == 0;
  });
  return Found;
}

TTreeNode* TTreeModel::FindNode(const ITreeItem* Item) const
{
  TTreeNode* Found = nullptr;
  if (Item)
    ForEachNode([&](TTreeNode& Node) {
      // The walk runs on to its end, so the test on Found is what keeps the first match.
      if (!Found && Node.Item == Item)
        Found = &Node;
    });
  return Found;
}

TTreeNode* TTreeModel::FindNode(const void* Data) const
{
  TTreeNode* Found = nullptr;
  // Null is not searched for, or it would match nodes that carry no data.
  if (Data)
    ForEachNode([&](TTreeNode& Node) {
      if (!Found && Node.Data == Data)
        Found = &Node;
    });
  return Found;
}

TTreeNode* TTreeModel::NodeOf(const QModelIndex& Index) const
{
  // An index of another model, such as a proxy's, carries a pointer that is no TTreeNode.
  if (!Index.isValid() || Index.model() != this)
    return nullptr;
  return static_cast<TTreeNode*>(Index.internalPointer());
}

QModelIndex TTreeModel::IndexOf(const TTreeNode* Node, int Column) const
{
  // The root gives the invalid index, which is how Qt names the parent of the top rows; so callers
  // can pass any parent without a special case.
  if (!Node || !Node->Parent)
    return {};
  return createIndex(Node->Row, Column, const_cast<TTreeNode*>(Node));
}

void TTreeModel::SetColumns(const QStringList& Captions)
{
  beginResetModel();
  // An empty list still leaves one column, as in the constructor.
  FCaptions = Captions.isEmpty() ? QStringList{QString()} : Captions;
  // The icons are kept by column number and would end up on the wrong captions.
  FColumnIcons.clear();
  endResetModel();
}

void TTreeModel::SetColumnIcon(int Column, const QIcon& Icon)
{
  if (Icon.isNull())
    FColumnIcons.remove(Column);
  else
    FColumnIcons.insert(Column, Icon);
  emit headerDataChanged(Qt::Horizontal, Column, Column);
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const
{
  // An invalid parent stands for the root; one from another model gives null and so no index.
  const TTreeNode* Parent = parent.isValid() ? NodeOf(parent) : FRoot.get();
  if (!Parent || row < 0 || row >= static_cast<int>(Parent->Children.size()) || column < 0 || column >= columnCount())
    return {};
  return createIndex(row, column, Parent->Children[row].get());
}

QModelIndex TTreeModel::parent(const QModelIndex& child) const
{
  const TTreeNode* Node = NodeOf(child);
  // Top rows report no parent, so the root never reaches a view.
  if (!Node || !Node->Parent || Node->Parent == FRoot.get())
    return {};
  return IndexOf(Node->Parent);
}

int TTreeModel::rowCount(const QModelIndex& parent) const
{
  // Only column 0 has children, as Qt expects of tree models; otherwise each row would seem to
  // have its branch once per column.
  if (parent.column() > 0)
    return 0;
  const TTreeNode* Node = parent.isValid() ? NodeOf(parent) : FRoot.get();
  return Node ? static_cast<int>(Node->Children.size()) : 0;
}

int TTreeModel::columnCount(const QModelIndex&) const
{
  return static_cast<int>(FCaptions.size());
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const
{
  const TTreeNode* Node = NodeOf(index);
  if (!Node)
    return {};
  if (role == Qt::DisplayRole && OnGetText)
    return OnGetText(*Node, index.column());
  if (role == Qt::DecorationRole && OnGetIcon)
  {
    const QIcon Icon = OnGetIcon(*Node, index.column());
    // A null icon becomes an empty value, so that a view sees no decoration at all.
    return Icon.isNull() ? QVariant() : QVariant(Icon);
  }
  // Text and icon roles never reach OnGetData, not even when their own callback is not set.
  if (OnGetData && role != Qt::DisplayRole && role != Qt::DecorationRole)
    return OnGetData(*Node, index.column(), role);
  return {};
}

bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  TTreeNode* Node = NodeOf(index);
  // Only check marks are taken here; any other role is refused.
  if (!Node || role != Qt::CheckStateRole || !OnSetCheck)
    return false;
  // Only Qt::Checked counts as on, a partial check as off. The callback may refuse, and then
  // nothing is announced.
  if (!OnSetCheck(*Node, index.column(), value.toInt() == Qt::Checked))
    return false;
  // The whole rest of the row is announced, as its other cells may depend on the check.
  emit dataChanged(index, index.siblingAtColumn(columnCount() - 1));
  return true;
}

QVariant TTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
    return {};
  if (role == Qt::DisplayRole)
    return FCaptions[section];
  // A column without an icon gives an empty value; by that the header functions tell columns with
  // an image from those without.
  if (role == Qt::DecorationRole && FColumnIcons.contains(section))
    return FColumnIcons.value(section);
  return {};
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const
{
  // The free area below the rows accepts drops too.
  if (!index.isValid())
    return Qt::ItemIsDropEnabled;
  Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  if (OnSetCheck)
    Flags |= Qt::ItemIsUserCheckable;
  // Has to agree with hasChildren, which uses the same FFlat; SetFlat announces a new layout when
  // it changes the value.
  if (FFlat)
    Flags |= Qt::ItemNeverHasChildren;
  // While FEditUnasked is not 0 the callback is not asked and no cell counts as editable.
  if (OnCanEdit && FEditUnasked == 0)
    if (const TTreeNode* Node = NodeOf(index); Node && OnCanEdit(*Node, index.column()))
      Flags |= Qt::ItemIsEditable;
  return Flags;
}

bool TTreeModel::hasChildren(const QModelIndex& parent) const
{
  // A flat list's row has none; only the root's rows are read.
  if (FFlat && parent.isValid())
    return false;
  return rowCount(parent) > 0;
}

Qt::DropActions TTreeModel::supportedDragActions() const
{
  return Qt::MoveAction;
}

Qt::DropActions TTreeModel::supportedDropActions() const
{
  return Qt::MoveAction;
}

QStringList TTreeModel::mimeTypes() const
{
  return {NodesMimeType};
}

QMimeData* TTreeModel::mimeData(const QModelIndexList& indexes) const
{
  QStringList IDs;
  for (const QModelIndex& Index : indexes)
    if (Index.column() == 0)
      if (const TTreeNode* Node = NodeOf(Index))
        IDs << QString::number(Node->NodeID());
  // Ownership of the new object goes to the caller, as Qt's mimeData requires.
  auto* Data = new QMimeData;
  Data->setData(NodesMimeType, IDs.join(',').toLatin1());
  return Data;
}

bool TTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
  return data && data->hasFormat(NodesMimeType);
}

bool TTreeModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&)
{
  // The model changes nothing on a drop and reports it as not handled; moving a row is the work of
  // MoveNode.
  return false;
}
