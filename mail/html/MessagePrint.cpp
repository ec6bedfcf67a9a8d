/*
 * Builds the HTML print document of a message and turns such documents into painted pages or PDF
 * data. MessagePrintObject joins header lines, body and attachment list into one HTML string,
 * which PrintMessageDocument paints on a device page by page. WriteMessagePdf sets up a PDF writer
 * as that device, or has a long document's parts painted into files that are joined;
 * WriteMessagesPdf joins the results of several documents. Pictures copied to temporary files are
 * referred to by URL, so DeleteTempFiles may run only after rendering.
 */
#include "mail/html/MessagePrint.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QThread>
#include <QUrl>

#include "foundation/core/Clock.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Picture.h"
#include "foundation/core/PrintDocument.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "mail/html/HTMLToView.h"
#include "mail/html/PdfJoin.h"
#include "mail/html/PrintPages.h"
#include "mail/html/ShownImages.h"
#include "model/items/Attachment.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/mime/MailAddress.h"

namespace
{
constexpr int FromText = /*lang*/ 6001;
constexpr int ToText = /*lang*/ 6002;
constexpr int CcText = /*lang*/ 6006;
constexpr int BccText = /*lang*/ 6007;
constexpr int DateText = /*lang*/ 2505;
constexpr int SubjectText = /*lang*/ 1902;
constexpr int AttachmentsText = /*lang*/ 2304;

QString AddressesHTML(const QString& Decoded)
{
  return ToHTML(ParseMailAddresses(Decoded));
}

// ValueHTML goes in as it stands, so the caller must have escaped it; only the label is escaped
// here.
QString HeaderLine(int Label, const QString& ValueHTML)
{
  return GetLangStr(Label).toHtmlEscaped() + QStringLiteral(": ") + ValueHTML + QStringLiteral("<br>");
}

QString HeaderHTML(TMessage& Message)
{
  // Cc and Bcc get a line only when an address can be parsed from them; the other lines are there
  // even when their value is empty.
  QString Copies;
  if (const QString CC = Message.GetCC(); !ParseMailAddresses(CC).isEmpty())
    Copies += HeaderLine(CcText, AddressesHTML(CC));
  if (const QString BCC = Message.GetBCC(); !ParseMailAddresses(BCC).isEmpty())
    Copies += HeaderLine(BccText, AddressesHTML(BCC));
  return HeaderLine(FromText, AddressesHTML(Message.GetFromFull())) +
         HeaderLine(ToText, AddressesHTML(Message.GetRecipientFull())) + Copies +
         HeaderLine(DateText, DateTimeText(Message.GetCreated()).toHtmlEscaped()) +
         HeaderLine(SubjectText, Message.GetSubject().toHtmlEscaped()) + QStringLiteral("<br>");
}

QString AttachmentsHTML(TAttachmentList& Attachments)
{
  QString Block;
  for (int I = 0; I < Attachments.Count(); ++I)
  {
    TAttachment* Attachment = Attachments.Get(I);
    // An attachment with a content ID counts as inline and is not listed. When that leaves
    // nothing, the rule and heading are dropped too.
    if (Attachment->FCID.isEmpty())
      Block += QStringLiteral("<br>") + Attachment->GetFileName().toHtmlEscaped() + QStringLiteral(" (") +
               FileSizeToString(Attachment->GetSize()).toHtmlEscaped() + u')';
  }
  return Block.isEmpty() ? Block
                         : QStringLiteral("<br><hr>") + GetLangStr(AttachmentsText).toHtmlEscaped() + u':' + Block;
}

// The bytes a picture's address stands for: a downloaded remote picture (empty when the
// download fails) or an inline attachment's. False for any other address.
bool PictureBytes(const QByteArray& Address, TAttachmentList& Attachments, QByteArray& Bytes)
{
  const QByteArray Lower = Address.left(6).toLower();
  if (Lower.startsWith("http"))
  {
    // A failed download still counts as handled: the document then points at an empty local file
    // instead of the remote address.
    if (!HTTPLoadToStream(QString::fromUtf8(Address), Bytes))
      Bytes.clear();
    return true;
  }
  if (!Lower.startsWith("cid:"))
    return false;
  const int Index = Attachments.IndexOfItem(QUrl::fromPercentEncoding(Address));
  if (Index < 0)
    return false;
  TAttachment* Attachment = Attachments.Get(Index);
  // Checked before the data is copied into memory; a larger attachment keeps its original address
  // in the document.
  if (Attachment->GetSize() > MaxPictureFileBytes)
    return false;
  QBuffer Data;
  Data.open(QIODevice::ReadWrite);
  Attachment->StoreDataToStream(Data);
  Bytes = Data.data();
  return true;
}

// The file URL of a new temporary file holding the picture, listed in TempFiles.
QByteArray PictureFile(QByteArray Bytes, QStringList& TempFiles)
{
  const QString Name = GetTempFileName(QStringLiteral(".tmp"));
  // Listed before the file is opened, so that the caller's clean-up also covers a file whose
  // writing fails.
  TempFiles << Name;
  CheckForGIF(Bytes);
  QFile File(Name);
  if (File.open(QIODevice::WriteOnly))
    File.write(Bytes);
  return QUrl::fromLocalFile(Name).toEncoded();
}
}

