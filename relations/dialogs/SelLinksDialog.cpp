/*
 * Lets the user pick links to password entries, notes, note tabs, anchors and calendar events from
 * a searchable list, narrowed by a tree of modules, groups and notes. SelectLinks sets the mode
 * and the link to start from, and the first show builds the look-in tree and fills the list. Later
 * changes of look-in node, find text or date range end in UpdateItems, which repeats Search until
 * a pass ends without being cancelled. The candidates are plain pointers into lists the dialog
 * owns, so dropping a list means dropping the candidates too. OKBtnClick records the answer, and
 * Chosen reads it after closing, while the dialog still exists.
 */
#include "relations/dialogs/SelLinksDialog.h"

#include <QApplication>
#include <cmath>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ItemURL.h"
#include "model/types/DeletedItem.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/items/Anchor.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/TaskList.h"
#include "model/views/PassEntryView.h"
#include "model/views/SearchView.h"
#include "relations/columns/AllItemsColumns.h"
#include "relations/columns/AllItemsTree.h"
#include "relations/links/ModuleIcon.h"

namespace
{
constexpr int CaptionText = /*lang*/ 580;
constexpr int LookInText = /*lang*/ 581;
constexpr int AllModulesText = /*lang*/ 582;
constexpr int ModulesText = /*lang*/ 583;
constexpr int SearchLabelText = /*lang*/ 584;
constexpr int DatesLabelText = /*lang*/ 570;
constexpr int DateRangesText = /*lang*/ 579;
constexpr int FindPromptText = /*lang*/ 513;
constexpr int TooManyLinksText = /*lang*/ 597;
constexpr int DetailsText = /*lang*/ 37;
// Indexed by module number. Entry 0 only fills the place, as the loops run from 1 to 6 and the
// "all modules" row has its own text.
constexpr int ModuleTexts[] = {0, /*lang*/ 121, /*lang*/ 122, /*lang*/ 123, /*lang*/ 124, /*lang*/ 127, /*lang*/ 128};
// The fill lets the window work every so many rows, when this long passed since it last did.
constexpr int YieldRows = 100;
constexpr int YieldMs = 200;
const QString Section = QStringLiteral("SelLinks");
// The module number of a look-in node. Group and note nodes carry it beside their item id, which
// sits in Qt::UserRole.
constexpr int ModuleRole = Qt::UserRole + 2;
// An anchor row of a note tab: its link (anchors are no items of a list).
constexpr int AnchorLinkRole = Qt::UserRole + 3;

// Without a settings store the fallback is the answer. Callers pass -1 to tell a value that was
// never stored from a real size.
int IniInt(const QString& key, int fallback)
{
  return Params::SettingsIni ? Params::SettingsIni->ReadInteger(Section, key, fallback) : fallback;
}
}  // namespace

