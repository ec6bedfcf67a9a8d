#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolBar;

// Lets the user choose which of a tool bar's movable buttons (those after its first separator)
// are shown, in which order, where separators stand and where the tool bar's second part
// begins, and whether buttons show captions. The shown list starts with a header row and holds
// the split row; neither can be selected, moved or hidden. The hidden list ends with a supply
// of separators that stays however often it is taken. Nothing changes on the tool bar before OK.
class TCustomizeToolbarDlg : public TParentModalForm
{
  Q_OBJECT

public:
  // The kinds of rows.
  enum TRowKind
  {
    rkSeparator = 0,
    rkHeader = 1,
    rkSplit = 2,
    rkItem = 3
  };

  TCustomizeToolbarDlg(QToolBar* toolbar, const QString& defaultOrder, QWidget* owner = nullptr);

  // Fills the lists from the tool bar as it stands.
  void UpdateLists();
  // The order text of the shown list (ToolbarOrder.h).
  QString Order() const;

  // Moves the selected rows between the lists, all of them, or the one selected shown row up
  // or down; Reset refills the lists from the default order.
  void IncludeClick();
  void IncludeAllClick();
  void ExcludeClick();
  void ExcludeAllClick();
  void MoveUpClick();
  void MoveDownClick();
  void ResetClick();
  static TRowKind RowKind(const QListWidgetItem* row);

  QListWidget* DisabledItemsLB;  // hidden
  QListWidget* EnabledItemsLB;   // shown
  QPushButton* IncludeBtn;
  QPushButton* ExcludeBtn;
  QPushButton* MoveUpBtn;
  QPushButton* MoveDownBtn;
  QPushButton* ResetBtn;
  QCheckBox* HideTextCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  void SetButtons();
  void EnabledItemsLBClick();
  void SelectAfterMove(QListWidget* list, int row);
  QListWidgetItem* MakeRow(TRowKind kind, const QString& text, int tag = 0) const;

  QToolBar* FToolbar;
  QString FDefOrder;
  int FLastItemIndex = -1;
  bool FSelecting = false;
};

// Runs the dialog; on OK the tool bar takes the new order, hideText the box's state, and the
// result is true. Cancel changes neither.
bool CustomizeToolbar(QToolBar* toolbar, const QString& defaultOrder, bool& hideText, QWidget* owner = nullptr);
