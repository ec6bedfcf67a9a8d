/*
 * Saves mail messages as EML source or as PDF. ExportPDF and MessageSaveAsFile both feed WritePDF,
 * which takes messages one at a time, collects their HTML pages and writes the file only after the
 * last one. Page making, PDF writing and the save dialog can each be replaced by an installed
 * function; where none is set, the code here does the work. A count of 0 means that no file was
 * written, while failures are thrown.
 */
#include "app/exchange/MessageExport.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QSaveFile>
#include <utility>

#include "foundation/core/FileUtils.h"
#include "foundation/core/PrintDocument.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "platform/core/Exception.h"

namespace
{
constexpr int ConvertingText = /*lang*/ 1025;
constexpr int PDFFilesText = /*lang*/ 3244;
constexpr int MailFilesText = /*lang*/ 3245;
constexpr int SavedText = /*lang*/ 6678;
constexpr int SavedCaptionText = /*lang*/ 6680;

// Between two messages of one PDF.
const QString PageBreak = QStringLiteral("<div style=\"page-break-before:always\">&nbsp;</div>");

// Empty until SetMessagePrinter is called. As a local static it is built on first use, so a setter
// may run at any point of the program's start.
TMessagePrinter& Printer()
{
  static TMessagePrinter Installed;
  return Installed;
}

TMessagePdfWriter& PdfWriter()
{
  static TMessagePdfWriter Installed;
  return Installed;
}

TSaveFileChooser& Chooser()
{
  static TSaveFileChooser Installed;
  return Installed;
}

// The type the last "save as" chose, for this run.
QString& RememberedExt()
{
  static QString Ext;
  return Ext;
}

QString Row(const QString& Name, const QString& Value)
{
  // Both values go into one arg call: with two chained calls, a "%2" inside the first value would
  // be replaced by the second.
  return Value.trimmed().isEmpty()
           ? QString()
           : QStringLiteral("<tr><td><b>%1:</b></td><td>%2</td></tr>").arg(Name.toHtmlEscaped(), Value.toHtmlEscaped());
}

// Writes Bytes to FileName through a file beside it that replaces it only when whole.
void WriteWhole(const QString& FileName, const std::function<bool(QIODevice&)>& Write)
{
  QSaveFile File(FileName);
  // The order matters: commit is reached only after Write succeeded. Otherwise the file beside the
  // target is dropped and an existing target keeps its content.
  if (!File.open(QIODevice::WriteOnly) || !Write(File) || !File.commit())
    throw Exception(QStringLiteral("Cannot write \"%1\". %2").arg(FileName, File.errorString()));
}
}

// Passing an empty function brings back PlainMessagePrintHTML; the two setters below return to the
// built-in way likewise.
void SetMessagePrinter(TMessagePrinter Value)
{
  Printer() = std::move(Value);
}

void SetMessagePdfWriter(TMessagePdfWriter Value)
{
  PdfWriter() = std::move(Value);
}

void SetSaveFileChooser(TSaveFileChooser Value)
{
  Chooser() = std::move(Value);
}

QString PlainMessagePrintHTML(TMessage& Message)
{
  QString Body = Message.GetBodyHTML();
  // A plain text body is escaped so that "<" and "&" appear as characters, and is set preformatted
  // to keep its line breaks.
  if (Body.isEmpty())
    Body = QStringLiteral("<pre>%1</pre>").arg(Message.GetBodyText().toHtmlEscaped());
  const QString Attachments = Message.GetAttachmentNames();
  return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>") +
         Row(QStringLiteral("From"), Message.GetFromFull()) + Row(QStringLiteral("To"), Message.GetRecipientFull()) +
         Row(QStringLiteral("Cc"), Message.GetCC()) + Row(QStringLiteral("Subject"), Message.GetSubject()) +
         Row(QStringLiteral("Attachments"), Attachments) + QStringLiteral("</table><hr>") + Body +
         QStringLiteral("</body></html>");
}

QString MessageSubject(TMessage& Message)
{
  const QString Subject = Message.GetSubject();
  return Subject.isEmpty() ? Message.GetFrom() : Subject;
}

void SaveMessageEML(TMessage& Message, const QString& FileName)
{
  const QByteArray Source = Message.GetSourceFull();
  // A short write, as on a full disk, counts as a failure.
  WriteWhole(FileName, [&](QIODevice& File) { return File.write(Source) == Source.size(); });
}

