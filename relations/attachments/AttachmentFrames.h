#pragma once

class QWidget;
class TAttachmentsFrame;
class TAttachmFilesFrame;
class TAttachmFrame2;

// The two attachment frames a window holds (the list and the chip strip) and the one it shows.
// A module's choice is kept in [MainForm] AttFullMode: a set flag shows the list, a clear one
// (the default) the strip.

// The first list frame, respectively strip, among the widgets of owner (owner itself
// included), depth first.
TAttachmFilesFrame* GetAttachmentsFrame1(QWidget* owner);
TAttachmFrame2* GetAttachmentsFrame2(QWidget* owner);
// Shows the frame chosen for the module and answers it; the other one is hidden, and with the
// strip chosen the list's tab is hidden too, and so is a tab bar left with a single tab. A
// window that holds a single frame shows that one. Null when the window holds none. Windows
// holding the owner hear of the choice through TAttachmentNotifier::FrameChosen.
TAttachmentsFrame* ShowAttachmentsFrame(QWidget* owner, int module);
// The frame in use: the visible list frame, else the strip, else none.
TAttachmentsFrame* GetAttachmentsFrame(QWidget* owner);
// The hide buttons: frame's module shows the list (full) or the strip from now on, in every
// later window too. The window of frame switches at once, the frame now shown taking a copy of
// the attachments frame showed.
void SwitchAttachmentsFrame(QWidget* frame, int module, bool full);
