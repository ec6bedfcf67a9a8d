/*
 * Builds and drives the contacts module's window: a groups tree, a contacts list and a preview in
 * nested splitters, with a top bar and menus that the main window takes over. Database events mark
 * data as stale in static flags; a visible form reloads at once through background threads or a
 * short timer, a hidden one when it is next shown. Filter state, selections and pane sizes pass
 * between the controls, the views and Params::Contacts, so the form has to save under the old
 * split mode before it changes it. The constructor creates the controls before the menus, because
 * the menus' commands act on them and fill the tool bar.
 */
#include "app/contacts/ContactsForm.h"

#include "app/contacts/ContactsRowDelegate.h"
#include "controls/LetterBar.h"
#include "controls/SearchEdit.h"
#include "foundation/text/DrawText.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/StockIcon.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/Colors.h"
#include "foundation/text/StringUtils.h"
#include "model/items/ItemUtils.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagText.h"
#include "foundation/ui/ToolbarOrder.h"
#include "foundation/ui/TreeHeader.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/Template.h"
#include "model/items/UndoStack.h"
#include "model/types/Account.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "model/views/GroupView.h"
#include "sync/threads/SyncThread.h"

#include <QAction>
#include <QComboBox>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Static, so they outlast one form: the constructor sets all three again, or a new form would take
// over what a former one had marked as loaded. DBEvent raises them even while the form is hidden.
bool TContactsForm::FieldsChanged = true;
bool TContactsForm::ContactsChanged = true;
bool TContactsForm::GroupsChanged = true;

namespace
{
// Text numbers, not captions. SetLangTag ties them to an action or widget and LanguageChanged puts
// the words in, so a new caption needs no code there.
constexpr int EditMenuText = /*lang*/ 33;
constexpr int ViewListBelowText = /*lang*/ 8570;
constexpr int ViewListRightText = /*lang*/ 8571;
constexpr int ViewCardsText = /*lang*/ 8572;
constexpr int ActionsMenuText = /*lang*/ 8573;
constexpr int AddContactText = /*lang*/ 16835;
constexpr int AddGroupText = /*lang*/ 213;
// The commands whose keys the user may choose.
constexpr int32_t AddGroupCommand = 600;
constexpr int32_t HideGroupsCommand = 601;
constexpr int32_t AddContactCommand = 602;
constexpr int EditText = /*lang*/ 228;
constexpr int DeleteText = /*lang*/ 229;
constexpr int FilterText = /*lang*/ 1924;
constexpr int SelectAllText = /*lang*/ 8575;
constexpr int CopyLinkText = /*lang*/ 8576;
constexpr int PreviewText = /*lang*/ 206;
constexpr int FindHintText = /*lang*/ 8569;
constexpr int ColumnHintText = /*lang*/ 2320;
// The quick filters' buttons: pin, tags, attachments, phones, e-mails, addresses.
constexpr int QFTexts[6] = {/*lang*/ 8579, /*lang*/ 8580, /*lang*/ 8581,
                            /*lang*/ 8582, /*lang*/ 8583, /*lang*/ 8584};
// Their pictures, which they show alone when the bar is too narrow for the captions.
const char* const QFIcons[6] = {/*icon*/ "qf-pin",   /*icon*/ "qf-tags",  /*icon*/ "qf-attachment",
                                /*icon*/ "qf-phone", /*icon*/ "qf-email", /*icon*/ "qf-address"};

// The menus the view merges into the window's: Edit, the View menu's items (after a line)
// and Actions, shown only while the contacts are on screen.
constexpr int EditGroup = ((Params::mContacts + 1) << 8) | 1;
// The module number plus one stands above the low byte and the menu's own number in it, so two
// modules cannot share an index. For a module number of 0 this gives (1 << 8) | 2 = 258.
constexpr int ViewGroup = ((Params::mContacts + 1) << 8) | 2;
constexpr int ActionsGroup = ((Params::mContacts + 1) << 8) | 3;

// Only the address counts: it is the key under which the form's database alert is registered.
const char EventKey = 0;
// The database alert reaches the form through this pointer instead of holding one itself, so an
// event that arrives after the form is gone finds null and does nothing.
TContactsForm*& CurrentForm()
{
  static TContactsForm* Form = nullptr;
  return Form;
}

// The module's undo stack, shared by its views while a vault is open.
using TContactsUndoStack = TModuleUndoStack<class TContactsUndoTag>;

}

// Gives a reference into Params::Contacts, so assigning to the result changes the stored option.
// Index must be 0 to 5, which is not checked, and follows the order of QFTexts, QFIcons and
// QFActions; 0 is the pin.
bool& TContactsForm::QuickFilterSetting(int Index)
{
  bool* Settings[6] = {&Params::Contacts.QFPin,    &Params::Contacts.QFTags,   &Params::Contacts.QFAttachment,
                       &Params::Contacts.QFPhones, &Params::Contacts.QFEMails, &Params::Contacts.QFAddresses};
  return *Settings[Index];
}

// ---------------------------------------------------------------------------------------------
// Creation

