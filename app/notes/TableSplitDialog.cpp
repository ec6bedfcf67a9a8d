/*
 * Asks into how many columns and rows a cell is to be split. The constructor builds two
 * alternative boxes, one with typed counts and one for the spans of a merged cell, and SpecRBClick
 * shows the one whose radio button is checked. TableSplitCellDialog drives it: it fills the
 * controls from the cell's spans, runs the dialog and turns the visible choice into the two
 * counts.
 */
#include "app/notes/TableSplitDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 554;
constexpr int SplitToText = /*lang*/ 555;
constexpr int SpecText = /*lang*/ 8650;
constexpr int OrigText = /*lang*/ 8651;
constexpr int ColumnsText = /*lang*/ 552;
constexpr int RowsText = /*lang*/ 553;
constexpr int MergedColumnsText = /*lang*/ 8652;
constexpr int MergedRowsText = /*lang*/ 8653;
}  // namespace

TTableSplitDialog::TTableSplitDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("TableSplitDialog");
  SetTag(this, -CaptionText);
  SplitToGB = new QGroupBox(this);
  SplitToGB->setObjectName("SplitToGB");
  SetTag(SplitToGB, -SplitToText);
  SpecRB = new QRadioButton(SplitToGB);
  SpecRB->setObjectName("SpecRB");
  SetTag(SpecRB, -SpecText);
  OrigRB = new QRadioButton(SplitToGB);
  OrigRB->setObjectName("OrigRB");
  SetTag(OrigRB, -OrigText);
  SpecGB = new QGroupBox(SplitToGB);
  SpecGB->setObjectName("SpecGB");
  ColCountUD = new QSpinBox(SpecGB);
  ColCountUD->setObjectName("ColCountUD");
  ColCountUD->setRange(1, 100);
  RowCountUD = new QSpinBox(SpecGB);
  RowCountUD->setObjectName("RowCountUD");
  RowCountUD->setRange(1, 1000);
  auto* specGrid = new QGridLayout(SpecGB);
  specGrid->addWidget(NewLangLabel(SpecGB, ColumnsText, ColCountUD), 0, 0);
  specGrid->addWidget(ColCountUD, 0, 1);
  specGrid->addWidget(NewLangLabel(SpecGB, RowsText, RowCountUD), 1, 0);
  specGrid->addWidget(RowCountUD, 1, 1);
  OrigGB = new QGroupBox(SplitToGB);
  OrigGB->setObjectName("OrigGB");
  ColsCB = NewLangCheckBox(OrigGB, "ColsCB", MergedColumnsText);
  RowsCB = NewLangCheckBox(OrigGB, "RowsCB", MergedRowsText);
  auto* origBox = new QVBoxLayout(OrigGB);
  origBox->addWidget(ColsCB);
  origBox->addWidget(RowsCB);
  auto* splitBox = new QVBoxLayout(SplitToGB);
  splitBox->addWidget(SpecRB);
  splitBox->addWidget(OrigRB);
  splitBox->addWidget(SpecGB);
  splitBox->addWidget(OrigGB);
  OrigGB->hide();
  // Set before the signals are connected, so SpecRBClick does not run for it; hiding OrigGB above
  // gives the matching view.
  SpecRB->setChecked(true);
  // Stays off until TableSplitCellDialog finds a span above 1.
  OrigRB->setEnabled(false);
  // A switch toggles both buttons and runs SpecRBClick twice. It sets both boxes from the current
  // states, so the last run settles the view.
  for (QRadioButton* choice : {SpecRB, OrigRB})
    connect(choice, &QRadioButton::toggled, this, [this] { SpecRBClick(); });
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SplitToGB);
  layout->addStretch(1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  resize(SPix(this, 298), SPix(this, 204));
  SetLangStr(this);
}

void TTableSplitDialog::SpecRBClick()
{
  SpecGB->setVisible(SpecRB->isChecked());
  OrigGB->setVisible(OrigRB->isChecked());
}

bool TableSplitCellDialog(QWidget* owner, int rowSpan, int columnSpan, int& cols, int& rows)
{
  TTableSplitDialog dialog(owner);
  // The spin box limits the start value to its range: 0 columns become 1 and 150 become 100.
  dialog.ColCountUD->setValue(cols);
  dialog.RowCountUD->setValue(rows);
  // A span above 1 in either direction is enough. For rowSpan 1 and columnSpan 3 the columns box
  // is on and ticked, the rows box off and unticked, and the choice gives 3 columns by 1 row.
  const bool merged = rowSpan > 1 || columnSpan > 1;
  dialog.OrigRB->setEnabled(merged);
  if (merged)
  {
    dialog.ColsCB->setEnabled(columnSpan > 1);
    dialog.ColsCB->setChecked(columnSpan > 1);
    dialog.RowsCB->setEnabled(rowSpan > 1);
    dialog.RowsCB->setChecked(rowSpan > 1);
  }
  // On anything but OK, cols and rows keep the caller's numbers.
  if (dialog.ShowParentModal() != IDOK)
    return false;
  if (dialog.OrigRB->isChecked())
  {
    // An unticked direction is not divided and counts as 1.
    cols = dialog.ColsCB->isChecked() ? columnSpan : 1;
    rows = dialog.RowsCB->isChecked() ? rowSpan : 1;
  }
  else
  {
    cols = dialog.ColCountUD->value();
    rows = dialog.RowCountUD->value();
  }
  return true;
}
