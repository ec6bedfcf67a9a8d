#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class QPageLayout;
class QPagedPaintDevice;
class TMessage;

// A message on paper and in PDF files: a short header block (From, To, Cc, Bcc, date,
// subject), the body as the message window shows it, with the same remote pictures held back,
// and the list of the real (not inline) attachments with their sizes. Everything the sender
// wrote stays text: header values and a plain body are escaped, an HTML body goes through the
// mail view's allow-list.

// The print document of a message; empty for a message whose content is not loaded. With
// TempFiles, the pictures the renderer is to draw are copied into new files of the private
// temporary folder, listed there for the caller to delete once the document is rendered: the
// inline ones from the attachments, and remote ones downloaded, but only when the message's
// pictures are shown (ShowAllImages, or the picture blocking lets them load). Without
// TempFiles every address stays as it is.
QString MessagePrintObject(TMessage& Message, QStringList* TempFiles, bool ShowAllImages = false);

// Deletes the files and empties the list.
void DeleteTempFiles(QStringList& TempFiles);

// A document longer than this many characters may be laid out in parts (see PrintPages.h).
inline qsizetype PrintPartChars = 256 * 1024;

// Lays the document out on the device's pages and paints them, each with the page footer (the
// date at the right). The painting is ours, so no desktop setting is read or changed. False
// when the device cannot be painted on (no printer, a file that cannot be written).
bool PrintMessageDocument(const QString& HTML, QPagedPaintDevice& Device);

// The same pages as a PDF file written to Output, with the page layout and resolution given (or
// a PDF writer's own). A long document's pages are painted side by side (see PrintPages.h).
// False when it could not be written.
bool WriteMessagePdf(const QString& HTML, QIODevice& Output, const QPageLayout& Layout, int Resolution);
bool WriteMessagePdf(const QString& HTML, QIODevice& Output);

// Several documents as one PDF file, each from a new page: each is written as above and their
// pages joined. False when one could not be written or the pages not joined; Output is then
// left as it was.
bool WriteMessagesPdf(const QStringList& Documents, QIODevice& Output, const QPageLayout& Layout, int Resolution);

// Index of the image writer's MIME type that is MimeType (exact case), with its format in
// Format; -1 when no writer has it, and Format is left as it was.
int GetEncoderClsid(const QString& MimeType, QByteArray& Format);

// A GIF picture (its bytes begin with "GIF") is converted to PNG in place, as renderers draw
// only the first frame of one anyway; other bytes, and a GIF that does not decode, stay.
void CheckForGIF(QByteArray& Bytes);
