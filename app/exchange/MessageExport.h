#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class QPageLayout;
class TMessage;
class TMessageList;

// Saving mail messages as files: the MIME source (".eml", with the stored attachments put back)
// or a PDF document made here from the messages' print documents.

// The print document of a message (header lines, body, attachment list), with the files it
// made for its pictures added to TempFiles; they are deleted once the PDF is written or has
// failed. The program installs the mail print document; until then a plain one stands in.
using TMessagePrinter = std::function<QString(TMessage& Message, QStringList& TempFiles)>;
void SetMessagePrinter(TMessagePrinter Printer);
QString PlainMessagePrintHTML(TMessage& Message);

// Writes print documents as one PDF file, each from a new page, with the page layout and
// resolution given; false when it could not. The program installs the mail print's writer,
// which lays a long message out and paints its pages side by side; without one, or when it
// fails, the documents are printed here as one document on this thread.
using TMessagePdfWriter =
  std::function<bool(const QStringList& Documents, QIODevice& Output, const QPageLayout& Layout, int Resolution)>;
void SetMessagePdfWriter(TMessagePdfWriter Writer);

// Asks where to save (Filter like "PDF files|*.pdf|Mail files|*.eml", the default extension
// with its dot, the proposed name); empty when cancelled. A file dialog unless replaced.
using TSaveFileChooser =
  std::function<QString(const QString& Filter, const QString& DefaultExt, const QString& ProposedName)>;
void SetSaveFileChooser(TSaveFileChooser Chooser);

// The subject, or the sender's name when the subject is empty.
QString MessageSubject(TMessage& Message);

// The message's full MIME source (its stored attachments as parts) written to FileName, which
// is replaced only once the whole file is written. Raises an error when it cannot be written.
void SaveMessageEML(TMessage& Message, const QString& FileName);

// The messages (the list is emptied) as one PDF file, each from a new page. The number of
// messages converted; 0 when there were none or the user cancelled, and then no file is made.
// An existing FileName is replaced only by a whole new file; a failure to render a message (its
// subject named) or to write raises an error and leaves it as it was.
int ExportPDF(TMessageList& Messages, const QString& FileName);

// Asks for a file and saves the message as ".pdf" or ".eml"; the type chosen is offered first
// next time. False when cancelled.
bool MessageSaveAsFile(TMessage& Message);
