#include "mail/ui/PrintMessage.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScopeGuard>
#include <memory>

#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "mail/html/MessagePrint.h"

namespace
{
constexpr int PreparingPrintText = /*lang*/ 3513;
}

bool PrintMessage(TMessage& Message, bool Prompt, bool ShowStatus, bool ShowAllImages, QPrinter& Printer,
                  QWidget* Owner)
{
  std::unique_ptr<TStatusText> Status;
  if (ShowStatus)
    Status = std::make_unique<TStatusText>(QString(), GetLangStr(PreparingPrintText), true);
  QStringList TempFiles;
  const auto Delete = qScopeGuard([&TempFiles] { DeleteTempFiles(TempFiles); });
  // Qt's renderer reads no "cid:" addresses and fetches nothing: the pictures it is to draw are
  // given to it as files.
  const QString Document = MessagePrintObject(Message, &TempFiles, ShowAllImages);
  if (Document.isEmpty() || (ShowStatus && StatusCancelled()))
    return false;
  Status.reset();
  if (Prompt)
  {
    QPrintDialog Dialog(&Printer, Owner);
    if (Dialog.exec() != QDialog::Accepted)
      return false;
  }
  if (Printer.outputFormat() == QPrinter::PdfFormat && !Printer.outputFileName().isEmpty())
  {
    // Written as a PDF file ourselves: a long message's pages are then painted side by side.
    QSaveFile File(Printer.outputFileName());
    return File.open(QIODevice::WriteOnly) &&
           WriteMessagePdf(Document, File, Printer.pageLayout(), Printer.resolution()) && File.commit();
  }
  return PrintMessageDocument(Document, Printer);
}

bool PrintMessage(TMessage& Message, bool Prompt, bool ShowStatus, bool ShowAllImages, QWidget* Owner)
{
  // Made once and kept to the end, past the application's own objects.
  static QPrinter* RunPrinter = new QPrinter(QPrinter::HighResolution);
  return PrintMessage(Message, Prompt, ShowStatus, ShowAllImages, *RunPrinter, Owner);
}