TContactsForm::TContactsForm(TDB& DB, QWidget* parent)
  : TSyncForm(parent), FDB(DB), FAccounts(std::make_unique<TAccountList>(DB, itContact)),
    FContView(std::make_unique<TContactView>(DB)), FGrView(std::make_unique<TGroupView>(DB)),
    FCollAdrs(std::make_unique<TContactList>(DB, 0, true)),
    FCollAdrGroups(std::make_unique<TContactList>(DB, 0, true, true)),
    FSavedFilters(std::make_unique<TTemplateList>(DB)), FViewTemplates(std::make_unique<TTemplateList>(DB)),
    FFilter(*FContView)
{
  // CreateControls has to come first, since CreateMenus fills TopTB and its commands use the
  // trees. FilterAction, checked further down, exists only after CreateMenus.
  setObjectName("ContactsForm");
  CreateControls();
  CreateGroupMenus();
  CreateMenus();
  CreateContactMenu();
  CreateFindMenu();
  CreateFieldsMenu();
  ConnectTrees();
  ConnectEditing();
  // Column filtering starts on when any group has a saved filter.
  FSavedFilters->Load(ttContactsFilter);
  // An empty list and no list differ here: a list without lines means filtering is on with nothing
  // hidden yet, while no list means it is off. The check mark below reads just that difference.
  if (FSavedFilters->Count() > 0)
    FFilter.Filters = QStringList();
  FilterAction->setChecked(FFilter.Filters.has_value());
  if (!Params::Contacts.MainToolbarOrder.isEmpty() && Params::Contacts.MainToolbarOrder != ToolbarOrderString(TopTB))
    OrderToolbar(TopTB, Params::Contacts.MainToolbarOrder);
  // Contacts and groups register with the same stack, which is the one GetUndoStack returns.
  TUndoStack& Stack = TContactsUndoStack::For(DB);
  Stack.RegisterList(Contacts());
  Stack.RegisterList(FGrView->GetGroups());
  CurrentForm() = this;
  // With a TDB that is not a TDatabase the cast gives null and no alert is registered, so DBEvent
  // is then not called from here.
  if (auto* Database = dynamic_cast<TDatabase*>(&DB))
    Database->AddEventAlert(QStringLiteral("CONTACTFIELD,CONTACT,GROUP,REMINDER"), &EventKey, [](const QString& Name) {
      if (CurrentForm())
        CurrentForm()->DBEvent(Name);
    });
  FieldsChanged = ContactsChanged = GroupsChanged = true;
  LanguageChanged();
  UpdateColors();
}

TContactsForm::~TContactsForm()
{
  // A newer form may already have put itself there, and its pointer must stay.
  if (CurrentForm() == this)
    CurrentForm() = nullptr;
  // The threads work on lists that this form owns, so they are cancelled while the lists still
  // exist.
  CancelSyncThread(&Contacts());
  CancelSyncThread(FCollAdrs.get());
  CancelSyncThread(&FGrView->GetGroups());
  // With the hooks emptied, nothing the list does while the members are destroyed can call back
  // into a half-destroyed form.
  Contacts().OnBeforeChange = nullptr;
  Contacts().OnStore = nullptr;
  Contacts().OnDelete = nullptr;
  // The rows point into the lists, which go with the form.
  ContactsVT->Model().Clear();
  GroupsVT->Model().Clear();
}

