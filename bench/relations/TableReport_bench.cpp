/*
 * Measures the time and memory of printing a tree view's rows to PDF. A model is filled and
 * attached to the view once, outside the timed loop. Each round then builds a new report from the
 * view, takes the cell texts through a callback, and prints to the same file name. Resident memory
 * is read around each round and the process peak after the last.
 */
#include <benchmark/benchmark.h>

#include "BenchMemory.h"

#include <QFile>
#include <QHeaderView>
#include <QPrinter>
#include <QStandardItemModel>
#include <QTreeView>

#include "TestSupport.h"
#include "relations/report/PageSettings.h"
#include "relations/report/TableReport.h"

// A list of 10,000 rows and 8 columns printed as a table to a PDF file: the report built from
// the list and every page painted.
namespace
{
constexpr int RowCount = 10000;
constexpr int ColumnCount = 8;

void BM_TableReportPdf10000(benchmark::State& State)
{
  QStandardItemModel Model(RowCount, ColumnCount);
  for (int R = 0; R < RowCount; ++R)
    for (int C = 0; C < ColumnCount; ++C)
      Model.setItem(R, C, new QStandardItem(C == 1 ? QString("Entry %1 of the list, subject text").arg(R)
                                                   : QString("r%1c%2").arg(R).arg(C)));
  QTreeView Tree;
  Tree.setModel(&Model);
  for (int C = 0; C < ColumnCount; ++C)
    Tree.header()->resizeSection(C, C == 1 ? 220 : 110);
  // The callback gets an index for the row and a separate column number, so it looks up the
  // model's cell anew from both. It holds the model by reference, which must outlive the report.
  const TTableCellText CellText = [&Model](const QModelIndex& Row, int Column) {
    return TReportCell{Model.index(Row.row(), Column).data().toString(), {}};
  };
  ZelkTest::TempDir Dir;
  ResetPeak();
  double Grown = 0;
  int Pages = 0;
  for (auto _ : State)
  {
    const double Before = StatusKB("VmRSS:") * 1024.0;
    TTableReport Report;
    TableReport(Report, &Tree, CellText);
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(Dir.File("list.pdf"));
    SetPageDefaults(Printer);
    Pages = Report.Print(Printer);
    // Read while the report and printer still exist, so what they hold counts. The largest round
    // is kept, in bytes: 51,200 KB more shows as 50 MB below.
    Grown = std::max(Grown, StatusKB("VmRSS:") * 1024.0 - Before);
    if (!Report.Finished())
      State.SkipWithError("the report did not finish");
  }
  State.counters["pages"] = Pages;
  State.counters["grown MB"] = Grown / 1048576.0;
  State.counters["peak MB"] = StatusKB("VmHWM:") / 1024.0;
}
BENCHMARK(BM_TableReportPdf10000)->Unit(benchmark::kMillisecond)->Iterations(3);
}