TSelLinksDialog::TSelLinksDialog(QWidget* owner, TDB& db) : TParentModalForm(owner), FDB(db)
{
  setObjectName("SelLinksDialog");
  SetTag(this, -CaptionText);
  setSizeGripEnabled(true);
  // The columns must exist before the tree's helper below, which takes a reference to them.
  FColumns = std::make_unique<TAllItemsColumns>(db, TView::ItemPickerParent);

  auto* left = new QWidget(this);
  left->setObjectName("Panel2");
  auto* Label3 = NewLangLabel(left, LookInText);
  LookInVT = new QTreeWidget(left);
  LookInVT->setObjectName("LookInVT");
  LookInVT->setHeaderHidden(true);
  LookInVT->installEventFilter(this);
  Label3->setBuddy(LookInVT);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(Label3);
  leftLayout->addWidget(LookInVT, 1);

  auto* right = new QWidget(this);
  right->setObjectName("Panel3");
  FindCB = new QLineEdit(right);
  FindCB->setObjectName("FindCB");
  FindCB->setClearButtonEnabled(true);
  FindCB->installEventFilter(this);
  auto* Label2 = NewLangLabel(right, SearchLabelText, FindCB);
  DateRangeCB = new QComboBox(right);
  DateRangeCB->setObjectName("DateRangeCB");
  Label1 = NewLangLabel(right, DatesLabelText, DateRangeCB);
  ItemsVT = new QTreeWidget(right);
  ItemsVT->setObjectName("ItemsVT");
  ItemsVT->setRootIsDecorated(true);
  ItemsVT->setUniformRowHeights(true);
  ItemsVT->setAllColumnsShowFocus(true);
  ItemsVT->installEventFilter(this);
  ItemsVT->viewport()->installEventFilter(this);
  ItemsVT->setContextMenuPolicy(Qt::CustomContextMenu);
  Tree = new TAllItemsTree(*ItemsVT, *FColumns, this);
  // Refills from the candidates already gathered, and keeps the focused row even when the find
  // text does not match it.
  Tree->OnChanged = [this] { UpdateItems(false, true, false); };
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(Label2);
  searchRow->addWidget(FindCB, 1);
  searchRow->addWidget(Label1);
  searchRow->addWidget(DateRangeCB);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addLayout(searchRow);
  rightLayout->addWidget(ItemsVT, 1);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->addWidget(left);
  Splitter1->addWidget(right);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({SPix(this, 200), SPix(this, 520)});

  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  DetailsBtn = new QPushButton(this);
  DetailsBtn->setObjectName("DetailsBtn");
  SetTag(DetailsBtn, -DetailsText);
  CancelBtn->installEventFilter(this);
  DetailsBtn->installEventFilter(this);
  // Cuts whatever already ties the button to the dialog, so that a click runs OKBtnClick alone: it
  // has to record the answer before closing, and may refuse to close.
  disconnect(OKBtn, nullptr, this, nullptr);
  connect(OKBtn, &QPushButton::clicked, this, &TSelLinksDialog::OKBtnClick);
  connect(DetailsBtn, &QPushButton::clicked, this, [this] {
    if (DetailsBtn->isEnabled() && EditItemModal(-1, TAllItemsTree::IDOf(ItemsVT->currentItem())))
      UpdateItems(true, true, false);
  });

  ItemsPM = new QMenu(this);
  // The row menu opens the focused item as the Open button does, then offers the modules.
  QAction* details = ItemsPM->addAction(QString());
  SetTag(details, -DetailsText);
  // QPushButton::click does nothing on a disabled button, so the menu entry follows the same
  // condition as the button itself.
  connect(details, &QAction::triggered, DetailsBtn, &QPushButton::click);
  connect(ItemsPM, &QMenu::aboutToShow, this, [this, details] { details->setEnabled(DetailsBtn->isEnabled()); });
  ItemsPM->addSeparator();
  ModulesMI = ItemsPM->addMenu(QString());
  SetTag(ModulesMI->menuAction(), -ModulesText);
  connect(ModulesMI, &QMenu::aboutToShow, this, &TSelLinksDialog::ModulesMIPopup);
  connect(ItemsVT, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ItemsPM->exec(ItemsVT->viewport()->mapToGlobal(at)); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Splitter1, 1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}, DetailsBtn));

  ShowItemsTimer = new QTimer(this);
  // Each start begins the wait anew, so moving quickly through the look-in tree fills the list
  // once, 200 ms after the last move.
  ShowItemsTimer->setInterval(200);
  ShowItemsTimer->setSingleShot(true);
  connect(ShowItemsTimer, &QTimer::timeout, this, &TSelLinksDialog::ShowItemsTimerTimer);
  connect(LookInVT, &QTreeWidget::currentItemChanged, this, &TSelLinksDialog::LookInVTFocusChanged);
  // Typing only filters the gathered candidates again; nothing is reloaded.
  connect(FindCB, &QLineEdit::textChanged, this, [this] { UpdateItems(false, false, false); });
  connect(DateRangeCB, &QComboBox::currentIndexChanged, this, [this] {
    // The candidates point into the event list, so they are emptied before it is dropped. The
    // refill after the timer then loads events for the new range.
    FCandidates.clear();
    FEvents.reset();
    ShowItemsTimer->start();
  });
  connect(ItemsVT, &QTreeWidget::currentItemChanged, this, &TSelLinksDialog::UpdateButtons);
  auto okOnDoubleClick = [this] {
    if (OKBtn->isEnabled())
      OKBtnClick();
  };
  connect(ItemsVT, &QTreeWidget::itemDoubleClicked, this, okOnDoubleClick);
  connect(LookInVT, &QTreeWidget::itemDoubleClicked, this, okOnDoubleClick);

  // From the search text the list is one Tab away.
  setTabOrder(LookInVT, FindCB);
  setTabOrder(FindCB, ItemsVT);
  setTabOrder(ItemsVT, DateRangeCB);
  setTabOrder(DateRangeCB, OKBtn);
  resize(SPix(this, 760), SPix(this, 460));
  SetLangStr(this);
  FindCB->setPlaceholderText(GetLangStr(FindPromptText));
  // Reads the parts of one text until an empty one. Their order matters: Search tests the index of
  // the chosen range. Adding the first part changes the current index and so starts the timer,
  // which the fill in showEvent stops.
  for (int n = 0; !GetLangSubStr(DateRangesText, n).isEmpty(); ++n)
    DateRangeCB->addItem(GetLangSubStr(DateRangesText, n));
}

