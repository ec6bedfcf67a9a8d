/*
 * Draws and drives a multi-column tree of TTreeNode rows on top of QTreeView. The delegate fills
 * each cell's background and leaves text and icon to the style; drawRow then lays grid lines and
 * the focus frame over the finished row. SetColumnLayout takes captions, widths, visibility and
 * order from an IColumnLayout, which header clicks later use for sorting. The hot row and the drop
 * target are kept as column 0 indexes, and a change of either repaints the view. Accepted drops
 * are handed to OnDragDrop; the tree moves no rows itself.
 */
#include "foundation/ui/NodeTree.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "foundation/settings/Params.h"
#include "foundation/ui/CellText.h"
#include "foundation/text/Colors.h"

namespace
{
// The hot row's colour ($BBGGRR), in the dark theme and otherwise.
constexpr TColor DarkHotColor = 3684408;
// In hex this is $FAF2E6, that is blue 250, green 242 and red 230.
constexpr TColor HotColor = 16446182;

// Walks the positions on screen, not the logical indexes, because columns can be moved. The result
// is a logical index, or -1 when every column is hidden, which matches no cell.
int FirstVisibleColumn(const QHeaderView& Header)
{
  for (int Position = 0; Position < Header.count(); ++Position)
    if (!Header.isSectionHidden(Header.logicalIndex(Position)))
      return Header.logicalIndex(Position);
  return -1;
}

int LastVisibleColumn(const QHeaderView& Header)
{
  for (int Position = Header.count() - 1; Position >= 0; --Position)
    if (!Header.isSectionHidden(Header.logicalIndex(Position)))
      return Header.logicalIndex(Position);
  return -1;
}

// Any edit trigger counts. An editable tree marks its focused cell, one without triggers its
// focused row; VTCellHighlighted and drawRow both depend on this.
bool IsEditable(const QAbstractItemView& Tree)
{
  return Tree.editTriggers() != QAbstractItemView::NoEditTriggers;
}

// Paints each cell on the program's background (selection, hot row, alternate rows) and leaves
// the style only the text and icon; the style's own selection and focus drawing are off.
class TNodeTreeDelegate : public QStyledItemDelegate
{
public:
  explicit TNodeTreeDelegate(TNodeTree& Tree) : QStyledItemDelegate(&Tree), FTree(Tree) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const TTreeNode* Node = FTree.Model().NodeOf(index);
    const int Column = index.column();
    // The fill stays 2 pixels below the top of the first top-level row and 3 pixels inside the
    // outer columns' edges; drawRow uses the same insets for its lines and focus frame.
    QRect Rect = option.rect;
    const QHeaderView& Header = *FTree.header();
    if (Node && Node->Parent == &FTree.Model().Root() && Node->Row == 0)
      Rect.setTop(Rect.top() + 2);
    if (Column == FirstVisibleColumn(Header))
      Rect.setLeft(Rect.left() + 3);
    if (Column == LastVisibleColumn(Header))
      Rect.setRight(Rect.right() - 3);

    // The order of the cases is the priority: highlight, hot row, alternate line, plain base. Odd
    // indexes get the alternate colour, so the first row below a section stays plain and the
    // second is coloured.
    const bool Highlighted = VTCellHighlighted(FTree, Node, Column);
    QColor Background;
    if (Highlighted)
      Background = FTree.palette().color(FTree.hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    else if (Node && Node == FTree.HotNode())
      Background = ColorToQColor(Params::IsZELKDarkTheme() ? DarkHotColor : HotColor);
    else if (FTree.AlternateLines() && VTGetVisibleNodeIndexInSection(FTree, Node) % 2 == 1)
      Background = ColorToQColor(Params::Options.AlternateLinesColor);
    else
      Background = FTree.palette().color(QPalette::Base);
    painter->fillRect(Rect, Background);

    QStyleOptionViewItem Option = option;
    Option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    if (Highlighted)
    {
      // The text in the highlight text colour, with no background of the style's own.
      Option.state &= ~QStyle::State_Selected;
      // The style draws the cell as unselected and so takes the Text colour; the highlighted one
      // is put in its place.
      Option.palette.setColor(QPalette::Text, Option.palette.color(QPalette::HighlightedText));
    }
    else
      Option.state &= ~QStyle::State_Selected;
    initStyleOption(&Option, index);
    DrawItemCell(*painter, Option);
  }

private:
  TNodeTree& FTree;
};
}

