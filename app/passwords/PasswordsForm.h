#pragma once

#include "app/passwords/PassEntryFilter.h"
#include "foundation/core/DateTime.h"
#include "foundation/ui/ItemDropTree.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/SyncForm.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

class QLabel;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class TDB;
class TKeysWaiting;
class TMySearchEdit;
class TPassEntry;
class TPassEntryList;
class TPassEntryView;
class TPassFindFilters;
class TLetterBar;
class TPassEntryHints;
class TPassEntryTags;
class TPassGroup;
class TPassGroupList;
class TPassGroupView;
class TVTEditDelegate;
class TZELKItem;
class TZELKItemList;

// The group tree: it takes entries dragged from the entry list besides its own rows.
using TPassGroupsTree = TItemDropTree;

// The passwords module view: the group tree at the left, the entries of the chosen group as a
// table or a list of two-line rows with a quick-add row over their top, and the preview pane.
// The main window docks it and talks to it through the module-view operations.
class TPasswordsForm : public TSyncForm
{
  Q_OBJECT

public:
  // Node kinds of the entry list and the group tree.
  static constexpr uint8_t AddNewKind = 1;
  static constexpr uint8_t AddNewEditKind = 2;
  static constexpr uint8_t AddGroupKind = 100;
  // The three layouts, numbered as the layout menu items' help contexts.
  enum TLayout
  {
    lyDetailsBelow = 0,
    lyDetailsRight = 1,
    lyList = 2
  };

  explicit TPasswordsForm(TDB& DB, QWidget* parent = nullptr);
  ~TPasswordsForm() override;

  // Module-view operations.
  void LanguageChanged() override;
  TUndoStack* GetUndoStack() override;
  void UpdateData() override;
  void SaveData() override;
  void SelectRecord(const QString& Params, int64_t idItem) override;
  QString GetSelection(bool ForEdit) override;
  QString GetDisplayed() override;
  bool ViewIsCustomized() override;
  // The bar over the view that says private items are hidden, with a link that shows them.
  void UpdateCustomizedPnl() override;
  void UpdateColors() override;
  void AddTag(const QString& TagName) override;

  // The central list update: the entries of the focused group, the quick-add row, the sort,
  // the selection (IDs, else the remembered entry, else the first).
  void UpdatePassEntries(const QString& IDs, bool KeepSelected);
  // Rebuilds the group tree.
  void UpdateGroups();
  // The columns of the focused group's layout.
  void UpdatePassEntryFields();
  void UpdatePassSplit();
  TLayout Layout() const;
  // Saves the view, switches the layout and shows the entries in it.
  void SetLayout(TLayout Value);
  TPassEntry* GetSelected() const;
  // None for the all-entries node, the add-group row or no focus.
  TPassGroup* GetSelectedGroup() const;
  QString GetPassSelection(bool ForEdit) const;
  QString GetGroupsSelection() const;
  // The entry rows, the quick-add row left out.
  int GetPassCount() const;
  void UpdateStatusBar();
  // The status bar texts: panel 1 holds the item counts.
  std::function<void(int Panel, const QString& Text)> OnStatusText;

  // Group tree.
  // The entry count shown after a node's caption; empty for 0, the add-group row and with
  // ShowCount off.
  QString GroupCountText(const TTreeNode& Node);
  // Reads the entry counts of the group rows in sight ahead of their first paint, keeping a
  // waiting report's window painted between them.
  void CountShownGroups();
  void GroupsVTAddNewData(const QString& Text);
  void GroupsVTNewData(TPassGroup& Group, const QString& Text);
  bool GroupsDragAllowed(QObject* Source, TTreeNode* Target, TDropMode Mode);
  void GroupsDropGroups(TDropMode Mode, TTreeNode* Target);
  void GroupsDropEntries(TTreeNode* Target, bool Copy);
  // Name (3), last changed (2), created (4): a second choice of the same reverses it; 0 is
  // the custom order.
  void SetGroupSort(int32_t Field);
  int32_t GroupSort() const;
  // Starts typing a new group's name into the add-group row.
  void EditAddGroupRow();
  // A new group under the focused one, through the group dialog; nothing stays when it is
  // cancelled.
  void AddGroupMIClick();
  // Toggle: the group tree is hidden or shown again (the setting follows); without, the tree
  // takes the setting.
  void HideGrSBClick(bool Toggle);
  // The dialog of a group; true when the user confirmed it.
  std::function<bool(TPassGroup& Group)> OnEditGroup;
  // The view's commands take their keys from the shortcut settings.
  void UpdateShortCuts();

