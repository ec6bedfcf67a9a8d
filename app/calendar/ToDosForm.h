#pragma once

#include "foundation/ui/PickMenus.h"
#include "foundation/ui/SyncForm.h"
#include "foundation/ui/TreeModel.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class IModuleHost;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QToolButton;
class TDB;
class TNodeTree;
class TToDo;
class TToDoList;
class TToDoListInfoList;
class TToDoView;
class TTreeInfo;
class TUndoStack;

// The to-do module's view: the to-do lists by account with their open counts on the left, the
// to-dos of the chosen list on the right as a tree of sub-to-dos or flat, with a check box that
// completes a to-do, the overdue ones in the past-due colour and the completed ones struck out.
// A row on top takes a title typed and Enter as a new to-do; the find box and the filter menu
// narrow the rows. Every active to-do of the vault is held; a list shows its share of them.
class TToDosForm : public TSyncForm
{
  Q_OBJECT

public:
  TToDosForm(IModuleHost& Host, QWidget* Parent = nullptr);
  ~TToDosForm() override;

  // --- TSyncForm ---
  TUndoStack* GetUndoStack() override;
  void UpdateData() override;
  void SaveData() override;
  void SelectRecord(const QString& Params, int64_t idItem) override;
  QString GetSelection(bool ForEdit) override;
  QString GetDisplayed() override;
  void DropToTrash() override;

  TToDoView& View() const { return *FView; }
  TToDoList& ToDos() const;
  TToDoListInfoList& Lists() const { return *FLists; }
  // The list whose to-dos show; 0 shows every list.
  int32_t ShownList() const { return FidList; }
  void ShowList(int32_t idList);

  // Reads the lists and the to-dos again and rebuilds both trees.
  void Reload();
  // Rebuilds the to-do rows from the to-dos held, keeping the selection and collapsed rows;
  // Changed: the to-dos themselves changed (not only what shows of them).
  void UpdateToDos(bool Changed = true);
  void UpdateLists();
  void UpdateStatusBar();

  // Tree (1) or flat (0).
  void SetTreeMode(bool Tree);
  void SetHideCompleted(bool Hide);

  // Ticks (100, stamped completed) or clears (-1) the to-do's completion, with the next to-do
  // of a regenerating rule. False when the to-do may not be changed.
  bool SetCompleted(TToDo& ToDo, bool Completed);
  // Stores a new to-do of the title in the shown list (the default list when all show).
  TToDo* AddQuickToDo(const QString& Title);

  // The commands.
  void NewToDo(bool Sub);
  void EditSelected();
  // Deletes the selected to-dos with their sub-to-dos, to the trash (asking once when sub-to-dos
  // go too) or for good (always asking).
  void DeleteSelected(bool ToTrash);
  void CopySelected(bool Cut);
  void Paste();

  // The drops of rows: under Target (dmOnNode) or beside it (the manual order), and onto a list.
  void DropToDos(const QList<int64_t>& IDs, TTreeNode* Target, TDropMode Mode);
  void DropToList(const QList<int64_t>& IDs, int32_t idList);

  // A list's commands: new, rename, colour and delete (which asks, then trashes its to-dos).
  void NewList(const QString& Name);
  void RenameList(TTreeInfo& List, const QString& Name);
  bool DeleteList(TTreeInfo& List);

  // The "TODO" alert: a background read of what changed, merged row by row; "TODOLIST": the
  // lists read again.
  void DBEvent(const QString& Name);
  void RefreshInBackground();
  // Merges to-dos read elsewhere: the fresh ones replace or join those held, the gone ones leave.
  void MergeToDos(const std::vector<TToDo*>& Fresh, const QStringList& Gone);

  // How often every to-do was read, and how many rows a merge changed last: what a refresh cost.
  int LoadCount() const { return FLoadCount; }
  int MergedRows() const { return FMergedRows; }

  // The texts of the status line go here (panel, text).
  std::function<void(int, const QString&)> OnStatusText;

  TNodeTree* ListsVT = nullptr;
  TNodeTree* ToDosVT = nullptr;
  QLineEdit* QuickEntryEd = nullptr;
  QLineEdit* FindCB = nullptr;
  QLabel* FindLbl = nullptr;
  QToolButton* FilterTBSMI = nullptr;
  QAction* HideCompletedMI = nullptr;
  QAction* TreeModeMI = nullptr;
  QMenu* CategoriesSMI = nullptr;
  QMenu* TagsSMI = nullptr;
  QMenu* ToDoMenu = nullptr;

protected:
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  void CreateControls();
  void CreateKeys();
  void CreateToDoMenu();
  void ConnectToDoTree();
  void ConnectListTree();
  void ListMenu(const QPoint& Pos);
  void ToDoContextMenu(const QPoint& Pos);
  void FillFilterMenus();
  void ApplyColumns();
  bool Shown(TToDo& ToDo) const;
  bool Matches(TToDo& ToDo) const;
  TToDo* ToDoOf(const TTreeNode* Node) const;
  QStringList SelectedIDs(bool EditableOnly) const;
  int32_t ListForNew();
  // The selected to-dos and their sub-to-dos as comma text (VTGetSelectionChildID's modes).
  QString SelectionWithSubToDos(int Mode) const;
  // The categories the menus offer, read afresh.
  QList<TPickCategory> PickCategories() const;
  // Deletes the to-dos of the comma text, to the trash or for good.
  void RemoveToDos(const QString& IDs, bool ToTrash);
  void TakeRefresh();

  IModuleHost& FHost;
  TDB& FDB;
  std::unique_ptr<TToDoView> FView;
  std::unique_ptr<TToDoListInfoList> FLists;
  std::unique_ptr<TUndoStack> FUndoStack;
  int32_t FidList = 0;
  QString FFindText;
  // The custom fields the find reads, taken from the columns at each rebuild.
  std::vector<int32_t> FFindFields;
  QStringList FFilterTags;
  // The rows the user closed, by to-do id; they stay closed over a rebuild.
  QSet<int64_t> FCollapsed;
  // The account headings' texts, which the heading rows point to.
  std::map<int32_t, QString> FAccountNames;
  // The open to-dos per list, counted again once the to-dos changed.
  mutable QHash<int32_t, int> FOpenCounts;
  mutable bool FOpenCountsStale = true;
  int FLoadCount = 0;
  int FMergedRows = 0;
  bool FFilling = false;
};
