/*
 * Compares the upload speed of the WebDAV client with that of a curl process against one shared
 * local server. Each run starts from an emptied server folder. The small-file case queues
 * in-memory buffers and polls until the client has no operation left, while the large case uploads
 * one buffer with an encryption password set. The curl cases write their source files to disk
 * before the clock starts. All four use wall time, since the work is shared with other threads and
 * processes.
 */
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "ApacheDavServer.h"
#include "TestSupport.h"
#include "foundation/net/WebDAV.h"

// Uploads to apache2's mod_dav on loopback through the transfer queue (2 workers, as the cloud
// sync runs it), beside the curl program sending the same bytes to the same server: many small
// files, and one large encrypted file. Counters: files/s or MB/s, and how far the process's peak
// memory rose during the run. The machine is loopback, so the server shares its cores: compare
// the medians of the repetitions.
namespace
{
constexpr int SmallFiles = 1000;
constexpr qsizetype SmallSize = 4096;
constexpr qsizetype LargeSize = 100 * 1024 * 1024;

// The server is constructed at the first call and shared by all benchmarks here, so its start
// falls into whichever one asks first.
ZelkTest::TApacheDavServer& Server()
{
  static ZelkTest::TApacheDavServer Instance;
  return Instance;
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark of the process that does not fall
// again. The difference of two readings therefore shows just the growth beyond the highest point
// reached before.
long PeakKilobytes()
{
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

// A fresh, empty folder on the server for one run.
QString FreshFolder(const QString& Name)
{
  const QString Path = Server().Root() + "/" + Name;
  QDir(Path).removeRecursively();
  QDir().mkpath(Path);
  // One hex digit for each of owner, user, group and others, with 7 for read, write and execute:
  // the server can store files here whichever account it runs under.
  QFile::setPermissions(Path, QFile::Permissions(0x7777));
  return Server().DavUrl(Name + "/");
}

void Connect(TWebDAV& Client, const QString& Url)
{
  Client.UserName = ZelkTest::TApacheDavServer::User();
  Client.Password = ZelkTest::TApacheDavServer::Password();
  Client.SetMaxThreads(2);
  Client.SetBaseURL(Url);
}

// One curl process sends the whole list: the braces are curl's own list syntax, so paths must hold
// no comma or brace. Url has to end in a slash, which makes curl append the local file name. With
// -f an HTTP error gives a non-zero exit code, and the wait ends after 600,000 ms, ten minutes;
// both skip the run with an error.
void CurlUpload(benchmark::State& State, const QStringList& Files, const QString& Url)
{
  QStringList Arguments{"-s", "-f", "-u", ZelkTest::TApacheDavServer::User() + ":" + ZelkTest::TApacheDavServer::Password(),
                        "-T", "{" + Files.join(',') + "}", Url};
  QProcess Curl;
  Curl.start("curl", Arguments);
  if (!Curl.waitForFinished(600000) || Curl.exitCode() != 0)
    State.SkipWithError(("curl failed: " + Curl.readAllStandardError()).constData());
}

void BM_WebDAVQueuedSmallUploads(benchmark::State& State)
{
  const QByteArray Data(SmallSize, 'q');
  for (auto _ : State)
  {
    // Emptying the folder is inside the timed loop here as in the curl runs, so both sides carry
    // its cost.
    const QString Url = FreshFolder("small");
    TWebDAV Client;
    Connect(Client, Url);
    TWDObject* Root = Client.GetRootObject();
    // The uploads get raw pointers to these buffers, so the vector must keep them alive until the
    // queue is drained below.
    std::vector<std::unique_ptr<QBuffer>> Streams;
    for (int I = 0; I < SmallFiles; ++I)
    {
      Streams.push_back(std::make_unique<QBuffer>());
      Streams.back()->setData(Data);
      Streams.back()->open(QIODevice::ReadOnly);
      Root->UploadNewFile(QString("f%1.bin").arg(I), Streams.back().get(), false);
    }
    // Nothing here sets this event, so each wait simply times out and serves as a pause between
    // two looks at the queue.
    TManualResetEvent Never;
    while (Client.UndoneOperationsCount() > 0)
      Never.Wait(5);
    // Looked at after the queue is empty, because an upload may fail long after it was queued.
    for (int I = 0; I < Root->GetChildsCount(); ++I)
      if (!Root->GetChild(I)->FErrorMessage.isEmpty())
        State.SkipWithError(Root->GetChild(I)->FErrorMessage.toUtf8().constData());
  }
  // A rate counter is divided by the elapsed time: 1000 files in 2 seconds show as 500 files/s.
  State.counters["files/s"] = benchmark::Counter(double(SmallFiles) * State.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WebDAVQueuedSmallUploads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CurlSmallUploads(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  QStringList Files;
  for (int I = 0; I < SmallFiles; ++I)
  {
    Files << Dir.File(QString("f%1.bin").arg(I));
    ZelkTest::WriteFile(Files.last(), QByteArray(SmallSize, 'q'));
  }
  for (auto _ : State)
    CurlUpload(State, Files, FreshFolder("small-curl"));
  State.counters["files/s"] = benchmark::Counter(double(SmallFiles) * State.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurlSmallUploads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WebDAVEncryptedLargeUpload(benchmark::State& State)
{
  QByteArray Data(LargeSize, Qt::Uninitialized);
  // Keeps the low byte of I * 7919 / 8, so neighbouring bytes differ: I = 1 gives 989, low byte
  // 221, and I = 2 gives 1979, low byte 187.
  for (qsizetype I = 0; I < Data.size(); ++I)
    Data[I] = char(I * 7919 >> 3);
  // Read after the source data is filled, so those 100 MiB are not counted as growth caused by the
  // upload.
  const long PeakBefore = PeakKilobytes();
  for (auto _ : State)
  {
    TWebDAV Client;
    Connect(Client, FreshFolder("large"));
    Client.SetEncryptionPassword("bench password");
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    Client.GetRootObject()->UploadNewFile("large.bin", &Stream, true);
  }
  State.counters["MB/s"] = benchmark::Counter(double(LargeSize) / 1e6 * State.iterations(), benchmark::Counter::kIsRate);
  // Growth as a share of the file size: 51,200 KB more at the peak is 52,428,800 bytes, which
  // gives 0.5 for this file.
  State.counters["growth/file"] = double(PeakKilobytes() - PeakBefore) * 1024 / double(LargeSize);
}
BENCHMARK(BM_WebDAVEncryptedLargeUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CurlLargeUpload(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  const QString File = Dir.File("large.bin");
  {
    // The array lives in its own scope and is freed before the timed loop; curl reads the bytes
    // from the file.
    QByteArray Data(LargeSize + 32, Qt::Uninitialized);
    for (qsizetype I = 0; I < Data.size(); ++I)
      Data[I] = char(I * 7919 >> 3);
    ZelkTest::WriteFile(File, Data);
  }
  for (auto _ : State)
    CurlUpload(State, {File}, FreshFolder("large-curl"));
  // Megabytes are counted as 1e6 bytes, so one upload counts as 104.86 MB, the same figure as in
  // the client's run.
  State.counters["MB/s"] = benchmark::Counter(double(LargeSize) / 1e6 * State.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurlLargeUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}
