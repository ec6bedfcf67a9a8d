/*
 * Gets the pictures a pasted page refers to as images that can be shown. Import looks each
 * location up in its cache, then reads mail pictures from bytes the caller brought and web
 * pictures through the fetcher; both pass through ReadPictureData, and what yields no image
 * becomes a placeholder. Import has no database, so the mail pictures' bytes have to be collected
 * before it runs, which is what ContentIDPictureData can do.
 */
#include "richtext/PictureImport.h"

#include "foundation/text/Colors.h"
#include "model/items/Attachment.h"
#include "model/items/MemoryStream.h"
#include "platform/http/HttpDownload.h"
#include "richtext/RichDocument.h"

#include <QBuffer>
#include <QPen>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

QByteArray THttpPictureFetcher::Fetch(const QString& url, const std::atomic<bool>& cancel)
{
  THttpLimits limits;
  // Five times the default wait for a connection, but no longer than the whole picture may take.
  limits.ConnectTimeoutMs = std::min(limits.ConnectTimeoutMs * 5, TimeLimitMs);
  limits.ReadTimeoutMs = TimeLimitMs;
  limits.TotalTimeoutMs = TimeLimitMs;
  limits.MaxBytes = TRichDocument::MaxPictureBytes;
  limits.Cancel = &cancel;
  THttpResult result = HttpGet(url, limits);
  // A page, a script or anything else a server answers with is no picture, whatever its
  // bytes would sniff as.
  if (!result.Ok || !result.ContentType.trimmed().toLower().startsWith("image/"))
    return {};
  return std::move(result.Body);
}

QImage ReadPictureData(const QByteArray& bytes)
{
  if (bytes.isEmpty() || bytes.size() > TRichDocument::MaxPictureBytes)
    return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // size() comes from the picture's header, so the sides are checked before pixels are decoded; a
  // format that cannot tell its size is refused.
  const QSize size = reader.size();
  if (reader.format().isEmpty() || !size.isValid() || size.width() > TRichDocument::MaxPictureSide ||
      size.height() > TRichDocument::MaxPictureSide)
    return {};
  QImage picture;
  // The decoded size has to match the announced one, or the check of the sides would not have
  // covered this picture.
  if (!reader.read(&picture) || picture.size() != size)
    return {};
  return picture;
}

QImage PicturePlaceholder(int width, int height)
{
  // 0 or -5 gives 23, 5000 gives 2000, 40 stays 40.
  const auto side = [](int value) { return value <= 0 ? PlaceholderSide : std::min(value, MaxPlaceholderSide); };
  QImage picture(side(width), side(height), QImage::Format_RGB32);
  picture.fill(ColorToQColor(clWindow));
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, picture.width() - 1, picture.height() - 1);
  // The red bold "X" at (2, 2) as two strokes: drawn text would tie the picture to a font and
  // its caches, which a worker making placeholders has no business filling.
  painter.setPen(QPen(Qt::red, 2.5, Qt::SolidLine, Qt::FlatCap));
  painter.setRenderHint(QPainter::Antialiasing);
  // At 23 by 23 pixels the cross is 8 by 10; at 10 by 10 it shrinks to 5 by 4 to stay inside the
  // edge.
  const QRectF cross(3, 4, std::min(8, picture.width() - 5), std::min(10, picture.height() - 6));
  painter.drawLine(cross.topLeft(), cross.bottomRight());
  painter.drawLine(cross.topRight(), cross.bottomLeft());
  return picture;
}

QByteArray ContentIDPictureData(TDB& DB, const QString& location)
{
  TAttachmentList attachments(DB, 0);
  attachments.LoadByContentID(location);
  // From the end, so the last usable match wins; a linked or oversized one is passed over for an
  // earlier one.
  for (int i = attachments.Count() - 1; i >= 0; --i)
  {
    TAttachment* attachment = attachments.Get(i);
    if (attachment->IsLinked() || attachment->GetSize() > TRichDocument::MaxPictureBytes)
      continue;
    return attachment->GetDataStream().data();
  }
  return {};
}

bool TPictureImport::IsWebLocation(const QString& location)
{
  const QString trimmed = location.trimmed();
  return trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool TPictureImport::IsContentIdLocation(const QString& location)
{
  return location.trimmed().startsWith(QLatin1String("cid:"), Qt::CaseInsensitive);
}

TPastedPictures TPictureImport::Import(const std::vector<TPagePicture>& pictures, IPictureFetcher& fetcher,
                                       const std::atomic<bool>& cancel, const QHash<QString, QByteArray>& contentData)
{
  TPastedPictures result;
  for (const TPagePicture& picture : pictures)
  {
    // contentData is looked up by this key too, so the caller has to build it with
    // PastedPictureKey.
    const QString key = PastedPictureKey(picture.Location);
    // A location named twice is fetched once. Placeholders are cached as well, so a picture that
    // failed is not tried again until ClearCache.
    if (const auto cached = FDownloadedImages.constFind(key); cached != FDownloadedImages.cend())
    {
      result.insert(key, *cached);
      continue;
    }
    QImage image;
    if (IsContentIdLocation(picture.Location))
      image = ReadPictureData(contentData.value(key));
    else if (IsWebLocation(picture.Location))
    {
      if (!cancel)
        image = ReadPictureData(fetcher.Fetch(picture.Location.trimmed(), cancel));
    }
    else
      continue;  // a local file: a page from outside reads none
    if (image.isNull())
      image = PicturePlaceholder(picture.Width, picture.Height);
    FDownloadedImages.insert(key, image);
    result.insert(key, image);
  }
  return result;
}
