#include "mail/html/PrintPages.h"

#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>

#include "TestSupport.h"
#include "mail/html/MessagePrint.h"

// A long print document laid out in parts on worker threads, then painted page by page.
namespace
{
// A row's text of a few lines whose words are all different ("r0042w07").
QString PrintPagesRowText(int Row)
{
  QString Text;
  for (int Word = 0; Word < 36; ++Word)
    Text += QStringLiteral("r%1w%2 ").arg(Row, 4, 10, QLatin1Char('0')).arg(Word, 2, 10, QLatin1Char('0'));
  return Text;
}

// A table of rows, each a picture held back and the row's text, between a line before and a
// line after the table.
QString PrintPagesTable(int Rows, const QString& CellAttributes = QString())
{
  QString HTML = QStringLiteral("<html><head><style>td{padding:3px}</style></head><body><p>opening lines</p>"
                                "<table width=\"600\" cellspacing=\"2\"><tbody>");
  for (int Row = 0; Row < Rows; ++Row)
  {
    HTML += QStringLiteral(
              "<tr><td%1><img src=\"about:disabled_http://127.0.0.1:9/%2.png\" width=\"60\" height=\"30\"></td><td>")
              .arg(Row == 1 ? CellAttributes : QString())
              .arg(Row) +
            PrintPagesRowText(Row) + QStringLiteral("</td></tr>");
  }
  return HTML + QStringLiteral("</tbody></table><p>closing remarks</p></body></html>");
}

// The words of the PDF with the page they are on, their left and their top (pdftotext -bbox).
struct TPrintedWord
{
  QString Text;
  int Page;
  double Left, Top;
};

// How the pages are made: painted one after the other on a device (a printer), or written as a
// PDF file, whose pages of a long document are painted side by side and joined.
enum class TPrintPagesRoute
{
  Device,
  PdfFile
};

std::vector<TPrintedWord> PrintPagesWords(const QString& HTML, qsizetype PartChars, const ZelkTest::TempDir& Dir,
                                          TPrintPagesRoute Route = TPrintPagesRoute::PdfFile)
{
  const QString Pdf = Dir.File("pages.pdf");
  const qsizetype Kept = PrintPartChars;
  PrintPartChars = PartChars;
  if (Route == TPrintPagesRoute::Device)
  {
    QPdfWriter Writer(Pdf);
    EXPECT_TRUE(PrintMessageDocument(HTML, Writer));
  }
  else
  {
    QFile File(Pdf);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    EXPECT_TRUE(WriteMessagePdf(HTML, File));
  }
  PrintPartChars = Kept;
  // One valid document, whatever it was made of.
  QProcess Check;
  Check.start("qpdf", {"--check", Pdf});
  EXPECT_TRUE(Check.waitForFinished(60000));
  EXPECT_EQ(Check.exitCode(), 0) << Check.readAllStandardOutput().toStdString();
  QProcess Process;
  Process.start("pdftotext", {"-bbox", Pdf, "-"});
  EXPECT_TRUE(Process.waitForFinished(60000));
  EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
  std::vector<TPrintedWord> Words;
  int Page = 0;
  static const QRegularExpression Word(R"re(<word xMin="([^"]*)" yMin="([^"]*)"[^>]*>([^<]*)</word>)re");
  for (const QString& Line : QString::fromUtf8(Process.readAllStandardOutput()).split(u'\n'))
  {
    if (Line.contains(QLatin1String("<page ")))
      ++Page;
    const QRegularExpressionMatch Match = Word.match(Line);
    // The fixture's words only, not the page footer's date.
    static const QRegularExpression Fixture("^(r\\d{4}w\\d{2}|opening|lines|closing|remarks)$");
    if (Match.hasMatch() && Fixture.match(Match.captured(3)).hasMatch())
      Words.push_back({Match.captured(3), Page, Match.captured(1).toDouble(), Match.captured(2).toDouble()});
  }
  return Words;
}

// The top of each row's first word, by row.
std::map<int, TPrintedWord> PrintPagesRowTops(const std::vector<TPrintedWord>& Words)
{
  std::map<int, TPrintedWord> Tops;
  for (const TPrintedWord& Each : Words)
    if (Each.Text.startsWith(u'r') && Each.Text.endsWith(QLatin1String("w00")))
      Tops.emplace(Each.Text.mid(1, 4).toInt(), Each);
  return Tops;
}
}

