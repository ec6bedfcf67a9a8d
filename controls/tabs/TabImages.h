#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <vector>

class QPainter;

// The pictures a tab strip shows on its tabs, all of one size, by index.
class ITabImages
{
public:
  virtual ~ITabImages() = default;
  virtual QSize ImageSize() const = 0;
  virtual int Count() const = 0;
  // Draws picture index with its top-left at topLeft; greyed when not enabled.
  virtual void Draw(QPainter& canvas, QPoint topLeft, int index, bool enabled) const = 0;
};

// A list of pictures kept in memory.
class TZELKTabImageList : public ITabImages
{
public:
  explicit TZELKTabImageList(QSize size) : FSize(size) {}
  void Add(const QImage& image);
  QSize ImageSize() const override { return FSize; }
  int Count() const override { return static_cast<int>(FImages.size()); }
  void Draw(QPainter& canvas, QPoint topLeft, int index, bool enabled) const override;

private:
  QSize FSize;
  std::vector<QImage> FImages;
  std::vector<QImage> FGreyed;
};
