#include "relations/links/LinksFrame.h"

#include "model/mail/MessageList.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/tabs/CollectionTabControl.h"
#include "controls/tabs/TabImages.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeHeader.h"
#include "model/items/ItemURL.h"
#include "model/items/ZELKItem.h"
#include "model/types/PassEntryList.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "model/views/PassEntryView.h"
#include "model/views/SearchView.h"
#include "relations/columns/AllItemsColumns.h"
#include "relations/columns/AllItemsTree.h"
#include "relations/dialogs/SelLinksDialog.h"
#include "relations/links/ModuleIcon.h"
#include "relations/report/PreviewForm.h"
#include "relations/report/TableReport.h"

namespace
{
// More rows than this open too many windows at once: Open is refused.
constexpr int MaxOpenRows = 15;
// Below this width the tabs show icons only and the first tab a short caption.
constexpr int NarrowWidth = 500;
// The fill lets the window work every so many rows, when FillYieldMs passed since it last did.
constexpr int YieldRows = 250;

constexpr int OpenText = /*lang*/ 37;
constexpr int GoToText = /*lang*/ 8508;
constexpr int AddText = /*lang*/ 1138;
constexpr int CreateText = /*lang*/ 448;
constexpr int FindPromptText = /*lang*/ 513;
constexpr int AllItemsText = /*lang*/ 241;
constexpr int AllItemsShortText = /*lang*/ 8037;
constexpr int SearchingText = /*lang*/ 8507;
constexpr int RemoveLinkText = /*lang*/ 8587;
constexpr int DeleteText = /*lang*/ 34;
constexpr int ReadOnlyItemsText = /*lang*/ 215;
constexpr int DeleteItemsText = /*lang*/ 8501;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int HideCompletedText = /*lang*/ 1928;
constexpr int PrintListText = /*lang*/ 8604;
// The module names of tabs 1 to 7.
constexpr int ModuleTexts[] = {0,
                               /*lang*/ 121,
                               /*lang*/ 122,
                               /*lang*/ 123,
                               /*lang*/ 124,
                               /*lang*/ 127,
                               /*lang*/ 128,
                               /*lang*/ 126};

// The kinds CreatePM offers, each with its text.
struct TNewItem
{
  TItemType Type;
  int Text;
};
constexpr TNewItem NewItems[] = {
  {itTask, /*lang*/ 131},    {itToDo, /*lang*/ 132},     {itNote, /*lang*/ 133},
  {itContact, /*lang*/ 134}, {itMessage, /*lang*/ 6050}, {itPassEntry, /*lang*/ 6805},
};

}  // namespace

