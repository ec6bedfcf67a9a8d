/*
 * Runs a single window that lists tags on one side and the items found for them on the other. The
 * constructor builds the widgets, then connects them, then fills in the texts. Showing the window
 * does not load anything directly: it starts a short timer whose first tick loads the tags and
 * then the items, while later ticks refresh only the items. FClosing and FCancelSearch tell work
 * in progress that the window is going away. Layout is static, so sizes, sorting and position
 * outlive the window and are applied when ShowTagExplorer creates the next one.
 */
#include "relations/tags/TagExplorerForm.h"

#include "controls/SearchEdit.h"
#include "foundation/core/DesktopRect.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ComboLoaders.h"
#include "foundation/ui/ItemHint.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/WindowFunctions.h"
#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"
#include "model/views/SearchView.h"
#include "relations/tags/TagExplorerRows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

// The explorer's window: building it, its language, showing and closing it, the refresh timer,
// the item hints, and the one explorer of the program.

namespace
{
constexpr int CaptionText = /*lang*/ 8600;
constexpr int TagCaptionText = /*lang*/ 8602;
constexpr int CountCaptionText = /*lang*/ 8603;
constexpr int PrintListText = /*lang*/ 8604;
constexpr int SearchInText = /*lang*/ 8605;
constexpr int ColorFilterText = /*lang*/ 1622;
constexpr int FilterPromptText = /*lang*/ 1982;
constexpr int SearchingText = /*lang*/ 4370;
constexpr int AddText = /*lang*/ 46;
constexpr int PropertiesText = /*lang*/ 21;
constexpr int DeleteText = /*lang*/ 34;
constexpr int OpenText = /*lang*/ 37;
constexpr int GoToText = /*lang*/ 8508;

// Least width of the item side before scaling; resizeEvent and ShowTagExplorer take it off the
// splitter's width to cap the tag panel.
constexpr int MinRightWidth = 430;

// Null while there is no window. ShowTagExplorer sets it and the destructor clears it, because a
// window closed by the user deletes itself.
TTagExplorerForm* Explorer = nullptr;

Params::TModuleFlags EnabledModules()
{
  // A module counts as enabled as soon as one of its listed types is, so a disabled type never
  // switches off a module another type has turned on.
  Params::TModuleFlags Enabled{};
  for (TItemType Type : TTagExplorerForm::ListedTypes)
    if (Params::IsItemEnabled(Type))
      Enabled[Params::ItemTypeModule[Type]] = true;
  return Enabled;
}
}  // namespace

TTagExplorerForm* TagExplorer() { return Explorer; }

// The order of the calls matters: the button height is needed by the tag list's delegate, the
// panels can only be arranged once their widgets exist, and the connections need both the widgets
// and the menu actions. LanguageChanged comes last because it writes to widgets from all of these
// steps.
TTagExplorerForm::TTagExplorerForm(TDB& DB) : TAppWindowForm(nullptr), FDB(DB)
{
  setObjectName("TagExplorerForm");
  setAttribute(Qt::WA_DeleteOnClose);
  SetTag(this, -CaptionText);
  setMinimumSize(SPix(this, 760), SPix(this, 281));
  FButtonHeight = fontMetrics().height() + SPix(this, 7);

  CreateSearchBar();
  CreateTagPanel();
  CreateItemPanel();
  ArrangePanels();
  CreateMenus();

  UpdateTimer = new QTimer(this);
  // Starting a running timer begins its 200 ms again, so a quick series of requests ends in one
  // refresh after the last of them.
  UpdateTimer->setSingleShot(true);
  UpdateTimer->setInterval(200);

  BindItemModel();
  ConnectTagList();
  ConnectCommands();
  ConnectFilters();
  LanguageChanged();
}

// The search field, and whether it searches the tag names or the items.
void TTagExplorerForm::CreateSearchBar()
{
  SearchInCB = new QComboBox(this);
  SearchInCB->setObjectName("SearchInCB");
  TagFilterEd = new TMySearchEdit(this);
  TagFilterEd->setObjectName("TagFilterEd");
}