// Splitter1 holds Splitter2 and then PreviewPnl; Splitter2 holds GroupsVT and then ContactsPan. A
// splitter numbers its panes in the order they are created, and FitPanes, FitGroups,
// Splitter1Moved and StoreSplit rely on it: size 0 is the list side or the groups, size 1 the
// preview or the contacts.
void TContactsForm::CreateControls()
{
  auto* FormLayout = new QVBoxLayout(this);
  FormLayout->setContentsMargins(0, 0, 0, 0);
  FormLayout->setSpacing(0);

  // The top bar, which the main window moves into its module tool bar.
  TopPan = new QWidget(this);
  TopPan->setObjectName("TopPan");
  auto* TopLayout = new QHBoxLayout(TopPan);
  TopLayout->setContentsMargins(0, 0, 0, 0);
  TopTB = new QToolBar(TopPan);
  TopTB->setObjectName("TopTB");
  TopTB->setToolButtonStyle(Qt::ToolButtonTextOnly);
  TopLayout->addWidget(TopTB);
  FindCB = new TMySearchEdit(TopPan);
  FindCB->setObjectName("FindCB");
  FindCB->setFixedWidth(SPix(205));
  FindCB->SetButtonToTheRight(true);
  FindCB->SetHasTextBorderColor(palette().color(QPalette::Highlight));
  FindCB->SetListItems(Params::SearchHistory);
  TopLayout->addWidget(FindCB);
  FindLbl = new QLabel(TopPan);
  FindLbl->setObjectName("FindLbl");
  FindLbl->hide();
  TopLayout->addWidget(FindLbl);
  TopLayout->addStretch(1);
  FormLayout->addWidget(TopPan);

  CustomizedPnl = new QWidget(this);
  CustomizedPnl->setObjectName("CustomizedPnl");
  CustomizedPnl->setFixedHeight(SPix(28));
  auto* CustLayout = new QHBoxLayout(CustomizedPnl);
  CustLayout->setContentsMargins(SPix(6), 0, SPix(6), 0);
  CustomizedLbl = new TTagText(CustomizedPnl);
  CustomizedLbl->setObjectName("CustomizedLbl");
  // One line, in the middle of the bar's height as its buttons are, at any scale.
  CustomizedLbl->SetDrawFlags(DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER);
  CustLayout->addWidget(CustomizedLbl, 1);
  ViewTemplatesCB = new QComboBox(CustomizedPnl);
  ViewTemplatesCB->setObjectName("ViewTemplatesCB");
  ViewTemplatesCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(ViewTemplatesCB, &QComboBox::currentIndexChanged, this, [this](int Index) { ViewTemplatesCBChange(Index); });
  CustLayout->addWidget(ViewTemplatesCB);
  CustSaveBtn = new QToolButton(CustomizedPnl);
  CustSaveBtn->setObjectName("CustSaveBtn");
  SetLangTag(CustSaveBtn, /*lang*/ 17362);
  connect(CustSaveBtn, &QToolButton::clicked, this, [this] { CustSaveBtnClick(); });
  CustLayout->addWidget(CustSaveBtn);
  CustomizedPinBtn = new QToolButton(CustomizedPnl);
  CustomizedPinBtn->setObjectName("CustomizedPinBtn");
  CustomizedPinBtn->setAutoRaise(true);
  CustomizedPinBtn->setCheckable(true);
  connect(CustomizedPinBtn, &QToolButton::clicked, this, [this] { CustomizedPinBtnClick(); });
  CustLayout->addWidget(CustomizedPinBtn);
  CustHideBtn = new QToolButton(CustomizedPnl);
  CustHideBtn->setObjectName("CustHideBtn");
  CustHideBtn->setText(QStringLiteral("\u2715"));
  CustHideBtn->setAutoRaise(true);
  connect(CustHideBtn, &QToolButton::clicked, this, [this] { CustHideBtnClick(); });
  CustLayout->addWidget(CustHideBtn);
  connect(CustomizedLbl, &TTagText::OnURLClick, this, [this](const QString& Link) { CustomizedLblURLClick(Link); });
  CustomizedPnl->hide();
  FormLayout->addWidget(CustomizedPnl);

  Splitter1 = new TContactsSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  // The user cannot drag a pane away entirely; Splitter1Moved does its own collapsing of the
  // preview, down to one pixel.
  Splitter1->setChildrenCollapsible(false);
  Splitter1->OnPaintHandle = [this](QPainter& Painter, const QSplitterHandle& Handle) { Splitter1Paint(Painter, Handle); };
  Splitter2 = new TContactsSplitter(Qt::Horizontal, Splitter1);
  Splitter2->OnPaintHandle = [this](QPainter& Painter, const QSplitterHandle& Handle) { Splitter2Paint(Painter, Handle); };
  Splitter2->setObjectName("ListsPan");
  Splitter2->setChildrenCollapsible(false);
  GroupsVT = new TItemDropTree(Splitter2);
  GroupsVT->setObjectName("GroupsVT");
  GroupsVT->SetColumnLayout(nullptr);
  GroupsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  GroupsVT->setAutoScroll(true);
  ContactsPan = new QWidget(Splitter2);
  ContactsPan->setObjectName("ContactsPan");
  auto* ContactsLayout = new QVBoxLayout(ContactsPan);
  ContactsLayout->setContentsMargins(0, 0, 0, 0);
  ContactsLayout->setSpacing(0);
  QuickFilterPan = new QToolBar(ContactsPan);
  QuickFilterPan->setObjectName("QuickFilterPan");
  QuickFilterPan->setFixedHeight(SPix(28));
  QuickFilterPan->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  const char* QFNames[6] = {"QFPinBtn", "QFTagsBtn", "QFAttachmentBtn", "QFPhonesBtn", "QFEMailsBtn", "QFAddressesBtn"};
  for (int I = 0; I < 6; ++I)
  {
    QFActions[I] = QuickFilterPan->addAction(QString());
    QFActions[I]->setObjectName(QFNames[I]);
    QFActions[I]->setCheckable(true);
    SetLangTag(QFActions[I], QFTexts[I]);
    QFActions[I]->setIcon(StockIcon(QFIcons[I]));
    // toggled fires for setChecked from code as well as for clicks, so the option follows both.
    // The refill keeps the contacts that were selected.
    connect(QFActions[I], &QAction::toggled, this, [this, I](bool On) {
      QuickFilterSetting(I) = On;
      // The pin only keeps the others over group changes.
      if (I > 0)
        UpdateContacts(GetContactsSelection(false), false);
    });
  }
  QuickFilterPan->addSeparator();
  QSortBtn = new QToolButton(QuickFilterPan);
  QSortBtn->setObjectName("QSortBtn");
  QuickFilterPan->addWidget(QSortBtn);
  QuickFilterPan->installEventFilter(this);
  ContactsLayout->addWidget(QuickFilterPan);
  // Splitter3 and BtnPan, used from the next line on, are not set elsewhere in this method, so
  // this call has to stay ahead of them.
  CreateLetters(ContactsPan);
  ContactsLayout->addWidget(Splitter3, 1);
  ContactsVT = new TNodeTree(Splitter3);
  ContactsVT->setObjectName("ContactsVT");
  ContactsVT->setUniformRowHeights(false);
  ContactsVT->setRootIsDecorated(false);
  ContactsVT->setItemDelegate(new TContactsRowDelegate(*this, *ContactsVT));
  ContactsVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  Splitter3->addWidget(ContactsVT);
  Splitter3->setStretchFactor(1, 1);
  BtnPan->SetSplitter(Splitter3);
  new TFilterGlyphs(*this, *ContactsVT);
  CreateAddNewRow();
  EmptyLbl = new QLabel(ContactsVT->viewport());
  EmptyLbl->setObjectName("EmptyLbl");
  EmptyLbl->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  EmptyLbl->setWordWrap(true);
  EmptyLbl->setForegroundRole(QPalette::PlaceholderText);
  // The label lies over the list's viewport; clicks on it have to fall through to the list.
  EmptyLbl->setAttribute(Qt::WA_TransparentForMouseEvents);
  EmptyLbl->hide();
  ContactsVT->viewport()->installEventFilter(this);
  PreviewPnl = new QWidget(Splitter1);
  PreviewPnl->setObjectName("PreviewPnl");
  PreviewPnl->setAutoFillBackground(true);
  PreviewPnl->setBackgroundRole(QPalette::Base);
  SetTag(PreviewPnl, -PreviewText);
  CreatePreview();
  FormLayout->addWidget(Splitter1, 1);
  // Splitter1Moved may snap the panes to other sizes, so it runs first and StoreSplit keeps the
  // result, not the position the mouse left.
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    Splitter1Moved();
    StoreSplit();
  });
  Splitter1->installEventFilter(this);
  Splitter2->installEventFilter(this);
  connect(Splitter2, &QSplitter::splitterMoved, this, [this] { StoreSplit(); });

  // Starting a running timer begins its wait again, so a burst of events ends in one fill: starts
  // at 0, 40 and 80 ms give a single UpdateContacts at about 180 ms. While FLoading is set the
  // fill is skipped.
  ShowContactsTimer = new QTimer(this);
  ShowContactsTimer->setSingleShot(true);
  ShowContactsTimer->setInterval(100);
  connect(ShowContactsTimer, &QTimer::timeout, this, [this] {
    if (!FLoading)
      UpdateContacts(QString(), false);
  });
  ShowContactTimer = new QTimer(this);
  ShowContactTimer->setSingleShot(true);
  ShowContactTimer->setInterval(100);
  connect(ShowContactTimer, &QTimer::timeout, this, [this] {
    UpdateContVertTable(false);
    UpdateStatusBar();
  });
  // An interval of 0 fires whenever the event loop has no other events waiting, so the find texts
  // are prepared between the user's actions. The timer is only set up here, not started.
  FKeepTextsTimer = new QTimer(this);
  FKeepTextsTimer->setInterval(0);
  connect(FKeepTextsTimer, &QTimer::timeout, this, [this] { KeepFindTexts(); });
  connect(FindCB, &QLineEdit::textChanged, this, [this] { FindCBChange(); });
  // This comes with the Return key and when the field loses the focus, so the history takes
  // finished searches and not each keystroke. A text of blanks only is left out.
  connect(FindCB, &QLineEdit::editingFinished, this, [this] {
    if (FindCB->text().trimmed().isEmpty())
      return;
    AddToHistory(Params::SearchHistory, FindCB->text().trimmed());
    FindCB->SetListItems(Params::SearchHistory);
  });
}