TLinksFrame::TLinksFrame(QWidget* Parent) : QWidget(Parent)
{
  setMinimumWidth(SPix(this, 440) / 2);
  auto tool = [this](const char* name) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
  };
  DetailsBtn = tool("DetailsBtn");
  DetailsBtn->setEnabled(false);
  GoToItemBtn = tool("GoToItemBtn");
  GoToItemBtn->setEnabled(false);
  AddBtn = tool("AddBtn");
  CreateBtn = tool("CreateBtn");
  CreatePM = new QMenu(this);
  CreateBtn->setMenu(CreatePM);
  CreateBtn->setPopupMode(QToolButton::MenuButtonPopup);
  connect(CreatePM, &QMenu::aboutToShow, this, &TLinksFrame::CreatePMPopup);
  FindEd = new QLineEdit(this);
  FindEd->setObjectName("FindEd");
  FindEd->setClearButtonEnabled(true);
  FindEd->setMaximumWidth(SPix(this, 200));
  CountLab = new QLabel(this);
  CountLab->setObjectName("CountLab");
  SearchTimer = new QTimer(this);
  SearchTimer->setInterval(500);
  connect(SearchTimer, &QTimer::timeout, this, &TLinksFrame::SearchTimerTimer);
  connect(FindEd, &QLineEdit::textChanged, this, [this] { UpdateItems(); });

  // The module tabs stand on the left: all items first (no picture), then a tab per module.
  FTabImages = std::make_unique<TZELKTabImageList>(QSize(16, 16));
  ZELKTabControl = new TZELKTabControl(this);
  ZELKTabControl->setObjectName("ZELKTabControl");
  ZELKTabControl->SetNewLook(true);
  ZELKTabControl->SetTabOrientation(toLeft);
  ZELKTabControl->SetTabSequence(tsReverse);
  ZELKTabControl->SetTabHeight(SPix(this, 36));
  ZELKTabControl->SetShowShadow(false);
  ZELKTabControl->SetTabHints(true);
  ZELKTabControl->SetImages(FTabImages.get());
  ZELKTabControl->Tabs().BeginUpdate();
  for (int module : {0, 1, 2, 3, 4, 5, 6, 7})
  {
    TZELKTabCollectionItem& tab = ZELKTabControl->Tabs().Add();
    tab.Tag = module;
    if (module > 0)
    {
      FTabImages->Add(ModuleIcon(module).pixmap(16, 16).toImage());
      tab.SetImageIndex(FTabImages->Count() - 1);
    }
    tab.SetVisible(module == 0 || Params::IsModuleEnabled(module));
  }
  ZELKTabControl->Tabs().EndUpdate();
  ZELKTabControl->SetTabIndex(0);
  ZELKTabControl->OnChange = [this](TZELKCustomTabControl&) { TabChanged(); };

  ItemsVT = new QTreeWidget(this);
  ItemsVT->setObjectName("ItemsVT");
  ItemsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ItemsVT->setRootIsDecorated(false);
  ItemsVT->setUniformRowHeights(true);
  ItemsVT->setAllColumnsShowFocus(true);
  ItemsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  ItemsVT->viewport()->installEventFilter(this);
  ItemsVT->setMouseTracking(true);

  ResultsPM = new QMenu(this);
  auto action = [this](const std::function<void()>& run, const QKeySequence& key = {}) {
    auto* item = new QAction(this);
    if (!key.isEmpty())
    {
      item->setShortcut(key);
      item->setShortcutContext(Qt::WidgetShortcut);
      ItemsVT->addAction(item);
    }
    connect(item, &QAction::triggered, this, run);
    return item;
  };
  OpenMI = action([this] { DetailsBtnClick(); }, QKeySequence(Qt::Key_Return));
  GoToMI = action([this] { GoToItemBtnClick(); });
  AddNewMI = action([this] { AddBtnClick(); });
  DeleteMI = action([this] { DeleteMIClick(); });
  DeleteLinkMI = action([this] { DeleteLinkSelected(); }, QKeySequence::Delete);
  HideCompletedMI = action([this] { HideCompletedMIClick(); });
  HideCompletedMI->setCheckable(true);
  PrintListMI = action([this] { PrintListMIClick(); }, QKeySequence(Qt::CTRL | Qt::Key_P));
  ResultsPM->addActions({OpenMI, GoToMI, AddNewMI, DeleteMI, DeleteLinkMI});
  ResultsPM->setDefaultAction(OpenMI);
  ResultsPM->addSeparator();
  ResultsPM->addAction(HideCompletedMI);
  ResultsPM->addSeparator();
  ResultsPM->addAction(PrintListMI);

  connect(ItemsVT, &QTreeWidget::itemSelectionChanged, this, &TLinksFrame::UpdateButtons);
  connect(ItemsVT, &QTreeWidget::currentItemChanged, this, &TLinksFrame::UpdateButtons);
  connect(ItemsVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    ResultsPMPopup();
    ResultsPM->exec(ItemsVT->viewport()->mapToGlobal(at));
  });
  connect(ItemsVT, &QTreeWidget::itemDoubleClicked, this, [this] { DetailsBtnClick(); });
  connect(DetailsBtn, &QToolButton::clicked, this, &TLinksFrame::DetailsBtnClick);
  connect(GoToItemBtn, &QToolButton::clicked, this, &TLinksFrame::GoToItemBtnClick);
  connect(AddBtn, &QToolButton::clicked, this, &TLinksFrame::AddBtnClick);
  connect(CreateBtn, &QToolButton::clicked, this, &TLinksFrame::AddBtnClick);
  // The kinds to create are reached from the keyboard too: Down, Alt+Down or F4 opens the list,
  // as on a split button.
  CreateBtn->installEventFilter(this);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  for (QWidget* widget : std::initializer_list<QWidget*>{DetailsBtn, GoToItemBtn, AddBtn, CreateBtn})
    buttons->addWidget(widget);
  buttons->addStretch();
  buttons->addWidget(CountLab);
  buttons->addWidget(FindEd);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(ZELKTabControl);
  body->addWidget(ItemsVT, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(buttons);
  layout->addLayout(body, 1);
  LanguageChanged();
  UpdateButtons();
}

