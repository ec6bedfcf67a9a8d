#include "relations/tags/TagExplorerForm.h"

#include "controls/SearchEdit.h"
#include "foundation/core/Clock.h"
#include "foundation/core/DesktopRect.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/ComboLoaders.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/ItemHint.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/TagChips.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/WindowFunctions.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemUtils.h"
#include "model/items/WriteTransaction.h"
#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"
#include "model/mail/MessageList.h"
#include "model/types/ContactList.h"
#include "model/types/Note.h"
#include "model/types/PassEntryList.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "model/views/SearchView.h"
#include "relations/report/PreviewForm.h"
#include "relations/tags/TagPropDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <utility>

namespace
{
constexpr int CaptionText = /*lang*/ 8600;
constexpr int TagCaptionText = /*lang*/ 8602;
constexpr int CountCaptionText = /*lang*/ 8603;
constexpr int PrintListText = /*lang*/ 8604;
constexpr int SearchInText = /*lang*/ 8605;
constexpr int NothingFoundText = /*lang*/ 8840;
constexpr int ColorFilterText = /*lang*/ 1622;
constexpr int FilterPromptText = /*lang*/ 1982;
constexpr int DeleteItemsText = /*lang*/ 2807;
constexpr int ReadOnlyText = /*lang*/ 215;
constexpr int DeleteTagsText = /*lang*/ 1591;
constexpr int SearchingText = /*lang*/ 4370;
constexpr int AddText = /*lang*/ 46;
constexpr int PropertiesText = /*lang*/ 21;
constexpr int DeleteText = /*lang*/ 34;
constexpr int OpenText = /*lang*/ 37;
constexpr int GoToText = /*lang*/ 8508;
constexpr int WarningCaption = /*lang*/ 81;
constexpr int QuestionCaption = /*lang*/ 82;

constexpr int TagRole = Qt::UserRole;
constexpr int MinRightWidth = 430;

// The layout of the window, kept for the program run.
struct TExplorerLayout
{
  QRect Bounds;
  bool Maximized = false;
  int PanelWidth = 0;
  int NameWidth = -1;
  int CountWidth = -1;
  bool CountFirst = false;
  int Sort = 0;  // 0 none; column + 1 ascending; -(column + 1) descending
} Layout;

TTagExplorerForm* Explorer = nullptr;

// The kinds the explorer lists, and the module each belongs to.
const TItemType ListedTypes[] = {itContact, itContGroup, itNote, itTask, itToDo, itMessage, itPassEntry};

int CompareNames(const QString& A, const QString& B)
{
  static const QCollator Collator = [] {
    QCollator C;
    C.setCaseSensitivity(Qt::CaseInsensitive);
    return C;
  }();
  return Collator.compare(A, B);
}

// A tag row; counts sort with equal counts by name, ascending whichever way the counts go.
class TTagRow : public QTreeWidgetItem
{
public:
  TTagRow(const QString& Tag, int Count) : Tag(Tag), Count(Count)
  {
    setData(TTagExplorerForm::TagColumn, TagRole, Tag);
    setText(TTagExplorerForm::CountColumn, QString::number(Count));
  }
  bool operator<(const QTreeWidgetItem& Other) const override
  {
    const auto& O = static_cast<const TTagRow&>(Other);
    const int Names = CompareNames(Tag, O.Tag);
    const QTreeWidget* Tree = treeWidget();
    if (Tree && Tree->sortColumn() == TTagExplorerForm::CountColumn)
    {
      if (Count != O.Count)
        return Count < O.Count;
      // The tree reverses the whole order when descending: reversed names come back ascending.
      return Tree->header()->sortIndicatorOrder() == Qt::DescendingOrder ? Names > 0 : Names < 0;
    }
    return Names < 0;
  }

  QString Tag;
  int Count;
};

// The name column's chip and the count column's number.
class TTagRowDelegate : public QStyledItemDelegate
{
public:
  TTagRowDelegate(QTreeWidget* Tree, const int& ButtonHeight) : QStyledItemDelegate(Tree), FButtonHeight(ButtonHeight)
  {
  }

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    return {Option.fontMetrics.horizontalAdvance(Index.data(TagRole).toString()) + 12 + SPix(6), FButtonHeight + 2};
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    const QWidget* Tree = Option.widget;
    const bool Focused = Tree && Tree->hasFocus();
    Painter->save();
    Painter->fillRect(Option.rect, Option.palette.base());
    if (Index.column() == TTagExplorerForm::CountColumn)
    {
      Painter->setPen(Option.palette.color(QPalette::Text));
      Painter->drawText(Option.rect.adjusted(0, 0, -SPix(10), 0), Qt::AlignRight | Qt::AlignVCenter,
                        Index.data(Qt::DisplayRole).toString());
      Painter->restore();
      return;
    }
    const QString Tag = Index.data(TagRole).toString();
    const bool Selected = Option.state & QStyle::State_Selected;
    const bool Dark = Params::IsZELKDarkTheme();
    QColor Face, Text, Outline;
    if (Selected)
    {
      Face = Focused ? Option.palette.color(QPalette::Highlight)
             : Dark  ? Option.palette.color(QPalette::Inactive, QPalette::Highlight)
                     : QColor(0xCC, 0xCC, 0xCC);
      Text = Focused ? Option.palette.color(QPalette::HighlightedText) : Option.palette.color(QPalette::Text);
      Outline = QColor(0xE0, 0xE0, 0xE0);
    }
    else
    {
      const TTagLook Look = TagChipLook(Tag);
      Face = ColorToQColor(Look.Fill);
      Text = ColorToQColor(Look.Text);
      Outline = ColorToQColor(Look.Outline);
    }
    const QRect Chip(Option.rect.left() + SPix(3), Option.rect.top() + SPix(3),
                     Option.fontMetrics.horizontalAdvance(Tag) + 12, FButtonHeight - 1);
    Painter->setRenderHint(QPainter::Antialiasing);
    Painter->setPen(Outline);
    Painter->setBrush(Face);
    const qreal Radius = Chip.height() / 3.0;
    Painter->drawRoundedRect(QRectF(Chip).adjusted(0.5, 0.5, -0.5, -0.5), Radius, Radius);
    Painter->setPen(Text);
    Painter->drawText(Chip, Qt::AlignCenter | Qt::TextSingleLine, Tag);
    if (Focused && (Option.state & QStyle::State_HasFocus))
    {
      QStyleOptionFocusRect Focus;
      Focus.initFrom(Tree);
      Focus.rect = QRect(Chip.topLeft(), Option.rect.bottomRight()).adjusted(-2, -2, -2, -2);
      Tree->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, Painter, Tree);
    }
    Painter->restore();
  }

