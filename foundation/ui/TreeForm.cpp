/*
 * A popup window in which the user searches a tree and picks an item's parent. SetSource prunes
 * the candidates and UpdateTree rebuilds the rows, again after each change of the search text.
 * FocusChanged copies the focused row's id to FSelectedID, which is the result and also the row to
 * focus after a rebuild. OK, Enter, double click, Escape, Open and loss of activation go through
 * CloseWith, which sets the outcome before closeEvent emits Closed. SetCurrentItem has to come
 * before SetSource, and SetSource and SetParentBtn before Show, which reads the kind and the
 * button.
 */
#include "foundation/ui/TreeForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/ItemHint.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeNodes.h"

namespace
{
constexpr int NoneText = /*lang*/ 899;
constexpr int OKText = /*lang*/ 10;
constexpr int OpenText = /*lang*/ 45;
// A completed to-do's ink.
const QColor CompletedInk(0x80, 0x80, 0x80);
// The dark theme's fill of the search box and the tree.
const QColor DarkFill(0x36, 0x36, 0x36);

int32_t ToDoWidth = 280;
int32_t ToDoHeight = 320;
int32_t NoteWidth = 280;
int32_t NoteHeight = 320;

// Returns the place of the size rather than its value, so that Show reads and resizeEvent writes
// the same variable.
int32_t* StoredWidth(TTreeFormKind Kind)
{
  switch (Kind)
  {
  case tfkToDo: return &ToDoWidth;
  case tfkNote: return &NoteWidth;
  default: return &Params::MainForm.PassTreeFormWidth;
  }
}

int32_t* StoredHeight(TTreeFormKind Kind)
{
  switch (Kind)
  {
  case tfkToDo: return &ToDoHeight;
  case tfkNote: return &NoteHeight;
  default: return &Params::MainForm.PassTreeFormHeight;
  }
}

// Draws a completed to-do grey and struck out; selected in the focused tree it keeps the
// highlight's ink.
class TCompletedDelegate : public QStyledItemDelegate
{
public:
  TCompletedDelegate(QObject* parent, std::function<bool(const QModelIndex&)> completed)
    : QStyledItemDelegate(parent), FCompleted(std::move(completed))
  {
  }

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
  {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!FCompleted(index))
      return;
    option->font.setStrikeOut(true);
    // A selected row is drawn with HighlightedText instead of Text, from the Inactive group while
    // the tree lacks the focus. Greying only that group leaves the ink of the focused selection
    // alone.
    if (!(option->state & QStyle::State_Selected) || !(option->state & QStyle::State_HasFocus))
      option->palette.setColor(QPalette::Text, CompletedInk);
    option->palette.setColor(QPalette::Inactive, QPalette::HighlightedText, CompletedInk);
  }

private:
  std::function<bool(const QModelIndex&)> FCompleted;
};
}