TLinksFrame::~TLinksFrame()
{
  // The tree's helper refers to the columns: it goes with the tree, before them.
  ++FGeneration;
  delete ItemsVT;
  ItemsVT = nullptr;
  // The strip draws from the pictures: it goes before them.
  delete ZELKTabControl;
}

void TLinksFrame::LanguageChanged()
{
  DetailsBtn->setText(GetLangStr(OpenText));
  GoToItemBtn->setText(GetLangStr(GoToText));
  AddBtn->setText(GetLangStr(AddText));
  CreateBtn->setText(GetLangStr(CreateText));
  OpenMI->setText(GetLangStr(OpenText));
  GoToMI->setText(GetLangStr(GoToText));
  AddNewMI->setText(GetLangStr(AddText));
  DeleteLinkMI->setText(GetLangStr(RemoveLinkText));
  DeleteMI->setText(GetLangStr(DeleteText));
  HideCompletedMI->setText(GetLangStr(HideCompletedText));
  PrintListMI->setText(GetLangStr(PrintListText));
  FindEd->setPlaceholderText(GetLangStr(FindPromptText));
  UpdateCaption();
}

void TLinksFrame::resizeEvent(QResizeEvent* Event)
{
  QWidget::resizeEvent(Event);
  UpdateCaption();
}

int TLinksFrame::TabModule() const
{
  const int index = ZELKTabControl->TabIndex();
  return index <= 0 ? 0 : ZELKTabControl->Tabs().Items(index).Tag;
}

void TLinksFrame::SelectModuleTab(int Module)
{
  for (int i = 0; i < ZELKTabControl->Tabs().Count(); ++i)
    if (ZELKTabControl->Tabs().Items(i).Tag == Module && ZELKTabControl->Tabs().Items(i).Visible())
      ZELKTabControl->SetTabIndex(i);
}

void TLinksFrame::SetReadOnly(bool Value)
{
  if (FReadOnly == Value)
    return;
  FReadOnly = Value;
  UpdateItems();
}

void TLinksFrame::Load(TZELKItem* Item, const QString& Emails, bool StoreInDB, bool StartMailSearch)
{
  if (Tree)
    Tree->StoreHeader();
  if (ZELKTabControl->TabIndex() < 0 || TabModule() == Params::mTrash)
    ZELKTabControl->SetTabIndex(0);
  FLastTab = ZELKTabControl->TabIndex();
  if (Item && (!FColumns || &FColumns->GetAllItemsView().GetDB() != &Item->GetDB()))
  {
    // Views of another vault: the header lets go of the old ones first.
    if (auto* header = qobject_cast<TTreeHeader*>(ItemsVT->header()))
      header->SetView(nullptr);
    ++FGeneration;
    FView = nullptr;
    delete Tree;
    ItemsVT->clear();
    ItemsVT->setColumnCount(0);
    FColumns = std::make_unique<TAllItemsColumns>(Item->GetDB(), TView::LinksPanelParent);
    Tree = new TAllItemsTree(*ItemsVT, *FColumns, this);
    Tree->OnChanged = [this] { UpdateItems(); };
  }
  FItem = Item;
  FEmails = Emails;
  FStoreInDB = StoreInDB;
  FReadOnly = Item && Item->GetReadOnly();
  if (FItem && FItem->GetIsStored())
    FItem->GetNonTextLinks().Load();
  LoadItems(StartMailSearch);
  UpdateItems();
}

void TLinksFrame::Done()
{
  if (Tree)
    Tree->StoreHeader();
  ++FGeneration;
  FCancelSearch = true;
  FLoading = false;
  StopMailSearch();
  FMailCount = 0;
  FFoundMessages.clear();
  SearchTimer->stop();
  FItem = nullptr;
  FIDs.Clear();
  ItemsVT->clear();
  FreeLists();
  FCount = 0;
  std::fill(std::begin(FCounts), std::end(FCounts), 0);
  UpdateCaption();
  UpdateButtons();
}

std::vector<TZELKItemList*> TLinksFrame::Lists() const
{
  std::vector<TZELKItemList*> lists;
  for (TZELKItemList* list :
       {static_cast<TZELKItemList*>(FTasks.get()), static_cast<TZELKItemList*>(FToDos.get()),
        static_cast<TZELKItemList*>(FPasswords.get()), static_cast<TZELKItemList*>(FMessages.get())})
    if (list)
      lists.push_back(list);
  return lists;
}

