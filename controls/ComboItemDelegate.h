#pragma once

#include <QStyledItemDelegate>

class QComboBox;

// The items of a drop-down list drawn as the editors' status box draws them: the text 6 pixels
// from the left, vertically centred, grey when the item or its list is disabled, the current
// one highlighted within a focus frame; every item ItemHeight high (0: as the style has it).
class TComboItemDelegate : public QStyledItemDelegate
{
public:
  TComboItemDelegate(QObject* Parent, int ItemHeight);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
  int FItemHeight;
};

// Gives the list of Combo such items.
void DrawLikeStatusCombo(QComboBox& Combo, int ItemHeight);
