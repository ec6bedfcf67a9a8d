#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <memory>
#include <stdexcept>

#include "app/calendar/ToDoDialog.h"
#include "controls/MyTimeCombo.h"
#include "controls/TagEditFrame.h"
#include "foundation/db/DB.h"
#include "foundation/settings/Params.h"
#include "model/types/ContactList.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/TaskField.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "relations/dialogs/FieldsGrid.h"

// The to-do editor in a vault with a master password, on a to-do with 50 sub-to-dos, five
// reminders, three assignees, ten custom fields and 20 participants: opened until it is shown,
// to the end of its load path; the attach of the window's own connection alone, which the
// opening includes; the whole save with the participants on screen, and the one store of the
// to-do with those it loaded that the save includes.
namespace
{
constexpr int SubToDos = 50;
constexpr int CustomFields = 10;
constexpr int Participants = 20;
const QString Password = QStringLiteral("master");

struct TToDoVault
{
  ZelkTest::TempDir Dir;
  QString File;
  int64_t idToDo = 0;
};

// With fields: the to-do has a value in each of ten custom fields and 20 participants.
const TToDoVault& Vault(bool withFields = false)
{
  static TToDoVault Plain, Full;
  TToDoVault& Made = withFields ? Full : Plain;
  if (Made.idToDo != 0)
    return Made;
  Made.File = Made.Dir.File("todos.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  if (withFields)
  {
    TTaskFieldList Fields(Making, itToDo);
    for (int I = 0; I < CustomFields; ++I)
      Fields.AddNewField(QStringLiteral("Field %1").arg(I + 1));
    Fields.Store(false);
  }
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
  if (withFields)
  {
    TTaskFieldList& Fields = ToDos.GetFields();
    for (int I = 0; I < Fields.EnabledCount(); ++I)
      ToDo->SetFieldByIDHTML(Fields.Items(I)->GetidField(), QStringLiteral("Value %1").arg(I + 1));
    for (int I = 0; I < Participants; ++I)
    {
      TParticipant* Guest = ToDo->GetParticipants().AddNew();
      Guest->SetName(QStringLiteral("Guest %1").arg(I + 1));
      Guest->SetEmail(QStringLiteral("guest%1@example.org").arg(I + 1));
    }
  }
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

void OpenVault(TDatabase& Database, bool withFields = false)
{
  QString Name = Vault(withFields).File;
  if (!Database.Open(Name, Password))
    throw std::runtime_error("the to-do benchmark vault does not open");
}

void ToDoEditorOpen(benchmark::State& State)
{
  Params::TScopedAllItemsEnabled AllItems;
  TDatabase Database;
  OpenVault(Database, true);
  TBenchHost Host(Database);
  TToDoDialogOpen Open;
  Open.idToDo = Vault(true).idToDo;
  for (auto _ : State)
  {
    auto Dialog = std::make_unique<TToDoDialog>(Host, Open);
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->show();
    QApplication::processEvents();
    State.PauseTiming();
    if (Dialog->ReminderRows().size() != 5 || Dialog->ToDo().GetAssignees().Count() != 3 ||
        Dialog->UserFieldsSG->FieldRowCount() != CustomFields)
      State.SkipWithError("the editor shows other reminders, assignees or fields than the to-do's");
    Dialog.reset();
    QApplication::processEvents();
    State.ResumeTiming();
  }
  Database.Close();
}
BENCHMARK(ToDoEditorOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

// The save of a to-do whose title, a custom field and a reminder changed: the window's values
// taken, the fields' values, one store of the to-do with its sub-to-dos in one transaction.
void ToDoEditorSave(benchmark::State& State)
{
  Params::TScopedAllItemsEnabled AllItems;
  TDatabase Database;
  OpenVault(Database, true);
  TBenchHost Host(Database);
  TToDoDialogOpen Open;
  Open.idToDo = Vault(true).idToDo;
  int Round = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    auto Dialog = std::make_unique<TToDoDialog>(Host, Open);
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->show();
    QApplication::processEvents();
    if (Dialog->UserFieldsSG->FieldRowCount() != CustomFields ||
        Dialog->ToDo().GetParticipants().Count() != Participants)
      State.SkipWithError("the editor shows other fields or participants than the to-do's");
    ++Round;
    Dialog->TitleEd->SetText(QStringLiteral("Move house %1").arg(Round));
    Dialog->UserFieldsSG->SetValue(0, QStringLiteral("Round %1").arg(Round));
    Dialog->TimeDTP->SetTime(EncodeDateTime(2026, 3, 2, 9, Round % 60, 0, 0));
    Dialog->TimeDTPChange();
    State.ResumeTiming();
    if (!Dialog->OKBtnClick())
      State.SkipWithError("the to-do was not saved");
    State.PauseTiming();
    Dialog.reset();
    QApplication::processEvents();
    State.ResumeTiming();
  }
  Database.Close();
}
BENCHMARK(ToDoEditorSave)->Unit(benchmark::kMillisecond)->Iterations(20);

// The one store the save ends with, alone: the to-do with its sub-to-dos and field definitions,
// its title changed.
void ToDoEditorSaveStore(benchmark::State& State)
{
  TDatabase Database;
  OpenVault(Database, true);
  std::unique_ptr<TDB> Own = CreateDB(Database);
  const int64_t id = Vault(true).idToDo;
  int Round = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    TToDoList ToDos(*Own);
    ToDos.Load(QString::number(id));
    ToDos.LoadChilds(id, 0, true);
    TToDo* ToDo = ToDos.Items(0);
    ToDo->GetParticipants();
    ToDo->SetTitle(QStringLiteral("Move house %1").arg(++Round));
    ToDo->GetReminders().Items(0)->SetTime(EncodeDateTime(2026, 3, 2, 8, Round % 60, 0, 0));
    State.ResumeTiming();
    ToDos.Store(false);
  }
  Own.reset();
  Database.Close();
}
BENCHMARK(ToDoEditorSaveStore)->Unit(benchmark::kMillisecond)->Iterations(20);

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
