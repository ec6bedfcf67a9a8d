/*
 * Sets a note out as one text document and paints that document page by page on a printer. The
 * print dialog, the preview and the PDF file share this path: each makes a TNotePrint, whose Print
 * calls Fill to read the tabs and then draws the result. Layout is done in screen pixels and only
 * the painter is scaled, so line and page breaks follow the paper's size rather than the printer's
 * resolution. A tab id of 0 stands for the whole note throughout.
 */
#include "app/notes/NotePrint.h"

#include "foundation/core/Prompt.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "platform/core/Exception.h"
#include "relations/report/PageSettings.h"
#include "relations/report/PreviewForm.h"
#include "richtext/CheckBoxPictures.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextObjectInterface>

namespace
{
constexpr int PdfFilterText = /*lang*/ 17245;
constexpr int PdfNotWrittenText = /*lang*/ 17246;
constexpr int ErrorCaption = /*lang*/ 80;
// The layout's pixels, as the page shows them.
constexpr double ScreenDpi = 96.0;

// Check boxes drawn as the page shows them, as their own small pictures.
class TCheckBoxPrinter : public QObject, public QTextObjectInterface
{
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

public:
  using QObject::QObject;
  // The side is in layout pixels and is scaled with the text around it: at 600 dpi the scale is
  // 6.25, so 12 pixels become 75 printer dots.
  QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return QSizeF(CheckBoxSide, CheckBoxSide); }
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override
  {
    painter->drawImage(rect, CheckBoxPicture(format.boolProperty(rpCheckBoxChecked)));
  }

private:
  static constexpr int CheckBoxSide = 12;
};

// Writes a heading and leaves the cursor in a fresh block below it. An empty document already
// holds one block, so the first heading formats that one; inserting another would leave a blank
// line above the title.
void AddHeading(QTextCursor& cursor, const QString& text, double pointSize, bool newPage)
{
  QTextBlockFormat block;
  block.setPageBreakPolicy(newPage ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
  block.setBottomMargin(8);
  QTextCharFormat chars;
  chars.setFontWeight(QFont::Bold);
  chars.setFontPointSize(pointSize);
  if (cursor.position() > 0)
    cursor.insertBlock(block, chars);
  else
  {
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(chars);
    cursor.setCharFormat(chars);
  }
  cursor.insertText(text, chars);
  // The new block takes default formats, so what follows inherits neither the bold type nor the
  // page break.
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}
}  // namespace

TNotePrint::TNotePrint(TNote& note, int64_t idTab) : FNote(note), FidTab(idTab) {}

void TNotePrint::Fill(QTextDocument& document) const
{
  document.clear();
  QTextCursor cursor(&document);
  AddHeading(cursor, FNote.FSubject, 16, false);
  FNote.LoadTabs(true);
  bool first = true;
  for (int i = 0; i < FNote.GetTabs().Count(); ++i)
  {
    TNoteTab& tab = *FNote.GetTabs().Items(i);
    if (FidTab != 0 && tab.GetidItem() != FidTab)
      continue;
    TRichDocument page;
    int32_t noAnchor = 0;
    TNoteTabContent::Load(tab, page, noAnchor);
    // The first tab printed stays on the title's page. When one tab is chosen it counts as the
    // first, even if it is the third of the note, and gets no page break.
    AddHeading(cursor, tab.FSubject, 13, !first);
    first = false;
    cursor.insertFragment(QTextDocumentFragment(&page));
    // The fragment brings over text and formats only; the picture data belongs to page, which is
    // gone after this pass, so it is copied into the target document.
    CopyPictureResources(page, document);
  }
}

// Returns the number of pages laid out, or 0 when painting could not begin on the printer.
int TNotePrint::Print(QPrinter& printer, const std::function<bool()>& keepGoing) const
{
  TRichDocument document;
  Fill(document);
  TCheckBoxPrinter boxes;
  // The handler must be there before the pages are counted: without it the layout knows no size
  // for the boxes and they are not drawn.
  document.documentLayout()->registerHandler(CheckBoxObjectType, &boxes);
  QPainter painter;
  if (!painter.begin(&printer))
    return 0;
  // The document is laid out in the page's pixels and drawn scaled to the printer's.
  const double scale = printer.resolution() / ScreenDpi;
  // The printable area comes in printer dots and is divided back into layout pixels: 4800 dots at
  // 600 dpi give a page 768 pixels wide.
  const QRectF paper = printer.pageRect(QPrinter::DevicePixel);
  const QSizeF page(paper.width() / scale, paper.height() / scale);
  document.setPageSize(page);
  // The printable area already leaves out the paper's margins, so the document adds none of its
  // own.
  document.setDocumentMargin(0);
  const int pages = document.pageCount();
  QAbstractTextDocumentLayout::PaintContext context;
  for (int index = 0; index < pages; ++index)
  {
    // Beginning to paint opens the first page, so a new one is asked for only from the second on.
    if (index > 0 && !printer.newPage())
      break;
    if (keepGoing && !keepGoing())
      break;
    // Saved and restored for each page, or the scale and shift of one page would add to those of
    // the next.
    painter.save();
    painter.scale(scale, scale);
    // The document is one tall strip. With pages 1000 pixels high, index 2 shows 2000 to 3000, and
    // the shift brings 2000 to the top of the paper. The clip is set after the shift, so it is in
    // the document's coordinates.
    const QRectF view(0, index * page.height(), page.width(), page.height());
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    // A block that begins where the next page does belongs to that page alone: clipped here it
    // would still leave its text in a PDF file.
    context.clip = view.adjusted(0, 0, 0, -1);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
  }
  painter.end();
  return pages;
}

bool SaveNoteAsPdf(TNote& note, int64_t idTab, const QString& fileName)
{
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(fileName);
  SetPageDefaults(printer);
  printer.setDocName(note.FSubject);
  return TNotePrint(note, idTab).Print(printer) > 0;
}

void PrintNote(QWidget* owner, TNote& note, int64_t currentTab)
{
  QPrinter printer(QPrinter::HighResolution);
  SetPageDefaults(printer);
  printer.setDocName(note.FSubject);
  QPrintDialog dialog(&printer, owner);
  // The selection stands for the tab shown.
  dialog.setOption(QAbstractPrintDialog::PrintSelection, note.GetTabs().Count() > 1);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // The range is read after the dialog has closed, since the dialog writes the user's choice into
  // the printer.
  TNotePrint(note, printer.printRange() == QPrinter::Selection ? currentTab : 0).Print(printer);
}

void PreviewNote(QWidget* owner, TNote& note)
{
  ShowPreviewReport(owner, TNotePrint(note, 0));
}

void SaveNotePdf(QWidget* owner, TNote& note)
{
  QString name = note.FSubject.trimmed();
  // Characters that file systems reserve become underscores: "Plan 1/2: draft" is offered as "Plan
  // 1_2_ draft". A subject of blanks alone falls back to "note".
  name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
  const QString suggested = QDir::home().filePath((name.isEmpty() ? QStringLiteral("note") : name) + ".pdf");
  const QString fileName = OnChoosePdfName ? OnChoosePdfName(owner, suggested)
                                           : QFileDialog::getSaveFileName(owner, QString(), suggested,
                                                                          GetLangStr(PdfFilterText));
  if (fileName.isEmpty())
    return;
  if (!SaveNoteAsPdf(note, 0, fileName))
    PromptMessageBox(GetLangStr(PdfNotWrittenText).arg(fileName), GetLangStr(ErrorCaption), MB_OK | MB_ICONERROR);
}

#include "NotePrint.moc"
