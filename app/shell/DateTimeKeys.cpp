/*
 * Watches key presses as an event filter and puts the date and time into the focused control.
 * eventFilter matches the key against the two commands and the waiting time; Insert then finds the
 * control, asks OnSelectText for the text and inserts it. FLastTick, set at construction and by
 * Insert, is the state they share. The object sees no keys until it is installed as a filter.
 */
#include "app/shell/DateTimeKeys.h"

#include "controls/DateTimeDialog.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace
{
constexpr int32_t InsertDateTimeCommand = 199;
constexpr int32_t InsertDateTimeDialogCommand = 198;
constexpr int64_t RepeatMs = 1000;

int64_t SteadyTicks()
{
  static QElapsedTimer timer;
  if (!timer.isValid())
    timer.start();
  return timer.elapsed();
}

QLineEdit* LineEditOf(QWidget* widget)
{
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    return edit->isReadOnly() ? nullptr : edit;
  if (auto* box = qobject_cast<QComboBox*>(widget); box && box->isEditable())
    return box->lineEdit();
  return nullptr;
}
}

TDateTimeKeys::TDateTimeKeys(QObject* parent, std::function<int64_t()> ticks)
  : QObject(parent), Ticks(ticks ? std::move(ticks) : SteadyTicks), OnSelectText([](QWidget* owner, bool showDialog) { return SelectDateTimeStr(owner, showDialog); })
{
  FLastTick = Ticks();
}

bool TDateTimeKeys::Insert(bool showDialog)
{
  QWidget* focused = QApplication::focusWidget();
  QLineEdit* line = LineEditOf(focused);
  auto* rich = qobject_cast<QTextEdit*>(focused);
  auto* plain = qobject_cast<QPlainTextEdit*>(focused);
  if (rich && rich->isReadOnly())
    rich = nullptr;
  if (plain && plain->isReadOnly())
    plain = nullptr;
  if (!line && !rich && !plain)
    return false;
  // Taken before the text is chosen, so a cancelled choice also starts the wait.
  FLastTick = Ticks();
  const QString text = OnSelectText(focused->window(), showDialog);
  // Nothing was chosen, yet the key counts as used.
  if (text.isEmpty())
    return true;
  if (line)
    line->insert(text);  // replaces the selection, the caret after the text
  else if (rich)
    rich->textCursor().insertText(text);
  else
    plain->textCursor().insertText(text);
  return true;
}

bool TDateTimeKeys::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::KeyPress && watched->isWidgetType())
  {
    auto* key = static_cast<QKeyEvent*>(event);
    const uint16_t code = KeyToShortCut(key->keyCombination());
    if (code != 0 && !key->isAutoRepeat())
    {
      const bool plain = code == Params::GetShortCut(InsertDateTimeCommand, true);
      const bool dialog = code == Params::GetShortCut(InsertDateTimeDialogCommand, true);
      // At 1000 ms the key is still ignored, at 1001 it works. If both commands share a key, the
      // default format wins. Insert stands last because it acts; when it finds no fitting control,
      // the key goes on to its receiver.
      if ((plain || dialog) && Ticks() - FLastTick > RepeatMs && Insert(dialog && !plain))
        return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
