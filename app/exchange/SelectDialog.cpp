/*
 * Asks what an export takes and leaves the answer where the caller reads it: the radio choice
 * through ItemIndex, the columns directly in the caller's field list. The caller fills in the
 * texts, Fields and SelectionIsSet before showing the dialog, and showEvent adapts the buttons to
 * them each time, so one dialog can serve many exports.
 */
#include "app/exchange/SelectDialog.h"

#include "app/exchange/SelectFieldsDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "model/views/Field.h"

namespace
{
constexpr int CaptionText = /*lang*/ 1750;
constexpr int ItemsText = /*lang*/ 1778;
constexpr int FieldsText = /*lang*/ 1762;
constexpr int CategoriesText = /*lang*/ 1794;
constexpr int HeadersText = /*lang*/ 1770;
}

TSelectDialog::TSelectDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("SelectDialog");
  SetTag(this, -CaptionText);
  ItemsRG = new QGroupBox(this);
  ItemsRG->setObjectName("ItemsRG");
  SetTag(ItemsRG, -ItemsText);
  AllRB = new QRadioButton(ItemsRG);
  AllRB->setObjectName("AllRB");
  SelectedRB = new QRadioButton(ItemsRG);
  SelectedRB->setObjectName("SelectedRB");
  auto* Items = new QVBoxLayout(ItemsRG);
  Items->addWidget(AllRB);
  Items->addWidget(SelectedRB);
  FieldsBtn = new QPushButton(this);
  FieldsBtn->setObjectName("FieldsBtn");
  SetTag(FieldsBtn, -FieldsText);
  CategoriesBtn = new QPushButton(this);
  CategoriesBtn->setObjectName("CategoriesBtn");
  SetTag(CategoriesBtn, -CategoriesText);
  // Kept for the layout the dialog always had; nothing reads it.
  HeadersCB = new QCheckBox(this);
  HeadersCB->setObjectName("HeadersCB");
  SetTag(HeadersCB, -HeadersText);
  HeadersCB->setChecked(true);
  HeadersCB->hide();
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(ItemsRG);
  auto* Choices = new QHBoxLayout;
  Choices->addWidget(FieldsBtn);
  Choices->addWidget(CategoriesBtn);
  Choices->addStretch();
  Layout->addLayout(Choices);
  Layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  // Fields is read at the click, so the caller may set it after construction. The chooser changes
  // the list on its own OK, and cancelling this dialog afterwards does not undo that.
  connect(FieldsBtn, &QPushButton::clicked, this, [this] {
    if (Fields)
      SelectFields(this, *Fields);
  });
  SetLangStr(this);
}

void TSelectDialog::SetItems(const QStringList& Lines)
{
  // A missing line gives an empty caption, not an error.
  AllRB->setText(Lines.value(0));
  SelectedRB->setText(Lines.value(1));
}

int TSelectDialog::ItemIndex() const
{
  return SelectedRB->isChecked() ? 1 : 0;
}

void TSelectDialog::SetItemIndex(int Index)
{
  (Index == 1 ? SelectedRB : AllRB)->setChecked(true);
}

void TSelectDialog::showEvent(QShowEvent* Event)
{
  // The caller may have set its own caption; the controls follow the language.
  const QString Caption = windowTitle();
  // This sets the window title from the tag again, which is why the title was saved above.
  SetLangStr(this);
  if (!Caption.isEmpty())
    setWindowTitle(Caption);
  // Without a choice by the caller, a reused dialog would open with the radio button of the last
  // time.
  if (!SelectionIsSet)
    SetItemIndex(0);
  FieldsBtn->setVisible(Fields != nullptr);
  CategoriesBtn->setVisible(!ShowCategories.isEmpty());
  OKBtn->setFocus();
  TParentModalForm::showEvent(Event);
}
