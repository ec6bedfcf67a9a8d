/*
 * Turns a selection into clipboard data by first copying it into a throwaway document, then
 * writing that copy as plain text, HTML and RTF. Preparing the copy rather than the source leaves
 * the user's document and its undo stack alone. SetClipboard is the one place that reaches the
 * system clipboard, for selections and item links alike, and it reports failure when there is
 * nothing to put there or no clipboard.
 */
#include "richtext/ClipboardCopy.h"

#include "foundation/core/Clipboard.h"
#include "model/items/StreamString.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextImageFormat>

namespace
{
// The bytes of a picture for a "data:" address: the JPEG it came as, else PNG.
QString DataAddress(const QTextDocument& document, const QString& name)
{
  QByteArray format;
  const QByteArray bytes = PictureFileData(document, name, format);
  return QStringLiteral("data:image/") + QString::fromLatin1(format) + QStringLiteral(";base64,") +
         QString::fromLatin1(bytes.toBase64());
}

// The selection in a document of its own: its pictures with it, under "data:" names that
// any reader of the HTML understands, and no anchor.
std::unique_ptr<TRichDocument> SelectionCopy(const QTextCursor& cursor)
{
  const QTextDocument& source = *cursor.document();
  auto copy = std::make_unique<TRichDocument>();
  copy->setUndoRedoEnabled(false);
  copy->setDefaultFont(source.defaultFont());
  QTextCursor target(copy.get());
  target.insertFragment(cursor.selection());
  // Gathered during the walk and applied after it, since setting a format can split or join the
  // fragments being walked.
  TFormatChanges changes;
  for (QTextBlock block = copy->begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      QTextCharFormat format = fragment.charFormat();
      const QTextCharFormat old = format;
      if (format.isImageFormat())
      {
        QTextImageFormat picture = format.toImageFormat();
        const QString name = picture.name();
        const QImage image = source.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
        // A picture with an ordinary name is encoded and renamed. One that already has a "data:"
        // name keeps it and only needs its image in the copy. If the source has no image for the
        // name, the format stays as it was.
        if (!image.isNull() && !name.startsWith(QLatin1String("data:")))
        {
          const QString address = DataAddress(source, name);
          copy->addResource(QTextDocument::ImageResource, QUrl(address), image);
          picture.setName(address);
        }
        else if (!image.isNull())
          copy->addResource(QTextDocument::ImageResource, QUrl(name), image);
        format = picture;
      }
      // Unchanged fragments are skipped, so text without pictures causes no edits.
      if (format != old)
        changes.emplace_back(fragment, format);
    }
  QTextCursor apply(copy.get());
  apply.beginEditBlock();
  ApplyFormatChanges(apply, changes);
  apply.endEditBlock();
  RemoveAnchors(*copy);
  return copy;
}

// Text for readers of plain text: lines as the platform ends them, no object characters.
QString PlainTextOf(const QTextDocument& document)
{
  QString text = document.toPlainText();
  // These characters stand for pictures and check boxes, which plain text cannot show.
  text.remove(QChar::ObjectReplacementCharacter);
  text.replace(QChar(QChar::LineSeparator), u'\n');
  return text;
}

bool SetClipboard(std::unique_ptr<QMimeData> data)
{
  // The clipboard exists only in a GUI application; under a plain QCoreApplication this gives null
  // and the caller gets false. Null data also ends here and leaves the clipboard's content as it
  // was.
  QClipboard* clipboard =
    data && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
  if (!clipboard)
    return false;
  // The clipboard takes ownership of the data, hence release.
  clipboard->setMimeData(data.release());
  return true;
}
}

std::unique_ptr<QMimeData> SelectionMimeData(const QTextCursor& cursor)
{
  if (!cursor.hasSelection() || !cursor.document())
    return nullptr;
  // The copy lives only until the return; the data holds text and bytes of its own by then.
  const std::unique_ptr<TRichDocument> copy = SelectionCopy(cursor);
  auto data = std::make_unique<QMimeData>();
  data->setText(PlainTextOf(*copy));
  data->setHtml(copy->toHtml());
  data->setData(CF_RTF, DocumentToRTF(*copy));
  return data;
}

bool RVCopyToClipboard(const QTextCursor& cursor)
{
  return SetClipboard(SelectionMimeData(cursor));
}

bool SRVCopyToClipboard(const QTextCursor& cursor)
{
  return RVCopyToClipboard(cursor);
}

// Target and caption alternate, so two links give four strings. No count is written, and an empty
// list gives no bytes.
QByteArray ItemLinkRecord(const std::vector<std::pair<QString, QString>>& links)
{
  QBuffer stream;
  stream.open(QIODevice::WriteOnly);
  for (const auto& [target, caption] : links)
  {
    StoreStrToStream(stream, target);
    StoreStrToStream(stream, caption);
  }
  return stream.data();
}

bool CopyLinkToClipboard(const QString& target, const QString& caption)
{
  auto data = std::make_unique<QMimeData>();
  data->setData(CF_ITEMLINK, ItemLinkRecord({{target, caption}}));
  data->setText(target);
  return SetClipboard(std::move(data));
}
