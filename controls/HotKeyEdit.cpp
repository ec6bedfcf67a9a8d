#include "controls/HotKeyEdit.h"

#include "foundation/settings/ShortCutKeys.h"

#include <QKeyEvent>

THotKeyEdit::THotKeyEdit(QWidget* parent) : QLineEdit(parent)
{
  setReadOnly(true);  // the text is the key's, never typed
  setContextMenuPolicy(Qt::NoContextMenu);
}

void THotKeyEdit::SetShortCut(uint16_t shortCut)
{
  FShortCut = shortCut;
  setText(ShortCutToKeySequence(shortCut).toString(QKeySequence::NativeText));
}

bool THotKeyEdit::event(QEvent* event)
{
  // The window's own shortcuts are keys for this box while it has the focus.
  if (event->type() == QEvent::ShortcutOverride)
  {
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void THotKeyEdit::keyPressEvent(QKeyEvent* event)
{
  const int key = event->key();
  if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
      key == Qt::Key_CapsLock)
    return;
  const Qt::KeyboardModifiers modifiers =
    event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  uint16_t code = 0;
  if (!((key == Qt::Key_Backspace || key == Qt::Key_Delete) && modifiers == Qt::NoModifier))
  {
    code = KeyToShortCut(QKeyCombination(modifiers, Qt::Key(key)));
    if ((code & 0xFF) == 0)
      return;  // a key that has no code
  }
  if (code == FShortCut)
    return;
  SetShortCut(code);
  if (OnChange)
    OnChange(this);
}
