#include "relations/attachments/AttachmentDragDrop.h"

#include "controls/AttachmentsFrame.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/ComposeWindow.h"
#include "foundation/ui/PageTabs.h"
#include "foundation/ui/WindowFunctions.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmentCommands.h"
#include "relations/attachments/AttachmentFrames.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QUrl>

int64_t DragSourceParentID = 0;

namespace
{
const char* const RegistrationsProperty = "zelkAttachmentDropRegistrations";
const char* const OwnAcceptDropsProperty = "zelkAcceptedDropsBefore";
const QString UriListFormat = QStringLiteral("text/uri-list");

}  // namespace

TAttachmentDragDrop::TAttachmentDragDrop(QWidget& frame, TAttachmentsFrame& target, TFrameKind kind)
  : QObject(&frame), FFrame(frame), FTarget(target), FKind(kind)
{
  OnParentID = [] { return int64_t(0); };
  OnExecDrag = [this](QMimeData* data) {
    auto* drag = new QDrag(&FFrame);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
  };
}

TAttachmentDragDrop::~TAttachmentDragDrop()
{
  RevokeDragDropTargets();
}

TAttachmentDragDrop* TAttachmentDragDrop::Of(TAttachmentsFrame* frame)
{
  auto* widget = dynamic_cast<QWidget*>(frame);
  return widget ? widget->findChild<TAttachmentDragDrop*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Registration

QWidget* TAttachmentDragDrop::ItemWindow() const
{
  for (QWidget* widget = FFrame.parentWidget(); widget; widget = widget->parentWidget())
    if (qobject_cast<TAppWindowForm*>(widget))
      return widget;
  return nullptr;
}

void TAttachmentDragDrop::RegisterDragDropTargets()
{
  RevokeDragDropTargets();
  if (FTarget.ReadOnly())
    return;
  // The strip of the detached file list (the quick reply) takes drops only where its host says.
  if (!DetachedStrip())
  {
    Register(&FFrame);
    QWidget* window = ItemWindow();
    if (window && !FNoDrops)
      Register(window);
    else if (FKind == fkList)
    {
      if (IPageTabs* tabs = PageTabsOf(FFrame.parentWidget()))
        Register(tabs->TabsWidget());
    }
    else
      for (QWidget* page = FFrame.parentWidget(); page; page = page->parentWidget())
        if (IPageTabs* tabs = PageTabsOf(page))
        {
          Register(tabs->TabsWidget());
          break;
        }
  }
  for (const QPointer<QWidget>& widget : FAdditionalDropTargets)
    Register(widget);
}

void TAttachmentDragDrop::Register(QWidget* widget)
{
  if (!widget || FDragDropTargets.contains(widget))
    return;
  // Frames share windows: the window takes drops while any frame is registered on it and
  // goes back to its own choice after the last one.
  const int count = widget->property(RegistrationsProperty).toInt();
  if (count == 0)
    widget->setProperty(OwnAcceptDropsProperty, widget->acceptDrops());
  widget->setProperty(RegistrationsProperty, count + 1);
  widget->setAcceptDrops(true);
  // The frame registered last sees the drags first.
  widget->installEventFilter(this);
  FDragDropTargets << widget;
}

void TAttachmentDragDrop::RevokeDragDropTargets()
{
  for (const QPointer<QWidget>& widget : std::exchange(FDragDropTargets, {}))
  {
    if (!widget)
      continue;
    widget->removeEventFilter(this);
    const int count = widget->property(RegistrationsProperty).toInt() - 1;
    widget->setProperty(RegistrationsProperty, count > 0 ? QVariant(count) : QVariant());
    if (count <= 0)
    {
      widget->setAcceptDrops(widget->property(OwnAcceptDropsProperty).toBool());
      widget->setProperty(OwnAcceptDropsProperty, QVariant());
    }
  }
}

QList<QWidget*> TAttachmentDragDrop::DragDropTargets() const
{
  QList<QWidget*> result;
  for (const QPointer<QWidget>& widget : FDragDropTargets)
    if (widget)
      result << widget;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Drops

bool TAttachmentDragDrop::eventFilter(QObject* watched, QEvent* event)
{
  if (FDragDropTargets.contains(qobject_cast<QWidget*>(watched)))
    switch (event->type())
    {
    case QEvent::DragEnter: DragEnter(*static_cast<QDragEnterEvent*>(event)); return true;
    case QEvent::DragMove: DragOver(*static_cast<QDragMoveEvent*>(event)); return true;
    case QEvent::DragLeave: DragLeave(*static_cast<QDragLeaveEvent*>(event)); return true;
    case QEvent::Drop: Drop(*static_cast<QDropEvent*>(event)); return true;
    default: break;
    }
  return QObject::eventFilter(watched, event);
}

bool TAttachmentDragDrop::DetachedStrip() const
{
  return FKind == fkStrip && OnParentID() == -1;
}

TAttachmentDragDrop* TAttachmentDragDrop::VisibleFrame() const
{
  // The strip of a detached file list stands beside the item's frames and is none of them.
  if (!FFrame.isHidden() || DetachedStrip())
    return nullptr;
  // The frame in use beside this hidden one: the nearest host that has one. An empty strip is
  // hidden and still the frame in use, so it finds itself and takes the drag.
  for (QWidget* host = FFrame.parentWidget(); host; host = host->parentWidget())
  {
    if (TAttachmentsFrame* frame = GetAttachmentsFrame(host); frame && frame != &FTarget)
      return Of(frame);
    if (host->isWindow())
      break;
  }
  return nullptr;
}

bool TAttachmentDragDrop::RefusesDrag(const QWidget* frame, int64_t idFrameParent, int64_t idDragSourceParent)
{
  // A message takes no attachments of a message, except in a compose window, which takes those
  // of any message it does not write from.
  return idFrameParent > 0 && GetItemType(idFrameParent) == itMessage && idDragSourceParent != 0 &&
         GetItemType(idDragSourceParent) == itMessage && CheckMessageEditForm(frame, idDragSourceParent);
}

bool TAttachmentDragDrop::Takes(const QDropEvent& event) const
{
  // Only files are taken; a read-only frame and a frame whose own drag-out runs take nothing.
  // Only the format is asked for: the data of a drag-out is made when it is dropped.
  return !RefusesDrag(&FFrame, OnParentID(), DragSourceParentID) && !FTarget.ReadOnly() && !FDragging && event.mimeData() &&
         event.mimeData()->hasFormat(UriListFormat);
}

TAttachmentDragDrop& TAttachmentDragDrop::Handler()
{
  TAttachmentDragDrop* visible = VisibleFrame();
  return visible ? visible->Handler() : *this;
}

void TAttachmentDragDrop::Answer(QDragMoveEvent& event)
{
  if (!Takes(event))
  {
    event.setDropAction(Qt::IgnoreAction);
    event.ignore();
    return;
  }
  event.setDropAction(Qt::CopyAction);
  event.accept();
}

void TAttachmentDragDrop::DragEnter(QDragEnterEvent& event)
{
  Handler().Answer(event);
}

void TAttachmentDragDrop::DragOver(QDragMoveEvent& event)
{
  Handler().Answer(event);
}

void TAttachmentDragDrop::DragLeave(QDragLeaveEvent& event)
{
  event.accept();
}

void TAttachmentDragDrop::Drop(QDropEvent& event)
{
  Handler().TakeDrop(event);
}

void TAttachmentDragDrop::TakeDrop(QDropEvent& event)
{
  if (!Takes(event))
  {
    event.ignore();
    return;
  }
  QStringList files;
  GetFileListFromObj(event.mimeData(), files);
  event.setDropAction(Qt::CopyAction);
  event.accept();
  QWidget* form = FFrame.window();
  if (!form->isActiveWindow())
  {
    form->raise();
    form->activateWindow();
  }
  FTarget.AddFiles(files, TAttachmentsFrame::amAsk, true);
}

// ---------------------------------------------------------------------------------------------
// Drag-out

QString TAttachmentDragDrop::GetFile(TAttachment& attachment)
{
  if (attachment.IsLinked())
    return attachment.GetFileName();
  if (Params::TempFolder.isEmpty())
    throw Exception(QStringLiteral("There is no private temporary folder."));
  // The name comes from the row, that is from outside: it never leaves the folder.
  const QString wanted = Params::TempFolder + SafeAttachmentFileName(attachment.GetFileName());
  for (;;)
    if (const QString path = GetNewFileName(wanted); WritePrivateCopy(attachment, path))
      return path;
}

QStringList TAttachmentDragDrop::DropUp(const QList<int64_t>& idAttachments, QStringList& errors)
{
  QStringList files;
  TAttachmentList* list = FTarget.GetAttachments();
  if (!list)
    return files;
  for (const int64_t id : idAttachments)
    if (TAttachment* attachment = list->FindItem(id))
    {
      try
      {
        const QString path = GetFile(*attachment);
        if (QFileInfo::exists(path))
          files << path;
      }
      catch (const Exception& e)
      {
        errors << e.Message();
      }
    }
  return files;
}

void TAttachmentDragDrop::StartDrag(const QList<int64_t>& idAttachments)
{
  if (idAttachments.isEmpty() || FDragging)
    return;
  QPointer<TAttachmentDragDrop> self(this);
  TDropper dropper;
  // The target may ask for the files after the drag has ended here.
  dropper.OnDropUp = [self, idAttachments](QStringList& files) {
    QStringList errors;
    if (self)
      files = self->DropUp(idAttachments, errors);
    // The target waits for the answer: the user learns of a file that could not be made
    // afterwards.
    if (!errors.isEmpty())
      QMetaObject::invokeMethod(
        qApp,
        [message = errors.join(u'\n')] {
          PromptMessageBox(message, GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
        },
        Qt::QueuedConnection);
  };
  dropper.OnExecDrag = [this](QMimeData* data) {
    OnExecDrag(data);
    return Qt::CopyAction;
  };
  dropper.OnEndDrag = [self] {
    DragSourceParentID = 0;
    if (self)
      self->FDragging = false;
  };
  DragSourceParentID = OnParentID();
  FDragging = true;
  dropper.StartDrag(&FFrame);
}

void TAttachmentDragDrop::WatchDragSource(QWidget& control, std::function<QList<int64_t>()> attachments,
                                          std::function<bool(const QPoint& at)> startsAt)
{
  FDragDetector.Watch(
    control,
    [this, attachments = std::move(attachments)] {
      // No drag-out from the detached file list: its files are the user's own paths.
      if (OnParentID() != -1)
        StartDrag(attachments());
    },
    std::move(startsAt));
}