QString MessagePrintObject(TMessage& Message, QStringList* TempFiles, bool ShowAllImages)
{
  if (!Message.FullLoaded())
    return {};
  TAttachmentList& Attachments = Message.GetAttachments();
  // Both the footer and the lookup of inline pictures need the list, so it is loaded before either
  // is made.
  if (Attachments.Count() == 0)
    Attachments.Load(false);
  const QString Header = HeaderHTML(Message);
  const QString Footer = AttachmentsHTML(Attachments);
  const QString HTML = Message.GetBodyHTML();
  QString Document;
  if (!HTML.isEmpty())
  {
    const bool Blocked =
      !ShowAllImages && HideImages(Message.GetDB(), Message.GetMessageID(), Message.GetFromAddress());
    TPictureAddress Copy;
    if (TempFiles)
      Copy = [&](const QByteArray& Address) {
        QByteArray Bytes;
        return PictureBytes(Address, Attachments, Bytes) ? PictureFile(Bytes, *TempFiles) : Address;
      };
    Document = GetHTMLToPrint(HTML, Blocked, Header, Footer, Copy);
  }
  // Reached for a message without an HTML body, and also when the HTML one gives an empty print
  // document.
  if (Document.isEmpty())
  {
    QString Text = Message.GetBodyText().toHtmlEscaped();
    // Escaping comes first, or the break tags would be escaped too. CR LF pairs go before single
    // line feeds: "a\r\nb" becomes "a<br>b", while the other order would leave the CR behind.
    Text.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    Text.replace(u'\n', QLatin1String("<br>"));
    Document = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>") + Message.GetSubject().toHtmlEscaped() +
               QStringLiteral("</title></head><body>") + Header + Text + Footer + QStringLiteral("</body></html>");
  }
  return Document;
}

void DeleteTempFiles(QStringList& TempFiles)
{
  for (const QString& Name : TempFiles)
    QFile::remove(Name);
  TempFiles.clear();
}

namespace
{
// The date at the right of each page's foot, below the page's text.
class TPageFooter
{
public:
  explicit TPageFooter(QPaintDevice& Device)
  {
    const QFont Font = QTextDocument().defaultFont();
    FFont = Font.toString();
    // Two text lines high in the device's own units: with a line height of 15 on a device 1000
    // high, the footer takes 30 and the page text 970.
    FHeight = QFontMetricsF(Font, &Device).height() * 2;
    FPage = QSizeF(Device.width(), Device.height() - FHeight);
    // Taken once, so that all pages carry the same date even if painting runs past midnight.
    FDate = DateForm(DefaultFormatSettings().ShortDateFormat, Clock::Now());
  }

  // The part of the page above the footer.
  QSizeF Page() const { return FPage; }

  void operator()(QPainter& OnPage) const
  {
    // A font of its own for each page: pages may be painted on several threads at once.
    QFont Font;
    Font.fromString(FFont);
    OnPage.setFont(Font);
    OnPage.drawText(QRectF(0, FPage.height(), FPage.width(), FHeight), Qt::AlignRight | Qt::AlignBottom, FDate);
  }

private:
  QString FFont;
  qreal FHeight = 0;
  QSizeF FPage;
  QString FDate;
};

// A long document is laid out in parts side by side; the toolkit's own page breaking then
// gives way to ours, which also never cuts a line.
QStringList PrintPartsOf(const QString& HTML)
{
  // Aims at two parts per core, but never below PrintPartChars. With 8 threads, 16,000,000
  // characters give parts of 1,000,000; 1,000,000 characters would give 62,500, so the default
  // minimum of 262,144 applies.
  return PrintParts(HTML,
                    std::max<qsizetype>(PrintPartChars, HTML.size() / (2 * std::max(1, QThread::idealThreadCount()))));
}
}

bool PrintMessageDocument(const QString& HTML, QPagedPaintDevice& Device)
{
  QPainter Painter(&Device);
  if (!Painter.isActive())
    return false;
  const TPageFooter Footer(Device);
  const QSizeF Page = Footer.Page();
  const QStringList Parts = PrintPartsOf(HTML);
  if (Parts.size() > 1)
  {
    // This ends the painter itself, so nothing can be painted with it afterwards.
    PaintPrintParts(Parts, Device, Painter, Page.height(), Footer);
    return true;
  }
  TPrintDocument Document;
  Document.SkipBlankPictures();
  // Device and page size are set before the HTML is read, so that the layout and its page breaks
  // are made in the device's measures.
  Document.documentLayout()->setPaintDevice(&Device);
  Document.setPageSize(Page);
  Document.setHtml(HTML);
  const int Pages = Document.pageCount();
  for (int I = 0; I < Pages; ++I)
  {
    // The device starts out on its first page, so three pages need only two calls.
    if (I > 0)
      Device.newPage();
    Painter.save();
    // The band of the document that this page shows: with a page height of 970, I = 2 shows 1940
    // to 2910, moved up by 1940 to the page's origin.
    const QRectF Shown(0, I * Page.height(), Page.width(), Page.height());
    Painter.translate(0, -Shown.top());
    Painter.setClipRect(Shown);
    QAbstractTextDocumentLayout::PaintContext Context;
    Context.clip = Shown;
    Document.documentLayout()->draw(&Painter, Context);
    // Must come before the footer, which is placed from the page's origin and lies below the
    // clipped band.
    Painter.restore();
    Footer(Painter);
  }
  return true;
}