TEST(PrintPagesTest, PartsAreCutBetweenTheRowsOfTheBodysLargestTableOnly)
{
  const QString Table = PrintPagesTable(60);
  const struct
  {
    const char* Name;
    QString HTML;
    bool Cut;
  } Cases[] = {
    {"a table of the body", Table, true},
    {"after a smaller table",
     QString(Table).replace("<table", "<table border=\"1\"><tbody><tr><td>x</td></tr></tbody></table><table"), true},
    {"smaller than a part", PrintPagesTable(2), false},
    {"a cell spanning rows", PrintPagesTable(60, QStringLiteral(" rowspan=\"2\"")), false},
    {"a table inside a block", QString(Table).replace("<table", "<div><table").replace("</table>", "</table></div>"),
     false},
    {"an element left open", QString(Table).replace("</body>", "<div></body>"), false},
    {"a stray end tag", QString(Table).replace("</table>", "</table></span>"), false},
  };
  for (const auto& Case : Cases)
  {
    const QStringList Parts = PrintParts(Case.HTML, 2000);
    if (!Case.Cut)
    {
      EXPECT_EQ(Parts, QStringList{Case.HTML}) << Case.Name;
      continue;
    }
    ASSERT_GT(Parts.size(), 2) << Case.Name;
    // What comes before the table is in the first part only, what follows in the last only;
    // every part is a whole document with the table's own start tag.
    EXPECT_TRUE(Parts.front().contains("opening lines"));
    EXPECT_TRUE(Parts.back().contains("closing remarks"));
    for (int I = 0; I < Parts.size(); ++I)
    {
      EXPECT_EQ(Parts[I].contains("opening lines"), I == 0) << I;
      EXPECT_EQ(Parts[I].contains("closing remarks"), I == Parts.size() - 1) << I;
      EXPECT_EQ(Parts[I].contains("border"), I == 0 && Case.HTML.contains("border")) << I;
      EXPECT_TRUE(Parts[I].startsWith("<html><head><style>td{padding:3px}</style></head><body>")) << I;
      EXPECT_TRUE(Parts[I].contains("<table width=\"600\" cellspacing=\"2\"><tbody><tr>")) << I;
      EXPECT_TRUE(Parts[I].endsWith("</tbody></table><p>closing remarks</p></body></html>") ||
                  Parts[I].endsWith("</tbody></table></body></html>"))
        << I;
    }
    // Each row once, in order, apart from the row a part repeats from the part before.
    QStringList Rows;
    static const QRegularExpression FirstWord("r(\\d{4})w00");
    for (int I = 0; I < Parts.size(); ++I)
    {
      QStringList Own;
      for (const QRegularExpressionMatch& Match : FirstWord.globalMatch(Parts[I]))
        Own << Match.captured(1);
      if (I > 0)
      {
        ASSERT_FALSE(Own.isEmpty());
        EXPECT_EQ(Own.takeFirst(), Rows.last()) << "part " << I << " repeats the row before its cut";
      }
      Rows += Own;
    }
    ASSERT_EQ(Rows.size(), 60);
    for (int Row = 0; Row < 60; ++Row)
      EXPECT_EQ(Rows[Row].toInt(), Row);
  }
}

