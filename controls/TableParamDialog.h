#pragma once

#include "foundation/ui/ParentModalForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The table parameters a dialog remembers for the run (never stored): rows, columns, the width
// mode (0 automatic, 1 fit to the window, 2 custom) and the custom width (negative: per cent,
// positive: pixels). All start at 0.
struct TTableParams
{
  int Rows = 0, Cols = 0, WidthMode = 0, Width = 0;
};
TTableParams& RememberedTableParams();

// Asks for a new table's columns, rows and width: the note editor's full form, with the width
// modes and the remember box, and the mail composer's short form, with a width in per cent or
// pixels.
class TTableParamDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TTableParamDialog(QWidget* owner);

  // Enables the custom width while its button is checked.
  void TLCustomSizeRBClick();

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QSpinBox* ColCountUD;
  QLabel* Label2;
  QSpinBox* RowCountUD;
  QLabel* Label3;
  QSpinBox* WidthUD;
  QComboBox* WidthCB;
  QGroupBox* GroupBox2;
  QRadioButton* TLAutosizeRB;
  QRadioButton* TLFitWindowRB;
  QRadioButton* TLCustomSizeRB;
  QSpinBox* TLWidthUD;
  QComboBox* TLWidthCB;
  QCheckBox* RememberCB;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

// The full form: true on OK, with the values in the in-out parameters; the remember box makes
// them the ones the next dialog starts with.
bool InputTableParamN(QWidget* owner, const QString& caption, const QString& groupCaption, int& rows, int& cols,
                      int& widthMode, int& width);
// The short form: the width in per cent (percent true) or pixels.
bool InputTableParam(QWidget* owner, const QString& caption, const QString& groupCaption, int& rows, int& cols,
                     int& width, bool& percent);