bool WriteMessagePdf(const QString& HTML, QIODevice& Output, const QPageLayout& Layout, int Resolution)
{
  // Used for the measuring writer and each writer that paints, so that the pages cut by
  // measurement fit those painted. Several threads may call it at once; it only reads what it
  // captures.
  const auto SetUp = [&](QPdfWriter& Writer) {
    Writer.setPageLayout(Layout);
    Writer.setResolution(Resolution);
  };
  const QStringList Parts = PrintPartsOf(HTML);
  if (Parts.size() > 1)
  {
    QBuffer Unused;
    QPdfWriter Measure(&Unused);
    SetUp(Measure);
    const TPageFooter Footer(Measure);
    // The joined file is written in one call at the very end, so an unmoved position means Output
    // can still take the pages painted in sequence. After a partial write a second PDF would
    // follow the remains of the first.
    const qint64 Start = Output.pos();
    if (WritePrintPartsPdf(Parts, SetUp, Footer.Page().height(), Footer, Output))
      return true;
    // Pages that could not be joined (a PDF writer whose files read otherwise) are painted one
    // after the other instead.
    if (Output.pos() != Start)
      return false;
  }
  QPdfWriter Writer(&Output);
  SetUp(Writer);
  return PrintMessageDocument(HTML, Writer);
}

bool WriteMessagePdf(const QString& HTML, QIODevice& Output)
{
  QBuffer Unused;
  const QPdfWriter Defaults(&Unused);
  return WriteMessagePdf(HTML, Output, Defaults.pageLayout(), Defaults.resolution());
}

bool WriteMessagesPdf(const QStringList& Documents, QIODevice& Output, const QPageLayout& Layout, int Resolution)
{
  if (Documents.size() == 1)
    return WriteMessagePdf(Documents.first(), Output, Layout, Resolution);
  std::vector<QByteArray> Files;
  // Pairs of file index and page index: documents of two pages and one page give (0,0), (0,1),
  // (1,0). Files.size() is the current file's index because the file is added only after its
  // pages.
  std::vector<std::pair<int, int>> Order;
  for (const QString& Document : Documents)
  {
    QBuffer File;
    File.open(QIODevice::WriteOnly);
    if (!WriteMessagePdf(Document, File, Layout, Resolution))
      return false;
    const int Pages = PdfPageCount(File.data());
    if (Pages < 0)
      return false;
    for (int Page = 0; Page < Pages; ++Page)
      Order.emplace_back(int(Files.size()), Page);
    Files.push_back(File.data());
  }
  return !Order.empty() && JoinPdfPages(Files, Order, Output);
}

int GetEncoderClsid(const QString& MimeType, QByteArray& Format)
{
  const QList<QByteArray> Types = QImageWriter::supportedMimeTypes();
  int Found = -1;
  for (int I = 0; I < Types.size(); ++I)
    if (QString::fromLatin1(Types[I]) == MimeType)
      Found = I;
  if (Found < 0)
    return -1;
  // Qt names formats by their usual extension: the type's subtype, "jpeg" for JPEG.
  QByteArray Name = Types[Found].mid(Types[Found].indexOf('/') + 1);
  // "image/png" gives "png", and a subtype such as "x-abc" gives "abc".
  if (Name.startsWith("x-"))
    Name = Name.mid(2);
  Format = Name;
  return Found;
}

void CheckForGIF(QByteArray& Bytes)
{
  if (Bytes.size() <= 3 || !Bytes.startsWith("GIF"))
    return;
  QBuffer Input(&Bytes);
  QImageReader Reader(&Input, "gif");
  // The size is read before the picture is decoded, so one beyond the limits is never decoded and
  // stays a GIF. The product is taken in 64 bits: 50,000 by 50,000 is more than an int holds.
  const QSize Size = Reader.size();
  if (!Size.isValid() || Size.width() > MaxPictureSide || Size.height() > MaxPictureSide ||
      int64_t(Size.width()) * Size.height() > MaxPicturePixels)
    return;
  const QImage Image = Reader.read();
  QByteArray Format;
  if (Image.isNull() || GetEncoderClsid(QStringLiteral("image/png"), Format) < 0)
    return;
  // Encoded into an array of its own, so that a failed write leaves the GIF bytes as they were.
  QByteArray Converted;
  QBuffer Output(&Converted);
  Output.open(QIODevice::WriteOnly);
  if (QImageWriter(&Output, Format).write(Image))
    Bytes = Converted;
}
