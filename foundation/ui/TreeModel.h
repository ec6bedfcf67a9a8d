#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/core/TreeItem.h"

// Where dropped or moved nodes go relative to a target node.
enum TDropMode
{
  dmNowhere,
  dmAbove,   // inserted before the target
  dmOnNode,  // added as the target's last children
  dmBelow    // inserted after the target
};

// One row of a list or tree on screen. It carries an item, or another object with the id it
// shows (an account: its 32-bit id sign-extended), or nothing (a special row).
struct TTreeNode
{
  // 0 an ordinary row; 1 and 2 the rows for entering a new item; 100 and above heading rows.
  // The routines that deal with items skip every row whose kind is not 0.
  uint8_t Kind = 0;
  ITreeItem* Item = nullptr;
  void* Data = nullptr;
  int64_t DataID = 0;
  TTreeNode* Parent = nullptr;  // null for the invisible root only
  std::vector<std::unique_ptr<TTreeNode>> Children;
  int Row = 0;  // position among its siblings

  bool IsSpecial() const { return Kind != 0; }
  // A heading that starts a section: kinds 100 to 109 and 200.
  bool IsSection() const { return (Kind >= 100 && Kind <= 109) || Kind == 200; }
  // The id behind the row: the item's id, the other object's DataID, or 0 for the root, a
  // special row or a row without an object.
  int64_t NodeID() const;
  // Parent is an ancestor of this node.
  bool HasAncestor(const TTreeNode* Ancestor) const;
};

// The item model behind every list and tree of the windows (QTreeView): a tree of TTreeNode
// rows the view builds itself, texts from OnGetText, order from OnCompareNodes, headings from
// SetColumns. The model never owns the items; a view deletes the rows of items it frees.
//
// Rows can be dragged within their tree; where they go is the tree's business (TNodeTree asks
// its view), so the model itself accepts no drops.
class TTreeModel : public QAbstractItemModel
{
  Q_OBJECT

public:
  // The private drag format of rows (their node ids as comma text).
  static const QString NodesMimeType;

  explicit TTreeModel(QObject* parent = nullptr);
  ~TTreeModel() override;

  TTreeNode& Root() { return *FRoot; }
  // Adds a row as the last child of Parent (null: at the top level).
  TTreeNode* AddNode(TTreeNode* Parent, ITreeItem* Item, uint8_t Kind = 0);
  // Adds a row for each item after Parent's last child, in one step for the views.
  template <typename TItem>
  void AddNodes(TTreeNode* Parent, const std::vector<TItem*>& Items)
  {
    AddItemNodes(Parent, Items.size(), [&Items](size_t I) { return Items[I]; });
  }
  // Inserts a row at Row among Parent's children (out of range: as the last).
  TTreeNode* InsertNode(TTreeNode* Parent, int Row, ITreeItem* Item, uint8_t Kind = 0);
  TTreeNode* AddDataNode(TTreeNode* Parent, void* Data, int64_t DataID, uint8_t Kind = 0);
  // The row's texts changed: the views draw it again.
  void NodeChanged(const TTreeNode* Node);
  void DeleteNode(TTreeNode* Node);
  // Removes every row. The rows' storage is kept for the rows added next: a list filled again
  // after each key of a find would otherwise free and allocate each of its rows every time.
  void Clear();
  // Moves Node relative to Target; nothing when Target is Node or lies below it.
  void MoveNode(TTreeNode* Node, TTreeNode* Target, TDropMode Mode);
  // Orders the children of every row by OnCompareNodes (stable); nothing without it.
  void Sort();
  // A list whose rows have no rows below them: every row tells the views so
  // (Qt::ItemNeverHasChildren) and hasChildren answers without reading the row. The tree view
  // otherwise asks each row of a refilled list whether it has children, which over a long list
  // reaches every row's node, one wait for memory each. A row given a child makes the model a
  // tree again, before the views hear of the child; Clear makes it flat again.
  void SetFlat(bool Value);
  // No row has a row below it as far as the views are told.
  bool Flat() const { return FFlat; }

