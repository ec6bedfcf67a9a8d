/*
 * Shows the to-do lists beside the to-dos of the chosen one, with quick entry, find and filters.
 * Reload reads lists and to-dos from the database; UpdateToDos then builds the rows from memory,
 * asking Shown about each to-do, and runs again after a change of list, find text or filter. The
 * rows point straight at the to-dos, so they must be gone before the to-dos are reloaded or freed.
 * FFilling is set during a rebuild so that the trees' own signals are not taken for the user's
 * actions.
 */
#include "app/calendar/ToDosForm.h"

#include "app/shell/ModuleHost.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/ItemDropTree.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/UndoStack.h"
#include "model/types/Account.h"
#include "model/types/Category.h"
#include "model/types/ToDoList.h"
#include "model/views/ToDoView.h"
#include "platform/core/Exception.h"
#include "sync/threads/SyncThread.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

namespace
{
constexpr int FindText = /*lang*/ 513;
constexpr int NotFoundText = /*lang*/ 8841;
constexpr int FoundText = /*lang*/ 8842;
constexpr int FilterText = /*lang*/ 17647;
constexpr int FilterOnText = /*lang*/ 1925;
constexpr int HideCompletedText = /*lang*/ 17646;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int TagsText = /*lang*/ 225;
constexpr int ShowAsTreeText = /*lang*/ 17722;
constexpr int QuickEntryHintText = /*lang*/ 17723;

// The title column carries the check box.
constexpr int32_t TitleField = 306;
// Overdue to-dos are drawn in the past-due colour; completed ones grey.
const QColor PastDueInk(0xD0, 0x20, 0x20);
const QColor CompletedToDoInk(0x80, 0x80, 0x80);

// The view that the vault's alerts reach; one at a time, as the main window shows one.
TToDosForm*& CurrentToDosForm()
{
  // Handed out by reference, so that the constructor and destructor can set the pointer through
  // the same function.
  static TToDosForm* Form = nullptr;
  return Form;
}
// Only the address matters: it is passed along when the alert is registered.
const char ToDosAlertKey = 0;
}  // namespace

TToDosForm::TToDosForm(IModuleHost& Host, QWidget* Parent)
  : TSyncForm(Parent), FHost(Host), FDB(Host.DB()), FView(std::make_unique<TToDoView>(FDB, TToDoView::ModuleViewID)),
    FLists(std::make_unique<TToDoListInfoList>(FDB)), FUndoStack(std::make_unique<TUndoStack>(FDB))
{
  setObjectName("ToDosForm");
  // The view's settings are needed before the controls, which take their first check marks from
  // them.
  FView->Load(0);
  FUndoStack->RegisterList(ToDos());
  CreateControls();
  CreateToDoMenu();
  CreateKeys();
  ConnectListTree();
  ConnectToDoTree();
  // Another window or program changed to-dos or lists: what changed is read in the
  // background and merged row by row.
  CurrentToDosForm() = this;
  // The callback looks up the current form instead of capturing this one, so an alert that arrives
  // after the form is gone finds null and does nothing.
  if (auto* Database = dynamic_cast<TDatabase*>(&FDB))
    Database->AddEventAlert(QStringLiteral("TODO,TODOLIST"), &ToDosAlertKey, [](const QString& Name) {
      if (CurrentToDosForm())
        CurrentToDosForm()->DBEvent(Name);
    });
  // Comes last because it fills the trees through the handlers connected above and updates the
  // controls.
  Reload();
}

TToDosForm::~TToDosForm()
{
  // A newer form may have taken the place already, and its pointer must survive the end of this
  // one.
  if (CurrentToDosForm() == this)
    CurrentToDosForm() = nullptr;
  // Background reading for this list is cancelled before the list goes away with the form.
  CancelSyncThread(&ToDos());
  // The rows point into the lists, which go with the form.
  ToDosVT->Model().Clear();
  ListsVT->Model().Clear();
}

TToDoList& TToDosForm::ToDos() const
{
  return FView->GetToDos();
}

