#include "foundation/core/PrintDocument.h"

#include <QImage>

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
  {
    Picture = QImage(1, 1, QImage::Format_ARGB32);
    Picture.fill(Qt::transparent);
  }
  // The base keeps what it read for the next look-up (the layout asks, then the drawing):
  // bytes that are no picture would come back there.
  addResource(Type, Name, Picture);
  return Picture;
}
