#include "mail/html/MessagePrint.h"

#include <QColor>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

#include "TestSupport.h"

// Pictures on paper in a program with windows, where the toolkit has an icon of its own for a
// picture it cannot load.
namespace
{
// The PDF's first page as pixels (pdftoppm, which scripts/install-deps installs).
QImage PrintedPage(const QString& HTML, const ZelkTest::TempDir& Dir)
{
  const QString Pdf = Dir.File("picture.pdf");
  {
    QPdfWriter Writer(Pdf);
    EXPECT_TRUE(PrintMessageDocument(HTML, Writer));
  }
  QProcess Process;
  Process.start("pdftoppm", {"-r", "24", "-png", "-singlefile", Pdf, Dir.File("picture")});
  EXPECT_TRUE(Process.waitForFinished(60000));
  EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
  return QImage(Dir.File("picture.png"));
}
}

// A picture the page cannot have keeps its place and shows nothing; one at hand prints.
TEST(MessagePrintOnPaper, APictureThatCannotBeShownLeavesItsPlaceBlank)
{
  ZelkTest::TempDir Dir;
  QImage Red(8, 8, QImage::Format_RGB32);
  Red.fill(Qt::red);
  const QString RedFile = Dir.File("red.png");
  ASSERT_TRUE(Red.save(RedFile));
  const QString TextFile = Dir.File("text.png");
  ZelkTest::WriteFile(TextFile, "not a picture");
  const struct
  {
    const char* Name;
    QString Source;
    bool Shown;
  } Cases[] = {
    {"held back", "about:disabled_http://127.0.0.1:9/p.png", false},
    {"remote", "http://127.0.0.1:9/p.png", false},
    {"missing file", QUrl::fromLocalFile(Dir.File("none.png")).toString(), false},
    {"not a picture", QUrl::fromLocalFile(TextFile).toString(), false},
    {"at hand", QUrl::fromLocalFile(RedFile).toString(), true},
  };
  for (const auto& Case : Cases)
  {
    const QImage Page =
      PrintedPage("<html><body><img src=\"" + Case.Source + "\" width=\"400\" height=\"300\"></body></html>", Dir);
    ASSERT_FALSE(Page.isNull()) << Case.Name;
    int Marked = 0, Reds = 0;
    // The upper half: the picture's place, above the footer's date.
    for (int Y = 0; Y < Page.height() / 2; ++Y)
      for (int X = 0; X < Page.width(); ++X)
      {
        const QColor Pixel = Page.pixelColor(X, Y);
        Marked += Pixel.red() < 200 || Pixel.green() < 200 || Pixel.blue() < 200;
        Reds += Pixel.red() > 200 && Pixel.green() < 80 && Pixel.blue() < 80;
      }
    EXPECT_EQ(Marked > 0, Case.Shown) << Case.Name << ": " << Marked << " pixels drawn";
    EXPECT_EQ(Reds > 0, Case.Shown) << Case.Name;
  }
}
