#pragma once

#include "foundation/ui/ParentModalForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The spacing of a table: between its cells (horizontal and vertical) and between the cells
// and the table's border. Cells without spacing share their borders, which reads back as -1.
// A field may be empty: a value not the same for everything the dialog was opened for.
class TfrmRVSpacing : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TfrmRVSpacing(QWidget* owner);

  // Pixels; a negative cell spacing unticks the cell spacing box.
  void SetSpacing(int borderH, int cellH, int cellV, int borderV);
  // The values back; a false flag marks an empty field, whose value the caller keeps.
  void GetSpacing(int& borderH, int& cellH, int& cellV, int& borderV, bool& borderHSet, bool& cellHSet,
                  bool& cellVSet, bool& borderVSet) const;
  // The spin boxes' least value shows as an empty field.
  static bool IsEmpty(const QSpinBox* field);
  static void SetEmpty(QSpinBox* field);

  QGroupBox* gb;
  QCheckBox* cbCellSpacing;
  QSpinBox* seTop;     // between cells, horizontal
  QSpinBox* seBottom;  // between cells, vertical
  QLabel* Label6;
  QSpinBox* seLeft;   // cells to border, horizontal
  QSpinBox* seRight;  // cells to border, vertical
  QCheckBox* cbEqual;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  void FieldChanged(QSpinBox* field);
  void CellSpacingClick();
  bool FUpdating = false;
  // The cell spacings as last typed, re-entered when the box is ticked again.
  int FCellH = 0, FCellV = 0;
};
