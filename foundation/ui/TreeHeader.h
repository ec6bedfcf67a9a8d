#pragma once

#include <QHeaderView>
#include <QString>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/ColumnLayout.h"

// The column header of the program's lists and trees. Column i shows field i of the list's
// layout (IColumnLayout); the layout's main sort key shows as the header's sort indicator, and
// every further key shows its rank ("2", "3", …) with an arrow for its direction. A hidden
// column keeps its width, so that layouts store it.
class TTreeHeader : public QHeaderView
{
  Q_OBJECT

public:
  explicit TTreeHeader(QWidget* parent = nullptr);

  // The layout whose sort keys the header shows; not owned, null for none.
  void SetView(IColumnLayout* View);
  IColumnLayout* GetView() const { return FView; }

  // The width of a column, also while it is hidden.
  int ColumnWidth(int Column) const;
  // The rank drawn on a column whose field is a further sort key ("2" for the second key),
  // empty for the main key and for fields that sort nothing.
  QString SortRankText(int Column) const;

  // The keyboard modifiers of the click that emitted the last sectionClicked.
  Qt::KeyboardModifiers ClickModifiers() const { return FClickModifiers; }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
  void RememberWidth(int Column, int OldSize, int NewSize);

  IColumnLayout* FView = nullptr;
  std::vector<int> FWidths;
  Qt::KeyboardModifiers FClickModifiers;
};

// Shows the layout's main sort key as the header's sort indicator (none for a key of 0 or a
// field without a column; descending for a key of 0 or below). The indicator is left out on a
// column that shows an image.
void VTHeaderUpdateSort(QHeaderView& Header, IColumnLayout& View);
// The sort part of a header click on Column: with Ctrl the field becomes a further sort key;
// else ClearSort sets no key; else a click on the main key's column reverses it and a click on
// another column makes its field the ascending key. Then the header shows the keys, the tree's
// model is sorted (when it is a TTreeModel) and the current row scrolled into view.
void VTSortOnHeaderClick(QTreeView& Tree, IColumnLayout& View, int Column, Qt::KeyboardModifiers Modifiers,
                         bool ClearSort);

// While the header is shown: every field takes its column's position and, as width, the width
// kept for its field id in the persistent widths when that is a number, else the column's
// width. Then the layout is stored.
void VTHeaderStoreColumns(const QHeaderView& Header, IColumnLayout& View);
// The column string: "field id=width" per column in display order, joined by ",", the width
// negative for a hidden column and taken from the persistent widths when they know the field.
// Empty when the header has not one column per field of the layout.
QString VTHeaderStoreColumnsToStr(const QHeaderView& Header, IColumnLayout& View);
// Loads View for idParent and writes the header's columns into it: the field FromView names for
// each column takes the column's visibility, width and position, and the column that carries
// the sort indicator gives the sort key. View is stored and then freed.
void VTStoreColumnsToView(const QHeaderView& Header, std::unique_ptr<IColumnLayout> View, IColumnLayout& FromView,
                          int64_t idParent);
// Fits the columns into the tree while the AutoResizeColumns option is on: every visible column
// gets its persistent width (filled from the column string when it does not match the columns),
// at least 32 pixels for one without an image; then the columns without an image give up
// pixels one at a time, none below 32, until their sum fits the tree's client width plus Extra
// minus its width. CopyTo (optional) gets the same columns. The tree's OnColumnResize, when it
// is a TNodeTree, is not called meanwhile.
void VTHeaderShrink(QTreeView& Tree, IColumnLayout* View, int Extra, QTreeView* CopyTo);
// To's columns take From's order, visibility and widths (an add-new row laid over its list);
// nothing when the two count different columns.
void VTCopyColumns(const QHeaderView& From, QHeaderView& To);
