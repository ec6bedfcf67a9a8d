#include <benchmark/benchmark.h>

#include "BenchModuleHost.h"
#include "BenchVault.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <memory>
#include <stdexcept>

#include "app/calendar/ToDosForm.h"
#include "foundation/ui/NodeTree.h"
#include "model/types/ToDoList.h"
#include "model/views/ToDoView.h"

// The to-do view over a vault of 10,000 to-dos in 50 lists, three levels deep (each to-do of
// the top level has three sub-to-dos with two each): the largest list (2,000 to-dos) brought
// up from a small one and painted, one to-do ticked and cleared, and one keystroke of a find.
namespace
{
constexpr int ListCount = 50;
constexpr int LargestList = 2000;
constexpr int AllToDos = 10000;

struct TToDoVault
{
  ZelkTest::TempDir Dir;
  QString File;
  int32_t Largest = 0;
  int32_t Small = 0;
};

const TToDoVault& Vault()
{
  static TToDoVault Made;
  if (!Made.File.isEmpty())
    return Made;
  Made.File = Made.Dir.File("todos.zelk");
  TDatabase Making;
  CreateAndOpenBenchVault(Making, Made.File);
  TToDoListInfoList Lists(Making);
  std::vector<int32_t> IDs;
  for (int L = 0; L < ListCount; ++L)
  {
    TTreeInfo* List = Lists.AddNew();
    List->SetName(QStringLiteral("List %1").arg(L));
    List->Store(false);
    IDs.push_back(static_cast<int32_t>(List->GetidItem()));
  }
  Made.Largest = IDs[0];
  Made.Small = IDs[1];
  TToDoList ToDos(Making);
  const int Others = (AllToDos - LargestList) / (ListCount - 1);
  for (int L = 0; L < ListCount; ++L)
  {
    // The last list takes what the division leaves.
    const int Count = L == 0 ? LargestList : L < ListCount - 1 ? Others : AllToDos - LargestList - Others * (L - 1);
    TToDo* Top = nullptr;
    TToDo* Middle = nullptr;
    for (int I = 0; I < Count; ++I)
    {
      TToDo* ToDo = ToDos.AddNew();
      ToDo->SetTitle(QStringLiteral("Task %1 of list %2").arg(I).arg(L));
      ToDo->SetidList(IDs[L]);
      if (I % 4 == 1)
        ToDo->SetDueDate(EncodeDate(2026, 1 + I % 12, 1 + I % 28));
      // Per ten: one on top, three under it, two under each of those.
      const int Place = I % 10;
      if (Place == 0)
        Top = ToDo;
      else if (Place == 1 || Place == 4 || Place == 7)
      {
        ToDo->SetidParent(Top->GetidItem());
        Middle = ToDo;
      }
      else
        ToDo->SetidParent(Middle->GetidItem());
    }
  }
  ToDos.Store(false);
  Making.Close();
  return Made;
}

// The view on the vault, shown at 1200 x 800 on a small list in tree mode.
struct TShownToDos
{
  TShownToDos() : Host(Open())
  {
    Form = std::make_unique<TToDosForm>(Host);
    Form->resize(1200, 800);
    Form->show();
    Form->SetTreeMode(true);
    Form->ShowList(Vault().Small);
    QApplication::processEvents();
  }
  ~TShownToDos()
  {
    Form.reset();
    Database.Close();
  }
  TDatabase& Open()
  {
    QString Name = Vault().File;
    if (!Database.Open(Name, QString()))
      throw std::runtime_error("the to-do benchmark vault does not open");
    return Database;
  }
  TDatabase Database;
  TBenchHost Host;
  std::unique_ptr<TToDosForm> Form;
};

void Painted(QWidget* Widget)
{
  Widget->repaint();
  QApplication::processEvents();
}

void ToDosViewLargestList(benchmark::State& State)
{
  TShownToDos View;
  for (auto _ : State)
  {
    View.Form->ShowList(Vault().Largest);
    Painted(View.Form->ToDosVT);
    State.PauseTiming();
    View.Form->ShowList(Vault().Small);
    QApplication::processEvents();
    State.ResumeTiming();
  }
  if (View.Form->ToDos().Count() != AllToDos)
    State.SkipWithError("the view holds another number of to-dos than the vault");
}
BENCHMARK(ToDosViewLargestList)->Unit(benchmark::kMillisecond)->Iterations(20);

// A sub-to-do of the second level in the largest list, ticked and cleared in turn.
void ToDosViewTickOne(benchmark::State& State)
{
  TShownToDos View;
  View.Form->ShowList(Vault().Largest);
  QApplication::processEvents();
  TToDo* Leaf = nullptr;
  for (int I = 0; I < View.Form->ToDos().Count() && !Leaf; ++I)
    if (View.Form->ToDos().Items(I)->GetidList() == Vault().Largest && View.Form->ToDos().Items(I)->GetLevel() == 2)
      Leaf = View.Form->ToDos().Items(I);
  if (!Leaf)
  {
    State.SkipWithError("no sub-to-do of the second level");
    return;
  }
  bool Tick = true;
  for (auto _ : State)
  {
    View.Form->SetCompleted(*Leaf, Tick);
    Painted(View.Form->ToDosVT);
    Tick = !Tick;
  }
}
BENCHMARK(ToDosViewTickOne)->Unit(benchmark::kMillisecond)->Iterations(20);

void ToDosViewFindKeystroke(benchmark::State& State)
{
  TShownToDos View;
  View.Form->ShowList(Vault().Largest);
  View.Form->FindCB->setText(QStringLiteral("Task 12"));
  QApplication::processEvents();
  bool Longer = true;
  for (auto _ : State)
  {
    View.Form->FindCB->setText(Longer ? QStringLiteral("Task 123") : QStringLiteral("Task 12"));
    Painted(View.Form->ToDosVT);
    Longer = !Longer;
  }
}
BENCHMARK(ToDosViewFindKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace
