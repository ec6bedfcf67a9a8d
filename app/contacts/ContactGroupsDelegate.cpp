/*
 * Draws the rows of the contacts view's groups tree and answers their tooltips. Painting puts down
 * the name first, as tag text for group rows and through the base class for the others, then the
 * count where there is one. CountRect decides both where the count is painted and where the mouse
 * gets its hint, so the two agree. The count, the row hints and the find text are asked of the
 * form on each call, not kept here.
 */
#include "app/contacts/ContactGroupsDelegate.h"

#include "app/contacts/ContactsForm.h"
#include "foundation/core/LangTexts.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/text/DrawText.h"
#include "foundation/ui/Scaling.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace
{
constexpr int CountHintText = /*lang*/ 3268;
}

TContactGroupsDelegate::TContactGroupsDelegate(TNodeTree& Tree, TContactsForm& Form)
  : TVTEditDelegate(&Tree), FTree(Tree), FForm(Form)
{
}

// The count is two points smaller than the tree's font, so 9 gives 7; the floor of 1 keeps the
// size positive, as Qt demands.
QFont TContactGroupsDelegate::CountFont(const QFont& TreeFont) const
{
  QFont Font = TreeFont;
  Font.setBold(false);
  Font.setItalic(false);
  Font.setPointSizeF(std::max(1.0, TreeFont.pointSizeF() - 2));
  return Font;
}

// Builds its own style option, as its caller hands none over. The inset of 2 pixels must stay
// equal to the one paint gives DrawTagText, or this rectangle no longer fits the drawn name.
QRect TContactGroupsDelegate::NameRect(const QModelIndex& Index) const
{
  QStyleOptionViewItem Opt;
  Opt.initFrom(&FTree);
  Opt.rect = FTree.visualRect(Index);
  Opt.font = FTree.font();
  Opt.fontMetrics = QFontMetrics(Opt.font);
  initStyleOption(&Opt, Index);
  return FTree.style()->subElementRect(QStyle::SE_ItemViewItemText, &Opt, &FTree).adjusted(2, 0, -2, 0);
}

QRect TContactGroupsDelegate::CountRect(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  const TTreeNode* Node = FTree.Model().NodeOf(Index);
  if (!Node)
    return {};
  const QString Count = FForm.GroupCountText(*Node);
  if (Count.isEmpty())
    return {};
  QStyleOptionViewItem Opt = Option;
  initStyleOption(&Opt, Index);
  const int TextWidth = Opt.fontMetrics.horizontalAdvance(Opt.text);
  const QRect TextRect = FTree.style()->subElementRect(QStyle::SE_ItemViewItemText, &Opt, &FTree);
  const QFontMetrics Metrics(CountFont(Opt.font));
  // The count follows the name, or the text rectangle's edge where the name is wider. With a
  // rectangle starting at 40, 200 wide, and SPix(6) giving 6, a name of 70 pixels puts the count
  // at 116 and one of 300 at 246.
  const int Left = TextRect.left() + std::min(TextWidth, TextRect.width()) + SPix(6);
  return QRect(Left, TextRect.top(), Metrics.horizontalAdvance(Count) + SPix(2), TextRect.height());
}

QString TContactGroupsDelegate::GroupName(const QModelIndex& Index) const
{
  const TTreeNode* Node = FTree.Model().NodeOf(Index);
  // A node directly below the root is no group, so it must be ruled out before its item is cast to
  // one.
  TContactGroup* Group = Node && Node->Item && Node->Parent != &FTree.Model().Root()
                           ? static_cast<TContactGroup*>(static_cast<TZELKItem*>(Node->Item))
                           : nullptr;
  return Group ? Group->GetFieldByID(ContactField::GroupName) : QString();
}

void TContactGroupsDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                   const QModelIndex& Index) const
{
  const QString Name = GroupName(Index);
  if (Name.isEmpty())
    TVTEditDelegate::paint(Painter, Option, Index);
  else
  {
    // A group's name is tag text: its formats and links show, and the find text is marked.
    QStyleOptionViewItem Opt = Option;
    initStyleOption(&Opt, Index);
    // Without text the style draws just the row's background and decoration. The text is put back
    // afterwards so that the style measures the name's rectangle as for an ordinary row.
    Opt.text.clear();
    FTree.style()->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, &FTree);
    Opt.text = Index.data().toString();
    const QRect TextRect = FTree.style()->subElementRect(QStyle::SE_ItemViewItemText, &Opt, &FTree);
    Painter->save();
    Painter->setFont(Option.font);
    Painter->setPen(Option.state & QStyle::State_Selected ? Option.palette.highlightedText().color()
                                                          : Option.palette.text().color());
    DrawTagText(*Painter, Name, TextRect.adjusted(2, 0, -2, 0), 1, false, FForm.SearchText(),
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    Painter->restore();
  }
  const QRect Rect = CountRect(Option, Index);
  if (Rect.isEmpty())
    return;
  Painter->save();
  Painter->setFont(CountFont(Option.font));
  Painter->setPen(Option.state & QStyle::State_Selected ? Option.palette.highlightedText().color()
                                                        : Option.palette.placeholderText().color());
  // The node needs no check here: a rectangle that is not empty means CountRect found the node and
  // a text for it.
  Painter->drawText(Rect, Qt::AlignVCenter | Qt::AlignLeft, FForm.GroupCountText(*FTree.Model().NodeOf(Index)));
  Painter->restore();
}

bool TContactGroupsDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View,
                                       const QStyleOptionViewItem& Option, const QModelIndex& Index)
{
  if (Event->type() != QEvent::ToolTip)
    return TVTEditDelegate::helpEvent(Event, View, Option, Index);
  QString Hint;
  if (CountRect(Option, Index).contains(Event->pos()))
    Hint = GetLangStr(CountHintText);
  else if (const TTreeNode* Node = FTree.Model().NodeOf(Index))
    Hint = FForm.GroupHint(*Node, Event->pos());
  // Accounts, the other rows and the empty space show none.
  if (Hint.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(Event->globalPos() + QPoint(8, 16), Hint, View);
  // Also true without a hint, since hiding the previous row's hint has dealt with the event.
  return true;
}
