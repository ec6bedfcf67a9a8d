#pragma once

#include "app/contacts/ContactsFilter.h"
#include "app/contacts/ContactsSplitter.h"
#include "foundation/ui/ItemDropTree.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/SyncForm.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QPainter;
class QSplitter;
class QSplitterHandle;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TAccount;
class TAccountList;
class TAttachmFrame2;
class TAttachmentList;
class TContact;
class TContactGroup;
class TContactField;
class TContactList;
class TContactView;
class TContTagBar;
class TDB;
class TFieldsGrid;
class TFilterForm;
class TGroupView;
class TLetterBar;
class TLinksFrame;
class TMySearchEdit;
class TTagEditFrame;
class TTableReport;
class TTagText;
class TTemplate;
class TTemplateList;
class TZELKItemList;
class TVTCustomEditor;
class TVTEditDelegate;

// The contacts module view: the accounts and their contact groups as a tree at the left, the
// contacts of the chosen group as a list with columns or as two-line cards, and the preview
// pane. The main window docks it and talks to it through the module-view operations; its top
// bar (add, edit, delete, filter, the find box and the found count) goes to the window's
// module tool bar.
//
// The list is filled a thousand contacts at a time from the event loop, so typing goes on
// while a long list fills: a request while a fill runs makes that fill start over with the
// newest state, and the view's item commands wait for the fill's end.
class TContactsForm : public TSyncForm
{
  Q_OBJECT

public:
  // Node kinds of the groups tree: the collected addresses and their groups, the add-group row.
  static constexpr uint8_t CollAdrKind = 1;
  static constexpr uint8_t AddGroupKind = 100;
  // Node kinds of the list: the new-contact row while idle and while one of its cells is edited.
  static constexpr uint8_t AddNewKind = 1;
  static constexpr uint8_t AddNewEditKind = 2;
  // How long keys typed on the list add up to one text to find.
  static constexpr int FindTypedMs = 1000;
  // The split modes: the list over the preview, side by side, cards side by side.
  static constexpr int ModeBelow = 0;
  static constexpr int ModeRight = 1;
  static constexpr int ModeCards = 3;
  // How long a fill runs before it lets the window paint and take keys again; tests set 0.
  static inline int FillPauseMs = 200;
  static constexpr int FillChunk = 1000;

  explicit TContactsForm(TDB& DB, QWidget* parent = nullptr);
  ~TContactsForm() override;

  // Module-view operations.
  void LanguageChanged() override;
  TUndoStack* GetUndoStack() override;
  void UpdateData() override;
  // Takes the keys of the configurable commands from the shortcut settings.
  void SetShortcuts();
  void SaveData() override;
  void SelectRecord(const QString& Params, int64_t idItem) override;
  QString GetSelection(bool ForEdit) override;
  QString GetDisplayed() override;
  void UpdateCustomizedPnl() override;
  void UpdateColors() override;
  bool ViewIsCustomized() override;

  // The change flags the database's events set and the fills clear, shared by every view of
  // the run: field definitions, contacts, groups.
  static bool FieldsChanged;
  static bool ContactsChanged;
  static bool GroupsChanged;
  // A database event of the contacts' tables.
  void DBEvent(const QString& Name);

  // Layout.
  int SplitMode() const;
  void SetSplitMode(int Mode);
  void UpdateContSplit();
  // The preview below the list collapses to one pixel when dragged lower than this.
  static constexpr int PreviewCollapseHeight = 60;
  // The preview beside the list keeps at least this width, or a third of a narrow window.
  static constexpr int PreviewLeastWidth = 200;
  // Shares Whole pixels between the lists and the preview: the kept list width beside the
  // preview, the kept preview height below it.
  void FitPanes(int Whole);
  // Shares Whole pixels between the groups tree, at its kept width, and the list.
  void FitGroups(int Whole);
  // The splitter between the lists and the preview was dragged: a low preview collapses, and
  // at the right the lists keep a sliver.
  void Splitter1Moved();
  // The handles: the one by the preview in the window's colour while the preview shows its
  // pages, else lighter, with lines along its edges beside the list; the one by the groups tree
  // with a line where the list's header ends.
  void Splitter1Paint(QPainter& Painter, const QSplitterHandle& Handle);
  void Splitter2Paint(QPainter& Painter, const QSplitterHandle& Handle);