void TLinksFrame::FreeLists()
{
  FTasks.reset();
  FToDos.reset();
  FPasswords.reset();
  FMessages.reset();
}

TZELKItem* TLinksFrame::FindListed(int64_t ID) const
{
  for (TZELKItemList* list : Lists())
    if (TZELKItem* item = list->FindItem(ID))
      return item;
  return nullptr;
}

int TLinksFrame::Count() const
{
  return FCount;
}

void TLinksFrame::LoadItems(bool StartMailSearch)
{
  StopMailSearch();
  FMailCount = 0;
  FFoundMessages.clear();
  ++FGeneration;
  FIDs.Clear();
  FreeLists();
  FCount = 0;
  std::fill(std::begin(FCounts), std::end(FCounts), 0);
  if (!FItem)
    return;
  TDB& DB = FItem->GetDB();
  FHideCompleted.Load(DB);
  FIDs.Collect(*FItem, FItem->GetIsStored());
  const auto load = [&](auto& list, int module, TItemType itemType) {
    using TList = typename std::decay_t<decltype(list)>::element_type;
    if (!Params::IsModuleEnabled(module))
      return;
    list = std::make_unique<TList>(DB);
    if (const QString IDs = FIDs.GetItemTypeIDs(itemType); !IDs.isEmpty())
      list->Load(IDs);
  };
  load(FTasks, Params::mCalendar, itTask);
  load(FToDos, Params::mToDo, itToDo);
  load(FPasswords, Params::mPasswords, itPassEntry);
  StartMail(StartMailSearch);
  UpdateCount();
}

void TLinksFrame::StartMail(bool StartMailSearch)
{
  // Mail joins when its module is on (this edition leaves it out) and the vault has an account.
  if (!Params::IsModuleEnabled(Params::mMail) || FEmails.isEmpty())
    return;
  TDB& DB = FItem->GetDB();
  try
  {
    if (DB.ReadFieldAsInt64(QStringLiteral("select first 1 idAccount from MailAccountView")) == 0)
      return;
    FMailCount = GetMessagesCount(DB, FEmails);
  }
  catch (const std::exception&)
  {
    // Addresses the vault cannot compare count nothing; the search below ends the same way.
    FMailCount = 0;
  }
  if (!StartMailSearch)
    return;
  FMailSearch = std::make_unique<TMailSearchThread>(DB, TabModule() == Params::mTrash, FEmails);
  // Emitted on the search's thread: delivered queued to the panel.
  connect(FMailSearch.get(), &TMailSearchThread::Finished, this, &TLinksFrame::MailSearchFinished,
          Qt::QueuedConnection);
  FWaitCount = 0;
  SearchTimer->start();
  FMailSearch->start();
}

void TLinksFrame::StopMailSearch()
{
  if (!FMailSearch)
    return;
  // Cancels its statement and waits the short moment until its thread has ended; its result and
  // its pending end notice go with it.
  FMailSearch.reset();
  SearchTimer->stop();
  CountLab->clear();
}

void TLinksFrame::MailSearchFinished()
{
  // A notice of a search that was stopped meanwhile arrives after the object is gone.
  if (!FMailSearch || sender() != FMailSearch.get() || FMailSearch->Stopping())
    return;
  FMailSearch->wait();
  FFoundMessages = FMailSearch->Messages();
  FMailSearch.reset();
  SearchTimer->stop();
  // The found messages join the lists, to be listed and opened under the mail tab.
  QStringList IDs;
  for (const TMessageInfo& Found : FFoundMessages)
    IDs << QString::number(Found.idItem);
  FMessages.reset();
  if (FItem && !IDs.isEmpty())
  {
    FMessages = std::make_unique<TMessageList>(FItem->GetDB());
    FMessages->Load(IDs.join(u','));
  }
  UpdateItems();
}

void TLinksFrame::UpdateCount()
{
  std::fill(std::begin(FCounts), std::end(FCounts), 0);
  for (TZELKItemList* list : Lists())
    if (list->Count() > 0)
      FCounts[Params::ItemTypeModule[list->Get(0)->GetListItemType()]] += list->Count();
  FCounts[Params::mMail] = static_cast<int>(FMailCount);
  FCount = 0;
  for (int module = 1; module <= 7; ++module)
    FCount += FCounts[module];
}