  // The first row in tree order with that node id; null for 0. After an item changed its id,
  // call InvalidateIDs.
  TTreeNode* FindNode(int64_t ID) const;
  // FindNode for each of IDs, in their order (null where none): one walk over the rows when no
  // id index is built, instead of building it for a few ids.
  std::vector<TTreeNode*> FindNodes(const std::vector<int64_t>& IDs) const;
  // The first row in tree order that carries Item (compared as an ITreeItem, so pass the item
  // itself and not a void pointer to it), or that carries the other object Data.
  TTreeNode* FindNode(const ITreeItem* Item) const;
  TTreeNode* FindNode(const void* Data) const;
  void InvalidateIDs() { FIDsValid = false; }
  // Every row in tree order (parents before their children), the root left out.
  void ForEachNode(const std::function<void(TTreeNode&)>& Visit) const;
  // The same until Visit answers true.
  void ForEachNodeUntil(const std::function<bool(TTreeNode&)>& Visit) const;
  int NodeCount() const;

  TTreeNode* NodeOf(const QModelIndex& Index) const;
  QModelIndex IndexOf(const TTreeNode* Node, int Column = 0) const;

  // Column captions; their number is the model's column count (at least 1).
  void SetColumns(const QStringList& Captions);
  void SetColumnIcon(int Column, const QIcon& Icon);

  std::function<QString(const TTreeNode& Node, int Column)> OnGetText;
  std::function<QIcon(const TTreeNode& Node, int Column)> OnGetIcon;
  // Negative, zero or positive, for two siblings.
  std::function<int(const TTreeNode& Node1, const TTreeNode& Node2)> OnCompareNodes;
  // Called before Sort compares anything: what the comparisons need can be read in one go
  // while the rows still stand where the views see them.
  std::function<void()> OnBeforeSort;
  // Whether a cell can be edited in place; none: no cell can.
  std::function<bool(const TTreeNode& Node, int Column)> OnCanEdit;
  // A cell's value for the roles the model does not answer itself (check state, ink, font);
  // an invalid value leaves the role out.
  std::function<QVariant(const TTreeNode& Node, int Column, int Role)> OnGetData;
  // The user ticked or cleared a cell's check box; false refuses it. Cells whose OnGetData gives
  // a check state can be ticked only while this is set.
  std::function<bool(TTreeNode& Node, int Column, bool Checked)> OnSetCheck;
  // While one lives, flags() leaves out whether a cell can be edited and does not ask
  // OnCanEdit: the tree's layout asks the flags of every row only to know whether it can have
  // children, and over a long list asking each row's item whether it can be edited was most of
  // the layout.
  class TEditUnasked
  {
  public:
    explicit TEditUnasked(TTreeModel& Model) : FModel(Model) { ++FModel.FEditUnasked; }
    ~TEditUnasked() { --FModel.FEditUnasked; }
    TEditUnasked(const TEditUnasked&) = delete;
    TEditUnasked& operator=(const TEditUnasked&) = delete;

  private:
    TTreeModel& FModel;
  };

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  Qt::DropActions supportedDragActions() const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

private:
  TTreeNode* Insert(TTreeNode* Parent, std::unique_ptr<TTreeNode> Node, int Row = -1);
  // A row as a new one is, from the rows Clear kept when there are.
  std::unique_ptr<TTreeNode> NewNode();
  void AddItemNodes(TTreeNode* Parent, size_t Count, const std::function<ITreeItem*(size_t)>& Item);
  static void Renumber(TTreeNode& Parent, int From, int To = -1);
  // Parent is about to get a child: a flat list becomes a tree.
  void ChildComing(const TTreeNode* Parent);
  void BuildIDs() const;

  std::unique_ptr<TTreeNode> FRoot;
  // The rows Clear removed, for NewNode to use again; never shown or read.
  std::vector<std::unique_ptr<TTreeNode>> FSpareNodes;
  QStringList FCaptions;
  QHash<int, QIcon> FColumnIcons;
  mutable QHash<int64_t, TTreeNode*> FIDs;
  mutable bool FIDsValid = false;
  // Some id stands on more than one row: a move may change which of them comes first.
  mutable bool FIDsRepeated = false;
  int FEditUnasked = 0;
  // SetFlat's choice, and whether the rows are flat now (no row was given a child since).
  bool FFlatChosen = false;
  bool FFlat = false;
};
