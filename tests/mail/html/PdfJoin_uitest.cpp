/*
 * Joins PDF files made in memory and has separate programs judge the result: qpdf its structure,
 * pdftotext the page order, pdfinfo the title. Pages are asked for as pairs of file and page, both
 * counted from 0. Unreadable inputs are mostly a good file with a few bytes changed, and for those
 * the join must fail with nothing written.
 */
#include "mail/html/PdfJoin.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <gtest/gtest.h>

#include "TestSupport.h"

// Pages of PDF files the toolkit's writer made, joined into one file.
namespace
{
// A PDF file of pages, each showing its text, with a link on it (an object the page refers to)
// and a title (a string holding what reads like a reference, which must stay as it is).
QByteArray PdfJoinFile(const QStringList& Pages)
{
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  QPdfWriter Writer(&Buffer);
  // Renumbering references by plain text search would change this title too.
  Writer.setTitle(QStringLiteral("Report (5 0 R) <1 0 R>"));
  QPainter Painter(&Writer);
  for (int I = 0; I < Pages.size(); ++I)
  {
    // The writer starts on a first page, so calling this for page 0 would put a blank one in
    // front.
    if (I > 0)
      Writer.newPage();
    Painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    Painter.drawText(QPointF(200, 400), Pages[I]);
  }
  // Ending the painter writes the file's closing part with the cross-reference table, so it must
  // come before the bytes are returned.
  Painter.end();
  return Bytes;
}

// The text of each page of a PDF file.
QStringList PdfJoinPageTexts(const QString& Pdf)
{
  QProcess Process;
  Process.start("pdftotext", {"-layout", Pdf, "-"});
  EXPECT_TRUE(Process.waitForFinished(60000));
  EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
  // pdftotext ends each page with a form feed: "alpha\fbravo\f" splits into three, and the empty
  // last piece is dropped.
  QStringList Pages = QString::fromUtf8(Process.readAllStandardOutput()).split(u'\f');
  if (!Pages.isEmpty() && Pages.last().trimmed().isEmpty())
    Pages.removeLast();
  for (QString& Page : Pages)
    Page = Page.simplified();
  return Pages;
}
}

TEST(PdfJoinTest, PagesOfSeveralFilesMakeOneValidFileInTheOrderGiven)
{
  ZelkTest::TempDir Dir;
  // The empty file in the middle is allowed as no page is taken from it, and it still counts: {2,
  // 2} is "echo", the third page of the third file.
  const std::vector<QByteArray> Files{PdfJoinFile({"alpha", "bravo"}), QByteArray(),
                                      PdfJoinFile({"charlie", "delta", "echo"})};
  const QString Pdf = Dir.File("joined.pdf");
  {
    QFile Output(Pdf);
    ASSERT_TRUE(Output.open(QIODevice::WriteOnly));
    ASSERT_TRUE(JoinPdfPages(Files, {{2, 2}, {0, 0}, {2, 0}, {0, 1}, {2, 1}}, Output));
  }
  QProcess Check;
  Check.start("qpdf", {"--check", Pdf});
  ASSERT_TRUE(Check.waitForFinished(60000));
  EXPECT_EQ(Check.exitCode(), 0) << Check.readAllStandardOutput().toStdString();
  EXPECT_EQ(PdfJoinPageTexts(Pdf), QStringList({"echo", "alpha", "charlie", "bravo", "delta"}));

  QProcess Info;
  Info.start("pdfinfo", {Pdf});
  ASSERT_TRUE(Info.waitForFinished(60000));
  EXPECT_TRUE(QString::fromUtf8(Info.readAllStandardOutput()).contains("Report (5 0 R) <1 0 R>"));
}

TEST(PdfJoinTest, AFileOfAnotherKindOrAPageThatIsNotThereWritesNothing)
{
  const QByteArray Good = PdfJoinFile({"alpha", "bravo"});
  QByteArray NoTable = Good;
  // The replacement is equally long, so the offsets in the file stay right and only the keyword is
  // lost.
  NoTable.replace("startxref", "startxrex");
  QByteArray AllFree = Good;
  AllFree.replace(" 00000 n", " 00000 f");
  // In "cut short" the order names only the good file, yet the join must fail: a file that is not
  // empty has to be readable even when unused.
  const struct
  {
    const char* Name;
    std::vector<QByteArray> Files;
    std::vector<std::pair<int, int>> Order;
  } Cases[] = {
    {"not a PDF file", {QByteArray("hello")}, {{0, 0}}},
    {"no files with pages", {QByteArray(), QByteArray()}, {}},
    {"a page past the end", {Good}, {{0, 0}, {0, 2}}},
    {"a file that is not there", {Good}, {{1, 0}}},
    {"no cross-reference table", {Good, NoTable}, {{0, 0}, {1, 0}}},
    {"every object listed as free", {Good, AllFree}, {{0, 0}, {1, 0}}},
    {"cut short", {Good, Good.left(Good.size() / 2)}, {{0, 0}}},
  };
  for (const auto& Case : Cases)
  {
    QByteArray Written;
    QBuffer Output(&Written);
    Output.open(QIODevice::WriteOnly);
    EXPECT_FALSE(JoinPdfPages(Case.Files, Case.Order, Output)) << Case.Name;
    // Some orders begin with a good page, so the whole request has to be checked before the first
    // byte goes out.
    EXPECT_TRUE(Written.isEmpty()) << Case.Name;
  }
}

// Empty bytes count as unreadable here, though JoinPdfPages accepts them among its files.
TEST(PdfJoinTest, PageCountOfAFileOrMinusOneWhenItCannotBeRead)
{
  const QByteArray Three = PdfJoinFile({"alpha", "bravo", "charlie"});
  QByteArray NoTable = Three;
  NoTable.replace("startxref", "startxrex");
  const struct
  {
    const char* Name;
    QByteArray File;
    int Pages;
  } Cases[] = {
    {"one page", PdfJoinFile({"alpha"}), 1},
    {"three pages", Three, 3},
    {"not a PDF file", QByteArray("hello"), -1},
    {"empty", QByteArray(), -1},
    {"no cross-reference table", NoTable, -1},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(PdfPageCount(Case.File), Case.Pages) << Case.Name;
}