void TToDosForm::CreateControls()
{
  auto* FormLayout = new QVBoxLayout(this);
  FormLayout->setContentsMargins(0, 0, 0, 0);
  FormLayout->setSpacing(0);

  auto* Bar = new QToolBar(this);
  Bar->setObjectName("ToDosBar");
  Bar->setMovable(false);
  FindCB = new QLineEdit(Bar);
  FindCB->setObjectName("FindCB");
  FindCB->setPlaceholderText(GetLangStr(FindText));
  FindCB->setClearButtonEnabled(true);
  FindCB->setMinimumWidth(140);
  FindCB->setMaximumWidth(260);
  Bar->addWidget(FindCB);
  // Each keystroke rebuilds the rows. The false says that the to-dos themselves are unchanged, so
  // the open counts need no recount.
  connect(FindCB, &QLineEdit::textChanged, this, [this](const QString& Text) {
    FFindText = Text.trimmed();
    UpdateToDos(false);
  });
  FindLbl = new QLabel(Bar);
  FindLbl->setObjectName("FindLbl");
  FindLbl->setContentsMargins(6, 0, 6, 0);
  FindLbl->hide();
  Bar->addWidget(FindLbl);
  FilterTBSMI = new QToolButton(Bar);
  FilterTBSMI->setObjectName("FilterTBSMI");
  FilterTBSMI->setText(GetLangStr(FilterText));
  FilterTBSMI->setAutoRaise(true);
  FilterTBSMI->setFocusPolicy(Qt::NoFocus);
  FilterTBSMI->setPopupMode(QToolButton::InstantPopup);
  auto* FilterMenu = new QMenu(FilterTBSMI);
  FilterTBSMI->setMenu(FilterMenu);
  HideCompletedMI = FilterMenu->addAction(GetLangStr(HideCompletedText));
  HideCompletedMI->setObjectName("HideCompletedMI");
  HideCompletedMI->setCheckable(true);
  // Set before the signal is connected: the handler rebuilds the to-do tree, which is created only
  // further down. The same holds for the tree mode below.
  HideCompletedMI->setChecked(FView->GetHideCompleted());
  connect(HideCompletedMI, &QAction::toggled, this, [this](bool On) { SetHideCompleted(On); });
  TreeModeMI = FilterMenu->addAction(GetLangStr(ShowAsTreeText));
  TreeModeMI->setObjectName("TreeModeMI");
  TreeModeMI->setCheckable(true);
  TreeModeMI->setChecked(FView->GetViewMode() >= 1);
  connect(TreeModeMI, &QAction::toggled, this, [this](bool On) { SetTreeMode(On); });
  CategoriesSMI = FilterMenu->addMenu(GetLangStr(CategoryText));
  CategoriesSMI->setObjectName("CategoriesSMI");
  TagsSMI = FilterMenu->addMenu(GetLangStr(TagsText));
  TagsSMI->setObjectName("TagsSMI");
  // The submenus are filled each time the menu opens, so they show the categories, tags and check
  // marks of that moment.
  connect(FilterMenu, &QMenu::aboutToShow, this, [this] { FillFilterMenus(); });
  Bar->addWidget(FilterTBSMI);
  FormLayout->addWidget(Bar);

  auto* Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName("ToDosSplitter");
  FormLayout->addWidget(Splitter, 1);
  auto* DropLists = new TItemDropTree(Splitter);
  ListsVT = DropLists;
  ListsVT->setObjectName("ListsVT");
  ListsVT->setHeaderHidden(true);
  // The first column holds the name, the second the number of open to-dos.
  ListsVT->Model().SetColumns({QString(), QString()});
  ListsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  ListsVT->setSelectionMode(QAbstractItemView::SingleSelection);
  ListsVT->setMinimumWidth(150);

  auto* Right = new QWidget(Splitter);
  auto* RightColumn = new QVBoxLayout(Right);
  RightColumn->setContentsMargins(0, 0, 0, 0);
  RightColumn->setSpacing(2);
  QuickEntryEd = new QLineEdit(Right);
  QuickEntryEd->setObjectName("QuickEntryEd");
  QuickEntryEd->setPlaceholderText(GetLangStr(QuickEntryHintText));
  // Lets eventFilter turn the Down key into a step to the rows below.
  QuickEntryEd->installEventFilter(this);
  RightColumn->addWidget(QuickEntryEd);
  connect(QuickEntryEd, &QLineEdit::returnPressed, this, [this] {
    const QString Title = QuickEntryEd->text().trimmed();
    if (Title.isEmpty())
      return;
    // The text is cleared only on success, so a title that could not be added stays in the field
    // to be tried again.
    if (AddQuickToDo(Title))
      QuickEntryEd->clear();
    QuickEntryEd->setFocus(Qt::OtherFocusReason);
  });
  ToDosVT = new TNodeTree(Right);
  ToDosVT->setObjectName("ToDosVT");
  ToDosVT->setContextMenuPolicy(Qt::CustomContextMenu);
  ToDosVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ToDosVT->setDragEnabled(true);
  ToDosVT->setAcceptDrops(true);
  ToDosVT->setDropIndicatorShown(true);
  ToDosVT->setDragDropMode(QAbstractItemView::DragDrop);
  ToDosVT->setDefaultDropAction(Qt::MoveAction);
  // Every row is one line of the same font: asking each row for its height at every rebuild and
  // paint was a good part of a find keystroke.
  ToDosVT->setUniformRowHeights(true);
  ToDosVT->installEventFilter(this);
  RightColumn->addWidget(ToDosVT, 1);
  // The lists take drops from the to-do tree, and the handler in ConnectListTree accepts no other
  // source.
  DropLists->FItemSource = ToDosVT;
  DropLists->setAcceptDrops(true);
  DropLists->setDragDropMode(QAbstractItemView::DropOnly);
  Splitter->addWidget(ListsVT);
  Splitter->addWidget(Right);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({200, 600});
}

