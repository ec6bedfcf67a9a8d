#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <cstdint>

class QComboBox;
class QLineEdit;
class QPushButton;
class TContactFieldList;

// Adds one part to an address block: a part of the block not in use is taken back by its name,
// any other name makes a new part.
class TAddrFieldDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TAddrFieldDialog(QWidget* owner, TContactFieldList& fields, int32_t idParent);
  void UpdateButtons();
  // The part's position in the list.
  int OKBtnClick();

  QComboBox* NameCB;
  QLineEdit* NameEd;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  TContactFieldList& FFields;
  int32_t FidParent;
};

// True on OK, with the new part's position in index.
bool AddAddrField(QWidget* owner, TContactFieldList& fields, int32_t idParent, int& index);