// Members are destroyed before QWidget deletes its children, so without the explicit delete the
// list would outlive the columns and item lists behind its rows.
TSelLinksDialog::~TSelLinksDialog()
{
  // The tree's helper refers to the views: it goes first.
  delete ItemsVT;
}

// Only the first show does the work. The order counts: the password groups are loaded before
// UpdateLookIn lists them, and the list is filled before the row of the starting link is looked
// for.
void TSelLinksDialog::showEvent(QShowEvent* event)
{
  TParentModalForm::showEvent(event);
  if (FShown)
    return;
  FShown = true;
  if (IniInt("Maximized", 0))
    setWindowState(windowState() | Qt::WindowMaximized);
  else if (IniInt("Height", -1) >= 0 && IniInt("Width", -1) >= 0)
    resize(IniInt("Width", width()), IniInt("Height", height()));
  // The list gets what the look-in pane leaves, but at least 100: a splitter 720 wide with 200
  // stored gives 200 and 520, while one 250 wide gives 200 and 100 instead of 50.
  if (IniInt("LookInWidth", -1) >= 0)
    Splitter1->setSizes({IniInt("LookInWidth", 200), std::max(Splitter1->width() - IniInt("LookInWidth", 200), 100)});
  FPasswordGroupsList = std::make_unique<TPassGroupList>(FDB);
  FPasswordGroupsList->LoadAll();
  UpdateLookIn();
  // Choosing the focus node in UpdateLookIn has started the timer and set the cancel flag. This
  // call stops the one and clears the other, so the list is filled once and at once.
  UpdateItems(true, false, true);
  if (FSelected != 0)
  {
    // An anchor link opens at its anchor, any other at its item.
    const bool anchor = !URLExtactParams2(FSelectedLink).isEmpty();
    // Both sides of the comparison go through the same shortening and trimming, so two spellings
    // that shorten to the same link match.
    const QString anchorLink = anchor ? LinkToShortLink(FDB, FSelectedLink).trimmed() : QString();
    for (QTreeWidgetItemIterator it(ItemsVT); *it; ++it)
      if (anchor ? LinkToShortLink(FDB, AnchorLinkOf(*it)).trimmed() == anchorLink
                 : TAllItemsTree::IDOf(*it) == FSelected)
      {
        // Tabs and anchors lie below their note, so the rows above are opened for the found one to
        // be visible.
        for (QTreeWidgetItem* parent = (*it)->parent(); parent; parent = parent->parent())
          parent->setExpanded(true);
        ItemsVT->setCurrentItem(*it);
        ItemsVT->scrollToItem(*it, QAbstractItemView::PositionAtCenter);
        break;
      }
  }
  UpdateButtons();
}

void TSelLinksDialog::hideEvent(QHideEvent* event)
{
  // Closed either way, the window keeps its size and the list its columns.
  StoreSettings();
  Tree->StoreHeader();
  TParentModalForm::hideEvent(event);
}