// The commands live in a menu bar that stays hidden and only carries them: the group index set on
// each entry tells the window where to merge it. An entry added without an index would miss that,
// which is why the loops that set them run after the helper methods have added theirs.
void TContactsForm::CreateMenus()
{
  MenuBar = new QMenuBar(this);
  MenuBar->setObjectName("TBXToolbar1");
  MenuBar->hide();
  // Makes a command owned by the form, with its name, text number and slot. It joins no menu or
  // tool bar by itself; the caller adds it.
  const auto action = [this](const char* Name, int Text, auto Slot) {
    auto* Item = new QAction(this);
    Item->setObjectName(Name);
    SetLangTag(Item, Text);
    connect(Item, &QAction::triggered, this, Slot);
    return Item;
  };

  QMenu* Edit = MenuBar->addMenu(QString());
  Edit->setObjectName("ContEditMI");
  SetLangTag(Edit->menuAction(), EditMenuText);
  SetActionGroupIndex(Edit->menuAction(), EditGroup);
  CopyLinkAction = action("CopyLinkMI", CopyLinkText, [this] { VTCopySelectedLinkToClipboard(*ContactsVT, true); });
  SelectAllAction = action("SelectAllMI", SelectAllText, [this] { SelectAllExecute(); });
  SelectAllAction->setShortcut(QKeySequence::SelectAll);
  SelectAllAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  DeleteAction = action("DeleteMI", DeleteText, [] {});
  Edit->addAction(CopyLinkAction);
  Edit->addAction(SelectAllAction);
  Edit->addAction(DeleteAction);
  CreateItemCommands(Edit);
  for (QAction* Item : Edit->actions())
    SetActionGroupIndex(Item, EditGroup);
  // The menu that holds the command sits in a hidden bar, so the form must hold it too for Ctrl+A
  // to work. The shortcut's context limits it to focus inside the form, leaving other modules
  // their own.
  addAction(SelectAllAction);

  // The View items join the window's View menu after a line.
  QMenu* View = MenuBar->addMenu(QString());
  View->setObjectName("ContViewMI");
  SetActionGroupIndex(View->menuAction(), ViewGroup);
  SetActionGroupIndex(View->addSeparator(), ViewGroup);
  auto* Modes = new QActionGroup(this);
  const int ModeTexts[3] = {ViewListBelowText, ViewListRightText, ViewCardsText};
  const int ModeValues[3] = {ModeBelow, ModeRight, ModeCards};
  const char* ModeNames[3] = {"SplitMode0MI", "SplitMode1MI", "SplitMode3MI"};
  for (int I = 0; I < 3; ++I)
  {
    // The mode's value is captured, not the loop's index: the third entry has index 2 but stands
    // for ModeCards. UpdateContSplit makes the same translation when it sets the check marks.
    const int Mode = ModeValues[I];
    SplitModeActions[I] = action(ModeNames[I], ModeTexts[I], [this, Mode] { SetSplitMode(Mode); });
    SplitModeActions[I]->setCheckable(true);
    SplitModeActions[I]->setActionGroup(Modes);
    // Ctrl+Shift+1 … 3: the module keys are Ctrl+<number>.
    SplitModeActions[I]->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_1 + I)));
    SplitModeActions[I]->setShortcutContext(Qt::WindowShortcut);
    SetActionGroupIndex(SplitModeActions[I], ViewGroup);
    View->addAction(SplitModeActions[I]);
    addAction(SplitModeActions[I]);
  }
  CreateViewItems(View);
  SetActionGroupIndex(HideGroupAction, ViewGroup);
  View->addAction(HideGroupAction);

  QMenu* Actions = MenuBar->addMenu(QString());
  Actions->setObjectName("ContActionsMI");
  SetLangTag(Actions->menuAction(), ActionsMenuText);
  SetActionGroupIndex(Actions->menuAction(), ActionsGroup);
  AddAction = action("AddMI", AddContactText, [this] {
    LeaveCellEditors();
    // The contact the editor stores comes back through the refresh, which then selects it.
    FSelectAdded = true;
    if (OnAddContact)
      OnAddContact();
  });
  // One call goes out for each selected id. While FGroupActive is set the ids are those of the
  // groups, so OnEditContact has to cope with either kind.
  EditAction = action("EditMI", EditText, [this] {
    FlushPreview();
    if (OnEditContact)
      // A read-only contact opens too: its editor shows it read-only.
      for (const QString& ID :
           SplitIDs(FGroupActive ? GetGroupsSelection() : VTGetSelectionID(*ContactsVT, false, true)))
        OnEditContact(ID.toLongLong());
  });
  FilterAction = action("FilterMI", FilterText, [this] { FilterExecute(); });
  FilterAction->setCheckable(true);
  AddGroupAction = action("AddGroupMI", AddGroupText, [this] {
    if (OnAddGroup)
      OnAddGroup();
  });
  // It assigns keys to AddAction, AddGroupAction and HideGroupAction, so all three must exist by
  // now.
  SetShortcuts();
  for (QAction* Item : {AddAction, AddGroupAction, FilterAction})
  {
    SetActionGroupIndex(Item, ActionsGroup);
    Actions->addAction(Item);
  }
  ActionsMI = Actions;
  CreateSendMenus(Actions);
  for (QAction* Item : Actions->actions())
    SetActionGroupIndex(Item, ActionsGroup);
  // The top bar: add, then the buttons the user may order (edit, delete, a line, filter). They
  // stand for the menus' commands, whose group indexes place them in the window's menus and so
  // cannot carry the tool bar's groups.
  DeleteAction->setEnabled(false);
  // Makes a tool bar button that mirrors a command. State flows one way: the command's changed
  // signal runs Follow, which copies enabled and checked to the button, and a click on the button
  // only triggers the command. Code that wants to change a button therefore changes its command.
  const auto Button = [this](QAction* Command, int Text, int Tag) {
    auto* Item = new QAction(this);
    Item->setObjectName(Command->objectName() + "TB");
    SetLangTag(Item, Text);
    SetActionTag(Item, Tag);
    Item->setCheckable(Command->isCheckable());
    const auto Follow = [Item, Command] {
      Item->setEnabled(Command->isEnabled());
      Item->setChecked(Command->isChecked());
    };
    Follow();
    connect(Command, &QAction::changed, Item, Follow);
    // Qt has already flipped a checkable button when this runs. With the filter off, a click turns
    // the button on, the first line sets it back to off, and the trigger then switches the command
    // on, which Follow shows on the button. If the command's state stays as it was, the button is
    // already right.
    connect(Item, &QAction::triggered, Command, [Item, Command] {
      // The command keeps the state; the button shows it.
      Item->setChecked(Command->isChecked());
      Command->trigger();
    });
    TopTB->addAction(Item);
    return Item;
  };
  Button(AddAction, AddContactText, 0);
  TopTB->addSeparator();
  Button(EditAction, EditText, -EditText);
  Button(DeleteAction, DeleteText, -DeleteText);
  SetActionGroupIndex(TopTB->addSeparator(), 2);
  Button(FilterAction, FilterText, -FilterText);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void TContactsForm::showEvent(QShowEvent* event)
{
  TSyncForm::showEvent(event);
  // After the show the main window refreshes the view itself, which clears the flags it
  // handles; what is still flagged then comes from the background refresh.
  if (FRefreshQueued)
    return;
  // Only one refresh waits at a time, so hiding and showing the form quickly does not queue a
  // second. The form may be hidden again before the timer fires, hence the test of isVisible
  // inside.
  FRefreshQueued = true;
  QTimer::singleShot(0, this, [this] {
    FRefreshQueued = false;
    if (isVisible())
      StartRefreshes();
  });
}