void TToDosForm::ApplyColumns()
{
  ToDosVT->SetColumnLayout(FView.get());
}

// --- The lists ---

void TToDosForm::ConnectListTree()
{
  TTreeModel& Model = ListsVT->Model();
  // A node of kind 0 is a list and is read through Item. Any other node is an account heading,
  // whose Data points to its name in FAccountNames.
  Model.OnGetText = [this](const TTreeNode& Node, int Column) -> QString {
    if (Node.Kind != 0)
      return Column == 0 ? *static_cast<const QString*>(Node.Data) : QString();
    const auto* List = static_cast<const TTreeInfo*>(Node.Item);
    if (Column == 0)
      return List->GetName();
    // The open to-dos of every list, counted in one pass once the to-dos changed.
    if (FOpenCountsStale)
    {
      // Counting once for all lists spares a pass over every to-do for each painted row.
      // UpdateToDos marks the counts stale when the to-dos changed, and the next paint of this
      // column counts again.
      FOpenCounts.clear();
      for (int I = 0; I < ToDos().Count(); ++I)
        if (TToDo* ToDo = ToDos().Items(I); ToDo->FCompletion < 100)
          ++FOpenCounts[ToDo->GetidList()];
      FOpenCountsStale = false;
    }
    // A list without open to-dos has no entry, which reads as 0 and leaves the cell empty.
    const int Open = FOpenCounts.value(static_cast<int32_t>(List->GetidItem()));
    return Open > 0 ? QString::number(Open) : QString();
  };
  Model.OnGetIcon = [](const TTreeNode& Node, int Column) -> QIcon {
    if (Node.Kind != 0 || Column != 0)
      return {};
    return CategoryIcon(static_cast<TColor>(static_cast<const TTreeInfo*>(Node.Item)->GetColor()));
  };
  Model.OnGetData = [](const TTreeNode& Node, int Column, int Role) -> QVariant {
    if (Role == Qt::FontRole && Node.Kind != 0 && Column == 0)
    {
      QFont Bold;
      Bold.setBold(true);
      return Bold;
    }
    return {};
  };
  connect(ListsVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Index) {
    if (FFilling)
      return;
    const TTreeNode* Node = ListsVT->Model().NodeOf(Index);
    // A heading gives 0, and Shown takes 0 as no restriction by list, so choosing an account
    // heading shows the to-dos of all lists.
    ShowList(Node && Node->Kind == 0 ? static_cast<int32_t>(Node->NodeID()) : 0);
  });
  connect(ListsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) { ListMenu(Pos); });
  auto* Drop = static_cast<TItemDropTree*>(ListsVT);
  Drop->OnDragOver = [this](QObject* Source, TTreeNode* Target, TDropMode Mode) {
    // A drop must land on a list's row; places between rows and account headings are refused.
    return Source == ToDosVT && Target && Target->Kind == 0 && Mode == dmOnNode;
  };
  Drop->OnDropItems = [this](TTreeNode* Target, bool) {
    if (!Target || Target->Kind != 0)
      return;
    QList<int64_t> IDs;
    for (const QString& ID : SelectedIDs(true))
      IDs << ID.toLongLong();
    DropToList(IDs, static_cast<int32_t>(Target->NodeID()));
  };
}

