#pragma once

class TMySearchEdit;

// The passwords view's recent searches live in the program-wide list PassFind (read from and
// written to the settings with the other settings, the newest first). The view's find box adds
// its text there when it loses the focus and when the view saves its state, and shows the list
// as its recent entries.

// Gives the box the list and adds its text whenever it loses the focus.
void AttachPassFind(TMySearchEdit* box);
// Adds the box's text to the list (an empty text is not kept, an entry of any case equal to it
// moves to the top) and gives the box the list again.
void AddPassFind(TMySearchEdit* box);