  // Groups tree.
  void UpdateGroups();
  void AccountsStoreIndex();
  void GroupsVTEnter(bool GroupsTree);
  // False refuses the move (onto the add-group row).
  bool GroupsVTFocusChanging(TTreeNode* NewNode);
  // The number shown beside a row while the counts are on: a group's active members, an
  // account's contacts, the collected addresses; empty for none.
  QString GroupCountText(const TTreeNode& Node);
  void ShowNumberExecute();
  // Whether a row may be renamed in place: a writable group, an account but the default one.
  bool GroupsVTEditing(const TTreeNode& Node) const;
  // A group's new name (tag text; an empty one changes nothing) and an account's.
  void GroupsVTNewData(int64_t idGroup, const QString& Text);
  void GroupsVTNewText(int32_t idAccount, const QString& Text);
  // The link in a group row's name at Pos of the tree's viewport; empty for none.
  QString GroupLinkAt(const TTreeNode& Node, QPoint Pos) const;
  // The hint of a group row at Pos: the text of an item of this vault its link names, another
  // link, or else its whole name, cut to MaxGroupHint characters; empty elsewhere or while
  // hints are off.
  QString GroupHint(const TTreeNode& Node, QPoint Pos) const;
  static constexpr int MaxGroupHint = 1000;
  // The hint over a link: the text of an item of this vault it names, any other link itself.
  QString LinkHint(const QString& Url) const;
  // The hint over the card's name line at Pos: its link's, none off a link or while hints are
  // off.
  QString NameLineHint(QPoint Pos) const;
  // A click with Ctrl held opens the link under the pointer; a link to a file that is gone
  // may be taken out of the name.
  void GroupsVTCtrlClick(const TTreeNode& Node, QPoint Pos);
  // A double click on Node, or on no row; ignored just after a row was opened or closed.
  void GroupsVTDblClick(const TTreeNode* Node);
  // Opens the focused group in its editor.
  void GroupsVTEditFocused();
  // The group menu follows the tree's selection: editing, the sharing and tags of writable
  // groups (not the collected addresses), dialling a number of the focused group, its
  // properties for one group.
  void GroupPMPopup();
  void GrStatusMIClick(int Status) { SetSelectedStatus(true, Status); }
  void GrTagsMIPopup() { TagsMenuPopup(true); }
  void GrTagsMMIClick(QAction* Item) { TagItemClick(true, Item); }
  void GrTagsAddMIClick() { AddNewTag(true); }
  void GrTagsEditMIClick(const QPoint& Pos) { ChooseTags(true, Pos); }
  void GrTagsRemoveAllMIClick() { RemoveAllTags(true); }
  void GrDialSMIPopup();
  void GrPropMIClick();
  // The phone fields of a contact or group that hold a number: the field's name and the number.
  QList<QPair<QString, QString>> ItemPhones(TContact& Item) const;
  // The group sort: its field (0 manual order), a command of the sort menu (by name, last
  // change, creation, manual; the same twice reverses) and that command's caption.
  int32_t GroupSort() const;
  void SetGroupSort(int Command);
  QString GroupSortCaption(int Command) const;
  // Shows or hides the groups tree; Toggle switches the setting first.
  void HideGroupExecute(bool Toggle);
  // A row opened or closed by the user: a group, an account or the view keeps it so.
  void GroupsVTCollExpanded(const QModelIndex& Index, bool Expanded);
  void GroupsVTFocusChanged(TTreeNode* Node);
  // Whether the rows dragged from Source (the tree itself or the contacts list) may land on
  // Target in Mode.
  bool GroupsVTDragOver(QObject* Source, TTreeNode* Target, TDropMode Mode);
  // The tree's selected groups (and accounts) dropped on Target: re-parented, moved to the
  // target's account, reordered.
  void GroupsVTDragDrop(TDropMode Mode, TTreeNode* Target);
  // The list's selected contacts dropped on Target: they take its account, join its group and
  // leave the focused group unless Copy, and cross into or out of the collected addresses.
  // Contacts the user may not change keep their account and side, and are told about; the
  // result is how many so stayed.
  int DropContacts(TTreeNode* Target, bool Copy);
  // The list's selected contacts dropped above or below the contact Target (on it: above): the chosen group
  // (or account) switches to the manual order, which the list's new order fills and stores; its
  // other groups keep theirs. False when nothing moved.
  bool ContactsVTDragDrop(TDropMode Mode, TTreeNode* Target);

  // Contacts list.
  // ForFind: asked by the find box, so only the find text changed since the last fill.
  void UpdateContacts(const QString& SelectedIDs, bool KeepSelected, bool ForFind = false);
  void UpdateContactFields();
  // The columns fit the list's width, from the widths they had before any fitting.
  void FitColumns();
  void UpdateQFButtons();
  // The quick filters' buttons show their pictures alone, from the right, while the bar is too
  // narrow for their captions, and get the captions back as it widens.
  void QuickFilterTBResize();
  void UpdateQSortBtn();
  void UpdateFoundLabel();
  void UpdateStatusBar();
  void FindCBChange();
  // The fill that runs now or ran last: how many fills ran to their end since the view was made.
  int FillsDone() const { return FFillsDone; }
  // How many background refreshes of the group list the view started.
  int GroupRefreshes() const { return FGroupRefreshes; }
  // How many times the view read all its contacts, and filled the groups tree, since it was made.
  int FullLoads() const { return FFullLoads; }
  int TreeFills() const { return FTreeFills; }
  // A background refresh found changes: what changed or went elsewhere is merged into the lists
  // item by item (new field definitions read everything again). While a fill runs the merge
  // waits for its end.
  void WMSyncFinished();
  bool Loading() const { return FLoading; }
  // The key the focused group's columns are stored under: the group's id, 0 for the first
  // account, 1 for any other top row or none.
  int64_t ColumnsKey() const;

  // The find box's menu: the field searched (all fields or one column; the box's prompt names
  // it) and the recent searches, at most MostRecentFinds of them.
  void FindFieldsPMPopup();
  void FindPopupClick(QAction* Item);
  void UpdateFindPrompt();
  void RecentSMIPopup();
  void RecentMIClick(const QString& Text);
  static constexpr int MostRecentFinds = 15;
  // The quick sort button's menu: the name fields, the e-mail, the company and the creation
  // time among the columns; a field picked again sorts the other way, the creation time always
  // newest first.
  void QSortBtnPopup();
  void QSortMIClick(int32_t SortField);
  // The list header's menu.
  void FieldsPMPopup();
  void ContactFieldsPMClick(int32_t idField, bool Shown);
  void FieldsResetMIClick();
  void ContCustMIClick();
  // The list's columns for another group's key (see ColumnsKey), or -1 for every row but the
  // focused one.
  void ApplyColumnsClick(int64_t Parent);
  void FieldsPreventMIClick();
  // The tool bar: its dialog, whose default order is kept as none.
  static const QString DefaultToolbarOrder;
  void CustToolbarMIClick();
  void CustToolbarPMPopup(const QPoint& Pos);
  void RemoveTBItemClick(QAction* Item);
  void StoreToolbarOrder();
  // The tool bar dialog: CustomizeToolbar unless a test puts another in.
  std::function<bool(QToolBar* Toolbar, const QString& DefaultOrder, bool& HideText)> ShowToolbarDialog;
  // The main window's advanced search; without one its item is hidden.
  std::function<void()> OnAdvancedSearch;