void TToDosForm::UpdateLists()
{
  // Clearing the tree and setting the current row both emit currentChanged, which would otherwise
  // switch the shown list in the middle of the rebuild.
  FFilling = true;
  ListsVT->Model().Clear();
  TAccountList Accounts(FDB, itToDo);
  // If the accounts cannot be read, the lists still appear, under headings with empty names.
  try
  {
    Accounts.Load();
  }
  catch (const Exception& Error)
  {
    LogAdd("Accounts not loaded: " + Error.Message());
  }
  // An account heading per account that has lists.
  FAccountNames.clear();
  std::map<int32_t, TTreeNode*> Heads;
  TTreeNode* Current = nullptr;
  for (int I = 0; I < FLists->Count(); ++I)
  {
    TTreeInfo* List = FLists->Items(I);
    // The reference leads into the map, so the assignment below stores the new heading there.
    // Lists of accounts 1, 1 and 2 thus make two headings, the second list finding the first
    // one's.
    TTreeNode*& Head = Heads[List->GetidAccount()];
    if (!Head)
    {
      TAccount* Account = Accounts.FindAccount(List->GetidAccount());
      // The heading keeps the address of this string, so the container must not move its strings
      // as further accounts are added.
      QString& Name = FAccountNames[List->GetidAccount()];
      Name = Account ? Account->GetName() : QString();
      Head = ListsVT->Model().AddDataNode(nullptr, &Name, 0, 100);
    }
    TTreeNode* Row = ListsVT->Model().AddNode(Head, List);
    if (List->GetidItem() == FidList)
      Current = Row;
  }
  ListsVT->expandAll();
  ListsVT->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  ListsVT->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  ListsVT->header()->setStretchLastSection(false);
  if (Current)
    ListsVT->setCurrentIndex(ListsVT->Model().IndexOf(Current));
  FFilling = false;
}

void TToDosForm::ShowList(int32_t idList)
{
  // Choosing the shown list again costs no rebuild.
  if (idList == FidList)
    return;
  FidList = idList;
  // When the change comes from code, such as SelectRecord, the list tree has to follow. FFilling
  // is raised around that so the tree's signal does not lead back here.
  if (!FFilling)
    if (TTreeNode* Node = ListsVT->Model().FindNode(static_cast<int64_t>(idList)))
    {
      FFilling = true;
      ListsVT->setCurrentIndex(ListsVT->Model().IndexOf(Node));
      FFilling = false;
    }
  UpdateToDos(false);
}

// --- The to-dos ---

TToDo* TToDosForm::ToDoOf(const TTreeNode* Node) const
{
  // Null for no node and for a node that is not an item; the tree's handlers test for it.
  return Node && Node->Kind == 0 ? static_cast<TToDo*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
}

