#include "controls/CheckDateEdit.h"

#include "foundation/ui/Scaling.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace
{
// The field's text line, which covers the field: it draws the text for none over the date while
// its field is unchecked.
class TNoneLineEdit : public QLineEdit
{
public:
  explicit TNoneLineEdit(TCheckDateEdit* owner) : QLineEdit(owner), FOwner(owner) {}

protected:
  void paintEvent(QPaintEvent* event) override
  {
    QLineEdit::paintEvent(event);
    if (FOwner->Checked())
      return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(isEnabled() ? QPalette::Base : QPalette::Window));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(rect().adjusted(SPix(this, 2), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, FOwner->NoneText());
  }

private:
  TCheckDateEdit* FOwner;
};
}  // namespace

TCheckDateEdit::TCheckDateEdit(QWidget* parent) : QDateEdit(parent)
{
  setLineEdit(new TNoneLineEdit(this));
  setCalendarPopup(true);
}

void TCheckDateEdit::SetChecked(bool value)
{
  if (value == FChecked)
    return;
  FChecked = value;
  lineEdit()->update();
  emit CheckedChanged(value);
}

void TCheckDateEdit::SetNoneText(const QString& text)
{
  FNoneText = text;
  lineEdit()->update();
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
