#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTextObjectInterface>
#include <QWidget>
#include <functional>

class QTextDocument;
class QTextImageFormat;

// How the pictures of a note's page show: a picture the user sized at that size; else, on a
// page as wide as the window, no wider than the text (and as high as keeps its shape), and
// otherwise at its own size. Only the page shows them so: the document keeps the sizes it was
// read or stored with, so that what the user did not size is stored as it came. Check boxes
// show as their own small pictures, with room on either side.
class TPagePictures : public QObject, public QTextObjectInterface
{
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

public:
  // ResizedTags: the tags of the pictures the user sized; Wrap: whether the page is as wide as
  // the window.
  TPagePictures(const QSet<QString>& ResizedTags, std::function<bool()> Wrap, QObject* Parent = nullptr);

  QSizeF intrinsicSize(QTextDocument* Document, int Position, const QTextFormat& Format) override;
  void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Document, int Position,
                  const QTextFormat& Format) override;

  // The picture's size on the page in page pixels (96 dpi, 100 %).
  QSizeF PageSize(const QTextDocument& Document, int Position, const QTextImageFormat& Format) const;

private:
  const QSet<QString>& FResizedTags;
  std::function<bool()> FWrap;
};

// A grip on a selected picture's edge or corner; dragged, it tells by how much.
class TPictureHandle : public QWidget
{
  Q_OBJECT

public:
  // Which sides follow a drag: the right edge, the bottom edge, or both (the corner).
  TPictureHandle(bool Right, bool Bottom, QWidget* Parent);

  const bool FRight, FBottom;
  std::function<void(const QPoint& Moved)> OnDragging;
  std::function<void(const QPoint& Moved)> OnDropped;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  QPoint FStart;
  bool FDragging = false;
};