private:
  const int& FButtonHeight;
};

// The tags of an item as coloured chips, in the item list's tags column.
class TItemTagsDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    QStyleOptionViewItem Opt = Option;
    initStyleOption(&Opt, Index);
    const QString Tags = Opt.text;
    Opt.text.clear();
    const QWidget* Widget = Option.widget;
    (Widget ? Widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, Widget);
    Painter->save();
    Painter->setFont(Option.font);
    DrawTags(*Painter, Option.rect.adjusted(3, 0, -1, 0), Tags, false, false);
    Painter->restore();
  }
};

// A colour line of the colour filter: a swatch framed in the text colour.
class TColorLineDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
  {
    if (Index.row() < 2)
    {
      QStyledItemDelegate::paint(Painter, Option, Index);
      return;
    }
    Painter->save();
    Painter->fillRect(Option.rect, Option.state & QStyle::State_Selected ? Option.palette.highlight()
                                                                          : Option.palette.base());
    const QRect Swatch = Option.rect.adjusted(2, 2, -3, -3);
    Painter->fillRect(Swatch, ColorToQColor(static_cast<TColor>(Index.data(Qt::UserRole).toInt())));
    Painter->setPen(Option.palette.color(QPalette::Text));
    Painter->drawRect(Swatch);
    Painter->restore();
  }
};

// The message shown over an empty list when a search text found nothing.
class TEmptyNote : public QObject
{
public:
  TEmptyNote(QAbstractItemView* View, std::function<QString()> Text) : QObject(View), FView(View), FText(std::move(Text))
  {
    View->viewport()->installEventFilter(this);
  }
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() == QEvent::Paint)
    {
      const QString Text = FText();
      if (!Text.isEmpty())
      {
        auto* Viewport = static_cast<QWidget*>(Watched);
        QPainter Painter(Viewport);
        Painter.setPen(Viewport->palette().color(QPalette::Disabled, QPalette::Text));
        Painter.drawText(Viewport->rect().adjusted(SPix(10), SPix(20), -SPix(10), 0),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, Text);
        return true;
      }
    }
    return QObject::eventFilter(Watched, Event);
  }

private:
  QAbstractItemView* FView;
  std::function<QString()> FText;
};

Params::TModuleFlags EnabledModules()
{
  Params::TModuleFlags Enabled{};
  for (TItemType Type : ListedTypes)
    if (Params::IsItemEnabled(Type))
      Enabled[Params::ItemTypeModule[Type]] = true;
  return Enabled;
}

QString TimeText(TDateTime Value) { return Value.IsNone() ? QString() : DateTimeText(Value); }

// A key of the explorer's own lists: the item type, or the collected addresses.
constexpr int CollectedKey = 100;
}

TTagExplorerForm* TagExplorer() { return Explorer; }

