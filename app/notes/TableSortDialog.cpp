/*
 * Builds the sort options dialog in code and words its line on the rows to be sorted. NewChoices
 * makes each pair of radio buttons, and the constructor stacks the groups and gives them their
 * captions as negated text numbers before the closing SetLangStr. The choices stay in the public
 * controls. The constructor leaves cmbCol without items and lblRows without text, so FirstRow and
 * LastRow have to be set before UpdateRowsLabel is called.
 */
#include "app/notes/TableSortDialog.h"

#include "foundation/core/LangTexts.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 3778;
constexpr int OrderText = /*lang*/ 3779;
constexpr int OptionsText = /*lang*/ 3780;
constexpr int ColumnText = /*lang*/ 3781;
constexpr int RowsText = /*lang*/ 3782;
constexpr int CaseText = /*lang*/ 3783;
constexpr int HeadingText = /*lang*/ 3784;
constexpr int OrderItemsText = /*lang*/ 3785;
constexpr int TypeItemsText = /*lang*/ 3786;
constexpr int TypeText = /*lang*/ 7203;

// Both buttons get the group as parent. Qt makes radio buttons exclusive among those of one
// parent, so order and data type are chosen independently.
QGroupBox* NewChoices(QWidget* parent, const char* name, int text, int items, QRadioButton*& first,
                      QRadioButton*& second)
{
  auto* group = new QGroupBox(parent);
  group->setObjectName(name);
  SetTag(group, -text);
  first = new QRadioButton(GetLangSubStr(items, 0), group);
  second = new QRadioButton(GetLangSubStr(items, 1), group);
  auto* row = new QHBoxLayout(group);
  row->addWidget(first);
  row->addWidget(second);
  // A click cannot uncheck a lone checked button, so the pair has a choice from the start.
  first->setChecked(true);
  return group;
}
}  // namespace

TfrmRVTableSort::TfrmRVTableSort(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("frmRVTableSort");
  SetTag(this, -CaptionText);
  rgOrder = NewChoices(this, "rgOrder", OrderText, OrderItemsText, AscendingRB, DescendingRB);
  AscendingRB->setObjectName("AscendingRB");
  DescendingRB->setObjectName("DescendingRB");
  rgDataType = NewChoices(this, "rgDataType", TypeText, TypeItemsText, TextRB, NumberRB);
  TextRB->setObjectName("TextRB");
  NumberRB->setObjectName("NumberRB");
  gb = new QGroupBox(this);
  gb->setObjectName("gb");
  SetTag(gb, -OptionsText);
  cmbCol = new QComboBox(gb);
  cmbCol->setObjectName("cmbCol");
  lblRows = new QLabel(gb);
  lblRows->setObjectName("lblRows");
  cbCaseSensitive = NewLangCheckBox(gb, "cbCaseSensitive", CaseText);
  cbHeading = NewLangCheckBox(gb, "cbHeading", HeadingText);
  // The signal also comes when code ticks the box, so the label follows either way.
  connect(cbHeading, &QCheckBox::toggled, this, [this] { UpdateRowsLabel(); });
  auto* grid = new QGridLayout(gb);
  grid->addWidget(NewLangLabel(gb, ColumnText, cmbCol), 0, 0);
  grid->addWidget(cmbCol, 0, 1);
  grid->addWidget(lblRows, 1, 0, 1, 2);
  grid->addWidget(cbCaseSensitive, 2, 0, 1, 2);
  grid->addWidget(cbHeading, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rgOrder);
  layout->addWidget(rgDataType);
  layout->addWidget(gb);
  layout->addStretch(1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  resize(SPix(this, 300), sizeHint().height());
  SetLangStr(this);
}

void TfrmRVTableSort::UpdateRowsLabel()
{
  // Rows count from 0 inside and from 1 on screen: FirstRow 0 and LastRow 4 give 1 and 5, or 2 and
  // 5 with the heading ticked.
  lblRows->setText(GetLangStr(RowsText).arg(FirstRow + 1 + (cbHeading->isChecked() ? 1 : 0)).arg(LastRow + 1));
}
