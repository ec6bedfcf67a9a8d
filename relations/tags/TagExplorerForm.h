#pragma once

#include "foundation/core/ItemType.h"
#include "foundation/ui/AppWindowForm.h"
#include "model/items/TagStore.h"
#include "relations/report/TableReport.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TDB;
class TMySearchEdit;
class TNodeTree;
class TSearchView;
struct TTreeNode;
class TZELKItem;
class TZELKItemList;

// The layout of the tag explorer's window.
struct TTagExplorerLayout
{
  QRect Bounds;
  bool Maximized = false;
  int PanelWidth = 0;
  int NameWidth = -1;
  int CountWidth = -1;
  bool CountFirst = false;
  int Sort = 0;  // 0 none; column + 1 ascending; -(column + 1) descending
};

// Every tag of the vault with the number of items that carry it, and the items of the tags the
// user selects, of every kind the vault offers: filtered by text or colour, searched, limited to
// one module, opened, shown in their module, deleted and printed; tags are added, changed and
// deleted here too. One window at most, freed when it closes or the vault closes.
class TTagExplorerForm : public TAppWindowForm
{
  Q_OBJECT

public:
  // The parent id its views store their column settings under, apart from every other window.
  static constexpr int64_t ExplorerParent = -5;
  static constexpr int TagColumn = 0;
  static constexpr int CountColumn = 1;
  // The role of a tag row's name.
  static constexpr int TagRole = Qt::UserRole;
  // The kinds the explorer lists.
  static constexpr TItemType ListedTypes[] = {itContact, itContGroup, itNote, itTask, itToDo, itMessage, itPassEntry};
  // The window's layout, kept for the program run.
  static inline TTagExplorerLayout Layout;

  explicit TTagExplorerForm(TDB& DB);
  ~TTagExplorerForm() override;

  void LanguageChanged() override;

  // The vault password, asked before the explorer opens while a module hides private items;
  // the main window answers. Open and Go to reach the main window through ItemEditors.h.
  static inline std::function<bool()> CheckPassword;
  // Shows the report of the item list; the print preview unless a test puts another here.
  static inline std::function<void(QWidget* Owner, const TTableReport& Report)> ShowReport;

  QString FCurrentTag;
  QString FCurrentItemTags;
  TTagCountList FTags;  // sorted without regard to case
  QStringList FItems;   // the ids found for the selected tags, sorted, each once
  int64_t SelectedID = 0;
  bool FCancelSearch = false;
  bool FActivated = false;
  TZELKItem* FItem = nullptr;
  float FK = 0;  // the tag panel's share of the width
  bool FLoading = false;
  bool FTagsLoading = false;
  bool FClosing = false;
  bool FSearchInItems = false;

  QComboBox* ByColorCB = nullptr;
  QTreeWidget* TagsVT = nullptr;
  QPushButton* AddBtn = nullptr;
  QPushButton* EditBtn = nullptr;
  QPushButton* DelBtn = nullptr;
  QSplitter* Splitter1 = nullptr;
  QComboBox* ModulesCB = nullptr;
  TNodeTree* ItemsVT = nullptr;
  QLabel* LoadingLbl = nullptr;
  QComboBox* SearchInCB = nullptr;
  TMySearchEdit* TagFilterEd = nullptr;
  QMenu* FieldsPM = nullptr;  // the item list's header menu: its columns
  QMenu* ItemsPM = nullptr;
  QAction* DetailsMI = nullptr;
  QAction* GoToItemMI = nullptr;
  QAction* DeleteMI = nullptr;
  QAction* PrintMI = nullptr;
  QMenu* TagsPM = nullptr;
  QAction* TagAddMI = nullptr;
  QAction* TagPropMI = nullptr;
  QAction* TagDeleteMI = nullptr;
  QTimer* UpdateTimer = nullptr;
  int UpdateTimerTag = 0;  // 1 everything, 0 the items only
  // Milliseconds of searching between two looks at the user's input (tests shorten it).
  int FProcessEvery = 500;

  // The three refreshes: the tag list (focusing Focus when given), the items of the selected
  // tags, the colour filter's lines.
  void UpdateTags(const QString& Focus = QString());
  void UpdateItems(bool ReloadLists, bool KeepSelected, bool RebuildColumns);
  void UpdateColors() override;
  void UpdateTimerTimer();

  TSearchView& GetAllItemsView();
  QString GetAllItemsFieldName(int32_t id);
  QString GetAllItemsFieldText(TZELKItem& Item, int32_t id);
  TReportCell GetTableItemText(const QModelIndex& Row, int Column);
  // The loaded item of an id, none for a kind the explorer does not list.
  TZELKItem* GetItem(int64_t ID);

  // The hint over an item row: its text, every masked value left out.
  QString ItemHintText(int64_t ID);

  // What an empty list says when the search text found nothing there; empty otherwise.
  QString TagsEmptyText() const;
  QString ItemsEmptyText() const;

  QStringList SelectedTags() const;
  QTreeWidgetItem* TagRow(const QString& Tag) const;
  // Re-runs the text and colour filters over the tag rows.
  void MeasureTags();

  void TagsPMPopup();
  void TagAddMIClick();
  void TagPropMIClick();
  void TagDeleteMIClick();
  void FieldsPMPopup();
  // Shows or hides the column.
  void FieldsPMClick(int Column);
  void ItemsPMPopup();
  void DetailsMIClick();
  void GoToItemMIClick();
  void DeleteMIClick();
  void PrintMIClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  // The steps of building the window.
  void CreateSearchBar();
  void CreateTagPanel();
  void CreateItemPanel();
  void ArrangePanels();
  void CreateMenus();
  void BindItemModel();
  void ConnectTagList();
  void ConnectCommands();
  void ConnectFilters();

  void Search(bool KeepSelected);
  void UpdateAllItemsViewColumns();
  void TagsFocusChanged();
  void StoreItemColumns();
  TTreeNode* FocusedItemNode() const;
  TZELKItem* NodeItem(const TTreeNode* Node) const;
  bool ItemOfModule(int64_t ID) const;
  // An empty list of the kind (an item type, or the collected addresses); none for other kinds.
  std::unique_ptr<TZELKItemList> MakeList(int Key);
  void ProcessMessages();
  void RememberBounds();

  TDB& FDB;
  std::unique_ptr<TSearchView> FAllItemsView;
  std::map<int, std::unique_ptr<TZELKItemList>> FLists;  // by item type, loaded with FItems
  int FButtonHeight = 0;
  bool FUpdatePending = false;
  int FTagsColumn = -1;
  class QStyledItemDelegate* FTagsDelegate = nullptr;
  int64_t FHintID = 0;
  QString FHintText;
};

// The explorer while it exists.
TTagExplorerForm* TagExplorer();
// Shows the explorer for an item's tags (comma text), with CurrentTag selected; Item may be
// none. The first call creates it (after the vault password when a module hides private
// items) and has it freed before the vault closes.
void ShowTagExplorer(TDB& DB, const QString& ItemTags, const QString& CurrentTag, TZELKItem* Item);
void DoneTagExplorer();