TView& TLinksFrame::ViewOfModule(int Module)
{
  if (Module == Params::mPasswords)
    return FColumns->GetPassView();
  return FColumns->GetAllItemsView();
}

QList<TZELKItem*> TLinksFrame::Candidates(const QString& Search)
{
  QList<TZELKItem*> items;
  const int module = TabModule();
  // The lists in their order: contacts, groups, notes, events, to-dos, entries, messages.
  for (TZELKItemList* list : Lists())
  {
    for (int i = 0; i < list->Count(); ++i)
    {
      TZELKItem* item = list->Get(i);
      const int itemModule = Params::ItemTypeModule[item->GetListItemType()];
      if (module != 0 && module != Params::mTrash && itemModule != module)
        break;
      if (!Search.isEmpty() && !item->GetFullText().toUpper().contains(Search))
        continue;
      items << item;
    }
  }
  return items;
}

void TLinksFrame::UpdateItems()
{
  if (FLoading)
  {
    FCancelSearch = true;
    return;
  }
  if (!Tree)
  {
    UpdateCaption();
    UpdateButtons();
    return;
  }
  FLoading = true;
  bool timerStarted = false;
  if (!FindEd->text().isEmpty() && !SearchTimer->isActive())
  {
    FWaitCount = 0;
    SearchTimer->start();
    timerStarted = true;
  }
  FView = &ViewOfModule(TabModule());
  Tree->UpdateColumns(*FView);
  QPointer<TLinksFrame> self(this);
  quint64 generation = FGeneration;
  do
  {
    FCancelSearch = false;
    const QString search = FindEd->text().toUpper();
    ItemsVT->clear();
    QList<TZELKItem*> items = Candidates(search);
    Tree->SortItems(items);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < items.size() && !FCancelSearch; ++i)
    {
      if (i > 0 && i % YieldRows == 0 && clock.elapsed() >= FillYieldMs)
      {
        QCoreApplication::processEvents();
        // The host may have closed the panel, or it let go of its lists: the rows are gone.
        if (!self)
          return;
        if (generation != FGeneration)
        {
          generation = FGeneration;
          FCancelSearch = true;
          break;
        }
        clock.restart();
      }
      Tree->AddRow(*items[i]);
    }
  }
  while (FCancelSearch && FItem);
  FLoading = false;
  if (timerStarted)
    SearchTimer->stop();
  UpdateCaption();
  UpdateButtons();
  if (OnCountChanged)
    OnCountChanged();
}

void TLinksFrame::UpdateCaption()
{
  if (!SearchTimer->isActive())
    CountLab->clear();
  const bool narrow = width() < NarrowWidth;
  // Narrow, the module tabs show their pictures only, their captions as hints.
  ZELKTabControl->Tabs().BeginUpdate();
  ZELKTabControl->Tabs().Items(0).SetCaption(QStringLiteral("  ") +
                                             GetLangStr(narrow ? AllItemsShortText : AllItemsText));
  for (int i = 1; i < ZELKTabControl->Tabs().Count(); ++i)
  {
    TZELKTabCollectionItem& tab = ZELKTabControl->Tabs().Items(i);
    QString caption = GetLangStr(ModuleTexts[tab.Tag]);
    if (FCounts[tab.Tag] > 0)
      caption += QStringLiteral("  (") + QString::number(FCounts[tab.Tag]) + u')';
    tab.SetHint(caption);
    tab.SetCaption(narrow ? QString() : caption);
  }
  ZELKTabControl->Tabs().EndUpdate();
  ZELKTabControl->SetTabWidth(narrow ? SPix(this, 38) : 0);
  ZELKTabControl->setFixedWidth(narrow ? SPix(this, 42) : TabStripWidth());
}

int TLinksFrame::TabStripWidth() const
{
  // As wide as the longest caption with its picture.
  const QFontMetrics metrics(ZELKTabControl->font());
  int widest = 0;
  for (int i = 0; i < ZELKTabControl->Tabs().Count(); ++i)
    if (ZELKTabControl->Tabs().Items(i).Visible())
      widest = std::max(widest, metrics.horizontalAdvance(ZELKTabControl->Tabs().Items(i).Caption()));
  return widest + SPix(this, 16 + 24);
}

void TLinksFrame::TabChanged()
{
  if (!Tree || ZELKTabControl->TabIndex() == FLastTab)
    return;
  Tree->StoreHeader();
  FLastTab = ZELKTabControl->TabIndex();
  UpdateItems();
}

