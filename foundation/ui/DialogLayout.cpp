/*
 * Helpers that size and place the controls of a prompt in scaled pixels. PlaceButtons takes its
 * row height from ButtonHeight, so a caller that adds ButtonHeight for the same list to the same
 * top gets the row's bottom edge. AddOKCancel builds both buttons through AddButton, which ties a
 * click to the dialog's result.
 */
#include "foundation/ui/DialogLayout.h"

#include "foundation/core/Prompt.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace DialogLayout
{
int Margin()
{
  return SPix(12);
}

int Gap()
{
  return SPix(8);
}

int ButtonHeight(const QList<QPushButton*>& buttons)
{
  int height = SPix(25);
  for (const QPushButton* button : buttons)
    height = std::max(height, button->sizeHint().height());
  return height;
}

void PlaceButtons(const QList<QPushButton*>& buttons, int right, int top)
{
  const int height = ButtonHeight(buttons);
  int x = right;
  // Runs from the last button to the first because x starts at the right edge. With right = 200, a
  // gap of 8 and two buttons 80 wide, the last lands at 120 and the first at 32.
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
  {
    QPushButton* button = *it;
    // isHidden, not !isVisible: children of a dialog not yet shown are never visible.
    if (button->isHidden())
      continue;
    const int width = std::max(SPix(80), button->sizeHint().width());
    x -= width;
    button->setGeometry(x, top, width, height);
    x -= Gap();
  }
}

QPushButton* AddButton(QDialog* dialog, const char* name, int tag, int result)
{
  auto* button = new QPushButton(dialog);
  button->setObjectName(name);
  SetTag(button, tag);
  QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
  return button;
}

void AddOKCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel)
{
  ok = AddButton(dialog, "OKBtn", -10, IDOK);
  ok->setDefault(true);
  cancel = AddButton(dialog, "CancelBtn", -11, IDCANCEL);
}

QHBoxLayout* ButtonRow(const QList<QPushButton*>& buttons, QWidget* left)
{
  auto* row = new QHBoxLayout;
  if (left)
    row->addWidget(left);
  row->addStretch();
  for (QPushButton* button : buttons)
    row->addWidget(button);
  return row;
}

int WrappedHeight(const QLabel* label, int width)
{
  if (label->text().isEmpty())
    return 0;
  return label->fontMetrics()
    .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft, label->text())
    .height();
}
}  // namespace DialogLayout
