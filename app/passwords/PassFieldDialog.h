#pragma once

#include "foundation/ui/ParentModalForm.h"

class QComboBox;
class QLabel;
class QPushButton;
class TEdit;
class TPassEntryFieldList;

// Adds a field to the fields of password entries (one taken out of use again, or a new one by
// name) or renames an existing one, and sets whether its value is masked. It works on the
// entry editor's copy of the field definitions.
class TPassFieldDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // index: the position of the field edited, -1 for a new one.
  TPassFieldDialog(QWidget* owner, TPassEntryFieldList& fields, int index);

  void FormShow();
  void NameCBChange();
  // Applies the choice to the list; Index() is then the chosen field's position.
  void OKBtnClick();
  int Index() const { return FIndex; }

  QLabel* NameLbl;
  QComboBox* NameCB;
  TEdit* NameEd;
  QLabel* TypeLbl;
  QComboBox* TypeCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  TPassEntryFieldList& FFields;
  int FIndex;
};

// True on OK; index then holds the position of the chosen field in the list.
bool EditPassField(QWidget* owner, TPassEntryFieldList& fields, int& index);
