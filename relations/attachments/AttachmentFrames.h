#pragma once

class QWidget;
class TAttachmentsFrame;
class TAttachmFilesFrame;

// The attachment frames a window holds and the one it shows. A module's choice is kept in
// [MainForm] AttFullMode; today the list frame is the only frame there is, so a window that
// holds it always shows it.

// The first list frame among the widgets of owner (owner itself included), depth first.
TAttachmFilesFrame* GetAttachmentsFrame1(QWidget* owner);
// Shows the frame chosen for the module and answers it; null when the window holds none.
TAttachmentsFrame* ShowAttachmentsFrame(QWidget* owner, int module);
// The frame in use: the visible list frame, else none.
TAttachmentsFrame* GetAttachmentsFrame(QWidget* owner);
