#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class TEdit;

// One line of text to type, with a subtitle that says what for and up to three
// check boxes. OK stays disabled while the text is not acceptable, so empty
// input is never an error.
class TInputTextDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TInputTextDialog(QWidget* owner);

  void SetSubTitle(const QString& text);
  void SetClientWidth(int width);
  // Shows the check boxes with these captions (CheckBox always, the others when
  // captioned).
  void SetCheckBoxes(const QString& caption1, const QString& caption2, const QString& caption3);
  // Deny-empty: the trimmed text must not be empty; must-be-e-mail: it must be
  // an e-mail address or a name with one. Without deny-empty any text but '' is
  // taken.
  void SetChecks(bool denyEmpty, bool mustBeEMail);
  void TextEdChange();

  QLabel* SubTitleLab;
  TEdit* TextEd;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QCheckBox* CheckBox;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;

private:
  void Arrange();
  int FClientWidth;
  bool FDenyEmpty = false;
  bool FMustBeEMail = false;
};

// Asks for a line of text; text in/out, changed only on OK (untrimmed). The
// window is centred on the owner's window.
bool InputText(QWidget* owner, const QString& caption, const QString& subTitle, bool denyEmpty, QString& text);
// An e-mail address, or a name with one; blanks around it are allowed.
bool InputEmail(QWidget* owner, const QString& caption, const QString& subTitle, QString& text);
// With check boxes: the first always, the others when their captions are not
// empty; their states in/out.
bool InputText(QWidget* owner, const QString& caption, const QString& subTitle, const QString& checkCaption1,
               const QString& checkCaption2, const QString& checkCaption3, QString& text, bool& check1, bool& check2,
               bool& check3);
bool InputText(QWidget* owner, const QString& caption, const QString& subTitle, const QString& checkCaption1,
               const QString& checkCaption2, QString& text, bool& check1, bool& check2);
// The text to find.
bool InputFindText(QWidget* owner, QString& text);