  // Entry list.
  // The text a cell shows: masked values as bullets unless ShowPassField is on.
  QString CellText(const TTreeNode& Node, int Column) const;
  bool CellEditable(const TTreeNode& Node, int Column) const;
  // A value typed into a cell of the list or the quick-add row.
  void PassEntriesVTNewData(TNodeTree& Tree, const TTreeNode& Node, int Column, const QString& Text, bool WithEnter);
  // Starts editing the quick-add row's cell of the column (the title in the list layout).
  void EditAddNewRow(int Column = -1);
  // Stores the entry of the quick-add row when it was changed (Cancel: drops it), adds it to
  // the focused group and shows it selected.
  void CommitAddNew(bool Cancel);
  TPassEntry* AddNewEntry() const;
  // A double click on a user name or password with a value copies it (the clipboard is then
  // cleared after a while); elsewhere on an entry it opens the entry, on the quick-add row it
  // starts typing there.
  void PassEntriesVTDblClick(const QModelIndex& Index);
  // The entry's editor window; none: nothing opens.
  std::function<void(TPassEntry& Entry)> OnEditEntry;
  // A value was copied: the main window starts emptying the clipboard after the set delay.
  std::function<void()> OnStartClearClipboard;
  // Rows dropped inside the list: the list keeps its custom order from then on.
  void PassEntriesDrop(TDropMode Mode, TTreeNode* Target);
  void SetFindText(const QString& Text);
  // The find box's typed text is searched now if its search still waits for the keys queued
  // with it.
  void FlushFindText();
  // Whether a key newer than the find box's last one waits to be taken: the search of a typed
  // text stops as soon as one does, leaves the list as it was, and the text the newer keys make
  // is searched once they are in. By default the keys pressed in the form's window (none
  // without an X display); tests give their own.
  std::function<bool()> NewerKeyWaiting;
  // Whether the find box's last key is known to be the last one pressed: its text is then
  // searched as the key is taken, with no keys queued with it to wait for. By default what the
  // form's window hears of the keys (never without an X display); tests give their own.
  std::function<bool()> KeyTakenAlone;
  // The find text, tag, date and attachments filters the list update applies.
  TPassEntryFilter& Filter() { return FFilter; }
  // The column menu's choice: shows or hides a field's column and keeps that in the group's
  // layout.
  void SetColumnShown(int32_t idField, bool Shown);
  // The focused group's columns go back to the program's default layout.
  void ResetColumns();
  // The column chooser on the focused group's columns; on OK they are stored and shown anew.
  void CustomizeColumns();
  // The current columns (shown, width, order, sort) become those of the group (0: the
  // all-entries node), or of every group and the all-entries node but the focused one when
  // idGroup is -1.
  void ApplyColumnsTo(int64_t idGroup);
  // The columns were changed elsewhere: the list shows them anew.
  void ColumnsChanged();
  // Entry counts after the groups' names shown or not.
  void ShowNumberExecute();

  // Changes made elsewhere: a database event, then the merge of what changed. On a server's
  // vault the lists are compared with the stored rows off the main thread, and the merge
  // follows when the comparison has a result (SyncThreadEvent).
  void DBEvent(const QString& Name);
  void RefreshGroups();
  void RefreshEntries();

  TPassEntryView& PassView() const { return *FPassView; }
  TPassGroupView& GrView() const { return *FGrView; }
  TPassEntryList& PassEntries() const;

