#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TAllItemsColumns;
class TAllItemsTree;
class TDB;
class TPassEntryList;
class TPassGroupList;
class TTaskList;
class TNoteList;
class TView;
class TZELKItem;

// Picks items of any kind to link to: on the left a look-in tree narrows the search to a module
// and a folder of it (a password group), on the right the matching items with their columns,
// filtered by a search text. Kinds of this edition: password entries in their groups; the other
// modules join the tree with their lists.
class TSelLinksDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // Rows a link into text takes at most.
  static constexpr int MaxTextLinks = 10;

  TSelLinksDialog(QWidget* owner, TDB& db);
  ~TSelLinksDialog() override;

  // The module of the focused look-in node: 0 for the root or none.
  int ModuleID() const;
  // The folder of the focused look-in node: 0 at the root and module levels, else its item id.
  int64_t SelectedSubFilterID() const;
  // Whether an item lies in the folder of a look-in node.
  bool ItemHasParent(TZELKItem& item, int64_t filterID);
  void UpdateLookIn();
  // Fills the list: Reload reads the candidates again; KeepFocused keeps the focused row's item
  // even when the search text leaves it out; NewColumns rebuilds the header for the module.
  void UpdateItems(bool reload, bool keepFocused, bool newColumns);
  void UpdateButtons();
  void OKBtnClick();
  // The chosen items' captions and item URLs, in tree order (at most MaxTextLinks with
  // FIntoText); the look-in node's item when it was chosen there.
  void Chosen(QStringList& captions, QStringList& links) const;

  QTreeWidget* LookInVT;
  QLineEdit* FindCB;
  QLabel* Label1;
  QComboBox* DateRangeCB;
  QTreeWidget* ItemsVT;
  TAllItemsTree* Tree = nullptr;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* DetailsBtn;
  QMenu* ItemsPM;
  QMenu* ModulesMI;
  QTimer* ShowItemsTimer;
  QSplitter* Splitter1;

  bool FMultiple = false;
  bool FIntoText = false;
  int FModule = 0;
  int64_t FSelected = 0;
  // The link opened at (its first line): an anchor link focuses that anchor's row.
  QString FSelectedLink;
  TZELKItem* FSelectedItem = nullptr;
  // The anchor row chosen by OK, when that was one.
  QTreeWidgetItem* FSelectedAnchor = nullptr;
  bool FLastFocusedLookIn = false;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LookInVTFocusChanged();
  void ShowItemsTimerTimer();
  void Search(bool reload, int64_t keep);
  void ModulesMIPopup();
  void StoreSettings();
  TView& ViewOfModule(int module);

  TDB& FDB;
  std::unique_ptr<TAllItemsColumns> FColumns;
  std::unique_ptr<TPassEntryList> FPassEntries;
  std::unique_ptr<TPassGroupList> FPasswordGroupsList;
  // The events of the date range (from a year back to ten years ahead, or all); dropped when the
  // range changes.
  std::unique_ptr<TTaskList> FEvents;
  std::unique_ptr<TNoteList> FNotes;
  TNoteList& Notes();
  // Adds a note's tabs under its row and each tab's anchors under the tab's.
  void AddNoteParts(TZELKItem& note, QTreeWidgetItem* noteRow);
  // The link and caption of an anchor row; empty for other rows.
  static QString AnchorLinkOf(const QTreeWidgetItem* row);
  QList<TZELKItem*> FCandidates;
  bool FLoading = false;
  bool FCancelSearch = false;
  bool FShown = false;
};

// Runs the picker modal to Owner, opening at the item the first line of Links names (the part
// before the first ","). On OK Links holds the chosen items' URLs, one per line, and Captions
// their captions as comma text; false when cancelled.
bool SelectLinks(QWidget* Owner, TDB& DB, QString& Captions, QString& Links, bool Multiple, bool IntoText, int Module);
