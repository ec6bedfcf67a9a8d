#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>
#include <functional>

#include "foundation/core/ColumnLayout.h"
#include "foundation/ui/TreeHeader.h"
#include "foundation/ui/TreeModel.h"

// The list or tree control of the program's views: a QTreeView over its own TTreeModel with a
// TTreeHeader, drawn the program's way (selection and hot-row colours, optional alternate rows
// and grid lines in the colours of the options, a focus rectangle), rows selectable several at
// a time and draggable within the tree. A view fills the model, gives its column layout with
// SetColumnLayout and answers the tree's events through the On… members.
class TNodeTree : public QTreeView
{
  Q_OBJECT

public:
  explicit TNodeTree(QWidget* parent = nullptr);
  ~TNodeTree() override;

  TTreeModel& Model() const { return *FModel; }
  TTreeHeader& Header() const { return *FHeader; }

  // Makes one column per field of the layout (caption, width, visibility, position) and shows
  // its sort keys; a header click then sorts (VTSortOnHeaderClick, Ctrl adds a further key).
  // Not owned; null shows one column without a header.
  void SetColumnLayout(IColumnLayout* View);
  IColumnLayout* GetColumnLayout() const { return FView; }

  // The drawing options of the view (the program's per-module settings).
  void SetAlternateLines(bool Value);
  bool AlternateLines() const { return FAlternateLines; }
  void SetGridLines(bool Horizontal, bool Vertical);
  void SetNoFocusRect(bool Value);

  TTreeNode* FocusedNode() const;
  TTreeNode* HotNode() const { return Model().NodeOf(FHot); }
  bool IsSelected(const TTreeNode* Node) const;
  // The selected rows in the order they were selected.
  std::vector<TTreeNode*> SelectedNodes() const;
  // The row on which an on-node drop would land now; null when none.
  TTreeNode* DropTargetNode() const;
  // Where a drop at the cursor would put the rows, during a drag.
  TDropMode DropMode() const;

  // A row was dropped: the view moves it (typically VTDragDrop). Without a handler a drop does
  // nothing.
  std::function<void(TDropMode Mode, TTreeNode* Target)> OnDragDrop;
  // A column was resized by the user.
  std::function<void(int Column)> OnColumnResize;
  // Whether the view lets the user edit a cell (for the text cursor of VTCellCursor); none: no.
  std::function<bool(TTreeNode& Node, int Column)> OnEditing;

  // While one lives the tree does not call OnColumnResize (columns fitted by the program).
  class TColumnResizeSuspender
  {
  public:
    explicit TColumnResizeSuspender(TNodeTree& Tree) : FTree(Tree) { ++FTree.FResizeSuspended; }
    ~TColumnResizeSuspender() { --FTree.FResizeSuspended; }
    TColumnResizeSuspender(const TColumnResizeSuspender&) = delete;
    TColumnResizeSuspender& operator=(const TColumnResizeSuspender&) = delete;

  private:
    TNodeTree& FTree;
  };

  // While one lives the list does not repaint what each change of its rows or selection shows;
  // the list and its parts are repainted whole when it goes. A refill that selects a row far
  // below the ones in sight would otherwise have the tree measure every row between them to
  // find where the selection lies, only to repaint every row in sight once the rows stand.
  class TRepaintHeld
  {
  public:
    explicit TRepaintHeld(TNodeTree& Tree) : FTree(Tree), FHeld(Tree.updatesEnabled())
    {
      if (FHeld)
        FTree.setUpdatesEnabled(false);
    }
    ~TRepaintHeld()
    {
      if (FHeld)
        FTree.setUpdatesEnabled(true);
    }
    TRepaintHeld(const TRepaintHeld&) = delete;
    TRepaintHeld& operator=(const TRepaintHeld&) = delete;

  private:
    TNodeTree& FTree;
    // Whether this one held the repaints: an outer holder keeps them held.
    bool FHeld;
  };

  // Lays the rows out without asking whether their cells can be edited (TTreeModel::TEditUnasked).
  void doItemsLayout() override;

protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The focus changes the look of the selected rows and the focused one only: those are painted
  // again, not the whole list (a window that becomes active again gives its list the focus).
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // The window becoming active or inactive changes nothing in the rows while the palette's
  // active and inactive colours are the same: the list is not painted again for it.
  bool viewportEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // Repaints the rows in sight whose look depends on the focus.
  void UpdateFocusedLook();
  void UpdateFocusedLookSoon();

  TTreeModel* FModel;
  TTreeHeader* FHeader;
  IColumnLayout* FView = nullptr;
  bool FAlternateLines = false;
  bool FHorzLines = false;
  bool FVertLines = false;
  bool FNoFocusRect = false;
  int FResizeSuspended = 0;
  QPersistentModelIndex FHot;
  QPersistentModelIndex FDropTarget;
};

// True when the cell is drawn in the selection colour: a selected row of kind 0 or above 2 that
// is not the focused cell of a focused tree the user can edit in; also the target of an on-node
// drop.
bool VTCellHighlighted(const TNodeTree& Tree, const TTreeNode* Node, int Column);
// The number of visible rows between the last heading row above Node (or the start) and Node;
// alternate rows count from there.
int VTGetVisibleNodeIndexInSection(const QTreeView& Tree, const TTreeNode* Node);
// The text cursor over the focused cell of the focused tree when the view allows editing it,
// else the arrow.
Qt::CursorShape VTCellCursor(const TNodeTree& Tree, TTreeNode* Node, int Column);
// Every row is measured again (after a change of fonts or of what a row shows).
void VTRemeasureNodes(QTreeView& Tree);
