#pragma once

#include "controls/Dropper.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;
class TAttachment;
class TAttachmentsFrame;

// The parent item of the attachments being dragged out of any attachment frame; 0 when none.
// A frame of a message reads it to refuse that message's own attachments.
extern int64_t DragSourceParentID;

// Drag and drop of one attachment frame: it takes file lists dropped on the frame, on its item
// window and on further widgets the host names, and lets the user drag attachments out as
// files. A frame creates one as its own child (that is how a hidden frame finds the one of the
// frame in use) and hands it the frame's facts through the hooks.
//
// A drop target is a widget that accepts drops and whose drag events pass through here first.
// Only a file list (local files in "text/uri-list") is taken; any other drag is left to the
// widget Qt offers it to, a text field for example.
class TAttachmentDragDrop : public QObject
{
  Q_OBJECT

public:
  // The chip strip registers a little differently from the list frame (see
  // RegisterDragDropTargets).
  enum TFrameKind
  {
    fkList,
    fkStrip
  };

  // frame is the frame's widget, target the same frame as attachment frame.
  TAttachmentDragDrop(QWidget& frame, TAttachmentsFrame& target, TFrameKind kind);
  ~TAttachmentDragDrop() override;

  // The drag-and-drop object of a frame, or null.
  static TAttachmentDragDrop* Of(TAttachmentsFrame* frame);

  // The frame's parent item (0 none, -1 the detached file list).
  std::function<int64_t()> OnParentID;
  // Runs the drag of the data (taking it over) until the user drops or cancels; by default a
  // copy drag of the desktop.
  std::function<void(QMimeData* data)> OnExecDrag;

  // Don't register on the item window (only the frame and the additional targets).
  bool FNoDrops = false;
  // Further widgets the host wants covered, set before the frame is loaded.
  QList<QPointer<QWidget>> FAdditionalDropTargets;

  // Registers the frame's drop targets anew: the frame's own widget (not for the strip of the
  // detached file list), its item window unless FNoDrops (else the tab control whose page holds
  // it), and the additional targets. A read-only frame registers nothing.
  void RegisterDragDropTargets();
  void RevokeDragDropTargets();
  // The widgets registered now.
  QList<QWidget*> DragDropTargets() const;

  // The drop side. A hidden frame hands the drag to the frame in use (a frame loaded after the
  // choice is registered again, and the last one registered sees a shared window's drags).
  void DragEnter(QDragEnterEvent& event);
  void DragOver(QDragMoveEvent& event);
  void DragLeave(QDragLeaveEvent& event);
  void Drop(QDropEvent& event);

  // Drags the attachments out as files until the user drops or cancels. The files are made only
  // when the target asks for them: a cancelled drag writes nothing.
  void StartDrag(const QList<int64_t>& idAttachments);
  // This frame's drag-out is running.
  bool Dragging() const { return FDragging; }
  // Makes control (a chip, a list's viewport) a drag source: a press (where startsAt allows,
  // when given) that becomes a drag (TDragDetect) drags the attachments out. Shorter moves are
  // kept from the control. A double click stays the control's own (it opens the file), and the
  // move after it drags nothing.
  void WatchDragSource(QWidget& control, std::function<QList<int64_t>()> attachments,
                       std::function<bool(const QPoint& at)> startsAt = {});

  // The file that stands for the attachment outside the program: a linked attachment's own path;
  // for a stored one a new file, private to the user, in the private temporary folder under a
  // name not yet used, made from the attachment's name (never a path of its own).
  static QString GetFile(TAttachment& attachment);
  // A message's own attachments are not taken back into a message: the frame's parent and the
  // dragged attachments' parent are both messages, unless the frame stands in a compose window
  // that writes from neither that message nor the one it answers (CheckMessageEditForm).
  static bool RefusesDrag(const QWidget* frame, int64_t idFrameParent, int64_t idDragSourceParent);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Register(QWidget* widget);
  // The strip of the detached file list (-1), which stands beside the item's frames.
  bool DetachedStrip() const;
  // The frame in use when this frame is hidden, else null.
  TAttachmentDragDrop* VisibleFrame() const;
  // The item window the frame lies in, or null.
  QWidget* ItemWindow() const;
  // This frame takes the files of the drag.
  bool Takes(const QDropEvent& event) const;
  // The frame that handles this frame's drags: the frame in use when this one is hidden.
  TAttachmentDragDrop& Handler();
  void Answer(QDragMoveEvent& event);
  void TakeDrop(QDropEvent& event);
  // The files of the attachments, written as they are asked for.
  QStringList DropUp(const QList<int64_t>& idAttachments, QStringList& errors);

  QWidget& FFrame;
  TAttachmentsFrame& FTarget;
  TFrameKind FKind;
  QList<QPointer<QWidget>> FDragDropTargets;
  bool FDragging = false;
  TDragDetector FDragDetector{this};
};
