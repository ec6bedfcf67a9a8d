/*
 * Decides which of a window's two attachment frames is in use and keeps the window consistent with
 * that choice. The choice is a flag per module in Params::MainForm; a switch writes the flag
 * first, then finds the widget holding both frames and lets the show step apply it. That step also
 * moves the drop target and emits FrameChosen. Only a switch carries the attachments over, after
 * the new frame is showing.
 */
#include "relations/attachments/AttachmentFrames.h"

#include "foundation/settings/Params.h"
#include "foundation/ui/PageTabs.h"
#include "foundation/ui/WindowFunctions.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentDragDrop.h"
#include "relations/attachments/AttachmentNotifier.h"


namespace
{
// The owner itself wins over its descendants, so a frame may be passed as its own owner. A null
// owner gives null.
template <typename T>
T* FirstFrame(QWidget* owner)
{
  if (!owner)
    return nullptr;
  if (auto* frame = qobject_cast<T*>(owner))
    return frame;
  return owner->findChild<T*>();
}

// A module outside 0..ModuleCount-1 counts as not full, so -1 gives the strip instead of reading
// past the array.
bool FullMode(int module)
{
  return module >= 0 && module < Params::ModuleCount && Params::MainForm.AttFullMode[module];
}

// The list's page in a tab control: shown only with the list; a tab bar left with one tab
// is no choice and goes too.
void ShowListPage(TAttachmFilesFrame& list, bool full)
{
  QWidget* page = list.parentWidget();
  IPageTabs* tabs = PageTabsOf(page);
  if (!tabs)
    return;
  const int index = tabs->PageIndexOf(page);
  // The page must stop being current before its tab is hidden. Page 0 of three gives way to page
  // 1, any later page to page 0; with a single page min(1, 0) leaves it where it is.
  if (!full && tabs->CurrentPage() == page)
    tabs->SetCurrentPage(tabs->PageAt(index == 0 ? std::min(1, tabs->PageCountOf() - 1) : 0));
  tabs->SetPageTabVisible(page, full);
  int shown = 0;
  for (int i = 0; i < tabs->PageCountOf(); ++i)
    shown += tabs->PageTabVisible(tabs->PageAt(i));
  tabs->SetTabsShown(shown > 1);
}
}  // namespace

TAttachmFilesFrame* GetAttachmentsFrame1(QWidget* owner)
{
  return FirstFrame<TAttachmFilesFrame>(owner);
}

TAttachmFrame2* GetAttachmentsFrame2(QWidget* owner)
{
  return FirstFrame<TAttachmFrame2>(owner);
}

TAttachmentsFrame* ShowAttachmentsFrame(QWidget* owner, int module)
{
  TAttachmFilesFrame* list = GetAttachmentsFrame1(owner);
  TAttachmFrame2* strip = GetAttachmentsFrame2(owner);
  if (!list || !strip)
  {
    if (list)
      list->show();
    return list ? static_cast<TAttachmentsFrame*>(list) : strip;
  }
  const bool full = FullMode(module);
  list->setVisible(full);
  ShowListPage(*list, full);
  TAttachmentsFrame* chosen = list;
  if (full)
    strip->hide();
  else
    chosen = strip;
  // Drops on the window go to the frame shown.
  TAttachmentDragDrop::Of(full ? static_cast<TAttachmentsFrame*>(strip) : list)->RevokeDragDropTargets();
  TAttachmentDragDrop::Of(chosen)->RegisterDragDropTargets();
  emit TAttachmentNotifier::Instance().FrameChosen(owner);
  return chosen;
}

TAttachmentsFrame* GetAttachmentsFrame(QWidget* owner)
{
  TAttachmFilesFrame* list = GetAttachmentsFrame1(owner);
  // isHidden tells only whether the list itself was hidden, so a list in a window not yet on
  // screen still counts as in use.
  if (list && !list->isHidden())
    return list;
  return GetAttachmentsFrame2(owner);
}

void SwitchAttachmentsFrame(QWidget* frame, int module, bool full)
{
  if (module < 0 || module >= Params::ModuleCount)
    return;
  Params::MainForm.AttFullMode[module] = full;
  // The window part that holds both frames.
  QWidget* owner = frame->parentWidget();
  while (owner && !(GetAttachmentsFrame1(owner) && GetAttachmentsFrame2(owner)))
    owner = owner->parentWidget();
  if (!owner)
    return;
  TAttachmentsFrame* shown = ShowAttachmentsFrame(owner, module);
  const auto* from = dynamic_cast<TAttachmentsFrame*>(frame);
  if (!shown || !from)
    return;
  TAttachmentList* target = shown->GetAttachments();
  TAttachmentList* source = from->GetAttachments();
  // A frame that stays shown is both source and target, and must not be assigned to itself.
  if (target && source && target != source)
    target->Assign(*source, true, false);
  shown->UpdateAttachments();
  if (full)
    GetAttachmentsFrame1(owner)->show();
}