TTreeForm::TTreeForm(QWidget* Owner)
  : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint), FSearchEd(new QLineEdit(this)), FTreeVT(new TNodeTree(this)),
    FOKBtn(new QPushButton(this))
{
  // Deletion follows soon after the close, so the result has to be read while Closed is being
  // emitted.
  setAttribute(Qt::WA_DeleteOnClose);
  setMouseTracking(true);
  FSearchEd->setObjectName("SearchEd");
  FTreeVT->setObjectName("TreeVT");
  FOKBtn->setObjectName("OKBtn");
  SetTag(FOKBtn, -OKText);
  FOKBtn->setDefault(true);
  FOKBtn->setEnabled(false);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(SPix(this, 5), SPix(this, 5), SPix(this, 5), SPix(this, 5));
  Layout->setSpacing(SPix(this, 4));
  Layout->addWidget(FSearchEd);
  Layout->addWidget(FTreeVT, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(FOKBtn);
  Layout->addLayout(Buttons);

  FTreeVT->setHeaderHidden(true);
  FTreeVT->setSelectionMode(QAbstractItemView::SingleSelection);
  FTreeVT->setDragEnabled(false);
  FTreeVT->setAcceptDrops(false);
  FTreeVT->Model().OnGetText = [this](const TTreeNode& Node, int) { return NodeText(Node); };
  // The viewport, not the tree itself, receives the mouse events over the rows; tracking makes it
  // report moves with no button pressed.
  FTreeVT->viewport()->installEventFilter(this);
  FTreeVT->viewport()->setMouseTracking(true);
  // The lambda reads FSource at each paint, so the delegate can be installed before SetSource has
  // run. The "(None)" row has no Item and is never completed.
  FTreeVT->setItemDelegate(new TCompletedDelegate(FTreeVT, [this](const QModelIndex& index) {
    const TTreeNode* node = FTreeVT->Model().NodeOf(index);
    return node && node->Item && FSource.IsCompleted && FSource.IsCompleted(*node->Item);
  }));

  if (Params::IsZELKDarkTheme())
  {
    for (QWidget* Filled : {static_cast<QWidget*>(FSearchEd), static_cast<QWidget*>(FTreeVT)})
    {
      QPalette Palette = Filled->palette();
      Palette.setColor(QPalette::Base, DarkFill);
      Filled->setPalette(Palette);
    }
  }

  // textEdited is not emitted by setText, so SetSearchText can fill the box without being called
  // again.
  connect(FSearchEd, &QLineEdit::textEdited, this, &TTreeForm::SetSearchText);
  connect(FTreeVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FocusChanged(); });
  connect(FTreeVT, &QAbstractItemView::doubleClicked, this, [this] {
    if (FTreeVT->FocusedNode())
      CloseWith(true);
  });
  connect(FOKBtn, &QPushButton::clicked, this, [this] {
    if (FTreeVT->FocusedNode())
      CloseWith(true);
  });
  SetLangStr(this);
}

TTreeForm::~TTreeForm()
{
  // The owner may destroy the window without a close event, and then closeEvent has not cancelled
  // the hint.
  CancelHint();
}

void TTreeForm::SetSource(TTreeFormSource Source)
{
  FSource = std::move(Source);
  // The menu is created once; a later SetSource keeps it.
  if (FSource.Kind != tfkPassGroup && !FTreePM)
  {
    FTreePM = new QMenu(this);
    FTreePM->setObjectName("TreePM");
    FOpenMI = FTreePM->addAction(GetLangStr(OpenText));
    FOpenMI->setObjectName("OpenMI");
    connect(FOpenMI, &QAction::triggered, this, [this] { OpenMIClick(); });
    FTreeVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTreeVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
      const TTreeNode* node = FTreeVT->Model().NodeOf(FTreeVT->indexAt(point));
      // OpenMIClick acts on the focused row, so the row under the mouse has to become current
      // first.
      if (node)
        FTreeVT->selectionModel()->setCurrentIndex(FTreeVT->indexAt(point), QItemSelectionModel::ClearAndSelect);
      FOpenMI->setEnabled(node && node->Item);
      FTreePM->popup(FTreeVT->viewport()->mapToGlobal(point));
    });
  }
  std::vector<ITreeItem*>& Items = FSource.Items;
  // A completed item that is left out takes its descendants along, because their parent is then
  // missing.
  const auto hidden = [this](const ITreeItem& item) {
    return FSource.HideCompleted && FSource.IsCompleted && FSource.IsCompleted(item);
  };
  const int64_t idCurrent = FCurrentItem ? FCurrentItem->GetidItem() : 0;
  // Each scan drops the current item and the items whose parent is gone, until a scan drops
  // nothing: then nothing below the current item is left.
  bool Removed = true;
  // With items 1, 2 (parent 1) and 3 (parent 2) and current item 1, the first scan drops 1, the
  // second 2, the third 3, and the fourth finds nothing and ends the loop.
  while (Removed)
  {
    Removed = false;
    std::set<int64_t> IDs;
    for (const ITreeItem* Item : Items)
      IDs.insert(Item->GetidItem());
    // Runs backwards so that erasing an entry does not shift the ones still to be visited.
    for (int I = static_cast<int>(Items.size()) - 1; I >= 0; --I)
    {
      const ITreeItem* Item = Items[I];
      const int64_t idParent = Item->GetidParent();
      if ((idCurrent != 0 && Item->GetidItem() == idCurrent) || (idParent != 0 && !IDs.count(idParent)) ||
          hidden(*Item))
      {
        IDs.erase(Item->GetidItem());
        Items.erase(Items.begin() + I);
        Removed = true;
      }
    }
  }
  // Pruning erased pointers only, not the items, so the current item can still be read. With no
  // current item the id is 0, which focuses the first row, "(None)".
  FSelectedID = FCurrentItem ? FCurrentItem->GetidParent() : 0;
  UpdateTree();
}

