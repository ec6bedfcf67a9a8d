/*
 * Orders and draws the rows of the explorer's lists. TTagRow keeps its name and count as members
 * for sorting and also puts them into item data, from which TTagRowDelegate draws the chip and the
 * number. The other two delegates draw an item's tags and the swatches of the colour box, and
 * TEmptyNote paints a message in place of an empty list. CompareTagNames gives one name order to
 * the rows and to the form's own sort.
 */
#include "relations/tags/TagExplorerRows.h"

#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagChips.h"
#include "relations/tags/TagExplorerForm.h"

#include <QApplication>
#include <QCollator>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>
#include <utility>

int CompareTagNames(const QString& A, const QString& B)
{
  // The collator is built on the first call and then reused, as sorting calls this for many pairs.
  // The result is negative, zero or positive, like that of QString::compare.
  static const QCollator Collator = [] {
    QCollator C;
    C.setCaseSensitivity(Qt::CaseInsensitive);
    return C;
  }();
  return Collator.compare(A, B);
}

// ---------------------------------------------------------------------------------------
// TTagRow

TTagRow::TTagRow(const QString& Tag, int Count) : Tag(Tag), Count(Count)
{
  // The name goes into TagRole and not into the display text, so whatever reads the row, the
  // delegate included, has to ask for that role.
  setData(TTagExplorerForm::TagColumn, TTagExplorerForm::TagRole, Tag);
  setText(TTagExplorerForm::CountColumn, QString::number(Count));
}

// The cast below needs each row of the tree to be a TTagRow; a plain QTreeWidgetItem among them
// would be read wrongly.
bool TTagRow::operator<(const QTreeWidgetItem& Other) const
{
  const auto& O = static_cast<const TTagRow&>(Other);
  const int Names = CompareTagNames(Tag, O.Tag);
  const QTreeWidget* Tree = treeWidget();
  if (Tree && Tree->sortColumn() == TTagExplorerForm::CountColumn)
  {
    // With "a" and "b" both at 3 in descending order, "b" is reported as less than "a", so the
    // reversed list shows "a" first.
    if (Count != O.Count)
      return Count < O.Count;
    // The tree reverses the whole order when descending: reversed names come back ascending.
    return Tree->header()->sortIndicatorOrder() == Qt::DescendingOrder ? Names > 0 : Names < 0;
  }
  return Names < 0;
}

// ---------------------------------------------------------------------------------------
// TTagRowDelegate

TTagRowDelegate::TTagRowDelegate(QTreeWidget* Tree, const int& ButtonHeight)
  : QStyledItemDelegate(Tree), FButtonHeight(ButtonHeight)
{
}

// Paint makes the chip as wide as the text plus 12 and starts it SPix(3) from the left; the extra
// SPix(6) leaves the same gap on the right. FButtonHeight is a reference, so the caller's integer
// must outlive the delegate, and a changed height is seen at the next call.
QSize TTagRowDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  return {Option.fontMetrics.horizontalAdvance(Index.data(TTagExplorerForm::TagRole).toString()) + 12 + SPix(6),
          FButtonHeight + 2};
}

void TTagRowDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  // The row looks different when the list has the focus, and an option without a widget counts as
  // unfocused.
  const QWidget* Tree = Option.widget;
  const bool Focused = Tree && Tree->hasFocus();
  Painter->save();
  Painter->fillRect(Option.rect, Option.palette.base());
  if (Index.column() == TTagExplorerForm::CountColumn)
  {
    Painter->setPen(Option.palette.color(QPalette::Text));
    Painter->drawText(Option.rect.adjusted(0, 0, -SPix(10), 0), Qt::AlignRight | Qt::AlignVCenter,
                      Index.data(Qt::DisplayRole).toString());
    // The early return needs its own restore to balance the save above.
    Painter->restore();
    return;
  }
  const QString Tag = Index.data(TTagExplorerForm::TagRole).toString();
  const bool Selected = Option.state & QStyle::State_Selected;
  const bool Dark = Params::IsZELKDarkTheme();
  QColor Face, Text, Outline;
  // Selection replaces the tag's own colours. Without focus the face is the inactive highlight in
  // the dark theme and a light grey otherwise.
  if (Selected)
  {
    Face = Focused ? Option.palette.color(QPalette::Highlight)
           : Dark  ? Option.palette.color(QPalette::Inactive, QPalette::Highlight)
                   : QColor(0xCC, 0xCC, 0xCC);
    Text = Focused ? Option.palette.color(QPalette::HighlightedText) : Option.palette.color(QPalette::Text);
    Outline = QColor(0xE0, 0xE0, 0xE0);
  }
  else
  {
    const TTagLook Look = TagChipLook(Tag);
    Face = ColorToQColor(Look.Fill);
    Text = ColorToQColor(Look.Text);
    Outline = ColorToQColor(Look.Outline);
  }
  // With a button height of 20 and SPix(3) equal to 3, the chip starts at 3 and is 19 high, which
  // ends exactly at the row height of 22 from sizeHint.
  const QRect Chip(Option.rect.left() + SPix(3), Option.rect.top() + SPix(3),
                   Option.fontMetrics.horizontalAdvance(Tag) + 12, FButtonHeight - 1);
  Painter->setRenderHint(QPainter::Antialiasing);
  Painter->setPen(Outline);
  Painter->setBrush(Face);
  const qreal Radius = Chip.height() / 3.0;
  // The half-pixel inset centres the one-pixel outline on whole pixels, so antialiasing does not
  // blur its straight edges.
  Painter->drawRoundedRect(QRectF(Chip).adjusted(0.5, 0.5, -0.5, -0.5), Radius, Radius);
  Painter->setPen(Text);
  Painter->drawText(Chip, Qt::AlignCenter | Qt::TextSingleLine, Tag);
  // Focused implies a non-null Tree, which the calls below rely on.
  if (Focused && (Option.state & QStyle::State_HasFocus))
  {
    QStyleOptionFocusRect Focus;
    Focus.initFrom(Tree);
    Focus.rect = QRect(Chip.topLeft(), Option.rect.bottomRight()).adjusted(-2, -2, -2, -2);
    Tree->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, Painter, Tree);
  }
  Painter->restore();
}

// ---------------------------------------------------------------------------------------
// TItemTagsDelegate

void TItemTagsDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  QStyleOptionViewItem Opt = Option;
  initStyleOption(&Opt, Index);
  const QString Tags = Opt.text;
  // With the text emptied, the style draws just the background and the selection, and the chips go
  // on top without the plain text showing through.
  Opt.text.clear();
  const QWidget* Widget = Option.widget;
  (Widget ? Widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, Widget);
  Painter->save();
  Painter->setFont(Option.font);
  DrawTags(*Painter, Option.rect.adjusted(3, 0, -1, 0), Tags, false, false);
  Painter->restore();
}

// ---------------------------------------------------------------------------------------
// TColorFilterDelegate

void TColorFilterDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  // The first two lines are the text entries that UpdateColors adds; the swatches start at row 2.
  if (Index.row() < 2)
  {
    QStyledItemDelegate::paint(Painter, Option, Index);
    return;
  }
  Painter->save();
  Painter->fillRect(Option.rect,
                    Option.state & QStyle::State_Selected ? Option.palette.highlight() : Option.palette.base());
  // drawRect puts its right and bottom edges one pixel outside the rectangle, so -3 there matches
  // the 2 at the left and top, leaving a margin of two pixels all round.
  const QRect Swatch = Option.rect.adjusted(2, 2, -3, -3);
  Painter->fillRect(Swatch, ColorToQColor(static_cast<TColor>(Index.data(Qt::UserRole).toInt())));
  Painter->setPen(Option.palette.color(QPalette::Text));
  Painter->drawRect(Swatch);
  Painter->restore();
}

// ---------------------------------------------------------------------------------------
// TEmptyNote

TEmptyNote::TEmptyNote(QAbstractItemView* View, std::function<QString()> Text) : QObject(View), FText(std::move(Text))
{
  // An item view paints on its viewport, so the filter sits there and not on the view itself. The
  // view is the parent and deletes this object.
  View->viewport()->installEventFilter(this);
}

bool TEmptyNote::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Event->type() == QEvent::Paint)
  {
    // The text is asked for at each paint, so the function should be quick, and the note follows
    // the list without being told of changes.
    const QString Text = FText();
    if (!Text.isEmpty())
    {
      auto* Viewport = static_cast<QWidget*>(Watched);
      QPainter Painter(Viewport);
      Painter.setPen(Viewport->palette().color(QPalette::Disabled, QPalette::Text));
      Painter.drawText(Viewport->rect().adjusted(SPix(10), SPix(20), -SPix(10), 0),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, Text);
      // True stops the event here, so the view does not paint its rows; with an empty text the
      // event goes on as usual.
      return true;
    }
  }
  return QObject::eventFilter(Watched, Event);
}
