/*
 * Edits four spacings in spin boxes that can also be empty, with one box for cells that stand
 * apart and one for keeping all values equal. SetSpacing fills the fields, FieldChanged and
 * CellSpacingClick keep fields and boxes in step while the user edits, and GetSpacing reads the
 * result with a flag for each value. Code that sets several fields holds FUpdating, so that their
 * change signals do not start FieldChanged again.
 */
#include "app/notes/TableSpacingDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 3752;
constexpr int GroupText = /*lang*/ 3608;
constexpr int CellSpacingText = /*lang*/ 3759;
constexpr int CellHText = /*lang*/ 3754;
constexpr int CellVText = /*lang*/ 3755;
constexpr int BorderHText = /*lang*/ 3756;
constexpr int BorderVText = /*lang*/ 3757;
constexpr int BorderColumnText = /*lang*/ 3758;
constexpr int EqualText = /*lang*/ 3760;

QSpinBox* NewField(QWidget* parent, const char* name)
{
  auto* field = new QSpinBox(parent);
  field->setObjectName(name);
  // The least value is the empty field.
  field->setRange(-1, 100);
  // Qt takes an empty special text as none and would show -1, hence the blank.
  field->setSpecialValueText(" ");
  return field;
}
}  // namespace

TfrmRVSpacing::TfrmRVSpacing(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("frmRVSpacing");
  SetTag(this, -CaptionText);
  gb = new QGroupBox(this);
  gb->setObjectName("gb");
  SetTag(gb, -GroupText);
  cbCellSpacing = NewLangCheckBox(gb, "cbCellSpacing", CellSpacingText);
  cbCellSpacing->setChecked(true);
  seTop = NewField(gb, "seTop");
  seBottom = NewField(gb, "seBottom");
  Label6 = NewLangLabel(gb, BorderColumnText);
  seLeft = NewField(gb, "seLeft");
  seRight = NewField(gb, "seRight");
  // Ticking it moves no value by itself; FieldChanged looks at it on the next change of a field.
  cbEqual = NewLangCheckBox(gb, "cbEqual", EqualText);
  auto* grid = new QGridLayout(gb);
  grid->addWidget(cbCellSpacing, 0, 0, 1, 2);
  grid->addWidget(NewLangLabel(gb, CellHText, seTop), 1, 0);
  grid->addWidget(seTop, 1, 1);
  grid->addWidget(NewLangLabel(gb, CellVText, seBottom), 2, 0);
  grid->addWidget(seBottom, 2, 1);
  grid->addWidget(Label6, 0, 2, 1, 2);
  grid->addWidget(NewLangLabel(gb, BorderHText, seLeft), 1, 2);
  grid->addWidget(seLeft, 1, 3);
  grid->addWidget(NewLangLabel(gb, BorderVText, seRight), 2, 2);
  grid->addWidget(seRight, 2, 3);
  grid->addWidget(cbEqual, 3, 0, 1, 4);
  for (QSpinBox* field : {seTop, seBottom, seLeft, seRight})
    connect(field, &QSpinBox::valueChanged, this, [this, field] { FieldChanged(field); });
  // clicked comes from the user and not from setChecked, so FieldChanged can set the box without
  // starting CellSpacingClick, and SetSpacing has to call it itself.
  connect(cbCellSpacing, &QCheckBox::clicked, this, [this] { CellSpacingClick(); });
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gb);
  layout->addStretch(1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  SetLangStr(this);
}

bool TfrmRVSpacing::IsEmpty(const QSpinBox* field)
{
  return field->value() == field->minimum();
}

void TfrmRVSpacing::SetEmpty(QSpinBox* field)
{
  field->setValue(field->minimum());
}

void TfrmRVSpacing::SetSpacing(int borderH, int cellH, int cellV, int borderV)
{
  // Without the flag the first setValue could be copied over the other fields, or recompute the
  // cell spacing box, while the rest still hold old values.
  FUpdating = true;
  FCellH = qMax(0, cellH);
  FCellV = qMax(0, cellV);
  seLeft->setValue(qMax(0, borderH));
  seTop->setValue(FCellH);
  seBottom->setValue(FCellV);
  seRight->setValue(qMax(0, borderV));
  cbEqual->setChecked(borderH == cellH && cellH == cellV && cellV == borderV);
  FUpdating = false;
  // One negative value is enough to collapse both directions. With cellH -1 and cellV 3 both
  // fields go empty, while 0 and 3 are remembered for ticking the box again.
  if (cellH < 0 || cellV < 0)
  {
    cbCellSpacing->setChecked(false);
    CellSpacingClick();
  }
}

void TfrmRVSpacing::GetSpacing(int& borderH, int& cellH, int& cellV, int& borderV, bool& borderHSet, bool& cellHSet,
                               bool& cellVSet, bool& borderVSet) const
{
  borderH = seLeft->value();
  borderV = seRight->value();
  borderHSet = !IsEmpty(seLeft);
  borderVSet = !IsEmpty(seRight);
  if (!cbCellSpacing->isChecked())
  {
    // Collapsed: the caller makes this minus the border width.
    cellH = cellV = -1;
    // The flags are true although the fields look empty: collapsed cells are a definite answer,
    // unlike an empty field under a ticked box.
    cellHSet = cellVSet = true;
    return;
  }
  cellH = seTop->value();
  cellV = seBottom->value();
  cellHSet = !IsEmpty(seTop);
  cellVSet = !IsEmpty(seBottom);
}

void TfrmRVSpacing::FieldChanged(QSpinBox* field)
{
  if (FUpdating)
    return;
  FUpdating = true;
  // The copy includes the empty value. Each setValue here comes back into this method and ends at
  // the FUpdating test.
  if (cbEqual->isChecked())
    for (QSpinBox* other : {seTop, seBottom, seLeft, seRight})
      other->setValue(field->value());
  // Only filled fields are remembered, so emptying one keeps its last spacing for
  // CellSpacingClick.
  if (!IsEmpty(seTop))
    FCellH = seTop->value();
  if (!IsEmpty(seBottom))
    FCellV = seBottom->value();
  // A cell spacing typed means the cells stand apart again.
  cbCellSpacing->setChecked(!IsEmpty(field == seTop || field == seLeft ? seTop : seBottom));
  FUpdating = false;
}

// Spacings of 3 and 5 turn blank when the box is unticked and come back as 3 and 5 when it is
// ticked. Equal is cleared on unticking, as the emptied cell fields would otherwise spread to the
// border fields on a later change.
void TfrmRVSpacing::CellSpacingClick()
{
  FUpdating = true;
  if (cbCellSpacing->isChecked())
  {
    seTop->setValue(FCellH);
    seBottom->setValue(FCellV);
  }
  else
  {
    cbEqual->setChecked(false);
    SetEmpty(seTop);
    SetEmpty(seBottom);
  }
  FUpdating = false;
}
