/*
 * Paints and sizes the rows of a list from the templates that a lookup callback gives for a row's
 * user-role id. The view asks sizeHint for a fixed row height and paint for the drawing; paint
 * starts from the list's own font, text colour and left alignment and lets a template override
 * them. Painting also acts on the view: it raises the minimum width, so the list widens as rows
 * are drawn.
 */
#include "app/notes/StyleCBDelegate.h"

#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "richtext/StyleTemplates.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

namespace
{
constexpr int LineHeight = 22;  // at 96 dpi

int Scaled(const QWidget* widget, int pixels)
{
  // At 120 dpi the 22 pixels come to 27.5, which qRound takes to 28.
  return qRound(pixels * widget->logicalDpiY() / 96.0);
}
}  // namespace

TStyleCBDelegate::TStyleCBDelegate(QAbstractItemView* view, std::function<const TRVStyleTemplate*(int id)> templateOf)
  : QStyledItemDelegate(view), FView(view), FTemplateOf(std::move(templateOf))
{
}

QSize TStyleCBDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(Scaled(FView, LineHeight));
  return size;
}

void TStyleCBDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  const bool highlighted = option.state & QStyle::State_Selected;
  const QPalette& palette = option.palette;
  painter->save();
  painter->fillRect(option.rect, highlighted ? palette.highlight() : palette.base());
  QFont font = option.font;
  QColor color = palette.color(QPalette::Text);
  Qt::Alignment alignment = Qt::AlignLeft;
  const QString text = index.data(Qt::DisplayRole).toString();
  // An empty callback or a null template leaves the list's own font, colour and alignment in
  // force.
  if (const TRVStyleTemplate* templ = FTemplateOf ? FTemplateOf(index.data(Qt::UserRole).toInt()) : nullptr)
  {
    QTextCharFormat format;
    format.setFont(font);
    format = TemplateTextFormat(format, *templ);
    font = format.font();
    // The template's size, as far as the line has room for it.
    const int room = option.rect.height() - 4;
    // Goes down a point at a time and stops at 1 point or less, so a very low row can't keep the
    // loop running. A font sized in pixels reports -1 here and stays as it is.
    while (font.pointSizeF() > 1 && QFontMetrics(font).height() > room)
      font.setPointSizeF(font.pointSizeF() - 1);
    if (templ->ValidParaProperties & rvpiAlignment)
      alignment = templ->ParaStyle.Alignment == 1 ? Qt::AlignRight : templ->ParaStyle.Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    // A colour the list's background would hide takes the list's text colour.
    const TColor own = templ->Name == DefaultStyleName ? clWindowText : templ->TextStyle.Color;
    const QColor shown = ColorToQColor(own);
    const bool hidden = Params::IsZELKDarkTheme() ? own == clBlack : shown.rgb() == palette.color(QPalette::Base).rgb();
    if (shown.isValid() && !hidden)
      color = shown;
  }
  // Comes after the template's colour so that the selection's colour wins on the highlight
  // background.
  if (highlighted)
    color = palette.color(QPalette::HighlightedText);
  painter->setFont(font);
  painter->setPen(color);
  const int side = Scaled(FView, 5);
  const QRect textRect = option.rect.adjusted(side, Scaled(FView, 2), -side, 0);
  painter->drawText(textRect, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, text);
  // The list grows as wide as its widest line.
  const int wanted = QFontMetrics(font).horizontalAdvance(text) + Scaled(FView, 30);
  if (wanted > FView->minimumWidth())
    FView->setMinimumWidth(wanted);
  // The command lines stand apart from the templates.
  if (index.row() == index.model()->rowCount() - 2)
  {
    // With 10 rows the rule lies on the top edge of row 8, the first of the last two.
    painter->setPen(palette.color(QPalette::Mid));
    painter->drawLine(option.rect.topLeft(), option.rect.topRight());
  }
  painter->restore();
}