void TLinksFrame::SearchTimerTimer()
{
  CountLab->setText(GetLangStr(SearchingText) + QString(FWaitCount, u'.'));
  FWaitCount = (FWaitCount + 1) % 4;
}

QList<int64_t> TLinksFrame::SelectedIDs() const
{
  QList<int64_t> IDs;
  for (int i = 0; i < ItemsVT->topLevelItemCount(); ++i)
    if (ItemsVT->topLevelItem(i)->isSelected())
      IDs << TAllItemsTree::IDOf(ItemsVT->topLevelItem(i));
  return IDs;
}

bool TLinksFrame::SelectionEditable() const
{
  for (const QTreeWidgetItem* row : ItemsVT->selectedItems())
    if (!CanEditItemType(GetItemType(TAllItemsTree::IDOf(row))))
      return false;
  return true;
}

void TLinksFrame::UpdateButtons()
{
  const int selected = static_cast<int>(ItemsVT->selectedItems().size());
  const bool focused = ItemsVT->currentItem() != nullptr;
  const bool editable = SelectionEditable();
  const bool open = focused && selected >= 1 && selected <= MaxOpenRows && editable;
  const bool goTo = focused && selected == 1 && editable;
  DetailsBtn->setEnabled(open);
  OpenMI->setEnabled(open);
  GoToItemBtn->setEnabled(goTo);
  GoToMI->setEnabled(goTo);
  DeleteMI->setEnabled(selected > 0);
  const bool add = FItem && !FReadOnly;
  AddBtn->setEnabled(add);
  CreateBtn->setEnabled(add);
  AddNewMI->setVisible(add);
  bool canRemove = false;
  if (FItem && !FReadOnly && focused)
    canRemove = CanRemoveLink(*FItem, FIDs, TAllItemsTree::IDOf(ItemsVT->currentItem()));
  DeleteLinkMI->setVisible(canRemove);
  DeleteLinkMI->setEnabled(canRemove);
}

void TLinksFrame::ResultsPMPopup()
{
  UpdateButtons();
  const int module = TabModule();
  HideCompletedMI->setVisible(module <= 2);
  HideCompletedMI->setChecked(module <= 2 && FHideCompleted.Flags[module]);
  PrintListMI->setEnabled(ItemsVT->topLevelItemCount() > 0);
}

void TLinksFrame::CreatePMPopup()
{
  CreatePM->clear();
  for (const TNewItem& entry : NewItems)
    if (entry.Type != itMessage && CanEditItemType(entry.Type))
    {
      const TItemType type = entry.Type;
      connect(CreatePM->addAction(GetLangStr(entry.Text)), &QAction::triggered, this,
              [this, type] { NewItemClick(type); });
    }
}

