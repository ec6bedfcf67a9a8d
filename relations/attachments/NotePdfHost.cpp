/*
 * Rebuilds the submenu under a frame's PDF action from the note's current tabs, or hides the
 * action when its conditions fail. The entries keep the raw host pointer, so the host must outlive
 * the menu.
 */
#include "relations/attachments/NotePdfHost.h"

#include "model/items/Attachment.h"

#include <QAction>
#include <QMenu>

void PrepareShowPdfItem(QAction& showPdf, const TAttachment* attachment, INotePdfHost* host, int64_t noteTabID,
                        bool openVisible)
{
  // The tab items are made for each use, as the note's tabs change.
  if (auto* old = showPdf.menu<QMenu*>())
  {
    // Detached at once but deleted later from the event loop, as the old menu may still be
    // handling an event.
    showPdf.setMenu(static_cast<QMenu*>(nullptr));
    old->deleteLater();
  }
  const bool shown = attachment && host && noteTabID != 0 && host->PdfCanShow() && openVisible &&
                     attachment->GetFileName().toLower().endsWith(QLatin1String(".pdf"));
  showPdf.setVisible(shown);
  if (!shown)
    return;
  auto* tabs = new QMenu(qobject_cast<QWidget*>(showPdf.parent()));
  const int64_t idAttachment = attachment->FidAttachment;
  const QString cid = host->PdfAttachmentCID(idAttachment);
  for (const INotePdfHost::TTab& tab : host->PdfTabs())
  {
    QAction* item = tabs->addAction(tab.Title);
    item->setCheckable(true);
    const bool ticked = cid.contains(QString::number(tab.Id));
    item->setChecked(ticked);
    // Qt has already toggled the checkable entry when triggered arrives, so the state from before
    // the click is captured.
    QObject::connect(item, &QAction::triggered, item, [host, idAttachment, id = tab.Id, ticked] {
      if (!ticked)
        host->ShowPdfOnTab(idAttachment, id);
    });
  }
  showPdf.setMenu(tabs);
}