// While maximized, the stored height and width are left alone, so the last normal size is not
// overwritten by that of the full screen.
void TSelLinksDialog::StoreSettings()
{
  if (!Params::SettingsIni)
    return;
  const bool maximized = isMaximized();
  Params::SettingsIni->WriteInteger(Section, "Maximized", maximized ? 1 : 0);
  if (!maximized)
  {
    Params::SettingsIni->WriteInteger(Section, "Height", height());
    Params::SettingsIni->WriteInteger(Section, "Width", width());
  }
  Params::SettingsIni->WriteInteger(Section, "LookInWidth", Splitter1->sizes().value(0));
}

// Builds three kinds of level: the "all modules" root, the modules below it, and from there down
// the notes or password groups. SelectedSubFilterID and the modules menu tell nodes apart by this
// depth, so a level added in between would break both.
void TSelLinksDialog::UpdateLookIn()
{
  LookInVT->clear();
  auto* root = new QTreeWidgetItem(LookInVT, {GetLangStr(AllModulesText)});
  root->setData(0, ModuleRole, 0);
  // Stays on the root when the wanted module gets no node, being disabled, not listed here or
  // without items.
  QTreeWidgetItem* focus = root;
  for (int module = 1; module <= 6; ++module)
  {
    if (!Params::IsModuleEnabled(module))
      continue;
    // The lists of the other modules come with their modules.
    if (module != Params::mPasswords && module != Params::mCalendar && module != Params::mNotes)
      continue;
    const TItemType kind = module == Params::mPasswords ? itPassEntry : module == Params::mCalendar ? itTask : itNote;
    if (AllItemsCount(FDB, ItemTypeBit(kind), false, true) == 0)
      continue;
    auto* node = new QTreeWidgetItem(root, {GetLangStr(ModuleTexts[module])});
    node->setData(0, ModuleRole, module);
    node->setIcon(0, ModuleIcon(module));
    // FModule is the module the caller asked to start with.
    if (module == FModule)
      focus = node;
    if (module == Params::mNotes)
    {
      // The notes as their tree: a note chosen here is linked as it is.
      std::function<void(QTreeWidgetItem*, int64_t)> addNotes = [&](QTreeWidgetItem* parent, int64_t idParent) {
        // Each call scans the whole list for the children of one note and then descends into each
        // of them, starting from parent id 0.
        for (int i = 0; i < Notes().Count(); ++i)
        {
          TZELKItem* note = Notes().Get(i);
          if (note->GetidParent() != idParent)
            continue;
          auto* child = new QTreeWidgetItem(parent, {note->FSubject});
          child->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(note->FidItem));
          child->setData(0, ModuleRole, module);
          addNotes(child, note->FidItem);
        }
      };
      addNotes(node, 0);
    }
    if (module != Params::mPasswords)
      continue;
    // The password groups as their tree.
    std::function<void(QTreeWidgetItem*, int64_t)> addGroups = [&](QTreeWidgetItem* parent, int64_t idParent) {
      for (int i = 0; i < FPasswordGroupsList->Count(); ++i)
      {
        TZELKItem* group = FPasswordGroupsList->Get(i);
        // At the top level a group is also taken when GetParent finds no parent for it, whatever
        // parent id it holds, so such a group still shows up in the tree.
        if (group->GetidParent() != idParent && !(idParent == 0 && !group->GetParent()))
          continue;
        auto* child = new QTreeWidgetItem(parent, {group->FSubject});
        child->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(group->FidItem));
        child->setData(0, ModuleRole, module);
        addGroups(child, group->FidItem);
      }
    };
    addGroups(node, 0);
  }
  root->setExpanded(true);
  focus->setExpanded(true);
  LookInVT->setCurrentItem(focus);
}

// 0 stands for all modules, and is also the answer when no node is current.
int TSelLinksDialog::ModuleID() const
{
  const QTreeWidgetItem* node = LookInVT->currentItem();
  return node ? node->data(0, ModuleRole).toInt() : 0;
}

// The id of the chosen group or note, or 0 for no filter. The root has no parent and a module node
// no grandparent, so both give 0; only nodes from the third level down carry an id.
int64_t TSelLinksDialog::SelectedSubFilterID() const
{
  const QTreeWidgetItem* node = LookInVT->currentItem();
  if (!node || !node->parent() || !node->parent()->parent())
    return 0;
  return node->data(0, Qt::UserRole).toLongLong();
}