// Printed in parts, the table keeps its rows' spacing across the parts' joins, and no line is
// left out or put out of order.
TEST(PrintPagesTest, PagesPrintedFromPartsHoldEveryLineInOrderAndKeepTheRowsSpacing)
{
  ZelkTest::TempDir Dir;
  const QString HTML = PrintPagesTable(300);
  const std::vector<TPrintedWord> Whole = PrintPagesWords(HTML, HTML.size() + 1, Dir);
  const std::vector<TPrintedWord> Split = PrintPagesWords(HTML, 8 * 1024, Dir);
  ASSERT_FALSE(Whole.empty());
  ASSERT_FALSE(Split.empty());
  // The file joined from pages painted side by side holds what pages painted one after the
  // other on a device hold, each word on the same page at the same place.
  const std::vector<TPrintedWord> OnDevice = PrintPagesWords(HTML, 8 * 1024, Dir, TPrintPagesRoute::Device);
  ASSERT_EQ(OnDevice.size(), Split.size());
  for (size_t I = 0; I < Split.size(); ++I)
  {
    ASSERT_EQ(OnDevice[I].Text, Split[I].Text) << I;
    EXPECT_EQ(OnDevice[I].Page, Split[I].Page) << Split[I].Text.toStdString();
    EXPECT_NEAR(OnDevice[I].Left, Split[I].Left, 0.01) << Split[I].Text.toStdString();
    EXPECT_NEAR(OnDevice[I].Top, Split[I].Top, 0.01) << Split[I].Text.toStdString();
  }
  ASSERT_GT(PrintParts(HTML, 8 * 1024).size(), 5);

  QStringList Expected{"opening", "lines"};
  for (int Row = 0; Row < 300; ++Row)
    for (int Word = 0; Word < 36; ++Word)
      Expected << QStringLiteral("r%1w%2").arg(Row, 4, 10, QLatin1Char('0')).arg(Word, 2, 10, QLatin1Char('0'));
  Expected << "closing"
           << "remarks";
  // Each line is printed once: a line beside a page's end goes on one page only, not also on
  // its neighbour outside the part that shows (text search and copy would find it twice).
  QStringList Printed;
  for (const TPrintedWord& Each : Split)
    Printed << Each.Text;
  EXPECT_EQ(Printed, Expected);
  QStringList PrintedWhole;
  for (const TPrintedWord& Each : Whole)
    PrintedWhole << Each.Text;
  EXPECT_EQ(PrintedWhole, Expected);

  // Lines stand as far apart as in the document printed whole, also the lines of a cell that a
  // page's top cuts, which are painted apart from the rest.
  ASSERT_EQ(Split.size(), Whole.size());
  for (size_t I = 1; I < Split.size(); ++I)
    if (Split[I].Page == Split[I - 1].Page && Whole[I].Page == Whole[I - 1].Page)
    {
      EXPECT_NEAR(Split[I].Top - Split[I - 1].Top, Whole[I].Top - Whole[I - 1].Top, 0.2) << Split[I].Text.toStdString();
    }

  // As many pages as the toolkit's own page breaking gives, give or take one.
  const int WholePages = Whole.back().Page, SplitPages = Split.back().Page;
  EXPECT_GT(SplitPages, 10);
  EXPECT_LE(std::abs(SplitPages - WholePages), 1) << SplitPages << " pages against " << WholePages;

  // The rows are equally high: on every page one row follows the other at the same distance,
  // as in the document printed whole.
  const auto WholeTops = PrintPagesRowTops(Whole);
  const double Pitch = WholeTops.at(2).Top - WholeTops.at(1).Top;
  ASSERT_GT(Pitch, 10);
  const auto SplitTops = PrintPagesRowTops(Split);
  ASSERT_EQ(SplitTops.size(), 300u);
  for (int Row = 1; Row < 300; ++Row)
  {
    if (SplitTops.at(Row).Page == SplitTops.at(Row - 1).Page)
    {
      EXPECT_NEAR(SplitTops.at(Row).Top - SplitTops.at(Row - 1).Top, Pitch, 0.2) << "row " << Row;
    }
  }
}

// A row higher than a page (a tall picture) is cut where the page ends, and printing goes on.
TEST(PrintPagesTest, ARowHigherThanAPageIsCutAtThePagesEnd)
{
  ZelkTest::TempDir Dir;
  QString HTML = PrintPagesTable(120);
  HTML.replace("width=\"60\" height=\"30\"></td><td>r0050", "width=\"60\" height=\"3000\"></td><td>r0050");
  const std::vector<TPrintedWord> Split = PrintPagesWords(HTML, 4 * 1024, Dir);
  ASSERT_FALSE(Split.empty());
  const auto Tops = PrintPagesRowTops(Split);
  ASSERT_EQ(Tops.size(), 120u);
  EXPECT_GE(Tops.at(51).Page - Tops.at(50).Page, 2);
  EXPECT_EQ(Split.back().Text, "remarks");
}

// A table whose columns size themselves by their content keeps the first part's columns on every
// page, though the rows of later parts would make them wider if laid out alone.
TEST(PrintPagesTest, ColumnsSizedByTheirContentKeepTheirWidthsFromPartToPart)
{
  ZelkTest::TempDir Dir;
  QString HTML = QStringLiteral("<html><head><style>td{padding:3px}</style></head><body>"
                                "<table cellspacing=\"2\"><tbody>");
  for (int Row = 0; Row < 200; ++Row)
    HTML += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
              .arg(Row < 100 ? QStringLiteral("item") : QStringLiteral("a longer item name here"))
              .arg(PrintPagesRowText(Row));
  HTML += QStringLiteral("</tbody></table></body></html>");
  ASSERT_GT(PrintParts(HTML, 8 * 1024).size(), 3);
  const auto Tops = PrintPagesRowTops(PrintPagesWords(HTML, 8 * 1024, Dir));
  ASSERT_EQ(Tops.size(), 200u);
  for (const auto& [Row, Word] : Tops)
    EXPECT_NEAR(Word.Left, Tops.at(0).Left, 0.2) << "row " << Row;
}
