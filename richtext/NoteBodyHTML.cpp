#include "richtext/NoteBodyHTML.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <algorithm>

#include "foundation/text/Base64.h"
#include "richtext/HTMLImport.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

namespace
{
const QString DataImage = QStringLiteral("data:image/");
const QString Base64Mark = QStringLiteral(";base64,");

// Every picture of the document (those in tables too) with its format.
TFormatChanges Pictures(const QTextDocument& Document)
{
  TFormatChanges Found;
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
      if (const QTextFragment Fragment = It.fragment(); Fragment.charFormat().isImageFormat())
        Found.emplace_back(Fragment, Fragment.charFormat());
  return Found;
}

// The bytes a picture travels as, and their file extension: the JPEG it came as, else PNG.
QByteArray PictureBytes(const QTextDocument& Document, const QString& Name, QByteArray& Extension)
{
  const QByteArray Encoded =
    Document.resource(QTextDocument::UserResource, EncodedPictureName(Name)).toByteArray();
  if (!Encoded.isEmpty())
  {
    QBuffer Source;
    Source.setData(Encoded);
    Source.open(QIODevice::ReadOnly);
    Extension = QImageReader::imageFormat(&Source);
    if (Extension == "jpg")
      Extension = "jpeg";
    if (!Extension.isEmpty())
      return Encoded;
  }
  const QImage Picture = Document.resource(QTextDocument::ImageResource, QUrl(Name)).value<QImage>();
  if (Picture.isNull())
    return {};
  QByteArray Bytes;
  QBuffer Target(&Bytes);
  Target.open(QIODevice::WriteOnly);
  Picture.save(&Target, "PNG");
  Extension = "png";
  return Bytes;
}

QByteArray DocumentToHTML(TRichDocument& Document)
{
  // The pictures' names become their data URIs, which the page writes as their sources.
  TFormatChanges Changes;
  for (auto& [Fragment, Format] : Pictures(Document))
  {
    QTextImageFormat Picture = Format.toImageFormat();
    if (Picture.name().startsWith(DataImage, Qt::CaseInsensitive))
      continue;
    QByteArray Extension;
    const QByteArray Bytes = PictureBytes(Document, Picture.name(), Extension);
    if (Bytes.isEmpty())
      continue;
    const QString URI = DataImage + QString::fromLatin1(Extension) + Base64Mark + Base64Encode(Bytes);
    const QVariant Image = Document.resource(QTextDocument::ImageResource, QUrl(Picture.name()));
    Document.addResource(QTextDocument::ImageResource, QUrl(URI), Image);
    Picture.setName(URI);
    Changes.emplace_back(Fragment, Picture);
  }
  if (!Changes.empty())
  {
    QTextCursor Cursor(&Document);
    Cursor.beginEditBlock();
    ApplyFormatChanges(Cursor, Changes);
    Cursor.endEditBlock();
  }
  return Document.toHtml().toUtf8();
}

// The bytes of a data URI's Base64 payload; empty for anything else.
QByteArray DataPayload(const QString& Name)
{
  if (!Name.startsWith(DataImage, Qt::CaseInsensitive))
    return {};
  const qsizetype Mark = Name.indexOf(Base64Mark, 0, Qt::CaseInsensitive);
  if (Mark < 0)
    return {};
  return QByteArray::fromBase64(Name.mid(Mark + Base64Mark.size()).toLatin1());
}
}  // namespace

QByteArray NoteRTFToHTML(const QByteArray& RTF)
{
  TRichDocument Document;
  // Read once and never edited: the pictures' bytes are still theirs to send.
  TNoteTabContent::LoadDocument(RTF, QString(), Document, true);
  return DocumentToHTML(Document);
}

QByteArray NoteTextToHTML(const QString& Text)
{
  TRichDocument Document;
  TNoteTabContent::LoadDocument(QByteArray(), Text, Document);
  return DocumentToHTML(Document);
}

TNoteBody NoteHTMLToBody(const QByteArray& HTML)
{
  QString Page = QString::fromUtf8(HTML);
  // Line ends are no text of a page: they break the data URIs' lines and the source's.
  Page.remove(QStringLiteral("\r\n")).remove(u'\n');
  Page.replace(QStringLiteral(" &nbsp; &nbsp; &nbsp; &nbsp;"), QStringLiteral("\t"));
  TRichDocument Document;
  Document.setDefaultFont(NoteDefaultFont());
  QTextCursor Cursor(&Document);
  PasteHTML2(Cursor, Page);
  // A JPEG keeps its own bytes, so that it is written as that JPEG again.
  for (const auto& [Fragment, Format] : Pictures(Document))
  {
    const QString Name = Format.toImageFormat().name();
    if (!Name.startsWith(QStringLiteral("data:image/jp"), Qt::CaseInsensitive))
      continue;
    const QByteArray Bytes = DataPayload(Name);
    if (!Bytes.isEmpty() && Bytes.size() <= TRichDocument::MaxPictureBytes &&
        Document.resource(QTextDocument::ImageResource, QUrl(Name)).isValid())
      Document.addResource(QTextDocument::UserResource, EncodedPictureName(Name), Bytes);
  }
  return {DocumentToRTF(Document), TNoteTabContent::PlainTextOf(Document)};
}

bool NoteRTFToBody(const QByteArray& RTF, TNoteBody& Body)
{
  TRichDocument Document;
  if (!RTF.startsWith("{\\rtf1") || !RTFToDocument(RTF, Document))
    return false;
  Body.RTF = RTF;
  Body.Text = TNoteTabContent::PlainTextOf(Document);
  return true;
}

QString NoteTextFromFile(const QByteArray& Bytes)
{
  const QByteArray Text = Bytes.startsWith("\xEF\xBB\xBF") ? Bytes.mid(3) : Bytes;
  QStringDecoder UTF8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString Decoded = UTF8.decode(Text);
  if (!UTF8.hasError())
    return Decoded;
  QStringDecoder Windows1252("windows-1252");
  return Windows1252.decode(Text);
}

bool IsPlainASCII(const QString& Text)
{
  return std::all_of(Text.begin(), Text.end(), [](QChar C) { return C.unicode() < 128; });
}