  // Item commands: on the selected groups while the groups tree was the last list to have the
  // focus, else on the selected contacts. Cut, copy, paste, delete, select all, undo and redo
  // go to the focused text box first and act on items only when it does not take them.
  bool GroupActive() const { return FGroupActive; }
  // The commands' enabled states from the focus, the selection and the clipboard.
  void UpdateActions();
  // Contacts (or, with the groups tree active, groups) deleted after the questions; to the
  // trash unless Shift is held.
  void DeleteSBClick();
  void DeleteMIClick(bool ToTrash);
  void GrDeleteMIClick(bool ToTrash);
  // Puts the selection on the clipboard as text and in the contacts' own format; false when the
  // format could not be put there. With the groups tree active: the selected groups with their
  // sub-groups and every member (the text holds only the selected groups and their direct
  // members).
  bool CopyContToClipboard();
  void CopyMIClick();
  // Copy, then what was copied is deleted for good (undo brings it back).
  void CutMIClick();
  // The clipboard's contacts become new contacts of the focused group (collected addresses
  // while those show); with the groups tree active its groups become new groups whose members
  // are the pasted contacts. Data that cannot be read is refused with a message.
  void PasteMIClick();
  void SelectAllExecute();
  // Print: the selected contacts, or every listed one while at most one is selected, as a table
  // of the list's visible columns in the print preview.
  void PrintExecute();
  bool ContactsReport(TTableReport& Report) const;
  // The preview unless a test puts another in.
  std::function<void(const TTableReport& Report)> OnPrintReport;
  void UndoExecute();
  void RedoExecute();
  // Edit opens 1 to MaxEdited contacts at once.
  static constexpr int MaxEdited = 15;

  // Column filtering on (an empty filter for the focused group) or off (every group's saved
  // filter goes).
  void FilterExecute();
  // The pop-up of the column's values, right-aligned under its header; at most one is open.
  void ShowFilterWindow(int32_t idField);
  // Only OK changes the filter: the field's lines become the pop-up's result and are kept as
  // the focused group's saved filter.
  void FilterFormClose(TFilterForm& Popup, int Result);
  TFilterForm* FilterPopup() const;
  // The view as a saved view's text: the hide-private switch, the sort keys, the columns in
  // their order ("id=width", hidden ones negative) and the filter lines.
  QString CurrentViewText();
  // Stores the view under Name (replacing a saved view of that name) and uses it.
  void StoreCurrentView(const QString& Name);
  // The bar's save button: asks the name first.
  void CustSaveBtnClick();
  QToolButton* CustSaveBtn = nullptr;
  // The bar's close button: the bar stays away (pinned or not) until the main window's View
  // command shows it again, for the rest of the run.
  void CustHideBtnClick();
  QToolButton* CustHideBtn = nullptr;
  // A pinned bar shows also while the view is not customised.
  void CustomizedPinBtnClick();
  QToolButton* CustomizedPinBtn = nullptr;
  // The bar's links: "private" offers to show private contacts, "filtered" to clear the
  // column filters. The menu pops up at the pointer.
  void CustomizedLblURLClick(const QString& Link);
  void CustomizedClearFilterMIClick();
  // The pin's picture, check and hint from the pinned flag.
  void UpdateCustomizedButtons();
  void SetCustomBarVisible(bool Visible) override;
  QMenu* CustomizedPM = nullptr;
  // The bar-hidden and bar-pinned flags, shared by every contacts view of the run.
  static bool CustomizedHidden;
  static bool CustomizedPinned;
  // Set while the bar must stay up although nothing customises the view (the saved views'
  // editor was just used from it).
  bool FPreventCustomizedHide = false;

