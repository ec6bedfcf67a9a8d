/*
 * Joins a check box, a date picker and a time picker in one row and trades them as a single
 * TDateTime. SetDateTime sizes and fills the pickers and GetDateTime reads them back. Both ask
 * whether parts are hidden, so SetShowCheckBox and SetShowTime belong before SetDateTime. The
 * focus methods let the row take the focus as one widget and pass it between the parts.
 */
#include "controls/DateTimeFrame.h"

#include "foundation/core/Clock.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLocale>
#include <QTimeEdit>
#include <cmath>

namespace
{
bool CanTakeFocus(const QWidget* widget)
{
  // Asked relative to the frame, so a part counts as visible even while the frame itself is not
  // yet shown.
  return widget->isVisibleTo(widget->parentWidget()) && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}
}

TDateTimeFrame::TDateTimeFrame(QWidget* parent) : QWidget(parent)
{
  EnableCB = new QCheckBox(this);
  DateDTP = new QDateEdit(this);
  DateDTP->setCalendarPopup(true);
  TimeDTP = new QTimeEdit(this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(EnableCB);
  layout->addWidget(DateDTP);
  layout->addWidget(TimeDTP);
  layout->addStretch();
  setFocusPolicy(Qt::StrongFocus);
  // The clicked signal comes from the user and not from setChecked, which is why SetDateTime calls
  // EnableCBClick itself.
  connect(EnableCB, &QCheckBox::clicked, this, [this] { EnableCBClick(); });
}

void TDateTimeFrame::SetShowTime(bool show)
{
  TimeDTP->setVisible(show);
}

void TDateTimeFrame::SetShowCheckBox(bool show)
{
  EnableCB->setVisible(show);
}

void TDateTimeFrame::SetMinDate(TDateTime minDate)
{
  if (!minDate.IsNone())
    DateDTP->setMinimumDate(minDate.ToQDate());
}

void TDateTimeFrame::SetDateTime(TDateTime value)
{
  const QLocale locale;
  DateDTP->setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
  // The long format may end in a time zone mark, which the time picker has no section for.
  TimeDTP->setDisplayFormat(locale.timeFormat(QLocale::LongFormat).remove(" t").trimmed());
  const int h = DateDTP->sizeHint().height();
  const QFontMetrics metrics(font());
  // Twice the height is added to the text as room for the buttons and margins: 100 pixels of text
  // at height 24 give 148.
  DateDTP->setFixedSize(metrics.horizontalAdvance(locale.toString(Clock::Today(), QLocale::ShortFormat)) + 2 * h, h);
  TimeDTP->setFixedSize(metrics.horizontalAdvance(TimeDTP->displayFormat()) + 2 * h, h);

  // A hidden box counts as checked, otherwise EnableCBClick would disable pickers the user has no
  // way to switch on.
  EnableCB->setChecked(!value.IsNone() || EnableCB->isHidden());
  if (value.IsNone())
  {
    DateDTP->setDate(Clock::Today());
    if (!TimeDTP->isHidden())
    {
      // Ten-minute steps: 10:04 starts at 10:00, 10:06 at 10:10.
      const TDateTime now = Clock::Now();
      // A day has 144 steps of ten minutes: 10:04 is step 60.4 and becomes 60, 10:06 is 60.6 and
      // becomes 61.
      const TDateTime rounded(std::nearbyint(now.Value() * 144) / 144);
      TimeDTP->setTime(FSetTime ? rounded.ToQTime() : QTime(0, 0));
    }
  }
  else
  {
    DateDTP->setDate(value.ToQDate());
    TimeDTP->setTime(value.ToQTime());
  }
  EnableCBClick();
  adjustSize();
}

TDateTime TDateTimeFrame::GetDateTime() const
{
  if (!EnableCB->isHidden() && !EnableCB->isChecked())
    return TDateTime();
  return TDateTime::FromQDate(DateDTP->date(), TimeDTP->time());
}

void TDateTimeFrame::EnableCBClick()
{
  DateDTP->setEnabled(EnableCB->isChecked());
  TimeDTP->setEnabled(EnableCB->isChecked());
}

void TDateTimeFrame::focusInEvent(QFocusEvent* event)
{
  QWidget::focusInEvent(event);
  if (CanTakeFocus(EnableCB))
    EnableCB->setFocus();
  else if (CanTakeFocus(DateDTP))
    DateDTP->setFocus();
}

bool TDateTimeFrame::MoveFocusInside(bool backwards)
{
  QWidget* from = focusWidget();
  // The focus may sit on a child inside the picker, so the picker's descendants count too.
  auto inDate = [&] { return from == DateDTP || DateDTP->isAncestorOf(from); };
  auto inTime = [&] { return from == TimeDTP || TimeDTP->isAncestorOf(from); };
  QList<QWidget*> targets;
  if (backwards)
  {
    if (inTime())
      targets = {DateDTP, EnableCB};
    else if (inDate())
      targets = {EnableCB};
  }
  else
  {
    if (from == EnableCB)
      targets = {DateDTP, TimeDTP};
    else if (inDate())
      targets = {TimeDTP};
  }
  // Targets are listed nearest first. With the box unchecked both pickers are disabled, so Tab
  // from the box finds none and leaves the frame.
  for (QWidget* target : targets)
    if (CanTakeFocus(target))
    {
      target->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
      return true;
    }
  return false;
}

bool TDateTimeFrame::focusNextPrevChild(bool next)
{
  if (MoveFocusInside(!next))
    return true;
  return QWidget::focusNextPrevChild(next);
}