  TPassGroupsTree* GroupsVT;
  TNodeTree* PassEntriesVT;
  TNodeTree* PassEntriesAddNewVT;
  TMySearchEdit* FindCB;
  QWidget* ListsPan;
  QWidget* PassEntriesPan;
  QWidget* PreviewPnl;
  QSplitter* Splitter1;
  QSplitter* Splitter2;
  QToolButton* ListSortBtn;
  QWidget* CustomizedPnl;
  QLabel* CustomizedLbl;
  QToolButton* CustHideBtn;
  // The find box's field and history menu, the filter menu and the sort menu.
  TPassFindFilters* FindFilters = nullptr;
  // The list's hover hints.
  TPassEntryHints* EntryHints = nullptr;
  // The tags of the selected entries: the entry menu's tags submenu and the tag keys.
  TPassEntryTags* EntryTags = nullptr;
  // The letter index right of the list and its splitter.
  QSplitter* Splitter3;
  TLetterBar* LetterBar;
  // Jumps to the first entry at or after the letter in the list's order.
  void OnLetterBtnClick(QChar Letter);

signals:
  // The form has translated itself: the menus and tool bar built in code take their texts anew.
  void LanguageSwitched();
  // The group tree was hidden (true) or shown again.
  void GroupsHiddenChanged(bool Hidden);

protected:
  bool event(QEvent* Event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The form's widgets and their hooks, top to bottom, in the order they join the focus chain.
  void CreateControls();
  // The customised-view bar (hidden until UpdateCustomizedPnl shows it): its link shows the
  // private items again, its button hides the bar for the run.
  void CreateCustomizedBar(QVBoxLayout& FormLayout);
  void CreateFindBox(QVBoxLayout& FormLayout);
  // The lists beside the preview, the group tree beside the entries' pane.
  void CreatePanes(QVBoxLayout& FormLayout);
  // The entry list with the letter bar beside it.
  void CreateEntryList();
  // The quick-add row, a one-row list laid over the entry list's top (PlaceAddNewTree).
  void CreateAddNewRow();
  void CreateListSortButton();
  // The group tree's texts, order, editing and its in-place editors.
  void ConnectGroupTreeModel();
  // Focus, clicks, expanding and drag and drop in the group tree.
  void ConnectGroupTreeEvents();
  // The texts, order and in-place editors of the entry list and the quick-add row.
  void ConnectEntryListModels();
  // Drops, the quick-add row's Escape, selection and focus, clicks and the header's moves.
  void ConnectEntryListEvents();
  // The customised-view bar's link: private items show again.
  void ShowPrivateItems();
  void NewAddNewEntry();
  void PlaceAddNewTree();
  bool EntryMatches(TPassEntry& Entry, const QStringList& Members, bool KeepSelected) const;
  void GroupFocusChanged();
  TPassGroup* NodeGroup(const TTreeNode* Node) const;
  TPassEntry* NodeEntry(const TTreeNode* Node) const;
  void StoreColumns();
  // The widths (or the preview's height) of the layout, for the next start.
  void StoreSplit();

  TDB& FDB;
  std::unique_ptr<TPassEntryView> FPassView;
  std::unique_ptr<TPassGroupView> FGrView;
  std::unique_ptr<TPassEntryList> FAddNewList;
  TVTEditDelegate* FGroupsDelegate;
  TVTEditDelegate* FEntriesDelegate;
  TVTEditDelegate* FAddNewDelegate;
  bool FGroupsLoading = false;
  bool FGroupActive = false;
  bool FFieldsChanged = true;
  bool FSplitPlaced = false;
  int FAddNewEditColumn = -1;
  int64_t FJustCommitedID = 0;
  int64_t FLastGroupID = 0;
  // Where the record of the items this process writes stood when the entries were last read
  // or brought up to date (TChangedItems).
  uint64_t FEntriesMark = 0;
  // The clock's time then: rows stored later carry a later last change.
  TDateTime FEntriesLooked;
  // How many transactions had changed which entries the list shows other than by a fresh last
  // change (EntrySetChanges), read before the rows; -1 when the vault keeps no such record.
  int FEntrySetChanges = -1;
  // The three above were taken as the view was made, when a thread began reading the entries'
  // rows ahead: the first UpdateData takes both.
  bool FEntriesReadAhead = false;
  // Takes the three above, now.
  void MarkEntriesLooked();
  // The entries changed and gone since then, as ids.
  std::pair<QStringList, QStringList> EntryChanges();
  bool ServerVault() const;
  // The changed items (read by their ids unless Loaded holds them) and the gone ones join the
  // lists and their rows.
  void MergeEntries(const QStringList& Changed, const QStringList& Gone, const std::vector<TZELKItem*>* Loaded);
  void MergeGroups(const QStringList& Changed, const QStringList& Gone, const TPassGroupList* Loaded);
  // The results of the background refreshes of the lists, merged; and the refreshes dropped.
  void TakeRefreshes();
  void CancelRefreshes();
  // The next entries of the background refresh's result, as many as move their own rows: a pass
  // of the event loop each, until none is left and the refresh is freed.
  void MergeNextEntries();
  // The entries of the refresh's result merged so far.
  QSet<int64_t> FMergedEntries;
  QHash<int64_t, int> FItemCounts;
  // A paint left counts out while the list was read; the tree is painted again afterwards.
  bool FCountsDeferred = false;
  QStringList FPassSelectedID;
  QStringList FGrSelectedID;
  TPassEntryFilter FFilter;
  // Every entry's place in the view's order, by its index in the list, kept while only the find
  // text changes: a keystroke puts the entries it keeps in order by their places instead of
  // comparing their texts again. Any other update of the list forgets it.
  std::vector<int> FPlaces;
  bool FFindOnly = false;
  // The entry rows' count while an update knows it (-1 otherwise): the status bar, the find
  // box's count and each selection change of the update would count the rows again.
  int FPassCountKnown = -1;
  // Fills FPlaces from the whole list.
  void PlaceEntries();
  // Orders the entries of new rows as the rows' sort does, keeping a waiting report painted.
  void SortShownEntries(std::vector<TPassEntry*>& Shown);
  // The find text of the last list update, and which entries of the list (by index) it showed;
  // empty when the rows hold more than the text finds (pasted entries kept in sight) or the
  // list changed since.
  QString FShownFindText;
  std::vector<bool> FShownEntries;
  // Of those not shown, the entries the update left out unread (TPassEntryFilter::LeftOut).
  std::vector<bool> FLeftOutEntries;
  // What the last few whole searches of other find texts showed over the list as it is (the
  // same entries and texts, group and filters), the latest last: a text searched again, as
  // keys taken back give, shows what it showed then without a search. Any update of the list
  // other than its find text forgets them, as a merge of changed entries does.
  struct TFoundBefore
  {
    QString FindText;
    std::pair<uint64_t, uint64_t> Reading;
    std::vector<bool> Shown;
  };
  std::vector<TFoundBefore> FFoundBefore;
  // Selects the rows of FPassSelectedID's entries among Shown, whose rows were just added from
  // row FirstRow on, and focuses the first of them.
  void SelectShownRows(const std::vector<TPassEntry*>& Shown, size_t FirstRow);
  // The last update's search kept among them when nothing was left out of it.
  void RememberFound(std::pair<uint64_t, uint64_t> Reading);
  // The rows of the changed entries (ids) brought up to date in place, without a rebuild;
  // RowsGone: the rows of deleted entries went before.
  void MergeEntryRows(const QStringList& Changed, bool RowsGone);
  // Focuses the remembered entry's row, else the first entry's. Given the entries whose rows
  // were just added from row FirstRow on, the remembered entry is looked for among them: its
  // id would be looked up in an index of every row's id, built anew after each refill.
  void FocusFirstEntry(const std::vector<TPassEntry*>* Shown = nullptr, size_t FirstRow = 0);
  // Once the list is read, the entries' texts are kept for the search a slice at a time
  // whenever the interface is idle, so that the first keystroke does not read all of them;
  // FTextsKept counts the entries of the list done.
  QTimer* FKeepTextsTimer = nullptr;
  // The search of the find box's typed text, waiting for the keys queued with it; FFindTyped
  // marks a text change the user made, which textEdited reports before textChanged.
  QTimer* FFindTimer = nullptr;
  bool FFindTyped = false;
  // Searches the find box's typed text, a search a newer key may stop.
  void SearchTypedText();
  // A text typed since the last search stopped: its search may stop for a newer key
  // (FSearchMayStop while it runs). A stopped search is run again, to its end, unless a newer
  // typed text comes first.
  bool FFindStoppable = false;
  bool FSearchMayStop = false;
  // The key presses of the form's window heard beside the program (NewerKeyWaiting), and the
  // time of the find box's last key.
  std::unique_ptr<TKeysWaiting> FKeysWaiting;
  quintptr FKeysWaitingWindow = 0;
  quint64 FLastFindKey = 0;
  void WatchKeys();
  int FTextsKept = 0;
  void KeepFindTexts();
  // The notes' plain texts are made by worker threads once the list is shown; until they are,
  // and while entries' search texts are not read yet, a search leaves those entries out
  // (FShownPartly, TPassEntryFilter::SetSkipWaiting). This timer starts the workers, waits for
  // their end, reads the texts left in slices and searches the whole list again, then reads
  // ahead for the find box.
  QTimer* FPlainTextsTimer = nullptr;
  bool FShownPartly = false;
  // The list was read and its workers are still to start.
  bool FPlainTextsToMake = false;
  // The search after that: every entry is looked at, whatever it costs.
  bool FFindAll = false;
  void PlainTextsTick();
  // After the matching of a list update: whether it left entries out (FShownPartly), or
  // stopped at the rows in sight (StoppedAtScreen).
  void NoteShownPartly(bool StoppedAtScreen);
  // How many rows a list scrolled to ScrollOffset needs to fill its viewport and the next one.
  int RowsInSight(int ScrollOffset) const;
};