  // E-mail to the selected contacts. The ids of the e-mail fields holding an address in any of
  // them, in order of first appearance; one field's addresses as a recipient list ("name"
  // <address>, joined by ", "; a value that is no address and a contact without one are left
  // out); writing to that field; and the Send e-mail command, which writes when exactly one
  // field holds addresses.
  QList<int32_t> EmailFieldIDsInSelection() const;
  QString GetSelectedContactsEmails(int32_t idField) const;
  void SendEmailToField(int32_t idField);
  void SendEmailMIClick();
  // The Actions menu's mail, dial and convert items, shown or enabled for the selection each
  // time the menu opens: Send e-mail while one e-mail field holds the selection's addresses,
  // else the sub-menu of those fields; dialling while the selected item has a number; converting
  // 1 to MaxConverted contacts while the calendar, to-dos or notes are switched on.
  QMenu* ActionsMI = nullptr;
  QAction* SendEmailMI = nullptr;
  QMenu* SendMailASMI = nullptr;
  QAction* SendViaMailMI = nullptr;
  QMenu* DialActionsSMI = nullptr;
  QMenu* ConvertToASMI = nullptr;
  QAction* ConvertToAppointmentMI = nullptr;
  QAction* ConvertToTaskMI = nullptr;
  QAction* ConvertToNoteMI = nullptr;
  static constexpr int MaxConverted = 20;
  void ActionsMIPopup();
  void CreateSendMenus(QMenu* Actions);
  // The rules above applied to one menu's send command and sub-menu, dial and convert menus.
  void UpdateSendItems(QAction* Send, QMenu* SendSub, QMenu* Dial, QMenu* Convert);
  // The convert sub-menu: an item for events, to-dos and notes, each holding its module as data.
  QMenu* AddConvertMenu(QMenu* Parent, const char* Name, const char* ItemSuffix);
  // One item per e-mail field of the selection: with one contact its name and address, else
  // the field's name.
  void SendMailSMIPopup(QMenu* Menu);
  // One item per filled phone field of the item (a contact or group): "name: number", dialled
  // when clicked.
  void DialSMIPopup(QMenu* Menu, TContact* Item);
  bool HasPhoneNumber() const;
  // The selected contacts as vCard files in a new message: the subject is the name of a single
  // contact, the body their text.
  void SendMailMIClick();
  // Each selected contact becomes an event, a to-do or a note titled with a link back to it;
  // several are stored at once and counted in a message, a single one opens in its editor.
  void ConvertSelected(int ItemType);
  // Makes the item (event, to-do or note) from a contact: title, body, attachments (may be
  // null), stored at once when Silent; true when made. The program installs it, since the
  // editors live in other modules.
  using TConvertContact = std::function<bool(int ItemType, const QString& Title, const QString& Body,
                                             TAttachmentList* Attachments, bool Silent, TContact& Source)>;
  static inline TConvertContact ConvertContact;

  // The list's own menu (also the cards'): the edit commands, the sharing and tags of the
  // writable selection, sending, dialling, converting and the properties. Each item follows the
  // selection when the menu opens: sharing and tags while the focused contact is writable and
  // something is selected, the properties for exactly one contact, the rest as the Actions menu.
  QMenu* ContactPM = nullptr;
  QMenu* StatusMI = nullptr;
  QMenu* TagsMI = nullptr;
  QAction* SendMailMMI = nullptr;
  QMenu* SendMailSMI = nullptr;
  QMenu* DialSMI = nullptr;
  QMenu* ConvertToSMI = nullptr;
  QAction* PropMI = nullptr;
  void CreateContactMenu();
  void ContactPMPopup();
  void StatusMIClick(int Status) { SetSelectedStatus(false, Status); }
  void TagsMIPopup() { TagsMenuPopup(false); }
  void TagsMMIClick(QAction* Item) { TagItemClick(false, Item); }
  void TagsAddMIClick() { AddNewTag(false); }
  void TagsEditMIClick(const QPoint& Pos) { ChooseTags(false, Pos); }
  void TagsRemoveAllMIClick() { RemoveAllTags(false); }
  // The sharing and tags sub-menus of the group menu (Groups) or the contact menu, acting on the
  // selected groups or on the writable selected contacts of the shown list (collected addresses
  // or contacts). The tags menu lists every tag, ticked when each selected item carries it; a
  // tag item takes its tag from them when it was ticked, else adds it.
  void CreateShareMenus(QMenu* Menu, bool Groups, QMenu*& Status, QMenu*& Tags);
  TContactList& SharedList(bool Groups) const;
  void ChangeSelected(bool Groups, bool Undoable, const std::function<void(const QString& Selection)>& Change);
  void SetSelectedStatus(bool Groups, int Status);
  void TagsMenuPopup(bool Groups);
  void TagItemClick(bool Groups, QAction* Item);
  void AddNewTag(bool Groups);
  void ChooseTags(bool Groups, const QPoint& Pos);
  void RemoveAllTags(bool Groups);
  void PropMIClick();

  // Selection. For edit: without the read-only contacts.
  QString GetContactsSelection(bool ForEdit) const;
  int GetContCount() const;
  QString GetGroupsSelection() const;
  QString GetGroupsSelectionChild(int Mode) const;
  int32_t GetSelectedidAccount() const;
  TContact* GetSelectedContact() const;
  TContactGroup* GetSelectedGroup() const;
  int64_t GetSelectedGroupID() const;
  // The group the groups tree selects when it is filled next (a group's editor went).
  void SetGroupsSelection(int64_t idGroup) { FGrSelectedID = QStringList{QString::number(idGroup)}; }
  TContact* GetSelected() const;
  bool IsCollAdrNode(const TTreeNode* Node) const;
  bool IsCollAdrActive() const;
  // The field kind of a column's field; 255 for a computed column.
  int GetFieldType(int Column) const;

  // In-place editing and the new-contact row.
  bool NodeIsAddNew(const TTreeNode* Node) const;
  // Whether the cell may be edited where it is.
  bool ContactsVTEditing(const TTreeNode& Node, int Column) const;
  // A click on the list: a pending new contact is committed, and the status, check-box and
  // yes/no cells of a writable contact toggle.
  void ContactsVTClick(const QModelIndex& Index);
  // Edits the list's focused cell (F2).
  void EditFocusedCell();
  // Keys typed on the list within FindTypedMs of each other select the first contact whose
  // first visible column starts with them; false when none does.
  bool FindTyped(const QString& Text);
  // The first visible column of a field shown as text; the first visible column when none.
  int FirstTextColumn() const;
  // The contact the new-contact row collects, null while the row is not shown.
  TContact* AddNewContact() const;
  // Stores the pending new contact when something was typed into it (nothing when Discard) and
  // starts the refill that selects it; an untouched row only returns to idle.
  void CommitAddNew(bool Discard);
  // Edits the new-contact row's cell of Column (-1: the row's focused column).
  void EditAddNewRow(int Column = -1);
  // Ends any cell edit of the list and of the new-contact row, storing what was typed as
  // leaving them does, and gives the list the keyboard.
  void LeaveCellEditors();
  // The column of the new-contact row being edited, -1 when none.
  int AddNewEditColumn() const { return FAddNewEditColumn; }

