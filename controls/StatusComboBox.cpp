#include "controls/StatusComboBox.h"

#include "controls/ComboItemDelegate.h"
#include "foundation/ui/Scaling.h"

#include <QStyleOptionComboBox>
#include <QPen>
#include <QStylePainter>

namespace
{
constexpr int TextIndent = 6;
}  // namespace

TStatusComboBox::TStatusComboBox(QWidget* Parent) : QComboBox(Parent)
{
  DrawLikeStatusCombo(*this, 0);
}

void TStatusComboBox::SetItemHeight(int Height)
{
  DrawLikeStatusCombo(*this, Height);
}

void TStatusComboBox::paintEvent(QPaintEvent*)
{
  QStylePainter Painter(this);
  QStyleOptionComboBox Option;
  initStyleOption(&Option);
  // The frame and the arrow come from the style; the text is ours.
  Option.currentText.clear();
  Option.currentIcon = QIcon();
  Painter.drawComplexControl(QStyle::CC_ComboBox, Option);
  const QRect Field = style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, this);
  QRect TextRect = Field;
  TextRect.setLeft(SPix(this, TextIndent));
  Painter.setPen(isEnabled() ? palette().color(QPalette::Active, QPalette::ButtonText)
                             : palette().color(QPalette::Disabled, QPalette::Text));
  Painter.drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
  if (hasFocus())
  {
    // Drawn by hand too: styles draw theirs only after a key moved the focus.
    Painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(Field.adjusted(1, 1, -2, -2));
  }
}
