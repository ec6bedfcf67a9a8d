/*
 * Builds one dialog holding all the controls for a table's size and width, and two functions that
 * show it in different shapes. The full form hides the width row of the size group and uses the
 * radio buttons; the short form hides the radio group and the remember box. Both load the caller's
 * values into the controls, run the dialog modally and copy values back only on OK. The full form
 * can also store them in one shared record.
 */
#include "controls/TableParamDialog.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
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
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 550;
constexpr int SizeGroupText = /*lang*/ 551;
constexpr int ColumnsText = /*lang*/ 552;
constexpr int RowsText = /*lang*/ 553;
constexpr int WidthGroupText = /*lang*/ 556;
constexpr int AutosizeText = /*lang*/ 557;
constexpr int FitWindowText = /*lang*/ 558;
constexpr int CustomSizeText = /*lang*/ 559;
constexpr int RememberText = /*lang*/ 560;
constexpr int WidthText = /*lang*/ 3702;
// Its entries: 0 per cent, 1 pixels.
constexpr int WidthUnitsText = /*lang*/ 3703;

QSpinBox* NewSpin(QWidget* parent, const char* name, int minimum, int maximum, int value)
{
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  // The range goes in first: a new spin box stops at 99, so a start value of 100, as the width
  // boxes have, would otherwise be cut to 99.
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  return spin;
}

// The order of the entries matters: index 0 means per cent and 1 pixels when values are loaded and
// read back. The first entry added becomes the current one, so a new box starts at per cent.
QComboBox* NewUnits(QWidget* parent, const char* name)
{
  auto* units = new QComboBox(parent);
  units->setObjectName(name);
  for (int entry = 0; entry < 2; ++entry)
    units->addItem(GetLangSubStr(WidthUnitsText, entry));
  return units;
}
}  // namespace

TTableParams& RememberedTableParams()
{
  static TTableParams params;
  return params;
}

TTableParamDialog::TTableParamDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("TableParamDialog");
  SetTag(this, -CaptionText);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  SetTag(GroupBox1, -SizeGroupText);
  ColCountUD = NewSpin(GroupBox1, "ColCountUD", 1, 100, 1);
  RowCountUD = NewSpin(GroupBox1, "RowCountUD", 1, 1000, 1);
  WidthUD = NewSpin(GroupBox1, "WidthUD", 0, 10000, 100);
  WidthCB = NewUnits(GroupBox1, "WidthCB");
  Label1 = NewLangLabel(GroupBox1, ColumnsText, ColCountUD);
  Label2 = NewLangLabel(GroupBox1, RowsText, RowCountUD);
  Label3 = NewLangLabel(GroupBox1, WidthText, WidthUD);
  auto* sizeGrid = new QGridLayout(GroupBox1);
  sizeGrid->addWidget(Label1, 0, 0);
  sizeGrid->addWidget(ColCountUD, 0, 1);
  sizeGrid->addWidget(Label2, 1, 0);
  sizeGrid->addWidget(RowCountUD, 1, 1);
  sizeGrid->addWidget(Label3, 2, 0);
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(WidthUD);
  widthRow->addWidget(WidthCB);
  sizeGrid->addLayout(widthRow, 2, 1);
  sizeGrid->setColumnStretch(1, 1);

  GroupBox2 = new QGroupBox(this);
  GroupBox2->setObjectName("GroupBox2");
  SetTag(GroupBox2, -WidthGroupText);
  // Buttons with GroupBox2 as their parent exclude each other. A change of choice toggles two of
  // them, so the handler can run twice; it reads the button's state afresh each time.
  const auto radio = [this](const char* name, int text) {
    auto* button = new QRadioButton(GroupBox2);
    button->setObjectName(name);
    SetTag(button, -text);
    connect(button, &QRadioButton::toggled, this, [this] { TLCustomSizeRBClick(); });
    return button;
  };
  TLAutosizeRB = radio("TLAutosizeRB", AutosizeText);
  TLFitWindowRB = radio("TLFitWindowRB", FitWindowText);
  TLCustomSizeRB = radio("TLCustomSizeRB", CustomSizeText);
  TLWidthUD = NewSpin(GroupBox2, "TLWidthUD", 1, 10000, 100);
  TLWidthCB = NewUnits(GroupBox2, "TLWidthCB");
  auto* widthBox = new QVBoxLayout(GroupBox2);
  widthBox->addWidget(TLAutosizeRB);
  widthBox->addWidget(TLFitWindowRB);
  auto* customRow = new QHBoxLayout;
  customRow->addWidget(TLCustomSizeRB);
  customRow->addWidget(TLWidthUD);
  customRow->addWidget(TLWidthCB);
  widthBox->addLayout(customRow);
  // Checking a button runs the handler at once, and that uses TLCustomSizeRB, TLWidthUD and
  // TLWidthCB: they must all exist by now.
  TLAutosizeRB->setChecked(true);

  RememberCB = NewLangCheckBox(this, "RememberCB", RememberText);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(GroupBox2);
  layout->addWidget(RememberCB);
  layout->addStretch(1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  TLCustomSizeRBClick();
  resize(SPix(this, 273), SPix(this, 281));
  SetLangStr(this);
}

