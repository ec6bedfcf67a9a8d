/*
 * Draws a tree's column header from an IColumnLayout and carries column widths, order, visibility
 * and sort keys between the two. TTreeHeader remembers the last non-zero width of each section and
 * paints a rank on further sort keys; the free functions sort after a click, store the columns,
 * fit them into the tree and copy them to a second header. The persistent widths, a list of "field
 * id=width" texts held by the layout, link storing and shrinking: a width found there goes before
 * the one on screen. Columns are logical indexes throughout, and display positions are converted
 * through visualIndex and logicalIndex.
 */
#include "foundation/ui/TreeHeader.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeView>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "foundation/settings/Params.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeModel.h"

namespace
{
constexpr int MinColumnWidth = 32;

// The width kept for the field in the persistent widths; false when there is none or it is
// not a number.
bool PersistentWidth(IColumnLayout& View, int32_t idField, int& Width)
{
  const QString Name = QString::number(idField);
  for (const QString& Entry : View.GetPersistentWidths())
  {
    // The first entry for the field decides: with "12=-80" field 12 gives -80 and true, with
    // "12=x" it gives false even if a later entry has a number. The sign marks a hidden column, so
    // callers take the absolute value.
    const qsizetype Equals = Entry.indexOf('=');
    if (Equals < 0 || Entry.left(Equals).trimmed() != Name)
      continue;
    bool Ok = false;
    Width = Entry.mid(Equals + 1).trimmed().toInt(&Ok);
    return Ok;
  }
  return false;
}

// A plain QHeaderView reports 0 for a hidden section; only a TTreeHeader can answer with the width
// from before.
int ColumnWidth(const QHeaderView& Header, int Column)
{
  if (const auto* Own = qobject_cast<const TTreeHeader*>(&Header))
    return Own->ColumnWidth(Column);
  return Header.sectionSize(Column);
}

// The image is the one the model gives the header for this column, not an icon in the cells.
bool ColumnHasImage(const QHeaderView& Header, int Column)
{
  return Header.model() && !Header.model()->headerData(Column, Qt::Horizontal, Qt::DecorationRole).isNull();
}

// The position of the field's key among the sort keys (0 the main key), -1 when it has none.
int SortKeyPosition(const IColumnLayout& View, int32_t idField, bool& Descending)
{
  // A key is the field id, negative for descending. With the keys "5" and "-7", field 7 gives
  // position 1 and Descending true. Descending is left untouched when the field is no key, so
  // callers set it first.
  const QStringList& Keys = View.GetSortFields();
  for (int P = 0; P < Keys.size(); ++P)
  {
    bool Ok = false;
    const int Key = Keys[P].trimmed().toInt(&Ok);
    if (Ok && Key != 0 && std::abs(Key) == idField)
    {
      Descending = Key < 0;
      return P;
    }
  }
  return -1;
}
// The caption shortened with an ellipsis to Room pixels, less its picture's when it has one: the
// styles centre a caption too wide for its column and cut it at both edges.
QString FittedCaption(const QStyleOptionHeader& Option, const QString& Caption, int Room, const QStyle& Style)
{
  if (!Option.icon.isNull())
    Room -= Style.pixelMetric(QStyle::PM_SmallIconSize) + 2;
  // A column narrower than its picture leaves a negative room, which counts as none.
  return Option.fontMetrics.elidedText(Caption, Qt::ElideRight, std::max(Room, 0));
}
}

TTreeHeader::TTreeHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
  setSectionsClickable(true);
  setSectionsMovable(true);
  setHighlightSections(false);
  // RememberWidth has to hear every resize, as a section's size can no longer be asked for once it
  // is hidden.
  connect(this, &QHeaderView::sectionResized, this, &TTreeHeader::RememberWidth);
}

void TTreeHeader::SetView(IColumnLayout* View)
{
  FView = View;
  // The ranks are read from the layout at paint time, so a repaint is all a new layout needs.
  viewport()->update();
}

void TTreeHeader::mouseReleaseEvent(QMouseEvent* event)
{
  // The header emits its click while handling this release.
  FClickModifiers = event->modifiers();
  QHeaderView::mouseReleaseEvent(event);
}

