#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

// A question with two or three exclusive answers, and a box that applies the answer to every
// item still to come (one occurrence or the whole series of a repeating item, say).
class TRBDialog2 : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TRBDialog2(QWidget* owner);

  // The question, the answers (one a line; a third line shows the third button) and whether the
  // apply-to-all box shows; lays the dialog out around them.
  void Arrange(const QString& text, const QString& choices, bool showApplyToAll);
  // 0, 1 or 2; any other value selects the first answer.
  void SetChoice(int choice);
  int Choice() const;

  QLabel* Label1;
  QLabel* Image1;
  QWidget* Panel1;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QRadioButton* RadioButton3;
  QCheckBox* ApplyToAllCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// Asks the question; choice in: the answer selected at start. On OK, choice becomes the answer
// chosen (0, 1 or 2); on Cancel it stays; either way 100 is added when the apply-to-all box is
// ticked. True on OK.
bool RBDialog2(const QString& caption, const QString& text, const QString& choices, bool showApplyToAll, int& choice);
