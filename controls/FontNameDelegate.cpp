/*
 * Paints each font name in its own face over a background drawn by the style, and sizes the lines.
 * The paint method gets its font from FontsCBItemFont and widens the view as it meets longer
 * names, so the width depends on the lines painted so far.
 */
#include "controls/FontNameDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <algorithm>

TFontNameDelegate::TFontNameDelegate(QAbstractItemView* view, int lineHeight)
  : QStyledItemDelegate(view), FView(view), FLineHeight(lineHeight)
{
}

QSize TFontNameDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // A height of zero or less keeps the height the style asks for.
  if (FLineHeight > 0)
    size.setHeight(FLineHeight);
  return size;
}

QFont FontsCBItemFont(const QString& family, int lineHeight, int dpi)
{
  QFont font(family);
  // A 19 pixel line at 96 dpi gives 16 × 72 / 96 = 12, less one: 11 points. Very low lines would
  // give zero or less, which the next line raises to 1.
  const int points = qRound((lineHeight - 3) * 72.0 / std::max(1, dpi)) - 1;
  font.setPointSize(std::max(1, points));
  return font;
}

void TFontNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  // The line's background and selection as the style draws them, without its text.
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // The name is kept and then cleared from the option, or the style would draw it too, in the
  // list's font.
  const QString name = background.text;
  background.text.clear();
  QStyle* style = background.widget ? background.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, background.widget);

  const QRect line = option.rect.adjusted(2, 0, -2, 0);
  const QFont font = FontsCBItemFont(name, option.rect.height(), painter->device()->logicalDpiY());
  const int width = QFontMetrics(font).horizontalAdvance(name);
  // A name wider than the list widens it for the next time it opens.
  if (FView && width > FView->minimumWidth())
  {
    // The maximum is raised first so that the new minimum does not exceed it.
    FView->setMaximumWidth(width + 1);
    FView->setMinimumWidth(width);
  }
  painter->save();
  painter->setFont(font);
  painter->setPen(option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                        : option.palette.color(QPalette::Text));
  painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
  painter->restore();
}
