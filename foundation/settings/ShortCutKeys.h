#pragma once

#include <QKeyCombination>
#include <QKeySequence>
#include <cstdint>

// The stored shortcut codes (the low byte a virtual-key code, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt) and the keys of the user interface, through one table.

// The key and modifiers of a stored code; Qt::Key_unknown for a code of no known key.
QKeyCombination ShortCutToKey(uint16_t shortCut);
// The stored code of a key with its modifiers; 0 for a key that has no code.
uint16_t KeyToShortCut(QKeyCombination key);
// For menus and tool tips; empty for 0 or an unknown code.
QKeySequence ShortCutToKeySequence(uint16_t shortCut);
// A shortcut's key text as menus write it, or "none" (language text 899) for 0.
QString ShortCutToText(uint16_t shortCut);
