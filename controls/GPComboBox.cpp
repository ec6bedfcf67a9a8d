#include "controls/GPComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace
{
// Rows as high as their text, the attributed one with a strip for the attribution below it.
class TGPItemDelegate : public QStyledItemDelegate
{
public:
  TGPItemDelegate(TGPComboBox* combo) : QStyledItemDelegate(combo), FCombo(combo) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(option.fontMetrics.height() + 4);
    if (index.data(TGPComboBox::AttributionRole).toInt() == 1)
      size.rheight() += StripHeight(option);
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    if (index.data(TGPComboBox::AttributionRole).toInt() != 1)
    {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const int strip = StripHeight(option);
    QStyleOptionViewItem text = option;
    text.rect.setBottom(option.rect.bottom() - strip);
    QStyledItemDelegate::paint(painter, text, index);
    const QRect area(option.rect.left(), option.rect.bottom() - strip + 1, option.rect.width(), strip);
    painter->fillRect(area, option.palette.base());
    QFont small = option.font;
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter->setFont(small);
    painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
    painter->drawText(area.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, FCombo->AttributionText);
  }

private:
  static int StripHeight(const QStyleOptionViewItem& option) { return option.fontMetrics.height(); }

  TGPComboBox* FCombo;
};
}

TGPComboBox::TGPComboBox(QWidget* parent) : QComboBox(parent) {}

void TGPComboBox::SetVariableRows()
{
  setItemDelegate(new TGPItemDelegate(this));
}

void TGPComboBox::Remeasure()
{
  // A row's size hint is asked again once its text was set anew.
  for (int i = 0; i < count(); ++i)
    setItemText(i, itemText(i));
  if (view())
    view()->doItemsLayout();
}

void TGPComboBox::showPopup()
{
  if (OnDropDown)
    OnDropDown();
  FDroppedDown = true;
  QComboBox::showPopup();
}

void TGPComboBox::hidePopup()
{
  QComboBox::hidePopup();
  if (!FDroppedDown)
    return;
  FDroppedDown = false;
  // After the list has handed its chosen entry over: Enter closes the list first and chooses
  // the entry after.
  if (OnCloseUp)
    QTimer::singleShot(0, this, [this] {
      if (OnCloseUp)
        OnCloseUp();
    });
}
