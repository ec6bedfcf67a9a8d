#include "relations/report/TableReport.h"

#include "TestSupport.h"
#include "relations/report/PageSettings.h"

#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
constexpr double PointsPerPixel = 72.0 / 96.0;
constexpr double PointsPerMM = 72.0 / 25.4;

QString RunTool(const QString& Program, const QStringList& Arguments)
{
  QProcess Process;
  Process.start(Program, Arguments);
  EXPECT_TRUE(Process.waitForFinished(30000)) << Program.toStdString();
  EXPECT_EQ(Process.exitCode(), 0) << Program.toStdString() << Process.readAllStandardError().toStdString();
  return QString::fromUtf8(Process.readAllStandardOutput());
}

struct TWord
{
  int Page;
  double X;
  QString Text;
};

// The words of a PDF with their page and left edge in points, as pdftotext -bbox reads them.
std::vector<TWord> Words(const QString& File)
{
  std::vector<TWord> Result;
  const QString Html = RunTool("pdftotext", {"-bbox", File, "-"});
  static const QRegularExpression Element(R"re(<page |<word xMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
  int Page = 0;
  for (auto It = Element.globalMatch(Html); It.hasNext();)
  {
    const auto Match = It.next();
    if (Match.captured(0).startsWith("<page"))
      ++Page;
    else
      Result.push_back({Page, Match.captured(1).toDouble(), Match.captured(2)});
  }
  return Result;
}

// A list of columns Cap0 … CapN with the given widths, cells "r<row>c<column>".
class TableReportTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Saved = PageSettings();
    // A4 portrait, 10 mm margins all round: 190 mm printable, 718 report pixels.
    PageSettings() = {1000, 1000, 1000, 1000, 29700, 21000, 9, 0};
  }
  void TearDown() override { PageSettings() = Saved; }

  void MakeList(const std::vector<int>& Widths, int Rows)
  {
    Model.setColumnCount(static_cast<int>(Widths.size()));
    QStringList Captions;
    for (size_t C = 0; C < Widths.size(); ++C)
      Captions << QString("Cap%1").arg(C);
    Model.setHorizontalHeaderLabels(Captions);
    for (int R = 0; R < Rows; ++R)
    {
      QList<QStandardItem*> Row;
      for (size_t C = 0; C < Widths.size(); ++C)
        Row << new QStandardItem(QString("r%1c%2").arg(R).arg(C));
      Model.appendRow(Row);
    }
    Tree.setModel(&Model);
    Tree.header()->setMinimumSectionSize(0);
    Tree.header()->setStretchLastSection(false);
    for (size_t C = 0; C < Widths.size(); ++C)
      Tree.header()->resizeSection(static_cast<int>(C), Widths[C]);
  }

  QString PrintToPdf(const QString& Name)
  {
    const TTableCellText CellText = [this](const QModelIndex& Row, int Column) {
      return TReportCell{Model.index(Row.row(), Column, Row.parent()).data().toString(), {}};
    };
    EXPECT_TRUE(TableReport(Report, &Tree, CellText));
    const QString File = Dir.File(Name);
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(File);
    SetPageDefaults(Printer);
    Pages = Report.Print(Printer);
    EXPECT_TRUE(Report.Finished());
    return File;
  }

  // The left edge in points where the caption of report column I starts.
  double ExpectedX(int I, double Scale) const
  {
    return 10 * PointsPerMM + (Report.ColumnLefts(Scale)[I] + TTableReport::GapX) * PointsPerPixel;
  }

  TPageSettings Saved;
  TempDir Dir;
  QStandardItemModel Model;
  QTreeView Tree;
  TTableReport Report;
  int Pages = 0;
};
}

// Columns print in the order the user sees them, every page repeats the captions, and hidden
// columns and columns of no width are left out.
TEST_F(TableReportTest, TwoPagesShowTheCaptionsInDisplayOrderWithoutHiddenColumns)
{
  MakeList({120, 100, 0, 90, 110}, 80);
  Tree.header()->moveSection(3, 0);   // Cap3 Cap0 Cap1 Cap2 Cap4
  Tree.header()->setSectionHidden(4, true);
  ASSERT_EQ(Tree.header()->sectionSize(2), 0);
  const QString File = PrintToPdf("two-pages.pdf");
  ASSERT_EQ(Pages, 2);

  for (int Page = 1; Page <= 2; ++Page)
  {
    const QString Text = RunTool("pdftotext", {"-layout", "-f", QString::number(Page), "-l", QString::number(Page),
                                               File, "-"});
    const QString First = Text.split('\n', Qt::SkipEmptyParts).value(0).simplified();
    EXPECT_EQ(First, "Cap3 Cap0 Cap1") << "page " << Page;
    EXPECT_FALSE(Text.contains("Cap2"));
    EXPECT_FALSE(Text.contains("Cap4"));
    EXPECT_FALSE(Text.contains("c4"));
  }
  const QString All = RunTool("pdftotext", {"-layout", File, "-"});
  EXPECT_TRUE(All.contains(QRegularExpression(R"(r0c3\s+r0c0\s+r0c1)")));
  EXPECT_TRUE(All.contains(QRegularExpression(R"(r79c3\s+r79c0\s+r79c1)")));
  EXPECT_EQ(RunTool("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", File,
                                 ArtifactPath("table-report-page1")}),
            "");
}

