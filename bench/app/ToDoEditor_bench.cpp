#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <memory>
#include <stdexcept>

#include "app/calendar/ToDoDialog.h"
#include "foundation/db/DB.h"
#include "foundation/settings/Params.h"
#include "model/types/ContactList.h"
#include "model/types/Reminder.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

// The to-do editor in a vault with a master password, on a to-do with 50 sub-to-dos, five
// reminders and three assignees: opened until it is shown, to the end of its load path; and
// the attach of the window's own connection alone, which the opening includes.
namespace
{
constexpr int SubToDos = 50;
const QString Password = QStringLiteral("master");

struct TToDoVault
{
  ZelkTest::TempDir Dir;
  QString File;
  int64_t idToDo = 0;
};

const TToDoVault& Vault()
{
  static TToDoVault Made;
  if (Made.idToDo != 0)
    return Made;
  Made.File = Made.Dir.File("todos.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  Making.ChangePassword(Password, 0, kfHardened);
  QStringList Assignees;
  TContactList Contacts(Making);
  for (const char* Name : {"Ann Lee", "Bob Ray", "Cid Moe"})
  {
    TContact* Contact = Contacts.AddNew();
    Contact->SetFullName(QString::fromLatin1(Name));
    Contact->Store(false);
    Assignees << QString::number(Contact->GetidItem());
  }
  TToDoList ToDos(Making);
  TToDo* ToDo = ToDos.AddNew();
  ToDo->SetTitle(QStringLiteral("Move house"));
  ToDo->SetTextHTML(QStringLiteral("<p>Boxes, keys, the new address to everyone.</p>"));
  ToDo->SetStartTime(EncodeDateTime(2026, 3, 2, 9, 0, 0, 0));
  ToDo->SetDueDate(EncodeDateTime(2026, 3, 20, 17, 0, 0, 0));
  for (const int Hours : {1, 2, 24, 48, 96})
    ToDo->GetReminders().AddNew()->SetTime(EncodeDateTime(2026, 3, 2, 9, 0, 0, 0) - Hours / 24.0);
  ToDo->GetAssignees().SetText(Assignees.join(QStringLiteral("\r\n")));
  ToDo->Store(false);
  Made.idToDo = ToDo->GetidItem();
  for (int I = 0; I < SubToDos; ++I)
  {
    TToDo* Sub = ToDos.AddNew();
    Sub->SetTitle(QStringLiteral("Step %1").arg(I + 1));
    Sub->SetidParent(Made.idToDo);
    Sub->Store(false);
  }
  Making.Close();
  return Made;
}

void OpenVault(TDatabase& Database)
{
  QString Name = Vault().File;
  if (!Database.Open(Name, Password))
    throw std::runtime_error("the to-do benchmark vault does not open");
}

void ToDoEditorOpen(benchmark::State& State)
{
  Params::TScopedAllItemsEnabled AllItems;
  TDatabase Database;
  OpenVault(Database);
  TBenchHost Host(Database);
  TToDoDialogOpen Open;
  Open.idToDo = Vault().idToDo;
  for (auto _ : State)
  {
    auto Dialog = std::make_unique<TToDoDialog>(Host, Open);
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->show();
    QApplication::processEvents();
    State.PauseTiming();
    if (Dialog->ReminderRows().size() != 5 || Dialog->ToDo().GetAssignees().Count() != 3)
      State.SkipWithError("the editor shows other reminders or assignees than the to-do's");
    Dialog.reset();
    QApplication::processEvents();
    State.ResumeTiming();
  }
  Database.Close();
}
BENCHMARK(ToDoEditorOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

// The part of the opening that attaches the window's own connection and reads its first row.
void ToDoEditorOwnConnection(benchmark::State& State)
{
  TDatabase Database;
  OpenVault(Database);
  for (auto _ : State)
  {
    std::unique_ptr<TDB> Own = CreateDB(Database);
    benchmark::DoNotOptimize(Own->ReadFieldAsInteger(QStringLiteral("select count(*) from ToDos")));
  }
  Database.Close();
}
BENCHMARK(ToDoEditorOwnConnection)->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace
