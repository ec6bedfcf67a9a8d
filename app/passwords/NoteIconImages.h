#pragma once

class TImageList;
class TNoteIconList;

// The main window's note-icon image list: the pictures that password entries and groups show
// for their icon, at the image-list position of each icon (TNoteIcon::FImageListIndex). The
// stock positions come first; the program ships no stock pictures, so they hold empty images
// that keep the custom pictures at their positions. One list for the program, made on first use.
TImageList& NoteIconImages();

// Loads every icon of the vault into the list and lays their pictures into NoteIconImages().
void LoadNoteIcons(TNoteIconList& Icons);