void TTableParamDialog::TLCustomSizeRBClick()
{
  const bool custom = TLCustomSizeRB->isChecked();
  TLWidthUD->setEnabled(custom);
  TLWidthCB->setEnabled(custom);
}

bool InputTableParamN(QWidget* owner, const QString& caption, const QString& groupCaption, int& rows, int& cols,
                      int& widthMode, int& width)
{
  TTableParamDialog dialog(owner);
  dialog.setWindowTitle(caption);
  dialog.GroupBox1->setTitle(groupCaption);
  for (QWidget* control : {static_cast<QWidget*>(dialog.Label3), static_cast<QWidget*>(dialog.WidthUD),
                           static_cast<QWidget*>(dialog.WidthCB)})
    control->hide();
  // The spin boxes keep to their ranges: the remembered 0 of the first use shows as 1.
  dialog.ColCountUD->setValue(cols);
  dialog.RowCountUD->setValue(rows);
  (widthMode == 2 ? dialog.TLCustomSizeRB : widthMode == 1 ? dialog.TLFitWindowRB : dialog.TLAutosizeRB)
    ->setChecked(true);
  // The sign carries the unit: 300 shows as 300 pixels, -50 as 50 per cent. A width of 0 selects
  // per cent and shows as 1, the least the box takes, so OK then gives back -1.
  dialog.TLWidthCB->setCurrentIndex(width > 0 ? 1 : 0);
  dialog.TLWidthUD->setValue(qAbs(width));
  if (dialog.ShowParentModal() != IDOK)
    return false;
  cols = dialog.ColCountUD->value();
  rows = dialog.RowCountUD->value();
  widthMode = dialog.TLCustomSizeRB->isChecked() ? 2 : dialog.TLFitWindowRB->isChecked() ? 1 : 0;
  // The width comes back in every mode, even when the custom button is off and its box disabled.
  width = dialog.TLWidthCB->currentIndex() == 1 ? dialog.TLWidthUD->value() : -dialog.TLWidthUD->value();
  // The values must stand in the order of the fields of TTableParams: all four are ints, so a swap
  // would still compile.
  if (dialog.RememberCB->isChecked())
    RememberedTableParams() = {rows, cols, widthMode, width};
  return true;
}

bool InputTableParam(QWidget* owner, const QString& caption, const QString& groupCaption, int& rows, int& cols,
                     int& width, bool& percent)
{
  TTableParamDialog dialog(owner);
  dialog.setWindowTitle(caption);
  dialog.GroupBox1->setTitle(groupCaption);
  dialog.GroupBox2->hide();
  dialog.RememberCB->hide();
  dialog.resize(dialog.width(), SPix(&dialog, 150));
  dialog.ColCountUD->setValue(cols);
  dialog.RowCountUD->setValue(rows);
  // Here 0 is allowed and the unit travels in its own flag, so a negative width does not mean per
  // cent: the box would raise it to 0.
  dialog.WidthUD->setValue(width);
  dialog.WidthCB->setCurrentIndex(percent ? 0 : 1);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  cols = dialog.ColCountUD->value();
  rows = dialog.RowCountUD->value();
  width = dialog.WidthUD->value();
  percent = dialog.WidthCB->currentIndex() == 0;
  return true;
}
