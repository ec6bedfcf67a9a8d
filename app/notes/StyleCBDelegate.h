#pragma once

#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;
struct TRVStyleTemplate;

// Draws the style box's lines: each template in its own font, colour and alignment, shrunk to
// fit the line; a rule above the first command line; the list as wide as its widest line.
class TStyleCBDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  // templateOf: the template of a line's id, null for a command line.
  TStyleCBDelegate(QAbstractItemView* view, std::function<const TRVStyleTemplate*(int id)> templateOf);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // 22 pixels at 96 dpi.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  QAbstractItemView* FView;
  std::function<const TRVStyleTemplate*(int id)> FTemplateOf;
};