TTagExplorerForm::TTagExplorerForm(TDB& DB) : TAppWindowForm(nullptr), FDB(DB)
{
  setObjectName("TagExplorerForm");
  setAttribute(Qt::WA_DeleteOnClose);
  SetTag(this, -CaptionText);
  setMinimumSize(SPix(this, 760), SPix(this, 281));
  FButtonHeight = fontMetrics().height() + SPix(this, 7);

  SearchInCB = new QComboBox(this);
  SearchInCB->setObjectName("SearchInCB");
  TagFilterEd = new TMySearchEdit(this);
  TagFilterEd->setObjectName("TagFilterEd");
  ByColorCB = new QComboBox(this);
  ByColorCB->setObjectName("ByColorCB");
  ByColorCB->setItemDelegate(new TColorLineDelegate(ByColorCB));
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
  EditBtn->setEnabled(false);
  DelBtn->setEnabled(false);

  ModulesCB = new QComboBox(this);
  ModulesCB->setObjectName("ModulesCB");
  ItemsVT = new TNodeTree(this);
  ItemsVT->setObjectName("ItemsVT");
  ItemsVT->setContextMenuPolicy(Qt::CustomContextMenu);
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
  Splitter1->setStretchFactor(1, 1);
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

  ItemsPM = new QMenu(this);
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

  UpdateTimer = new QTimer(this);
  UpdateTimer->setSingleShot(true);
  UpdateTimer->setInterval(200);

  // The item list's model: the all-items columns, one row per item.
  ItemsVT->Model().OnGetText = [this](const TTreeNode& Node, int Column) -> QString {
    TZELKItem* Item = NodeItem(&Node);
    return Item ? GetAllItemsFieldText(*Item, GetAllItemsView().GetFieldID(Column)) : QString();
  };
  ItemsVT->Model().OnGetIcon = [this](const TTreeNode& Node, int Column) -> QIcon {
    TZELKItem* Item = NodeItem(&Node);
    if (!Item || GetAllItemsView().GetFieldID(Column) != TSearchView::KindField)
      return {};
    return style()->standardIcon(QStyle::SP_FileIcon);
  };
  ItemsVT->Model().OnCompareNodes = [this](const TTreeNode& A, const TTreeNode& B) {
    return GetAllItemsView().CompareItem(NodeItem(&A), NodeItem(&B));
  };

  connect(UpdateTimer, &QTimer::timeout, this, &TTagExplorerForm::UpdateTimerTimer);
  connect(TagsVT, &QTreeWidget::itemSelectionChanged, this, &TTagExplorerForm::TagsFocusChanged);
  connect(TagsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    TagsPMPopup();
    TagsPM->popup(TagsVT->viewport()->mapToGlobal(Pos));
  });
  connect(TagsVT, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (SelectedTags().isEmpty())
      TagAddMIClick();
    else
      TagPropMIClick();
  });
  connect(TagsVT->header(), &QHeaderView::sortIndicatorChanged, this, [this](int Column, Qt::SortOrder Order) {
    if (!FTagsLoading)
      Layout.Sort = Order == Qt::AscendingOrder ? Column + 1 : -(Column + 1);
  });
  connect(TagsVT->header(), &QHeaderView::sectionMoved, this, [] { Layout.CountFirst = !Layout.CountFirst; });
  connect(TagsVT->header(), &QHeaderView::sectionResized, this, [this] {
    if (FTagsLoading)
      return;
    Layout.NameWidth = TagsVT->header()->sectionSize(TagColumn);
    Layout.CountWidth = TagsVT->header()->sectionSize(CountColumn);
  });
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
  connect(ByColorCB, &QComboBox::activated, this, [this] { MeasureTags(); });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    Layout.PanelWidth = Splitter1->sizes().value(0);
    if (Splitter1->width() > 0)
      FK = static_cast<float>(Layout.PanelWidth) / Splitter1->width();
  });

  LanguageChanged();
}

TTagExplorerForm::~TTagExplorerForm()
{
  Layout.Maximized = isMaximized();
  ItemsVT->Model().Clear();
  FLists.clear();
  if (Explorer == this)
    Explorer = nullptr;
}

void TTagExplorerForm::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  SetLangStr(this);
  TagFilterEd->SetGrayText(GetLangStr(FilterPromptText));
  SearchInCB->clear();
  SearchInCB->addItem(GetLangSubStr(SearchInText, 0));
  SearchInCB->addItem(GetLangSubStr(SearchInText, 1));
  SearchInCB->setCurrentIndex(FSearchInItems ? 1 : 0);
  LoadModules(ModulesCB, EnabledModules());
  TagsVT->setHeaderLabels({GetLangStr(TagCaptionText), GetLangStr(CountCaptionText)});
  TagsVT->headerItem()->setToolTip(TagColumn, GetLangStr(TagCaptionText));
  TagsVT->headerItem()->setToolTip(CountColumn, GetLangStr(CountCaptionText));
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
  UpdateTimerTag = 0;
  UpdateTags();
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
      Item->BlankSecrets();
      FHintText = Item->GetFullText();
    }
  }
  return FHintText;
}

void TTagExplorerForm::ProcessMessages()
{
  QApplication::processEvents();
}

// ---------------------------------------------------------------------------------------
// Tags

QString TTagExplorerForm::TagsEmptyText() const
{
  const QString Text = TagFilterEd->text().trimmed();
  if (FSearchInItems || Text.isEmpty())
    return {};
  for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
    if (!TagsVT->topLevelItem(I)->isHidden())
      return {};
  return GetLangStr(NothingFoundText).arg(Text);
}

QString TTagExplorerForm::ItemsEmptyText() const
{
  const QString Text = TagFilterEd->text().trimmed();
  if (!FSearchInItems || Text.isEmpty() || FLoading || ItemsVT->Model().rowCount() > 0)
    return {};
  return GetLangStr(NothingFoundText).arg(Text);
}

QStringList TTagExplorerForm::SelectedTags() const
{
  QStringList Tags;
  for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
  {
    const QTreeWidgetItem* Row = TagsVT->topLevelItem(I);
    if (Row->isSelected() && !Row->isHidden())
      Tags << Row->data(TagColumn, TagRole).toString();
  }
  return Tags;
}

QTreeWidgetItem* TTagExplorerForm::TagRow(const QString& Tag) const
{
  for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
    if (TagsVT->topLevelItem(I)->data(TagColumn, TagRole).toString().compare(Tag, Qt::CaseInsensitive) == 0)
      return TagsVT->topLevelItem(I);
  return nullptr;
}

