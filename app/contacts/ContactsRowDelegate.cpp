/*
 * Draws and measures the contacts list's rows and lays filter glyphs over its header. For each
 * cell the delegate fills the background, then paints a card or a list cell depending on the
 * form's split mode; field ids decide how a list cell is drawn. Heights come from
 * ContactsPaint::RowHeight, and the offsets used in painting have to agree with it. The glyph
 * overlay reads the form's filter lines both to paint and to find the column under a press, and it
 * gets the header's events through an event filter. Both classes keep references to the form and
 * the tree, which must outlive their use.
 */
#include "app/contacts/ContactsRowDelegate.h"

#include "app/contacts/ContactCardRows.h"
#include "app/contacts/ContactsForm.h"
#include "app/contacts/ContactsPaint.h"
#include "controls/ContactAvatar.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/DrawText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/RowHeights.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagChips.h"
#include "model/items/ItemAccess.h"
#include "model/types/BaseField.h"
#include "model/types/Contact.h"
#include "model/views/ContactView.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace
{
constexpr int ByUserText = /*lang*/ 188;

// Null for an index without a node, a node without an item, or a node whose Kind is not 0. The
// painters then leave the row with its background alone. The Kind test must come before the cast,
// which checks nothing at run time.
TContact* ContactOf(const TNodeTree& Tree, const QModelIndex& Index)
{
  const TTreeNode* Node = Tree.Model().NodeOf(Index);
  return Node && Node->Item && Node->Kind == 0 ? static_cast<TContact*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
}

bool FirstRow(const QModelIndex& Index)
{
  return Index.row() == 0 && !Index.parent().isValid();
}

// Walks the columns in the order shown, since the user may have moved them, and returns the
// logical index. If all are hidden the result is 0.
int FirstVisibleColumn(const QHeaderView& Header)
{
  for (int Visual = 0; Visual < Header.count(); ++Visual)
    if (!Header.isSectionHidden(Header.logicalIndex(Visual)))
      return Header.logicalIndex(Visual);
  return 0;
}

// Falls back to 22 while no positive list height is set, so that rows never collapse.
int ListRowHeight()
{
  return RowHeights().List > 0 ? RowHeights().List : 22;
}
}

// The round mask is the same for every photo, so it is drawn once here and reused by each paint.
TContactsRowDelegate::TContactsRowDelegate(TContactsForm& Form, TNodeTree& Tree)
  : TVTEditDelegate(&Tree), FForm(Form), FTree(Tree), FMask(ContactsPaint::RoundMask())
{
}

QSize TContactsRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  ContactsPaint::TRowMeasure Row;
  Row.CardMode = FForm.SplitMode() == TContactsForm::ModeCards;
  Row.RowHeight = ListRowHeight();
  // Rows of one height (no photo column) leave the top row's few pixels out.
  Row.FirstVisible = !FTree.uniformRowHeights() && FirstRow(index);
  Row.PhotoColumn = FForm.PhotoColumnVisible();
  // Compares row and parent but not the column: the whole row grows whichever of its cells is
  // current.
  Row.FocusedInFocusedList =
    FTree.hasFocus() && FTree.currentIndex().row() == index.row() && FTree.currentIndex().parent() == index.parent();
  // Only the width of the standard hint survives; the height is replaced by the measured one.
  QSize Size = QStyledItemDelegate::sizeHint(option, index);
  Size.setHeight(ContactsPaint::RowHeight(Row));
  return Size;
}

void TContactsRowDelegate::RowChanged(const QModelIndex& Index)
{
  if (Index.isValid())
    emit sizeHintChanged(Index);
}

