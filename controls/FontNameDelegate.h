#pragma once

#include <QFont>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Draws the lines of a font box's list each in its own font, so that the user sees the faces:
// a name is drawn in its face at a size that fits the line, and the list grows wide enough for
// the widest name drawn. A line height given makes every line that high.
class TFontNameDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  TFontNameDelegate(QAbstractItemView* view, int lineHeight = 0);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  QAbstractItemView* FView;
  int FLineHeight;
};

// The font a name is drawn in on a line of the height (pixels) on a screen of the density:
// (height − 3) × 72 / dpi points, rounded, less one point; at least one point.
QFont FontsCBItemFont(const QString& family, int lineHeight, int dpi);
