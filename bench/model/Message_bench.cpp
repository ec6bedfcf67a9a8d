/*
 * Measures how long parsing takes on messages built in memory, without a vault. Both benchmarks
 * prepare their sources before the timed loop, then make a new message object for each source,
 * give it the text and ask for the results. One takes a single large message and also reports its
 * memory use; the other takes many small ones with varied headers.
 */
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "TestSupport.h"
#include "foundation/db/DB.h"
#include "model/items/Attachment.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// The mail model's two waits: a large message opened (parsed, its attachments made items and
// its stored source stripped), and the headers of a folder's messages decoded for the list.
namespace
{
QByteArray Base64Lines(const QByteArray& Bytes)
{
  QByteArray Out;
  const QByteArray Plain = Bytes.toBase64();
  // Every 76 characters gain a CRLF, which is one byte in 38: 7,600 characters need 7,800 bytes.
  Out.reserve(Plain.size() + Plain.size() / 38);
  for (qsizetype I = 0; I < Plain.size(); I += 76)
  {
    // The last line may be shorter, and sliced() must not reach past the end, hence the qMin.
    Out += QByteArrayView(Plain).sliced(I, qMin<qsizetype>(76, Plain.size() - I));
    Out += "\r\n";
  }
  return Out;
}

// About 25 MB: a text and an HTML part and ten attachments of 1.8 MB each.
QByteArray LargeMessage()
{
  QByteArray Source = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.net>\r\nSubject: ten files\r\n"
                      "Date: Tue, 14 Mar 2023 10:00:00 +0100\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
                      "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
                      "--a\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the files.\r\n"
                      "--a\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>See the files.</p>\r\n--a--\r\n";
  // 1,843,200 bytes become 2,457,600 base64 characters and 64,674 bytes of line ends, about 2.5 MB
  // a part. Base64Lines ends with a CRLF, so the next boundary starts on a line of its own.
  for (int I = 0; I < 10; ++I)
    Source += "--m\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"file" +
              QByteArray::number(I) + ".bin\"\r\n\r\n" + Base64Lines(ZelkTest::RandomBytes(1800 * 1024, quint32(I)));
  return Source + "--m--\r\n";
}

size_t HeapInUse()
{
  // Counts blocks in use, so memory already freed but kept by the allocator does not show, as it
  // would in the resident size.
  return mallinfo2().uordblks;
}

void BM_MessageOpen25MBWith10Attachments(benchmark::State& State)
{
  const QByteArray Source = LargeMessage();
  TDB DB;  // never connected: the message is not stored
  TMessageList List(DB);
  double Peak = 0;
  for (auto _ : State)
  {
    const size_t Before = HeapInUse();
    size_t Most = 0;
    TMessage Message(&List, TZELKItem::TFromRow{});
    Message.SetSourceText(Source);
    Message.LoadAttachmentsFromMessage();
    Most = qMax(Most, HeapInUse());
    QList<QByteArray> Stripped;
    int Index = 0;
    // Works on the source of the same message, so it has to follow LoadAttachmentsFromMessage,
    // which needs the attachments still in it.
    DeleteAttachments(Message.GetSource().Lines(), Index, Stripped);
    Most = qMax(Most, HeapInUse());
    benchmark::DoNotOptimize(Stripped.size());
    if (Message.GetAttachments().Count() != 10)
      State.SkipWithError("the attachments were not found");
    // The higher of the two samples, less the level before the message, as a ratio: 50 MB for a
    // source of 25 MB gives 2.
    Peak = qMax(Peak, double(Most - Before) / double(Source.size()));
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * Source.size());
  State.counters["memory per source byte"] = Peak;
}
BENCHMARK(BM_MessageOpen25MBWith10Attachments)->Unit(benchmark::kMillisecond);

void BM_MessageHeaders10000(benchmark::State& State)
{
  std::vector<QByteArray> Sources;
  // The headers cover the harder cases: encoded words in two charsets and both encodings, a comma
  // inside a quoted name, an address group, and References beside In-Reply-To.
  for (int I = 0; I < 10000; ++I)
    Sources.push_back("Received: from a.example by b.example; Tue, 14 Mar 2023 10:00:00 +0100\r\n"
                      "From: =?utf-8?B?0JDQvdC90LAg0J/QtdGC0YDQvtCy0LA=?= <anna" +
                      QByteArray::number(I) +
                      "@example.ru>\r\n"
                      "To: Bob <bob@example.net>, \"Doe, Carl\" <carl@example.com>\r\n"
                      "Cc: team: d@example.com, e@example.com;\r\n"
                      "Subject: =?koi8-r?Q?=F0=D2=C9=D7=C5=D4?= number " +
                      QByteArray::number(I) +
                      "\r\n"
                      "Date: Tue, 14 Mar 2023 10:00:00 +0100\r\nMessage-ID: <m" +
                      QByteArray::number(I) +
                      "@x>\r\n"
                      "References: <a@x> <b@x>\r\nIn-Reply-To: <b@x>\r\nX-Priority: 1\r\n"
                      "Content-Type: text/plain; charset=koi8-r\r\n\r\nbody\r\n");
  TDB DB;
  TMessageList List(DB);
  for (auto _ : State)
    for (const QByteArray& Source : Sources)
    {
      TMessage Message(&List, TZELKItem::TFromRow{});
      Message.SetSourceText(Source);
      benchmark::DoNotOptimize(Message.GetSubject());
      benchmark::DoNotOptimize(Message.GetFrom());
      benchmark::DoNotOptimize(Message.GetRecipient());
      benchmark::DoNotOptimize(Message.GetCC());
      benchmark::DoNotOptimize(Message.GetThreadID());
      benchmark::DoNotOptimize(Message.GetPriority());
    }
  // The 10000 is the number of sources, so the rate shown is messages per second.
  State.SetItemsProcessed(int64_t(State.iterations()) * 10000);
}
BENCHMARK(BM_MessageHeaders10000)->Unit(benchmark::kMillisecond);
}
