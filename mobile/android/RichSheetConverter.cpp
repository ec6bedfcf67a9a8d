#include "RichSheetConverter.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QUrl>
#include <vector>

#include "mobile/android/AnSNotes.h"
#include "richtext/HTMLImport.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

namespace
{
const QString ImagePrefix = QStringLiteral("id:");
}

TRichSheetConverter::TRichSheetConverter(TCodec Codec) : FCodec(std::move(Codec)) {}

TRichSheetConverter::TCodec TRichSheetConverter::RTFCodec()
{
  return {[](QTextDocument& Document) { return DocumentToRTF(Document); },
          [](const QByteArray& RTF, QTextDocument& Document) { return RTFToDocument(RTF, Document); }};
}

QByteArray TRichSheetConverter::SheetToRTF(const QString& Html, const TAnSNoteSheet& Sheet)
{
  TRichDocument document;
  // The pictures the HTML names by "id:" are the sheet's; an unknown or unreadable id names
  // nothing the document holds, and no picture comes in.
  for (int i = 0; i < Sheet.ImagesCount(); ++i)
  {
    const TAnSNoteImage& image = Sheet.GetImage(i);
    QImage picture;
    if (image.ID > 0 && picture.loadFromData(image.Data))
      document.addResource(QTextDocument::ImageResource, QUrl(ImagePrefix + QString::number(image.ID)), picture);
  }
  QTextCursor cursor(&document);
  // A tab stands for the phone editor's run of blanks: the importer keeps it as a tab, where
  // HTML would make it a blank.
  QString page = Html;
  page.replace(u'\t', QStringLiteral("<!--Tab-->"));
  InsertHTML2(cursor, page);
  // Image names as the sheet wrote them, whatever their case: the resources are named in lower case.
  std::vector<std::pair<QTextCursor, QTextImageFormat>> renames;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      QTextImageFormat format = fragment.charFormat().toImageFormat();
      if (!format.isValid() || !format.name().startsWith(ImagePrefix, Qt::CaseInsensitive))
        continue;
      bool ok = false;
      const qint64 id = format.name().mid(ImagePrefix.size()).trimmed().toLongLong(&ok);
      format.setName(ok ? ImagePrefix + QString::number(id) : QString());
      QTextCursor at(&document);
      at.setPosition(fragment.position());
      at.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      renames.emplace_back(at, format);
    }
  for (auto& [at, format] : renames)
    at.setCharFormat(format);
  return FCodec.Write(document);
}

QString TRichSheetConverter::RTFToSheet(const QByteArray& RTF, TAnSNoteSheet& Sheet)
{
  TRichDocument document;
  if (!FCodec.Read(RTF, document))
    return QString();
  // Every picture becomes an image of the sheet, in PNG, named by its new id.
  std::vector<std::pair<QTextCursor, QTextImageFormat>> renames;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      QTextImageFormat format = fragment.charFormat().toImageFormat();
      if (!format.isValid())
        continue;
      const QImage picture = document.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
      if (picture.isNull())
        continue;
      TAnSNoteImage& image = Sheet.NewImage();
      image.Filename = QString::number(image.ID) + QStringLiteral(".png");
      QBuffer data(&image.Data);
      data.open(QIODevice::WriteOnly);
      picture.save(&data, "PNG");
      format.setName(ImagePrefix + QString::number(image.ID));
      QTextCursor at(&document);
      at.setPosition(fragment.position());
      at.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      renames.emplace_back(at, format);
    }
  for (auto& [at, format] : renames)
    at.setCharFormat(format);
  return document.toHtml();
}