void TTreeHeader::RememberWidth(int Column, int, int NewSize)
{
  // Hiding a section resizes it to 0: the width before stays the column's width.
  if (NewSize <= 0 || isSectionHidden(Column))
    return;
  // The gap up to Column is filled with 0, which ColumnWidth takes as "no width known".
  if (Column >= static_cast<int>(FWidths.size()))
    FWidths.resize(Column + 1, 0);
  FWidths[Column] = NewSize;
}

int TTreeHeader::ColumnWidth(int Column) const
{
  // The live size goes first; the remembered one serves a hidden section, and the default one a
  // section that was hidden before any resize was seen.
  if (!isSectionHidden(Column))
    return sectionSize(Column);
  if (Column >= 0 && Column < static_cast<int>(FWidths.size()) && FWidths[Column] > 0)
    return FWidths[Column];
  return defaultSectionSize();
}

QString TTreeHeader::SortRankText(int Column) const
{
  if (!FView)
    return {};
  const int32_t idField = FView->GetFieldID(Column);
  if (idField == 0)
    return {};
  bool Descending = false;
  const int Position = SortKeyPosition(*FView, idField, Descending);
  // Positions count from 0 and ranks from 1, so position 1 shows "2". The main key at position 0
  // stays empty because the sort indicator already marks it.
  return Position >= 1 ? QString::number(Position + 1) : QString();
}

void TTreeHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  // The option's rect is set only after this call, as paintSection does below. A copy with the
  // section's own size is therefore used to ask the style how wide the label may be, and the
  // caller's rect stays as it was.
  QStyleOptionHeader Section = *option;
  Section.rect = QRect(0, 0, sectionSize(logicalIndex), height());
  option->text = FittedCaption(*option, option->text,
                               style()->subElementRect(QStyle::SE_HeaderLabel, &Section, this).width(), *style());
}

void TTreeHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
  // Without a rank, or with an image in the column, the base class paints the whole section, the
  // main key's indicator included.
  const QString Rank = SortRankText(logicalIndex);
  if (Rank.isEmpty() || ColumnHasImage(*this, logicalIndex))
  {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  bool Descending = false;
  // A rank exists only with a layout and a field that is one of its keys, so FView is not null
  // here and Descending gets set.
  SortKeyPosition(*FView, FView->GetFieldID(logicalIndex), Descending);

  QStyleOptionHeader Option;
  initStyleOption(&Option);
  initStyleOptionForIndex(&Option, logicalIndex);
  Option.rect = rect;
  painter->save();
  // Only the background is drawn now; the label follows at the end, when the room left by rank and
  // arrow is known.
  style()->drawControl(QStyle::CE_HeaderSection, &Option, painter, this);

  // The rank right-aligned in small grey figures a third down the cell, its arrow to the left.
  const int Gap = SPix(this, 2);
  QFont Font = font();
  Font.setPixelSize(std::max(SPix(this, 10), 6));
  painter->setFont(Font);
  painter->setPen(QColor(0x80, 0x80, 0x80));
  const QFontMetrics Metrics(Font);
  const int RankWidth = Metrics.horizontalAdvance(Rank);
  // In a cell 24 pixels high and with an ascent of 8 the figures start 24 / 3 - 8 / 2 = 4 pixels
  // below the top.
  const QRect RankRect(rect.right() - Gap - RankWidth, rect.top() + rect.height() / 3 - Metrics.ascent() / 2, RankWidth,
                       Metrics.height());
  painter->drawText(RankRect, Qt::AlignRight | Qt::AlignTop, Rank);
  // The arrow as the style draws the main key's, so that both directions read alike.
  const int ArrowSize = SPix(this, 8);
  QStyleOptionHeader ArrowOption;
  ArrowOption.initFrom(this);
  ArrowOption.rect = QRect(RankRect.left() - Gap - ArrowSize, rect.center().y() - ArrowSize / 2, ArrowSize, ArrowSize);
  // Qt's header shows an ascending order as SortDown and a descending one as SortUp; the same
  // mapping is kept here.
  ArrowOption.sortIndicator = Descending ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
  style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &ArrowOption, painter, this);
  // Restored before the caption is drawn, or it would take over the small font and the grey pen.
  painter->restore();

  Option.rect = rect;
  Option.rect.setRight(ArrowOption.rect.left() - SPix(this, 5));
  Option.sortIndicator = QStyleOptionHeader::None;
  // The caption is read from the model again because Option.text is already shortened to the full
  // section; shortening that once more could leave an ellipsis for text that no longer matches the
  // room.
  Option.text = FittedCaption(Option, model()->headerData(logicalIndex, orientation()).toString(), Option.rect.width(),
                              *style());
  style()->drawControl(QStyle::CE_HeaderLabel, &Option, painter, this);
}