namespace
{
// The PDF of Total messages that Next gives one at a time (null at the end), each dropped by
// Done once its page is made.
int WritePDF(int Total, const std::function<TMessage*()>& Next, const std::function<void()>& Done,
             const QString& FileName)
{
  TStatusText Status(QString(), GetLangStr(ConvertingText), true);
  // The pictures copied for the renderer go whatever the outcome.
  QStringList TempFiles;
  // The files have to outlast the loop, because the collected pages are rendered only at the end
  // and may refer to them.
  const auto DeleteTempFiles = qScopeGuard([&TempFiles] {
    for (const QString& Name : TempFiles)
      QFile::remove(Name);
  });
  QStringList Pages;
  int Count = 0;
  while (TMessage* Message = Next())
  {
    QString Page;
    try
    {
      Page = Printer() ? Printer()(*Message, TempFiles) : PlainMessagePrintHTML(*Message);
    }
    catch (const std::exception& Error)
    {
      // The subject tells the user which message failed. The whole export ends here, before
      // anything is written.
      throw Exception(QString::fromUtf8(Error.what()) + QStringLiteral("\r\n") + MessageSubject(*Message));
    }
    // Message must not be used after this call: ExportPDF's Done drops it from the list.
    Done();
    if (!Page.isEmpty())
      Pages << Page;
    // Messages with an empty page count too: of 3 messages with one empty page, 2 pages are
    // written and 3 is returned. Only when all are empty is the answer 0.
    ++Count;
    StatusProgress(Count, Total);
    // Cancel leaves an existing target file as it was, but the messages handled so far are already
    // gone from the caller's list.
    if (StatusCancelled())
      return 0;
  }
  if (Pages.isEmpty())
    return 0;
  QBuffer Unused;
  // Nothing is painted on this writer; it only supplies the A4 layout with the default margins,
  // which both ways of writing below share.
  QPdfWriter Defaults(&Unused);
  Defaults.setPageSize(QPageSize(QPageSize::A4));
  const QPageLayout Layout = Defaults.pageLayout();
  constexpr int Resolution = 300;
  // The installed writer's file is made in memory first, so that its failure leaves nothing
  // half written and the one-document print can still make the file.
  QBuffer Made;
  Made.open(QIODevice::WriteOnly);
  // When the installed writer answers false, its output is discarded and the print below takes
  // over; an exception from it is not caught here.
  if (PdfWriter() && PdfWriter()(Pages, Made, Layout, Resolution))
  {
    WriteWhole(FileName, [&](QIODevice& File) { return File.write(Made.data()) == Made.data().size(); });
    return Count;
  }
  TPrintDocument Document;
  Document.setHtml(Pages.join(PageBreak));
  WriteWhole(FileName, [&](QIODevice& File) {
    // The writer lives inside this function so that it is finished before WriteWhole commits the
    // file.
    QPdfWriter Writer(&File);
    Writer.setPageLayout(Layout);
    Writer.setResolution(Resolution);
    // Width and height are counted in dots of the resolution, so layout and resolution must be set
    // before; the full A4 width of 210 mm is about 2480 dots at 300 per inch, less the margins.
    Document.setPageSize(QSizeF(Writer.width(), Writer.height()));
    Document.print(&Writer);
    // Printing reports no result here, so a write error shows up in the commit.
    return true;
  });
  return Count;
}
}

// Empties Messages as it goes: the first one is taken and dropped each time. The total is read
// before the start, so 3 messages keep the progress at "of 3" while the list shrinks.
int ExportPDF(TMessageList& Messages, const QString& FileName)
{
  return WritePDF(
    Messages.Count(), [&Messages] { return Messages.Count() > 0 ? Messages.Get(0) : nullptr; },
    [&Messages] { Messages.DropFromList(0); }, FileName);
}

// False means the dialog was cancelled or the PDF export made no file; a failed write throws.
bool MessageSaveAsFile(TMessage& Message)
{
  const bool PDFFirst = RememberedExt() == QLatin1String(".pdf");
  const QString PDF = GetLangStr(PDFFilesText) + QStringLiteral("|*.pdf");
  const QString EML = GetLangStr(MailFilesText) + QStringLiteral("|*.eml");
  const QString Ext = PDFFirst ? QStringLiteral(".pdf") : QStringLiteral(".eml");
  const QString Proposed = ConvertToFileName(MessageSubject(Message)) + Ext;
  // The last used type comes first, which makes it the dialog's preselected filter; before any
  // save in this run that is EML.
  const QString Filter = PDFFirst ? PDF + u'|' + EML : EML + u'|' + PDF;
  QString FileName;
  if (Chooser())
    FileName = Chooser()(Filter, Ext, Proposed);
  else
  {
    QStringList Parts = Filter.split(u'|');
    QStringList Filters;
    // Turns name and pattern pairs into the form Qt expects: "Mail|*.eml|PDF|*.pdf" becomes "Mail
    // (*.eml);;PDF (*.pdf)".
    for (int I = 0; I + 1 < Parts.size(); I += 2)
      Filters << Parts[I] + QStringLiteral(" (") + Parts[I + 1] + u')';
    FileName = QFileDialog::getSaveFileName(nullptr, QString(), Proposed, Filters.join(QStringLiteral(";;")));
  }
  if (FileName.isEmpty())
    return false;
  // The suffix of the chosen name decides, not the selected filter: "a.PDF" becomes a PDF, any
  // other suffix or none an EML file.
  if (QFileInfo(FileName).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
  {
    RememberedExt() = QStringLiteral(".pdf");
    TMessageList One(Message.GetDB());
    One.Load(QString::number(Message.GetidItem()));
    // A message read from a file is in no vault: it is printed as it is.
    bool Given = One.Count() == 0;
    // The exchange hands out Message once and null on the next call, which ends the loop. Done is
    // empty because the message belongs to the caller.
    const int Count = Given ? WritePDF(
                                1, [&Given, &Message] { return std::exchange(Given, false) ? &Message : nullptr; },
                                [] {}, FileName)
                            : ExportPDF(One, FileName);
    if (Count == 0)
      return false;
  }
  else
  {
    RememberedExt() = QStringLiteral(".eml");
    SaveMessageEML(Message, FileName);
  }
  PromptMessageBox(GetLangStr(SavedText), GetLangStr(SavedCaptionText), MB_OK | MB_ICONINFORMATION);
  return true;
}
