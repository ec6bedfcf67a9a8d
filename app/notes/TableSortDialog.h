#pragma once

#include "foundation/ui/ParentModalForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The options of sorting a table's rows: order, kind of values, the column, case and a heading
// row left in place.
class TfrmRVTableSort : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TfrmRVTableSort(QWidget* owner);

  // "Rows first to last", the first after the heading when that is ticked.
  void UpdateRowsLabel();

  // The rows to sort, from 0.
  int FirstRow = 0, LastRow = 0;

  QGroupBox* rgOrder;
  QRadioButton* AscendingRB;
  QRadioButton* DescendingRB;
  QGroupBox* rgDataType;
  QRadioButton* TextRB;
  QRadioButton* NumberRB;
  QGroupBox* gb;
  QComboBox* cmbCol;
  QLabel* lblRows;
  QCheckBox* cbCaseSensitive;
  QCheckBox* cbHeading;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};
