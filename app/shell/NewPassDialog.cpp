/*
 * Asks for a password twice and, where the caller wants it, for a cipher and a tick box's answer.
 * NewPassword runs the whole course: Prepare fills the fields, the modal loop lets
 * PasswordEdChange keep the buttons in step with them, and after OK the values are read back into
 * the caller's variables. The arguments also choose what is shown: a negative cryptoAlg hides the
 * cipher group, a null harden the tick box.
 */
#include "app/shell/NewPassDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/crypto/CryptoAlgorithm.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
constexpr int CaptionText = /*lang*/ 85;
constexpr int HintText = /*lang*/ 2100;
constexpr int PasswordLabelText = /*lang*/ 91;
constexpr int ConfirmLabelText = /*lang*/ 92;
constexpr int EncryptionGroupText = /*lang*/ 1460;
constexpr int CipherLabelText = /*lang*/ 95;
constexpr int CipherNamesText = /*lang*/ 96;
constexpr int ClearText = /*lang*/ 87;
constexpr int HardenText = /*lang*/ 3361;
// "%s (legacy)"
constexpr int LegacyCipherText = /*lang*/ 3369;
constexpr int MaxPasswordLength = 100;

TEdit* PasswordEdit(QWidget* parent, const char* name)
{
  auto* edit = new TEdit(parent);
  edit->setObjectName(name);
  // Also cuts text set by code, in both fields alike, so that a long password handed to Prepare
  // still compares equal.
  edit->setMaxLength(MaxPasswordLength);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}
}

TNewPassDialog::TNewPassDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("NewPassDialog");
  SetTag(this, -CaptionText);
  Label4 = new QLabel(this);
  Label4->setObjectName("Label4");
  SetTag(Label4, -HintText);
  Label4->setWordWrap(true);
  Label4->hide();
  PasswordEd = PasswordEdit(this, "PasswordEd");
  ConfirmPassEd = PasswordEdit(this, "ConfirmPassEd");
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  SetTag(GroupBox1, -EncryptionGroupText);
  EncryptCB = new QComboBox(GroupBox1);
  EncryptCB->setObjectName("EncryptCB");
  HardenCB = new QCheckBox(this);
  HardenCB->setObjectName("HardenCB");
  SetTag(HardenCB, -HardenText);
  HardenCB->hide();
  ClearBtn = DialogLayout::AddButton(this, "ClearBtn", -ClearText, 0);
  disconnect(ClearBtn, &QPushButton::clicked, this, nullptr);  // Clear empties, it does not close
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  auto* entries = new QFormLayout;
  entries->addRow(NewLangLabel(this, PasswordLabelText, PasswordEd), PasswordEd);
  entries->addRow(NewLangLabel(this, ConfirmLabelText, ConfirmPassEd), ConfirmPassEd);
  auto* cipher = new QFormLayout(GroupBox1);
  cipher->addRow(NewLangLabel(GroupBox1, CipherLabelText, EncryptCB), EncryptCB);
  auto* buttons = DialogLayout::ButtonRow({OKBtn, CancelBtn}, ClearBtn);
  auto* layout = new QVBoxLayout(this);
  // The dialog keeps to its layout's size hint, so it shrinks or grows when Prepare hides or shows
  // the hint, the cipher group or the tick box.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(Label4);
  layout->addLayout(entries);
  layout->addWidget(GroupBox1);
  layout->addWidget(HardenCB);
  layout->addSpacing(DialogLayout::Gap());
  layout->addLayout(buttons);
  PasswordEd->setMinimumWidth(SPix(this, 220));

  connect(PasswordEd, &QLineEdit::textChanged, this, [this] { PasswordEdChange(); });
  connect(ConfirmPassEd, &QLineEdit::textChanged, this, [this] { PasswordEdChange(); });
  // Must follow the disconnect above, which drops every clicked connection of this button to the
  // dialog and would take this one along.
  connect(ClearBtn, &QPushButton::clicked, this, [this] {
    // Between the two clears the fields may differ and OK goes off for a moment; the second clear
    // makes both empty and equal again.
    PasswordEd->clear();
    ConfirmPassEd->clear();
    PasswordEd->setFocus();
  });
  SetLangStr(this);
  FillCiphers(craRijndael_256);
  PasswordEdChange();
}

void TNewPassDialog::FillCiphers(int current)
{
  // The constructor has filled the list once before Prepare fills it for the caller's cipher.
  EncryptCB->clear();
  for (int i = 0; i < CryptoAlgorithmCount; ++i)
  {
    // DES and Triple DES no longer protect a vault: still read, offered only to the vault that
    // uses one, and named as what they are.
    const bool legacy = i == craDES_Single || i == craDES_Triple;
    if (legacy && i != current)
      continue;
    const QString name = GetLangSubStr(CipherNamesText, i);
    // The cipher's id travels as item data, because the row is no substitute: after one skipped
    // legacy cipher each later entry stands one row above its id.
    EncryptCB->addItem(legacy ? FormatText(GetLangStr(LegacyCipherText), {name}) : name, i);
  }
  const int index = EncryptCB->findData(current);
  // An id that is not in the list falls back to Rijndael 256.
  EncryptCB->setCurrentIndex(index >= 0 ? index : EncryptCB->findData(int(craRijndael_256)));
}

// hardenOffer has three states: negative hides the tick box, 0 shows it empty, above 0 shows it
// ticked.
void TNewPassDialog::Prepare(const QString& password, int cryptoAlg, bool showHint, int hardenOffer)
{
  HardenCB->setVisible(hardenOffer >= 0);
  HardenCB->setChecked(hardenOffer > 0);
  PasswordEd->setText(password);
  ConfirmPassEd->setText(password);
  GroupBox1->setVisible(cryptoAlg >= 0);
  GroupBox1->setEnabled(cryptoAlg >= 0);
  if (cryptoAlg >= 0)
    FillCiphers(cryptoAlg);
  Label4->setVisible(showHint);
  // Needed because setText emits no textChanged when the text stays the same, for instance an
  // empty password in a new dialog.
  PasswordEdChange();
}

void TNewPassDialog::PasswordEdChange()
{
  // Two empty fields are equal as well, so OK is open to an empty password and NewPassword can
  // return true with one.
  OKBtn->setEnabled(PasswordEd->text() == ConfirmPassEd->text());
  ClearBtn->setEnabled(!PasswordEd->text().isEmpty() || !ConfirmPassEd->text().isEmpty());
}

// The caller's variables are written only after OK; on any other answer they keep their values.
bool NewPassword(QString& password, int& cryptoAlg, bool showHint, QWidget* owner, bool* harden)
{
  TNewPassDialog dialog(owner ? owner : ApplicationMainForm());
  dialog.Prepare(password, cryptoAlg, showHint, harden ? int(*harden) : -1);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  // One field is enough, as OK is enabled only while both hold the same text.
  password = dialog.PasswordEd->text();
  // A negative cryptoAlg comes back unchanged, although the hidden list has a current entry.
  if (cryptoAlg >= 0)
    cryptoAlg = dialog.EncryptCB->currentData().toInt();
  if (harden)
    *harden = dialog.HardenCB->isChecked();
  return true;
}