// The colour filter, the tag list and its buttons.
void TTagExplorerForm::CreateTagPanel()
{
  ByColorCB = new QComboBox(this);
  ByColorCB->setObjectName("ByColorCB");
  ByColorCB->setItemDelegate(new TColorFilterDelegate(ByColorCB));
  TagsVT = new QTreeWidget(this);
  TagsVT->setObjectName("TagsVT");
  TagsVT->setColumnCount(2);
  TagsVT->setRootIsDecorated(false);
  TagsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TagsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
  TagsVT->setAllColumnsShowFocus(true);
  TagsVT->setUniformRowHeights(true);
  TagsVT->setItemDelegate(new TTagRowDelegate(TagsVT, FButtonHeight));
  TagsVT->header()->setSectionsMovable(true);
  TagsVT->header()->setStretchLastSection(false);
  TagsVT->setSortingEnabled(true);
  TagsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  // The note gets a callback and not a fixed text, so what it says can depend on the state of the
  // list.
  new TEmptyNote(TagsVT, [this] { return TagsEmptyText(); });
  AddBtn = new QPushButton(this);
  AddBtn->setObjectName("AddBtn");
  SetTag(AddBtn, -AddText);
  EditBtn = new QPushButton(this);
  EditBtn->setObjectName("EditBtn");
  SetTag(EditBtn, -PropertiesText);
  DelBtn = new QPushButton(this);
  DelBtn->setObjectName("DelBtn");
  SetTag(DelBtn, -DeleteText);
  // Nothing is selected in a new list, so the two commands that need a tag start disabled.
  EditBtn->setEnabled(false);
  DelBtn->setEnabled(false);
}

// The module filter and the item list, with its header menu and the searching note.
void TTagExplorerForm::CreateItemPanel()
{
  ModulesCB = new QComboBox(this);
  ModulesCB->setObjectName("ModulesCB");
  ItemsVT = new TNodeTree(this);
  ItemsVT->setObjectName("ItemsVT");
  ItemsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  // Without tracking, move events would arrive only while a button is held, and no hint could
  // follow the pointer. The filter sits on the viewport because that is the widget that receives
  // the list's mouse events.
  ItemsVT->setMouseTracking(true);
  ItemsVT->viewport()->installEventFilter(this);
  new TEmptyNote(ItemsVT, [this] { return ItemsEmptyText(); });
  FTagsDelegate = new TItemTagsDelegate(ItemsVT);
  FieldsPM = new QMenu(this);
  FieldsPM->addSeparator();
  ItemsVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ItemsVT->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    FieldsPMPopup();
    FieldsPM->popup(ItemsVT->header()->mapToGlobal(Pos));
  });
  LoadingLbl = new QLabel(ItemsVT);
  LoadingLbl->setObjectName("LoadingLbl");
  SetTag(LoadingLbl, -SearchingText);
  LoadingLbl->setAutoFillBackground(true);
  LoadingLbl->hide();
}

