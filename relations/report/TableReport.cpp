/*
 * Turns a tree view into a printed table: TableReport copies the visible columns and the model's
 * rows into a TTableReport, and its Print lays them out and paints them page by page. All layout
 * is done in report pixels, 96 to the inch, and the painter's scale converts them to the printer's
 * resolution. Row heights are measured with the same fonts and widths that are used for drawing,
 * so the two have to change together.
 */
#include "relations/report/TableReport.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPrinter>
#include <QTreeView>
#include <cmath>

namespace
{
const QColor CaptionFill(0xEC, 0xE9, 0xD8);
constexpr int CaptionPointSize = 10;
constexpr int CellPointSize = 9;
constexpr int KeepGoingEvery = 50;  // rows between two questions whether to go on

// Every row under Parent in tree order, parents before their children.
void AddRows(TTableReport& Report, const QAbstractItemModel& Model, const QModelIndex& Parent,
             const TTableCellText& CellText)
{
  // The rows come from the model, not the view, so children of collapsed branches are included.
  const int Count = Model.rowCount(Parent);
  for (int Row = 0; Row < Count; ++Row)
  {
    const QModelIndex Index = Model.index(Row, 0, Parent);
    std::vector<TReportCell> Cells;
    Cells.reserve(Report.Columns.size());
    for (const TTableReport::TColumn& Column : Report.Columns)
      Cells.push_back(CellText(Index, Column.Column));
    Report.Rows.push_back(std::move(Cells));
    if (Model.hasChildren(Index))
      AddRows(Report, Model, Index, CellText);
  }
}

// An icon is tried first, then a plain image. An empty result makes Print show the column's
// caption text instead.
QImage HeaderImage(const QAbstractItemModel& Model, int Column)
{
  const QVariant Decoration = Model.headerData(Column, Qt::Horizontal, Qt::DecorationRole);
  if (Decoration.canConvert<QIcon>())
  {
    const QIcon Icon = Decoration.value<QIcon>();
    if (!Icon.isNull())
      return Icon.pixmap(16, 16).toImage();
  }
  if (Decoration.canConvert<QImage>())
    return Decoration.value<QImage>();
  return {};
}

// A font of the given points for a painter whose units are report pixels (96 to the inch).
QFont ReportFont(const QPaintDevice& Device, int Points, bool Bold)
{
  QFont Font;
  // The painter's scale enlarges the text again, so the size is reduced beforehand. At 1200 dpi, 9
  // points become 0.72, which is 12 units; the scale of 12.5 makes them 150 dots, again 9 points.
  Font.setPointSizeF(Points * 96.0 / Device.logicalDpiY());
  Font.setBold(Bold);
  return Font;
}

// The height a text needs in a cell of the given width, gaps included, at least MinHeight.
double CellHeight(const QFontMetricsF& Metrics, const TReportCell& Cell, double Width, int MinHeight)
{
  // An image takes precedence over the text, just as in DrawCell.
  double Height = 0;
  if (!Cell.Image.isNull())
    Height = Cell.Image.deviceIndependentSize().height() + 4;
  else if (!Cell.Text.isEmpty())
  {
    const double Inner = Width - 2 * TTableReport::GapX;
    // Text that fits on one line skips the slower word-wrap layout. Otherwise the text is wrapped
    // into a box of practically unlimited height, at least one unit wide even if the gaps use up
    // the column.
    if (!Cell.Text.contains('\n') && Metrics.horizontalAdvance(Cell.Text) <= Inner)
      Height = Metrics.height();
    else
      Height = Metrics.boundingRect(QRectF(0, 0, std::max(Inner, 1.0), 1e6), Qt::TextWordWrap, Cell.Text).height();
    Height += 2 * TTableReport::GapY;
  }
  return std::max<double>(MinHeight, std::ceil(Height));
}

void DrawCell(QPainter& Painter, const QRectF& Rect, const TReportCell& Cell, bool Caption)
{
  if (Caption)
    Painter.fillRect(Rect, CaptionFill);
  Painter.drawRect(Rect);
  if (!Cell.Image.isNull())
  {
    const QSizeF Size = Cell.Image.deviceIndependentSize();
    Painter.drawImage(QRectF(Rect.center().x() - Size.width() / 2, Rect.center().y() - Size.height() / 2,
                             Size.width(), Size.height()),
                      Cell.Image);
  }
  else if (!Cell.Text.isEmpty())
  {
    const QRectF Inner = Rect.adjusted(TTableReport::GapX, TTableReport::GapY, -TTableReport::GapX,
                                       -TTableReport::GapY);
    Painter.drawText(Inner, Qt::AlignLeft | (Caption ? Qt::AlignVCenter : Qt::AlignTop) | Qt::TextWordWrap,
                     Cell.Text);
  }
}
}

// Only ever shrinks: columns of 300 and 500 on a printable width of 600 give 0.75, while on 1000
// they keep their size with 1.0. No columns, or only zero widths, also give 1.0, which avoids a
// division by zero.
double TTableReport::Scale(double PrintableWidth) const
{
  int Width = 0;
  for (const TColumn& Column : Columns)
    Width += Column.Width;
  return Width == 0 || PrintableWidth >= Width ? 1.0 : static_cast<double>(static_cast<float>(PrintableWidth / Width));
}

std::vector<int> TTableReport::ColumnWidths(double Scale) const
{
  std::vector<int> Widths;
  for (const TColumn& Column : Columns)
    Widths.push_back(static_cast<int>(std::lround(Column.Width * Scale)));
  return Widths;
}

