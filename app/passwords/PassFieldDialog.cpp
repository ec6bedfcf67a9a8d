/*
 * Runs the dialog that adds or edits one field definition, working directly on the caller's list.
 * FIndex steers it: negative means a new field, otherwise it is the position being edited. The
 * constructor builds the controls, connects them and calls FormShow, which picks the name box to
 * use and loads the values; NameCBChange then keeps the OK button and the type in step with the
 * name. OKBtnClick writes the result to the list and leaves its position in FIndex, which decides
 * between OK and cancel.
 */
#include "app/passwords/PassFieldDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/PassEntryField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int NewCaptionText = /*lang*/ 650;
constexpr int EditCaptionText = /*lang*/ 651;
constexpr int NameLabelText = /*lang*/ 652;
constexpr int TypeLabelText = /*lang*/ 654;
constexpr int TypeTexts = /*lang*/ 6814;
constexpr int MaskedType = 1;
}

TPassFieldDialog::TPassFieldDialog(QWidget* owner, TPassEntryFieldList& fields, int index)
  : TParentModalForm(owner), FFields(fields), FIndex(index)
{
  setObjectName("PassFieldDialog");
  NameCB = new QComboBox(this);
  NameCB->setObjectName("NameCB");
  NameCB->setEditable(true);
  NameEd = new TEdit(this);
  NameEd->setObjectName("NameEd");
  TypeCB = new QComboBox(this);
  TypeCB->setObjectName("TypeCB");
  NameLbl = new QLabel(this);
  SetTag(NameLbl, -NameLabelText);
  TypeLbl = new QLabel(this);
  SetTag(TypeLbl, -TypeLabelText);
  TypeLbl->setBuddy(TypeCB);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  disconnect(OKBtn, &QPushButton::clicked, this, nullptr);  // OK applies before it closes

  // Both name boxes share one form row because FormShow shows one and hides the other.
  auto* nameBoxes = new QVBoxLayout;
  nameBoxes->setContentsMargins(0, 0, 0, 0);
  nameBoxes->addWidget(NameCB);
  nameBoxes->addWidget(NameEd);
  auto* form = new QFormLayout;
  form->addRow(NameLbl, nameBoxes);
  form->addRow(TypeLbl, TypeCB);
  auto* layout = new QVBoxLayout(this);
  // The fixed size follows the size hint, so the dialog fits whichever name box is visible.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(form);
  layout->addSpacing(DialogLayout::Gap());
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  NameEd->setMinimumWidth(SPix(this, 240));
  NameCB->setMinimumWidth(SPix(this, 240));

  connect(NameCB, &QComboBox::currentTextChanged, this, [this] { NameCBChange(); });
  connect(NameEd, &QLineEdit::textChanged, this, [this] { NameCBChange(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (!OKBtn->isEnabled())
      return;
    OKBtnClick();
    // FIndex is negative here if the list refused the new field; the dialog then closes as
    // cancelled and the caller's index stays as it was.
    done(FIndex >= 0 ? IDOK : IDCANCEL);
  });
  FormShow();
}

void TPassFieldDialog::FormShow()
{
  SetLangStr(this);
  setWindowTitle(GetLangStr(FIndex < 0 ? NewCaptionText : EditCaptionText));
  TypeCB->clear();
  // The type names come as one text separated by carriage returns. Their order matters: the entry
  // at index 1 is read as masked.
  TypeCB->addItems(GetLangStr(TypeTexts).split(u'\r'));
  NameCB->clear();
  // Disabled fields are offered for reuse. Each item carries a pointer to its field, so the list
  // must keep these objects while the dialog is open.
  for (int i = 0; i < FFields.Count(); ++i)
    if (!FFields.Items(i)->GetEnabled())
      NameCB->addItem(FFields.Items(i)->GetName(), QVariant::fromValue<void*>(FFields.Items(i)));
  if (FIndex < 0)
  {
    const bool listed = NameCB->count() > 0;
    NameCB->setVisible(listed);
    NameEd->setVisible(!listed);
    NameLbl->setBuddy(listed ? static_cast<QWidget*>(NameCB) : NameEd);
    // No preselection: the edit text becomes empty and OK stays disabled until a name is chosen or
    // typed.
    if (listed)
      NameCB->setCurrentIndex(-1);
    TypeCB->setCurrentIndex(0);
  }
  else
  {
    NameCB->hide();
    NameEd->show();
    NameLbl->setBuddy(NameEd);
    const TPassEntryField* field = FFields.Items(FIndex);
    NameEd->setText(field->GetName());
    TypeCB->setCurrentIndex(field->GetMasked() ? MaskedType : 0);
  }
  // Called directly as well, since setting a text that is already there sends no change signal.
  NameCBChange();
}

void TPassFieldDialog::NameCBChange()
{
  // Tests isHidden, not isVisible: FormShow runs in the constructor, when the dialog is not on
  // screen and isVisible would be false for both boxes.
  const bool listShown = !NameCB->isHidden();
  const QString name = listShown ? NameCB->currentText() : NameEd->text();
  OKBtn->setEnabled(!name.isEmpty());
  if (!listShown)
    return;
  // The match is exact and case-sensitive: with "Pin" in the list, typing "PIN" means a new field
  // and leaves the type as it is.
  const int listed = NameCB->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (listed >= 0)
  {
    const auto* field = static_cast<const TPassEntryField*>(NameCB->itemData(listed).value<void*>());
    TypeCB->setCurrentIndex(field->GetMasked() ? MaskedType : 0);
  }
}

void TPassFieldDialog::OKBtnClick()
{
  TPassEntryField* chosen = nullptr;
  if (FIndex < 0)
  {
    const bool listShown = !NameCB->isHidden();
    const QString name = listShown ? NameCB->currentText() : NameEd->text();
    const int listed = listShown ? NameCB->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    int position;
    if (listed >= 0)
    {
      const auto* field = static_cast<const TPassEntryField*>(NameCB->itemData(listed).value<void*>());
      // A listed field is added by its ID with an empty name; a new one is added by its name with
      // ID 0.
      position = FFields.AddField(QString(), field->GetidField());
    }
    else
      position = FFields.AddField(name, 0);
    // Without the right to edit field definitions the list refuses, and nothing is chosen.
    FIndex = position;
    if (position < 0)
      return;
    chosen = FFields.Items(position);
  }
  else
  {
    chosen = FFields.Items(FIndex);
    if (NameEd->text() != chosen->GetName())
      chosen->SetName(NameEd->text());
  }
  chosen->SetMasked(TypeCB->currentIndex() == MaskedType);
  // The position is looked up again by field ID, so it holds even if the changes above moved the
  // field.
  FIndex = FFields.IndexOfField(chosen->GetidField());
}

bool EditPassField(QWidget* owner, TPassEntryFieldList& fields, int& index)
{
  TPassFieldDialog dialog(owner, fields, index);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  index = dialog.Index();
  return true;
}