// The search bar over the tag panel and the item panel, side by side.
void TTagExplorerForm::ArrangePanels()
{
  auto* Panel1 = new QWidget(this);
  auto* Left = new QVBoxLayout(Panel1);
  Left->setContentsMargins(0, 0, 0, 0);
  Left->addWidget(ByColorCB);
  Left->addWidget(TagsVT, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(AddBtn);
  Buttons->addWidget(EditBtn);
  Buttons->addWidget(DelBtn);
  Left->addLayout(Buttons);
  auto* Panel2 = new QWidget(this);
  auto* Right = new QVBoxLayout(Panel2);
  Right->setContentsMargins(0, 0, 0, 0);
  Right->addWidget(ModulesCB);
  Right->addWidget(ItemsVT, 1);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(Panel2);
  // Only the item panel stretches by itself. The tag panel's share of the width is kept by
  // resizeEvent, which sets both sizes explicitly.
  Splitter1->setStretchFactor(1, 1);
  // Neither panel can be dragged shut; the minimum widths below are the limits of a drag.
  Splitter1->setChildrenCollapsible(false);
  Panel1->setMinimumWidth(SPix(this, 140));
  Panel2->setMinimumWidth(SPix(this, 130));
  auto* Top = new QHBoxLayout;
  Top->addWidget(SearchInCB);
  Top->addWidget(TagFilterEd, 1);
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(SPix(this, 6), SPix(this, 6), SPix(this, 6), SPix(this, 6));
  Main->addLayout(Top);
  Main->addWidget(Splitter1, 1);
}

// The menus of the two lists.
void TTagExplorerForm::CreateMenus()
{
  ItemsPM = new QMenu(this);
  // Actions are created without text and carry their text number, negated, as a tag. The
  // constructor's final LanguageChanged call runs SetLangStr over the form after all of them
  // exist.
  DetailsMI = ItemsPM->addAction(QString());
  SetTag(DetailsMI, -OpenText);
  QFont Bold = DetailsMI->font();
  Bold.setBold(true);
  DetailsMI->setFont(Bold);
  GoToItemMI = ItemsPM->addAction(QString());
  SetTag(GoToItemMI, -GoToText);
  DeleteMI = ItemsPM->addAction(QString());
  SetTag(DeleteMI, -DeleteText);
  DeleteMI->setShortcut(QKeySequence::Delete);
  ItemsPM->addSeparator();
  PrintMI = ItemsPM->addAction(QString());
  SetTag(PrintMI, -PrintListText);
  PrintMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  TagsPM = new QMenu(this);
  TagAddMI = TagsPM->addAction(QString());
  SetTag(TagAddMI, -AddText);
  TagPropMI = TagsPM->addAction(QString());
  SetTag(TagPropMI, -PropertiesText);
  TagDeleteMI = TagsPM->addAction(QString());
  SetTag(TagDeleteMI, -DeleteText);
  TagDeleteMI->setShortcut(QKeySequence::Delete);
}

// The item list's model: the all-items columns, one row per item.
void TTagExplorerForm::BindItemModel()
{
  // The column is turned into a field through the shared all-items view, so what a column shows is
  // decided there and not by its number. A node without an item gives an empty text.
  ItemsVT->Model().OnGetText = [this](const TTreeNode& Node, int Column) -> QString {
    TZELKItem* Item = NodeItem(&Node);
    return Item ? GetAllItemsFieldText(*Item, GetAllItemsView().GetFieldID(Column)) : QString();
  };
  ItemsVT->Model().OnGetIcon = [this](const TTreeNode& Node, int Column) -> QIcon {
    TZELKItem* Item = NodeItem(&Node);
    // Only the kind column has an icon; the empty icon leaves the other columns with text alone.
    if (!Item || GetAllItemsView().GetFieldID(Column) != TSearchView::KindField)
      return {};
    return style()->standardIcon(QStyle::SP_FileIcon);
  };
  ItemsVT->Model().OnCompareNodes = [this](const TTreeNode& A, const TTreeNode& B) {
    return GetAllItemsView().CompareItem(NodeItem(&A), NodeItem(&B));
  };
}

// The tag list: the items follow its selection; its header keeps its layout.
void TTagExplorerForm::ConnectTagList()
{
  connect(UpdateTimer, &QTimer::timeout, this, &TTagExplorerForm::UpdateTimerTimer);
  connect(TagsVT, &QTreeWidget::itemSelectionChanged, this, &TTagExplorerForm::TagsFocusChanged);
  connect(TagsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    TagsPMPopup();
    TagsPM->popup(TagsVT->viewport()->mapToGlobal(Pos));
  });
  // A double click edits the selected tags, or adds a tag when none is selected.
  connect(TagsVT, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (SelectedTags().isEmpty())
      TagAddMIClick();
    else
      TagPropMIClick();
  });
  connect(TagsVT->header(), &QHeaderView::sortIndicatorChanged, this, [this](int Column, Qt::SortOrder Order) {
    // Column and direction share one number: column 0 ascending is 1 and descending -1, column 1
    // descending is -2. The added 1 is needed because 0 has no sign to carry the direction.
    // Changes made while the tags load are not the user's choice and are not recorded.
    if (!FTagsLoading)
      Layout.Sort = Order == Qt::AscendingOrder ? Column + 1 : -(Column + 1);
  });
  // The list has just two columns, so moving one always swaps them and flipping the flag is
  // enough.
  connect(TagsVT->header(), &QHeaderView::sectionMoved, this, [] { Layout.CountFirst = !Layout.CountFirst; });
  connect(TagsVT->header(), &QHeaderView::sectionResized, this, [this] {
    // Widths set while the tags are being loaded must not replace the remembered ones.
    if (FTagsLoading)
      return;
    Layout.NameWidth = TagsVT->header()->sectionSize(TagColumn);
    Layout.CountWidth = TagsVT->header()->sectionSize(CountColumn);
  });
}

