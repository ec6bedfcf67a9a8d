// What the attachment strip beside a note's page asks of the page to show a PDF on a tab.

#include "app/notes/RichEditFrame.h"

#include "app/notes/InlinePdf.h"
#include "foundation/db/Logs.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmFrame2.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "platform/core/Exception.h"

namespace
{
// The note's own attachment: its list may predate a file the strip added since.
TAttachment* NoteAttachment(TNote* note, int64_t idAttachment)
{
  if (!note)
    return nullptr;
  TAttachmentList& attachments = note->GetAttachments();
  if (TAttachment* found = attachments.FindItem(idAttachment))
    return found;
  try
  {
    attachments.Load(false);
  }
  catch (const Exception& error)
  {
    LogAdd("Note attachments not read: " + error.Message());
    return nullptr;
  }
  return attachments.FindItem(idAttachment);
}
}  // namespace

bool TRichEditFrame::PdfCanShow() const
{
  return CanShowPDF();
}

std::vector<INotePdfHost::TTab> TRichEditFrame::PdfTabs() const
{
  std::vector<TTab> tabs;
  if (FNote)
    for (int i = 0; i < FNote->GetTabs().Count(); ++i)
    {
      const TNoteTab* tab = FNote->GetTabs().Items(i);
      tabs.push_back({tab->GetShortText().section('\\', -1), tab->GetidItem()});
    }
  return tabs;
}

QString TRichEditFrame::PdfAttachmentCID(int64_t idAttachment) const
{
  const TAttachment* attachment = NoteAttachment(FNote, idAttachment);
  return attachment ? attachment->FCID : QString();
}

void TRichEditFrame::ShowPdfOnTab(int64_t idAttachment, int64_t idTab)
{
  TAttachment* attachment = NoteAttachment(FNote, idAttachment);
  if (!attachment)
    return;
  const QString before = attachment->FCID;
  attachment->FCID = QStringLiteral("cid:") + QString::number(idTab);
  try
  {
    attachment->StoreFileName();
  }
  catch (const Exception& error)
  {
    // Not stored: the note keeps showing it where it was.
    attachment->FCID = before;
    LogAdd("PDF not moved to the tab: " + error.Message());
    return;
  }
  // The strip reads its files again from the vault, so that nothing of it writes the old content
  // id back; the page shows the tab again.
  AttachmFilesFrame1->Load(FNote->GetDB(), FNote->GetidItem(), FNote->GetReadOnly(), false);
  TabsTCChange();
}
