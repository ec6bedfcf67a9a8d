#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "BenchVault.h"
#include "MailBrowserBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextEdit>
#include <memory>

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "mail/ui/MailBodyView.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// A stored message of about 25 MB, a text and ten attachments of random bytes (Base64 in the
// source, 1.8 MB each before), opened in its window until the body is shown and the window
// painted; and fifty such windows opened and closed in a row, with the resident memory they
// leave behind.
namespace
{
// A new bench vault in Dir with one mail account and the message stored in its Inbox; the
// message's id.
int64_t VaultWithMessage(TDatabase& Database, const ZelkTest::TempDir& Dir, const QByteArray& Source)
{
  CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
  TMailAccountList Accounts(Database);
  TMailAccount* Account = Accounts.AddNew();
  Account->SetName("Bench");
  Account->CreateDefaultFolders();
  Accounts.Store();
  Accounts.StoreFolders();
  TMessageList List(Database);
  TMessage* Message = List.AddNew();
  Message->SetSourceText(Source);
  Message->SetidFolder(Account->GetSpecialFolders(0));
  Message->Store(false, true, true);
  return Message->GetidItem();
}

struct TMessageBench
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  int64_t idMessage = 0;

  TMessageBench()
  {
    QByteArray Source = "From: \"Lee, Ann\" <a@x.test>\r\nTo: b@x.test, c@x.test\r\nSubject: Large\r\n"
                        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"bound\"\r\n\r\n"
                        "--bound\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe files are attached.\r\n";
    QRandomGenerator Random(7);
    for (int I = 0; I < 10; ++I)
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
    Source += "--bound--\r\n";
    idMessage = VaultWithMessage(Database, Dir, Source);
  }

  // Opens the window and serves events until its body shows, then paints it.
  void OpenPainted()
  {
    TMessageForm* Form = ShowMailMessage(Database, idMessage);
    if (!Form)
      throw std::runtime_error("the message does not open");
    while (Form->TextMem->document()->isEmpty())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    Form->repaint();
  }
};

TMessageBench& Bench()
{
  static TMessageBench Instance;
  return Instance;
}
}

static void BM_MessageWindowOpen25MB(benchmark::State& State)
{
  TMessageBench& B = Bench();
  for (auto _ : State)
  {
    B.OpenPainted();
    State.PauseTiming();
    CloseMessages();
    QApplication::processEvents();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_MessageWindowOpen25MB)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_MessageWindows50OpenedAndClosed(benchmark::State& State)
{
  TMessageBench& B = Bench();
  // One window first, so that what stays for the run (fonts, styles, caches) is there before.
  B.OpenPainted();
  CloseMessages();
  QApplication::processEvents();
  ResetPeak();
  const double Start = StatusKB("VmRSS:");
  for (auto _ : State)
    for (int I = 0; I < 50; ++I)
    {
      B.OpenPainted();
      CloseMessages();
      QApplication::processEvents();
    }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ResetPeak();
  State.counters["grown_MB"] = (StatusKB("VmRSS:") - Start) / 1024;
}
BENCHMARK(BM_MessageWindows50OpenedAndClosed)->Unit(benchmark::kMillisecond)->Iterations(1);

// A stored HTML newsletter (a table of 200 rows with text, links and remote pictures, about
// 90 KB) shown again in its open window, the view and the browser engine there already: from
// the window's reload to the loaded body, the window's 100 ms wait before showing a body
// included.
namespace
{
struct THTMLBench
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  int64_t idMessage = 0;
  TMessageForm* Form = nullptr;

  THTMLBench()
  {
    QByteArray Html = "<html><head><style>td{font-family:sans-serif}</style></head><body><table width=\"100%\">";
    for (int I = 0; I < 200; ++I)
      Html += "<tr><td><img src=\"https://news.example/p" + QByteArray::number(I) +
              ".png\" width=\"80\" height=\"60\"></td><td><h3>Story " + QByteArray::number(I) +
              "</h3><p>A paragraph of the newsletter that tells the story in a few sentences, "
              "with <a href=\"https://news.example/s" +
              QByteArray::number(I) + "\">a link</a> to read on.</p></td></tr>";
    Html += "</table></body></html>";
    idMessage = VaultWithMessage(Database, Dir,
                                 "From: News <news@x.test>\r\nTo: b@x.test\r\nSubject: Newsletter\r\nMIME-Version: "
                                 "1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                                   Html + "\r\n");
  }

  // Reloads the open window (opened at the first call) and serves events until its view has
  // loaded the body.
  void ShowLoaded()
  {
    if (!Form)
      Form = ShowMailMessage(Database, idMessage);
    else
      Form->UpdateMessage();
    if (!Form)
      throw std::runtime_error("the message does not open");
    while (!Form->HTML2)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    bool Loaded = false;
    bool Ok = false;
    // The window's own handler runs too.
    const std::function<void(bool)> Window = Form->HTML2->OnLoadFinished;
    Form->HTML2->OnLoadFinished = [&](bool Good) {
      Loaded = true;
      Ok = Good;
      if (Window)
        Window(Good);
    };
    while (!Loaded)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    Form->HTML2->OnLoadFinished = Window;
    if (!Ok || Form->HTML2->Url() != Form->HTML2->Document() || !Form->InitText().contains("Story 199"))
      throw std::runtime_error("the body did not load whole");
    Form->repaint();
  }
};
}

static void BM_MessageWindowHTMLShownInOpenWindow(benchmark::State& State)
{
  (void)BenchData::MailBrowserPrepared;
  static THTMLBench B;
  // The first show starts the engine and makes the view.
  B.ShowLoaded();
  for (auto _ : State)
    B.ShowLoaded();
  CloseMessages();
  QApplication::processEvents();
  B.Form = nullptr;
}
BENCHMARK(BM_MessageWindowHTMLShownInOpenWindow)->Unit(benchmark::kMillisecond)->Iterations(10);
