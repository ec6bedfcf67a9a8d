#pragma once

#include "foundation/ui/ParentModalForm.h"

class QListWidget;
class QPushButton;
class TFieldList;

// The columns of a list to export: one line per column, the shown ones selected; OK is
// possible while at least one is selected and shows exactly the selected ones.
class TSelectFieldsDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TSelectFieldsDialog(QWidget* owner, TFieldList& Fields);

  void FieldsLBClick();
  void OKBtnClick();

  QListWidget* FieldsLB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  TFieldList& FFields;
};

// Shows the column chooser on the list; true when closed with OK.
bool SelectFields(QWidget* owner, TFieldList& Fields);