  // The preview pane: the fields of the list's focused contact in a grid, edited in place.
  // Without Force nothing happens while the pane already shows that contact.
  void UpdateContVertTable(bool Force);
  // Fills the grid with the shown contact's non-empty fields and its groups.
  void PageShow();
  // The grid of the contact it shows takes a changed find text: it is only read while one is
  // set, and the notes mark it.
  void ShowFindInGrid();
  // Writes the value of a grid row (-1: the current row) to the contact the pane shows, which
  // is not always the selected item: with the groups tree focused a group is selected, yet the
  // pane still shows the list's contact. A contact left without any value is deleted only when
  // the user agrees; otherwise the value comes back.
  void EditEnd(int Row);
  // The contact the pane shows, 0 for none.
  int64_t ShownContactID() const { return FShownID; }
  // The pane's pages: the grid with the notes (AllTS) and, in card mode, the card (AllNewTS).
  QStackedWidget* ContactEditPC;
  QWidget* AllTS;
  QWidget* AllNewTS;
  TFieldsGrid* AllSG;
  // The shown contact's avatar beside the grid, unless HidePhoto (which the run starts without).
  QWidget* ContPhotoPan = nullptr;
  QWidget* ContAva2PB = nullptr;
  static inline bool HidePhoto = false;

  // The card of card mode: a header with the avatar and the name line over the shown contact's
  // values in labelled rows, grouped in sections laid out in one column or, wider than
  // CardTwoColumnsWidth, two. Every value is edited where it stands and stored when its control
  // is left, a choice, a box or a yes/no at once.
  static constexpr int CardTwoColumnsWidth = 800;
  // The same contact asked for again within this time is not built again, only laid out.
  static constexpr int CardRebuildGuardMs = 2000;
  void UpdateContNewPreview();
  void UpdateContNewColumns();
  void UpdateContNewHeader(TContact* Contact);
  // A tag typed into one of the card's or the pane's texts joins the shown contact.
  void OnInputTag(const QString& TagName);
  // How many times the card was built, not merely laid out again, since the view was made.
  int CardBuilds() const { return FCardBuilds; }
  // The card's section of that name (ContNewNamesPan … ContNewNotesPan) and its value rows, in
  // order, visible or not; a row's "tag" property is its field id.
  QWidget* CardSection(const char* Name) const;
  QList<QWidget*> CardRows(const char* Section) const;
  // The value control of the shown row of that field; null when the card has none.
  QWidget* CardEditor(int32_t idField) const;
  QWidget* ContNewPnl = nullptr;
  QWidget* ContAvaPB = nullptr;
  TTagText* ContNewNameLbl = nullptr;
  QScrollArea* ContNewSB = nullptr;
  QWidget* ContNewSBPan = nullptr;
  QWidget* ContNewCol1Pan = nullptr;
  QWidget* ContNewCol2Pan = nullptr;
  TTagEditFrame* ContNewNotesTEF = nullptr;
  // The shown contact's notes, stored when the keyboard leaves them.
  TTagEditFrame* NotesMem;

  // The pane's tab buttons over its pages: the grid (or the card), the attachment list (while
  // the module shows attachments as a list; else the strip runs along the page's foot) and the
  // related items, loaded once their page shows.
  QWidget* ContTabBtnsPnl = nullptr;
  QToolButton* MainTabBtn = nullptr;
  QToolButton* AttachmTabBtn = nullptr;
  QToolButton* ReferencesTabBtn = nullptr;
  QWidget* AttachmTS = nullptr;
  QWidget* ReferencesTS = nullptr;
  TAttachmFrame2* AttachmFrame2 = nullptr;
  TLinksFrame* LinksFrame1 = nullptr;
  void UpdateTabButtons();
  void MainTabBtnClick();
  // Null: the grid's page, or the card's in card mode.
  void ShowPanePage(QWidget* Page);
  void InitReferencesPage(TContact* Contact);
  // The shown contact's tags as buttons right of the tab buttons (in card mode beside the name
  // line): a click opens the tag explorer, a writable contact's have a delete button and an
  // add button follows them. They shrink together where the room is short.
  QWidget* TagsPnl = nullptr;
  TContTagBar* TagsBar = nullptr;
  QToolButton* TagsAddBtn = nullptr;
  void UpdateTags();
  // A tag shortcut of the main window: the tag joins the selected groups while the groups tree
  // is active, else the writable selected contacts (or collected addresses); read-only ones keep
  // their tags.
  void AddTag(const QString& TagName) override;
  // The card's membership button: the groups (and the collected-addresses side) of the shown
  // contact, stored on OK.
  void MembershBtnClick();
  void TagClick(const QString& Tag);
  void DelTagClick(const QString& Tag);
  void SelectTagsBtnClick();
  // The avatar clicked: the photo menu while the contact has a photo, else a left click loads
  // one.
  void AvatarClick(Qt::MouseButton Button, const QPoint& GlobalPos);
  QMenu* PhotoPM = nullptr;
  QAction* PhotoLoadMI = nullptr;
  QAction* PhotoSaveMI = nullptr;
  QAction* PhotoClearMI = nullptr;
  void PhotoPMPopup();
  void PhotoLoadMIClick();
  void PhotoSaveMIClick();
  void PhotoClearMIClick();