// The buttons, menu items and keys of the commands.
void TTagExplorerForm::ConnectCommands()
{
  connect(ItemsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    ItemsPMPopup();
    ItemsPM->popup(ItemsVT->viewport()->mapToGlobal(Pos));
  });
  connect(ItemsVT, &QAbstractItemView::activated, this, [this] { DetailsMIClick(); });
  connect(AddBtn, &QPushButton::clicked, this, &TTagExplorerForm::TagAddMIClick);
  connect(EditBtn, &QPushButton::clicked, this, &TTagExplorerForm::TagPropMIClick);
  connect(DelBtn, &QPushButton::clicked, this, &TTagExplorerForm::TagDeleteMIClick);
  connect(TagAddMI, &QAction::triggered, this, &TTagExplorerForm::TagAddMIClick);
  connect(TagPropMI, &QAction::triggered, this, &TTagExplorerForm::TagPropMIClick);
  connect(TagDeleteMI, &QAction::triggered, this, &TTagExplorerForm::TagDeleteMIClick);
  connect(DetailsMI, &QAction::triggered, this, &TTagExplorerForm::DetailsMIClick);
  connect(GoToItemMI, &QAction::triggered, this, &TTagExplorerForm::GoToItemMIClick);
  connect(DeleteMI, &QAction::triggered, this, &TTagExplorerForm::DeleteMIClick);
  connect(PrintMI, &QAction::triggered, this, &TTagExplorerForm::PrintMIClick);
  // Keys of the lists: Delete acts on the list that has the focus, Ctrl+P prints from anywhere.
  auto* DeleteKey = new QShortcut(QKeySequence::Delete, ItemsVT, nullptr, nullptr, Qt::WidgetShortcut);
  connect(DeleteKey, &QShortcut::activated, this, &TTagExplorerForm::DeleteMIClick);
  auto* TagDeleteKey = new QShortcut(QKeySequence::Delete, TagsVT, nullptr, nullptr, Qt::WidgetShortcut);
  connect(TagDeleteKey, &QShortcut::activated, this, &TTagExplorerForm::TagDeleteMIClick);
  auto* PrintKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
  connect(PrintKey, &QShortcut::activated, this, &TTagExplorerForm::PrintMIClick);
  auto* EscKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(EscKey, &QShortcut::activated, this, &QWidget::close);
}

// The filters rerun the searches; the splitter keeps its share.
void TTagExplorerForm::ConnectFilters()
{
  connect(TagFilterEd, &QLineEdit::textChanged, this, [this] {
    UpdateItems(false, true, false);
    MeasureTags();
  });
  connect(SearchInCB, &QComboBox::activated, this, [this](int Line) {
    FSearchInItems = Line == 1;
    UpdateItems(false, true, false);
    MeasureTags();
  });
  connect(ModulesCB, &QComboBox::activated, this, [this] { UpdateItems(true, true, false); });
  // A colour change filters only the tag list; unlike the filters above, it does not search the
  // items again.
  connect(ByColorCB, &QComboBox::activated, this, [this] { MeasureTags(); });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    Layout.PanelWidth = Splitter1->sizes().value(0);
    // FK is the tag panel's share of the width: 300 of 1000 gives 0.3, and resizing to 1500 then
    // makes the panel 450 wide. The test avoids a division by zero before the splitter has a size.
    if (Splitter1->width() > 0)
      FK = static_cast<float>(Layout.PanelWidth) / Splitter1->width();
  });
}

TTagExplorerForm::~TTagExplorerForm()
{
  Layout.Maximized = isMaximized();
  // The nodes go before the lists, so the model has no row left to ask about an item while FLists
  // is emptied.
  ItemsVT->Model().Clear();
  FLists.clear();
  // The pointer is cleared only when it refers to this window, so destroying another instance
  // would leave it alone.
  if (Explorer == this)
    Explorer = nullptr;
}

void TTagExplorerForm::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  SetLangStr(this);
  TagFilterEd->SetGrayText(GetLangStr(FilterPromptText));
  // Clearing the box also loses its current line, so the choice is put back from FSearchInItems.
  SearchInCB->clear();
  SearchInCB->addItem(GetLangSubStr(SearchInText, 0));
  SearchInCB->addItem(GetLangSubStr(SearchInText, 1));
  SearchInCB->setCurrentIndex(FSearchInItems ? 1 : 0);
  LoadModules(ModulesCB, EnabledModules());
  TagsVT->setHeaderLabels({GetLangStr(TagCaptionText), GetLangStr(CountCaptionText)});
  TagsVT->headerItem()->setToolTip(TagColumn, GetLangStr(TagCaptionText));
  TagsVT->headerItem()->setToolTip(CountColumn, GetLangStr(CountCaptionText));
  // The colour box has no entries yet when the constructor calls this, hence the count test. Later
  // its first two lines are renamed in place, which keeps the rest and the user's choice.
  if (ByColorCB->count() >= 2)
  {
    ByColorCB->setItemText(0, GetLangSubStr(ColorFilterText, 0));
    ByColorCB->setItemText(1, GetLangSubStr(ColorFilterText, 1));
  }
}