TNodeTree::TNodeTree(QWidget* parent) : QTreeView(parent), FModel(new TTreeModel(this)), FHeader(new TTreeHeader(this))
{
  setHeader(FHeader);
  // The tree's own defaults for its header: clicks are what sort here.
  FHeader->setSectionsClickable(true);
  // One column without a layout fills the tree; columns of a layout keep their widths.
  FHeader->setStretchLastSection(true);
  setModel(FModel);
  setItemDelegate(new TNodeTreeDelegate(*this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  setUniformRowHeights(false);
  // Without tracking, mouse moves arrive only while a button is held, and the hot row would not
  // follow the mouse.
  setMouseTracking(true);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setHeaderHidden(true);
  connect(FHeader, &QHeaderView::sectionClicked, this, [this](int Column) {
    if (FView)
      VTSortOnHeaderClick(*this, *FView, Column, FHeader->ClickModifiers(), false);
  });
  // Widths set by SetColumnLayout are not the user's doing; while resizing is suspended they are
  // not reported.
  connect(FHeader, &QHeaderView::sectionResized, this, [this](int Column, int, int) {
    if (!FResizeSuspended && OnColumnResize)
      OnColumnResize(Column);
  });
}

TNodeTree::~TNodeTree() = default;

void TNodeTree::doItemsLayout()
{
  const TTreeModel::TEditUnasked Unasked(*FModel);
  QTreeView::doItemsLayout();
}

// Header clicks go on using the layout after this call, so it must stay alive until another one or
// nullptr is set. With nullptr the tree falls back to one stretched column without a header.
void TNodeTree::SetColumnLayout(IColumnLayout* View)
{
  const TColumnResizeSuspender Suspended(*this);
  FView = View;
  FHeader->SetView(View);
  FHeader->setStretchLastSection(!View);
  if (!View)
  {
    FModel->SetColumns({});
    setHeaderHidden(true);
    return;
  }
  QStringList Captions;
  const int Count = View->GetColumnCount();
  for (int I = 0; I < Count; ++I)
    Captions << View->GetFieldName(View->GetFieldID(I));
  FModel->SetColumns(Captions);
  // Will hold the column indexes in the order they are to appear. Sections hidden by an earlier
  // layout are shown first, so that the new width applies at once; hiding comes after all widths
  // are set.
  std::vector<int> ByPosition(Count);
  for (int I = 0; I < Count; ++I)
  {
    ByPosition[I] = I;
    FHeader->setSectionHidden(I, false);
    FHeader->resizeSection(I, View->GetColumnWidth(I));
  }
  for (int I = 0; I < Count; ++I)
    FHeader->setSectionHidden(I, !View->GetColumnVisible(I));
  std::stable_sort(ByPosition.begin(), ByPosition.end(),
                   [&](int A, int B) { return View->GetColumnPosition(A) < View->GetColumnPosition(B); });
  // Going from left to right, each move takes a column from its place or further right, so the
  // positions already filled stay put. With the wanted positions 2, 0, 1 the sorted list is 1, 2,
  // 0: column 1 moves to the front, column 2 follows, and column 0 is then already last.
  for (int Position = 0; Position < Count; ++Position)
    FHeader->moveSection(FHeader->visualIndex(ByPosition[Position]), Position);
  setHeaderHidden(false);
  VTHeaderUpdateSort(*FHeader, *View);
}

void TNodeTree::SetAlternateLines(bool Value)
{
  FAlternateLines = Value;
  viewport()->update();
}

void TNodeTree::SetGridLines(bool Horizontal, bool Vertical)
{
  FHorzLines = Horizontal;
  FVertLines = Vertical;
  viewport()->update();
}

void TNodeTree::SetNoFocusRect(bool Value)
{
  FNoFocusRect = Value;
  viewport()->update();
}

TTreeNode* TNodeTree::FocusedNode() const
{
  return FModel->NodeOf(currentIndex());
}

bool TNodeTree::IsSelected(const TTreeNode* Node) const
{
  return Node && selectionModel()->isSelected(FModel->IndexOf(Node));
}

std::vector<TTreeNode*> TNodeTree::SelectedNodes() const
{
  // Each selected row appears once, through its column 0. The order is that of the selection, not
  // necessarily that of the rows on screen.
  std::vector<TTreeNode*> Nodes;
  for (const QModelIndex& Index : selectionModel()->selectedRows(0))
    if (TTreeNode* Node = FModel->NodeOf(Index))
      Nodes.push_back(Node);
  return Nodes;
}

TTreeNode* TNodeTree::DropTargetNode() const
{
  return FModel->NodeOf(FDropTarget);
}

// The base class paints the cells first; lines and focus frame must come afterwards or the cell
// backgrounds would cover them.
void TNodeTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  QTreeView::drawRow(painter, option, index);
  const QHeaderView& Header = *header();
  const TTreeNode* Node = FModel->NodeOf(index);
  const bool FirstNode = Node && Node->Parent == &FModel->Root() && Node->Row == 0;
  // The right end of the columns in viewport coordinates: a length of 300 scrolled by 40 ends at
  // 260, and the horizontal line then stops at 256.
  const int ColumnsEnd = Header.length() - Header.offset();
  const QRect Row = option.rect;
  const QColor GridColor = ColorToQColor(Params::Options.GridLinesColor);
  painter->save();
  painter->setPen(GridColor);
  if (FHorzLines)
    painter->drawLine(Row.left() + 3, Row.bottom(), ColumnsEnd - 4, Row.bottom());
  const int Last = LastVisibleColumn(Header);
  if (FVertLines)
    for (int Position = 0; Position < Header.count(); ++Position)
    {
      const int Column = Header.logicalIndex(Position);
      if (Header.isSectionHidden(Column) || Column == Last)
        continue;
      // The last pixel inside the column. The last visible column gets no line.
      const int X = Header.sectionViewportPosition(Column) + Header.sectionSize(Column) - 1;
      painter->drawLine(X, Row.top() + (FirstNode ? 2 : 0), X, Row.bottom());
    }
  painter->restore();

  if (!hasFocus() || FNoFocusRect || !Node || Node != FocusedNode())
    return;
  QRect Focus;
  // An editable tree frames only the current cell, any other the whole row. An inner column from
  // 100 to 179 gets a frame from 101 to 178, which leaves the vertical line at 179 uncovered.
  const int Column = currentIndex().column();
  if (IsEditable(*this) && Column >= 0 && !Header.isSectionHidden(Column))
  {
    const int Left = Header.sectionViewportPosition(Column);
    const int Right = Left + Header.sectionSize(Column) - 1;
    Focus = QRect(QPoint(Left + (Column == FirstVisibleColumn(Header) ? 3 : 1), Row.top()),
                  QPoint(Right - (Column == Last ? 3 : 1), Row.bottom()));
  }
  else
    Focus = QRect(QPoint(Row.left() + 3, Row.top()), QPoint(ColumnsEnd - 4, Row.bottom()));
  if (FirstNode)
    Focus.setTop(Focus.top() + 2);
  if (FHorzLines)
    Focus.setBottom(Focus.bottom() - 1);
  QStyleOptionFocusRect FocusOption;
  FocusOption.initFrom(this);
  FocusOption.rect = Focus;
  FocusOption.backgroundColor = palette().color(QPalette::Base);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &FocusOption, painter, this);
}