// Stops the background work but leaves the change flags alone, so whatever is still flagged is
// started again by StartRefreshes at the next show.
void TContactsForm::hideEvent(QHideEvent* event)
{
  CancelSyncThread(&Contacts());
  CancelSyncThread(FCollAdrs.get());
  CancelSyncThread(&FGrView->GetGroups());
  ShowContactsTimer->stop();
  ShowContactTimer->stop();
  TSyncForm::hideEvent(event);
}

// Starts a thread just for the data that is flagged. One contacts flag stands for two lists, the
// contacts and the collected addresses, so both are reloaded together.
void TContactsForm::StartRefreshes()
{
  if (GroupsChanged)
    RefreshGroupList();
  if (ContactsChanged)
  {
    CreateSyncThread(Contacts(), this);
    CreateSyncThread(*FCollAdrs, this);
  }
}

// StartRefreshes and DBEvent both come through here instead of starting the thread themselves, so
// that FGroupRefreshes counts each start.
void TContactsForm::RefreshGroupList()
{
  ++FGroupRefreshes;
  CreateSyncThread(FGrView->GetGroups(), this);
}

// The form is handed to CreateSyncThread as the receiver, and the threads report back with this
// event. Qt delivers it in the form's own thread, so WMSyncFinished may touch the widgets.
bool TContactsForm::event(QEvent* event)
{
  if (event->type() == SyncThreadEvent)
  {
    WMSyncFinished();
    return true;
  }
  return TSyncForm::event(event);
}

// The flag is set whether or not the form is shown; only a visible form acts on it now. Contacts
// and groups are reloaded in threads, whereas changed fields need just a new fill, which the timer
// gathers. A changed reminder counts as a changed contact.
void TContactsForm::DBEvent(const QString& Name)
{
  const bool Shown = isVisible();
  if (Name == QLatin1String("CONTACTFIELD"))
  {
    FieldsChanged = true;
    // UpdateContSplit raises FieldsChanged too, for a mere change of layout. This second flag is
    // set only when the field definitions themselves changed.
    FFieldDefsChanged = true;
    if (Shown)
      ShowContactsTimer->start();
  }
  else if (Name == QLatin1String("CONTACT") || Name == QLatin1String("REMINDER"))
  {
    ContactsChanged = true;
    if (Shown)
    {
      CreateSyncThread(Contacts(), this);
      CreateSyncThread(*FCollAdrs, this);
    }
  }
  else if (Name == QLatin1String("GROUP"))
  {
    GroupsChanged = true;
    if (Shown)
      RefreshGroupList();
  }
}

TContactList& TContactsForm::Contacts() const
{
  return FContView->GetContacts();
}

TUndoStack* TContactsForm::GetUndoStack()
{
  return TContactsUndoStack::Get();
}

void TContactsForm::LanguageChanged()
{
  SetLangStr(this);
  // The captions have a new width now, and the quick filter bar shows them only while they fit.
  QuickFilterTBResize();
  SetLangStr(MenuBar);
  // The constructor calls this before any data is loaded, and without the fields the column hints
  // below would have no names.
  if (FContView->GetFields().Count() == 0)
    FContView->Load(ColumnsKey());
  // The tree may not have its columns yet, or have another number than the view, so the loop stops
  // at the shorter of the two.
  for (int Column = 0; Column < FContView->GetColumnCount() && Column < ContactsVT->Model().columnCount(); ++Column)
  {
    const QString Name = FContView->GetFieldName(FContView->GetFieldID(Column));
    ContactsVT->Model().setHeaderData(Column, Qt::Horizontal, GetLangStr(ColumnHintText).arg(Name), Qt::ToolTipRole);
  }
  UpdateFindPrompt();
  FindCB->SetButtonHintText(GetLangStr(FindHintText));
  GroupsVT->viewport()->update();
  UpdateCustomizedPnl();
}

