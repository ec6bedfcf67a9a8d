#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <map>
#include <memory>
#include <random>

#include "TestSupport.h"
#include "app/passwords/PasswordsForm.h"
#include "controls/SearchEdit.h"
#include "foundation/core/ItemID.h"
#include "foundation/crypto/MasterKey.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "model/items/PackedFields.h"
#include "model/types/PassEntryList.h"

// The passwords view over a vault of 10,000 entries in three groups: opening the vault and
// showing the list of all entries, and filtering that list by a find text.
namespace
{
constexpr int EntryCount = 10000;

// The vault file of Entries entries, made once per run and size and opened by every benchmark.
class TBenchFile
{
public:
  explicit TBenchFile(int Entries) : FFile(FDir.File("passwords.zelk"))
  {
    TDatabase Database;
    CreateAndOpenBenchVault(Database, FFile);
    Database.StartTransaction(1);
    TSQL& SQL = Database.PrepareWriteSQL(
      1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject,FieldsData,LastChanged) "
         "values(:P0,-1,-1,:P1,:P2,:P3)");
    std::mt19937 Random(7);
    QStringList Members[3];
    for (int I = 0; I < Entries; ++I)
    {
      const QString Title = QString("%1 account %2").arg(I % 2 ? "Mail" : "Bank").arg(Random() % 5000);
      const QByteArray Packed = PackFields({{801, Title.toUtf8()},
                                            {802, QString("user%1").arg(Random() % 100).toUtf8()},
                                            {803, QString("pw%1").arg(Random()).toUtf8()},
                                            {805, QString("https://site%1.example").arg(I).toUtf8()}});
      const int64_t ID = CreateID(itPassEntry);
      SQL.Params(0).SetAsInt64(ID);
      SQL.Params(1).SetAsUTF8String(Title);
      SQL.Params(2).SetAsBytes(Packed);
      SetAsDateTime(SQL.Params(3), TDateTime(40000 + I));
      SQL.ExecQuery();
      Members[I % 3] << QString::number(ID);
    }
    TSQL& Group = Database.PrepareWriteSQL(
      1, "insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject,LastChanged) "
         "values(:P0,0,-1,-1,:P1,:P2)");
    TSQL& Member = Database.PrepareWriteSQL(1, "insert into Assignees (idTask,idContact) values(:P0,:P1)");
    for (int G = 0; G < 3; ++G)
    {
      const int64_t ID = CreateID(itPassGroup);
      Group.Params(0).SetAsInt64(ID);
      Group.Params(1).SetAsUTF8String(QString("Group %1").arg(G));
      SetAsDateTime(Group.Params(2), TDateTime(40000));
      Group.ExecQuery();
      for (const QString& Entry : Members[G])
      {
        Member.Params(0).SetAsInt64(ID);
        Member.Params(1).SetAsInt64(Entry.toLongLong());
        Member.ExecQuery();
      }
    }
    Database.CommitTransaction(1);
    Database.Close();
  }
  const QString& File() const { return FFile; }

private:
  ZelkTest::TempDir FDir;
  QString FFile;
};

const TBenchFile& BenchFile(int Entries = EntryCount)
{
  static std::map<int, std::unique_ptr<TBenchFile>> Files;
  std::unique_ptr<TBenchFile>& File = Files[Entries];
  if (!File)
    File = std::make_unique<TBenchFile>(Entries);
  return *File;
}

void OpenVault(TDatabase& Database, int Entries = EntryCount)
{
  QString Name = BenchFile(Entries).File();
  if (!Database.Open(Name, QString()))
    throw std::runtime_error("the benchmark vault does not open");
}

// The view of the table layout over the open vault, shown with every entry listed.
std::unique_ptr<TPasswordsForm> ShowView(TDatabase& Database)
{
  Params::Passwords.VerticalSplit = false;
  Params::Passwords.VertEntryMode = false;
  auto Form = std::make_unique<TPasswordsForm>(Database);
  Form->resize(1200, 800);
  Form->show();
  Form->UpdateData();
  QApplication::processEvents();
  return Form;
}

