#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "relations/links/MailSearch.h"
#include "relations/links/RelatedItems.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class QTreeWidget;
class TAllItemsColumns;
class TAllItemsTree;
class TMessageList;
class TPassEntryList;
class TTaskList;
class TToDoList;
class TZELKItemList;
class TTableReport;
class TView;
class TZELKTabControl;
class TZELKTabImageList;
class TZELKItem;

// The related items of one item, on a page of its editor or card: the items it links to and the
// items that link to it, by module on tabs at the left, with a search box, the columns of lists
// of any kind and the commands on them (open, show in its module, link through the item picker,
// create a related item, remove a link, hide completed items). Kinds of this edition: password
// entries; the lists of other kinds join with their modules.
class TLinksFrame : public QWidget
{
  Q_OBJECT

public:
  // A long fill lets the window work every 250 rows once this many milliseconds passed.
  static inline int FillYieldMs = 500;

  explicit TLinksFrame(QWidget* Parent = nullptr);
  ~TLinksFrame() override;

  // Shows the items related to Item (may be null: nothing). With StoreInDB link changes are
  // stored at once; without, they stay in the item for its editor to store.
  void Load(TZELKItem* Item, const QString& Emails, bool StoreInDB, bool StartMailSearch);
  // Stores the header's layout and releases the lists; the frame shows nothing until the next
  // Load. A fill in progress stops.
  void Done();

  void LanguageChanged();
  void SetReadOnly(bool Value);
  // The related items of every module.
  int Count() const;
  const TRelatedIDs& RelatedIDs() const { return FIDs; }
  // Whether the mail search of the item's addresses runs; the messages it found when it ended
  // (they join the list with the mail module's list).
  bool MailSearching() const { return FMailSearch != nullptr; }
  const std::vector<TMessageInfo>& FoundMessages() const { return FFoundMessages; }
  // The module of the tab shown: 0 all items, 1-6 a module, 7 the trash.
  int TabModule() const;
  void SelectModuleTab(int Module);

  // The commands.
  void DetailsBtnClick();
  void GoToItemBtnClick();
  void AddBtnClick();
  void NewItemClick(int ItemType);
  // Removes the explicit links of the selected rows (text links stay) and refreshes.
  void DeleteLinkSelected();
  // Deletes the selected items themselves after a question; refused as a whole when any of them
  // is read-only. This vault keeps no trash: they are removed for good.
  void DeleteMIClick();
  void HideCompletedMIClick();
  // The list as a table report in the print preview; nothing without rows.
  void PrintListMIClick();
  void ResultsPMPopup();
  void CreatePMPopup();
  void UpdateButtons();

  // What the host does to open the selected items and to show one in its module; by default the
  // main window's editors and views. Both stay disabled for kinds without an editor.
  std::function<void(const QList<int64_t>& IDs)> OnOpenItems;
  std::function<void(int64_t idItem)> OnGoToItem;
  // Creates a new item of a type modally: true when the user stored it, its link in
  // LastStoredItemLink. By default the main window's editor of that type.
  std::function<bool(int ItemType)> OnCreateItem;
  // The picker Add runs: true on OK, with the chosen links one per line. By default the item
  // picker at the current tab's module.
  std::function<bool(QString& Links, int Module)> OnSelectLinks;
  // Shows a printed list; by default the print preview.
  std::function<void(const TTableReport& Report)> OnPrintList;
  // The counts changed (after each fill): hosts show them in their tab's caption.
  std::function<void()> OnCountChanged;
  // The user added or removed a link of the item: without StoreInDB the item now holds a change
  // its editor has to store.
  std::function<void()> OnLinksChanged;

  QToolButton* DetailsBtn;
  QToolButton* GoToItemBtn;
  QToolButton* AddBtn;
  QToolButton* CreateBtn;
  QMenu* CreatePM;
  QLineEdit* FindEd;
  QLabel* CountLab;
  TZELKTabControl* ZELKTabControl;
  QTreeWidget* ItemsVT;
  TAllItemsTree* Tree = nullptr;
  QMenu* ResultsPM;
  QAction* OpenMI;
  QAction* GoToMI;
  QAction* AddNewMI;
  QAction* DeleteMI;
  QAction* DeleteLinkMI;
  QAction* HideCompletedMI;
  QAction* PrintListMI;
  QTimer* SearchTimer;

protected:
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QList<int64_t> SelectedIDs() const;
  bool SelectionEditable() const;
  void LoadItems(bool StartMailSearch = false);
  void StartMail(bool StartMailSearch);
  void StopMailSearch();
  void MailSearchFinished();
  void UpdateItems();
  void UpdateCount();
  void UpdateCaption();
  void ArrangeTabs();
  void TabChanged();
  int TabStripWidth() const;
  TView& ViewOfModule(int Module);
  QList<TZELKItem*> Candidates(const QString& Search);
  void AddLinks(const QStringList& Links);
  void SearchTimerTimer();
  // The lists of related items in their order: events, to-dos, entries (those loaded), then
  // the messages of the item's addresses once found.
  std::vector<TZELKItemList*> Lists() const;
  void FreeLists();
  TZELKItem* FindListed(int64_t ID) const;

  TZELKItem* FItem = nullptr;
  QString FEmails;
  bool FStoreInDB = false;
  bool FReadOnly = false;
  TRelatedIDs FIDs;
  // The search of the messages of FEmails; freed (stopped) with every reload and by Done.
  std::unique_ptr<TMailSearchThread> FMailSearch;
  std::vector<TMessageInfo> FFoundMessages;
  int64_t FMailCount = 0;
  THideCompleted FHideCompleted;
  // The related items listed, by kind, while its module is offered.
  std::unique_ptr<TTaskList> FTasks;
  std::unique_ptr<TToDoList> FToDos;
  std::unique_ptr<TPassEntryList> FPasswords;
  // The messages the mail search found, listed under the mail tab.
  std::unique_ptr<TMessageList> FMessages;
  std::unique_ptr<TAllItemsColumns> FColumns;
  TView* FView = nullptr;
  int FCount = 0;
  int FCounts[8] = {};
  bool FLoading = false;
  bool FCancelSearch = false;
  // Changes whenever the lists are freed: a fill that yielded stops when it changed meanwhile.
  quint64 FGeneration = 0;
  uint8_t FWaitCount = 0;
  int FLastTab = 0;
  std::unique_ptr<TZELKTabImageList> FTabImages;
};
