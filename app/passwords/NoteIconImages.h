#pragma once

#include <QtGlobal>
#include <cstdint>

class QPixmap;
class TImageList;
class TNoteIconList;

// The main window's note-icon image list: the pictures that password entries and groups show
// for their icon, at the image-list position of each icon (TNoteIcon::FImageListIndex). The
// stock pictures come first, at the positions of their ids; the custom pictures follow. One
// list for the program, made on first use.
TImageList& NoteIconImages();

// Loads every icon of the vault into the list and lays their pictures into NoteIconImages().
void LoadNoteIcons(TNoteIconList& Icons);

// The picture of an icon id, Side pixels square on a screen of that pixel ratio: a stock id
// drawn at the size the screen needs, a custom one scaled from its stored picture. Null for
// no icon (-1), an id the list does not hold, or a custom icon without a picture.
QPixmap NoteIconPixmap(TNoteIconList& Icons, int32_t idIcon, int Side, qreal DevicePixelRatio);