void VTHeaderUpdateSort(QHeaderView& Header, IColumnLayout& View)
{
  const int32_t SortField = View.GetSortField();
  // Fields are looked up by their plain id; the sign only carries the direction.
  const int Column = SortField != 0 ? View.FindFieldColumn(std::abs(SortField)) : -1;
  const Qt::SortOrder Order = SortField <= 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
  // Setting the indicator emits sortIndicatorChanged. Blocked, it cannot make a listener sort in
  // answer to what is only a display of the layout's key.
  const QSignalBlocker Blocker(Header);
  if (Column >= 0)
  {
    Header.setSortIndicatorShown(!ColumnHasImage(Header, Column));
    Header.setSortIndicator(Column, Order);
  }
  else
    Header.setSortIndicator(-1, Order);
  // Repainted even when the indicator stays the same, since the ranks of the further keys may have
  // changed.
  Header.viewport()->update();
}

void VTSortOnHeaderClick(QTreeView& Tree, IColumnLayout& View, int Column, Qt::KeyboardModifiers Modifiers,
                         bool ClearSort)
{
  const int32_t idField = View.GetFieldID(Column);
  if (idField == 0)
    return;
  // Painting is held back so that the new header and the sorted rows appear together. Every path
  // from here on must reach the call that turns it on again.
  Tree.setUpdatesEnabled(false);
  if (Modifiers & Qt::ControlModifier)
    View.AddSortFiled(idField);
  else if (ClearSort)
    View.SetSortField(0);
  else
  {
    const int32_t SortField = View.GetSortField();
    // With main key 7 a click on field 7 sets -7 and the next one 7 again; a click on field 9 sets
    // 9, ascending.
    View.SetSortField(std::abs(SortField) == idField ? -SortField : idField);
  }
  VTHeaderUpdateSort(*Tree.header(), View);
  if (auto* Model = qobject_cast<TTreeModel*>(Tree.model()))
    Model->Sort();
  Tree.setUpdatesEnabled(true);
  if (Tree.currentIndex().isValid())
    Tree.scrollTo(Tree.currentIndex());
}

void VTHeaderStoreColumns(const QHeaderView& Header, IColumnLayout& View)
{
  if (Header.isHidden())
    return;
  // The header and the layout may differ in length; only columns both know are written.
  const int Count = std::min(Header.count(), View.GetColumnCount());
  for (int I = 0; I < Count; ++I)
  {
    View.SetColumnPosition(I, Header.visualIndex(I));
    int Width = 0;
    // A kept width wins over the one on screen, which VTHeaderShrink may have made smaller. Its
    // sign is dropped, as visibility is not stored here.
    if (PersistentWidth(View, View.GetFieldID(I), Width))
      Width = std::abs(Width);
    else
      Width = ColumnWidth(Header, I);
    View.SetColumnWidth(I, Width);
  }
  View.Store();
}

QString VTHeaderStoreColumnsToStr(const QHeaderView& Header, IColumnLayout& View)
{
  // Without one field per column the entries could not be matched to fields, so no partial string
  // is given out.
  if (Header.count() != View.GetColumnCount())
    return {};
  QStringList Entries;
  for (int Position = 0; Position < Header.count(); ++Position)
  {
    const int Column = Header.logicalIndex(Position);
    const int32_t idField = View.GetFieldID(Column);
    int Width = 0;
    if (PersistentWidth(View, idField, Width))
      Width = std::abs(Width);
    else
      Width = ColumnWidth(Header, Column);
    // The sign comes from the header's present state, not from the kept entry. Field 12 shown at
    // 80 followed by field 7 hidden at 50 gives "12=80,7=-50".
    if (Header.isSectionHidden(Column))
      Width = -Width;
    Entries << QStringLiteral("%1=%2").arg(idField).arg(Width);
  }
  return Entries.join(',');
}