void TTreeForm::SetSearchText(const QString& Text)
{
  FSearchText = Text;
  // Text typed by the user is already in the box; setting it again would move the cursor to the
  // end.
  if (FSearchEd->text() != Text)
    FSearchEd->setText(Text);
  UpdateTree();
}

QString TTreeForm::NodeText(const TTreeNode& Node) const
{
  if (Node.Item)
    return FSource.GetText ? FSource.GetText(*Node.Item) : QString();
  return "(" + GetLangStr(NoneText) + ")";
}

// Relies on parents coming before children in FSource.Items: a child is attached by looking up a
// parent node that was added earlier in the same loop.
void TTreeForm::UpdateTree()
{
  TTreeModel& Model = FTreeVT->Model();
  Model.Clear();
  // During a search only matches are listed, so "(None)" can't be chosen until the box is empty
  // again.
  if (FSearchText.isEmpty())
    Model.AddNode(nullptr, nullptr);
  const QString Search = FSearchText.toUpper();
  for (ITreeItem* Item : FSource.Items)
  {
    if (!Search.isEmpty() && !(FSource.GetText ? FSource.GetText(*Item) : QString()).toUpper().contains(Search))
      continue;
    // A match whose parent is not shown comes at the top.
    Model.AddNode(Model.FindNode(Item->GetidParent()), Item);
  }
  FTreeVT->expandAll();
  // The previous choice keeps the focus if it is still listed; otherwise the first row takes over
  // and becomes the choice.
  const TTreeNode* Focus = FSelectedID != 0 ? Model.FindNode(FSelectedID) : nullptr;
  if (!Focus && !Model.Root().Children.empty())
    Focus = Model.Root().Children.front().get();
  if (Focus)
  {
    const QModelIndex Index = Model.IndexOf(Focus);
    FTreeVT->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect);
    FTreeVT->scrollTo(Index);
  }
  // With no row to focus, setCurrentIndex is not called above, so OK is disabled through this
  // call.
  FocusChanged();
}

void TTreeForm::FocusChanged()
{
  const TTreeNode* Node = FTreeVT->FocusedNode();
  FOKBtn->setEnabled(Node != nullptr);
  // Without a focused row the last id is kept, so a search that finds nothing does not lose the
  // choice: clearing the text focuses it again.
  if (Node)
    FSelectedID = VTGetNodeID(Node);
}

void TTreeForm::Show()
{
  resize(std::max(*StoredWidth(FSource.Kind), 60), std::max(*StoredHeight(FSource.Kind), 60));
  const QPoint Button = FParentBtn ? FParentBtn->mapToGlobal(QPoint(0, 0)) : pos();
  QScreen* Screen = FParentBtn && FParentBtn->screen() ? FParentBtn->screen() : QGuiApplication::primaryScreen();
  const QRect Desktop = Screen ? Screen->availableVirtualGeometry() : QRect(0, 0, 1024, 768);
  int Left = Button.x();
  int Top = Button.y() + (FParentBtn ? FParentBtn->height() : 0);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. On a desktop of 768 rows,
  // a button at 700 of height 20 and a window of height 320 would end at 1040, so the window goes
  // above, with its top at 380.
  FFromTop = Top + height() > Desktop.bottom() + 1;
  // A window taller than the room on either side goes where there is more room, and no taller
  // than that room: its search box must stay on the screen.
  const int Below = Desktop.bottom() + 1 - Top;
  const int Above = Button.y() - Desktop.top();
  // With a button at 300 of height 20 and a window of height 500 on 768 rows, there are 300 rows
  // above and 448 below: the window stays below and shrinks to 448.
  if (FFromTop && height() > Above)
  {
    FFromTop = Above > Below;
    resize(width(), std::max(std::min(height(), std::max(Above, Below)), 60));
  }
  if (FFromTop)
    Top = Button.y() - height();
  if (Left < 0)
    Left = 0;
  if (Left + width() > Desktop.right() + 1)
    Left = Desktop.width() - width() - 1;
  move(Left, Top);
  show();
  raise();
  activateWindow();
  FSearchEd->setFocus();
  // Set last, so that the sizing above is not stored as the user's choice and activation changes
  // while showing do not close the window.
  FShown = true;
}