// Opening the vault, making the view, loading groups and entries and showing the table.
void PasswordsViewOpenAndShow(benchmark::State& State)
{
  BenchFile();
  for (auto _ : State)
  {
    TDatabase Database;
    OpenVault(Database);
    if (ShowView(Database)->GetPassCount() != EntryCount)
      State.SkipWithError("not every entry is shown");
    Database.Close();
  }
  State.SetItemsProcessed(State.iterations() * EntryCount);
}
BENCHMARK(PasswordsViewOpenAndShow)->Unit(benchmark::kMillisecond)->Iterations(3);

// Typing a find text that keeps about one entry in 5000, then clearing it: two list updates.
void PasswordsViewFilter(benchmark::State& State)
{
  TDatabase Database;
  OpenVault(Database);
  {
    const std::unique_ptr<TPasswordsForm> View = ShowView(Database);
    TPasswordsForm& Form = *View;
    int Found = 0;
    for (auto _ : State)
    {
      Form.SetFindText("account 4242");
      Found = Form.GetPassCount();
      Form.SetFindText(QString());
      QApplication::processEvents();
    }
    if (Found == 0 || Form.GetPassCount() != EntryCount)
      State.SkipWithError("the filter found nothing or did not clear");
    State.counters["found"] = Found;
  }
  Database.Close();
  State.SetItemsProcessed(State.iterations() * 2 * EntryCount);
}
BENCHMARK(PasswordsViewFilter)->Unit(benchmark::kMillisecond)->Iterations(5);

// Typing a find text one letter at a time and taking it back the same way, as the find box
// sees it, over 10,000 or 50,000 entries: each keystroke is one list update, and the counters
// give the mean and the worst.
void PasswordsViewFilterPerKeystroke(benchmark::State& State)
{
  const int Entries = static_cast<int>(State.range(0));
  TDatabase Database;
  OpenVault(Database, Entries);
  {
    const std::unique_ptr<TPasswordsForm> View = ShowView(Database);
    TPasswordsForm& Form = *View;
    // The user clicks into the find box and starts typing a moment later.
    QApplication::setActiveWindow(&Form);
    Form.FindCB->setFocus();
    QElapsedTimer Reaching;
    Reaching.start();
    while (Reaching.elapsed() < 300)
      QApplication::processEvents();
    const QString Typed = QStringLiteral("account 4242");
    QStringList Keystrokes;
    for (int Length = 1; Length <= Typed.size(); ++Length)
      Keystrokes << Typed.left(Length);
    for (int Length = Typed.size() - 1; Length >= 0; --Length)
      Keystrokes << Typed.left(Length);
    double Worst = 0;
    double Total = 0;
    int Count = 0;
    for (auto _ : State)
      for (const QString& Text : Keystrokes)
      {
        QElapsedTimer Timer;
        Timer.start();
        Form.SetFindText(Text);
        QApplication::processEvents();
        const double Milliseconds = Timer.nsecsElapsed() / 1e6;
        Worst = std::max(Worst, Milliseconds);
        Total += Milliseconds;
        ++Count;
      }
    if (Form.GetPassCount() != Entries)
      State.SkipWithError("the filter did not clear");
    State.counters["mean_ms"] = Total / std::max(Count, 1);
    State.counters["worst_ms"] = Worst;
  }
  Database.Close();
}
BENCHMARK(PasswordsViewFilterPerKeystroke)->Arg(EntryCount)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening a vault of 1,000, 10,000 or 50,000 entries and showing all of them: the time from the
// password to the shown list.
void PasswordsViewOpenToList(benchmark::State& State)
{
  const int Entries = static_cast<int>(State.range(0));
  BenchFile(Entries);
  for (auto _ : State)
  {
    TDatabase Database;
    OpenVault(Database, Entries);
    if (ShowView(Database)->GetPassCount() != Entries)
      State.SkipWithError("not every entry is shown");
    Database.Close();
  }
}
BENCHMARK(PasswordsViewOpenToList)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The benchmark vault of Entries entries with the master password "master" set as a new user
// sets it (the hardened key form): every value read from it is decrypted. Made once per run
// and size.
const QString& LockedBenchFile(int Entries)
{
  static ZelkTest::TempDir Dir;
  static std::map<int, QString> Files;
  QString& File = Files[Entries];
  if (File.isEmpty())
  {
    const QString Name = Dir.File(QString("locked%1.zelk").arg(Entries));
    QFile::copy(BenchFile(Entries).File(), Name);
    TDatabase Database;
    QString Opened = Name;
    if (!Database.Open(Opened, QString()))
      throw std::runtime_error("the benchmark vault does not open");
    Database.ChangePassword("master", 0, kfHardened);
    Database.Close();
    File = Name;
  }
  return File;
}

