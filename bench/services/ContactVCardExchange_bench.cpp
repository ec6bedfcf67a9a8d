#include <benchmark/benchmark.h>

#include "BenchChild.h"
#include "BenchMemory.h"
#include "BenchVault.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "TestSupport.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "model/exchange/ContactDuplicates.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "services/vcard/ContactVCardExchange.h"

// A ".vcf" file of 10,000 cards (name, two phones, two e-mails, an address, a company and a note)
// imported into a new vault: without dates (argument 0), one card in five with a birthday (1), every
// card with one (2), each birthday storing its series of yearly events as any contact's does. The
// import runs in a process of its own (BenchChild.h), so that its peak resident memory is its own,
// and reports the longest its window would go without being served (frozen_ms).
// Beside it: the duplicate check of 10,000 imported contacts against 10,000 stored ones, and the
// export of 10,000 contacts into one file.
namespace
{
constexpr int CardCount = 10000;

QByteArray MakeCards(int Count, int DatedEvery)
{
  QString Text;
  for (int I = 0; I < Count; ++I)
  {
    Text += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-%1\r\nFN:Anna%1 Berg%2\r\nN:Berg%2;Anna%1;;;\r\n"
                           "TEL;TYPE=CELL:+41 79 %3\r\nTEL;TYPE=WORK:+41 44 %3\r\n"
                           "EMAIL;TYPE=HOME:anna%1@example.org\r\nEMAIL;TYPE=WORK:anna%1@work.example\r\n"
                           "ADR;TYPE=HOME:;;Main Street %1;Zurich;ZH;8000;Switzerland\r\nORG:Company %4\r\n"
                           "NOTE:First line\\nsecond line %1\r\n")
              .arg(I)
              .arg(I % 97)
              .arg(1000000 + I)
              .arg(I % 300);
    if (DatedEvery > 0 && I % DatedEvery == 0)
      Text += QStringLiteral("BDAY:%1-%2-%3\r\n")
                .arg(1950 + I % 50)
                .arg(1 + I % 12, 2, 10, QChar(u'0'))
                .arg(1 + I % 28, 2, 10, QChar(u'0'));
    Text += QStringLiteral("END:VCARD\r\n");
  }
  return Text.toUtf8();
}

// The import as its window sees it: the window handles its messages (keys, Cancel, paints) at
// each of the status calls below made on its thread, and at the import's end. The longest stretch without one is
// how long the window stays frozen at worst.
class TFrozenStretches : public IStatusDisplay
{
public:
  TFrozenStretches()
  {
    FTimer.start();
    SetStatusDisplay(this);
  }
  ~TFrozenStretches() override { SetStatusDisplay(nullptr); }
  TFrozenStretches(const TFrozenStretches&) = delete;
  TFrozenStretches& operator=(const TFrozenStretches&) = delete;

  void ShowText(const QString&, const QString&, bool) override { Handled(); }
  void ShowSteps(const QString&, int, bool) override { Handled(); }
  void ShowTextAfter(int, const QString&, const QString&, bool) override { Handled(); }
  void Pulse() override { Handled(); }
  void Text(const QString&) override { Handled(); }
  void NextStep() override { Handled(); }
  void Progress(int, int) override { Handled(); }
  // The longest stretch so far, in ms, the end counted.
  double Longest()
  {
    Handled();
    return FLongest / 1e6;
  }

private:
  void Handled()
  {
    // Only the window's thread serves the window.
    if (QThread::currentThread() != FThread)
      return;
    const qint64 Now = FTimer.nsecsElapsed();
    FLongest = std::max(FLongest, Now - FLast);
    FLast = Now;
  }

  QThread* const FThread = QThread::currentThread();
  QElapsedTimer FTimer;
  qint64 FLast = 0;
  qint64 FLongest = 0;
};

// In a process of its own: a new vault (the second argument) and the import of the file (the
// first) into it. Answers the contacts stored, the peak resident memory in kB, the import's
// milliseconds and its longest stretch without a status call.
[[maybe_unused]] const bool ImportChildRegistered =
  RegisterBenchChild("ImportContactsVCard", [](const QStringList& Args) -> QByteArray {
    TDatabase Database;
    CreateAndOpenBenchVault(Database, Args.value(1));
    QElapsedTimer Timer;
    Timer.start();
    TFrozenStretches Frozen;
    const int Stored = ImportContactsVCard(Database, Args.value(0), {}).Stored;
    const double Longest = Frozen.Longest();
    const qint64 Elapsed = Timer.elapsed();
    const double Peak = StatusKB("VmHWM:");
    Database.Close();
    return QByteArray::number(Stored) + ' ' + QByteArray::number(Peak) + ' ' + QByteArray::number(Elapsed) + ' ' +
           QByteArray::number(Longest);
  });

void BM_ImportVCards10000(benchmark::State& State)
{
  const int DatedEvery = State.range(0) == 0 ? 0 : State.range(0) == 1 ? 5 : 1;
  ZelkTest::TempDir Dir;
  const QString File = Dir.File(QStringLiteral("cards.vcf"));
  ZelkTest::WriteFile(File, MakeCards(CardCount, DatedEvery));
  int Round = 0;
  double Peak = 0;
  double Frozen = 0;
  for (auto _ : State)
  {
    const QString Vault = Dir.File(QStringLiteral("child%1.zelk").arg(++Round));
    const QList<QByteArray> Answer = RunBenchChild("ImportContactsVCard", {File, Vault}).split(' ');
    if (Answer.size() != 4 || Answer[0].toInt() != CardCount)
    {
      State.SkipWithError("not every card was imported");
      break;
    }
    Peak = std::max(Peak, Answer[1].toDouble());
    Frozen = std::max(Frozen, Answer[3].toDouble());
    State.SetIterationTime(Answer[2].toDouble() / 1000);
    QFile::remove(Vault);
  }
  State.counters["PeakRSS_MB"] = Peak / 1024;
  State.counters["frozen_ms"] = Frozen;
}
BENCHMARK(BM_ImportVCards10000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void FillContacts(TContactList& List, int Offset)
{
  for (int I = 0; I < CardCount; ++I)
  {
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, QStringLiteral("Anna%1").arg(I + Offset));
    Contact->SetFieldByID(ContactField::LastName, QStringLiteral("Berg%1").arg((I + Offset) % 97));
    Contact->SetFieldByID(ContactField::Company, QStringLiteral("Company %1").arg((I + Offset) % 300));
    Contact->SetFieldByID(3, QStringLiteral("+41 79 %1").arg(1000000 + I));
  }
}

// Half of the imported contacts name stored ones.
void BM_ContactDuplicates10000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("dupes.zelk")));
  TContactList Imported(Database), Stored(Database);
  FillContacts(Imported, CardCount / 2);
  FillContacts(Stored, 0);
  int Pairs = 0;
  for (auto _ : State)
    Pairs = FindContactDuplicates(Imported, Stored).Count();
  State.counters["Pairs"] = Pairs;
}
BENCHMARK(BM_ContactDuplicates10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportVCards10000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("export.zelk")));
  ImportContactsVCard(Database, [&] {
    const QString File = Dir.File(QStringLiteral("cards.vcf"));
    ZelkTest::WriteFile(File, MakeCards(CardCount, 5));
    return File;
  }(), {});
  TContactList Contacts(Database);
  Contacts.LoadAll();
  for (auto _ : State)
    benchmark::DoNotOptimize(ExportContactsVCard(Contacts, Dir.File(QStringLiteral("out.vcf"))));
}
BENCHMARK(BM_ExportVCards10000)->Unit(benchmark::kMillisecond)->Iterations(3);
}
