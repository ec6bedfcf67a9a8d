#include "controls/CheckDateEdit.h"

#include "foundation/ui/Scaling.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

TCheckDateEdit::TCheckDateEdit(QWidget* parent) : QDateEdit(parent)
{
  setCalendarPopup(true);
}

void TCheckDateEdit::SetChecked(bool value)
{
  if (value == FChecked)
    return;
  FChecked = value;
  update();
  emit CheckedChanged(value);
}

void TCheckDateEdit::SetNoneText(const QString& text)
{
  FNoneText = text;
  update();
}

QRect TCheckDateEdit::ArrowRect() const
{
  // The field's calendar opens from its combo-box arrow, as the date edit lays it out.
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  option.frame = true;
  option.subControls = QStyle::SC_All;
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
}

void TCheckDateEdit::DropDown()
{
  const QPointF at = ArrowRect().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QDateEdit::mousePressEvent(&press);
  SetChecked(true);
}

void TCheckDateEdit::paintEvent(QPaintEvent* event)
{
  QDateEdit::paintEvent(event);
  if (FChecked)
    return;
  // The date underneath stays hidden: the text for none covers the field's text area.
  QPainter painter(this);
  const int inset = SPix(this, 2);
  const int right = font().pointSizeF() > 11 ? SPix(this, 16) : SPix(this, 34);
  const QRect area = rect().adjusted(inset, inset, -inset - std::min(right, ArrowRect().width() + inset), -inset);
  painter.fillRect(area, palette().color(isEnabled() ? QPalette::Base : QPalette::Window));
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  painter.drawText(area.adjusted(SPix(this, 2), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, FNoneText);
}

void TCheckDateEdit::keyPressEvent(QKeyEvent* event)
{
  if (!FChecked && !isReadOnly())
  {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)
    {
      DropDown();
      return;
    }
    // A digit typed into an empty field starts a date there.
    if (!event->text().isEmpty() && event->text().at(0).isDigit())
      SetChecked(true);
  }
  QDateEdit::keyPressEvent(event);
}

void TCheckDateEdit::mousePressEvent(QMouseEvent* event)
{
  if (!FChecked && !isReadOnly() && event->button() == Qt::LeftButton)
  {
    // A click anywhere on an empty field opens its calendar.
    DropDown();
    event->accept();
    return;
  }
  QDateEdit::mousePressEvent(event);
  if (calendarWidget() && calendarWidget()->isVisible())
    SetChecked(true);
}

bool TCheckDateEdit::focusNextPrevChild(bool next)
{
  return QWidget::focusNextPrevChild(next);
}
