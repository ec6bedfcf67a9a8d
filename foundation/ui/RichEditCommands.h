#pragma once

class QWidget;

// What a formatted-text editor frame (the note's page) does itself for the Edit menu's commands
// when its editor has the focus: its undo and redo keep more than the editor's text history
// (the page colour, the caret at its character), and its copy puts the selection on the
// clipboard with its HTML, RTF and pictures. A frame that is a QWidget implements it; the Edit
// menu's commands (EditorCommands.h) find it above the focused editor.
class IRichEditCommands
{
public:
  virtual ~IRichEditCommands() = default;

  virtual bool FrameCanUndo() const = 0;
  virtual bool FrameCanRedo() const = 0;
  virtual void FrameUndo() = 0;
  virtual void FrameRedo() = 0;
  // True when the clipboard holds the selection afterwards.
  virtual bool FrameCopy() = 0;
};

// The nearest frame around the control (the control itself included) that takes the
// commands, or null.
IRichEditCommands* GetRichEditFrame(QWidget* control);