// Loaded on first use and then kept. The look-in tree, the search and the OK button share this one
// list, so a note found by id is the same object the rows stand for.
TNoteList& TSelLinksDialog::Notes()
{
  if (!FNotes)
  {
    FNotes = std::make_unique<TNoteList>(FDB);
    FNotes->LoadAll();
  }
  return *FNotes;
}

// Whether the item lies under the look-in node of that id. A note is not its own parent, which is
// why Search tests for the chosen note separately.
bool TSelLinksDialog::ItemHasParent(TZELKItem& item, int64_t filterID)
{
  if (item.GetListItemType() == itNote && FNotes)
  {
    // A note lies in each note above it.
    int64_t idParent = item.GetidParent();
    // Climbs one parent per step. For a note C in B in A and the filter A, the first step sees B
    // and the second A, so the answer is true. The number of steps is bounded by the number of
    // notes, so parents forming a ring cannot keep the loop going.
    for (int depth = 0; idParent != 0 && depth < FNotes->Count(); ++depth)
    {
      if (idParent == filterID)
        return true;
      TZELKItem* parent = FNotes->FindItem(idParent);
      idParent = parent ? parent->GetidParent() : 0;
    }
    return false;
  }
  if (item.GetListItemType() == itPassEntry && FPasswordGroupsList)
    if (auto* group = static_cast<TPassGroup*>(FPasswordGroupsList->FindItem(filterID)))
      return group->PassEntries().contains(QString::number(item.FidItem));
  return false;
}

TView& TSelLinksDialog::ViewOfModule(int module)
{
  if (module == Params::mPasswords)
    return FColumns->GetPassView();
  return FColumns->GetAllItemsView();
}

void TSelLinksDialog::LookInVTFocusChanged()
{
  // The header is stored while the list still has the columns of the previous module; the refill
  // may replace them.
  Tree->StoreHeader();
  // Stops a fill that is now out of date at its next pause. Without a running fill the flag has no
  // effect, as UpdateItems clears it before searching.
  FCancelSearch = true;
  ShowItemsTimer->start();
  const int module = ModuleID();
  Label1->setVisible(module <= 1);
  DateRangeCB->setVisible(module <= 1);
  UpdateButtons();
}

void TSelLinksDialog::ShowItemsTimerTimer()
{
  // A running fill processes events, so the timer can fire inside it. No second fill is started on
  // top of the first.
  if (FLoading)
    return;
  UpdateItems(true, false, true);
  // UpdateItems may have restored the focused row. After a change of place or dates the list
  // starts with no row chosen, so OK does not take a row left from before.
  ItemsVT->clearSelection();
  ItemsVT->setCurrentItem(nullptr);
  UpdateButtons();
}

