// An iPhone sync over a loopback connection: the first exchange that brings a phone's 1,000 or
// 10,000 entries into an empty vault, the second exchange of 10,000 paired entries with nothing
// changed (goal: at most 1 s of desktop time), and the first push of 2,000 new entries to a
// phone that has none. The phone's side is a small scripted client in this file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <functional>
#include <sys/resource.h>

#include "BenchVault.h"
#include "PhoneFirstRun.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/PhoneCipher.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"

namespace
{
// The profile and the scripted phone must share UUID and Master: the phone announces itself with
// the first and encrypts its check text and entry fields with the second, and TBenchProfile stores
// both on the desktop's side.
const QString UUID = QStringLiteral("BENCH-PHONE");
const QString Master = QStringLiteral("bench phone master");
constexpr int PageSize = 500;

// The phone: answers password requests with its entries page by page and confirms pushes.
class TBenchPhone
{
public:
  explicit TBenchPhone(int Entries) : FEntries(Entries)
  {
    QObject::connect(&FSocket, &QTcpSocket::readyRead, &FSocket, [this] { Read(); });
  }

  // Runs one exchange from the phone's side. After the phone's information is sent, the desktop
  // leads: Read and Answer react to its messages while events are processed, until FDone is set or
  // ten minutes pass. A failed connection or a timeout gives false.
  bool Exchange(uint16_t Port)
  {
    // Both resets are needed to use the phone again: a stale FDone would end the wait at once, and
    // a stale FPage would skip the entries and the check text of the first page.
    FDone = false;
    FPage = 0;
    FSocket.connectToHost(QStringLiteral("127.0.0.1"), Port);
    if (!FSocket.waitForConnected(5000))
      return false;
    // The phone's clock is a constant, equal to the updated time of its entries, so each exchange
    // sends the same information.
    FSocket.write(QStringLiteral("<command><type>4</type><id>3</id><UUID>%1</UUID><syncVersion>3</syncVersion>"
                                 "<NOW><hour>0</hour><minute>0</minute><second>0</second><day>1</day><month>1</month>"
                                 "<year>2020</year></NOW></command>")
                    .arg(UUID)
                    .toUtf8());
    QElapsedTimer limit;
    limit.start();
    while (!FDone && limit.elapsed() < 600000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    FSocket.disconnectFromHost();
    if (FSocket.state() != QAbstractSocket::UnconnectedState)
      FSocket.waitForDisconnected(2000);
    QCoreApplication::processEvents();
    return FDone;
  }

private:
  // Each call returns the next page and moves FPage on, so it must be called once per request.
  // With 1,200 entries the pages hold 0 to 499, 500 to 999 and 1000 to 1199. A phone without
  // entries still sends one empty page with the check text.
  QString Page()
  {
    const int first = FPage * PageSize, last = std::min(FEntries, first + PageSize);
    const bool more = last < FEntries;
    // Id 1 announces that more pages follow and 0 marks the last one; for 1,200 entries the ids
    // are 1, 1 and 0.
    QString text = QStringLiteral("<command><type>11</type><id>%1</id>").arg(more ? 1 : 0);
    if (FPage == 0)
      text += QStringLiteral("<count>%1</count><checkText>%2</checkText>")
                .arg(FEntries)
                .arg(PhoneCipher::Encrypt(Master, PhoneCipher::CheckText()));
    text += QStringLiteral("<passwords>");
    // The texts follow the same pattern as those of AddEntries with the prefix "Entry", so entry 7
    // is "Entry 7", user7 and secret7 on both sides and can be paired. Changing one side alone
    // would break that.
    for (int i = first; i < last; ++i)
      text += QStringLiteral("<password><recordId>p%1</recordId><title>%2</title><username>%3</username>"
                             "<password>%4</password><updated><year>2020</year><month>1</month><day>1</day>"
                             "<hour>0</hour><minute>0</minute><second>0</second></updated></password>")
                .arg(i)
                .arg(PhoneCipher::Encrypt(Master, QStringLiteral("Entry %1").arg(i)),
                     PhoneCipher::Encrypt(Master, QStringLiteral("user%1").arg(i)),
                     PhoneCipher::Encrypt(Master, QStringLiteral("secret%1").arg(i)));
    ++FPage;
    return text + QStringLiteral("</passwords></command>");
  }

  // Type 12 asks for a page, type 13 is a push to confirm, and type 4 with id 2 ends the exchange.
  // Other messages get no answer.
  void Answer(const QString& message)
  {
    if (message.contains(QStringLiteral("<type>12</type>")))
      FSocket.write(Page().toUtf8());
    else if (message.contains(QStringLiteral("<type>13</type>")))
    {
      QString text = QStringLiteral("<command><type>13</type><id>0</id><statuses>");
      for (qsizetype at = message.indexOf(QStringLiteral("<opNum>")); at >= 0;
           at = message.indexOf(QStringLiteral("<opNum>"), at + 1))
      {
        // The opening tag has 7 characters. Each operation is confirmed with code 0 and a record
        // id made from its number, so operation 3 becomes n3; the letter n keeps these ids apart
        // from the p ids of the phone's own entries.
        const qsizetype start = at + 7;
        const QString opNum = message.mid(start, message.indexOf(u'<', start) - start);
        text += QStringLiteral("<status><opNum>%1</opNum><code>0</code><recordId>n%1</recordId></status>").arg(opNum);
      }
      FSocket.write((text + QStringLiteral("</statuses></command>")).toUtf8());
    }
    else if (message.contains(QStringLiteral("<type>4</type>")) && message.contains(QStringLiteral("<id>2</id>")))
      FDone = true;
  }

  // A read may end in the middle of a message or hold several, so bytes wait in FBuffer until a
  // closing command tag arrives. Only whole messages are decoded, which keeps split UTF-8
  // characters intact.
  void Read()
  {
    FBuffer += FSocket.readAll();
    const QByteArray end = QByteArrayLiteral("</command>");
    for (qsizetype at = FBuffer.indexOf(end); at >= 0; at = FBuffer.indexOf(end))
    {
      const QString message = QString::fromUtf8(FBuffer.left(at + end.size()));
      FBuffer.remove(0, at + end.size());
      Answer(message);
    }
  }

  QTcpSocket FSocket;
  QByteArray FBuffer;
  const int FEntries;
  int FPage = 0;
  bool FDone = false;
};

// Keeps the profile list and a pointer to its one profile together. The sync is given that
// profile, so this object must outlive the sync; the benchmarks declare it first.
struct TBenchProfile
{
  explicit TBenchProfile(TDatabase& DB) : List(DB)
  {
    Param = List.AddNew();
    Param->SetSyncType(stiPhone);
    Param->SetItemTypes(ItemTypeBit(itPassEntry));
    Param->FParams.SetValue(TiPhoneSync::DeviceIDKey, UUID);
    Param->FParams.SetValue(TiPhoneSync::PortKey, QStringLiteral("0"));
    Param->FParams.SetValue(TiPhoneSync::ConfirmationKey, QStringLiteral("1"));
    List.Store(false);
    TiPhoneSync::StoreMasterPass(*Param, Master);
  }
  TThreadParamList List;
  TThreadParam* Param;
};

// Fills the vault with numbered entries and stores them in one call at the end. The prefix decides
// whether they equal the phone's entries ("Entry") or are new to it ("Desk").
void AddEntries(TDatabase& DB, int Count, const QString& Prefix)
{
  TPassEntryList entries(DB);
  for (int i = 0; i < Count; ++i)
  {
    TPassEntry* entry = entries.AddNew();
    entry->SetFieldByID(801, QStringLiteral("%1 %2").arg(Prefix).arg(i));
    entry->SetFieldByID(802, QStringLiteral("user%1").arg(i));
    entry->SetFieldByID(803, QStringLiteral("secret%1").arg(i));
  }
  entries.Store(false);
}

void ReportMemory(benchmark::State& state)
{
  // The figure is the peak of the whole process, setup included. Linux reports it in KiB, so
  // dividing by 1024 gives MiB.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_iPhoneSyncSecondExchange10000(benchmark::State& state)
{
  QTemporaryDir dir;
  TDatabase database;
  CreateAndOpenBenchVault(database, dir.filePath(QStringLiteral("bench.zelk")));
  // The vault and the phone start with equal entries, so the untimed first exchange has pairs to
  // record instead of entries to bring in.
  AddEntries(database, 10000, QStringLiteral("Entry"));
  TBenchProfile profile(database);
  TiPhoneSync sync(database, *profile.Param, nullptr);
  TBenchPhone phone(10000);
  // The first exchange pairs the equal entries; the timed ones find nothing changed.
  if (!phone.Exchange(sync.Server().Port()))
  {
    state.SkipWithError("the first exchange did not end");
    return;
  }
  for (auto _ : state)
    if (!phone.Exchange(sync.Server().Port()))
      state.SkipWithError("the exchange did not end");
  ReportMemory(state);
}
BENCHMARK(BM_iPhoneSyncSecondExchange10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first exchange of a phone with the argument's entries and an empty vault: its pages
// read, the entries stored and recorded. Each iteration starts from a new vault, which is not
// timed.
void BM_iPhoneSyncFirstRun(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  MeasurePhoneFirstRuns(state, count, [count](TDatabase& database) {
    // The returned function must be copyable and must keep all three objects alive until it has
    // run, hence the shared pointers. The profile is captured because the sync refers to it.
    auto profile = std::make_shared<TBenchProfile>(database);
    auto sync = std::make_shared<TiPhoneSync>(database, *profile->Param, nullptr);
    auto phone = std::make_shared<TBenchPhone>(count);
    return std::function<bool()>([profile, sync, phone] { return phone->Exchange(sync->Server().Port()); });
  });
}
BENCHMARK(BM_iPhoneSyncFirstRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_iPhoneSyncFirstPush2000(benchmark::State& state)
{
  for (auto _ : state)
  {
    // Every iteration needs a fresh vault and phone, since entries pushed once are no longer new.
    // Pausing keeps the creation of the vault and its 2,000 entries out of the time.
    state.PauseTiming();
    QTemporaryDir dir;
    TDatabase database;
    CreateAndOpenBenchVault(database, dir.filePath(QStringLiteral("bench.zelk")));
    AddEntries(database, 2000, QStringLiteral("Desk"));
    TBenchProfile profile(database);
    TiPhoneSync sync(database, *profile.Param, nullptr);
    TBenchPhone phone(0);
    state.ResumeTiming();
    if (!phone.Exchange(sync.Server().Port()))
      state.SkipWithError("the exchange did not end");
  }
  ReportMemory(state);
}
BENCHMARK(BM_iPhoneSyncFirstPush2000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
