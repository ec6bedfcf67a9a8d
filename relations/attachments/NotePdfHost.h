#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class QAction;
class TAttachment;

// What a note's page offers the attachment frames beside it, so that they can have a PDF
// attachment shown under the text of one of the note's tabs.
class INotePdfHost
{
public:
  virtual ~INotePdfHost() = default;
  // PDFs are shown under a note's text.
  virtual bool PdfCanShow() const = 0;
  struct TTab
  {
    QString Title;
    int64_t Id = 0;
  };
  // The note's tabs in their order.
  virtual std::vector<TTab> PdfTabs() const = 0;
  // The attachment's content id as the note holds it.
  virtual QString PdfAttachmentCID(int64_t idAttachment) const = 0;
  // Shows the PDF on the tab: its content id becomes "cid:" and the tab's id (only the row's
  // file name and content id are written), and the tab shown is read again.
  virtual void ShowPdfOnTab(int64_t idAttachment, int64_t idTab) = 0;
};

// Prepares the frames' PDF item for the attachment chosen (none: hidden): shown for a ".pdf"
// file when the frame is a note page's (host, noteTabID not 0), the page shows PDFs and the
// Open item is offered, with one item per tab of the note, ticked on the tab the PDF is shown
// on. Choosing a ticked tab does nothing; another one shows the PDF there.
void PrepareShowPdfItem(QAction& showPdf, const TAttachment* attachment, INotePdfHost* host, int64_t noteTabID,
                        bool openVisible);
