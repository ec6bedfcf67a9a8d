#pragma once

#include "foundation/ui/ParentModalForm.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Splits a table cell: into a given number of columns and rows, or, for a merged cell, back
// into the columns and rows it spans.
class TTableSplitDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TTableSplitDialog(QWidget* owner);

  // Shows the box of the choice checked.
  void SpecRBClick();

  QGroupBox* SplitToGB;
  QRadioButton* SpecRB;
  QRadioButton* OrigRB;
  QGroupBox* SpecGB;
  QSpinBox* ColCountUD;
  QSpinBox* RowCountUD;
  QGroupBox* OrigGB;
  QCheckBox* ColsCB;
  QCheckBox* RowsCB;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

// For a cell spanning rowSpan rows and columnSpan columns; cols and rows start the given
// numbers and hold the parts on OK.
bool TableSplitCellDialog(QWidget* owner, int rowSpan, int columnSpan, int& cols, int& rows);