void TContactsForm::UpdateColors()
{
  ContactsVT->SetAlternateLines(Params::Options.ShowAlternateLines[Params::mContacts]);
  ContactsVT->SetGridLines(Params::Options.ShowGridLines[Params::mContacts],
                           Params::Options.ShowVertGridLines[Params::mContacts]);
  ContactsVT->viewport()->update();
  ColourCardCaptions();
  // The customised-view bar stands out in the theme's own yellow.
  const bool Dark = Params::IsZELKDarkTheme();
  QPalette Bar = CustomizedPnl->palette();
  Bar.setColor(QPalette::Window, Dark ? QColor(76, 68, 8) : QColor(255, 250, 216));
  CustomizedPnl->setPalette(Bar);
  // A plain child widget does not paint its Window colour unless it is told to fill its
  // background.
  CustomizedPnl->setAutoFillBackground(true);
  QPalette Label = CustomizedLbl->palette();
  const QColor Text = Dark ? QColor(254, 248, 181) : QColor(129, 117, 21);
  Label.setColor(QPalette::WindowText, Text);
  Label.setColor(QPalette::Text, Text);
  CustomizedLbl->setPalette(Label);
}

// Loads everything anew. The layout and the filter's settings come first because the fill at the
// end uses them, and the groups are updated before the contacts because the chosen group decides
// which contacts show.
void TContactsForm::UpdateData()
{
  UpdateContSplit();
  GroupsVT->setRootIsDecorated(true);
  FFilter.HidePrivate = Params::Options.HidePrivate[Params::mContacts];
  FFilter.FindField = Params::Contacts.FindField;
  {
    // Without the blocker, clearing the text would run FindCBChange while the groups are not yet
    // loaded; the fill comes once, at the end.
    const QSignalBlocker Blocker(FindCB);
    FindCB->clear();
  }
  FGrView->Load(0);
  FGrSelectedID = SplitIDs(GetGroupsSelection());
  UpdateGroups();
  UpdateContacts(GetContactsSelection(false), false);
  SetShortcuts();
}

// Runs when the menus are built and again with each UpdateData, so a key changed in the options
// replaces the former one.
void TContactsForm::SetShortcuts()
{
  // The keys the user gave these commands in the options; none while shortcuts are off.
  const std::pair<QAction*, int32_t> Commands[] = {
    {AddAction, AddContactCommand}, {AddGroupAction, AddGroupCommand}, {HideGroupAction, HideGroupsCommand}};
  for (const auto& Command : Commands)
    Command.first->setShortcut(ShortCutToKeySequence(Params::GetShortCut(Command.second, true)));
}

// Keeps the search, the selected contact and group (0 when there is none), the columns and the
// pane sizes. They are stored under the split mode in force, so a change of mode has to call this
// first.
void TContactsForm::SaveData()
{
  if (!FindCB->text().trimmed().isEmpty())
  {
    AddToHistory(Params::SearchHistory, FindCB->text().trimmed());
    FindCB->SetListItems(Params::SearchHistory);
  }
  TContact* Contact = GetSelectedContact();
  FContView->SetSelectedID(Contact ? Contact->GetidItem() : 0);
  TContactGroup* Group = GetSelectedGroup();
  FGrView->SetSelectedID(Group ? Group->GetidItem() : 0);
  // A failed store is logged and goes no further: the pane sizes are still kept below, and
  // SetSplitMode can carry on with its change.
  try
  {
    FGrView->Store();
    StoreColumns();
  }
  catch (const Exception& Error)
  {
    LogAdd("Contacts view not stored: " + Error.Message());
  }
  StoreSplit();
}

// The header is read only when it is visible and lays out FContView's own columns. In other cases
// it says nothing about that view's columns, and the view is stored as it stands.
void TContactsForm::StoreColumns()
{
  if (!ContactsVT->isHeaderHidden() && ContactsVT->GetColumnLayout() == FContView.get())
  {
    const QHeaderView& Header = *ContactsVT->header();
    for (int Column = 0; Column < Header.count() && Column < FContView->GetColumnCount(); ++Column)
      FContView->SetColumnVisible(Column, !Header.isSectionHidden(Column));
    VTHeaderStoreColumns(Header, *FContView);
  }
  else
    FContView->Store();
}

// Makes a record visible and selects it. The id is tried as a group, then as a collected address,
// then as a contact outside the selected group or in another account; each case first switches the
// groups tree to a place where the record shows. The search text is cleared beforehand, as it
// could hide the record.
void TContactsForm::SelectRecord(const QString&, int64_t idItem)
{
  {
    const QSignalBlocker Blocker(FindCB);
    FindCB->clear();
  }
  if (TTreeNode* Node = GroupsVT->Model().FindNode(idItem); Node && NodeGroup(Node))
  {
    VTSelectNodes(*GroupsVT, QString::number(idItem));
    return;
  }
  if (FCollAdrs->FindItem(idItem))
  {
    GroupsVT->selectionModel()->clearSelection();
    FGrSelectedID.clear();
    for (const auto& Top : GroupsVT->Model().Root().Children)
      if (Top->Kind == CollAdrKind)
        GroupsVT->setCurrentIndex(GroupsVT->Model().IndexOf(Top.get()));
    UpdateGroups();
  }
  else if (TContactGroup* Group = GetSelectedGroup();
           Group && !Group->GetLoadedContacts().contains(QString::number(idItem)))
  {
    // The whole account shows, so that the contact can.
    FGrSelectedID.clear();
    const QSignalBlocker Blocker(GroupsVT->selectionModel());
    GroupsVT->selectionModel()->clear();
    UpdateGroups();
  }
  else if (!GetSelectedGroup() && FAccounts->Count() > 0)
  {
    // Another account's contact: its account shows.
    if (auto* Contact = static_cast<TContact*>(Contacts().FindItem(idItem)))
      for (const auto& Top : GroupsVT->Model().Root().Children)
        if (Top->Kind == 0 && Top->DataID == Contact->GetidAccount() && Top->Row != 0)
        {
          // Blocked so that the change of account does not start a fill of its own; the one below,
          // which knows the id to select, is enough.
          const QSignalBlocker Blocker(GroupsVT->selectionModel());
          GroupsVT->setCurrentIndex(GroupsVT->Model().IndexOf(Top.get()));
        }
  }
  FKeepSelected = false;
  UpdateContacts(QString::number(idItem), false);
  ContactsVT->setFocus();
  // When no row took the focus, the id is left with the view as its selected one, so the request
  // is not lost.
  if (!ContactsVT->FocusedNode())
    FContView->SetSelectedID(idItem);
}