// Opening the vault of 10,000 entries with its master password and showing all of them: the
// time from the password to the shown list, the key's derivation from the password included;
// "derivation_ms" is one derivation at the cost measured on this computer, timed apart.
void PasswordsViewOpenToListWithPassword(benchmark::State& State)
{
  const int Entries = static_cast<int>(State.range(0));
  const QString& File = LockedBenchFile(Entries);
  const MasterKey::TParams KeyParams = MasterKey::TParams::New(Data::KeyCost());
  QElapsedTimer Derivation;
  Derivation.start();
  benchmark::DoNotOptimize(MasterKey::Derive("master", KeyParams).Check);
  State.counters["derivation_ms"] = double(Derivation.nsecsElapsed()) / 1e6;
  for (auto _ : State)
  {
    TDatabase Database;
    QString Name = File;
    if (!Database.Open(Name, "master"))
      throw std::runtime_error("the benchmark vault does not open with its password");
    if (ShowView(Database)->GetPassCount() != Entries)
      State.SkipWithError("not every entry is shown");
    Database.Close();
  }
}
BENCHMARK(PasswordsViewOpenToListWithPassword)->Arg(EntryCount)->Unit(benchmark::kMillisecond)->Iterations(3);

// One entry's title changed and stored, then the list brought up to date as the vault's change
// event has it, with 10,000 or 50,000 entries shown: the time from the editor's save to the
// changed row.
void PasswordsViewSaveOneEdit(benchmark::State& State)
{
  const int Entries = static_cast<int>(State.range(0));
  TDatabase Database;
  OpenVault(Database, Entries);
  {
    const std::unique_ptr<TPasswordsForm> View = ShowView(Database);
    TPasswordsForm& Form = *View;
    int Round = 0;
    const int64_t Edited = Form.PassEntries().Items(0)->FidItem;
    const auto Shown = [&Form, Edited](const QString& Title) {
      TTreeNode* Node = Form.PassEntriesVT->Model().FindNode(Edited);
      return Node && static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(PassField::Title) ==
                       Title;
    };
    bool Missed = false;
    // The user picks the entry in the list to edit it; the idle work of the shown list (the
    // find box's texts read ahead) is over by the time the editor saves.
    QApplication::setActiveWindow(&Form);
    Form.PassEntriesVT->setFocus();
    QElapsedTimer Settling;
    Settling.start();
    while (Settling.elapsed() < 1000)
      QApplication::processEvents();
    for (auto _ : State)
    {
      // The editor stores a copy of its own; the list learns of it by the refresh.
      const QString Title = QString("Edited %1").arg(++Round);
      TPassEntryList Copy(Database);
      Copy.Load(QString::number(Edited));
      Copy.Items(0)->SetFieldByID(PassField::Title, Title);
      Copy.Items(0)->Store(false);
      QElapsedTimer Waited;
      Waited.start();
      while (!Shown(Title) && Waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
      Missed = Missed || !Shown(Title);
      QApplication::processEvents();
    }
    if (Form.GetPassCount() != Entries || Missed)
      State.SkipWithError("the list lost entries or missed the edit");
  }
  Database.Close();
}
BENCHMARK(PasswordsViewSaveOneEdit)->Arg(EntryCount)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(10);
}