// Sums the rounded widths rather than rounding sums, so neighbouring cells share an edge: 300 and
// 500 at 0.75 give widths 225 and 375 and lefts 0 and 225.
std::vector<int> TTableReport::ColumnLefts(double Scale) const
{
  std::vector<int> Lefts;
  int X = 0;
  for (int Width : ColumnWidths(Scale))
  {
    Lefts.push_back(X);
    X += Width;
  }
  return Lefts;
}

int TTableReport::Print(QPrinter& Printer, const std::function<bool()>& KeepGoing) const
{
  // Stays false when the painter cannot start or KeepGoing stops the run, so a returned page count
  // alone does not mean the report is complete.
  FFinished = false;
  if (Columns.empty())
  {
    // Nothing to show: no page at all, so there is nothing to print either.
    FFinished = true;
    return 0;
  }
  QPainter Painter;
  if (!Painter.begin(&Printer))
    return 0;
  // Report pixels, 96 to the inch, from the printable area's top left corner.
  const double DeviceScale = Printer.logicalDpiX() / 96.0;
  Painter.scale(DeviceScale, Printer.logicalDpiY() / 96.0);
  const QRectF Paint = Printer.pageLayout().paintRect(QPageLayout::Millimeter);
  const double PageWidth = Paint.width() * PixelsPerMM;
  const double PageHeight = Paint.height() * PixelsPerMM;
  const double ScaleValue = Scale(PageWidth);
  const std::vector<int> Lefts = ColumnLefts(ScaleValue);
  const std::vector<int> Widths = ColumnWidths(ScaleValue);
  QPen Pen(Qt::black);
  Pen.setWidthF(0.5);
  // A non-cosmetic pen scales with the painter, so the lines are half a report pixel wide at any
  // resolution.
  Pen.setCosmetic(false);
  Painter.setPen(Pen);

  const QFont CaptionFont = ReportFont(Printer, CaptionPointSize, true);
  const QFont CellFont = ReportFont(Printer, CellPointSize, false);
  const QFontMetricsF CaptionMetrics(CaptionFont, &Printer);
  const QFontMetricsF CellMetrics(CellFont, &Printer);

  std::vector<TReportCell> Captions;
  for (const TColumn& Column : Columns)
    Captions.push_back({Column.Image.isNull() ? Column.Caption : QString(), Column.Image});
  double CaptionHeight = HeaderHeight;
  // The tallest caption sets the height of the whole header, which is repeated on each page.
  for (size_t I = 0; I < Columns.size(); ++I)
    CaptionHeight = std::max(CaptionHeight, CellHeight(CaptionMetrics, Captions[I], Widths[I], HeaderHeight));

  const auto DrawRow = [&](const std::vector<TReportCell>& Cells, double Y, double Height, bool Caption) {
    Painter.setFont(Caption ? CaptionFont : CellFont);
    for (size_t I = 0; I < Columns.size() && I < Cells.size(); ++I)
      DrawCell(Painter, QRectF(Lefts[I], Y, Widths[I], Height), Cells[I], Caption);
  };

  int Pages = 1;
  DrawRow(Captions, 0, CaptionHeight, true);
  double Y = CaptionHeight;
  for (size_t R = 0; R < Rows.size(); ++R)
  {
    // Asked before rows 0, 50, 100 and so on. On a stop the painter's destructor ends the job, and
    // the pages begun so far are returned.
    if (KeepGoing && R % KeepGoingEvery == 0 && !KeepGoing())
      return Pages;
    double Height = RowHeight;
    // The tallest cell sets the row's height; a row may hold fewer cells than there are columns.
    for (size_t I = 0; I < Columns.size() && I < Rows[R].size(); ++I)
      Height = std::max(Height, CellHeight(CellMetrics, Rows[R][I], Widths[I], RowHeight));
    // A row taller than a page is cut at the page's end rather than repeated for ever.
    if (Y + Height > PageHeight && Y > CaptionHeight)
    {
      // The painter keeps its scale and pen across the page break; only Y starts over, below the
      // repeated header.
      Printer.newPage();
      ++Pages;
      DrawRow(Captions, 0, CaptionHeight, true);
      Y = CaptionHeight;
    }
    DrawRow(Rows[R], Y, Height, false);
    Y += Height;
  }
  Painter.end();
  FFinished = true;
  return Pages;
}

// Appends to the report without clearing it first. On false the report is left untouched.
bool TableReport(TTableReport& Report, const QTreeView* Tree, const TTableCellText& CellText)
{
  if (!Tree || !CellText || !Tree->model())
    return false;
  const QHeaderView& Header = *Tree->header();
  const QAbstractItemModel& Model = *Tree->model();
  for (int Position = 0; Position < Header.count(); ++Position)
  {
    // Goes by screen position, so the print follows the order the user has dragged the columns
    // into; the model is still asked by logical index.
    const int Column = Header.logicalIndex(Position);
    if (Column < 0 || Header.isSectionHidden(Column) || Header.sectionSize(Column) <= 0)
      continue;
    Report.Columns.push_back({Column, Model.headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString(),
                              HeaderImage(Model, Column), Header.sectionSize(Column)});
  }
  // The columns have to be complete by now, since each row gets one cell for each of them.
  AddRows(Report, Model, QModelIndex(), CellText);
  return true;
}
