/*
 * Builds a window that draws a password from the ticked character classes, the special set, the
 * excluded characters and the length. Changes to these controls lead to GenerateBtnClick, which
 * reads them afresh, so no separate copy of the choices is held. LoadSettings fills the controls
 * without drawing, so a caller follows it with GenerateBtnClick, as GeneratePassword does. When
 * the settings are written depends on the mode: a modal run saves after OK, a modeless one saves
 * in done and then disposes of itself.
 */
#include "app/passwords/PassGenDlg.h"

#include "foundation/core/Clipboard.h"
#include "foundation/core/Prompt.h"
#include "foundation/crypto/PassGenerator.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{
// Ids of language texts. SetTag and AddButton get them negated, NewLangCheckBox and NewLangLabel
// as they are.
constexpr int CaptionText = /*lang*/ 6820;
constexpr int ClassesGroupText = /*lang*/ 6821;
constexpr int UpperText = /*lang*/ 6822;
constexpr int LowerText = /*lang*/ 6823;
constexpr int NumberText = /*lang*/ 6824;
constexpr int LengthLabelText = /*lang*/ 6825;
constexpr int PasswordLabelText = /*lang*/ 6826;
constexpr int SpecialText = /*lang*/ 6828;
constexpr int ExcludeText = /*lang*/ 6832;
constexpr int GenerateText = /*lang*/ 6817;
constexpr int CopyText = /*lang*/ 114;
constexpr int CloseText = /*lang*/ 41;
// The spin box clamps to these bounds, so a stored length of 0 shows as 1 and one of 500 as 200.
constexpr int MinLength = 1;
constexpr int MaxLength = 200;

TEdit* NamedEdit(QWidget* parent, const char* name)
{
  auto* edit = new TEdit(parent);
  edit->setObjectName(name);
  return edit;
}
}

TPassGenDlg::TPassGenDlg(QWidget* owner, bool notModal) : TParentModalForm(owner), FNotModal(notModal)
{
  setObjectName("PassGenDlg");
  SetTag(this, -CaptionText);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  SetTag(GroupBox1, -ClassesGroupText);
  UpperCB = NewLangCheckBox(GroupBox1, "UpperCB", UpperText);
  LowerCB = NewLangCheckBox(GroupBox1, "LowerCB", LowerText);
  NumberCB = NewLangCheckBox(GroupBox1, "NumberCB", NumberText);
  SpecialCB = NewLangCheckBox(GroupBox1, "SpecialCB", SpecialText);
  SpecChEd = NamedEdit(GroupBox1, "SpecChEd");
  ExcludeCB = NewLangCheckBox(GroupBox1, "ExcludeCB", ExcludeText);
  ExcludeEd = NamedEdit(GroupBox1, "ExcludeEd");
  CountUD = new QSpinBox(this);
  CountUD->setObjectName("CountUD");
  CountUD->setRange(MinLength, MaxLength);
  CountUD->setValue(10);
  PassEd = NamedEdit(this, "PassEd");
  PassEd->setMinimumWidth(SPix(this, 260));
  GenerateBtn = DialogLayout::AddButton(this, "GenerateBtn", -GenerateText, 0);
  // This drops every clicked connection to the dialog, so the window's own handlers must be
  // connected after it, as they are at the end of the constructor.
  disconnect(GenerateBtn, &QPushButton::clicked, this, nullptr);  // these two do not close
  CopyBtn = DialogLayout::AddButton(this, "CopyBtn", -CopyText, 0);
  disconnect(CopyBtn, &QPushButton::clicked, this, nullptr);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  auto* classes = new QGridLayout(GroupBox1);
  classes->addWidget(UpperCB, 0, 0, 1, 2);
  classes->addWidget(LowerCB, 1, 0, 1, 2);
  classes->addWidget(NumberCB, 2, 0, 1, 2);
  classes->addWidget(SpecialCB, 3, 0);
  classes->addWidget(SpecChEd, 3, 1);
  classes->addWidget(ExcludeCB, 4, 0);
  classes->addWidget(ExcludeEd, 4, 1);
  classes->setColumnStretch(1, 1);
  auto* values = new QFormLayout;
  values->addRow(NewLangLabel(this, LengthLabelText, CountUD), CountUD);
  auto* password = new QHBoxLayout;
  password->addWidget(PassEd, 1);
  password->addWidget(GenerateBtn);
  password->addWidget(CopyBtn);
  values->addRow(NewLangLabel(this, PasswordLabelText, PassEd), password);
  auto* layout = new QVBoxLayout(this);
  // The window takes the size its layout asks for and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(GroupBox1);
  layout->addLayout(values);
  layout->addSpacing(DialogLayout::Gap());
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));

  SetLangStr(this);
  // A modeless window has no caller waiting for a password, so OK goes and the other button reads
  // as a close button. It gets its new tag after the window's texts were set, hence the second
  // SetLangStr for it alone.
  if (FNotModal)
  {
    OKBtn->hide();
    SetTag(CancelBtn, -CloseText);
    SetLangStr(CancelBtn);
  }

  // The boxes use clicked, which setChecked does not emit, so LoadSettings can set them without a
  // draw. The edits and the spin box signal changes made by code too, which is why LoadSettings
  // blocks them.
  for (QCheckBox* box : {UpperCB, LowerCB, NumberCB, SpecialCB})
    connect(box, &QCheckBox::clicked, this, [this, box] { UpperCBClick(box); });
  connect(ExcludeCB, &QCheckBox::clicked, this, [this] { GenerateBtnClick(); });
  connect(CountUD, &QSpinBox::valueChanged, this, [this] { GenerateBtnClick(); });
  connect(SpecChEd, &QLineEdit::textChanged, this, [this] { GenerateBtnClick(); });
  connect(ExcludeEd, &QLineEdit::textChanged, this, [this] { GenerateBtnClick(); });
  connect(GenerateBtn, &QPushButton::clicked, this, [this] { GenerateBtnClick(); });
  connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
}

