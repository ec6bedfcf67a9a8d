#pragma once

#include <QWidget>
#include <functional>
#include <vector>

struct TEmoji;

// The emoji palette of the note toolbar: 5 columns by 8 rows of 30-pixel cells, each picture
// drawn 20 by 20 in the middle of its cell, the picture of cell (column, row) being number
// row × 5 + column. The cell under the pointer is highlighted; a click picks it.
class TEmojiPalette : public QWidget
{
  Q_OBJECT

public:
  static constexpr int Columns = 5, Rows = 8;
  explicit TEmojiPalette(QWidget* parent = nullptr);

  // The pictures shown; the palette keeps no copy, so the list must outlive it.
  void SetEmojiList(const std::vector<TEmoji>* list);
  // The picture of a cell, -1 for a cell without one.
  int PictureAt(int column, int row) const;
  QRect CellRect(int column, int row) const;
  int HotIndex() const { return FHot; }

  // A picture was clicked: its number.
  std::function<void(int index)> OnCellClick;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  int CellSize() const;
  int IndexAt(const QPoint& point) const;

  const std::vector<TEmoji>* FList = nullptr;
  int FHot = -1;
};