void TToDosForm::ConnectToDoTree()
{
  TTreeModel& Model = ToDosVT->Model();
  Model.OnGetText = [this](const TTreeNode& Node, int Column) -> QString {
    TToDo* ToDo = ToDoOf(&Node);
    return ToDo ? FView->GetFieldText(*ToDo, FView->GetFieldID(Column), false) : QString();
  };
  Model.OnCompareNodes = [this](const TTreeNode& Node1, const TTreeNode& Node2) {
    // Nodes without a to-do compare as equal, which leaves their order to the sort.
    TToDo* A = ToDoOf(&Node1);
    TToDo* B = ToDoOf(&Node2);
    return A && B ? FView->CompareItem(A, B, true) : 0;
  };
  Model.OnGetData = [this](const TTreeNode& Node, int Column, int Role) -> QVariant {
    TToDo* ToDo = ToDoOf(&Node);
    if (!ToDo)
      return {};
    const bool Completed = ToDo->FCompletion >= 100;
    switch (Role)
    {
    case Qt::CheckStateRole:
      // An empty value for the other columns keeps them from drawing a check box.
      if (FView->GetFieldID(Column) != TitleField)
        return {};
      return Completed ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
      // Completion is tested before the due date, so a completed to-do is grey even when its date
      // has passed.
      if (Completed)
        return CompletedToDoInk;
      // Without an end time a to-do is not drawn as past due.
      if (!ToDo->FEndTime.IsNone() && ToDo->GetDueDate() < Clock::Now())
        return PastDueInk;
      return {};
    case Qt::FontRole:
    {
      if (!Completed)
        return {};
      QFont Struck = ToDosVT->font();
      Struck.setStrikeOut(true);
      return Struck;
    }
    default: return {};
    }
  };
  Model.OnSetCheck = [this](TTreeNode& Node, int, bool Checked) {
    TToDo* ToDo = ToDoOf(&Node);
    // Tells the model whether the check was carried out; false when the node has no to-do or
    // SetCompleted returns false.
    return ToDo && SetCompleted(*ToDo, Checked);
  };
  // The closed rows are remembered by id, because every rebuild makes new nodes. UpdateToDos
  // closes rows itself while it walks through this set, and the FFilling test keeps those signals
  // from changing the set under its loop.
  connect(ToDosVT, &QTreeView::collapsed, this, [this](const QModelIndex& Index) {
    if (!FFilling)
      if (const TTreeNode* Node = ToDosVT->Model().NodeOf(Index))
        FCollapsed.insert(Node->NodeID());
  });
  connect(ToDosVT, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
    if (!FFilling)
      if (const TTreeNode* Node = ToDosVT->Model().NodeOf(Index))
        FCollapsed.remove(Node->NodeID());
  });
  connect(ToDosVT, &QAbstractItemView::doubleClicked, this, [this] { EditSelected(); });
  connect(ToDosVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) { ToDoContextMenu(Pos); });
  connect(ToDosVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatusBar(); });
  ToDosVT->OnDragDrop = [this](TDropMode Mode, TTreeNode* Target) {
    // Only the editable part of the selection is moved.
    QList<int64_t> IDs;
    for (const QString& ID : SelectedIDs(true))
      IDs << ID.toLongLong();
    DropToDos(IDs, Target, Mode);
  };
}

bool TToDosForm::Matches(TToDo& ToDo) const
{
  // No find text lets every to-do through.
  if (FFindText.isEmpty())
    return true;
  if (ToDo.GetTitle().contains(FFindText, Qt::CaseInsensitive) || ToDo.FText.contains(FFindText, Qt::CaseInsensitive))
    return true;
  // The custom fields' values.
  for (int32_t Field : FFindFields)
    if (ToDo.GetFieldByID(Field).contains(FFindText, Qt::CaseInsensitive))
      return true;
  return false;
}

bool TToDosForm::Shown(TToDo& ToDo) const
{
  // A to-do must pass every filter: list, completion, category, tags and find text. The text
  // search stands last, so it runs only for to-dos that passed the others.
  if (FidList != 0 && ToDo.GetidList() != FidList)
    return false;
  if (FView->GetHideCompleted() && ToDo.FCompletion >= 100)
    return false;
  // Nothing chosen means that all categories are shown.
  const QStringList& Categories = FView->GetShowCategories();
  if (!Categories.isEmpty() && !Categories.contains(QString::number(ToDo.GetCategory().FidCategory)))
    return false;
  if (!FFilterTags.isEmpty())
  {
    // One matching tag is enough, whatever its case and surrounding spaces: a to-do tagged "home,
    // work" passes a filter on "Work".
    const QStringList Tags = ToDo.GetTags().split(u',', Qt::SkipEmptyParts);
    bool Any = false;
    for (const QString& Tag : Tags)
      Any = Any || FFilterTags.contains(Tag.trimmed(), Qt::CaseInsensitive);
    // A to-do without tags passes only if the filter includes the entry for untagged ones.
    if (!Any && !(Tags.isEmpty() && FFilterTags.contains(UntaggedFilterKey)))
      return false;
  }
  return Matches(ToDo);
}

