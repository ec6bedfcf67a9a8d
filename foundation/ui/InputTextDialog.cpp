/*
 * A prompt with one text box, up to three check boxes, OK and Cancel, plus the functions that run
 * it modally. SetSubTitle, SetClientWidth and SetCheckBoxes end in Arrange, which lays out
 * everything from top to bottom and fixes the window size. TextEdChange alone enables or disables
 * OK. The Input functions set the options, fill in the text through Prepare, show the dialog
 * through Ask and write to the caller's references only after OK.
 */
#include "foundation/ui/InputTextDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace
{
constexpr int FindCaptionText = /*lang*/ 513;
constexpr int FindWhatText = /*lang*/ 501;
} // namespace

TInputTextDialog::TInputTextDialog(QWidget* owner) : TParentModalForm(owner), FClientWidth(SPix(this, 209))
{
  SubTitleLab = new QLabel(this);
  SubTitleLab->setObjectName("SubTitleLab");
  SubTitleLab->setWordWrap(true);
  TextEd = new TEdit(this);
  TextEd->setObjectName("TextEd");
  SubTitleLab->setBuddy(TextEd);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  CheckBox = new QCheckBox(this);
  CheckBox->setObjectName("CheckBox");
  CheckBox2 = new QCheckBox(this);
  CheckBox2->setObjectName("CheckBox2");
  CheckBox3 = new QCheckBox(this);
  CheckBox3->setObjectName("CheckBox3");
  // Hidden explicitly, so that Arrange leaves the boxes out until SetCheckBoxes shows them.
  CheckBox->hide();
  CheckBox2->hide();
  CheckBox3->hide();
  connect(TextEd, &QLineEdit::textChanged, this, [this] { TextEdChange(); });
  SetLangStr(this);
  // No textChanged has arrived yet, so this call is what disables OK for the empty box.
  TextEdChange();
  Arrange();
}

void TInputTextDialog::SetSubTitle(const QString& text)
{
  SubTitleLab->setText(text);
  Arrange();
}

void TInputTextDialog::SetClientWidth(int width)
{
  FClientWidth = width;
  Arrange();
}

void TInputTextDialog::SetCheckBoxes(const QString& caption1, const QString& caption2, const QString& caption3)
{
  // The first box is shown whatever its caption; the other two appear only when theirs is not
  // empty.
  CheckBox->setText(caption1);
  CheckBox->show();
  CheckBox2->setText(caption2);
  CheckBox2->setVisible(!caption2.isEmpty());
  CheckBox3->setText(caption3);
  CheckBox3->setVisible(!caption3.isEmpty());
  Arrange();
}

void TInputTextDialog::SetChecks(bool denyEmpty, bool mustBeEMail)
{
  FDenyEmpty = denyEmpty;
  FMustBeEMail = mustBeEMail;
  // The rule has changed while the text has not, so no signal would bring OK up to date.
  TextEdChange();
}

void TInputTextDialog::TextEdChange()
{
  const QString text = TextEd->text();
  if (!FDenyEmpty)
  {
    OKBtn->setEnabled(!text.isEmpty());
    return;
  }
  // Blanks alone count as empty here. FMustBeEMail is looked at only on this path, so it has no
  // effect unless FDenyEmpty is set too; InputEmail passes both.
  const QString trimmed = text.trimmed();
  OKBtn->setEnabled(!trimmed.isEmpty() && (!FMustBeEMail || IsEmailOrWName(trimmed)));
}

