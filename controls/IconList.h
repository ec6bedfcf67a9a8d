#pragma once

#include <QIcon>
#include <QList>
#include <QSize>

class QPainter;

// Pictures of one size, drawn by index: the icons beside completion entries, the drop-zone
// icons and the like. The image lists of windows, with their scaled variants, are
// foundation's TImageList.
class TIconList
{
public:
  explicit TIconList(QSize size = QSize(16, 16)) : FSize(size) {}

  QSize Size() const { return FSize; }
  int Width() const { return FSize.width(); }
  int Height() const { return FSize.height(); }
  int Count() const { return int(FImages.size()); }
  void Add(const QIcon& image) { FImages.append(image); }

  // Draws the picture at index with its top-left corner at the point; an index outside the
  // list draws nothing. Selected pictures take the selected look of their icon.
  void Draw(QPainter& painter, QPoint topLeft, int index, bool selected = false, bool enabled = true) const;

private:
  QSize FSize;
  QList<QIcon> FImages;
};
