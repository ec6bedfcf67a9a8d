/*
 * Paints and measures the entries of a combo box's list. The view calls sizeHint for the row size
 * and paint for each visible entry; paint works from the option's palette, state and font, and
 * sizeHint replaces the style's height when a positive one was given. DrawLikeStatusCombo attaches
 * the delegate.
 */
#include "controls/ComboItemDelegate.h"

#include "foundation/ui/Scaling.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyle>

namespace
{
constexpr int TextIndent = 6;
}  // namespace

TComboItemDelegate::TComboItemDelegate(QObject* Parent, int ItemHeight)
  : QStyledItemDelegate(Parent), FItemHeight(ItemHeight)
{
}

void TComboItemDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  // Both the list and the entry itself must be enabled.
  const bool Enabled = (Option.state & QStyle::State_Enabled) && (Index.flags() & Qt::ItemIsEnabled);
  const bool Current = Option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
  const QPalette& Colours = Option.palette;
  Painter->save();
  // A current but disabled entry keeps the plain background, though it still gets the focus frame
  // below.
  Painter->fillRect(Option.rect, Current && Enabled ? Colours.highlight() : Colours.base());
  QColor Text = Current && Enabled ? Colours.highlightedText().color() : Colours.text().color();
  if (!Enabled)
    Text = Colours.color(QPalette::Disabled, QPalette::Text);
  Painter->setPen(Text);
  Painter->setFont(Option.font);
  // Scaling needs a widget to scale for; without one the indent is taken unscaled.
  const int Indent = Option.widget ? SPix(Option.widget, TextIndent) : TextIndent;
  Painter->drawText(Option.rect.adjusted(Indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    Index.data(Qt::DisplayRole).toString());
  if (Current)
  {
    QStyleOptionFocusRect Focus;
    Focus.rect = Option.rect;
    Focus.palette = Colours;
    Focus.state = Option.state;
    QStyle* Style = Option.widget ? Option.widget->style() : QApplication::style();
    Style->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, Painter, Option.widget);
  }
  Painter->restore();
}

QSize TComboItemDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
  if (FItemHeight > 0)
    Size.setHeight(FItemHeight);
  return Size;
}

void DrawLikeStatusCombo(QComboBox& Combo, int ItemHeight)
{
  // The combo does not take ownership of a delegate, so the combo is made its parent and deletes
  // it.
  Combo.setItemDelegate(new TComboItemDelegate(&Combo, ItemHeight));
}
