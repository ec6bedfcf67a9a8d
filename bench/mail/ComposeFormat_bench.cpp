#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "foundation/text/HTMLText.h"
#include "mail/html/ComposeHTML.h"
#include "mail/ui/ComposePictures.h"
#include "model/items/Attachment.h"

// The compose window's body carried from HTML to plain text and back: a body of 1 MB as the
// editor holds it (blocks of formatted text, links, a list, the signature's placeholder), through
// the text rendering, the plain editor's text and the HTML made of it again. A screenshot of a
// 4K screen pasted as a bitmap, until it is the inline JPEG attachment the body shows.
namespace
{
QString OneMegabyteBody()
{
  static const char* const Words[] = {"offer", "meeting", "report", "garden", "release", "weekend",
                                      "invoice", "project", "please", "thanks", "today", "about"};
  QRandomGenerator Random(20261215);
  const QString Opening = QStringLiteral("<div style=\"FONT-FAMILY:dejavu sans, sans-serif;FONT-SIZE:10pt;\">");
  QString Html;
  while (Html.size() < 1024 * 1024)
  {
    Html += Opening;
    for (int W = 0; W < 30; ++W)
    {
      const QString Word = QString::fromLatin1(Words[Random.bounded(12)]);
      switch (Random.bounded(12))
      {
      case 0:
        Html += QStringLiteral("<b>%1</b> ").arg(Word);
        break;
      case 1:
        Html += QStringLiteral("<font color=\"#c00000\">%1</font> ").arg(Word);
        break;
      case 2:
        Html += QStringLiteral("<a href=\"https://www.example.com/%1\">www.example.com/%1</a> ").arg(Word);
        break;
      default:
        Html += Word + u' ';
      }
    }
    Html += QStringLiteral("</div>");
    if (Random.bounded(8) == 0)
      Html += QStringLiteral("<ul><li>first point</li><li>second point</li></ul><div><br></div>");
  }
  return Html + SignaturePlaceholder;
}

void BM_ComposeBodyHTMLToPlainToHTML(benchmark::State& State)
{
  const QString Body = OneMegabyteBody();
  const QString Opening = QStringLiteral("<DIV style=\"FONT-FAMILY:dejavu sans, sans-serif;FONT-SIZE:10pt;\">");
  qsizetype Size = 0;
  for (auto _ : State)
  {
    const QString Plain = PlainBodyFromRendering(HTMLToText(Body, true), true, QString());
    const QString Html = HTMLBodyFromPlain(Plain, Opening, true, QString());
    Size = Html.size();
    benchmark::DoNotOptimize(Html);
  }
  State.counters["body_MB"] = double(Body.toUtf8().size()) / (1024 * 1024);
  State.counters["result_MB"] = double(Size * 2) / (1024 * 1024);
}
BENCHMARK(BM_ComposeBodyHTMLToPlainToHTML)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ComposePasteScreenshotAsInlineJPEG(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
  // A desktop: windows, text and a photo-like gradient, as screenshots are.
  QImage Screen(3840, 2160, QImage::Format_ARGB32);
  Screen.fill(QColor(240, 240, 240));
  {
    QPainter Painter(&Screen);
    QLinearGradient Sky(0, 0, 3840, 2160);
    Sky.setColorAt(0, QColor(30, 80, 160));
    Sky.setColorAt(1, QColor(220, 150, 60));
    Painter.fillRect(0, 0, 3840, 1000, Sky);
    QRandomGenerator Random(7);
    for (int I = 0; I < 400; ++I)
      Painter.drawText(QRect(int(Random.bounded(3600)), 1000 + int(Random.bounded(1100)), 240, 40), Qt::AlignLeft,
                       QStringLiteral("Line %1 of a window's text").arg(I));
  }
  for (auto _ : State)
  {
    TAttachmentList List(Database, 0);
    const QString ContentID = AddPastedBitmap(Screen, List);
    if (ContentID.isEmpty())
      State.SkipWithError("the screenshot was not written");
    benchmark::DoNotOptimize(ContentID);
  }
}
BENCHMARK(BM_ComposePasteScreenshotAsInlineJPEG)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