// ---------------------------------------------------------------------------------------
// Showing, hiding, the timer

void TTagExplorerForm::showEvent(QShowEvent* event)
{
  TAppWindowForm::showEvent(event);
  FClosing = false;
  // FActivated lets only one of showEvent, changeEvent and ShowTagExplorer start the first load,
  // whichever comes first; hideEvent resets it so that the next showing loads again. Tag 1 asks
  // the timer for the full load of tags and items.
  if (!FActivated)
  {
    FActivated = true;
    UpdateTimerTag = 1;
    UpdateTimer->start();
  }
}

void TTagExplorerForm::changeEvent(QEvent* event)
{
  TAppWindowForm::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FActivated)
  {
    FActivated = true;
    UpdateTimerTag = 1;
    UpdateTimer->start();
  }
}

void TTagExplorerForm::hideEvent(QHideEvent* event)
{
  // The flags are set first so that a search still running can notice them, and stopping the timer
  // keeps a pending tick from loading into a hidden window.
  FClosing = true;
  FCancelSearch = true;
  FActivated = false;
  UpdateTimer->stop();
  StoreItemColumns();
  TAppWindowForm::hideEvent(event);
}

void TTagExplorerForm::closeEvent(QCloseEvent* event)
{
  FClosing = true;
  FCancelSearch = true;
  // The panel width is taken here while the splitter still has its size on screen, ready for the
  // next window.
  Layout.PanelWidth = Splitter1->sizes().value(0);
  TAppWindowForm::closeEvent(event);
}

void TTagExplorerForm::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Escape)
  {
    close();
    return;
  }
  TAppWindowForm::keyPressEvent(event);
}

