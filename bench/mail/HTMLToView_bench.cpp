/*
 * Generates mail bodies once from a fixed seed and runs them through two cleaners, GetHTMLToView
 * in this process and a Python script in a process of its own. The bodies live in one shared
 * fixture, built on first use and outside the timed loops. The Python side gets them through a
 * file in the fixture's directory and reports its own time and the number of bodies it handled.
 * That time becomes the iteration's time, so these benchmarks must be registered with manual time.
 */
#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include "TestSupport.h"
#include "mail/html/HTMLToView.h"

// Mail HTML prepared for the message view: the bodies of a mailbox of 10,000 messages, and
// one large newsletter, beside another program's HTML cleaner (python3-bleach) on the same
// bodies under a like allow-list.
namespace
{
// A body as mailers write them: a styled head, a table layout of a few rows with pictures,
// links and text, sometimes a script, handlers or a tracking pixel.
QString Body(QRandomGenerator& Random, int Rows)
{
  static const char* const Words[] = {"offer", "meeting", "report", "garden", "release", "weekend",
                                      "invoice", "project", "please", "thanks", "today", "about"};
  QString Html = QStringLiteral("<html><head><meta charset=utf-8><title>Mail</title><style>body{font:14px sans-serif}"
                                "td{padding:4px}</style></head><body onload='init()'>");
  // About one body in four gets the tracking picture; further down, about one in ten gets a script
  // and an error handler.
  if (Random.bounded(4) == 0)
    Html += QStringLiteral("<div><img src='http://track.example/ae.edm.edm_open?tracelog=%1'></div>").arg(Random.generate());
  Html += QStringLiteral("<table width='600' cellpadding=0 style='border:0'>");
  for (int Row = 0; Row < Rows; ++Row)
  {
    Html += QStringLiteral("<tr><td><img src='http://img.example/%1.png' width=120 height=80 alt='p'></td><td><p>")
              .arg(Random.generate());
    // 40 words a row, so the row count alone sets the size of a body.
    for (int W = 0; W < 40; ++W)
      Html += QString::fromLatin1(Words[Random.bounded(12)]) + ' ';
    Html += QStringLiteral("<a href='https://shop.example/item?id=%1&amp;src=mail' target=_blank>more</a></p></td></tr>")
              .arg(Row);
  }
  Html += QStringLiteral("</table><p style='color:#888'>Unsubscribe <a href='mailto:off@list.example'>here</a>.</p>");
  if (Random.bounded(10) == 0)
    Html += QStringLiteral("<script>track(%1)</script><img src=x onerror='alert(1)'>").arg(Random.generate());
  return Html + QStringLiteral("</body></html>");
}

struct THTMLBench
{
  std::vector<QString> Mailbox;
  QString Newsletter;
  qint64 MailboxBytes = 0;
  ZelkTest::TempDir Dir;

  static THTMLBench& Get()
  {
    static THTMLBench Bench;
    return Bench;
  }

  THTMLBench()
  {
    // The fixed seed gives the same bodies in each run, so times from different runs can be
    // compared.
    QRandomGenerator Random(20261214);
    Mailbox.reserve(10000);
    for (int I = 0; I < 10000; ++I)
    {
      // One to eight rows, as bounded(8) gives 0 to 7.
      Mailbox.push_back(Body(Random, 1 + int(Random.bounded(8))));
      // Counted in UTF-8, the form in which the Python side gets the bodies, not in the two-byte
      // units of QString.
      MailboxBytes += Mailbox.back().toUtf8().size();
    }
    // Joins whole documents of 40 rows until the text reaches 1 MiB, so the newsletter holds
    // several html elements one after another.
    while (Newsletter.toUtf8().size() < 1024 * 1024)
      Newsletter += Body(Random, 40);
  }

  // The bodies in the file the Python cleaner reads.
  QString Write(const QString& Name, const std::vector<QString>& Bodies)
  {
    QFile File(Dir.File(Name));
    File.open(QIODevice::WriteOnly);
    for (const QString& Text : Bodies)
    {
      const QByteArray Bytes = Text.toUtf8();
      // Each body follows its length in bytes and a newline, with nothing after it: a body of "ab"
      // is written as 2, a newline, ab. The length must be that of the UTF-8 bytes, not of the
      // QString.
      File.write(QByteArray::number(Bytes.size()) + '\n' + Bytes);
    }
    // File closes as the function returns, so the content is flushed before the script is started
    // on it.
    return File.fileName();
  }
};

void RunBleach(benchmark::State& State, const QString& File, int Count)
{
  for (auto _ : State)
  {
    QProcess Python;
    Python.start("/usr/bin/python3", {ZelkTest::SourcePath("bench/mail/bleach_bench.py"), File});
    const bool Ran = Python.waitForFinished(600000) && Python.exitCode() == 0;
    // The script prints seconds and count, such as "12.5 10000". With a part missing, value(1) is
    // empty and reads as 0, which fails the check against Count.
    const QList<QByteArray> Said = Python.readAllStandardOutput().trimmed().split(' ');
    if (!Ran || Said.value(1).toInt() != Count)
    {
      State.SkipWithError(("bleach did not run (scripts/install-deps --test installs python3-bleach): " +
                           Python.readAllStandardError()).constData());
      return;
    }
    // Takes the script's own figure, in seconds, in place of the time the process took as seen
    // from here.
    State.SetIterationTime(Said.value(0).toDouble());
  }
}

void BM_HTMLToViewMailbox10000(benchmark::State& State)
{
  THTMLBench& Bench = THTMLBench::Get();
  // One iteration is the whole mailbox; DoNotOptimize keeps the compiler from dropping results
  // that nobody reads.
  for (auto _ : State)
    for (const QString& Html : Bench.Mailbox)
      benchmark::DoNotOptimize(GetHTMLToView(Html, true));
  State.SetBytesProcessed(State.iterations() * Bench.MailboxBytes);
}
BENCHMARK(BM_HTMLToViewMailbox10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BleachMailbox10000(benchmark::State& State)
{
  THTMLBench& Bench = THTMLBench::Get();
  RunBleach(State, Bench.Write("mailbox", Bench.Mailbox), int(Bench.Mailbox.size()));
}
BENCHMARK(BM_BleachMailbox10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_HTMLToViewNewsletter1MB(benchmark::State& State)
{
  THTMLBench& Bench = THTMLBench::Get();
  for (auto _ : State)
    benchmark::DoNotOptimize(GetHTMLToView(Bench.Newsletter, true));
  // The size is taken after the loop, so the conversion to UTF-8 is not timed.
  State.SetBytesProcessed(State.iterations() * Bench.Newsletter.toUtf8().size());
}
BENCHMARK(BM_HTMLToViewNewsletter1MB)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BleachNewsletter1MB(benchmark::State& State)
{
  THTMLBench& Bench = THTMLBench::Get();
  // The whole newsletter goes in as a single body, hence the expected count of 1.
  RunBleach(State, Bench.Write("newsletter", {Bench.Newsletter}), 1);
}
BENCHMARK(BM_BleachNewsletter1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}