void TNodeTree::focusInEvent(QFocusEvent* event)
{
  // Without a focused row the base class picks the first one, which repaints everything anyway.
  const QModelIndex Current = currentIndex();
  if (!Current.isValid())
  {
    QTreeView::focusInEvent(event);
    return;
  }
  // The base handler is not called here, since it would repaint the whole viewport; the input
  // method attribute it would have set is therefore set by hand.
  setAttribute(Qt::WA_InputMethodEnabled, (Current.flags() & Qt::ItemIsEditable) != 0);
  UpdateFocusedLookSoon();
}

void TNodeTree::focusOutEvent(QFocusEvent*)
{
  UpdateFocusedLookSoon();
}

void TNodeTree::UpdateFocusedLookSoon()
{
  // Queued: the focus also leaves while the list's owner is being destroyed, when asking the
  // model which rows are selected may reach what is gone; a list destroyed meanwhile drops the
  // call. It still comes before the paint the focus change waits for.
  QMetaObject::invokeMethod(this, [this] { UpdateFocusedLook(); }, Qt::QueuedConnection);
}

bool TNodeTree::viewportEvent(QEvent* event)
{
  // The base class repaints everything when the window is activated or deactivated. With equal
  // colours for both states nothing would look different, so that step is passed over.
  if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) &&
      palette().isEqual(QPalette::Active, QPalette::Inactive))
    return QAbstractScrollArea::viewportEvent(event);
  return QTreeView::viewportEvent(event);
}

void TNodeTree::UpdateFocusedLook()
{
  const QRect Area = viewport()->rect();
  // Column 0 stands for the row here, so that the comparison in the loop works whichever cell is
  // current.
  const QModelIndex Current = currentIndex().siblingAtColumn(0);
  QModelIndex Index = indexAt(QPoint(Area.left(), Area.top())).siblingAtColumn(0);
  if (!Index.isValid() && FModel->rowCount() > 0 && !Area.isEmpty())
  {
    // No column at the left edge to find the first row by: every row is painted.
    viewport()->update();
    return;
  }
  QRegion Rows;
  // Goes down from the topmost row in view and stops below the viewport, so the cost depends on
  // the rows in view and not on the size of the tree.
  for (; Index.isValid(); Index = indexBelow(Index))
  {
    const QRect Row = visualRect(Index);
    if (Row.top() > Area.bottom())
      break;
    if (Index == Current || selectionModel()->isSelected(Index))
      Rows += QRect(Area.left(), Row.top(), Area.width(), Row.height());
  }
  viewport()->update(Rows);
}

