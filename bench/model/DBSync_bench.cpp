#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "BenchVault.h"

#include <QElapsedTimer>
#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/exchange/DBSync.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/ContactList.h"

// Exporting a vault of 5,000 messages (each with a PDF of 3 kB attached) and 5,000 contacts
// into a new vault file, as the merge of two vaults does it; then the same export again, which
// finds everything paired. The counters give the second run's time and the process's peak
// resident memory during the first, which shows that handled messages do not stay in memory.
namespace
{
constexpr int MessageCount = 5000;
constexpr int ContactCount = 5000;

QByteArray MessageSource(int N)
{
  static const QByteArray Attachment = [] {
    const QByteArray Pdf = "%PDF-1.5\n" + QByteArray(3000, 'x') + "\n%%EOF\n";
    QByteArray Lines;
    const QByteArray Plain = Pdf.toBase64();
    for (qsizetype I = 0; I < Plain.size(); I += 76)
      Lines += Plain.mid(I, 76) + "\r\n";
    return Lines;
  }();
  const QByteArray Number = QByteArray::number(N);
  return "From: Sender " + Number + " <sender" + Number + "@x.org>\r\nTo: bob@y.org\r\nSubject: Report " + Number +
         "\r\nMessage-ID: <m" + Number + "@x.org>\r\nDate: Mon, 21 Jun 2021 09:00:00 +0000\r\n"
         "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\nContent-Type: text/plain\r\n\r\n"
         "Dear Bob,\r\nthe figures of week " + Number + " are attached.\r\n--mix\r\nContent-Type: application/pdf\r\n"
         "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"report" + Number +
         ".pdf\"\r\n\r\n" + Attachment + "--mix--\r\n";
}

// The source vault: the contacts in one store, the messages in the global folders' inbox.
void FillSource(TDatabase& DB)
{
  TContactList Contacts(DB);
  for (int I = 0; I < ContactCount; ++I)
  {
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, QStringLiteral("First%1").arg(I));
    Contact->SetFieldByID(ContactField::LastName, QStringLiteral("Last%1").arg(I));
    Contact->SetFieldByID(ContactField::Company, QStringLiteral("Company %1").arg(I % 97));
  }
  Contacts.Store(false);
  TMailAccountList Accounts(DB);
  TMailAccount* Global = Accounts.GetGlobalFolders();
  const int32_t Inbox = Global->GetSpecialFolders(mftInbox);
  TMessageList Messages(DB);
  DB.StartTransaction(1);
  for (int I = 0; I < MessageCount; ++I)
  {
    TMessage* Message = Messages.AddNew();
    Message->SetSourceText(MessageSource(I));
    Message->SetidAccount(TMailAccount::GlobalFoldersID);
    Message->SetidFolder(Inbox);
    Message->Store(true, true, true);
    Message->Reset();
  }
  DB.CommitTransaction(1);
}

void Export(TDatabase& Source, TDatabase& Target, benchmark::State& State)
{
  TDBSyncCounts Counts;
  Synchronization(Source, Target, DBSyncDirection::ToOther, ItemTypeBit(itContact) | ItemTypeBit(itMessage), false,
                  QString(), QString(), stZELKSync, Counts);
  if (Target.ReadFieldAsInteger(QStringLiteral("select count(*) from MessageView")) != MessageCount ||
      Target.ReadFieldAsInteger(QStringLiteral("select count(*) from ContactEditView")) != ContactCount)
    State.SkipWithError("not everything arrived");
}

void BM_DBSyncExport5000MessagesAnd5000Contacts(benchmark::State& State)
{
  TScopedAccessState AccessState;
  ZelkTest::TempDir Dir;
  TDatabase Source;
  CreateAndOpenBenchVault(Source, Dir.File(QStringLiteral("source.zelk")));
  FillSource(Source);
  int Round = 0;
  double Peak = 0;
  double Again = 0;
  double Growth = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    TDatabase Target;
    CreateAndOpenBenchVault(Target, Dir.File(QStringLiteral("target%1.zelk").arg(++Round)));
    // A vault made by the program has an id of its own; the template's copies share one.
    Target.ExecWriteSQL(1, QStringLiteral("update DBParams set ID=%1").arg(4711 + Round), false);
    ResetPeak();
    const double Before = StatusKB("VmRSS:");
    State.ResumeTiming();
    Export(Source, Target, State);
    State.PauseTiming();
    Peak = std::max(Peak, StatusKB("VmHWM:"));
    Growth = std::max(Growth, StatusKB("VmHWM:") - Before);
    QElapsedTimer Timer;
    Timer.start();
    Export(Source, Target, State);
    Again = std::max(Again, Timer.elapsed() / 1000.0);
    Target.Close();
    State.ResumeTiming();
  }
  State.counters["PeakRSS_MB"] = Peak / 1024;
  State.counters["ExportGrowth_MB"] = Growth / 1024;
  State.counters["RepeatedRun_s"] = Again;
}
BENCHMARK(BM_DBSyncExport5000MessagesAnd5000Contacts)->Unit(benchmark::kMillisecond)->Iterations(1);
}