void TTagExplorerForm::UpdateTags(const QString& Focus)
{
  FTagsLoading = true;
  QStringList Remembered;
  QString Focused;
  if (FCurrentTag.isEmpty())
  {
    Remembered = SelectedTags();
    if (const QTreeWidgetItem* Current = TagsVT->currentItem(); Current && Current->isSelected())
      Focused = Current->data(TagColumn, TagRole).toString();
  }
  LoadTagsAndCounts(FDB, FTags);
  const auto Has = [this](const QString& Tag) {
    return std::any_of(FTags.begin(), FTags.end(),
                       [&Tag](const TTagCount& T) { return T.Tag.compare(Tag, Qt::CaseInsensitive) == 0; });
  };
  for (const QString& Tag : Params::Tags.TagNames)
    if (!Has(Tag))
      FTags.push_back({Tag, 0});
  for (const TTagCount& Tag : FTags)
    AddTagName(Tag.Tag);
  if (!Focus.isEmpty())
  {
    FCurrentTag = Focus;
    Focused.clear();
  }
  for (const QString& Tag : ReadTagsText(FCurrentItemTags))
    if (!Has(Tag))
      FTags.push_back({Tag, 0});
  std::sort(FTags.begin(), FTags.end(),
            [](const TTagCount& A, const TTagCount& B) { return CompareNames(A.Tag, B.Tag) < 0; });

  const QSignalBlocker Blocker(TagsVT);
  TagsVT->setSortingEnabled(false);
  TagsVT->clear();
  QHeaderView* Header = TagsVT->header();
  Header->setMinimumHeight(QFontMetrics(Header->font()).height() + SPix(this, 6));
  const int CountWidth = Layout.CountWidth >= 0
                           ? Layout.CountWidth
                           : QFontMetrics(Header->font()).horizontalAdvance(GetLangStr(CountCaptionText)) + SPix(this, 28);
  const int NameWidth = Layout.NameWidth >= 0 ? Layout.NameWidth
                                              : std::max(SPix(this, 60), TagsVT->viewport()->width() - CountWidth - SPix(this, 20));
  Header->resizeSection(CountColumn, CountWidth);
  Header->resizeSection(TagColumn, NameWidth);
  if (Layout.CountFirst != (Header->visualIndex(CountColumn) == 0))
    Header->moveSection(Header->visualIndex(CountColumn), Layout.CountFirst ? 0 : 1);

  QTreeWidgetItem* FocusRow = nullptr;
  for (const TTagCount& Tag : FTags)
  {
    auto* Row = new TTagRow(Tag.Tag, Tag.Count);
    TagsVT->addTopLevelItem(Row);
    const bool IsCurrent = !FCurrentTag.isEmpty() && Tag.Tag.compare(FCurrentTag, Qt::CaseInsensitive) == 0;
    if (IsCurrent || Remembered.contains(Tag.Tag, Qt::CaseInsensitive))
      Row->setSelected(true);
    if (IsCurrent || (!Focused.isEmpty() && Tag.Tag.compare(Focused, Qt::CaseInsensitive) == 0))
      FocusRow = Row;
  }
  if (FocusRow)
    TagsVT->setCurrentItem(FocusRow, 0, QItemSelectionModel::NoUpdate);
  TagsVT->setSortingEnabled(true);
  if (Layout.Sort != 0)
    TagsVT->sortByColumn(std::abs(Layout.Sort) - 1, Layout.Sort > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
  else
    TagsVT->sortByColumn(TagColumn, Qt::AscendingOrder);
  FTagsLoading = false;
  FCurrentTag.clear();
  if (FocusRow)
    TagsVT->scrollToItem(FocusRow, QAbstractItemView::PositionAtCenter);
  UpdateColors();
  MeasureTags();
  EditBtn->setEnabled(!SelectedTags().isEmpty());
  DelBtn->setEnabled(!SelectedTags().isEmpty());
}

void TTagExplorerForm::MeasureTags()
{
  const QString Text = TagFilterEd->text().trimmed().toLower();
  const int Line = ByColorCB->currentIndex();
  const TColor Wanted = Line >= 2 ? static_cast<TColor>(ByColorCB->itemData(Line).toInt()) : clNone;
  bool SelectionChanged = false;
  {
    const QSignalBlocker Blocker(TagsVT);
    for (int I = 0; I < TagsVT->topLevelItemCount(); ++I)
    {
      QTreeWidgetItem* Row = TagsVT->topLevelItem(I);
      const QString Tag = Row->data(TagColumn, TagRole).toString();
      const TColor Color = GetTagColor(Tag);
      const bool Hidden = (!FSearchInItems && !Text.isEmpty() && !Tag.toLower().contains(Text)) ||
                          (Line == 1 && Color != clNone) || (Line >= 2 && Color != Wanted);
      if (Hidden && Row->isSelected())
      {
        Row->setSelected(false);
        SelectionChanged = true;
      }
      Row->setHidden(Hidden);
    }
  }
  TagsVT->viewport()->update();
  if (SelectionChanged)
    TagsFocusChanged();
}

void TTagExplorerForm::UpdateColors()
{
  const TColor Chosen =
    ByColorCB->currentIndex() >= 2 ? static_cast<TColor>(ByColorCB->currentData().toInt()) : clNone;
  const int ChosenLine = std::max(ByColorCB->currentIndex(), 0);
  ByColorCB->clear();
  ByColorCB->addItem(GetLangSubStr(ColorFilterText, 0), static_cast<int>(clNone));
  ByColorCB->addItem(GetLangSubStr(ColorFilterText, 1), static_cast<int>(clNone));
  LoadTagsColors(FDB);
  QList<TColor> Listed;
  for (const TTagCount& Tag : FTags)
  {
    const TColor Color = GetTagColor(Tag.Tag);
    if (Color != clNone && !Listed.contains(Color))
    {
      Listed << Color;
      ByColorCB->addItem(QString(), static_cast<int>(Color));
    }
  }
  int Line = ChosenLine == 1 ? 1 : 0;
  if (ChosenLine >= 2 && Listed.contains(Chosen))
    Line = 2 + static_cast<int>(Listed.indexOf(Chosen));
  ByColorCB->setCurrentIndex(Line);
}

void TTagExplorerForm::TagsFocusChanged()
{
  const bool Any = !SelectedTags().isEmpty();
  EditBtn->setEnabled(Any);
  DelBtn->setEnabled(Any);
  if (FTagsLoading)
    return;
  StoreItemColumns();
  FCancelSearch = true;
  UpdateTimer->start();
}

void TTagExplorerForm::TagsPMPopup()
{
  const QStringList Tags = SelectedTags();
  TagDeleteMI->setEnabled(!Tags.isEmpty());
  TagPropMI->setEnabled(Tags.size() == 1);
  QFont Bold = TagAddMI->font();
  Bold.setBold(Tags.isEmpty());
  TagAddMI->setFont(Bold);
  Bold.setBold(!Tags.isEmpty());
  TagPropMI->setFont(Bold);
}

void TTagExplorerForm::TagAddMIClick()
{
  QString Name;
  if (TagProperties(this, FDB, Name))
  {
    ByColorCB->setCurrentIndex(0);
    UpdateTags(Name);
  }
  TagsVT->setFocus();
}

void TTagExplorerForm::TagPropMIClick()
{
  if (SelectedTags().size() != 1)
    return;
  const QTreeWidgetItem* Current = TagsVT->currentItem();
  const QString OldName = Current && Current->isSelected() ? Current->data(TagColumn, TagRole).toString()
                                                           : SelectedTags().first();
  QString Name = OldName;
  if (!TagProperties(this, FDB, Name))
    return;
  if (Name != OldName)
  {
    if (FItem)
    {
      FItem->RenameTag(OldName, Name);
      FCurrentItemTags = FItem->GetTags().replace(QLatin1String(", "), QLatin1String(","));
    }
    if (!FCurrentItemTags.isEmpty())
    {
      QStringList Tags = ReadTagsText(FCurrentItemTags);
      Tags.removeIf([&OldName](const QString& T) { return T.compare(OldName, Qt::CaseInsensitive) == 0; });
      FCurrentItemTags = TagsText(Tags);
    }
  }
  UpdateTags(Name);
  TagsVT->setFocus();
}

void TTagExplorerForm::TagDeleteMIClick()
{
  const QStringList Tags = SelectedTags();
  if (Tags.isEmpty() ||
      PromptMessageBox(GetLangStr(DeleteTagsText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  for (const QString& Tag : Tags)
  {
    TagsRename(FDB, Tag, QString());
    StoreTagsColors(FDB);
    if (FItem)
      FItem->RemoveTag(Tag);
    QStringList ItemTags = ReadTagsText(FCurrentItemTags);
    ItemTags.removeIf([&Tag](const QString& T) { return T.compare(Tag, Qt::CaseInsensitive) == 0; });
    FCurrentItemTags = TagsText(ItemTags);
    FTags.erase(std::remove_if(FTags.begin(), FTags.end(),
                               [&Tag](const TTagCount& T) { return T.Tag.compare(Tag, Qt::CaseInsensitive) == 0; }),
                FTags.end());
    delete TagRow(Tag);
  }
  UpdateColors();
  TagsFocusChanged();
}

// ---------------------------------------------------------------------------------------
// Items

TSearchView& TTagExplorerForm::GetAllItemsView()
{
  if (FAllItemsView)
    return *FAllItemsView;
  FAllItemsView = std::make_unique<TSearchView>(FDB);
  TSearchView& View = *FAllItemsView;
  View.Load(ExplorerParent);
  TFieldList& Fields = View.GetFields();
  bool Stored = false;
  for (int I = 0; I < Fields.Count(); ++I)
    Stored = Stored || Fields[I]->FidParent != 0;
  const auto Ensure = [&Fields](int32_t ID, int32_t Width, bool Visible) {
    TField* Field = Fields.FindField(ID);
    if (!Field)
    {
      Field = Fields.AddNew();
      Field->FidField = ID;
      Field->SetWidth(Width);
      Field->SetVisible(Visible);
    }
    return Field;
  };
  if (!Stored)
  {
    for (int I = 0; I < Fields.Count(); ++I)
    {
      TField* Field = Fields[I];
      const int32_t ID = Field->FidField;
      Field->SetVisible(ID == 1001 || ID == 1002 || ID == 1003);
      if (ID == 1001)
        Field->SetWidth(28);
      else if (ID == 1002 || ID == 1010 || ID == 1099)
        Field->SetWidth(220);
      else if (ID == 1003)
        Field->SetWidth(110);
    }
    Ensure(TSearchView::LastChangedField, 110, true)->SetVisible(true);
    for (int I = 0; I < Fields.Count(); ++I)
      Fields[I]->SetIndex(I);
  }
  Ensure(TSearchView::TagsField, 220, false);
  Ensure(TSearchView::NotesField, 220, false);
  for (int I = Fields.Count() - 1; I >= 0; --I)
  {
    const int32_t ID = Fields[I]->FidField;
    if (ID != 1001 && ID != 1002 && ID != 1003 && ID != 1008 && ID != 1010 && ID != 1099)
      Fields.DeleteField(I);
  }
  return View;
}

QString TTagExplorerForm::GetAllItemsFieldName(int32_t id)
{
  return id >= 1000 && id <= 1099 ? GetAllItemsView().GetName(id) : QString();
}

QString TTagExplorerForm::GetAllItemsFieldText(TZELKItem& Item, int32_t id)
{
  switch (id)
  {
  case TSearchView::TitleField:
  {
    const TItemType Type = GetItemType(Item.GetidItem());
    if ((Type == itContact || Type == itContGroup) && Item.FSubject.trimmed().isEmpty())
      return Item.GetShortText();
    return ItemSubj(Item);
  }
  case TSearchView::CreatedField: return TimeText(Item.FCreated);
  case TSearchView::LastChangedField: return TimeText(Item.FLastChanged);
  case TSearchView::TagsField: return Item.GetTags();
  case TSearchView::NotesField: return ItemNotes(Item);
  default: return {};
  }
}

TZELKItem* TTagExplorerForm::NodeItem(const TTreeNode* Node) const
{
  return Node && Node->Kind == 0 && Node->Item ? static_cast<TZELKItem*>(Node->Item) : nullptr;
}

std::unique_ptr<TZELKItemList> TTagExplorerForm::MakeList(int Key)
{
  switch (Key)
  {
  case itContact: return std::make_unique<TContactList>(FDB);
  case CollectedKey: return std::make_unique<TContactList>(FDB, 0, true);
  case itContGroup: return std::make_unique<TContactList>(FDB, 0, false, true);
  case itNote: return std::make_unique<TNoteList>(FDB);
  case itTask: return std::make_unique<TTaskList>(FDB);
  case itToDo: return std::make_unique<TToDoList>(FDB);
  case itMessage: return std::make_unique<TMessageList>(FDB);
  case itPassEntry: return std::make_unique<TPassEntryList>(FDB);
  default: return nullptr;
  }
}

TZELKItem* TTagExplorerForm::GetItem(int64_t ID)
{
  const TItemType Type = GetItemType(ID);
  const auto List = [this](int Key) -> TZELKItemList* {
    auto& Slot = FLists[Key];
    if (!Slot)
    {
      Slot = MakeList(Key);
      if (!Slot)
        return nullptr;
      Slot->Load(FItems.join(u','));
    }
    return Slot.get();
  };
  TZELKItem* Item = nullptr;
  switch (Type)
  {
  case itContact:
    Item = List(itContact)->FindItem(ID);
    if (!Item)
      Item = List(CollectedKey)->FindItem(ID);
    break;
  case itContGroup:
  case itNote:
  case itTask:
  case itToDo:
  case itMessage:
  case itPassEntry: Item = List(Type)->FindItem(ID); break;
  default: break;
  }
  return Item;
}

bool TTagExplorerForm::ItemOfModule(int64_t ID) const
{
  const int Type = GetItemType(ID);
  if (Type < 0 || Type > 31 || std::find(std::begin(ListedTypes), std::end(ListedTypes), Type) == std::end(ListedTypes))
    return false;
  const int Module = ModulesCB->currentIndex() >= 0 ? static_cast<int>(ModulesCB->currentData().toLongLong()) : 0;
  return Module == 0 || Params::ItemTypeModule[Type] == Module;
}

TTreeNode* TTagExplorerForm::FocusedItemNode() const
{
  TTreeNode* Node = ItemsVT->FocusedNode();
  return NodeItem(Node) ? Node : nullptr;
}

void TTagExplorerForm::StoreItemColumns()
{
  if (FAllItemsView && ItemsVT->Model().columnCount() == FAllItemsView->GetColumnCount() &&
      ItemsVT->GetColumnLayout() == FAllItemsView.get())
    VTHeaderStoreColumns(*ItemsVT->header(), *FAllItemsView);
}

void TTagExplorerForm::UpdateAllItemsViewColumns()
{
  TSearchView& View = GetAllItemsView();
  ItemsVT->SetColumnLayout(&View);
  // The kind column shows an icon, the others their captions in capitals.
  QStringList Captions;
  int KindColumn = -1;
  for (int I = 0; I < View.GetColumnCount(); ++I)
  {
    const int32_t ID = View.GetFieldID(I);
    if (ID == TSearchView::KindField)
      KindColumn = I;
    Captions << (ID == TSearchView::KindField ? QString() : View.GetFieldName(ID).toUpper());
  }
  ItemsVT->Model().SetColumns(Captions);
  if (FTagsColumn >= 0)
    ItemsVT->setItemDelegateForColumn(FTagsColumn, nullptr);
  FTagsColumn = View.FindFieldColumn(TSearchView::TagsField);
  if (FTagsColumn >= 0)
    ItemsVT->setItemDelegateForColumn(FTagsColumn, FTagsDelegate);
  // Rows hang under no parent: the title column is the tree's, without an indent before it.
  ItemsVT->setRootIsDecorated(false);
  ItemsVT->setTreePosition(std::max(0, View.FindFieldColumn(TSearchView::TitleField)));
  if (KindColumn >= 0)
    ItemsVT->Model().SetColumnIcon(KindColumn, style()->standardIcon(QStyle::SP_FileIcon));
}

void TTagExplorerForm::UpdateItems(bool ReloadLists, bool KeepSelected, bool RebuildColumns)
{
  if (FLoading)
  {
    // The running search starts again; a new id list waits for the timer once it has ended.
    FCancelSearch = true;
    FUpdatePending = true;
    return;
  }
  FCancelSearch = false;
  FLoading = true;
  FHintID = 0;  // the items may have changed
  QElapsedTimer Clock;
  Clock.start();
  // The ids of the selected tags' items, each once; every tagged item without a selection.
  const QStringList Tags = SelectedTags();
  std::set<QString> IDs;
  for (const QString& Tag : Tags.isEmpty() ? QStringList{QStringLiteral("\r")} : Tags)
  {
    for (const QString& ID : SplitIDs(LoadItemsOfTag(FDB, Tag)))
      IDs.insert(ID);
    if (Clock.elapsed() >= FProcessEvery)
    {
      ProcessMessages();
      Clock.restart();
      LoadingLbl->show();
      if (FCancelSearch)
      {
        FLoading = false;
        LoadingLbl->hide();
        if (std::exchange(FUpdatePending, false))
          UpdateTimer->start();
        return;
      }
    }
  }
  const QStringList Found(IDs.begin(), IDs.end());
  // Lists loaded for other ids would not hold the new ones.
  ReloadLists = ReloadLists || Found != FItems;
  FItems = Found;
  if (TTreeNode* Focused = FocusedItemNode())
    SelectedID = Focused->NodeID();
  if (RebuildColumns)
    UpdateAllItemsViewColumns();
  if (ReloadLists)
  {
    ItemsVT->Model().Clear();
    FLists.clear();
  }
  while (!FCancelSearch)
  {
    ItemsVT->Model().Clear();
    Search(KeepSelected);
    if (FClosing)
    {
      FLoading = false;
      return;
    }
    if (!FCancelSearch)
      break;
    FCancelSearch = false;  // asked to start again: the module or the text changed
  }
  ItemsVT->Model().Sort();
  if (TTreeNode* Node = SelectedID ? ItemsVT->Model().FindNode(SelectedID) : nullptr)
  {
    const QModelIndex Index = ItemsVT->Model().IndexOf(Node);
    ItemsVT->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ItemsVT->scrollTo(Index);
  }
  LoadingLbl->hide();
  FLoading = false;
  ItemsVT->viewport()->update();
  if (FUpdatePending)
  {
    FUpdatePending = false;
    UpdateTimer->start();
  }
}

void TTagExplorerForm::Search(bool KeepSelected)
{
  FCancelSearch = false;
  const QString Text = FSearchInItems ? TagFilterEd->text().trimmed().toUpper() : QString();
  QElapsedTimer Clock;
  Clock.start();
  std::vector<TZELKItem*> Found;
  for (const QString& Text64 : FItems)
  {
    if (Clock.elapsed() >= FProcessEvery)
    {
      ItemsVT->Model().AddNodes(nullptr, Found);
      Found.clear();
      ProcessMessages();
      Clock.restart();
      if (FCancelSearch || FClosing)
        return;
      LoadingLbl->setGeometry(SPix(this, 10), SPix(this, 30), LoadingLbl->sizeHint().width(),
                              LoadingLbl->sizeHint().height());
      LoadingLbl->show();
    }
    const int64_t ID = Text64.toLongLong();
    if (!ItemOfModule(ID))
      continue;
    TZELKItem* Item = GetItem(ID);
    if (!Item)
      continue;
    if (!Text.isEmpty() && !(KeepSelected && ID == SelectedID) &&
        !(Item->GetFullText() + u' ' + Item->GetTags()).toUpper().contains(Text))
      continue;
    Found.push_back(Item);
  }
  ItemsVT->Model().AddNodes(nullptr, Found);
}

void TTagExplorerForm::FieldsPMPopup()
{
  TSearchView& View = GetAllItemsView();
  QList<TColumnPick> Columns;
  for (int I = 0; I < View.GetColumnCount(); ++I)
    Columns.push_back({View.GetFieldName(View.GetFieldID(I)), !ItemsVT->header()->isSectionHidden(I)});
  UpdateFieldsMenu(FieldsPM, Columns, [this](QAction* Item) { FieldsPMClick(ActionTag(Item)); });
}

void TTagExplorerForm::FieldsPMClick(int Column)
{
  TSearchView& View = GetAllItemsView();
  if (Column < 0 || Column >= View.GetColumnCount())
    return;
  const bool Visible = ItemsVT->header()->isSectionHidden(Column);
  View.SetColumnVisible(Column, Visible);
  ItemsVT->header()->setSectionHidden(Column, !Visible);
  if (Visible && ItemsVT->header()->sectionSize(Column) == 0)
    ItemsVT->header()->resizeSection(Column, std::max(View.GetColumnWidth(Column), SPix(this, 60)));
}

void TTagExplorerForm::ItemsPMPopup()
{
  TTreeNode* Node = FocusedItemNode();
  const bool Focused = ItemsVT->hasFocus() && Node;
  const bool Editable = Focused && CanEditItemType(GetItemType(Node->NodeID()) & 0x7F);
  DetailsMI->setEnabled(Editable);
  GoToItemMI->setEnabled(Editable);
  DeleteMI->setEnabled(Focused);
  PrintMI->setEnabled(ItemsVT->Model().rowCount() > 0);
}

void TTagExplorerForm::DetailsMIClick()
{
  TTreeNode* Node = FocusedItemNode();
  if (Node && CanEditItemType(GetItemType(Node->NodeID()) & 0x7F))
    OpenItem(Node->NodeID());
}

void TTagExplorerForm::GoToItemMIClick()
{
  TTreeNode* Node = FocusedItemNode();
  if (Node && CanEditItemType(GetItemType(Node->NodeID()) & 0x7F))
    GoToItem(Node->NodeID());
}

void TTagExplorerForm::DeleteMIClick()
{
  TTreeNode* Focused = FocusedItemNode();
  if (!Focused)
    return;
  ItemsVT->selectionModel()->select(ItemsVT->Model().IndexOf(Focused),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  std::vector<TZELKItem*> Items;
  for (TTreeNode* Node : ItemsVT->SelectedNodes())
    if (TZELKItem* Item = NodeItem(Node))
      Items.push_back(Item);
  if (std::any_of(Items.begin(), Items.end(), [](const TZELKItem* Item) { return Item->GetStatusReadOnly(); }))
  {
    PromptMessageBox(GetLangStr(ReadOnlyText), GetLangStr(WarningCaption), MB_OK | MB_ICONWARNING);
    return;
  }
  if (PromptMessageBox(GetLangStr(DeleteItemsText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const bool ToTrash = !(QApplication::keyboardModifiers() & Qt::ShiftModifier);
  // The focus goes to the next row that stays; the rows go before their items do.
  SelectedID = VTGetNextNotSelectedID(*ItemsVT);
  ItemsVT->Model().Clear();
  {
    TWriteTransaction Transaction(FDB, false);
    for (TZELKItem* Item : Items)
    {
      const TItemType Type = GetItemType(Item->GetidItem());
      // Contact groups, and collected addresses, are not deleted from here.
      if (Type == itContGroup || (Type == itContact && !FLists[itContact]->FindItem(Item->GetidItem())))
        continue;
      if (auto It = FLists.find(Type); It != FLists.end() && It->second)
        It->second->DeleteItem(Item, ToTrash, nullptr, true);
    }
    Transaction.Commit();
  }
  UpdateItems(true, true, false);
}

TReportCell TTagExplorerForm::GetTableItemText(const QModelIndex& Row, int Column)
{
  TZELKItem* Item = NodeItem(ItemsVT->Model().NodeOf(Row));
  if (!Item)
    return {};
  const int32_t ID = GetAllItemsView().GetFieldID(Column);
  if (ID == TSearchView::KindField)
    return {QString(), ItemsVT->Model().OnGetIcon(*ItemsVT->Model().NodeOf(Row), Column).pixmap(12, 12).toImage()};
  return {GetAllItemsFieldText(*Item, ID), {}};
}

void TTagExplorerForm::PrintMIClick()
{
  ItemsPMPopup();
  if (!PrintMI->isEnabled())
    return;
  TTableReport Report;
  TableReport(Report, ItemsVT, [this](const QModelIndex& Row, int Column) { return GetTableItemText(Row, Column); });
  if (ShowReport)
    ShowReport(this, Report);
  else
    ShowPreviewReport(this, Report);
}

// ---------------------------------------------------------------------------------------

void DoneTagExplorer()
{
  delete Explorer;
  Explorer = nullptr;
}

void ShowTagExplorer(TDB& DB, const QString& ItemTags, const QString& CurrentTag, TZELKItem* Item)
{
  if (Explorer)
    Explorer->FActivated = false;
  else
  {
    if (!Params::ShowPrivateAll() && TTagExplorerForm::CheckPassword && !TTagExplorerForm::CheckPassword())
      return;
    Explorer = new TTagExplorerForm(DB);
    TDBEvents::RegisterEvent(dbeBeforeClose, &DoneTagExplorer);
    Explorer->resize(SPix(Explorer, 778), SPix(Explorer, 441));
    if (Layout.Bounds.isValid())
      Explorer->setGeometry(Layout.Bounds);
    if (Layout.Maximized)
      Explorer->setWindowState(Qt::WindowMaximized);
  }
  Explorer->FItem = Item;
  Explorer->FCurrentTag = CurrentTag;
  Explorer->FCurrentItemTags = ItemTags;
  if (Explorer->isMinimized())
    Explorer->showNormal();
  else
    Explorer->Show();
  const int Width = Explorer->Splitter1->width();
  const int Panel = std::min(Layout.PanelWidth > 0 ? Layout.PanelWidth : SPix(Explorer, 300), Width - SPix(Explorer, MinRightWidth));
  Explorer->Splitter1->setSizes({Panel, Width - Panel});
  if (Explorer->FK == 0 && Width > 0)
    Explorer->FK = static_cast<float>(Panel) / Width;
  if (Explorer->FActivated == false && Explorer->isVisible())
  {
    Explorer->FActivated = true;
    Explorer->UpdateTimerTag = 1;
    Explorer->UpdateTimer->start();
  }
}