void TPassGenDlg::LoadSettings()
{
  using namespace Params;
  // Without the blockers each setText or setValue here would draw a password from half-loaded
  // controls. They end with the method, and the caller then draws once.
  const QSignalBlocker blockSpec(SpecChEd), blockCount(CountUD), blockExclude(ExcludeEd);
  SpecChEd->setText(Passwords.SpecChars);
  bool upper = PassGen.Upper, lower = PassGen.Lower, numbers = PassGen.Numbers, special = PassGen.Special;
  // With no class stored there would be nothing to draw from, and UpperCBClick relies on at least
  // one box being on from the start.
  if (CheckCount(upper, lower, numbers, special) == 0)
    upper = lower = numbers = special = true;
  UpperCB->setChecked(upper);
  LowerCB->setChecked(lower);
  NumberCB->setChecked(numbers);
  SpecialCB->setChecked(special);
  CountUD->setValue(PassGen.Length);
  ExcludeCB->setChecked(Passwords.Exclude);
  ExcludeEd->setText(Passwords.Excluded);
}

void TPassGenDlg::SaveSettings() const
{
  using namespace Params;
  // An emptied special set is stored as the default one, so the next window opens with
  // DefaultSpecChars and not with a blank field. The excluded characters below are stored as
  // typed, even when their box is off, so they are there when it is ticked again.
  Passwords.SpecChars = SpecChEd->text().isEmpty() ? DefaultSpecChars : SpecChEd->text();
  PassGen.Upper = UpperCB->isChecked();
  PassGen.Lower = LowerCB->isChecked();
  PassGen.Numbers = NumberCB->isChecked();
  PassGen.Special = SpecialCB->isChecked();
  PassGen.Length = CountUD->value();
  Passwords.Exclude = ExcludeCB->isChecked();
  Passwords.Excluded = ExcludeEd->text();
}

void TPassGenDlg::GenerateBtnClick()
{
  // Unticking the exclude box passes an empty exclusion but leaves the text in its field.
  PassEd->setText(::GeneratePassword(UpperCB->isChecked(), LowerCB->isChecked(), NumberCB->isChecked(),
                                     SpecialCB->isChecked(), SpecChEd->text(),
                                     ExcludeCB->isChecked() ? ExcludeEd->text() : QString(), CountUD->value()));
}

// Shared by the four class boxes; box is the one just clicked and already has its new state. If
// only LowerCB was on and the user clears it, the count is 0, LowerCB is ticked again and the
// password stays as it was. With another class still on, a new password is drawn.
void TPassGenDlg::UpperCBClick(QCheckBox* box)
{
  if (FRecheck)
    return;
  if (CheckCount(UpperCB->isChecked(), LowerCB->isChecked(), NumberCB->isChecked(), SpecialCB->isChecked()) == 0)
  {
    // At least one class stays on: the box the user cleared comes back.
    FRecheck = true;
    box->setChecked(true);
    FRecheck = false;
    return;
  }
  GenerateBtnClick();
}

void TPassGenDlg::CopyBtnClick()
{
  // The countdown starts only after a successful copy, and only if a handler has been set.
  if (CopySecretToClipboard(PassEd->text()) && OnStartClearClipboard)
    OnStartClearClipboard();
}

void TPassGenDlg::done(int result)
{
  // Every way out of the stand-alone window (its button, Escape, the title bar) ends here: the
  // choices are kept and the window goes.
  if (FNotModal)
  {
    // Saving comes first, while the controls exist. deleteLater waits for the event loop, so the
    // base class can still finish closing below. A modal dialog must not come here, as it lives on
    // the stack of GeneratePassword.
    SaveSettings();
    deleteLater();
  }
  TParentModalForm::done(result);
}

// Both modes load the settings and draw once before showing, so the window opens with a password
// in it.
QString GeneratePassword(QWidget* owner, const QString& current, bool notModal)
{
  Q_UNUSED(current);
  if (!owner)
    owner = ApplicationMainForm();
  if (notModal)
  {
    // Nothing here keeps the pointer: the window deletes itself in done.
    auto* dialog = new TPassGenDlg(owner, true);
    dialog->LoadSettings();
    dialog->GenerateBtnClick();
    dialog->show();
    return {};
  }
  TPassGenDlg dialog(owner, false);
  dialog.LoadSettings();
  dialog.GenerateBtnClick();
  if (dialog.ShowParentModal() != IDOK)
    return {};
  // Reached only after OK, so a cancelled dialog leaves the settings alone. The result is the text
  // in the password field at that moment.
  dialog.SaveSettings();
  return dialog.PassEd->text();
}
