/*
 * Tab goes straight to QWidget's focus handling, past the section-stepping override in
 * QDateTimeEdit.
 */
#include "app/calendar/DayEdit.h"

TDayEdit::TDayEdit(QWidget* parent) : QDateEdit(parent)
{
  setCalendarPopup(true);
}

bool TDayEdit::focusNextPrevChild(bool next)
{
  return QWidget::focusNextPrevChild(next);
}