// Works in two steps: a reload gathers the candidates of the chosen module and node, then the find
// text picks rows from them. The item with the id in keep is listed even if it does not match; 0
// keeps none.
void TSelLinksDialog::Search(bool reload, int64_t keep)
{
  if (reload)
  {
    FCandidates.clear();
    const int module = ModuleID();
    if ((module == 0 || module == Params::mPasswords) && Params::IsModuleEnabled(Params::mPasswords))
    {
      // The entries are loaded once and serve later reloads; only the choice among them is made
      // anew.
      if (!FPassEntries)
      {
        FPassEntries = std::make_unique<TPassEntryList>(FDB);
        FPassEntries->LoadAll();
      }
      const int64_t filter = SelectedSubFilterID();
      for (int i = 0; i < FPassEntries->Count(); ++i)
        if (filter == 0 || ItemHasParent(*FPassEntries->Get(i), filter))
          FCandidates << FPassEntries->Get(i);
    }
    if ((module == 0 || module == Params::mNotes) && Params::IsModuleEnabled(Params::mNotes))
    {
      const int64_t filter = SelectedSubFilterID();
      for (int i = 0; i < Notes().Count(); ++i)
      {
        TZELKItem* note = Notes().Get(i);
        // A chosen note is listed itself, together with the notes at any depth below it.
        if (filter == 0 || note->FidItem == filter || ItemHasParent(*note, filter))
          FCandidates << note;
      }
    }
    if ((module == 0 || module == Params::mCalendar) && Params::IsModuleEnabled(Params::mCalendar))
    {
      if (!FEvents)
      {
        FEvents = std::make_unique<TTaskList>(FDB);
        if (DateRangeCB->currentIndex() == 1)
          FEvents->Load(tkEvents);
        else
        {
          // Flooring drops the time of day, so the range starts on a whole day. At 45000.75 Today
          // is 45000, and events from 44635 to 48650 are loaded: a year back and about ten years
          // ahead. Index 1 of the date range loads without this limit.
          const TDateTime Today(std::floor(Clock::Now().Value()));
          FEvents->LoadTimeInterval(Today - 365, Today + 3650, tkEvents);
        }
      }
      for (int i = 0; i < FEvents->Count(); ++i)
        FCandidates << FEvents->Get(i);
    }
  }
  QPointer<TSelLinksDialog> self(this);
  if (FCancelSearch)
    return;
  // Also removes the rows a cancelled pass left behind, so a repeat does not list them twice.
  ItemsVT->clear();
  // Both the find text and the item's text are put in upper case, so case makes no difference. An
  // empty find text lets every candidate through.
  const QString search = FindCB->text().toUpper();
  QList<TZELKItem*> items;
  for (TZELKItem* item : FCandidates)
    if (search.isEmpty() || item->FidItem == keep || item->GetFullText().toUpper().contains(search))
      items << item;
  // Sorting comes before the rows are made, since they are added in list order.
  Tree->SortItems(items);
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < items.size(); ++i)
  {
    // Both conditions must hold: the clock is looked at only at rows 100, 200 and so on, and a
    // pause is made there if more than 200 ms have passed since the last one. A short list is
    // filled without a pause.
    if (i > 0 && i % YieldRows == 0 && clock.elapsed() > YieldMs)
    {
      QCoreApplication::processEvents();
      // Processing events may have destroyed the dialog, so the guard is tested before the flag,
      // which is a member.
      if (!self || FCancelSearch)
        return;
      clock.restart();
    }
    QTreeWidgetItem* row = Tree->AddRow(*items[i]);
    if (row && items[i]->GetListItemType() == itNote)
      AddNoteParts(*items[i], row);
  }
}

// Adds the note's tabs below its row and each tab's anchors below the tab. Tabs and anchors are
// loaded when their list is empty, so a note once read is not read again, while one without any is
// asked at each fill. The item must be a note, as the casts do not check it.
void TSelLinksDialog::AddNoteParts(TZELKItem& note, QTreeWidgetItem* noteRow)
{
  auto& tabs = static_cast<TNote&>(note).GetTabs();
  if (tabs.Count() == 0)
    static_cast<TNote&>(note).LoadTabs(false);
  for (int t = 0; t < tabs.Count(); ++t)
  {
    TNoteTab* tab = tabs.Items(t);
    QTreeWidgetItem* tabRow = Tree->AddRow(*tab, noteRow);
    if (!tabRow)
      continue;
    TAnchorList& anchors = tab->GetAnchors();
    if (anchors.Count() == 0)
      anchors.Load();
    for (int a = 0; a < anchors.Count(); ++a)
    {
      auto* anchorRow = new QTreeWidgetItem(tabRow);
      anchorRow->setText(Tree->MainColumn(), anchors[a]->FName);
      // The link always goes into column 0, whatever column shows the name, because AnchorLinkOf
      // reads it from there.
      anchorRow->setData(0, AnchorLinkRole, anchors[a]->GetLink());
    }
  }
}

// Empty for no row and for rows of items, so callers use it as the test for an anchor.
QString TSelLinksDialog::AnchorLinkOf(const QTreeWidgetItem* row)
{
  return row ? row->data(0, AnchorLinkRole).toString() : QString();
}

