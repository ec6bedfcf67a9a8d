#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRandomGenerator>

#include "TestSupport.h"
#include "app/exchange/MessageExport.h"
#include "foundation/db/Database.h"
#include "mail/html/MessagePrint.h"
#include "mail/ui/MessageSourceForm.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// A message's source of 25 MB (headers, a text and attachments as Base64 lines) shown in the
// source window until painted; and a message with an HTML body of 5 MB (a newsletter's table
// of rows with links, styled text and blocked remote pictures) made into a PDF file.
namespace
{
QByteArray LargeSource()
{
  QByteArray Source = "From: \"Lee, Ann\" <a@x.test>\r\nTo: b@x.test\r\nSubject: Large\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"bound\"\r\n\r\n"
                      "--bound\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe files are attached.\r\n";
  QRandomGenerator Random(7);
  for (int I = 0; Source.size() < 25 * 1024 * 1024; ++I)
  {
    QByteArray Bytes(1800 * 1024, Qt::Uninitialized);
    Random.fillRange(reinterpret_cast<quint32*>(Bytes.data()), Bytes.size() / 4);
    Source += "--bound\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"file" +
              QByteArray::number(I) + ".bin\"\r\n\r\n";
    const QByteArray Base64 = Bytes.toBase64();
    for (qsizetype At = 0; At < Base64.size(); At += 76)
      Source += Base64.mid(At, 76) + "\r\n";
  }
  return Source + "--bound--\r\n";
}

QByteArray NewsletterMessage()
{
  static const char* const Words[] = {"offer", "meeting", "report", "garden", "release", "weekend",
                                      "invoice", "project", "please", "thanks", "today", "about"};
  QRandomGenerator Random(20261215);
  QByteArray Html = "<html><head><style>td{padding:4px}</style></head><body><table width='600'>";
  for (int Row = 0; Html.size() < 5 * 1024 * 1024; ++Row)
  {
    Html += "<tr><td><img src='http://img.example/" + QByteArray::number(Random.generate()) +
            ".png' width=120 height=80></td><td><p style='color:#333'>";
    for (int W = 0; W < 40; ++W)
      Html += QByteArray(Words[Random.bounded(12)]) + ' ';
    Html += "<a href='https://shop.example/item?id=" + QByteArray::number(Row) + "'>more</a></p></td></tr>";
  }
  Html += "</table></body></html>";
  return "From: news@x.test\r\nTo: b@x.test\r\nSubject: Newsletter\r\nMessage-ID: <news@x.test>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         Html + "\r\n";
}
}

// Until the window shows the source's start, painted; the whole text follows while the window
// answers (FilledMs: until the last part is in).
static void BM_MessageSourceWindow25MB(benchmark::State& State)
{
  static const QByteArray Source = LargeSource();
  double Filled = 0;
  for (auto _ : State)
  {
    QElapsedTimer Clock;
    Clock.start();
    TMessageSourceForm Form(nullptr);
    Form.SetSource(MessageSourceText(Source));
    Form.show();
    QApplication::processEvents();
    Form.repaint();
    State.PauseTiming();
    while (Form.Filling())
      QApplication::processEvents();
    Filled = std::max(Filled, double(Clock.elapsed()));
    Form.hide();
    State.ResumeTiming();
  }
  State.counters["MB"] = double(Source.size()) / (1024 * 1024);
  State.counters["FilledMs"] = Filled;
}
BENCHMARK(BM_MessageSourceWindow25MB)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

static void BM_MessagePdfOf5MBHTMLBody(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
  const QByteArray Source = NewsletterMessage();
  for (auto _ : State)
  {
    TMessageList List(Database);
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Source);
    QStringList TempFiles;
    const QString Document = MessagePrintObject(*Message, &TempFiles);
    QFile File(Dir.File("news.pdf"));
    if (!File.open(QIODevice::WriteOnly) || !WriteMessagePdf(Document, File))
      State.SkipWithError("the PDF was not written");
    DeleteTempFiles(TempFiles);
  }
}
BENCHMARK(BM_MessagePdfOf5MBHTMLBody)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The same message through File > Save as > PDF (A4 at 300 dpi): with the installed writer
// (Arg 1: laid out and painted in parts side by side) and without it (Arg 0: one document on
// one thread).
static void BM_MessageSaveAsPdfOf5MBHTMLBody(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
  const QByteArray Source = NewsletterMessage();
  const QString Pdf = Dir.File("news.pdf");
  SetMessagePrinter([](TMessage& Message, QStringList& TempFiles) { return MessagePrintObject(Message, &TempFiles); });
  SetMessagePdfWriter(State.range(0) != 0 ? TMessagePdfWriter(WriteMessagesPdf) : TMessagePdfWriter());
  SetSaveFileChooser([&Pdf](const QString&, const QString&, const QString&) { return Pdf; });
  for (auto _ : State)
  {
    TMessageList List(Database);
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Source);
    if (!MessageSaveAsFile(*Message) || QFileInfo(Pdf).size() == 0)
      State.SkipWithError("the PDF was not written");
  }
  SetMessagePrinter(nullptr);
  SetMessagePdfWriter(nullptr);
  SetSaveFileChooser(nullptr);
}
BENCHMARK(BM_MessageSaveAsPdfOf5MBHTMLBody)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
