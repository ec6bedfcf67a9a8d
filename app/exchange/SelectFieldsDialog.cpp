#include "app/exchange/SelectFieldsDialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "model/views/Field.h"

namespace
{
constexpr int FieldsCaptionText = /*lang*/ 1764;
}

TSelectFieldsDialog::TSelectFieldsDialog(QWidget* owner, TFieldList& Fields) : TParentModalForm(owner), FFields(Fields)
{
  setObjectName("SelectFieldsDialog");
  SetTag(this, -FieldsCaptionText);
  FieldsLB = new QListWidget(this);
  FieldsLB->setObjectName("FieldsLB");
  FieldsLB->setSelectionMode(QAbstractItemView::MultiSelection);
  // Two columns of names, filled top to bottom.
  FieldsLB->setFlow(QListView::TopToBottom);
  FieldsLB->setWrapping(true);
  FieldsLB->setResizeMode(QListView::Adjust);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FieldsLB);
  Layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  // OK confirms the choice before the dialog closes.
  disconnect(OKBtn, nullptr, this, nullptr);
  // The button's earlier connections to the dialog are cut first, so this handler alone decides
  // the order: visibility is written, then the dialog closes.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtnClick();
    done(IDOK);
  });
  connect(FieldsLB, &QListWidget::itemSelectionChanged, this, [this] { FieldsLBClick(); });
  SetLangStr(this);
  for (int I = 0; I < FFields.Count(); ++I)
  {
    FieldsLB->addItem(FFields.Get(I)->GetName());
    FieldsLB->item(I)->setSelected(FFields.Get(I)->GetVisible());
  }
  // When no column is visible, no selection signal has come, so the state of OK is set here once.
  FieldsLBClick();
}

void TSelectFieldsDialog::FieldsLBClick()
{
  OKBtn->setEnabled(!FieldsLB->selectedItems().isEmpty());
}

void TSelectFieldsDialog::OKBtnClick()
{
  // Each field is set, so deselected columns become hidden; the second limit keeps the loop within
  // the rows.
  for (int I = 0; I < FFields.Count() && I < FieldsLB->count(); ++I)
    FFields.Get(I)->SetVisible(FieldsLB->item(I)->isSelected());
}

bool SelectFields(QWidget* owner, TFieldList& Fields)
{
  TSelectFieldsDialog Dialog(owner, Fields);
  return Dialog.ShowParentModal() == IDOK;
}