void TToDosForm::UpdateToDos(bool Changed)
{
  if (Changed)
    FOpenCountsStale = true;
  // The selection is saved as ids, since the nodes it refers to are about to be deleted.
  const QString Selection = VTGetSelectionID(*ToDosVT, false, true);
  FFilling = true;
  // Painting is held back until the rows are complete, so no half-built tree is drawn.
  ToDosVT->setUpdatesEnabled(false);
  TTreeModel& Model = ToDosVT->Model();
  Model.Clear();
  const bool Tree = FView->GetViewMode() >= 1;
  FFindFields.clear();
  // Without a find text the loop does not run. Only columns with a field id of 1000 or more are
  // collected, as Matches looks at title and text by itself.
  for (int Column = 0; Column < FView->GetColumnCount() && !FFindText.isEmpty(); ++Column)
    if (const int32_t Field = FView->GetFieldID(Column); Field >= 1000)
      FFindFields.push_back(Field);
  std::vector<TToDo*> Rows;
  QSet<int64_t> ShownIDs;
  for (int I = 0; I < ToDos().Count(); ++I)
  {
    TToDo* ToDo = ToDos().Items(I);
    if (Shown(*ToDo))
    {
      Rows.push_back(ToDo);
      ShownIDs.insert(ToDo->GetidItem());
    }
  }
  // Parents before their sub-to-dos, so that each finds its parent's row; a sub-to-do whose
  // parent is not shown stands at the top.
  std::stable_sort(Rows.begin(), Rows.end(), [](TToDo* A, TToDo* B) { return A->GetLevel() < B->GetLevel(); });
  // Maps an id to its row, to find the parents here and the closed rows further down.
  QHash<int64_t, TTreeNode*> Nodes;
  for (TToDo* ToDo : Rows)
  {
    // In the flat view no parent is looked up and all rows stand at the top. In the tree, a to-do
    // with parent 5 goes under the row of 5, or to the top if 5 was filtered out and the lookup
    // gives null.
    TTreeNode* Parent = Tree && ToDo->FidParent != 0 ? Nodes.value(ToDo->FidParent) : nullptr;
    Nodes.insert(ToDo->GetidItem(), Model.AddNode(Parent, ToDo));
  }
  // The rows were added by level and so need sorting into the view's order once they all exist.
  Model.Sort();
  ToDosVT->setRootIsDecorated(Tree);
  // Every row open at once, then the few the user closed.
  if (Tree)
    ToDosVT->expandAll();
  // An id without a row is passed over but stays in the set, so a closed to-do that a filter hides
  // comes back closed.
  for (int64_t ID : std::as_const(FCollapsed))
    if (TTreeNode* Node = Nodes.value(ID))
      ToDosVT->setExpanded(Model.IndexOf(Node), false);
  // The rows laid out now: the tree would otherwise do it once more after its first paint and
  // paint every row again.
  ToDosVT->doItemsLayout();
  ToDosVT->setUpdatesEnabled(true);
  if (!Selection.isEmpty())
    VTSelectNodes(*ToDosVT, Selection);
  FFilling = false;
  // The open counts are worked out while the lists are painted, so new counts appear only after a
  // repaint.
  ListsVT->viewport()->update();
  UpdateStatusBar();
}

