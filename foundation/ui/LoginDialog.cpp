/*
 * Asks for a login name and password in a modal dialog, with an optional check box for remembering
 * them. Both InputLogin overloads go through Ask, which fills the dialog, lays it out again, runs
 * it and copies the fields back only on OK. EditChange keeps OK disabled until both fields have
 * text. Arrange computes the geometry by hand from the translated captions, so it has to run after
 * anything that changes a text or hides the check box.
 */
#include "foundation/ui/LoginDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

TLoginDialog::TLoginDialog(QWidget* parent) : QDialog(parent)
{
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  Label1 = new QLabel(GroupBox1);
  Label1->setObjectName("Label1");
  SetTag(Label1, -97);
  LoginEd = new TEdit(GroupBox1);
  LoginEd->setObjectName("LoginEd");
  LoginEd->setMaxLength(40);
  Label1->setBuddy(LoginEd);
  Label2 = new QLabel(GroupBox1);
  Label2->setObjectName("Label2");
  SetTag(Label2, -91);
  PasswordEd = new TEdit(GroupBox1);
  PasswordEd->setObjectName("PasswordEd");
  PasswordEd->setMaxLength(40);
  PasswordEd->setEchoMode(QLineEdit::Password);
  Label2->setBuddy(PasswordEd);
  RemembCB = new QCheckBox(GroupBox1);
  RemembCB->setObjectName("RemembCB");
  SetTag(RemembCB, -94);
  // Creates the two buttons, so it must come before EditChange, which uses OKBtn.
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  connect(LoginEd, &QLineEdit::textChanged, this, [this] { EditChange(); });
  connect(PasswordEd, &QLineEdit::textChanged, this, [this] { EditChange(); });
  // The labels have no text until they are translated, and Arrange measures them, so the
  // translation comes first.
  SetLangStr(this);
  EditChange();
  Arrange();
}

void TLoginDialog::reject()
{
  // Escape and the window's close button arrive here too, and end the dialog with the result of
  // the Cancel button.
  done(IDCANCEL);
}

void TLoginDialog::EditChange()
{
  // The texts are not trimmed, so a single blank counts as input.
  OKBtn->setEnabled(!LoginEd->text().isEmpty() && !PasswordEd->text().isEmpty());
}

void TLoginDialog::Arrange()
{
  const int margin = DialogLayout::Margin();
  const int clientWidth = SPix(this, 289);
  const int groupWidth = clientWidth - 2 * margin;

  // Inside the group box: the labels in one column, the boxes in the next.
  const int titleHeight = GroupBox1->title().isEmpty() ? 0 : GroupBox1->fontMetrics().height();
  const int inner = SPix(this, 10);
  const int labelWidth = std::max(Label1->sizeHint().width(), Label2->sizeHint().width());
  const int editLeft = inner + labelWidth + SPix(this, 8);
  // The edit takes what the label column leaves. With a margin of 10, labels 60 wide and no
  // scaling, the group is 269 wide, the edit starts at 10 + 60 + 8 = 78 and is 269 - 10 - 78 = 181
  // wide.
  const int editWidth = groupWidth - inner - editLeft;
  const int editHeight = std::max(SPix(this, 23), LoginEd->sizeHint().height());
  int y = titleHeight + inner;
  Label1->setGeometry(inner, y, labelWidth, editHeight);
  LoginEd->setGeometry(editLeft, y, editWidth, editHeight);
  y += editHeight + SPix(this, 8);
  Label2->setGeometry(inner, y, labelWidth, editHeight);
  PasswordEd->setGeometry(editLeft, y, editWidth, editHeight);
  y += editHeight;
  // isVisible() would be false for every child before the dialog is shown; isHidden() is true only
  // for a box that was switched off, whose row is then left out.
  if (!RemembCB->isHidden())
  {
    y += SPix(this, 8);
    const int height = RemembCB->sizeHint().height();
    RemembCB->setGeometry(editLeft, y, editWidth, height);
    y += height;
  }
  y += inner;
  // Up to here y counted inside the group box, so with the bottom padding it is the height of the
  // box.
  GroupBox1->setGeometry(margin, margin, groupWidth, y);

  const int buttonsTop = margin + y + SPix(this, 14);
  const QList<QPushButton*> buttons{OKBtn, CancelBtn};
  DialogLayout::PlaceButtons(buttons, clientWidth - margin, buttonsTop);
  setFixedSize(clientWidth, buttonsTop + DialogLayout::ButtonHeight(buttons) + margin);
}

namespace
{
bool Ask(const QString& caption, const QString& groupCaption, QString& login, QString& password, bool* remember)
{
  TLoginDialog dialog;
  dialog.setWindowTitle(caption);
  dialog.GroupBox1->setTitle(groupCaption);
  dialog.LoginEd->setText(login);
  dialog.PasswordEd->setText(password);
  // The box starts checked when a password was passed in; the incoming value of remember is not
  // read.
  dialog.RemembCB->setChecked(!password.isEmpty());
  dialog.RemembCB->setVisible(remember != nullptr);
  // The constructor's layout knew neither the group title nor whether the check box shows, so it
  // is repeated, and before centring, which depends on the final size.
  dialog.Arrange();
  (login.isEmpty() ? dialog.LoginEd : dialog.PasswordEd)->setFocus();
  if (QWidget* mainForm = ApplicationMainForm())
    CentreOnWindow(&dialog, mainForm);
  dialog.setWindowModality(Qt::ApplicationModal);
  // On cancel the caller's login, password and remember keep their values.
  if (dialog.exec() != IDOK)
    return false;
  login = dialog.LoginEd->text();
  password = dialog.PasswordEd->text();
  if (remember)
    *remember = dialog.RemembCB->isChecked();
  return true;
}
}  // namespace

bool InputLogin(const QString& caption, const QString& groupCaption, QString& login, QString& password, bool& remember)
{
  return Ask(caption, groupCaption, login, password, &remember);
}

bool InputLogin(const QString& caption, const QString& groupCaption, QString& login, QString& password)
{
  // A null pointer hides the check box and leaves its state unreported.
  return Ask(caption, groupCaption, login, password, nullptr);
}
