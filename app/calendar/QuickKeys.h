#pragma once

#include <functional>
#include <initializer_list>
#include <utility>

class QEvent;
class QKeyEvent;
class QWidget;

// The quick keys of the event and to-do editors: Alt and the accelerator letter of a field's
// label reach that field, whichever control has the focus.

// The letter after the "&" of a language text, upper case; 0 without one.
int AcceleratorKey(int text);
// The key's letter when Alt alone is held with it (AltGr and Ctrl are other characters); 0
// otherwise.
int AltLetter(const QKeyEvent& key);
// Gives the focus to the control whose text's accelerator is the letter, when it can take it;
// true when one did.
bool FocusByAccelerator(int letter, std::initializer_list<std::pair<int, QWidget*>> controls);
// At a key's shortcut override, before any button's accelerator, Quick may take the key: then
// the key press that follows, which would type its letter into the focused field, is swallowed.
// True when Quick took it.
bool TakeQuickKey(QEvent& event, const std::function<bool(const QKeyEvent&)>& quick);