bool TLinksFrame::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == CreateBtn && Event->type() == QEvent::KeyPress)
  {
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    if (Key == Qt::Key_Down || Key == Qt::Key_F4)
    {
      CreateBtn->showMenu();
      return true;
    }
  }
  // A double-click on no row adds links.
  if (Watched == ItemsVT->viewport() && Event->type() == QEvent::MouseButtonDblClick &&
      !ItemsVT->itemAt(static_cast<QMouseEvent*>(Event)->position().toPoint()))
  {
    if (AddBtn->isEnabled())
      AddBtnClick();
    return true;
  }
  if (Watched == ItemsVT->viewport() && Event->type() == QEvent::ToolTip)
  {
    if (FItem && Tree)
      Tree->ShowItemHint(*static_cast<QHelpEvent*>(Event), FItem->GetDB());
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TLinksFrame::DetailsBtnClick()
{
  if (OpenMI->isEnabled())
  {
    if (OnOpenItems)
      OnOpenItems(SelectedIDs());
    else
      for (const int64_t id : SelectedIDs())
        OpenItem(id);
  }
  else if (!ItemsVT->currentItem() && AddBtn->isEnabled())
    AddBtnClick();
}

void TLinksFrame::GoToItemBtnClick()
{
  if (!GoToMI->isEnabled())
    return;
  const int64_t id = TAllItemsTree::IDOf(ItemsVT->currentItem());
  if (OnGoToItem)
    OnGoToItem(id);
  else
    GoToItem(id);
}

void TLinksFrame::AddLinks(const QStringList& Links)
{
  if (!FItem)
    return;
  AddExplicitLinks(*FItem, Links);
  if (FStoreInDB)
    FItem->Store(false);
  LoadItems();
  UpdateItems();
  if (!Links.isEmpty() && OnLinksChanged)
    OnLinksChanged();
}

void TLinksFrame::AddBtnClick()
{
  if (!FItem || FReadOnly)
    return;
  QString links;
  const int module = TabModule() == Params::mTrash ? 0 : TabModule();
  bool chosen = false;
  if (OnSelectLinks)
    chosen = OnSelectLinks(links, module);
  else
  {
    QString captions;
    chosen = SelectLinks(this, FItem->GetDB(), captions, links, true, false, module);
  }
  if (chosen)
    AddLinks(links.split(u'\n', Qt::SkipEmptyParts));
}

void TLinksFrame::NewItemClick(int ItemType)
{
  if (!FItem || FReadOnly)
    return;
  LastStoredItemLink.clear();
  // The new item is linked the moment its editor stores it: the editor's window closes then,
  // and a save of this item pressed at once may come before the editor has returned. A later
  // link, this item's own save among them, is not the new item's.
  const QPointer<TLinksFrame> Self(this);
  const TStoredItemLinkReceiver Receiver([Self](const QString& Link) {
    if (Self && Self->FItem && Link != Self->FItem->GetItemLink())
      Self->AddLinks({Link});
  });
  const bool Stored = OnCreateItem ? OnCreateItem(ItemType) : EditItemModal(ItemType, 0);
  // An editor that stored without telling (or a host's own way of making the item) is linked
  // through the link it left.
  if (Self && Stored && !Receiver.Received())
    AddLinks(LastStoredItemLink.split(u'\n', Qt::SkipEmptyParts));
}

void TLinksFrame::DeleteLinkSelected()
{
  if (!FItem || FReadOnly)
    return;
  bool removed = false;
  for (const QTreeWidgetItem* row : ItemsVT->selectedItems())
  {
    const int64_t id = TAllItemsTree::IDOf(row);
    TZELKItem* related = FindListed(id);
    if (related && CanRemoveLink(*FItem, FIDs, id))
    {
      RemoveLink(*FItem, *related, FIDs.Kind(id), FStoreInDB);
      removed = true;
    }
  }
  LoadItems();
  UpdateItems();
  if (removed && OnLinksChanged)
    OnLinksChanged();
}

void TLinksFrame::PrintListMIClick()
{
  ResultsPMPopup();
  if (!PrintListMI->isEnabled())
    return;
  // The cells as the list shows them: masked values stay masked on paper.
  TTableReport report;
  TableReport(report, ItemsVT, [](const QModelIndex& row, int column) {
    const QModelIndex cell = row.siblingAtColumn(column);
    TReportCell result{cell.data(Qt::DisplayRole).toString(), {}};
    const QIcon icon = cell.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull())
      result.Image = icon.pixmap(16, 16).toImage();
    return result;
  });
  if (OnPrintList)
    OnPrintList(report);
  else
    ShowPreviewReport(this, report);
}

void TLinksFrame::DeleteMIClick()
{
  QList<TZELKItem*> items;
  for (const QTreeWidgetItem* row : ItemsVT->selectedItems())
    if (TZELKItem* item = TAllItemsTree::ItemOf(row))
      items << item;
  if (items.isEmpty() || !FItem)
    return;
  for (TZELKItem* item : items)
    if (item->GetReadOnly())
    {
      PromptMessageBox(GetLangStr(ReadOnlyItemsText), GetLangStr(WarningCaptionText), MB_OK | MB_ICONWARNING);
      return;
    }
  if (PromptMessageBox(GetLangStr(DeleteItemsText), GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return;
  // Each item goes with its list.
  for (TZELKItemList* list : Lists())
  {
    QStringList ids;
    for (TZELKItem* item : items)
      if (list->FindItem(item->GetidItem()) == item)
        ids << QString::number(item->GetidItem());
    if (!ids.isEmpty())
      list->DeleteItems(ids.join(u','), false, false);
  }
  LoadItems();
  UpdateItems();
}

void TLinksFrame::HideCompletedMIClick()
{
  const int module = TabModule();
  if (module > 2 || !FItem)
    return;
  FHideCompleted.Flags[module] = !FHideCompleted.Flags[module];
  FHideCompleted.Store(FItem->GetDB());
  UpdateItems();
}
