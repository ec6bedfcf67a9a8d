/*
 * Shows a small dialog that names one part for an address block and adds it to the field list. The
 * constructor offers the block's disabled parts in a combo box, or a plain line edit when there
 * are none, and UpdateButtons allows OK once a name is there. OKBtnClick changes the list and
 * returns a position, which travels through the dialog's index property to AddAddrField.
 */
#include "relations/dialogs/AddrFieldDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "model/types/ContactField.h"

namespace
{
constexpr int CaptionText = /*lang*/ 650;
constexpr int NameLabelText = /*lang*/ 652;
}  // namespace

TAddrFieldDialog::TAddrFieldDialog(QWidget* owner, TContactFieldList& fields, int32_t idParent)
    : TParentModalForm(owner), FFields(fields), FidParent(idParent)
{
  setObjectName("AddrFieldDialog");
  SetTag(this, -CaptionText);
  NameCB = new QComboBox(this);
  NameCB->setObjectName("NameCB");
  NameCB->setEditable(true);
  NameEd = new QLineEdit(this);
  NameEd->setObjectName("NameEd");
  const QString block = fields.FindField(idParent) ? fields.FindField(idParent)->GetAddressName() : QString();
  for (int i = 0; i < fields.Count(); ++i)
  {
    const TContactField* part = fields.Items(i);
    // The block itself is skipped, and a leading block name is cut off: in a block Home, the part
    // Home City shows as City. The field id goes along, because the shortened text no longer
    // identifies the field.
    if (part->GetidParent() == idParent && part->GetidField() != idParent && !part->GetEnabled())
      NameCB->addItem(part->GetName().mid(part->GetName().startsWith(block) ? block.size() : 0).trimmed(),
                      part->GetidField());
  }
  NameCB->setCurrentIndex(-1);
  NameCB->setVisible(NameCB->count() > 0);
  NameEd->setVisible(NameCB->count() == 0);
  auto* form = new QFormLayout(this);
  auto* names = new QVBoxLayout();
  names->addWidget(NameCB);
  names->addWidget(NameEd);
  // The dialog isn't shown yet, so isVisible would be false for both; isVisibleTo tells which one
  // will appear.
  form->addRow(NewLangLabel(this, NameLabelText, NameCB->isVisibleTo(this) ? static_cast<QWidget*>(NameCB) : NameEd),
               names);
  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  SetTag(OKBtn, -10);
  OKBtn->setDefault(true);
  CancelBtn = DialogLayout::AddButton(this, "CancelBtn", -11, IDCANCEL);
  form->addRow(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  connect(NameCB, &QComboBox::currentTextChanged, this, &TAddrFieldDialog::UpdateButtons);
  connect(NameEd, &QLineEdit::textChanged, this, &TAddrFieldDialog::UpdateButtons);
  connect(OKBtn, &QPushButton::clicked, this,
          [this]
          {
            setProperty("index", OKBtnClick());
            done(IDOK);
          });
  SetLangStr(this);
  UpdateButtons();
}

void TAddrFieldDialog::UpdateButtons()
{
  OKBtn->setEnabled(!NameCB->currentText().trimmed().isEmpty() || !NameEd->text().trimmed().isEmpty());
}

int TAddrFieldDialog::OKBtnClick()
{
  // A typed name equal to an entry, case included, counts as picking it.
  const int chosen = NameCB->findText(NameCB->currentText());
  if (NameCB->isVisibleTo(this) && chosen >= 0)
    return FFields.AddField(QString(), NameCB->itemData(chosen).toInt());
  // The hidden box stays empty, so joining both texts yields the one typed.
  return FFields.AddAddressField((NameCB->currentText() + NameEd->text()).trimmed(), FidParent, 0);
}

bool AddAddrField(QWidget* owner, TContactFieldList& fields, int32_t idParent, int& index)
{
  TAddrFieldDialog dialog(owner, fields, idParent);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  index = dialog.property("index").toInt();
  return true;
}