// Once GetHint is set, Node.Item must not be null; eventFilter checks this before calling.
QString TTreeForm::HintText(const TTreeNode& Node)
{
  if (!FSource.GetHint)
    return NodeText(Node);
  // A note's text is read from the vault once, not at every move of the mouse.
  const int64_t id = Node.Item->GetidItem();
  auto found = FHints.find(id);
  if (found == FHints.end())
    found = FHints.insert(id, FSource.GetHint(*Node.Item));
  return *found;
}

void TTreeForm::OpenMIClick()
{
  const TTreeNode* node = FTreeVT->FocusedNode();
  if (!node || !node->Item)
    return;
  // The id is copied first because CloseWith runs the Closed listeners and schedules this window
  // for deletion.
  const int64_t id = node->Item->GetidItem();
  CloseWith(false);
  // The main window refuses a private item its module hides, saying so.
  OpenItem(id);
}

// Only the right edge and the edge away from the button react, so the side at the button stays
// put. Corners are tested first, since the plain edges would match there too. In a window 280
// wide, x = 274 hits the right edge and 273 does not.
TTreeForm::THitZone TTreeForm::HitTest(const QPoint& Point) const
{
  const int R = width() - Point.x();
  const int T = Point.y();
  const int B = height() - Point.y();
  if (!FFromTop)
  {
    if (R < 7 && B < 7)
      return hzBottomRight;
    if (B < 7)
      return hzBottom;
    if (R <= 6)
      return hzRight;
  }
  else
  {
    if (T <= 6 && R <= 6)
      return hzTopRight;
    if (T <= 6)
      return hzTop;
    if (R <= 6)
      return hzRight;
  }
  return hzNone;
}

void TTreeForm::CloseWith(bool OK)
{
  // Set before close(), which emits Closed synchronously to listeners that read the result.
  FModalResultOK = OK;
  close();
}

void TTreeForm::closeEvent(QCloseEvent* event)
{
  QWidget::closeEvent(event);
  // Lets Closed go out once even if another close event arrives; changeEvent checks the same flag,
  // so the deactivation caused by closing does not start a second close.
  if (FClosing)
    return;
  FClosing = true;
  CancelHint();
  emit Closed();
}

void TTreeForm::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && FShown && !FClosing && !isActiveWindow())
    CloseWith(false);
}

void TTreeForm::keyPressEvent(QKeyEvent* event)
{
  switch (event->key())
  {
  case Qt::Key_Escape: CloseWith(false); return;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // When the search has no match there is no focused row, and Enter does nothing.
    if (FTreeVT->FocusedNode())
      CloseWith(true);
    return;
  case Qt::Key_Down:
  case Qt::Key_Up:
    // From the search box the arrows walk the tree.
    if (FSearchEd->hasFocus())
    {
      // The focus moves before the key is passed on. An arrow the tree leaves unhandled can come
      // back to this window, and with the search box no longer focused it goes to the base class
      // instead of round again.
      FTreeVT->setFocus();
      QCoreApplication::sendEvent(FTreeVT, event);
      return;
    }
    break;
  default: break;
  }
  QWidget::keyPressEvent(event);
}

void TTreeForm::mousePressEvent(QMouseEvent* event)
{
  FResizing = event->button() == Qt::LeftButton ? HitTest(event->position().toPoint()) : hzNone;
  // Kept in screen coordinates, because dragging the top edge moves the window and with it the
  // local coordinates.
  FResizeStart = event->globalPosition().toPoint();
  FResizeGeometry = geometry();
  QWidget::mousePressEvent(event);
}

