#pragma once

#include <QObject>

class QAction;
class QMenu;
class TPassCommands;
class TPasswordsForm;

// The group tree's pop-up menu: a new group, edit and delete, the tree's sort (name, last
// change, creation or the custom order, the current one checked with its direction), the entry
// counts and hiding the tree.
class TPassGroupMenu : public QObject
{
  Q_OBJECT

public:
  TPassGroupMenu(TPasswordsForm& Form, TPassCommands& Commands);

  QMenu* GroupPM;
  QAction* GrEditMI;
  QAction* GrDeleteMI;
  QMenu* GrSortMI;
  QAction* SortNameMI;
  QAction* SortModifMI;
  QAction* SortCreatMI;
  QAction* SortCustomMI;
  QAction* ShowNumber;

  // Edit only with a focused group; the sort items checked as the tree sorts.
  void GroupPMPopup();
  void SortTBXMIPopup();

private:
  TPasswordsForm& FForm;
  TPassCommands& FCommands;
};