// With reload the candidates are gathered anew, with keepFocused the focused item stays despite
// the find text, and with newColumns the columns follow the chosen module. A call made while a
// fill is running only cancels that pass; the outer call then starts over and reads the find text
// afresh.
void TSelLinksDialog::UpdateItems(bool reload, bool keepFocused, bool newColumns)
{
  ShowItemsTimer->stop();
  if (FLoading)
  {
    FCancelSearch = true;
    return;
  }
  FLoading = true;
  // Taken before the list is cleared, as clearing loses the current row.
  const int64_t focused = TAllItemsTree::IDOf(ItemsVT->currentItem());
  ItemsVT->clear();
  UpdateButtons();
  if (newColumns || !Tree->View())
    Tree->UpdateColumns(ViewOfModule(ModuleID()));
  QPointer<TSelLinksDialog> self(this);
  do
  {
    FCancelSearch = false;
    Search(reload, keepFocused ? focused : 0);
    // The dialog may have gone during the search. Leaving here keeps the loop condition from
    // reading a member of a destroyed object.
    if (!self)
      return;
  }
  while (FCancelSearch);
  // The focused row is restored whenever it is still listed, not only with keepFocused. Only
  // top-level rows are compared, and 0 means there was none.
  for (int i = ItemsVT->topLevelItemCount() - 1; i >= 0 && focused != 0; --i)
    if (TAllItemsTree::IDOf(ItemsVT->topLevelItem(i)) == focused)
    {
      ItemsVT->setCurrentItem(ItemsVT->topLevelItem(i));
      break;
    }
  FLoading = false;
  UpdateButtons();
}

// OK needs either a choosable node in the look-in tree, if the focus was last there, or a current
// row in the list. It runs after each change of focus, node or row, so the buttons keep up with
// both panes.
void TSelLinksDialog::UpdateButtons()
{
  bool lookInItem = false;
  if (FLastFocusedLookIn && SelectedSubFilterID() != 0)
  {
    // Only contact groups, notes and to-dos are items that can be chosen there.
    const TItemType type = GetItemType(SelectedSubFilterID());
    lookInItem = type == itContGroup || type == itNote || type == itToDo;
  }
  OKBtn->setEnabled(lookInItem || ItemsVT->currentItem() != nullptr);
  DetailsBtn->setEnabled(ItemsVT->currentItem() &&
                         CanEditItemType(GetItemType(TAllItemsTree::IDOf(ItemsVT->currentItem()))));
}

bool TSelLinksDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::FocusIn)
  {
    // Neither OK nor the date range is watched, so moving to OK leaves the flag as it was, and
    // OKBtnClick can still tell that the look-in tree was the last pane used.
    FLastFocusedLookIn = watched == LookInVT;
    UpdateButtons();
  }
  // Tool tips of a scrolling view arrive at its viewport, hence the separate filter there.
  // Returning true ends the event, so no second hint appears.
  if (watched == ItemsVT->viewport() && event->type() == QEvent::ToolTip)
  {
    Tree->ShowItemHint(*static_cast<QHelpEvent*>(event), FDB);
    return true;
  }
  return TParentModalForm::eventFilter(watched, event);
}

// Built anew at each opening, so the tick and the enabled modules are current.
void TSelLinksDialog::ModulesMIPopup()
{
  ModulesMI->clear();
  auto add = [this](int module, const QString& caption) {
    QAction* item = ModulesMI->addAction(caption);
    item->setCheckable(true);
    item->setChecked(ModuleID() == module);
    connect(item, &QAction::triggered, this, [this, module] {
      // Group and note nodes carry their module's number too, so only nodes of the first two
      // levels count.
      for (QTreeWidgetItemIterator it(LookInVT); *it; ++it)
        if ((*it)->data(0, ModuleRole).toInt() == module && (!(*it)->parent() || !(*it)->parent()->parent()))
        {
          LookInVT->setCurrentItem(*it);
          break;
        }
      // Changing the node has started the timer; this fills the list at once and stops it.
      UpdateItems(true, false, true);
    });
  };
  add(0, GetLangStr(AllModulesText));
  for (int module = 1; module <= 6; ++module)
    if (Params::IsModuleEnabled(module))
      add(module, GetLangStr(ModuleTexts[module]));
}