  // The letter index left of the list (BtnPan, in Splitter3 with the list): a letter selects the
  // first contact at or after it in the sort's order (walking up from the last row on a
  // descending sort); in card mode sorted by creation nothing moves.
  QSplitter* Splitter3 = nullptr;
  TLetterBar* BtnPan = nullptr;
  void OnLetterBtnClick(QChar Letter);
  // View > Letter index, the quick-filter bar (only in card mode) and the new-contact row; their
  // ticks follow the view when the menu opens.
  QAction* ViewLettersAction = nullptr;
  QAction* QFBarAction = nullptr;
  QAction* QuickAddBarAction = nullptr;
  void UpdateViewActions();
  void QuickAddBarExecute();

  // Painting.
  bool PhotoColumnVisible() const;
  QString SearchText() const;
  // The list highlights the find text in this field's cells.
  bool HighlightsField(int32_t idField) const;
  // The 30 × 30 round thumbnail of the contact's picture, kept until the contacts reload.
  QImage Thumbnail(TContact& Contact);
  // On a vault several users share through a server: the users who may read the contact for
  // the status column, its creator for the created column, its last editor for the
  // last-changed column; kept until the contacts reload. Empty elsewhere.
  QString UserNames(const TContact& Contact, int32_t idField);

  TContactView& ContView() const { return *FContView; }
  TGroupView& GrView() const { return *FGrView; }
  TContactList& Contacts() const;
  // The collected addresses, listed when their row of the groups tree is chosen.
  TContactList& CollAdrs() const { return *FCollAdrs; }
  TAccountList& Accounts() const { return *FAccounts; }
  TContactsFilter& Filter() { return FFilter; }

  // The status bar texts: panel 1 holds the contact count.
  std::function<void(int Panel, const QString& Text)> OnStatusText;
  // Opens contacts in the editor.
  std::function<void(int64_t idContact)> OnEditContact;
  std::function<void()> OnAddContact;
  std::function<void()> OnAddGroup;
  // The add-group row's add-account entry: the add-accounts dialog for every kind unless a test
  // puts another in.
  std::function<void()> OnAddAccounts;