void TNodeTree::mouseMoveEvent(QMouseEvent* event)
{
  // Reduced to column 0, so that moving between cells of one row causes no repaint.
  const QModelIndex Hot = indexAt(event->position().toPoint()).siblingAtColumn(0);
  if (Hot != FHot)
  {
    FHot = Hot;
    viewport()->update();
  }
  QTreeView::mouseMoveEvent(event);
}

void TNodeTree::leaveEvent(QEvent* event)
{
  FHot = QPersistentModelIndex();
  viewport()->update();
  QTreeView::leaveEvent(event);
}

void TNodeTree::dragMoveEvent(QDragMoveEvent* event)
{
  // The base class must run first: it works out the drop indicator position that is read next.
  // Only a drop onto a row has a target; between rows there is none.
  QTreeView::dragMoveEvent(event);
  const QPersistentModelIndex Target = dropIndicatorPosition() == QAbstractItemView::OnItem
                                         ? indexAt(event->position().toPoint()).siblingAtColumn(0)
                                         : QModelIndex();
  if (Target != FDropTarget)
  {
    FDropTarget = Target;
    viewport()->update();
  }
}

void TNodeTree::dragLeaveEvent(QDragLeaveEvent* event)
{
  FDropTarget = QPersistentModelIndex();
  QTreeView::dragLeaveEvent(event);
}

TDropMode TNodeTree::DropMode() const
{
  switch (dropIndicatorPosition())
  {
  case QAbstractItemView::AboveItem: return dmAbove;
  case QAbstractItemView::BelowItem: return dmBelow;
  case QAbstractItemView::OnItem: return dmOnNode;
  default: return dmNowhere;
  }
}

// The base handler is not called, so the end of the drag is cleaned up here: target, scrolling and
// state. Drops from elsewhere, or without a handler, are refused.
void TNodeTree::dropEvent(QDropEvent* event)
{
  FDropTarget = QPersistentModelIndex();
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
  if (event->source() != this || !OnDragDrop)
  {
    event->ignore();
    return;
  }
  const TDropMode Mode = DropMode();
  TTreeNode* Target = FModel->NodeOf(indexAt(event->position().toPoint()));
  // The rows move here; a move action would let the drag's source remove them afterwards.
  event->setDropAction(Qt::CopyAction);
  // This is accept() and not acceptProposedAction(), which would put the proposed action back in
  // place of the copy. The handler runs last, when the tree has left its drag state.
  event->accept();
  OnDragDrop(Mode, Target);
}

// The drop target wins over everything else, even for nodes of Kind 1 or 2, which selection does
// not highlight. In an editable tree the focused cell stays plain: with column 1 of three current,
// columns 0 and 2 of that selected row are highlighted.
bool VTCellHighlighted(const TNodeTree& Tree, const TTreeNode* Node, int Column)
{
  if (!Node)
    return false;
  if (Node == Tree.DropTargetNode())
    return true;
  if ((Node->Kind != 0 && Node->Kind <= 2) || !Tree.IsSelected(Node))
    return false;
  const bool FocusedCell = Tree.hasFocus() && Node == Tree.FocusedNode() && Column == Tree.currentIndex().column();
  return !FocusedCell || !IsEditable(Tree);
}

// Counts the shown rows between the node and the nearest section above it, or the top of the tree.
// Below a section the third row gets 2. The walk is repeated for each call, so its cost grows with
// the length of the section.
int VTGetVisibleNodeIndexInSection(const QTreeView& Tree, const TTreeNode* Node)
{
  const auto* Model = qobject_cast<const TTreeModel*>(Tree.model());
  if (!Model || !Node)
    return 0;
  int Count = 0;
  for (QModelIndex Index = Tree.indexAbove(Model->IndexOf(Node)); Index.isValid(); Index = Tree.indexAbove(Index))
  {
    const TTreeNode* Above = Model->NodeOf(Index);
    if (Above && Above->IsSection())
      break;
    ++Count;
  }
  return Count;
}

Qt::CursorShape VTCellCursor(const TNodeTree& Tree, TTreeNode* Node, int Column)
{
  if (Node && Tree.hasFocus() && Node == Tree.FocusedNode())
  {
    // With a single column both values become -1, so the column asked for does not matter.
    // OnEditing is called last, and only for the focused cell.
    const int Focused = Tree.model()->columnCount() > 1 ? Tree.currentIndex().column() : -1;
    const int Asked = Tree.model()->columnCount() > 1 ? Column : -1;
    if (Focused == Asked && Tree.OnEditing && Tree.OnEditing(*Node, Column))
      return Qt::IBeamCursor;
  }
  return Qt::ArrowCursor;
}

void VTRemeasureNodes(QTreeView& Tree)
{
  // Updates are off during the new layout, so no half-measured state is painted; turning them on
  // again brings the repaint.
  Tree.setUpdatesEnabled(false);
  Tree.doItemsLayout();
  Tree.setUpdatesEnabled(true);
}