// The highlight wins over the alternate line colour, and that over the base colour. PaintCell also
// fills the thumbnail's background from here, so the photo's corners match the cell.
QColor TContactsRowDelegate::Background(const QModelIndex& Index) const
{
  const TTreeNode* Node = FTree.Model().NodeOf(Index);
  if (VTCellHighlighted(FTree, Node, Index.column()))
    return FTree.palette().color(FTree.hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
  if (FTree.AlternateLines() && VTGetVisibleNodeIndexInSection(FTree, Node) % 2 == 1)
    return ColorToQColor(Params::Options.AlternateLinesColor);
  return FTree.palette().color(QPalette::Base);
}

void TContactsRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  // The card and cell painters change font, pen and render hints without resetting them; save and
  // restore keep that from reaching the next cell.
  painter->save();
  painter->fillRect(option.rect, Background(index));
  if (FForm.SplitMode() == TContactsForm::ModeCards)
    PaintCard(*painter, option, index);
  else
    PaintCell(*painter, option, index);
  painter->restore();
}

void TContactsRowDelegate::PaintCard(QPainter& Painter, const QStyleOptionViewItem& Option,
                                     const QModelIndex& Index) const
{
  TContact* Contact = ContactOf(FTree, Index);
  if (!Contact)
    return;
  const bool Highlighted = VTCellHighlighted(FTree, FTree.Model().NodeOf(Index), Index.column());
  const QColor Text =
    Highlighted ? FTree.palette().color(QPalette::HighlightedText) : FTree.palette().color(QPalette::Text);
  // A negative sort field carries the same field id with its sign reversed. The card's texts
  // depend on the field alone, so -5 and 5 give the same lines.
  const int32_t Sort = FForm.ContView().GetSortField();
  const int32_t AbsSort = Sort < 0 ? -Sort : Sort;
  const QString First = NewSubjectHTML(Contact, AbsSort);
  const QString Second = NewSecondLineText(Contact, FForm.ContView(), AbsSort);
  const TCardRowRects Rects =
    CardRowRects(Option.rect, FirstRow(Index), ListRowHeight(), !First.isEmpty(), !Second.isEmpty());
  DrawAva(*Contact, Painter, Rects.Avatar);
  QFont Font = FTree.font();
  QFont Larger = Font;
  Larger.setPointSizeF(Font.pointSizeF() + 1);
  Painter.setFont(Larger);
  Painter.setPen(Text);
  int FirstWidth = 0;
  // Measured while the larger font is still set, because the tags are placed behind the text by
  // this width.
  if (!First.isEmpty())
    FirstWidth = DrawTagTextWidth(Painter, First, Rects.FirstLine, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  if (!First.isEmpty())
    DrawTagText(Painter, First, Rects.FirstLine, 1, false, FForm.SearchText(),
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  Painter.setFont(Font);
  const QString Tags = Contact->GetTags();
  if (!Tags.isEmpty())
  {
    // Tags start 10 pixels after the subject: a line beginning at 50 with a text 120 wide puts
    // them at 180. Without a first line they go to the second line's rectangle, and FirstWidth is
    // still 0.
    const QRect Line = First.isEmpty() ? Rects.SecondLine : Rects.FirstLine;
    QRect TagsRect = Line;
    TagsRect.setLeft(Line.left() + FirstWidth + 10);
    TagsRect.setRight(Line.right() - 10);
    DrawTags(Painter, TagsRect, Tags, false, false, FForm.SearchText());
  }
  // The second line is muted to grey, except on a highlighted card, where it takes the highlight's
  // text colour to stay readable.
  Painter.setPen(Highlighted ? Text : (Params::IsZELKDarkTheme() ? QColor(153, 153, 153) : QColor(97, 97, 97)));
  if (!Second.isEmpty())
    DrawTagText(Painter, Second, Rects.SecondLine, 1, false, FForm.SearchText(),
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

void TContactsRowDelegate::PaintCell(QPainter& Painter, const QStyleOptionViewItem& Option,
                                     const QModelIndex& Index) const
{
  TContact* Contact = ContactOf(FTree, Index);
  if (!Contact)
    return;
  const int Column = Index.column();
  const int32_t idField = FForm.ContView().GetFieldID(Column);
  const bool FirstColumn = Column == FirstVisibleColumn(*FTree.header());
  const bool First = FirstRow(Index);
  const bool Photo = FForm.PhotoColumnVisible();
  QRect Rect = Option.rect;
  // Text keeps the height of an ordinary row even when the focused row is taller, so it stays near
  // the top and is not centred in the whole cell.
  Rect.setHeight(ListRowHeight());
  if (First)
    Rect.translate(0, 2);
  // Only a row that has grown moves its text down. With a list height of 22 the limit is 24, so a
  // 38 pixel row shifts by 5, while a plain row of 22 or a first row of 24 does not.
  if (Photo)
    Rect.translate(0, Option.rect.height() > ListRowHeight() + 2 ? 5 : 0);
  if (FirstColumn)
    Rect.setLeft(Rect.left() + 3);

  if (idField == TContactView::PictureField)
  {
    // Placed from the cell's full rectangle, not from the shifted text line. In the grown row the
    // 30 pixel thumbnail spans 2 to 32 of 38, and in a grown first row 4 to 34 of 40.
    const QPoint At(Option.rect.left() + (FirstColumn ? 11 : 5), Option.rect.top() + (First ? 4 : 2));
    const QImage Thumb = FForm.Thumbnail(*Contact);
    // The blend needs the real background beneath it: where the mask is 255 these pixels stay, and
    // at the circle's edge they mix with the photo.
    QImage Screen(ContactsPaint::ThumbSide, ContactsPaint::ThumbSide, QImage::Format_RGB32);
    Screen.fill(Background(Index));
    if (!Thumb.isNull())
      ContactsPaint::DrawMasked(Screen, Thumb, FMask);
    else
    {
      // No photo: a grey outline of the round thumbnail.
      QPainter Placeholder(&Screen);
      Placeholder.setRenderHint(QPainter::Antialiasing);
      Placeholder.setPen(QColor(160, 160, 160));
      Placeholder.drawEllipse(QRectF(1, 1, ContactsPaint::ThumbSide - 2, ContactsPaint::ThumbSide - 2));
    }
    Painter.drawImage(At, Screen);
    return;
  }
  const bool Highlighted = VTCellHighlighted(FTree, FTree.Model().NodeOf(Index), Column);
  QColor Text = Highlighted ? FTree.palette().color(QPalette::HighlightedText) : FTree.palette().color(QPalette::Text);
  if (idField == TContactView::StatusField)
  {
    PaintStatus(Painter, *Contact, Rect, Text, Highlighted);
    return;
  }
  QString Value = FTree.Model().data(Index, Qt::DisplayRole).toString();
  // Any non-empty value draws a ticked box and an empty one a clear box, so this must come before
  // the return for empty values.
  if (FForm.GetFieldType(Column) == ftCheckBox)
  {
    QStyleOptionButton Box;
    Box.state = QStyle::State_Enabled | (Value.isEmpty() ? QStyle::State_Off : QStyle::State_On);
    const int Side = FTree.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &FTree);
    Box.rect = QRect(Rect.left() + 4, Rect.top() + (Rect.height() - Side) / 2, Side, Side);
    FTree.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &Box, &Painter, &FTree);
    return;
  }
  if (Value.isEmpty())
    return;
  const QRect TextRect = Rect.adjusted(4, 0, -1, 0);
  // Who made or last changed the contact, where several users share the vault.
  if ((idField == TContactView::CreatedField || idField == TContactView::LastChangedField) && TextRect.width() > 5)
    if (const QString Name = FForm.UserNames(*Contact, idField); !Name.isEmpty())
      Value += u' ' + GetLangStr(ByUserText) + u' ' + Name;
  // An empty highlight text is passed for a field the form does not mark, so found text stands out
  // only in the fields it names.
  const QString Highlight = FForm.HighlightsField(idField) ? FForm.SearchText() : QString();
  if (idField == TContactView::TagsField)
  {
    // Moves the chips up by one pixel; their height stays the same.
    DrawTags(Painter, TextRect.adjusted(0, -1, 0, -1), Value, false, false, Highlight);
    return;
  }
  // An icon stands for any non-empty value here; the value itself is not drawn.
  if (idField == TContactView::AttachmentsField)
  {
    FTree.style()->standardIcon(QStyle::SP_FileIcon).paint(&Painter, TextRect.left(), TextRect.top() + 2, 16, 16);
    return;
  }
  QFont Font = FTree.font();
  // The whole value has to pass as an e-mail or other address to be drawn as a link. A highlighted
  // cell keeps the highlight's text colour, since link blue could be hard to read on it.
  if (!Highlighted && (IsEmail(Value) || IsAddress(Value, false)))
  {
    Text = Params::IsZELKDarkTheme() ? QColor(120, 170, 255) : QColor(0, 0, 255);
    Font.setUnderline(true);
  }
  Painter.setFont(Font);
  Painter.setPen(Text);
  DrawText(Painter, Value, TextRect, Highlight, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// Draws the padlock, if the item's state calls for one, then the user names in the space left.
// Horizontal distances go through SPix, so image and text scale together.
void TContactsRowDelegate::PaintStatus(QPainter& Painter, const TContact& Contact, const QRect& Rect,
                                       const QColor& Text, bool Highlighted) const
{
  const int Image = ContactsPaint::StatusImageIndex(Contact.GetStatus() == isPrivate, Contact.GetStatusReadOnly(),
                                                    Contact.GetReadOnly());
  const int Side = SPix(ContactsPaint::StatusImageSide);
  int Left = SPix(6);
  if (Image >= 0)
  {
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QImage Lock = ContactsPaint::StatusImage(Image);
    if (Highlighted)
    {
      // On the highlight the padlock takes the highlight's text colour, as the row's text does.
      QPainter Tint(&Lock);
      // SourceIn keeps the padlock's transparency and replaces only its colour. The tinting
      // painter ends with this block, before Lock itself is drawn.
      Tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      Tint.fillRect(Lock.rect(), Text);
    }
    Painter.drawImage(QRect(Rect.left() + SPix(4), Rect.top() + (Rect.height() - Side) / 2, Side, Side), Lock);
    Left = SPix(25);
  }
  // The users who may read it follow where the column has room beyond the image.
  if (Rect.width() <= Side + SPix(10))
    return;
  const QString Users = FForm.UserNames(Contact, TContactView::StatusField);
  if (Users.isEmpty())
    return;
  Painter.setFont(FTree.font());
  Painter.setPen(Text);
  DrawText(Painter, Users, Rect.adjusted(Left, 0, -1, 0), QString(),
           DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------------------------

TFilterGlyphs::TFilterGlyphs(TContactsForm& Form, TNodeTree& Tree)
  : QWidget(Tree.header()->viewport()), FForm(Form), FTree(Tree)
{
  setObjectName("FilterGlyphs");
  // Mouse events pass through to the header's viewport below, where the event filter picks out
  // those that hit a glyph. The header keeps its own handling of the rest, such as sorting and
  // resizing.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  // The viewport is watched for mouse events and for its size; the header is watched as well, so
  // that showing or resizing either one realigns the overlay.
  Tree.header()->viewport()->installEventFilter(this);
  Tree.header()->installEventFilter(this);
  // Glyph positions are worked out from the sections on each paint, so a resized or moved column
  // needs only a repaint.
  connect(Tree.header(), &QHeaderView::sectionResized, this, [this] { update(); });
  connect(Tree.header(), &QHeaderView::sectionMoved, this, [this] { update(); });
}

QImage TFilterGlyphs::Glyph(int Index)
{
  // Undoes FilterGlyph's numbering: 3 gives dark and filtered, 0 gives light and unfiltered.
  const bool Dark = Index >= 2;
  const bool Filtered = Index % 2 == 1;
  QImage Image(12, 12, QImage::Format_ARGB32);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  const QColor Colour = Filtered ? (Dark ? QColor(90, 170, 255) : QColor(0, 100, 215))
                                 : (Dark ? QColor(150, 150, 150) : QColor(140, 140, 140));
  QPainterPath Funnel;
  Funnel.moveTo(0.5, 1);
  Funnel.lineTo(11.5, 1);
  Funnel.lineTo(7, 6);
  Funnel.lineTo(7, 11);
  Funnel.lineTo(5, 10);
  Funnel.lineTo(5, 6);
  Funnel.closeSubpath();
  // A column with filter lines gets a solid blue funnel, the others a grey outline, so the two
  // differ in shape as well as in colour.
  if (Filtered)
    Painter.fillPath(Funnel, Colour);
  else
    Painter.strokePath(Funnel, QPen(Colour, 1));
  return Image;
}

void TFilterGlyphs::paintEvent(QPaintEvent*)
{
  // Without a filter list, column filtering is off and nothing is painted. GlyphColumnAt makes the
  // same test, so an unseen glyph cannot be pressed.
  const auto& Filters = FForm.Filter().Filters;
  if (!Filters || FTree.isHeaderHidden())
    return;
  QPainter Painter(this);
  const QHeaderView& Header = *FTree.header();
  const bool Dark = Params::IsZELKDarkTheme();
  for (int Column = 0; Column < Header.count(); ++Column)
  {
    if (Header.isSectionHidden(Column))
      continue;
    // The equals sign belongs to the prefix: without it, field 1 would also match a line that
    // starts with "12=".
    const QString Name = QString::number(FForm.ContView().GetFieldID(Column)) + u'=';
    const bool Filtered =
      std::any_of(Filters->begin(), Filters->end(), [&Name](const QString& Line) { return Line.startsWith(Name); });
    // The 12 pixel glyph covers Right - 17 up to Right - 5, inside the 20 pixels that
    // GlyphColumnAt accepts. Changing one offset means checking the other.
    const int Right = Header.sectionViewportPosition(Column) + Header.sectionSize(Column);
    Painter.drawImage(QPoint(Right - 17, 3), Glyph(ContactsPaint::FilterGlyph(Dark, Filtered)));
  }
}

int TFilterGlyphs::GlyphColumnAt(QPoint Pos) const
{
  const auto& Filters = FForm.Filter().Filters;
  if (!Filters || FTree.isHeaderHidden())
    return -1;
  const QHeaderView& Header = *FTree.header();
  const int Column = Header.logicalIndexAt(Pos);
  if (Column < 0 || Header.isSectionHidden(Column))
    return -1;
  const int Right = Header.sectionViewportPosition(Column) + Header.sectionSize(Column);
  // With a right edge at 200, positions 180 to 199 count as the glyph; 200 already belongs to the
  // next column.
  return Pos.x() >= Right - GlyphArea && Pos.x() < Right ? Column : -1;
}

bool TFilterGlyphs::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
  {
    // The overlay is not in a layout, so it copies the viewport's rectangle itself and raises
    // itself above its siblings.
    setGeometry(FTree.header()->viewport()->rect());
    raise();
  }
  // A press on a column's glyph opens its filter pop-up instead of sorting by the column.
  if (watched == FTree.header()->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
       event->type() == QEvent::MouseButtonDblClick))
  {
    const auto* Mouse = static_cast<QMouseEvent*>(event);
    // Buttons other than the left give -1 and go on to the header unchanged.
    const int Column = Mouse->button() == Qt::LeftButton ? GlyphColumnAt(Mouse->position().toPoint()) : -1;
    if (Column >= 0)
    {
      // Only the press opens the pop-up. The release and the double click over a glyph are
      // consumed too, so the header never sees part of a click and does not sort.
      if (event->type() == QEvent::MouseButtonPress)
        FForm.ShowFilterWindow(FForm.ContView().GetFieldID(Column));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