void TToDosForm::UpdateStatusBar()
{
  // The number of rows shown, after list, filters and find text.
  const int Count = ToDosVT->Model().NodeCount();
  const bool Finding = !FFindText.isEmpty();
  FindLbl->setVisible(Finding);
  // A style sheet set again polishes its widget again, even unchanged: only a change is set.
  const auto Colour = [](QWidget* Widget, const QString& Sheet) {
    if (Widget->styleSheet() != Sheet)
      Widget->setStyleSheet(Sheet);
  };
  if (Finding)
  {
    FindLbl->setText(Count > 0 ? GetLangStr(FoundText).arg(Count) : GetLangStr(NotFoundText));
    Colour(FindLbl, Count > 0 ? QStringLiteral("color: #008000") : QStringLiteral("color: red"));
  }
  // Turns red only when a find text has no hit; an empty sheet restores the usual colour.
  Colour(FindCB, Finding && Count == 0 ? QStringLiteral("color: red") : QString());
  // The find text and the chosen list do not count as a filter on this button.
  const bool Filtered = FView->GetHideCompleted() || !FView->GetShowCategories().isEmpty() || !FFilterTags.isEmpty();
  FilterTBSMI->setText(GetLangStr(Filtered ? FilterOnText : FilterText));
  // The callback may be empty: the constructor already comes through here by way of Reload, before
  // its creator could assign one.
  if (OnStatusText)
    OnStatusText(1, FormatItemCount2(Count, itToDo));
}

void TToDosForm::SetTreeMode(bool Tree)
{
  FView->SetViewMode(Tree ? 1 : 0);
  // Changing the check mark emits toggled, which calls this method again. By then the action
  // matches, so the test ends the chain after one round. SetHideCompleted works the same way.
  if (TreeModeMI->isChecked() != Tree)
    TreeModeMI->setChecked(Tree);
  UpdateToDos(false);
}

void TToDosForm::SetHideCompleted(bool Hide)
{
  FView->SetHideCompleted(Hide);
  if (HideCompletedMI->isChecked() != Hide)
    HideCompletedMI->setChecked(Hide);
  UpdateToDos(false);
}

void TToDosForm::FillFilterMenus()
{
  CategoriesSMI->clear();
  // An id in this list means that its category is ticked.
  const QStringList Shown = FView->GetShowCategories();
  for (const TPickCategory& Category : PickCategories())
  {
    const QString ID = QString::number(Category.Id);
    QAction* Action = CategoriesSMI->addAction(CategoryIcon(Category.Color), Category.Name);
    Action->setCheckable(true);
    // Ticked before the handler is connected, so that filling the menu does not change the filter.
    Action->setChecked(Shown.contains(ID));
    connect(Action, &QAction::toggled, this, [this, ID](bool On) {
      // The categories are read again at the moment of the click and not taken from the copy made
      // when the menu was filled.
      QStringList Now = FView->GetShowCategories();
      if (On)
        Now << ID;
      else
        Now.removeAll(ID);
      FView->SetShowCategories(Now);
      UpdateToDos();
    });
  }
  UpdateTagsFilterMenu(TagsSMI, FFilterTags, [this](QAction* Action) {
    // The entry for untagged to-dos is recognised by its action tag and stored as
    // UntaggedFilterKey, which Shown looks for. Other entries are stored by their text, without
    // the ampersand that marks a menu shortcut, so that it compares equal to the tag.
    const QString Tag = ActionTag(Action) == UntaggedTag ? UntaggedFilterKey : Action->text().remove(u'&');
    if (FFilterTags.contains(Tag))
      FFilterTags.removeAll(Tag);
    else
      FFilterTags << Tag;
    UpdateToDos();
  });
}

// --- TSyncForm ---

TUndoStack* TToDosForm::GetUndoStack()
{
  return FUndoStack.get();
}

