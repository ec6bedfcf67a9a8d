#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>

class QCheckBox;
class QListWidget;
class QPushButton;
class QToolBar;

// Lets the user choose which of a tool bar's movable buttons (those after its first separator)
// are shown, in which order and where separators stand, and whether buttons show captions.
class TCustomizeToolbarDlg : public TParentModalForm
{
  Q_OBJECT

public:
  TCustomizeToolbarDlg(QToolBar* toolbar, const QString& defaultOrder, QWidget* owner = nullptr);

  // Fills the lists from an order text (ToolbarOrder.h): the named buttons and separators shown
  // in that order, every other movable button hidden.
  void LoadOrder(const QString& order);
  // The order text of the shown list.
  QString Order() const;

  // Moves the current entry between the lists, or up and down inside the shown list; a
  // separator taken out of the shown list goes away, and one can be added after the current
  // entry.
  void ShowClick();
  void HideClick();
  void MoveClick(int by);
  void AddSeparatorClick();

  QListWidget* ShownLB;
  QListWidget* HiddenLB;
  QPushButton* ShowBtn;
  QPushButton* HideBtn;
  QPushButton* UpBtn;
  QPushButton* DownBtn;
  QPushButton* SeparatorBtn;
  QPushButton* ResetBtn;
  QCheckBox* HideTextCB;

private:
  QToolBar* FToolbar;
  QString FDefaultOrder;
};

// Runs the dialog; on OK the tool bar takes the new order, hideText the box's state, and the
// result is true.
bool CustomizeToolbar(QToolBar* toolbar, const QString& defaultOrder, bool& hideText, QWidget* owner = nullptr);
