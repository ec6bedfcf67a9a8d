#pragma once

#include <QIcon>
#include <QStringList>

// The pictures of the stock icons, ids 0 to StockNoteIconCount - 1, which entries and groups
// choose from beside the pictures users add. They come from the Tango icon theme, installed
// with the program, at 16, 22, 24 and 32 pixels. An id keeps its picture for good: vaults store
// the id alone, so the table's order never changes and new icons go at its end.

struct TStockNoteIconName
{
  const char* Context;  // the theme's folder of the picture
  const char* Name;     // its freedesktop name
};
// The theme's name of a stock id; {nullptr, nullptr} for another id.
TStockNoteIconName StockNoteIconName(int id);

// The picture of a stock id, made once: the Tango theme's, else the one the desktop's own theme
// has under the same name, else the passwords module's key, so that no id shows blank. Null
// for another id.
QIcon StockNoteIcon(int id);
// The same looked up under the given folders of icon themes; fromTango tells whether the
// Tango theme gave the picture.
QIcon LoadStockNoteIcon(int id, const QStringList& searchPaths, bool* fromTango = nullptr);
