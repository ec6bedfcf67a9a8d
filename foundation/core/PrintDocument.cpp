#include "foundation/core/PrintDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextFormat>

namespace
{
// The one picture every blank place shows: one image, so that it is known again.
const QImage& BlankPicture()
{
  static const QImage Blank = [] {
    QImage Picture(1, 1, QImage::Format_ARGB32);
    Picture.fill(Qt::transparent);
    return Picture;
  }();
  return Blank;
}
}

// Sizes pictures as the toolkit's own handler does and draws them through it, apart from the
// blank ones.
class TPrintPictureHandler : public QObject, public QTextObjectInterface
{
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

public:
  TPrintPictureHandler(QTextObjectInterface* Base, QObject* Owner) : QObject(Owner), FBase(Base) {}

  QSizeF intrinsicSize(QTextDocument* Document, int Position, const QTextFormat& Format) override
  {
    return FBase->intrinsicSize(Document, Position, Format);
  }

  void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Document, int Position,
                  const QTextFormat& Format) override
  {
    const QVariant Picture = Document->resource(QTextDocument::ImageResource, QUrl(Format.toImageFormat().name()));
    if (Picture.typeId() == QMetaType::QImage && Picture.value<QImage>().cacheKey() == BlankPicture().cacheKey())
      return;
    FBase->drawObject(Painter, Rect, Document, Position, Format);
  }

private:
  QTextObjectInterface* FBase;
};

void TPrintDocument::SkipBlankPictures()
{
  QAbstractTextDocumentLayout* Layout = documentLayout();
  QTextObjectInterface* Base = Layout->handlerForObject(QTextFormat::ImageObject);
  if (Base && !dynamic_cast<TPrintPictureHandler*>(Base))
    Layout->registerHandler(QTextFormat::ImageObject, new TPrintPictureHandler(Base, Layout));
}

QVariant TPrintDocument::loadResource(int Type, const QUrl& Name)
{
  QVariant Result = QTextDocument::loadResource(Type, Name);
  if (Type != QTextDocument::ImageResource)
    return Result;
  QImage Picture;
  if (Result.typeId() == QMetaType::QByteArray)
    Picture = QImage::fromData(Result.toByteArray());
  else if (Result.canConvert<QImage>())
    Picture = Result.value<QImage>();
  if (Picture.isNull())
    Picture = BlankPicture();
  // The base keeps what it read for the next look-up (the layout asks, then the drawing):
  // bytes that are no picture would come back there.
  addResource(Type, Name, Picture);
  return Picture;
}

#include "PrintDocument.moc"
