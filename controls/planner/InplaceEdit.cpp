/*
 * Enter, Esc and loss of focus all end in Close, which hands the answer to OnClose at most once;
 * Enter is taken before the base class sees it, so it never adds a line break.
 */
#include "controls/planner/InplaceEdit.h"

#include <QKeyEvent>

TSPInplaceEdit::TSPInplaceEdit(QWidget* parent) : QPlainTextEdit(parent)
{
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::ClickFocus);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setViewportMargins(2, 0, 2, 0);
  setTabChangesFocus(true);
}

void TSPInplaceEdit::keyPressEvent(QKeyEvent* event)
{
  switch (event->key())
  {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    Close(true);
    return;
  case Qt::Key_Escape:
    Close(false);
    return;
  default:
    QPlainTextEdit::keyPressEvent(event);
  }
}

void TSPInplaceEdit::focusOutEvent(QFocusEvent* event)
{
  QPlainTextEdit::focusOutEvent(event);
  Close(true);
}

void TSPInplaceEdit::Close(bool accept)
{
  // The handler frees the editor later; a second close from the focus leaving meanwhile is
  // no second answer.
  auto onClose = std::move(OnClose);
  // A moved-from std::function may still hold a target, so it is emptied explicitly before the
  // call.
  OnClose = nullptr;
  if (onClose)
    onClose(accept);
}