void TInputTextDialog::Arrange()
{
  const int margin = DialogLayout::Margin();
  // A check box caption is never cut off: the window grows to hold it.
  int clientWidth = FClientWidth;
  // Only the local width grows, so FClientWidth keeps the requested value and a later call can
  // shrink the window again. At 96 dpi, with 209 requested and margins of 12, a box 230 wide gives
  // a window of 254.
  for (QCheckBox* box : {CheckBox, CheckBox2, CheckBox3})
    if (!box->isHidden())
      clientWidth = std::max(clientWidth, box->sizeHint().width() + 2 * margin);
  const int width = clientWidth - 2 * margin;
  int y = margin;
  const int subTitleHeight = DialogLayout::WrappedHeight(SubTitleLab, width);
  SubTitleLab->setGeometry(margin, y, width, subTitleHeight);
  // An empty subtitle takes no room, not even the gap below it.
  if (subTitleHeight > 0)
    y += subTitleHeight + SPix(this, 4);
  const int editHeight = std::max(SPix(this, 23), TextEd->sizeHint().height());
  TextEd->setGeometry(margin, y, width, editHeight);
  y += editHeight;
  for (QCheckBox* box : {CheckBox, CheckBox2, CheckBox3})
    if (!box->isHidden())
    {
      y += SPix(this, 6);
      const int height = box->sizeHint().height();
      box->setGeometry(margin, y, width, height);
      y += height;
    }
  y += SPix(this, 14);
  const QList<QPushButton*> buttons{OKBtn, CancelBtn};
  DialogLayout::PlaceButtons(buttons, clientWidth - margin, y);
  // At 96 dpi, without subtitle and check boxes and with the minimum heights, the window is 12 +
  // 23 + 14 + 25 + 12 = 86 high.
  setFixedSize(clientWidth, y + DialogLayout::ButtonHeight(buttons) + margin);
}

namespace
{
// Shows the dialog centred on the owner's window (or where the parent-modal
// form puts it when there is none); true on OK.
bool Ask(TInputTextDialog& dialog, QWidget* owner)
{
  if (owner)
    CentreOnWindow(&dialog, owner->window());
  return dialog.ShowParentModal(owner != nullptr) == IDOK;
}

void Prepare(TInputTextDialog& dialog, const QString& caption, const QString& subTitle, const QString& text)
{
  dialog.setWindowTitle(caption);
  dialog.SetSubTitle(subTitle);
  // Changing the text fires textChanged, so OK is judged again for the initial text. The selection
  // then lets the first key typed replace it.
  dialog.TextEd->setText(text);
  dialog.TextEd->selectAll();
  dialog.TextEd->setFocus();
}
}  // namespace

bool InputText(QWidget* owner, const QString& caption, const QString& subTitle, bool denyEmpty, QString& text)
{
  QWidget* form = owner ? owner->window() : nullptr;
  TInputTextDialog dialog(form);
  dialog.SetChecks(denyEmpty, false);
  Prepare(dialog, caption, subTitle, text);
  if (!Ask(dialog, form))
    return false;
  text = dialog.TextEd->text();
  return true;
}

bool InputEmail(QWidget* owner, const QString& caption, const QString& subTitle, QString& text)
{
  QWidget* form = owner ? owner->window() : nullptr;
  TInputTextDialog dialog(form);
  // SPix takes its scale from the dialog, so the width can only be set once the dialog exists.
  dialog.SetClientWidth(SPix(&dialog, 300));
  dialog.SetChecks(true, true);
  Prepare(dialog, caption, subTitle, text);
  if (!Ask(dialog, form))
    return false;
  text = dialog.TextEd->text();
  return true;
}

bool InputText(QWidget* owner, const QString& caption, const QString& subTitle, const QString& checkCaption1,
               const QString& checkCaption2, const QString& checkCaption3, QString& text, bool& check1, bool& check2,
               bool& check3)
{
  TInputTextDialog dialog(owner);
  dialog.SetCheckBoxes(checkCaption1, checkCaption2, checkCaption3);
  dialog.CheckBox->setChecked(check1);
  dialog.CheckBox2->setChecked(check2);
  // Set even when the box is hidden: an unseen box then hands the caller's value back unchanged.
  dialog.CheckBox3->setChecked(check3);
  Prepare(dialog, caption, subTitle, text);
  if (!Ask(dialog, owner))
    return false;
  text = dialog.TextEd->text();
  check1 = dialog.CheckBox->isChecked();
  check2 = dialog.CheckBox2->isChecked();
  check3 = dialog.CheckBox3->isChecked();
  return true;
}

bool InputText(QWidget* owner, const QString& caption, const QString& subTitle, const QString& checkCaption1,
               const QString& checkCaption2, QString& text, bool& check1, bool& check2)
{
  // Only fills the parameter: the empty third caption keeps that box hidden, and the value is
  // dropped.
  bool check3 = false;
  return InputText(owner, caption, subTitle, checkCaption1, checkCaption2, QString(), text, check1, check2, check3);
}

bool InputFindText(QWidget* owner, QString& text)
{
  // The true for denyEmpty keeps OK disabled for a search text made of blanks.
  return InputText(owner, GetLangStr(FindCaptionText), GetLangStr(FindWhatText), true, text);
}
