#include "relations/attachments/AttachmentFrames.h"

#include "relations/attachments/AttachmFilesFrame.h"

TAttachmFilesFrame* GetAttachmentsFrame1(QWidget* owner)
{
  if (!owner)
    return nullptr;
  if (auto* frame = qobject_cast<TAttachmFilesFrame*>(owner))
    return frame;
  return owner->findChild<TAttachmFilesFrame*>();
}

TAttachmentsFrame* ShowAttachmentsFrame(QWidget* owner, int module)
{
  Q_UNUSED(module);
  TAttachmFilesFrame* list = GetAttachmentsFrame1(owner);
  if (list)
    list->show();
  return list;
}

TAttachmentsFrame* GetAttachmentsFrame(QWidget* owner)
{
  TAttachmFilesFrame* list = GetAttachmentsFrame1(owner);
  return list && !list->isHidden() ? list : nullptr;
}
