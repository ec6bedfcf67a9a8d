#include <benchmark/benchmark.h>

#include "BenchVault.h"
#include "TestSupport.h"

#include <QTreeWidget>
#include <memory>
#include <stdexcept>

#include "app/calendar/RemindersForm.h"
#include "foundation/core/Clock.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/Reminder.h"
#include "model/types/ReminderQueue.h"
#include "model/types/TaskList.h"

// The reminders of a large vault: 1,000 events with 100 reminders each (100,000 rows), 50,000 of
// them with a row of the user (dismissed or snoozed): the vault's answer to "which reminder comes
// next", and 50 more reminders coming due at once, from the look that finds them to their rows
// in the window.
namespace
{
constexpr int EventCount = 1000;
constexpr int RemindersPerEvent = 100;
constexpr int UserRows = 50000;
constexpr int DueAtOnce = 50;

TDateTime Noon()
{
  return EncodeDateTime(2026, 3, 4, 12, 0, 0, 0);
}

struct TReminderVault
{
  ZelkTest::TempDir Dir;
  QString File;
};

const TReminderVault& LargeVault()
{
  static TReminderVault Made;
  if (!Made.File.isEmpty())
    return Made;
  Made.File = Made.Dir.File("reminders.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  TTaskList Events(Making);
  for (int I = 0; I < EventCount; ++I)
  {
    TTask* Event = Events.AddNew();
    Event->SetTitle(QStringLiteral("Event %1").arg(I));
    Event->SetStartTime(Noon() + 10 + I);
    Event->SetEndTime(Noon() + 10 + I + 1.0 / 24);
  }
  Events.Store(false, false);
  // The reminders of each event every hour before it, spread over the coming years; the user's
  // rows on every other one, half of them dismissed and half snoozed.
  Making.ExecSQLStrings(1,
                        QStringLiteral(R"(SET TERM ^ ;
execute block as
declare variable T bigint;
declare variable S timestamp;
declare variable J integer;
declare variable N bigint = 1;
begin
  for select idTask, StartTime from Tasks into :T, :S do
  begin
    J = 0;
    while (J < %1) do
    begin
      insert into Reminders (idReminder, idTask, ShowTime, SoundType, MessageType)
        values (:N, :T, dateadd(-(:J + 1) hour to :S), 0, 1);
      N = N + 1;
      J = J + 1;
    end
  end
end^
SET TERM ; ^
COMMIT;
insert into ReminderUserData (idReminder, ShowTime, Status, RemindIn)
  select first %2 idReminder, dateadd(5 minute to ShowTime), mod(idReminder, 4), 0 from Reminders
  where mod(idReminder, 2) = 0;
COMMIT;)")
                          .arg(RemindersPerEvent)
                          .arg(UserRows),
                        false);
  // The events of the day whose reminders are due at noon.
  TTaskList Today(Making);
  for (int I = 0; I < DueAtOnce; ++I)
  {
    TTask* Event = Today.AddNew();
    Event->SetTitle(QStringLiteral("Due now %1").arg(I));
    Event->SetLocation(QStringLiteral("Room %1").arg(I));
    Event->SetStartTime(Noon() + (I + 1) / (24.0 * 60));
    Event->SetEndTime(Noon() + 1.0 / 24);
    Event->GetReminders().AddNew()->SetTime(Noon() - I / (24.0 * 60));
  }
  Today.Store(false, false);
  if (Making.ReadFieldAsInt64(QStringLiteral("select count(*) from Reminders")) !=
        EventCount * RemindersPerEvent + DueAtOnce ||
      Making.ReadFieldAsInt64(QStringLiteral("select count(*) from ReminderUserData")) != UserRows)
    throw std::runtime_error("the reminders vault was not filled");
  return Made;
}

// The clock stands at noon while a vault is open.
class TNoonClock : public IClock
{
public:
  QDateTime CurrentDateTime() const override { return Noon().ToQDateTime(); }
};

struct TOpenVault
{
  TScopedAccessState AccessState;
  TNoonClock Clock;
  IClock* Before = SetClock(&Clock);
  TDatabase Database;
  explicit TOpenVault(const QString& File)
  {
    QString Name = File;
    if (!Database.Open(Name, QString()))
      throw std::runtime_error("the reminders vault does not open");
  }
  ~TOpenVault()
  {
    Database.Close();
    SetClock(Before);
  }
};

void BM_NextReminder(benchmark::State& State)
{
  TOpenVault Vault(LargeVault().File);
  for (auto _ : State)
  {
    TSQL& SQL = Vault.Database.ExecReadSQL(QStringLiteral("select IDREMINDER,SHOWTIME from NEXTREMINDER(3,4,0,1)"));
    benchmark::DoNotOptimize(SQL.Fields(0).AsInt64());
    SQL.Close();
  }
}
BENCHMARK(BM_NextReminder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Each round a new queue and window over the 50 events of the day whose reminders are due now;
// timed from the look to the filled window.
void BM_FiftyRemindersDueAtOnce(benchmark::State& State)
{
  TOpenVault Vault(LargeVault().File);
  int Rows = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    auto Queue = std::make_unique<TReminderQueue>(Vault.Database);
    auto Form = std::make_unique<TRemindersForm>(*Queue);
    State.ResumeTiming();
    Queue->Check();
    Form->Refresh(true);
    Rows = Form->List->topLevelItemCount();
    State.PauseTiming();
    Form.reset();
    Queue.reset();
    State.ResumeTiming();
  }
  if (Rows != DueAtOnce)
    State.SkipWithError("not every reminder came due");
}
BENCHMARK(BM_FiftyRemindersDueAtOnce)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}
