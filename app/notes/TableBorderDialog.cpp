/*
 * Lets the user choose the type, colour and width of a table border and keeps the three
 * consistent. SetData loads the controls and GetData reads them back; in between, TypeChanged fits
 * the width and label to the type, and BorderChosen fits the type to a chosen colour or width.
 * FUpdating is set while code changes the controls, so that these handlers don't react halfway
 * through.
 */
#include "app/notes/TableBorderDialog.h"

#include "app/notes/ColorCombo.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
constexpr int TypeText = /*lang*/ 3763;
constexpr int TypesText = /*lang*/ 3764;
constexpr int BorderText = /*lang*/ 3741;
constexpr int FlatColorText = /*lang*/ 3762;
constexpr int ColorText = /*lang*/ 3747;
constexpr int AutomaticColorText = /*lang*/ 3714;
constexpr int WidthText = /*lang*/ 3702;
constexpr int UnitsText = /*lang*/ 3703;
constexpr int MaxWidth = 10;
// The index is also that of the radio button and its caption. The code below counts on 0 being
// none and 3 being flat.
const QTextFrameFormat::BorderStyle TypeStyles[4] = {QTextFrameFormat::BorderStyle_None,
                                                     QTextFrameFormat::BorderStyle_Inset,
                                                     QTextFrameFormat::BorderStyle_Outset,
                                                     QTextFrameFormat::BorderStyle_Solid};
}  // namespace

TfrmRVTableBrdr::TfrmRVTableBrdr(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("frmRVTableBrdr");
  rgBorderType = new QGroupBox(this);
  rgBorderType->setObjectName("rgBorderType");
  SetTag(rgBorderType, -TypeText);
  auto* types = new QHBoxLayout(rgBorderType);
  for (int type = 0; type < 4; ++type)
  {
    BorderTypeRB[type] = new QRadioButton(GetLangSubStr(TypesText, type), rgBorderType);
    types->addWidget(BorderTypeRB[type]);
    // A change of type toggles two buttons, one off and one on; only the one switched on is acted
    // upon.
    connect(BorderTypeRB[type], &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        TypeChanged();
    });
  }
  gbTableBorder = new QGroupBox(this);
  gbTableBorder->setObjectName("gbTableBorder");
  SetTag(gbTableBorder, -BorderText);
  cmbBorderColor = new TColorCombo(gbTableBorder, "cmbBorderColor", AutomaticColorText);
  lblTableBorderColor = NewLangLabel(gbTableBorder, ColorText, cmbBorderColor);
  cmbBorderWidth = new QComboBox(gbTableBorder);
  cmbBorderWidth->setObjectName("cmbBorderWidth");
  // Width w stands at index w - 1, which SetData relies on, and is kept as item data for GetData
  // to read.
  for (int width = 1; width <= MaxWidth; ++width)
    cmbBorderWidth->addItem(QString::number(width) + ' ' + GetLangSubStr(UnitsText, 1), width);
  auto* grid = new QGridLayout(gbTableBorder);
  grid->addWidget(lblTableBorderColor, 0, 0, Qt::AlignVCenter);
  grid->addWidget(cmbBorderColor, 0, 1, Qt::AlignVCenter);
  grid->addWidget(NewLangLabel(gbTableBorder, WidthText, cmbBorderWidth), 1, 0, Qt::AlignVCenter);
  grid->addWidget(cmbBorderWidth, 1, 1, Qt::AlignVCenter);
  grid->setColumnStretch(1, 1);
  connect(cmbBorderColor, &TColorCombo::Chosen, this, [this] { BorderChosen(); });
  connect(cmbBorderWidth, &QComboBox::activated, this, [this] { BorderChosen(); });
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rgBorderType);
  layout->addWidget(gbTableBorder);
  layout->addStretch(1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  SetLangStr(this);
  // Comes last because TypeChanged uses the width box and the label and sets the label's text
  // itself.
  SetBorderType(0);
}

int TfrmRVTableBrdr::BorderType() const
{
  for (int type = 0; type < 4; ++type)
    if (BorderTypeRB[type]->isChecked())
      return type;
  return 0;
}

void TfrmRVTableBrdr::SetBorderType(int type)
{
  // An already checked button sends no toggled signal, so TypeChanged is also called directly.
  // When the signal does come, the second run changes nothing more.
  BorderTypeRB[qBound(0, type, 3)]->setChecked(true);
  TypeChanged();
}

void TfrmRVTableBrdr::SetData(QTextFrameFormat::BorderStyle style, int width, const QColor& color)
{
  FUpdating = true;
  cmbBorderColor->SetColorOrDefault(color);
  // Width 4 selects index 3, and 25 is cut to 10 at index 9. A width of 0 or less selects nothing.
  cmbBorderWidth->setCurrentIndex(width > 0 ? qMin(width, MaxWidth) - 1 : -1);
  // Without a width the type stays none whatever the style. A dashed border 2 pixels wide matches
  // no entry and ends as type 3, so GetData would return it as solid.
  int type = 0;
  if (width > 0)
    for (int i = 1; i < 4; ++i)
      if (TypeStyles[i] == style)
        type = i;
  // A drawn border of a style the form has no type for shows as flat.
  if (width > 0 && style != QTextFrameFormat::BorderStyle_None && type == 0)
    type = 3;
  // Released before SetBorderType, since TypeChanged would otherwise return at once and leave the
  // label as it was.
  FUpdating = false;
  SetBorderType(type);
}

void TfrmRVTableBrdr::GetData(QTextFrameFormat::BorderStyle& style, int& width, QColor& color) const
{
  const int type = BorderType();
  if (type == 0)
  {
    width = 0;
    return;
  }
  style = TypeStyles[type];
  // With no width selected the data is invalid and toInt gives 0, which is raised to 1 so that a
  // drawn type has a visible border.
  width = qMax(1, cmbBorderWidth->currentData().toInt());
  color = cmbBorderColor->State() == TColorCombo::csColor ? cmbBorderColor->Color() : QColor();
}

void TfrmRVTableBrdr::TypeChanged()
{
  if (FUpdating)
    return;
  FUpdating = true;
  const int type = BorderType();
  if (type == 0)
    cmbBorderWidth->setCurrentIndex(-1);
  else if (cmbBorderWidth->currentIndex() < 0)
    cmbBorderWidth->setCurrentIndex(0);
  lblTableBorderColor->setText(GetLangStr(type == 3 ? FlatColorText : ColorText));
  FUpdating = false;
}

void TfrmRVTableBrdr::BorderChosen()
{
  // The box already holds the new value at this point. Choosing 5 pixels under none selects type
  // 1, and TypeChanged finds a width set and keeps the 5.
  if (!FUpdating && BorderType() == 0)
    SetBorderType(1);
}