// Joins both trees' ids into one comma list, contacts first: contacts "5,7" and group "12" give
// "5,7,12". ForEdit concerns the contacts alone.
QString TContactsForm::GetSelection(bool ForEdit)
{
  QString Result = GetContactsSelection(ForEdit);
  const QString Groups = GetGroupsSelection();
  if (!Groups.isEmpty())
    Result += u',' + Groups;
  return Result;
}

// The contacts are those present in the list's tree, but the groups are all the loaded ones,
// whether or not their rows are on screen.
QString TContactsForm::GetDisplayed()
{
  QStringList IDs;
  const QString Shown = VTGetID(*ContactsVT);
  if (!Shown.isEmpty())
    IDs << Shown;
  for (int I = 0; I < FGrView->GetGroups().Count(); ++I)
    IDs << QString::number(FGrView->GetGroups().Get(I)->GetidItem());
  return IDs.join(u',');
}

// ---------------------------------------------------------------------------------------------
// Layout

int TContactsForm::SplitMode() const
{
  return Params::Contacts.SplitMode;
}

// The order matters. SaveData stores the sizes by the current mode: leaving the list-right mode it
// writes the list's width to ListWidth. Were the new mode set first, the same panes would be
// stored as a PreviewHeight, and the width would be lost.
void TContactsForm::SetSplitMode(int Mode)
{
  if (Mode == SplitMode())
    return;
  SaveData();
  Params::Contacts.SplitMode = Mode;
  UpdateContSplit();
  UpdateContacts(GetContactsSelection(false), false);
}

void TContactsForm::UpdateContSplit()
{
  const int Mode = SplitMode();
  QuickFilterPan->setVisible(Mode == ModeCards && Params::Contacts.QuickFilterBar);
  if (QFBarAction)
    UpdateViewActions();
  // The cards have no columns to filter.
  FilterAction->setEnabled(Mode != ModeCards && !FLoading);
  // An odd mode puts the preview beside the list, an even one below it. The other layout methods
  // test the same parity, so a new mode's number decides its layout.
  const bool Odd = Mode % 2 == 1;
  Splitter1->setOrientation(Odd ? Qt::Horizontal : Qt::Vertical);
  for (int I = 0; I < 3; ++I)
    SplitModeActions[I]->setChecked((I == 2 ? ModeCards : I) == Mode);
  // Beside the list the preview takes what the window gains or loses; below it, the list does.
  Splitter1->setStretchFactor(0, Odd ? 0 : 1);
  Splitter1->setStretchFactor(1, Odd ? 1 : 0);
  // The room the panes share, without the handles between them.
  const auto Room = [](const QSplitter& Splitter, int Fallback) {
    const QList<int> Sizes = Splitter.sizes();
    int Sum = 0;
    for (const int Size : Sizes)
      Sum += Size;
    // Panes of 200 and 600 give 800. Before the first layout the sizes may all be 0, and the
    // splitter's own extent is used instead.
    return Sum > 0 ? Sum : Fallback;
  };
  // The sizes are those of the former orientation until the splitter is laid out again.
  FitPanes(Splitter1->isVisible() ? (Odd ? Splitter1->width() : Splitter1->height()) - Splitter1->handleWidth()
                                  : Room(*Splitter1, Odd ? Splitter1->width() : Splitter1->height()));
  // The groups tree keeps its width and the list takes what the window gains or loses.
  Splitter2->setStretchFactor(0, 0);
  Splitter2->setStretchFactor(1, 1);
  FitGroups(Room(*Splitter2, Splitter2->width()));
  // The callers fill the list right after this, and that fill has to find the fields flagged as
  // changed.
  FieldsChanged = true;
}

// Shares Whole, the room without the handle, between list side and preview. The stored size is
// only read here and never overwritten by what a small window allows.
void TContactsForm::FitPanes(int Whole)
{
  if (Whole <= 1)
    return;
  const bool Odd = SplitMode() % 2 == 1;
  // Sizes of 0 are the designed ones.
  int ListSize = 0;
  if (Odd)
  {
    // A window narrower than the kept width leaves the preview a share of it; the kept width
    // comes back when the window is wide enough again.
    const int Kept = Params::Contacts.ListWidth > 0 ? Params::Contacts.ListWidth : SPix(560);
    // With a kept width of 560 and Whole 600, the preview is granted at most 600 / 3 = 200, so the
    // list gets at least 400. At Whole 1200 the preview's share is at most 400, which leaves 800
    // or more, and the list has its full 560 again.
    ListSize = std::min(Kept, Whole - std::min(SPix(PreviewLeastWidth), Whole / 3));
  }
  else
    ListSize = Whole - std::min(Params::Contacts.PreviewHeight > 0 ? Params::Contacts.PreviewHeight : SPix(200), Whole - 1);
  // A splitterMoved signal from here would make StoreSplit record the squeezed sizes as the user's
  // choice.
  const QSignalBlocker Blocker(Splitter1);
  // Both panes keep at least one pixel. With the preview below, a height of 200 in a Whole of 150
  // is cut to 149 and the list gets 1; in a Whole of 700 the list gets 500.
  Splitter1->setSizes({std::max(1, ListSize), std::max(1, Whole - ListSize)});
}