  QWidget* TopPan;
  QToolBar* TopTB;
  TMySearchEdit* FindCB;
  QLabel* FindLbl;
  QWidget* CustomizedPnl;
  TTagText* CustomizedLbl;
  QComboBox* ViewTemplatesCB;
  TContactsSplitter* Splitter1;
  TContactsSplitter* Splitter2;
  TItemDropTree* GroupsVT;
  QWidget* ContactsPan;
  QToolBar* QuickFilterPan;
  QToolButton* QSortBtn;
  TNodeTree* ContactsVT;
  // The one-row tree of the new-contact row, laid over the top of the list.
  TNodeTree* ContactsAddNewVT;
  QTimer* EditAddNewTimer;
  // The text over an empty list that the find text found nothing.
  QLabel* EmptyLbl;
  QWidget* PreviewPnl;
  QMenuBar* MenuBar;
  QTimer* ShowContactsTimer;
  // The preview follows the list's focus this long after it moved, so that keys held down on
  // the list do not fill the pane for every contact passed.
  QTimer* ShowContactTimer;
  // Item commands, off while a fill runs.
  QAction* AddAction;
  QAction* AddGroupAction;
  QAction* EditAction;
  QAction* DeleteAction;
  QAction* CutAction;
  QAction* CopyAction;
  QAction* PasteAction;
  QAction* UndoAction;
  QAction* RedoAction;
  QAction* PrintAction;
  QAction* FilterAction;
  QAction* SelectAllAction;
  QAction* CopyLinkAction;
  // View > split modes 0, 1 and 3.
  QAction* SplitModeActions[3];
  QAction* QFActions[6];
  QAction* ShowNumberAction;
  QAction* HideGroupAction;
  QMenu* GroupPM;
  QAction* GrEditMI;
  QMenu* GrStatusMI;
  QMenu* GrTagsMI;
  QMenu* GrDialSMI;
  QAction* GrPropMI;
  QMenu* AddNewGroupPM;
  QMenu* FindFieldsPM;
  QMenu* RecentSMI;
  QAction* FindAllFieldsMI;
  QAction* AdvSearchMI;
  QMenu* QSortPM;
  QMenu* FieldsPM;
  QMenu* ApplyColumnsToSMI;
  QAction* FieldsPreventMI;
  QMenu* CustToolbarPM;
  QAction* RemoveTBItemMI;
  QMenu* GrSortMI;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // The setting of a quick filter button: 0 the pin, then tags, attachments, phones, e-mails
  // and addresses.
  static bool& QuickFilterSetting(int Index);
  void CreateControls();
  void CreateLetters(QWidget* Parent);
  void CreateViewItems(QMenu* View);
  void CreateMenus();
  void CreateGroupMenus();
  void CreateGroupItemMenus();
  // Changes the selected groups (with Undoable, on the undo stack first), stores them and
  // repaints.
  void ChangeSelectedGroups(bool Undoable, const std::function<void(const QString& Selection)>& Change);
  // The same for the writable selected contacts of the shown list.
  void ChangeSelectedContacts(bool Undoable, const std::function<void(const QString& Selection)>& Change);
  void CreateFindMenu();
  void CreateFieldsMenu();
  QString OnTreeText(const TTreeNode& Node) const;
  // The header menu's first item after its column items.
  QAction* FColumnsEnd = nullptr;
  void SortMIPopup();
  std::shared_ptr<TVTCustomEditor> GroupsVTCreateEditor(const QModelIndex& Index);
  void ConnectTrees();
  // The fill's steps: its start, a chunk of contacts, its end.
  void StartFill();
  void FillChunkStep();
  void FinishFill();
  // Shows what the fill listed so far, sorted.
  void ShowListed();
  void SetItemCommandsEnabled(bool Enabled);
  void CreateItemCommands(QMenu* Edit);
  // Whether the contacts list, or the groups tree while it is active, has the keyboard.
  bool ContactsFocused() const;
  bool CanDeleteContacts() const;
  bool CanDeleteGroups() const;
  // Before contacts go: the groups holding them are recorded on the undo stack with them.
  void KeepMembershipsForUndo(const QString& ContactIDs);
  void UndoRedo(bool Redo);
  // The focused group's saved filter takes the lines.
  void StoreGroupFilter(const QString& Lines);
  // The list the collected addresses or the contacts are taken from, as the groups tree's focus
  // says; the same for groups.
  TContactList& ShownContactList() const;
  QList<TContact*> SelectedContactsForMail() const;
  TContactList& ShownGroupList() const;
  bool FUpdatePending = false;
  void ScheduleUpdate();
  // The open filter pop-up (a TFilterForm).
  QPointer<QWidget> FFilterForm;
  QElapsedTimer FFilterClosed;
  int32_t FLastFilterFieldID = 0;
  void StoreColumns();
  void StoreSplit();
  // The saved views: the bar's box refilled, a choice from it, applying one and putting back the
  // columns in use before it.
  void FillViewTemplates();
  void ViewTemplatesCBChange(int Index);
  void ApplyViewTemplate(const TTemplate& Saved);
  void ApplySortKeys(const QStringList& Keys);
  void RestoreViewBeforeTemplate();
  TContactGroup* NodeGroup(const TTreeNode* Node) const;
  bool IsTopNode(const TTreeNode* Node) const;
  // The account of a drop on Target: the default one for the collected addresses.
  int32_t DropAccount(const TTreeNode* Target) const;
  TContact* NodeContact(const TTreeNode* Node) const;
  QString CellText(const TTreeNode& Node, int Column) const;
  void StartRefreshes();
  void CreateAddNewRow();
  void ConnectEditing();
  void PlaceAddNewTree();
  void NewAddNewContact();
  std::shared_ptr<TVTCustomEditor> ContactsVTCreateEditor(TNodeTree& Tree, const QModelIndex& Index);
  void ContactsVTNewData(bool AddNew, int64_t idContact, int Column, const QVariant& Data, bool WithEnter);
  // Moves the new-contact row's edit to the next or previous visible column.
  void AddNewTab(bool Back);
  int32_t ColumnField(bool AddNew, int Column) const;
  // Scrolls the list's row into view below the new-contact row.
  void ScrollBelowAddNew(const QModelIndex& Index);
  // The list's and the new-contact row's own keys; true when the key was used.
  bool ContactsKey(QObject* Watched, QKeyEvent* Key);

  void CreatePreview();
  void CreatePaneTabs();
  // The attachment frames, the related items, the tab and tag buttons for the shown contact.
  void LoadPanePages(TContact* Contact);
  bool FLinksPending = false;
  // The photo menu's texts for the mode.
  void PhotoMenuTexts();
  // A new or cleared photo reaches the list and the avatars.
  void PhotoStored(TContact& Contact);
  // Shows the shown contact on the pane's page for the mode: the card or the grid.
  void ShowPane();
  void CreateCard();
  // A box painting the shown contact's round avatar, faded while the pointer is over it.
  QWidget* MakeAvatarBox(QWidget* Parent);
  QWidget* CardRow(QWidget* Section, int Index, int32_t idField, const QString& Caption);
  QWidget* AddCardSection(const char* Name, int Caption);
  void ColourCardCaptions();
  // The names section (Names) or the internet section: a formatted-text row per filled field.
  void BuildCardTexts(TContact& Contact, int Section, bool Names);
  // Rows from Count on are not needed for this contact; a section without rows hides.
  void HideCardRowsFrom(int Section, int Count);
  void BuildCardPhones(TContact& Contact);
  void BuildCardAddresses(TContact& Contact);
  void BuildCardOther(TContact& Contact);
  void BuildCardMembership(TContact& Contact);
  QWidget* CardValueControl(TContact& Contact, const TContactField& Field, QWidget* Row);
  TTagEditFrame* CardTextFrame(QWidget* Row, const QString& Html, bool Tags);
  // Writes a card value to the shown contact; building the card is no edit.
  void WriteCardValue(int32_t idField, bool Html, const QString& Value);
  // The card's own events: values left, yes/no switched, captions copied, the box resized.
  bool CardEvent(QObject* Watched, QEvent* Event);
  // Enter and Down move from a card's text value to the next, Up to the one before; false when
  // From is none of them.
  bool CardStep(QWidget* From, int Step);
  // Writes the value of the card control Widget (or of the text frame holding it); its field id,
  // 0 for none.
  int32_t CommitCardValue(QWidget* Widget);
  void FitPhoneEdit(QWidget* Row);
  // The map button of an address block shows while some part of it holds text.
  void UpdateMapButton(int32_t idBlock);
  int CardRowHeight() const;
  int FCardBuilds = 0;
  int64_t FCardBuiltID = 0;
  qint64 FCardBuiltAt = 0;
  TContact* ShownContact() const;
  // A value of an address block's part typed in the grid.
  void PartEditEnd(int32_t idPart, const QString& Value);
  // Writes Value to the shown contact's field and stores it, or asks before an emptied
  // contact goes.
  void WriteShownField(int32_t idField, bool Html, const QString& Value);
  // -1: nothing shown yet, so that the first fill always builds the pane.
  int64_t FShownID = -1;
  bool FUpdatingContact = false;
  // The grid row typed into and not yet written.
  int FEditedRow = -1;
  bool FNotesEdited = false;
  // Writes what was typed in the grid's row and the notes to the shown contact.
  void FlushPreview();
  // The card's date rows keep their reminders for the dates they show.
  void StoreNewReminders();