void TTreeForm::mouseMoveEvent(QMouseEvent* event)
{
  if (FResizing == hzNone)
  {
    // Indexed by THitZone, so the entries must stay in the order of that enum.
    static const Qt::CursorShape Shapes[] = {Qt::ArrowCursor,     Qt::SizeHorCursor, Qt::SizeVerCursor,
                                             Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor};
    setCursor(Shapes[HitTest(event->position().toPoint())]);
    return;
  }
  const QPoint Delta = event->globalPosition().toPoint() - FResizeStart;
  // Each move starts again from the geometry at the press, so limiting the size at one move does
  // not add an error to the next.
  QRect Geometry = FResizeGeometry;
  const QSize Min = minimumSizeHint().expandedTo(QSize(60, 60));
  if (FResizing == hzRight || FResizing == hzBottomRight || FResizing == hzTopRight)
    Geometry.setWidth(std::max(Min.width(), FResizeGeometry.width() + Delta.x()));
  if (FResizing == hzBottom || FResizing == hzBottomRight)
    Geometry.setHeight(std::max(Min.height(), FResizeGeometry.height() + Delta.y()));
  // The bottom edge stays fixed and the top stops where the minimum height is reached: with top
  // 100, bottom 419 and a minimum of 200, dragging down by 150 stops at 220.
  if (FResizing == hzTop || FResizing == hzTopRight)
    Geometry.setTop(std::min(FResizeGeometry.bottom() - Min.height() + 1, FResizeGeometry.top() + Delta.y()));
  setGeometry(Geometry);
}

void TTreeForm::mouseReleaseEvent(QMouseEvent* event)
{
  FResizing = hzNone;
  QWidget::mouseReleaseEvent(event);
}

void TTreeForm::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  // Sizes set before the window is shown, such as a height Show has cut to fit the screen, do not
  // overwrite the stored one.
  if (!FShown)
    return;
  *StoredWidth(FSource.Kind) = width();
  *StoredHeight(FSource.Kind) = height();
}

void TTreeForm::paintEvent(QPaintEvent*)
{
  // The frame of a window without border: an outer line in the window-frame colour.
  QPainter Painter(this);
  Painter.fillRect(rect(), palette().color(QPalette::Window));
  Painter.setPen(Params::IsZELKDarkTheme() ? palette().color(QPalette::Mid) : palette().color(QPalette::Dark));
  // A one-pixel pen draws the right and bottom lines one pixel outside the rectangle, so it is
  // made smaller by one to stay visible.
  Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TTreeForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == FTreeVT->viewport())
  {
    if (event->type() == QEvent::MouseMove)
    {
      const auto* Mouse = static_cast<QMouseEvent*>(event);
      const TTreeNode* Node = FTreeVT->Model().NodeOf(FTreeVT->indexAt(Mouse->position().toPoint()));
      if (Node && Node->Item && !Params::Options.DisableTooltips)
        SetHint(Mouse->globalPosition().toPoint() + QPoint(8, 16), HintText(*Node));
      else
        CancelHint();
    }
    else if (event->type() == QEvent::Leave)
      CancelHint();
  }
  // The event is only observed here; the tree still handles it.
  return QWidget::eventFilter(watched, event);
}

TTreeForm* OpenParentPicker(QWidget* owner, QWidget* parentBtn, int64_t listId, int64_t currentId,
                            TTreeFormSource source, const std::function<void()>& closed)
{
  auto* form = new TTreeForm(owner);
  form->setObjectName("ParentPicker");
  // The picker finds the item in its own list by id: the copy there is what it leaves out.
  ITreeItem* current = nullptr;
  for (ITreeItem* item : source.Items)
    if (item->GetidItem() == currentId)
      current = item;
  // Has to precede SetSource, which prunes by the current item. For a new item nothing matches id
  // 0, current stays null and no item is left out as the current one.
  form->SetCurrentItem(current);
  form->SetParentBtn(parentBtn);
  form->SetCurrentListID(listId);
  form->SetSource(std::move(source));
  // With owner as the context object, closed is no longer called once the owner is destroyed.
  QObject::connect(form, &TTreeForm::Closed, owner, closed);
  form->Show();
  return form;
}
