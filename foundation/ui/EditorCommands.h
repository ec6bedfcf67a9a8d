#pragma once

// The Edit menu's commands (undo, redo, cut, copy, paste, select all, delete) for whichever
// control has the input focus. The main window and the item windows enable their menu items
// with the "can" functions and run the commands with the others.
//
// Kinds of control:
// - edit boxes and plain-text memos (QLineEdit, QPlainTextEdit): undo, no redo;
// - the in-place editor of a list or grid cell: as an edit box;
// - formatted-text editors (QTextEdit): undo and redo of the outermost editor when they are
//   nested; inside a formatted-text frame (IRichEditCommands, RichEditCommands.h) undo, redo
//   and copy are the frame's;
// - editable combo boxes: copy, cut, paste, select all and delete, never undo.
// Anything else answers false to every question.
//
// Each command first asks its "can" function and does nothing when that says no; it returns
// that answer. EditorCut copies and then deletes only when the copy succeeded; it is true
// when both were done (so in a read-only box it copies, deletes nothing and says false).

bool EditorCanUndo();
bool EditorCanRedo();
bool EditorCanCopy();
bool EditorCanPaste();
bool EditorCanSelectAll();
bool EditorCanDelete();

bool EditorUndo();
bool EditorRedo();
bool EditorCopy();
bool EditorCut();
bool EditorPaste();
bool EditorSelectAll();
bool EditorDelete();

class QAbstractItemView;

// Switches in-place editing of a grid's cells on or off: on, the cells open an editor when
// typed into, double-clicked or F2 is pressed, and the current cell's editor opens at once
// when the grid has the focus; off, an open editor keeps what was typed and closes.
void SetStringGridEditing(QAbstractItemView* grid, bool editing);