// A table wider than the page shrinks in proportion; a narrower one keeps its screen widths.
TEST_F(TableReportTest, ColumnsAreScaledOnlyWhenWiderThanThePage)
{
  struct TCase
  {
    std::vector<int> Widths;
    double Scale;
  };
  const TCase Cases[] = {
    {{400, 300, 500}, 718.11 / 1200},  // 190 mm = 718.11 report pixels
    {{100, 150, 120}, 1.0},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Widths.size() ? Case.Widths[0] : 0);
    Model.clear();
    Report = TTableReport();
    MakeList(Case.Widths, 3);
    const QString File = PrintToPdf("scaled.pdf");
    EXPECT_NEAR(Report.Scale(190 * TTableReport::PixelsPerMM), Case.Scale, 1e-4);
    const std::vector<TWord> All = Words(File);
    for (int I = 0; I < static_cast<int>(Case.Widths.size()); ++I)
    {
      const auto Caption = std::find_if(All.begin(), All.end(), [I](const TWord& W) {
        return W.Text == QString("Cap%1").arg(I);
      });
      ASSERT_NE(Caption, All.end());
      EXPECT_NEAR(Caption->X, ExpectedX(I, Case.Scale), 1.0) << "column " << I;
      const auto Cell = std::find_if(All.begin(), All.end(), [I](const TWord& W) {
        return W.Text == QString("r2c%1").arg(I);
      });
      ASSERT_NE(Cell, All.end());
      EXPECT_NEAR(Cell->X, ExpectedX(I, Case.Scale), 1.0) << "cell " << I;
    }
  }
}

// Children print under their parents, collapsed or not; a cell longer than its column wraps
// and makes its row taller instead of running into the next column.
TEST_F(TableReportTest, ChildRowsFollowTheirParentsAndLongTextsWrap)
{
  MakeList({200, 200}, 2);  // the second column ends 400 report pixels in
  QStandardItem* Parent = Model.item(0, 0);
  Parent->appendRow({new QStandardItem("child0"), new QStandardItem("childtext")});
  Model.item(1, 1)->setText("long words that do not fit into one line of a narrow column here");
  Tree.collapseAll();
  const QString File = PrintToPdf("children.pdf");
  const QString Text = RunTool("pdftotext", {"-layout", File, "-"});
  const QStringList Lines = Text.split('\n', Qt::SkipEmptyParts);
  const auto Line = [&Lines](const QString& Word) {
    return std::find_if(Lines.begin(), Lines.end(), [&Word](const QString& L) { return L.contains(Word); }) -
           Lines.begin();
  };
  EXPECT_LT(Line("r0c0"), Line("child0"));
  EXPECT_LT(Line("child0"), Line("r1c0"));
  EXPECT_GT(Line("column here"), Line("r1c0"));
  const QStringList LongWords = Model.item(1, 1)->text().split(' ');
  const double Right = 10 * PointsPerMM + 400 * PointsPerPixel;
  for (const TWord& Word : Words(File))
  {
    if (Word.Text == "long")
    {
      EXPECT_NEAR(Word.X, ExpectedX(1, 1), 1.0);
    }
    if (LongWords.contains(Word.Text))
    {
      EXPECT_GE(Word.X, ExpectedX(1, 1) - 1) << Word.Text.toStdString();
      EXPECT_LT(Word.X, Right) << Word.Text.toStdString();
    }
  }
}

TEST_F(TableReportTest, NothingIsBuiltWithoutAListOrACellSource)
{
  MakeList({100}, 1);
  EXPECT_FALSE(TableReport(Report, nullptr, [](const QModelIndex&, int) { return TReportCell(); }));
  EXPECT_FALSE(TableReport(Report, &Tree, nullptr));
  EXPECT_TRUE(Report.Columns.empty());
  EXPECT_TRUE(Report.Rows.empty());
}

// Pictures of the list (a header icon, the cells' icons) are drawn into the page itself.
TEST_F(TableReportTest, PicturesAreDrawnIntoThePage)
{
  MakeList({28, 200}, 3);
  QImage Icon(12, 12, QImage::Format_ARGB32);
  Icon.fill(Qt::red);
  Model.setHeaderData(0, Qt::Horizontal, QIcon(QPixmap::fromImage(Icon)), Qt::DecorationRole);
  const TTableCellText CellText = [&](const QModelIndex& Row, int Column) {
    return Column == 0 ? TReportCell{QString(), Icon} : TReportCell{Model.index(Row.row(), Column).data().toString(), {}};
  };
  ASSERT_TRUE(TableReport(Report, &Tree, CellText));
  ASSERT_FALSE(Report.Columns[0].Image.isNull());
  const QString File = Dir.File("pictures.pdf");
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(File);
  SetPageDefaults(Printer);
  ASSERT_EQ(Report.Print(Printer), 1);
  // pdfimages lists one line per picture after its two heading lines.
  const QStringList Images = RunTool("pdfimages", {"-list", File}).split('\n', Qt::SkipEmptyParts);
  EXPECT_GE(Images.size() - 2, 4);
  const QString Text = RunTool("pdftotext", {"-layout", File, "-"});
  EXPECT_FALSE(Text.contains("Cap0"));  // the icon stands in for the caption
  EXPECT_TRUE(Text.contains("Cap1"));
}