void VTStoreColumnsToView(const QHeaderView& Header, std::unique_ptr<IColumnLayout> View, IColumnLayout& FromView,
                          int64_t idParent)
{
  if (!View)
    return;
  // Loaded first, so that the values set below replace the loaded ones and fields without a column
  // here keep theirs.
  View->Load(idParent);
  // This key stays when no matched column carries the sort indicator.
  View->SetSortField(-1);
  for (int I = 0; I < Header.count(); ++I)
  {
    const int32_t idField = FromView.GetFieldID(I);
    const int Column = idField != 0 ? View->FindFieldColumn(idField) : -1;
    if (Column < 0)
      continue;
    View->SetColumnVisible(Column, !Header.isSectionHidden(I));
    View->SetColumnWidth(Column, ColumnWidth(Header, I));
    View->SetColumnPosition(Column, Header.visualIndex(I));
    if (Header.sortIndicatorSection() == I)
      View->SetSortField(Header.sortIndicatorOrder() == Qt::DescendingOrder ? -idField : idField);
  }
  View->Store();
}

void VTHeaderShrink(QTreeView& Tree, IColumnLayout* View, int Extra, QTreeView* CopyTo)
{
  if (!View || !Params::Options.AutoResizeColumns)
    return;
  QHeaderView& Header = *Tree.header();
  const int ClientWidth = Tree.viewport()->width();
  const int TreeWidth = Tree.width();
  // A reference into the layout: refilling it changes the layout's own list. The string is built
  // before the assignment, so widths already kept for known fields survive the refill.
  QStringList& Widths = View->GetPersistentWidths();
  if (Widths.size() != Header.count())
    Widths = VTHeaderStoreColumnsToStr(Header, *View).split(',', Qt::SkipEmptyParts);

  // Lives until the function returns and so covers the resizes below as well as the copy to
  // CopyTo.
  std::optional<TNodeTree::TColumnResizeSuspender> Suspended;
  if (auto* Own = qobject_cast<TNodeTree*>(&Tree))
    Suspended.emplace(*Own);
  // Widths by the columns' own fields: the entries are in display order, the columns are not.
  std::vector<int> NewWidths(Header.count(), -1);
  int Sum = 0;
  for (int I = 0; I < Header.count(); ++I)
  {
    if (Header.isSectionHidden(I))
      continue;
    int Width = 0;
    if (!PersistentWidth(*View, View->GetFieldID(I), Width))
      Width = 0;
    Width = std::abs(Width);
    if (!ColumnHasImage(Header, I))
      Width = std::max(Width, MinColumnWidth);
    NewWidths[I] = Width;
    Sum += Width;
  }
  const int Fits = ClientWidth + Extra - TreeWidth;
  // Each round takes one pixel from every column that can give one, so wide and narrow columns
  // lose alike. Widths 100, 50 and 32 with room for 160 have 22 to lose and end after 11 rounds at
  // 89, 39 and 32.
  while (Sum > Fits)
  {
    bool Took = false;
    for (int I = 0; I < Header.count() && Sum > Fits; ++I)
      if (NewWidths[I] > MinColumnWidth && !ColumnHasImage(Header, I))
      {
        --NewWidths[I];
        --Sum;
        Took = true;
      }
    // No column can give any more: the sum stays above the room, and without this exit the loop
    // would not end.
    if (!Took)
      break;
  }
  // The shrunk widths go to the header only, not into the persistent list, so a wider tree gets
  // the full widths back on the next call.
  for (int I = 0; I < Header.count(); ++I)
    if (NewWidths[I] >= 0)
      Header.resizeSection(I, NewWidths[I]);

  if (CopyTo)
    VTCopyColumns(Header, *CopyTo->header());
}

void VTCopyColumns(const QHeaderView& From, QHeaderView& To)
{
  if (To.count() != From.count())
    return;
  // Placed from left to right: once a position is done, later moves only take sections from its
  // right and leave it alone. From 0,1,2 to 2,0,1 takes one move, of column 2 to position 0.
  for (int Position = 0; Position < From.count(); ++Position)
  {
    const int Column = From.logicalIndex(Position);
    if (To.visualIndex(Column) != Position)
      To.moveSection(To.visualIndex(Column), Position);
    To.setSectionHidden(Column, From.isSectionHidden(Column));
    // A hidden section has size 0 in From, which would be no width worth copying.
    if (!From.isSectionHidden(Column))
      To.resizeSection(Column, From.sectionSize(Column));
  }
}
