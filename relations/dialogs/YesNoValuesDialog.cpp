#include "relations/dialogs/YesNoValuesDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"

namespace
{
constexpr int CaptionText = /*lang*/ 664;
constexpr int YesLabelText = /*lang*/ 665;
constexpr int NoLabelText = /*lang*/ 666;
}  // namespace

TYesNoValuesDialog::TYesNoValuesDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("YesNoValuesDialog");
  SetTag(this, -CaptionText);
  Value1Ed = new QLineEdit(this);
  Value1Ed->setObjectName("Value1Ed");
  Value2Ed = new QLineEdit(this);
  Value2Ed->setObjectName("Value2Ed");
  auto* form = new QFormLayout(this);
  form->addRow(NewLangLabel(this, YesLabelText, Value1Ed), Value1Ed);
  form->addRow(NewLangLabel(this, NoLabelText, Value2Ed), Value2Ed);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  form->addRow(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  connect(Value1Ed, &QLineEdit::textChanged, this, &TYesNoValuesDialog::UpdateButtons);
  connect(Value2Ed, &QLineEdit::textChanged, this, &TYesNoValuesDialog::UpdateButtons);
  SetLangStr(this);
  UpdateButtons();
}

void TYesNoValuesDialog::UpdateButtons() { OKBtn->setEnabled(!Value1Ed->text().isEmpty() && !Value2Ed->text().isEmpty()); }

bool EditYesNoValues(QWidget* owner, QString& value1, QString& value2)
{
  TYesNoValuesDialog dialog(owner);
  dialog.Value1Ed->setText(value1);
  dialog.Value2Ed->setText(value2);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  value1 = dialog.Value1Ed->text();
  value2 = dialog.Value2Ed->text();
  return true;
}