void TContactsForm::FitGroups(int Whole)
{
  if (Whole <= 1)
    return;
  // Sizes of 0 are the designed ones; a narrow window keeps the list at least half of it.
  const int Kept = Params::Contacts.GroupsWidth > 0 ? Params::Contacts.GroupsWidth : SPix(200);
  // A kept width of 200 stays 200 in a Whole of 900, but in one of 300 it is cut to 150.
  const int GroupsWidth = std::max(1, std::min(Kept, Whole / 2));
  const QSignalBlocker Blocker(Splitter2);
  Splitter2->setSizes({GroupsWidth, std::max(1, Whole - GroupsWidth)});
}

// Corrects the panes after a drag. Below the list, a preview under the collapse height snaps to
// one pixel: were that height 40, panes of 575 and 25 would become 599 and 1. Beside the list, the
// left pane keeps the groups' part plus a strip of contacts: with ContactsPan at x 204 and no
// scaling, at least 224.
void TContactsForm::Splitter1Moved()
{
  const QList<int> Sizes = Splitter1->sizes();
  if (Sizes.size() != 2)
    return;
  const int Whole = Sizes[0] + Sizes[1];
  const QSignalBlocker Blocker(Splitter1);
  if (SplitMode() % 2 == 0)
  {
    // A preview too low to show a line goes down to a hair, which the handle lifts again.
    if (Sizes[1] > 1 && Sizes[1] < SPix(PreviewCollapseHeight))
      Splitter1->setSizes({Whole - 1, 1});
    // The hair shows the handle's own colour, not a sliver of the pages.
    ContactEditPC->setVisible(Splitter1->sizes()[1] > 1);
    // Splitter1Paint chooses the handle's colour by whether ContactEditPC is hidden, which may
    // just have changed.
    Splitter1->handle(1)->update();
  }
  else if (const int Least = SPix(20) + ContactsPan->x(); Sizes[0] < Least && Whole > Least)
    Splitter1->setSizes({Least, Whole - Least});
}

namespace
{
// The lines where the panes meet; the styles often give scroll bars the window's colour, which
// would hide them.
QColor MeetingLineColour(const QColor& Band)
{
  // When the line would vanish in the band it is drawn darker: a factor of 125 divides the
  // brightness by 1.25, so 250 becomes 200.
  const QColor Line = ColorToQColor(clScrollBar);
  return Line == Band ? Line.darker(125) : Line;
}
}

// isVisibleTo asks whether the pages themselves were hidden, as Splitter1Moved does for a
// collapsed preview, and not whether the window is on screen. Only the side-by-side layout gets
// lines, along the handle's top and left edges.
void TContactsForm::Splitter1Paint(QPainter& Painter, const QSplitterHandle& Handle)
{
  // A collapsed preview leaves the handle as the edge of the window.
  const QColor Band = ColorToQColor(ContactEditPC->isVisibleTo(PreviewPnl) ? clWindow : cl3DLight);
  Painter.fillRect(Handle.rect(), Band);
  if (SplitMode() % 2 == 0)
    return;
  Painter.setPen(MeetingLineColour(Band));
  Painter.drawLine(0, 0, Handle.width() - 1, 0);
  Painter.drawLine(0, 0, 0, Handle.height() - 1);
}

void TContactsForm::Splitter2Paint(QPainter& Painter, const QSplitterHandle& Handle)
{
  const QColor Band = ColorToQColor(clWindow);
  Painter.fillRect(Handle.rect(), Band);
  // A line across where the list's header ends, in card mode where the list begins, so that the
  // header seems to run on to the groups tree.
  const int Below = SplitMode() == ModeCards || ContactsVT->header()->isHidden() ? 0 : ContactsVT->header()->height();
  // The header's lower edge is taken to Splitter2's coordinates and then to the handle's. With the
  // list starting at 28, a header 24 high and the handle at 0, the line is drawn at 52.
  const int Y = ContactsVT->mapTo(Splitter2, QPoint(0, Below)).y() - Handle.y();
  Painter.setPen(MeetingLineColour(Band));
  Painter.drawLine(0, Y, Handle.width() - 1, Y);
}

// Only the size that belongs to the current layout is written, so each layout keeps its own.
// Splitters without an extent are passed over, since their zeros would replace the stored sizes; a
// preview collapsed to one pixel is stored as 1 and comes back so.
void TContactsForm::StoreSplit()
{
  const QList<int> Sizes1 = Splitter1->sizes();
  const QList<int> Sizes2 = Splitter2->sizes();
  if (Sizes2.size() == 2 && Sizes2[0] > 0 && Splitter2->width() > 0)
    Params::Contacts.GroupsWidth = Sizes2[0];
  if (Sizes1.size() == 2 && Splitter1->width() > 0 && Splitter1->height() > 0)
  {
    if (SplitMode() % 2 == 1)
      Params::Contacts.ListWidth = Sizes1[0];
    else
      Params::Contacts.PreviewHeight = Sizes1[1];
  }
}

// These commands follow Enabled directly, and the tool bar buttons that mirror them follow through
// their changed signal. UpdateActions then settles the rest.
void TContactsForm::SetItemCommandsEnabled(bool Enabled)
{
  for (QAction* Item : {AddAction, FilterAction, SelectAllAction})
    Item->setEnabled(Enabled);
  for (QAction* Item : QFActions)
    Item->setEnabled(Enabled);
  UpdateActions();
}

// Return in the list opens the editor. UpdateActions comes first because triggering a disabled
// action does nothing, so EditAction's state must match the present selection. During loading, or
// with the focus elsewhere, the key goes on to the base class.
void TContactsForm::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Return && ContactsVT->hasFocus() && !FLoading)
  {
    UpdateActions();
    EditAction->trigger();
    return;
  }
  TSyncForm::keyPressEvent(event);
}
