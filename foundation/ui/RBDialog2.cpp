/*
 * Asks a question with two or three radio answers and an optional "apply to all" box, and returns
 * the answer as an index. RBDialog2 drives it: the constructor makes the controls, Arrange fills
 * and places them for this question, SetChoice preselects an answer, and after the modal run the
 * result is read from the controls. The window has a fixed size that Arrange computes from top to
 * bottom, so it must run before the dialog is shown.
 */
#include "foundation/ui/RBDialog2.h"

#include "foundation/core/Prompt.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace
{
constexpr int ApplyToAllText = /*lang*/ 958;
// The designed sizes: the question's width, the panel of two answers and of three.
constexpr int TextWidth = 249;
constexpr int TwoChoicesHeight = 53;
constexpr int ThreeChoicesHeight = 78;
constexpr int IconSide = 32;
} // namespace

TRBDialog2::TRBDialog2(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("RBDialog2");
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  const QIcon Question = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
  Image1->setPixmap(Question.pixmap(SPix(this, IconSide), SPix(this, IconSide)));
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  // Keeps text that looks like markup, such as a name in angle brackets, from being interpreted as
  // formatting.
  Label1->setTextFormat(Qt::PlainText);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  // The three buttons share Panel1 as parent, which is what makes them exclude one another.
  RadioButton1 = new QRadioButton(Panel1);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton2 = new QRadioButton(Panel1);
  RadioButton2->setObjectName("RadioButton2");
  RadioButton3 = new QRadioButton(Panel1);
  RadioButton3->setObjectName("RadioButton3");
  RadioButton3->hide();
  ApplyToAllCB = NewLangCheckBox(this, "ApplyToAllCB", ApplyToAllText);
  ApplyToAllCB->hide();
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  SetLangStr(this);
}

void TRBDialog2::Arrange(const QString& text, const QString& choices, bool showApplyToAll)
{
  const int margin = DialogLayout::Margin();
  const int textLeft = margin + SPix(this, IconSide) + SPix(this, 12);
  const int textWidth = SPix(this, TextWidth);
  Image1->setGeometry(margin, margin, SPix(this, IconSide), SPix(this, IconSide));
  Label1->setText(text);
  // A long question wraps and pushes the answers down.
  const int textHeight = DialogLayout::WrappedHeight(Label1, textWidth);
  Label1->setGeometry(textLeft, margin, textWidth, textHeight);

  const QStringList lines = TextToLines(choices);
  // value() gives an empty string for a missing line, so a short list is harmless; lines after the
  // third are ignored.
  RadioButton1->setText(lines.value(0));
  RadioButton2->setText(lines.value(1));
  const bool three = lines.size() > 2;
  RadioButton3->setText(lines.value(2));
  RadioButton3->setVisible(three);
  const int rowHeight = std::max(RadioButton1->sizeHint().height(), SPix(this, 21));
  int rowTop = SPix(this, 4);
  // The third button gets its place even when hidden; the panel height below counts just the rows
  // in use.
  for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3})
  {
    button->setGeometry(0, rowTop, textWidth, rowHeight);
    rowTop += rowHeight + SPix(this, 4);
  }
  // Unscaled with rows of 21, two answers need 2 × 25 + 4 = 54 and three need 79, so the rows
  // decide over the designed 53 and 78. Taller fonts enlarge the panel further.
  const int panelHeight = std::max(SPix(this, three ? ThreeChoicesHeight : TwoChoicesHeight),
                                   (three ? 3 : 2) * (rowHeight + SPix(this, 4)) + SPix(this, 4));
  // Starts below the icon or the question, whichever is taller.
  const int panelTop = margin + std::max(textHeight, SPix(this, IconSide)) + SPix(this, 6);
  Panel1->setGeometry(textLeft, panelTop, textWidth, panelHeight);

  int y = panelTop + panelHeight + SPix(this, 6);
  ApplyToAllCB->setVisible(showApplyToAll);
  // The height is added only when the box is shown, so no gap remains above the buttons without
  // it.
  if (showApplyToAll)
  {
    ApplyToAllCB->setGeometry(textLeft, y, textWidth, SPix(this, 20));
    y += SPix(this, 20) + SPix(this, 6);
  }
  const int clientWidth = textLeft + textWidth + margin;
  const QList<QPushButton*> buttons{OKBtn, CancelBtn};
  DialogLayout::PlaceButtons(buttons, clientWidth - margin, y);
  setFixedSize(clientWidth, y + DialogLayout::ButtonHeight(buttons) + margin);
}

// Any value other than 1 or 2 selects the first answer, so one answer is checked from the start.
void TRBDialog2::SetChoice(int choice)
{
  (choice == 1 ? RadioButton2 : choice == 2 ? RadioButton3 : RadioButton1)->setChecked(true);
}

int TRBDialog2::Choice() const
{
  return RadioButton1->isChecked() ? 0 : RadioButton2->isChecked() ? 1 : 2;
}

bool RBDialog2(const QString& caption, const QString& text, const QString& choices, bool showApplyToAll, int& choice)
{
  TRBDialog2 dialog(QApplication::activeWindow());
  dialog.setWindowTitle(caption);
  dialog.Arrange(text, choices, showApplyToAll);
  dialog.SetChoice(choice);
  const bool ok = dialog.ShowParentModal() == IDOK;
  if (ok)
    choice = dialog.Choice();
  // The tick is reported by adding 100: the second answer for all gives 101. This is independent
  // of OK, so a cancelled dialog with the box ticked returns false and the incoming choice plus
  // 100. A hidden box stays unticked and adds nothing.
  if (dialog.ApplyToAllCB->isChecked())
    choice += 100;
  return ok;
}
