// What strangers on the network cost a phone server (iPhone: argument 0, Android: 1), on
// loopback: pages from peers that never identify themselves, many peers at once, a page far
// over the bound, a half message held; and what the paired phone costs it with many items or a
// deep chain of password groups, page by page. Goals: the memory held stays under 150 MB above
// idle, each case ends within 2 s of its bound (the paired phone's: within 2 s), and a phone
// connects right after it (the "phone_after_ms" counter: how long that phone waited for the
// server to take it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include "BenchMemory.h"
#include "foundation/core/Clock.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/iphone/Bonjour.h"
#include "mobile/iphone/iPhoneServerExt.h"
#include "mobile/protocol/PhoneCipher.h"
#include "mobile/protocol/PhoneSession.h"
#include "phone/ScriptedAndroid.h"
#include "phone/ScriptedPhone.h"

namespace
{
const QString Master = QStringLiteral("bench phone master");

// A page of password entries just under the bound of an unidentified phone (64 KiB).
QByteArray StrangerPage()
{
  QByteArray page = "<command><type>11</type><id>1</id><passwords>";
  while (page.size() < 60 * 1024)
    page += "<password><recordId>r</recordId><title>4142434445464748</title></password>";
  return page + "</passwords></command>";
}

// Either server, started on a port of the system's choice, announcing nothing. It accepts any
// phone that announces itself, as an engine accepts its paired one, and asks it for its
// password entries at once.
class TServer
{
public:
  explicit TServer(bool Android)
  {
    if (Android)
    {
      FAndroid = std::make_unique<TAndroidServerExt>();
      FAndroid->SetAnnounceSender([](const QString&, const QByteArray&) {});
      FAndroid->SetPort(0);
      FAndroid->OnInfoReceived = [](TAndroidServer& server) {
        server.SetDeviceAccepted(true);
        auto& ext = static_cast<TAndroidServerExt&>(server);
        ext.SetMasterPassword(Master);
        ext.GetPasswordsInfo();
      };
      FAndroid->OnPasswordsReceived = [this](TAndroidServer&) { FPasswordsReceived = true; };
      FAndroid->Start(QStringLiteral("PAIRED"));
    }
    else
    {
      Bonjour::Unload();
      FiPhone = std::make_unique<TiPhoneServerExt>();
      FiPhone->SetPort(0);
      FiPhone->OnInfoReceived = [](TiPhoneServer& server) {
        server.SetDeviceAccepted(true);
        static_cast<TiPhoneServerExt&>(server).GetPasswords(Master);
      };
      FiPhone->OnPasswordsReceived = [this](TiPhoneServer&) { FPasswordsReceived = true; };
      FiPhone->Start();
    }
  }
  bool Android() const { return FAndroid != nullptr; }
  uint16_t Port() const { return FAndroid ? FAndroid->Port() : FiPhone->Port(); }
  bool ClientConnected() const { return FAndroid ? FAndroid->ClientConnected() : FiPhone->ClientConnected(); }
  // The phone's last password page has come and been read.
  bool PasswordsReceived() const { return FPasswordsReceived; }
  // The entries and groups the server holds.
  int ItemsHeld() const
  {
    return FAndroid ? FAndroid->PasswordsCount() + FAndroid->PassGroupsCount()
                    : FiPhone->PasswordsCount() + FiPhone->PassGroupsCount();
  }

private:
  std::unique_ptr<TAndroidServerExt> FAndroid;
  std::unique_ptr<TiPhoneServerExt> FiPhone;
  bool FPasswordsReceived = false;
};

void Pump(const std::function<bool()>& Done, int Milliseconds)
{
  QElapsedTimer timer;
  timer.start();
  while (!Done() && timer.elapsed() < Milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A phone that connects after the case: the milliseconds until the server took it.
double PhoneAfter(TServer& Server)
{
  Pump([&] { return !Server.ClientConnected(); }, 5000);
  QElapsedTimer timer;
  timer.start();
  QTcpSocket phone;
  phone.connectToHost(QStringLiteral("127.0.0.1"), Server.Port());
  Pump([&] { return Server.ClientConnected(); }, 5000);
  const double waited = Server.ClientConnected() ? static_cast<double>(timer.elapsed()) : -1;
  phone.abort();
  Pump([&] { return !Server.ClientConnected(); }, 2000);
  return waited;
}

// A peer that writes Bytes and stays until the server closes it; false when it was not closed
// within Milliseconds.
bool UntilClosed(uint16_t Port, const QByteArray& Bytes, int Milliseconds)
{
  QTcpSocket peer;
  peer.connectToHost(QStringLiteral("127.0.0.1"), Port);
  if (!peer.waitForConnected(2000))
    return false;
  peer.write(Bytes);
  QObject::connect(&peer, &QTcpSocket::readyRead, [&peer] { peer.readAll(); });
  Pump([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, Milliseconds);
  return peer.state() == QAbstractSocket::UnconnectedState;
}

// The server of a case, started with the memory it found, and the figures every case reports.
struct TCase
{
  explicit TCase(benchmark::State& state) : Server(state.range(0) == 1)
  {
    ResetPeak();
    IdleKB = StatusKB("VmRSS:");
  }
  void Report(benchmark::State& state)
  {
    state.counters["held_MB_above_idle"] = (StatusKB("VmHWM:") - IdleKB) / 1024.0;
    state.counters["phone_after_ms"] = PhoneAfter(Server);
  }

  TServer Server;
  double IdleKB = 0;
};

// Each case runs once and is timed by the clock on the wall: the server waits on sockets.
void Once(benchmark::internal::Benchmark* Case)
{
  Case->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

// Unidentified peers, one after another, each with a page just under the bound: the server
// refuses the page and closes. Argument 1: megabytes sent in all.
void BM_PhoneStrangerPages(benchmark::State& state)
{
  TCase run(state);
  const QByteArray page = StrangerPage();
  const int64_t peers = state.range(1) * 1024 * 1024 / page.size();
  int64_t refused = 0;
  for (auto _ : state)
    for (int64_t i = 0; i < peers; ++i)
      refused += UntilClosed(run.Server.Port(), page, 2000);
  state.SetBytesProcessed(state.iterations() * peers * page.size());
  state.counters["peers_closed"] = static_cast<double>(refused);
  run.Report(state);
}
BENCHMARK(BM_PhoneStrangerPages)
  ->ArgsProduct({{0, 1}, {300}})
  ->Apply(Once);

// Many peers at once, each with a page: the server takes one connection at a time and turns
// the others away. Argument 1: the peers.
void BM_PhoneManyConnections(benchmark::State& state)
{
  TCase run(state);
  const QByteArray page = StrangerPage();
  for (auto _ : state)
  {
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int64_t i = 0; i < state.range(1); ++i)
    {
      auto peer = std::make_unique<QTcpSocket>();
      peer->connectToHost(QStringLiteral("127.0.0.1"), run.Server.Port());
      QTcpSocket* raw = peer.get();
      QObject::connect(raw, &QTcpSocket::connected, [raw, &page] { raw->write(page); });
      QObject::connect(raw, &QTcpSocket::readyRead, [raw] { raw->readAll(); });
      peers.push_back(std::move(peer));
    }
    Pump(
      [&] {
        for (const auto& peer : peers)
          if (peer->state() != QAbstractSocket::UnconnectedState)
            return false;
        return true;
      },
      30000);
  }
  run.Report(state);
}
BENCHMARK(BM_PhoneManyConnections)
  ->ArgsProduct({{0, 1}, {200}})
  ->Apply(Once);

// One unidentified peer streams a page of 256 MiB, a mebibyte at a time as the socket takes
// it: the server closes it at the bound. The counters: the mebibytes the peer got to write.
void BM_PhoneOversizedPage(benchmark::State& state)
{
  TCase run(state);
  const QByteArray chunk(1024 * 1024, 'A');
  constexpr int64_t Total = 256LL * 1024 * 1024;
  for (auto _ : state)
  {
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), run.Server.Port());
    peer.waitForConnected(2000);
    int64_t written = peer.write("<command><type>11</type><id>1</id><passwords><password><title>");
    QElapsedTimer timer;
    timer.start();
    while (peer.state() == QAbstractSocket::ConnectedState && written < Total && timer.elapsed() < 20000)
    {
      if (peer.bytesToWrite() < chunk.size())
        written += peer.write(chunk);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Pump([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, 5000);
    state.counters["closed"] = peer.state() == QAbstractSocket::UnconnectedState;
    state.counters["MiB_written"] = static_cast<double>(written) / (1024 * 1024);
  }
  run.Report(state);
}
BENCHMARK(BM_PhoneOversizedPage)->DenseRange(0, 1)->Apply(Once);

// The paired phone's pages of password entries and groups, 500 items a page, the first with
// the check text; a group names the one made just before it as its parent.
QList<QByteArray> PasswordPages(bool Android, int Entries, int Groups)
{
  constexpr int PageSize = 500;
  QList<QByteArray> pages;
  const int items = Entries + Groups;
  for (int first = 0; first < items; first += PageSize)
  {
    const int last = std::min(items, first + PageSize);
    const bool more = last < items;
    QString groups, entries;
    for (int i = first; i < last; ++i)
    {
      if (i < Groups && Android)
        groups += QStringLiteral("<group><id>%1</id><name>Group %1</name><parentId>%2</parentId><passwordIDs/></group>")
                    .arg(i + 1)
                    .arg(i);
      else if (i < Groups)
        groups += QStringLiteral("<passwordGroup><recordId>g%1</recordId><title>%2</title>%3</passwordGroup>")
                    .arg(i)
                    .arg(PhoneCipher::Encrypt(Master, QStringLiteral("Group %1").arg(i)),
                         i == 0 ? QString() : QStringLiteral("<parentId>g%1</parentId>").arg(i - 1));
      else if (Android)
        entries +=
          QStringLiteral("<password><id>%1</id><lastModified>2020-01-01 00:00:00</lastModified></password>").arg(i + 1);
      else
        entries += QStringLiteral("<password><recordId>p%1</recordId><title>%2</title><password>%3</password>"
                                  "<updated><year>2020</year><month>1</month><day>1</day><hour>0</hour>"
                                  "<minute>0</minute><second>0</second></updated></password>")
                     .arg(i)
                     .arg(PhoneCipher::Encrypt(Master, QStringLiteral("Entry %1").arg(i)),
                          PhoneCipher::Encrypt(Master, QStringLiteral("secret%1").arg(i)));
    }
    QString page = QStringLiteral("<command><type>11</type><id>%1</id>").arg(more ? 1 : 0);
    if (first == 0)
      page += QStringLiteral("<checkText>%1</checkText>")
                .arg(PhoneCipher::Encrypt(Master, Android ? TAndroidServerExt::CheckText() : PhoneCipher::CheckText()));
    page += Android ? QStringLiteral("<groups>") + groups + QStringLiteral("</groups><passwords>") + entries +
                        QStringLiteral("</passwords>")
                    : QStringLiteral("<passwordGroups>") + groups + QStringLiteral("</passwordGroups><passwords>") +
                        entries + QStringLiteral("</passwords>");
    pages << (page + QStringLiteral("</command>")).toUtf8();
  }
  return pages;
}

// The paired phone announces itself and answers each request for its password entries with
// the next page; the milliseconds from its announcement until the server has read the last
// page, or -1 when it did not within a minute.
double PairedPhoneSends(TServer& Server, const QList<QByteArray>& Pages)
{
  QTcpSocket phone;
  phone.connectToHost(QStringLiteral("127.0.0.1"), Server.Port());
  if (!phone.waitForConnected(2000))
    return -1;
  qsizetype sent = 0;
  QByteArray said;
  QObject::connect(&phone, &QTcpSocket::readyRead, [&] {
    said += phone.readAll();
    for (qsizetype end = said.indexOf("</command>"); end >= 0; end = said.indexOf("</command>"))
    {
      const QByteArray message = said.left(end);
      said.remove(0, end + 10);
      if (message.contains("<type>12</type>") && sent < Pages.size())
        phone.write(Pages[sent++]);
    }
  });
  QElapsedTimer timer;
  timer.start();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  phone.write((Server.Android() ? ZelkTest::AndroidPhone::DeviceInfo(QStringLiteral("PAIRED"), 7, now)
                                : ZelkTest::TScriptedPhone::DeviceInfo(QStringLiteral("PAIRED"), now))
                .toUtf8());
  Pump([&] { return Server.PasswordsReceived() || phone.state() != QAbstractSocket::ConnectedState; }, 60000);
  const double elapsed = Server.PasswordsReceived() ? static_cast<double>(timer.elapsed()) : -1;
  phone.abort();
  return elapsed;
}

// The paired phone brings its password entries in pages of 500. Argument 1: the entries.
void BM_PhonePairedItems(benchmark::State& state)
{
  TCase run(state);
  const QList<QByteArray> pages = PasswordPages(state.range(0) == 1, static_cast<int>(state.range(1)), 0);
  for (auto _ : state)
  {
    const double milliseconds = PairedPhoneSends(run.Server, pages);
    state.counters["read_ms"] = milliseconds;
    state.counters["items_held"] = run.Server.ItemsHeld();
  }
  run.Report(state);
}
BENCHMARK(BM_PhonePairedItems)->ArgsProduct({{0, 1}, {1000, 10000, 80000}})->Apply(Once);

// The paired phone brings a chain of password groups, each the parent of the next, in pages of
// 500: the server puts them parents first. Argument 1: the depth of the chain.
void BM_PhoneGroupChain(benchmark::State& state)
{
  TCase run(state);
  const QList<QByteArray> pages = PasswordPages(state.range(0) == 1, 0, static_cast<int>(state.range(1)));
  for (auto _ : state)
  {
    const double milliseconds = PairedPhoneSends(run.Server, pages);
    state.counters["read_ms"] = milliseconds;
    state.counters["items_held"] = run.Server.ItemsHeld();
  }
  run.Report(state);
}
BENCHMARK(BM_PhoneGroupChain)->ArgsProduct({{0, 1}, {1000, 10000}})->Apply(Once);

// A clock that can be moved on, so that the 30 s rule for a silent peer is passed at once.
class TMovedClock : public IClock
{
public:
  TMovedClock() : FPrevious(SetClock(this)) {}
  ~TMovedClock() override { SetClock(FPrevious); }
  QDateTime CurrentDateTime() const override { return QDateTime::currentDateTime().addSecs(FOffset); }
  void Move(int Seconds)
  {
    FOffset += Seconds;
    Clock::NotifyMoved();
  }

private:
  IClock* FPrevious;
  int FOffset = 0;
};

// A peer holds half a message and stays silent: once the clock passes the idle limit the
// server drops it on its next tick (the figure), and the phone after it is taken.
void BM_PhoneHalfMessageHeld(benchmark::State& state)
{
  TMovedClock clock;
  TCase run(state);
  for (auto _ : state)
  {
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), run.Server.Port());
    peer.waitForConnected(2000);
    peer.write("<command><type>4</type><id>3</id><UUID>PAI");
    Pump([&] { return run.Server.ClientConnected(); }, 2000);
    Pump([] { return false; }, 100);
    clock.Move(TPhoneSession::UnidentifiedIdleSeconds + 1);
    QElapsedTimer timer;
    timer.start();
    Pump([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, 10000);
    state.counters["dropped_after_ms"] = static_cast<double>(timer.elapsed());
  }
  run.Report(state);
}
BENCHMARK(BM_PhoneHalfMessageHeld)->DenseRange(0, 1)->Apply(Once);
}