void TToDosForm::Reload()
{
  FLoading = true;
  try
  {
    FLists->LoadAll();
    FView->ForgetListNames();
    // Stops background reading before the same list is loaded afresh.
    CancelSyncThread(&ToDos());
    // The rows go first, because loading replaces the to-dos they point to.
    ToDosVT->Model().Clear();
    ToDos().LoadAll();
    // Counts only loads that went through; an exception above skips it.
    ++FLoadCount;
  }
  catch (const Exception& Error)
  {
    LogAdd("To-dos not loaded: " + Error.Message());
  }
  // The chosen list may have been deleted meanwhile. The choice then falls back to 0 and, just
  // below, to the first list, if there is one.
  if (FidList != 0 && !FLists->FindItem(static_cast<int64_t>(FidList)))
    FidList = 0;
  if (FidList == 0 && FLists->Count() > 0)
    FidList = static_cast<int32_t>(FLists->Items(0)->GetidItem());
  // The columns are set before the rows, whose texts are looked up by column.
  ApplyColumns();
  UpdateLists();
  UpdateToDos();
  FLoading = false;
}

void TToDosForm::UpdateData()
{
  Reload();
}

void TToDosForm::SaveData()
{
  try
  {
    // A failure to store the view's settings is logged and does not reach the caller.
    FView->Store();
  }
  catch (const Exception& Error)
  {
    LogAdd("To-do view not stored: " + Error.Message());
  }
}

void TToDosForm::SelectRecord(const QString&, int64_t idItem)
{
  // An unknown id leaves list, filters and selection as they are.
  TZELKItem* Item = ToDos().FindItem(idItem);
  if (!Item)
    return;
  auto* ToDo = static_cast<TToDo*>(Item);
  // With FidList at 0 the to-dos of all lists are shown already, so no switch is needed.
  if (FidList != 0 && ToDo->GetidList() != FidList)
    ShowList(ToDo->GetidList());
  // A row still missing may be held back by the find text or by the hiding of completed to-dos, so
  // both are dropped. Each step rebuilds the rows, which must exist before the selection below.
  if (!ToDosVT->Model().FindNode(idItem))
  {
    FindCB->clear();
    SetHideCompleted(false);
  }
  VTSelectNodes(*ToDosVT, QString::number(idItem));
}

QString TToDosForm::GetSelection(bool ForEdit)
{
  return SelectedIDs(ForEdit).join(u',');
}

QString TToDosForm::GetDisplayed()
{
  return VTGetID(*ToDosVT);
}

QStringList TToDosForm::SelectedIDs(bool EditableOnly) const
{
  // Skipping empty parts makes an empty selection an empty list. Otherwise it would hold one empty
  // string, which the callers would convert to the id 0.
  return VTGetSelectionID(*ToDosVT, EditableOnly, true).split(u',', Qt::SkipEmptyParts);
}

void TToDosForm::DropToTrash()
{
  DeleteSelected(true);
}

void TToDosForm::showEvent(QShowEvent* Event)
{
  TSyncForm::showEvent(Event);
  // A user who comes to the to-dos types the next one first.
  if (!isAncestorOf(QApplication::focusWidget()))
    QuickEntryEd->setFocus(Qt::OtherFocusReason);
}

bool TToDosForm::eventFilter(QObject* Watched, QEvent* Event)
{
  // With no rows below, the key is left to the field's usual handling.
  if (Watched == QuickEntryEd && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Down && ToDosVT->Model().NodeCount() > 0)
  {
    // Down leaves the row for the to-dos under it.
    if (!ToDosVT->currentIndex().isValid())
      ToDosVT->setCurrentIndex(ToDosVT->Model().index(0, 0));
    ToDosVT->setFocus(Qt::TabFocusReason);
    return true;
  }
  if (Watched == ToDosVT && Event->type() == QEvent::KeyPress)
  {
    auto* Key = static_cast<QKeyEvent*>(Event);
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && Key->modifiers() == Qt::NoModifier)
    {
      // Returning true afterwards keeps the tree from handling the key a second time.
      EditSelected();
      return true;
    }
    if (Key->key() == Qt::Key_Space && Key->modifiers() == Qt::NoModifier)
    {
      // Space flips the focused to-do: one at 40 percent is completed, one at 100 is reopened. The
      // key is consumed even when no row has the focus.
      if (TToDo* ToDo = ToDoOf(ToDosVT->FocusedNode()))
        SetCompleted(*ToDo, ToDo->FCompletion < 100);
      return true;
    }
  }
  return TSyncForm::eventFilter(Watched, Event);
}