void TTagExplorerForm::RememberBounds()
{
  // Only the normal geometry is worth keeping. A maximized size stored as bounds would come back
  // as the size of the restored window; the maximized state itself is remembered by the
  // destructor.
  if (!isVisible() || windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
    return;
  if (!FitsScreen(this))
    return;
  Layout.Bounds = geometry();
}

void TTagExplorerForm::resizeEvent(QResizeEvent* event)
{
  TAppWindowForm::resizeEvent(event);
  RememberBounds();
  // The tag panel keeps its share of the width, leaving the items their least width.
  const int Width = Splitter1->width();
  if (FK > 0 && Width > 0)
  {
    // The share gives way to the item side's least width. At scale 1, a share of 0.6 in a width of
    // 1000 asks for 600 but gets 570, which leaves 430 for the items.
    const int Panel = std::min(static_cast<int>(FK * Width), Width - SPix(this, MinRightWidth));
    Splitter1->setSizes({Panel, Width - Panel});
  }
}

void TTagExplorerForm::moveEvent(QMoveEvent* event)
{
  TAppWindowForm::moveEvent(event);
  RememberBounds();
}

void TTagExplorerForm::UpdateTimerTimer()
{
  UpdateTimer->stop();
  if (UpdateTimerTag == 0)
  {
    UpdateItems(true, false, false);
    return;
  }
  // Reset before the work, so that any tick requested from now on refreshes only the items.
  UpdateTimerTag = 0;
  UpdateTags();
  // Lets the window paint its tags before the item search begins. The user may also close the
  // window in this call, which sets both flags, so they are tested before going on.
  QApplication::processEvents();

  if (FCancelSearch && FClosing)
    return;
  UpdateItems(false, false, true);
  if (!FClosing)
    TagsVT->setFocus();
}

bool TTagExplorerForm::eventFilter(QObject* watched, QEvent* event)
{
  // An item's hint is its text without any masked value.
  if (watched == ItemsVT->viewport() && event->type() == QEvent::MouseMove && !Params::Options.DisableTooltips)
  {
    auto* Move = static_cast<QMouseEvent*>(event);
    // The event belongs to the viewport, so its position can be used for indexAt without
    // conversion. Over empty space there is no item, the text is empty and the hint is cancelled.
    const TZELKItem* Item = NodeItem(ItemsVT->Model().NodeOf(ItemsVT->indexAt(Move->position().toPoint())));
    const QString Text = Item ? ItemHintText(Item->GetidItem()) : QString();
    if (Text.isEmpty())
      CancelHint();
    else
      SetHint(Move->globalPosition().toPoint() + QPoint(8, 16), Text);
  }
  else if (watched == ItemsVT->viewport() && event->type() == QEvent::Leave)
    CancelHint();
  return TAppWindowForm::eventFilter(watched, event);
}

QString TTagExplorerForm::ItemHintText(int64_t ID)
{
  // A copy of its own: the listed item keeps its values.
  if (ID == FHintID)
    return FHintText;
  FHintID = ID;
  FHintText.clear();
  if (std::unique_ptr<TZELKItemList> List = MakeList(GetItemType(ID)))
  {
    List->Load(QString::number(ID));
    if (TZELKItem* Item = List->FindItem(ID))
    {
      // The blanking has to come before GetFullText, because the text is built from the item's
      // current values. The temporary list goes away on return and only the text stays.
      Item->BlankSecrets();
      FHintText = Item->GetFullText();
    }
  }
  return FHintText;
}

void TTagExplorerForm::ProcessMessages()
{
  // A close or a new filter can be handled inside this call, so code that calls it in a loop has
  // to look at FClosing and FCancelSearch afterwards.
  QApplication::processEvents();
}

// ---------------------------------------------------------------------------------------
// The one explorer

void DoneTagExplorer()
{
  // Registered to run before the database closes, since the window holds a reference to it.
  // Deleting is harmless when no window exists, as the pointer is then null.
  delete Explorer;
  Explorer = nullptr;
}

void ShowTagExplorer(TDB& DB, const QString& ItemTags, const QString& CurrentTag, TZELKItem* Item)
{
  // An open window is reused; clearing the flag makes it load again for the new item and tags.
  if (Explorer)
    Explorer->FActivated = false;
  else
  {
    // Asked only when a new window is needed, private items are not all shown and a password check
    // has been installed. If the check fails, no window is created.
    if (!Params::ShowPrivateAll() && TTagExplorerForm::CheckPassword && !TTagExplorerForm::CheckPassword())
      return;
    Explorer = new TTagExplorerForm(DB);
    TDBEvents::RegisterEvent(dbeBeforeClose, &DoneTagExplorer);
    // The default size applies until bounds have been remembered. The maximized state is set after
    // the geometry, so the window has a normal size to return to.
    Explorer->resize(SPix(Explorer, 778), SPix(Explorer, 441));
    if (TTagExplorerForm::Layout.Bounds.isValid())
      Explorer->setGeometry(TTagExplorerForm::Layout.Bounds);
    if (TTagExplorerForm::Layout.Maximized)
      Explorer->setWindowState(Qt::WindowMaximized);
  }
  // These must be set before the window is shown, because showing it starts the load that is to
  // use them.
  Explorer->FItem = Item;
  Explorer->FCurrentTag = CurrentTag;
  Explorer->FCurrentItemTags = ItemTags;
  if (Explorer->isMinimized())
    Explorer->showNormal();
  else
    Explorer->Show();
  const int Width = Explorer->Splitter1->width();
  // With no remembered width the panel gets SPix(300), capped to leave the items their least
  // width. At scale 1, in a splitter 778 wide, 300 stays since the cap is 348, while a remembered
  // 400 is cut to 348.
  const int Panel =
    std::min(TTagExplorerForm::Layout.PanelWidth > 0 ? TTagExplorerForm::Layout.PanelWidth : SPix(Explorer, 300),
             Width - SPix(Explorer, MinRightWidth));
  Explorer->Splitter1->setSizes({Panel, Width - Panel});
  // The share is derived from the opening width only while it is still 0; after that, dragging the
  // splitter decides it.
  if (Explorer->FK == 0 && Width > 0)
    Explorer->FK = static_cast<float>(Panel) / Width;
  // Covers a window that was already visible and active: showing it again brings neither a show
  // nor an activation event, so the reload has to be started here.
  if (Explorer->FActivated == false && Explorer->isVisible())
  {
    Explorer->FActivated = true;
    Explorer->UpdateTimerTag = 1;
    Explorer->UpdateTimer->start();
  }
}
