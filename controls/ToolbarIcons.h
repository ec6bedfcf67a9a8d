#pragma once

#include "foundation/text/Colors.h"

#include <QIcon>

// The pictures of the formatting toolbar's items, by their tags: the icon theme's where it has
// one, else a glyph drawn at whatever size the screen asks for.
QIcon NoteToolbarIcon(int tag);

// A colour button's picture: its glyph with a bar of the colour under it; an outline in grey
// with a clear inside while the button is disabled or the colour is none.
QIcon ColorBarIcon(int tag, TColor color);