  TDB& FDB;
  std::unique_ptr<TAccountList> FAccounts;
  std::unique_ptr<TContactView> FContView;
  std::unique_ptr<TGroupView> FGrView;
  std::unique_ptr<TContactList> FCollAdrs;
  std::unique_ptr<TContactList> FCollAdrGroups;
  // The saved column filters, one per group, named by the group's id ("0" for none).
  std::unique_ptr<TTemplateList> FSavedFilters;
  std::unique_ptr<TTemplateList> FViewTemplates;
  // The saved view in use: 0 none, -1 a view customised by hand.
  int32_t FCurCustTemplateID = 0;
  TContactsFilter FFilter;
  bool FCancelSearch = false;
  bool FGroupsLoading = false;
  bool FGroupActive = false;
  bool FKeepSelected = false;
  bool FRefreshQueued = false;
  int FFillsDone = 0;
  int FGroupRefreshes = 0;
  int FFullLoads = 0;
  int FTreeFills = 0;
  bool FMergePending = false;
  // The fill under way lists a refresh's merge: the pane is built again only when it says so.
  bool FMergeFill = false;
  // Set by Add: the next contact a refresh brings in is the one the editor stored, and is selected.
  bool FSelectAdded = false;
  bool FMergeRebuildsPane = false;
  // Field definitions changed in the vault: the lists read them again at the next fill.
  bool FFieldDefsChanged = false;
  void RefreshGroupList();
  // The fill under way: the source list, the next contact and what was listed.
  TContactList* FFillSource = nullptr;
  // The source's contacts in the list's order, kept until the source is read again or the sort
  // changes: a fill lists them in order and sorts nothing per keystroke.
  std::vector<TContact*> FSorted;
  QString FSortedFor;
  // The find texts are made ahead, a slice of the contacts at a time while the window is idle.
  QTimer* FKeepTextsTimer;
  int FTextsKept = 0;
  void SortSource();
  QString SortedForKey() const;
  // A contact just stored from the new-contact row joins the list where the order puts it,
  // focused, without a fill; false when the list must be filled again for it.
  bool ShowCommitted(TContact* Stored);
  // The row of the first listed contact: below the new-contact row when the list holds it.
  int FirstListedRow() const;
  // A refresh's merge into the list on screen moves, adds and drops only the rows of the contacts
  // it changed, while the kept order and the listed rows still match the list and the tree.
  struct TMergeInPlace
  {
    std::vector<int64_t> IDs;
    QSet<int64_t> Selected;
    int64_t Current = 0;
  };
  bool CanMergeInPlace(const TContactList& List) const;
  void TakeOutForMerge(TContactList& List, const TZELKItemList& Changed, const QStringList& Gone,
                       TMergeInPlace& Merge);
  void PutBackAfterMerge(TContactList& List, const TMergeInPlace& Merge);
  // The chosen group's saved column filter becomes the filter list, while there is one.
  void LoadGroupFilter();
  void KeepFindTexts();
  // What the fills of recent find texts listed, newest last, while only the find text changes:
  // a text typed on, or taken back to one found before, tests the contacts of the smallest list
  // it narrows instead of every contact.
  struct TFoundKept
  {
    QString Text;
    std::vector<TContact*> Listed;
  };
  static constexpr size_t KeptFinds = 32;
  std::vector<TFoundKept> FFound;
  // The find field the kept finds searched.
  int32_t FFoundField = 0;
  bool KeptFound(const QString& Text, std::vector<TContact*>& Candidates) const;
  void KeepFound(const QString& Text, const std::vector<TContact*>& Listed);
  // Whether every request since the last fill began came from the find box, and whether the
  // fill under way was so asked for.
  bool FOnlyFindAsked = false;
  bool FFillForFind = false;
  // The fill's find text and, when it starts from a kept list, that list.
  QString FFillText;
  bool FFillFromKept = false;
  std::vector<TContact*> FCandidates;
  int FFillNext = 0;
  std::vector<TContact*> FListed;
  QElapsedTimer FSincePause;
  int FScrollOffset = 0;
  QStringList FContSelectedID;
  QStringList FGrSelectedID;
  QHash<int64_t, int> FItemCounts;
  QHash<int64_t, QImage> FThumbnails;
  QHash<QPair<int64_t, int32_t>, QString> FUserNames;
  std::unique_ptr<TContactList> FAddNewList;
  TVTEditDelegate* FAddNewDelegate = nullptr;
  int FAddNewEditColumn = -1;
  int64_t FJustCommitedID = 0;
  QString FTyped;
  QElapsedTimer FSinceTyped;
  // Since a row of the groups tree was last opened or closed.
  QElapsedTimer FSinceExpand;
};
