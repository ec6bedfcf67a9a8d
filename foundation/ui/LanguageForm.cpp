/*
 * Gives a form its translation at the moments it can be seen and a way to move the focus within
 * it. Showing it and receiving LanguageChangedEvent both lead to the virtual LanguageChanged.
 */
#include "foundation/ui/LanguageForm.h"

#include "foundation/ui/LangControls.h"

#include <QShowEvent>

TLanguageForm::TLanguageForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void TLanguageForm::LanguageChanged()
{
  SetLangStr(this);
}

void TLanguageForm::showEvent(QShowEvent* event)
{
  // A spontaneous show comes from the window system, such as restoring a minimised window, and
  // needs no new translation.
  if (!event->spontaneous())
    LanguageChanged();
  QWidget::showEvent(event);
}

bool TLanguageForm::event(QEvent* event)
{
  if (event->type() == LanguageChangedEvent)
  {
    if (isVisible())
      LanguageChanged();
    return true;
  }
  return QWidget::event(event);
}

void TLanguageForm::SelectNext(QWidget* control, bool forward, bool checkTabStop)
{
  if (!control)
    return;
  // The focus chain is a ring through the whole window, so the walk ends on coming back to
  // control, and isAncestorOf below keeps out widgets of other forms.
  for (QWidget* next = forward ? control->nextInFocusChain() : control->previousInFocusChain(); next && next != control;
       next = forward ? next->nextInFocusChain() : next->previousInFocusChain())
  {
    const bool takes = next->isVisibleTo(this) && next->isEnabled() && next->focusPolicy() != Qt::NoFocus &&
                       (!checkTabStop || (next->focusPolicy() & Qt::TabFocus));
    if (takes && next != this && isAncestorOf(next))
    {
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}