void TSelLinksDialog::OKBtnClick()
{
  // Cancel returns to the open dialog with the selection intact. OK goes on, and Chosen then stops
  // at the limit.
  if (FIntoText && ItemsVT->selectedItems().size() > MaxTextLinks &&
      PromptMessageBox(GetLangStr(TooManyLinksText), GetLangStr(WarningCaptionText), MB_OKCANCEL | MB_ICONWARNING) !=
        IDOK)
    return;
  // A contact group, note or to-do chosen in the look-in tree is the answer; their lists come
  // with their modules, so here the answer is the list's.
  FSelectedItem = nullptr;
  const int64_t lookIn = FLastFocusedLookIn ? SelectedSubFilterID() : 0;
  if (lookIn != 0 && GetItemType(lookIn) == itNote && FNotes)
    // Chosen in the look-in tree: that note, whatever the list shows.
    FSelectedItem = FNotes->FindItem(lookIn);
  else if (!FMultiple)
    FSelectedItem = TAllItemsTree::ItemOf(ItemsVT->currentItem());
  // An anchor row has no item, so the row itself is remembered. If an item was found, or several
  // rows may be chosen, there is none.
  FSelectedAnchor = FSelectedItem || FMultiple ? nullptr : ItemsVT->currentItem();
  done(IDOK);
}

// Fills two lists of equal length, a caption and a link at the same position. A recorded item
// comes first, then a recorded anchor, then the list's rows. It reads rows and items, so it must
// be called before the dialog is destroyed.
void TSelLinksDialog::Chosen(QStringList& captions, QStringList& links) const
{
  captions.clear();
  links.clear();
  auto add = [&](TZELKItem& item) {
    captions << item.FSubject;
    links << item.GetItemLink().trimmed();
  };
  if (FSelectedItem)
  {
    add(*FSelectedItem);
    return;
  }
  if (!AnchorLinkOf(FSelectedAnchor).isEmpty())
  {
    captions << FSelectedAnchor->text(Tree->MainColumn());
    links << AnchorLinkOf(FSelectedAnchor);
    return;
  }
  // Without a selection the focused row is the one meant.
  const bool focusedOnly = ItemsVT->selectedItems().isEmpty();
  // Goes through the rows in tree order, a note before its tabs and anchors, so the links come out
  // in the order shown and not in that of clicking.
  for (QTreeWidgetItemIterator it(ItemsVT); *it; ++it)
  {
    if (focusedOnly ? *it != ItemsVT->currentItem() : !(*it)->isSelected())
      continue;
    if (TZELKItem* item = TAllItemsTree::ItemOf(*it))
      add(*item);
    else if (!AnchorLinkOf(*it).isEmpty())
    {
      captions << (*it)->text(Tree->MainColumn());
      links << AnchorLinkOf(*it);
    }
    // Tested after each addition, so exactly MaxTextLinks links remain of a larger selection.
    if (FIntoText && links.size() >= MaxTextLinks)
      break;
  }
}

// The modal picker. Links goes in as a comma-separated list, of which the first is looked up in
// the list, and comes back with one link per line; Captions comes back as quoted comma text in the
// same order. On Cancel it gives false and leaves both as they were.
bool SelectLinks(QWidget* Owner, TDB& DB, QString& Captions, QString& Links, bool Multiple, bool IntoText, int Module)
{
  TSelLinksDialog dialog(Owner, DB);
  dialog.FMultiple = Multiple;
  dialog.FIntoText = IntoText;
  dialog.ItemsVT->setSelectionMode(Multiple ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
  const QString first = Links.section(u',', 0, 0);
  // An empty text gives 0, and showEvent then looks for no row.
  dialog.FSelected = first.isEmpty() ? 0 : URLExtactItemID(first);
  dialog.FSelectedLink = first;
  // These fields are set before the dialog is shown, because its first show reads them to choose
  // the module and the row.
  dialog.FModule = Module;
  if (dialog.ShowParentModal() != IDOK)
    return false;
  QStringList captions;
  QStringList links;
  dialog.Chosen(captions, links);
  Links = links.join(u'\n');
  Captions = StringsToCommaTextQuoted(captions);
  return true;
}
