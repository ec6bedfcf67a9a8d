/*
 * Moves the focus to a control by Alt and the letter marked in its language text. AltLetter takes
 * the letter from the key event and FocusByAccelerator compares it with AcceleratorKey of each
 * text. TakeQuickKey claims the key at its shortcut override and puts a one-time filter on the
 * application for the key event that follows.
 */
#include "app/calendar/QuickKeys.h"

#include "foundation/settings/LangStr.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

int AcceleratorKey(int text)
{
  const QString caption = GetLangStr(text);
  const qsizetype mark = caption.indexOf(u'&');
  // Upper case, because Qt's key codes for letters are the upper-case characters. An "&" at the
  // very end gives 0.
  return mark >= 0 && mark + 1 < caption.size() ? caption.at(mark + 1).toUpper().unicode() : 0;
}

int AltLetter(const QKeyEvent& key)
{
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  return modifiers == Qt::AltModifier ? key.key() : 0;
}

bool FocusByAccelerator(int letter, std::initializer_list<std::pair<int, QWidget*>> controls)
{
  if (letter == 0)
    return false;
  // The first match wins, so the order matters when two texts share a letter; a hidden or disabled
  // control lets a later one have it.
  for (const auto& [text, control] : controls)
    if (letter == AcceleratorKey(text) && control->isVisible() && control->isEnabled())
    {
      control->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
  return false;
}

namespace
{
// Removes itself at the next key press or release; a press with Alt goes no further.
class TAltPressSwallower : public QObject
{
public:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
      return false;
    const bool swallow =
      event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier);
    qApp->removeEventFilter(this);
    deleteLater();
    return swallow;
  }
};
}  // namespace

bool TakeQuickKey(QEvent& event, const std::function<bool(const QKeyEvent&)>& quick)
{
  if (event.type() != QEvent::ShortcutOverride || !quick(static_cast<const QKeyEvent&>(event)))
    return false;
  qApp->installEventFilter(new TAltPressSwallower);
  event.accept();
  return true;
}
