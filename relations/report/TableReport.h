#pragma once

#include "relations/report/PrintPages.h"

#include <QImage>
#include <QModelIndex>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QPrinter;
class QTreeView;

// A printed cell: a text, or a picture drawn centred at its own size.
struct TReportCell
{
  QString Text;
  QImage Image;
};

// The cell of a row (the row's index in column 0) under a column (the column's logical index).
using TTableCellText = std::function<TReportCell(const QModelIndex& Row, int Column)>;

// A list on screen as a printable table: one column per visible header column in display
// order, a caption row on every page, a row per row of the list (children under their parents,
// collapsed or not). Widths are the list's in screen pixels, 96 to the inch; a table wider than
// the page's printable width is scaled down to it, a narrower one prints at screen widths,
// left-aligned.
class TTableReport : public IPrintPages
{
public:
  static constexpr double PixelsPerMM = 3.77953;
  static constexpr int HeaderHeight = 20;
  static constexpr int RowHeight = 18;
  static constexpr int GapX = 3;
  static constexpr int GapY = 2;

  struct TColumn
  {
    int Column = 0;  // the list's logical index
    QString Caption;
    QImage Image;  // shown instead of the caption
    int Width = 0;
  };

  std::vector<TColumn> Columns;
  std::vector<std::vector<TReportCell>> Rows;

  // The scale for a printable width in report pixels: 1 when the table fits, else the share.
  double Scale(double PrintableWidth) const;
  // The left edges and widths of the columns at a scale, in report pixels.
  std::vector<int> ColumnLefts(double Scale) const;
  std::vector<int> ColumnWidths(double Scale) const;

  // Lays the table out on the printer's pages and paints them. KeepGoing, when given, is asked
  // now and then; false stops the build where it is. Returns the number of pages painted.
  int Print(QPrinter& Printer, const std::function<bool()>& KeepGoing = {}) const override;
  // The pages the last Print painted; whether it ran to the end.
  bool Finished() const { return FFinished; }

private:
  mutable bool FFinished = false;
};

// Fills an empty report from the list: nothing without a list or a cell callback. The list's
// header gives the captions (an icon instead of a caption where the header shows one).
bool TableReport(TTableReport& Report, const QTreeView* Tree, const TTableCellText& CellText);
