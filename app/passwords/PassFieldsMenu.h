#pragma once

#include <QObject>

class QAction;
class QMenu;
class TPasswordsForm;

// The entry table's header menu: one check item per column, the default layout again, the
// column chooser, the current columns for another group or all of them, and whether the columns
// follow the list's width.
class TPassFieldsMenu : public QObject
{
  Q_OBJECT

public:
  explicit TPassFieldsMenu(TPasswordsForm& Form);

  QMenu* FieldsPM;
  QAction* FieldsResetMI;
  // The column chooser.
  QAction* PassCustMI;
  QMenu* ApplyColumnsToSMI;
  QAction* FieldsPreventMI;

  // The column items, then the other items, as the view is now.
  void FieldsPMPopup();

private:
  void FillApplyMenu();

  TPasswordsForm& FForm;
  QAction* FColumnsEnd;
};
